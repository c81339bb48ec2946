// The fixture of the end-to-end tests: a private X server per test, the real
// program as a child process in it, and the checks they share.
//
// The program runs as fast as it can, so a picture taken at a random moment
// shows a random frame. Where a test needs an exact frame, the program runs
// traced and is stopped at the entry of the field's sweep: the n-th call of
// ToppleSweep comes right after the n-th frame was presented and the n-th
// event poll flushed the X connection, so while the program stands there its
// window shows the pile after n - 1 sweeps, no more and no less. Stopped, it
// also takes no event, so all the test sends meanwhile is queued, in order,
// when it goes on. Untraced, the stage a picture shows is found by sweeping
// the reference pile until it looks the same.
#pragma once

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool, Status) would break its headers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "program_run.h"
#include "x_display.h"

constexpr const char* TITLE = "Corvala";
// Mangled names of the program's own functions the tests stop at.
constexpr const char* SWEEP = "_Z11ToppleSweepi";
constexpr const char* CREATE_CANVAS = "_ZN6Screen12CreateCanvasEv";

// Generous, for a loaded machine: the sanitizer build starts slowly.
constexpr std::chrono::milliseconds START_LIMIT = std::chrono::seconds(30);
constexpr std::chrono::milliseconds END_LIMIT = std::chrono::seconds(30);

class EndToEnd : public testing::Test {
protected:
    void SetUp() override;

    // The program of this build in this test's X server, on SDL's X11
    // driver (the test environment selects the offscreen one), with the rest
    // of the test's environment: under the sanitizer build that carries the
    // sanitizer runtime and the leak suppressions to the child. Traced.
    Launch Corvala(std::vector<std::string> args = {}) const;
    // The same program built without sanitizers, and optimised, for
    // valgrind and for runs of tens of thousands of frames; in a build
    // without sanitizers it is the program itself. Untraced.
    Launch PlainCorvala() const;

    // `launch` with the quit recorder (quit_record.cpp) preloaded, so that
    // ExpectCleanEnd also checks how soon the loop ended after SDL produced
    // the quit.
    Launch Recorded(Launch launch);

    // Starts `launch` traced and runs it to the `calls`-th entry of
    // `symbol`; returns its window, or None with a failure recorded.
    Window StartAndStopAt(const Launch& launch, const char* symbol, int calls);

    // While the program stands still, its window shows `want`, each pixel
    // as a scale x scale block.
    void ExpectPicture(Window window, const std::vector<std::uint32_t>& want, int scale = 1);
    // While the program runs, waits until its window shows a stage of the
    // pile at least `sweeps` sweeps on, and returns that stage's sweeps and
    // the window; -1 with a failure recorded if a picture shows no stage of
    // the pile, or after `limit`. At `scale`, pictures not yet of that many
    // pixels a cell, all blocks of one colour, are waited past.
    int WaitForStage(Window& window, int sweeps, std::chrono::milliseconds limit, int scale = 1);
    // The same, without a failure where the program is slower: the latest
    // stage seen when it reached `sweeps`, `limit` passed or it ended (0 if
    // none was); -1, with a failure recorded, if a picture shows no stage.
    int LatestStage(Window& window, int sweeps, std::chrono::milliseconds limit, int scale = 1);

    // How a run ends after a close request: status 0 and not a byte written.
    static void ExpectQuietExit(const Outcome& end);
    // Lets the program, stopped or not, go on and checks that it ends that
    // way within END_LIMIT, calling `meanwhile` over and over until it has.
    // A Recorded run must also have passed a quit through its filter and
    // ended within Input::BACKLOG + 1 frames of it: a promise in frames,
    // which holds however loaded the machine is. Only given a `limit` is
    // the time from this call to the end checked against it too; either way
    // the times are recorded as the test's properties.
    void ExpectCleanEnd(const std::function<void()>& meanwhile = nullptr,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(0));

    XDisplay display;
    ProgramRun corvala;

private:
    std::string quitRecord;  // the recorder's file, once Recorded
};
