// Helpers shared by the field and frame-loop tests: grids kept off the stack,
// the reference pile advanced one plain sweep at a time, and comparisons that
// name the first cell or pixel that differs instead of dumping 360,000 values.
// Test code only; the rules themselves live in reference_field.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Color.h"
#include "field.h"
#include "reference_field.h"

namespace checks {

// One grid, zero-initialised; at 1.44 MB it does not belong on the stack.
struct HeapGrid {
    reference::Grid cells;
};

inline std::unique_ptr<HeapGrid> NewGrid() { return std::make_unique<HeapGrid>(); }

// A whole canvas of pixels, pixel (x, y) at x + y * GRID_SIZE.
using Pixels = std::vector<Color>;

inline Pixels NewPixels() { return Pixels(GRID_SIZE * GRID_SIZE); }

// The pile as the program starts it, advanced by reference::Sweep.
class ReferencePile {
public:
    // The start pile, swept `sweeps` times.
    explicit ReferencePile(std::uint64_t sweeps = 0) : now(NewGrid()), before(NewGrid()) {
        now->cells[GRID_SIZE / 2][GRID_SIZE / 2] = START_GRAINS;
        for (std::uint64_t sweep = 0; sweep < sweeps; ++sweep) {
            Sweep();
        }
    }

    void Sweep() {
        reference::Sweep(now->cells, before->cells);
        std::swap(now, before);
    }

    const reference::Grid& Now() const { return now->cells; }
    // The grid one sweep before Now(); meaningful once Sweep has run.
    const reference::Grid& Before() const { return before->cells; }

private:
    std::unique_ptr<HeapGrid> now;
    std::unique_ptr<HeapGrid> before;
};

inline void Copy(const reference::Grid& from, reference::Grid& to) {
    std::memcpy(to, from, sizeof(reference::Grid));
}

inline std::int64_t Total(const reference::Grid& grid) {
    std::int64_t total = 0;
    for (const auto& column : grid) {
        for (const std::int32_t grains : column) {
            total += grains;
        }
    }
    return total;
}

// Empty when the grids are equal, else the first cell that differs.
inline std::string GridDifference(const reference::Grid& actual, const reference::Grid& expected) {
    if (std::memcmp(actual, expected, sizeof(reference::Grid)) == 0) return "";
    for (int x = 0; x < GRID_SIZE; ++x) {
        for (int y = 0; y < GRID_SIZE; ++y) {
            if (actual[x][y] != expected[x][y]) {
                return "cell (" + std::to_string(x) + ", " + std::to_string(y) + ") holds " +
                       std::to_string(actual[x][y]) + ", expected " +
                       std::to_string(expected[x][y]);
            }
        }
    }
    return "";
}

inline std::string Hex(Color color) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(color.Word()));
    return text;
}

// Empty when two whole canvases are equal, else the first pixel that differs.
inline std::string PixelDifference(const Color* actual, const Color* expected) {
    for (int i = 0; i < GRID_SIZE * GRID_SIZE; ++i) {
        if (actual[i] != expected[i]) {
            return "pixel (" + std::to_string(i % GRID_SIZE) + ", " +
                   std::to_string(i / GRID_SIZE) + ") is " + Hex(actual[i]) + ", expected " +
                   Hex(expected[i]);
        }
    }
    return "";
}

inline Pixels ReferenceDraw(const reference::Grid& grid, const Palette& palette) {
    Pixels pixels = NewPixels();
    reference::Draw(grid, palette, pixels.data());
    return pixels;
}

}  // namespace checks
