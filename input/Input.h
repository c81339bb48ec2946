// Input: what the program knows of the user's actions, refreshed by taking at
// most one event from SDL's queue per call to Poll.
//
// A quit event sets `quit` for good; mouse motion records the pointer's
// absolute window position; every other event is taken and dropped. Owned by
// nobody but the global `input`, which the frame loop polls once per frame.
#pragma once

#include <cstdint>

class Input {
public:
    // Takes one event, if any is queued. Never fails.
    void Poll();
    bool QuitRequested() const { return quit; }
    // Pauses the calling thread; the frame loop never calls it.
    void Delay(std::uint32_t milliseconds);

    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
    bool quit = false;
};

extern Input input;
