// Input: one event per Poll, and the merging of motion that piles up; see
// Input.h.
#include "Input.h"

#include "CSDL.h"

Input input;

void Input::Poll() {
    SDL_Event event;
    bool tookMotion = false;
    if (csdl.PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_MOUSEMOTION:
                mouseX = event.motion.x;
                mouseY = event.motion.y;
                tookMotion = true;
                break;
            default:
                break;
        }
    }

    // SDL_PollEvent has just pumped what arrived since the last Poll in
    // behind what was queued then. Counting walks SDL's queue, which is short
    // but for a backlog.
    const int queued = csdl.PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION);
    const int waited = queuedMotion - (tookMotion ? 1 : 0);
    if (waited > 0 && queued >= waited) {
        lateMotion += queued - waited;
    } else {
        lateMotion = 0;
    }
    if (queued > MOTION_BACKLOG || lateMotion > LATE_MOTION) {
        MergeMotion();
        queuedMotion = 0;
        lateMotion = 0;
    } else {
        queuedMotion = queued;
    }
}

// Takes every queued motion event, a batch at a time, and keeps the position
// of the last: the position that taking them one by one would have left.
// SDL_PeepEvents cuts them out of the queue without touching other events
// or pumping new ones in.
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
}

void Input::Delay(std::uint32_t milliseconds) { csdl.Delay(milliseconds); }
