// Plain, obviously-correct readings of the grain field's rules, kept apart
// from the program's own (optimised) code: the oracle for the field's tests
// and the yardstick for its benchmarks. Written for clarity, never speed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Color.h"
#include "field.h"

namespace reference {

using Grid = std::int32_t[GRID_SIZE][GRID_SIZE];  // cell (x, y) is grid[x][y]

// One synchronous sweep: copy, then for y, and within it x, topple every cell
// that was unstable in `from` into `to`, dropping grains past the border.
inline void Sweep(const Grid& from, Grid& to) {
    std::memcpy(to, from, sizeof(Grid));
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            if (from[x][y] <= 3) continue;
            to[x][y] -= 4;
            if (x > 0) to[x - 1][y] += 1;
            if (x < GRID_SIZE - 1) to[x + 1][y] += 1;
            if (y > 0) to[x][y - 1] += 1;
            if (y < GRID_SIZE - 1) to[x][y + 1] += 1;
        }
    }
}

// Pixel (x, y), at x + y * GRID_SIZE, shows cell (x, y) by its capped count.
inline void Draw(const Grid& grid, const Palette& palette, Color* pixels) {
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            pixels[x + y * GRID_SIZE] = palette[std::min(grid[x][y], 4)];
        }
    }
}

// Stabilises `grid` in place by another legal order: each pass topples every
// unstable cell n / 4 times at once, seeing the gains of cells visited
// earlier in the same pass. The abelian property says the stable result is
// the same as that of any other order, one sweep at a time included.
// Returns the number of passes made.
inline long StabiliseInBulk(Grid& grid) {
    long passes = 0;
    for (bool changed = true; changed; ++passes) {
        changed = false;
        for (int x = 0; x < GRID_SIZE; ++x) {
            for (int y = 0; y < GRID_SIZE; ++y) {
                const std::int32_t topples = grid[x][y] / 4;
                if (topples == 0) continue;
                changed = true;
                grid[x][y] -= 4 * topples;
                if (x > 0) grid[x - 1][y] += topples;
                if (x < GRID_SIZE - 1) grid[x + 1][y] += topples;
                if (y > 0) grid[x][y - 1] += topples;
                if (y < GRID_SIZE - 1) grid[x][y + 1] += topples;
            }
        }
    }
    return passes;
}

}  // namespace reference
