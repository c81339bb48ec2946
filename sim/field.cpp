// The grain field; see field.h.
#include "field.h"

#include <algorithm>

#include "Screen.h"

std::int32_t grids[2][GRID_SIZE][GRID_SIZE];

void InitGrids() {
    std::fill(&grids[0][0][0], &grids[0][0][0] + GRID_SIZE * GRID_SIZE, 0);
    grids[0][GRID_SIZE / 2][GRID_SIZE / 2] = START_GRAINS;
}

void DrawGrid(int cur, const Palette& palette) {
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            screen.SetPixel(x, y, palette[std::min(grids[cur][x][y], 4)]);
        }
    }
}

int ToppleSweep(int cur) {
    const int next = 1 - cur;
    auto& from = grids[cur];
    auto& to = grids[next];
    std::copy(&from[0][0], &from[0][0] + GRID_SIZE * GRID_SIZE, &to[0][0]);
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            if (from[x][y] > 3) {
                to[x][y] -= 4;
                if (x > 0) to[x - 1][y] += 1;
                if (x < GRID_SIZE - 1) to[x + 1][y] += 1;
                if (y > 0) to[x][y - 1] += 1;
                if (y < GRID_SIZE - 1) to[x][y + 1] += 1;
            }
        }
    }
    return next;
}
