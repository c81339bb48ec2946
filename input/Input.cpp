// Input: one event per Poll, and the filter that keeps SDL's queue short and
// sees a quit as soon as it is produced; see Input.h.
#include "Input.h"

#include "CSDL.h"

Input input;

namespace {

// SDL follows the close of the last window with a quit event of its own,
// unless SDL_QUIT_ON_LAST_WINDOW_CLOSE says not to. The program has one
// window, so then the close request itself is made the quit event, and
// closing the window always ends the program.
void CloseAsQuit(SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE &&
        !csdl.GetHintBoolean(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, SDL_TRUE)) {
        event->type = SDL_QUIT;
    }
}

int QueuedEvents() {
    return csdl.PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace

void Input::Open() {
    // With capture on, SDL answers every button press and release with a
    // pointer grab and waits for the X server twice, so a flood of clicks is
    // read only at the server's pace, ahead of any quit. The program has no
    // use for buttons, and X grabs the pointer for a held button anyway. The
    // user's own SDL_MOUSE_AUTO_CAPTURE still wins.
    csdl.SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    csdl.SetEventFilter(&Input::Filter, this);
    queued = QueuedEvents();
}

int Input::Filter(void* self, SDL_Event* event) {
    Input& in = *static_cast<Input*>(self);
#if SDL_VERSION_ATLEAST(2, 0, 22)
    // SDL's mark of the end of a poll cycle, behind what one pump brought:
    // while it is queued SDL_PollEvent does not pump. Turned away, every
    // Poll pumps, and what arrives is seen within a frame, not once the
    // queue ahead of it has been taken.
    if (event->type == SDL_POLLSENTINEL) return 0;
#endif
    CloseAsQuit(event);
    const bool quitEvent = event->type == SDL_QUIT;
    in.quitPushed = in.quitPushed || quitEvent;
    // Up to BACKLOG events may stand ahead of a quit event.
    if (!in.backlog && in.queued < (quitEvent ? BACKLOG + 1 : BACKLOG)) {
        ++in.queued;
        return 1;
    }
    in.backlog = true;
    in.turnedAway = true;
    if (event->type == SDL_MOUSEMOTION) {
        in.motionTurnedAway = true;
        in.latestX = event->motion.x;
        in.latestY = event->motion.y;
    }
    return 0;
}

void Input::Poll() {
    SDL_Event event;
    if (csdl.PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_MOUSEMOTION:
                mouseX = event.motion.x;
                mouseY = event.motion.y;
                break;
            default:
                break;
        }
    }

    // The pump inside SDL_PollEvent has just run the filter on all that
    // arrived since the last Poll.
    if (backlog) {
        MergeMotion();
        quit = quit || quitPushed;
    } else if (quitPushed && !quit &&
               csdl.PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) == 0) {
        // Produced, neither taken nor queued: SDL's queue was full.
        quit = true;
    }

    // Counting walks SDL's queue, which the filter keeps short.
    queued = QueuedEvents();
    backlog = backlog && (queued > 0 || turnedAway);
    turnedAway = false;
}

// Cuts every queued motion event out of the queue, a batch at a time,
// leaving the other events in order, and moves the pointer to the latest
// position: that of the motion turned away, which came after everything
// queued, or else of the last one cut.
void Input::MergeMotion() {
    constexpr int BATCH = 256;
    SDL_Event motion[BATCH];
    int taken = 0;
    do {
        taken = csdl.PeepEvents(motion, BATCH, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION);
        if (taken > 0) {
            mouseX = motion[taken - 1].motion.x;
            mouseY = motion[taken - 1].motion.y;
        }
    } while (taken == BATCH);
    if (motionTurnedAway) {
        mouseX = latestX;
        mouseY = latestY;
        motionTurnedAway = false;
    }
}

void Input::Delay(std::uint32_t milliseconds) { csdl.Delay(milliseconds); }
