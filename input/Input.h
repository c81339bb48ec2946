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
// request included. So once motion is seen to pile up, Poll merges all the
// queued motion into the position of the latest one, leaving every other
// event queued, in order. Until then, every event is taken in turn.
#pragma once

#include <cstdint>

class Input {
public:
    // Motion piles up when more than MOTION_BACKLOG motion events are queued,
    // or when more than LATE_MOTION have arrived while older ones still
    // waited: the mouse is outrunning the frames. The first is over a
    // thousand, so that a queue of ordinary size is still taken one event a
    // frame, and far below SDL's limit of 65,535. The second is what keeps a
    // close request behind a moving mouse from waiting more than a few
    // dozen frames; a burst that arrives all at once never counts towards it.
    static constexpr int MOTION_BACKLOG = 1024;
    static constexpr int LATE_MOTION = 64;

    // Takes one event, if any is queued, then merges motion that piles up.
    // Never fails.
    void Poll();
    bool QuitRequested() const { return quit; }
    // Pauses the calling thread; the frame loop never calls it.
    void Delay(std::uint32_t milliseconds);

    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
    bool quit = false;

private:
    void MergeMotion();

    int queuedMotion = 0;  // motion events queued when the last Poll ended
    // Motion events that arrived while older ones still waited, since the
    // queue last ran out of motion.
    int lateMotion = 0;
};

extern Input input;
