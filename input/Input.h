// Input: what the program knows of the user's actions, refreshed by taking at
// most one event from SDL's queue per call to Poll.
//
// A quit event sets `quit` for good; mouse motion records the pointer's
// absolute window position; every other event is taken and dropped. Owned by
// nobody but the global `input`, which the frame loop polls once per frame.
//
// One event a frame keeps input in step with the frames, but a fast mouse can
// send thousands of motion events a second, far more than there are frames.
// Left alone they would pile up ahead of a close request, delaying it by
// minutes, and once SDL's queue is full SDL drops what arrives, the close
// request included. So when more than MOTION_BACKLOG motion events are
// queued, Poll merges them into the position of the latest one, leaving every
// other event queued, in order. Below that, every event is taken in turn.
#pragma once

#include <cstdint>

class Input {
public:
    // Over a thousand, so that bursts of ordinary size are still taken one
    // event a frame; far below SDL's limit of 65,535, so that motion never
    // fills the queue and a close request behind it waits at most about this
    // many frames.
    static constexpr int MOTION_BACKLOG = 1024;

    // Takes one event, if any is queued, then merges a motion backlog.
    // Never fails.
    void Poll();
    bool QuitRequested() const { return quit; }
    // Pauses the calling thread; the frame loop never calls it.
    void Delay(std::uint32_t milliseconds);

    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
    bool quit = false;

private:
    void MergeMotionBacklog();
};

extern Input input;
