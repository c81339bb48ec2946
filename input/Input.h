// Input: what the program knows of the user's actions, refreshed by taking at
// most one event from SDL's queue per call to Poll.
//
// A quit event sets `quit` for good; mouse motion records the pointer's
// absolute window position; every other event is taken and dropped. Owned by
// nobody but the global `input`, which the frame loop polls once per frame.
//
// One event a frame keeps input in step with the frames, but devices and
// other X clients can send events far faster than there are frames. Left
// alone they would pile up ahead of a close request, delaying it by minutes,
// and once SDL's queue is full SDL drops what arrives, the close request
// included. So Open installs a filter that sees every event as SDL produces
// it, before SDL queues it:
//  - An ordinary queue holds at most BACKLOG events ahead of a quit, each
//    taken in turn: behind N <= BACKLOG events a quit is taken by Poll
//    N + 1, exactly as if nothing were filtered.
//  - The event that would make more wait starts a backlog, which lasts until
//    a Poll finds the queue empty and nothing new since the Poll before.
//    During it the filter turns every event away; of motion it keeps the
//    latest position, and each Poll cuts the motion still queued (which is
//    older) and moves the pointer there. A quit produced before or during a
//    backlog is seen by the next Poll.
//  - A quit that SDL could not queue is seen by the next Poll too.
// So SDL's queue never fills, a quit ends the loop at most BACKLOG + 1
// frames after SDL produces it, and under a flood of any kind and rate one
// frame after it.
#pragma once

#include <SDL.h>

#include <cstdint>

class Input {
public:
    // The events that may wait ahead of a quit and still each take their
    // frame: even at a loaded machine's hundred frames a second the quit
    // then waits well under a second. SDL's own limit is 65,535.
    static constexpr int BACKLOG = 64;

    // Once SDL's video is running, before the first Poll: installs the
    // filter, and turns off SDL's mouse capture. SDL drops whatever is queued
    // then. SDL_Quit removes the filter.
    void Open();
    // Takes one event, if any is queued, then applies what the filter saw.
    // Never fails.
    void Poll();
    bool QuitRequested() const { return quit; }
    // Pauses the calling thread; the frame loop never calls it.
    void Delay(std::uint32_t milliseconds);

    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
    bool quit = false;

private:
    // SDL calls it on the thread that pushes the event: here always the
    // main thread, from Poll's CSDL::PollEvent (SDL's event pump, or the
    // quit a signal asked for) or a test's own SDL_PushEvent, so it never
    // runs beside Poll and the state below needs no lock. Returns 0 to turn
    // the event away.
    static int Filter(void* self, SDL_Event* event);
    void MergeMotion();

    // Events in SDL's queue: counted by each Poll, then let in by the filter.
    int queued = 0;
    bool backlog = false;
    // Since the last Poll: an event was turned away; motion was, the latest
    // at latestX, latestY.
    bool turnedAway = false;
    bool motionTurnedAway = false;
    bool quitPushed = false;  // a quit event was produced
    std::int32_t latestX = 0;
    std::int32_t latestY = 0;
};

extern Input input;
