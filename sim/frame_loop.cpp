// The frame loop; see frame_loop.h.
#include "frame_loop.h"

#include "Color.h"
#include "Input.h"
#include "Screen.h"

void StartUp() {
    screen.Open("Corvala", GRID_SIZE, GRID_SIZE);
    input.Open();
    screen.CreateCanvas();
    screen.Clear(Color());
    InitGrids();
}

int RunFrame(int cur, const Palette& palette) {
    DrawGrid(cur, palette);
    screen.Present();
    input.Poll();
    return ToppleSweep(cur);
}

std::uint64_t RunFrameLoop(int& cur, const Palette& palette) {
    std::uint64_t frames = 0;
    while (!input.QuitRequested()) {
        cur = RunFrame(cur, palette);
        ++frames;
    }
    return frames;
}
