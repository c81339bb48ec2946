// The grain field: two grids of grain counts, the initial pile, the toppling
// sweep that advances one grid into the other, and the colour of each cell.
//
// Cell (x, y) of grid g is grids[g][x][y], element x * GRID_SIZE + y: x is the
// outer index. The grids are static storage, zero before the program starts,
// and a sweep reads only the current grid and writes only the other one.
// Used by the frame loop, the pictures tool and the benchmarks; it needs no
// screen. The grid side equals the canvas side, so cell (x, y) is drawn as
// pixel (x, y).
#pragma once

#include <array>
#include <cstdint>

#include "Color.h"

constexpr int GRID_SIZE = 600;
constexpr std::int32_t START_GRAINS = 400000;

// Colours by grain count, capped at 4: index 4 stands for every unstable cell.
using Palette = std::array<Color, 5>;

extern std::int32_t grids[2][GRID_SIZE][GRID_SIZE];

// Blue, cyan, yellow, red, white: 0, 1, 2, 3 and 4-or-more grains.
constexpr Palette MakePalette() {
    return Palette{Color(0, 0, 255), Color(0, 255, 255), Color(255, 255, 0), Color(255, 0, 0),
                   Color(255, 255, 255)};
}

// Zeroes grid 0 and puts START_GRAINS on its centre cell. Grid 1 is left as
// it is; the first sweep overwrites all of it.
void InitGrids();

// Writes every pixel of `pixels`, GRID_SIZE rows of GRID_SIZE, pixel (x, y)
// at x + y * GRID_SIZE, from grid `cur`. The frame loop hands it the
// screen's canvas; it presents nothing.
void DrawGrid(int cur, const Palette& palette, Color* pixels);

// One synchronous sweep: every cell of grid `cur` holding more than 3 grains
// gives one grain to each neighbour (grains past the border are lost), the
// result going to grid 1 - cur, which the call returns.
int ToppleSweep(int cur);
