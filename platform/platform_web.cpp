// The platform calls in a browser (WebAssembly, built with Emscripten); see
// Platform.h. The page around the program is packaging/web/shell.html.
#include <emscripten.h>

#include <cstdio>

#include "Platform.h"

namespace {

// How long one of the browser's calls runs turns. The browser draws the page,
// handles input and runs other tabs' work only between calls, so this is the
// longest the user waits on it. Each call also costs the browser's own work
// between calls (several milliseconds in headless Chromium): 8 ms per call
// keeps the frame rate within a few per cent of 12 or 16 ms (measured in
// docs/DEVELOPING.md).
constexpr double BUDGET_MS = 8;

struct Turns {
    bool (*turn)(void* state);
    void* state;
};

// Whole turns, at least one, until the budget is spent.
void RunForAWhile(void* arg) {
    const Turns& turns = *static_cast<const Turns*>(arg);
    const double until = emscripten_get_now() + BUDGET_MS;
    do {
        if (!turns.turn(turns.state)) {
            emscripten_cancel_main_loop();
            return;
        }
    } while (emscripten_get_now() < until);
}

// The page puts the line in the picture's place.
EM_JS(void, ShowLineOnPage, (const char* where, const char* text),
      { Module['showLine']('Error in ' + UTF8ToString(where) + ' : ' + UTF8ToString(text)); });

}  // namespace

// Standard output is the browser's console, where few users look, so the
// line is also shown on the page. No one reads an exit status there: the
// program stops where it is, taking no more turns, and the page stays.
void ShowErrorLine(const char* where, const char* text) {
    std::printf("Error in %s : %s\n", where, text);
    ShowLineOnPage(where, text);
    emscripten_cancel_main_loop();
}

// The browser calls again as soon as it has done its own work: not at the
// display's pace (requestAnimationFrame), which would tie the budget to each
// display's refresh rate, nor through timers, which browsers delay by 4 ms.
void RunTurns(bool (*turn)(void* state), void* state) {
    static Turns turns;
    turns = Turns{turn, state};
    emscripten_set_main_loop_arg(RunForAWhile, &turns, 0, 0);
    emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    // Back to the browser, leaving the caller's stack as it is.
    emscripten_exit_with_live_runtime();
}

// The page fits the canvas to the device's pixels itself (shell.html).
double DisplayScale(SDL_Window*) { return 1; }
