// The frame loop; see frame_loop.h.
#include "frame_loop.h"

#include "Color.h"
#include "Input.h"
#include "Platform.h"
#include "Screen.h"

void StartUp() {
    screen.Open("Corvala", GRID_SIZE, GRID_SIZE);
    input.Open();
    screen.CreateCanvas();
    screen.Clear(Color());
    InitGrids();
}

int RunFrame(int cur, const Palette& palette) {
    // Drawing comes before the sweep, so the first frame shows the grid before any toppling.
    DrawGrid(cur, palette, screen.pixels);
    screen.Present();
    input.Poll();
    return ToppleSweep(cur);
}

namespace {

struct Loop {
    int cur;
    const Palette& palette;
    std::uint64_t frames;
};

bool Turn(void* state) {
    Loop& loop = *static_cast<Loop*>(state);
    // A quit polled during a frame is seen here on the next turn, after that frame's sweep is
    // counted.
    if (input.QuitRequested()) return false;
    loop.cur = RunFrame(loop.cur, loop.palette);
    ++loop.frames;
    return true;
}

}  // namespace

std::uint64_t RunFrameLoop(int& cur, const Palette& palette) {
    Loop loop{cur, palette, 0};
    RunTurns(Turn, &loop);
    // Turn advances only the copy in loop, so the caller's index is stale until this line.
    cur = loop.cur;
    return loop.frames;
}
