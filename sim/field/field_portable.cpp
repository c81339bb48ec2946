// The portable form of the field's passes: plain loops, the readable
// statement of what every vector form computes, and the form any processor
// runs. The sweep is still one fused pass (see field.cpp), and the draw
// still walks strips of tiles, which the compiler may vectorise as it can.
#include <algorithm>
#include <cstdint>

#include "field_forms.h"

namespace field {
namespace {

constexpr int LAST = GRID_SIZE - 1;

// 1 for an unstable count, 0 otherwise, without a branch.
inline std::int32_t Unstable(std::int32_t count) { return count > 3; }

// New row x from the old rows x - 1, x and x + 1. The first and last cells
// lack one neighbour along y; the cells between are one branch-free loop over
// contiguous memory.
void SweepRow(const Row& left, const Row& mid, const Row& right, Row& out) {
    // Cell y, given the unstable neighbours it has along y.
    const auto cell = [&](int y, std::int32_t alongY) {
        return mid[y] - 4 * Unstable(mid[y]) + Unstable(left[y]) + Unstable(right[y]) + alongY;
    };
    out[0] = cell(0, Unstable(mid[1]));
    for (int y = 1; y < LAST; ++y) {
        out[y] = cell(y, Unstable(mid[y - 1]) + Unstable(mid[y + 1]));
    }
    out[LAST] = cell(LAST, Unstable(mid[LAST - 1]));
}

constexpr int TILE = 8;
static_assert(GRID_SIZE % TILE == 0, "the draw covers the grid in whole tiles");

}  // namespace

void SweepPortable(const Grid& from, Grid& to) {
    for (int x = 0; x < GRID_SIZE; ++x) {
        SweepRow(x > 0 ? from[x - 1] : EMPTY_ROW, from[x], x < LAST ? from[x + 1] : EMPTY_ROW,
                 to[x]);
    }
}

// Strips of TILE grid rows, each walked along y: TILE read streams, and TILE
// pixels written side by side on each pixel row.
void DrawPortable(const Grid& grid, const Palette& palette, Color* pixels) {
    for (int x0 = 0; x0 < GRID_SIZE; x0 += TILE) {
        for (int y = 0; y < GRID_SIZE; ++y) {
            Color* line = pixels + y * GRID_SIZE + x0;
            for (int i = 0; i < TILE; ++i) {
                line[i] = palette[std::min(grid[x0 + i][y], 4)];
            }
        }
    }
}

}  // namespace field
