// Input: one event per Poll, and the merging of a motion backlog; see Input.h.
#include "Input.h"

#include "CSDL.h"

Input input;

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
    MergeMotionBacklog();
}

// Takes every queued motion event, a batch at a time, and keeps the position
// of the last: the position that taking them one by one would have left.
// SDL_PeepEvents cuts them out of the queue without touching other events
// or pumping new ones in. Counting walks SDL's queue, which is short but for
// a backlog, and a merge empties it of motion for many frames to come.
void Input::MergeMotionBacklog() {
    if (csdl.PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) <=
        MOTION_BACKLOG) {
        return;
    }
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
