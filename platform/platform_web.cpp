// The platform calls in a browser (WebAssembly, built with Emscripten); see
// Platform.h. The page around the program is packaging/web/page.js.
//
// The page shows the pictures itself, on a 2D canvas: one copy of the
// picture into the byte order and size the canvas takes, then the canvas's
// own putImageData, straight from the program's memory. SDL's renderer would
// instead upload each picture to WebGL, which in a browser without a GPU
// (WebGL on the processor) takes several times as long, or copy it a pixel
// at a time in JavaScript on its software path (docs/DEVELOPING.md has the
// figures). SDL still has the window, the input and the errors.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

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

// Turns wait while the page cannot show a picture (ResumeTurns ends that);
// they have ended for good once the program has stopped.
bool waiting = false;
bool ended = false;

// Whether anyone can see the picture: the tab is not hidden, and the canvas
// has not lost its pixels to the browser.
EM_JS(bool, PageShows, (), { return Module['shows'](); });

// Whole turns, at least one, until the budget is spent. Where the picture
// cannot be seen, none: the tab then costs nothing until the page calls
// ResumeTurns, and the pile goes on from the frame it had reached.
void RunForAWhile(void* arg) {
    if (!PageShows()) {
        waiting = true;
        emscripten_pause_main_loop();
        return;
    }
    const Turns& turns = *static_cast<const Turns*>(arg);
    const double until = emscripten_get_now() + BUDGET_MS;
    do {
        if (!turns.turn(turns.state)) {
            ended = true;
            emscripten_cancel_main_loop();
            return;
        }
    } while (emscripten_get_now() < until);
}

// The page puts the line in the picture's place.
EM_JS(void, ShowLineOnPage, (const char* where, const char* text),
      { Module['showLine']('Error in ' + UTF8ToString(where) + ' : ' + UTF8ToString(text)); });

// The page's canvas is square, `side` pixels each way; the page chooses.
EM_JS(int, PictureSideOnPage, (), { return Module['pictureSide'](); });

EM_JS(void, ShowOnPage, (const void* rgba, int width, int height),
      { Module['showPicture'](HEAPU8.buffer, rgba, width, height); });

}  // namespace

// The page, once the picture can be seen again.
extern "C" EMSCRIPTEN_KEEPALIVE void ResumeTurns() {
    if (waiting && !ended) {
        waiting = false;
        emscripten_resume_main_loop();
    }
}

// Standard output is the browser's console, where few users look, so the
// line is also shown on the page. No one reads an exit status there: the
// program stops where it is, taking no more turns, and the page stays.
void ShowErrorLine(const char* where, const char* text) {
    std::printf("Error in %s : %s\n", where, text);
    ShowLineOnPage(where, text);
    ended = true;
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

namespace {

// A Color is the bytes blue, green, red, alpha; the canvas takes red, green,
// blue, alpha. The compiler makes this loop SIMD128 shuffles.
void SwapRedAndBlue(const std::uint32_t* from, std::uint32_t* to, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t word = from[i];
        to[i] = (word & 0xff00ff00u) | (word >> 16 & 0xffu) | (word & 0xffu) << 16;
    }
}

// The pixel of `count` that a nearest-neighbour scaling to `side` pixels
// shows at pixel `at`: the one under its centre.
int Nearest(int at, int count, int side) {
    return static_cast<int>((2 * static_cast<std::int64_t>(at) + 1) * count / (2 * side));
}

}  // namespace

// The page's canvas holds as many pixels as it covers on the screen, so that
// the browser never scales (or blends) it: the picture is copied at that
// size, side x side, in one pass, each pixel the nearest of the picture's
// (at a whole multiple, blocks of whole pixels); a row the same as the one
// above is copied from it. The page then shows the copy with putImageData.
bool ShowPicture(const void* pixels, int width, int height) {
    static std::vector<std::uint32_t> copy;
    static std::vector<int> columns;
    const int side = PictureSideOnPage();
    const auto* from = static_cast<const std::uint32_t*>(pixels);
    // Made again only when the page chooses another size.
    if (columns.size() != static_cast<std::size_t>(side)) {
        copy.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
        columns.resize(static_cast<std::size_t>(side));
        for (int x = 0; x < side; ++x) {
            columns[x] = Nearest(x, width, side);
        }
    }
    int last = -1;
    for (int y = 0; y < side; ++y) {
        std::uint32_t* to = copy.data() + static_cast<std::size_t>(y) * side;
        const int row = Nearest(y, height, side);
        if (row == last) {
            std::memcpy(to, to - side, static_cast<std::size_t>(side) * sizeof *to);
            continue;
        }
        last = row;
        const std::uint32_t* in = from + static_cast<std::size_t>(row) * width;
        if (side == width) {
            SwapRedAndBlue(in, to, side);
            continue;
        }
        for (int x = 0; x < side; ++x) {
            SwapRedAndBlue(in + columns[x], to + x, 1);
        }
    }
    ShowOnPage(copy.data(), side, side);
    return true;
}

// The page fits the canvas to the device's pixels itself (packaging/web/page.js).
double DisplayScale(SDL_Window*) { return 1; }
