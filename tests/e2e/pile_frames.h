// The frames the program should show, by the reference rules: the initial
// pile swept again and again, each stage drawn in the five colours (taken
// as given, not from the program) as 0xAARRGGBB words, the form in which a
// window's picture is read back.
// For comparing a picture taken of the real program, and for telling which
// stage of the pile a picture shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "field.h"
#include "grid_checks.h"
#include "reference_field.h"

class PileFrames {
public:
    int Sweeps() const { return sweeps; }

    void Sweep() {
        pile.Sweep();
        ++sweeps;
    }

    std::vector<std::uint32_t> Picture() const {
        std::vector<Color> pixels(GRID_SIZE * GRID_SIZE);
        reference::Draw(pile.Now(), palette, pixels.data());
        std::vector<std::uint32_t> words(pixels.size());
        std::transform(pixels.begin(), pixels.end(), words.begin(),
                       [](Color c) { return c.Word(); });
        return words;
    }

    // Sweeps on until the pile looks like `picture`, at most up to
    // `maxSweeps` sweeps; false if it never does. Pictures taken one after
    // another of a running program can be matched in turn, as the pile only
    // moves forwards.
    bool SweepUntilShown(const std::vector<std::uint32_t>& picture, int maxSweeps) {
        if (picture.size() != std::size_t{GRID_SIZE} * GRID_SIZE) return false;
        for (;;) {
            if (Shows(picture)) return true;
            if (sweeps >= maxSweeps) return false;
            Sweep();
        }
    }

private:
    bool Shows(const std::vector<std::uint32_t>& picture) const {
        const reference::Grid& grid = pile.Now();
        for (int y = 0; y < GRID_SIZE; ++y) {
            for (int x = 0; x < GRID_SIZE; ++x) {
                if (picture[x + y * GRID_SIZE] != palette[std::min(grid[x][y], 4)].Word()) {
                    return false;
                }
            }
        }
        return true;
    }

    checks::ReferencePile pile;
    int sweeps = 0;
    // Blue, cyan, yellow, red for 0 to 3 grains; white for 4 or more.
    Palette palette{Color(0, 0, 255), Color(0, 255, 255), Color(255, 255, 0), Color(255, 0, 0),
                    Color(255, 255, 255)};
};

inline std::vector<std::uint32_t> PileAfter(int sweeps) {
    PileFrames frames;
    while (frames.Sweeps() < sweeps) {
        frames.Sweep();
    }
    return frames.Picture();
}

// The canvas that `picture`, a window's picture at `scale` window pixels a
// canvas pixel, shows: each scale x scale block taken as its one pixel.
// Empty, with `fault` saying why, when it is not (scale * GRID_SIZE)
// squared pixels or a block holds more than one colour.
inline std::vector<std::uint32_t> Unscaled(const std::vector<std::uint32_t>& picture, int scale,
                                           std::string& fault) {
    const std::size_t side = std::size_t{GRID_SIZE} * static_cast<std::size_t>(scale);
    if (picture.size() != side * side) {
        fault = "picture of " + std::to_string(picture.size()) + " pixels, want " +
                std::to_string(side * side) + " (" + std::to_string(side) + " squared)";
        return {};
    }
    std::vector<std::uint32_t> canvas(std::size_t{GRID_SIZE} * GRID_SIZE);
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            const std::size_t cell = x / scale + y / scale * GRID_SIZE;
            const std::uint32_t pixel = picture[x + y * side];
            if (x % scale == 0 && y % scale == 0) {
                canvas[cell] = pixel;
            } else if (pixel != canvas[cell]) {
                std::ostringstream text;
                text << "the block of cell (" << x / scale << ", " << y / scale
                     << ") is not one colour: 0x" << std::hex << pixel << " at (" << std::dec << x
                     << ", " << y << "), 0x" << std::hex << canvas[cell] << " at its corner";
                fault = text.str();
                return {};
            }
        }
    }
    return canvas;
}

// "" when the pictures are equal; otherwise how many pixels differ, and the first.
inline std::string Differences(const std::vector<std::uint32_t>& got,
                               const std::vector<std::uint32_t>& want) {
    if (got.size() != want.size()) {
        return "picture of " + std::to_string(got.size()) + " pixels, want " +
               std::to_string(want.size());
    }
    const auto first = std::mismatch(got.begin(), got.end(), want.begin());
    if (first.first == got.end()) return "";
    const std::size_t at = static_cast<std::size_t>(first.first - got.begin());
    std::ostringstream text;
    text << std::inner_product(got.begin(), got.end(), want.begin(), std::size_t{0}, std::plus<>(),
                               std::not_equal_to<>())
         << " pixels differ; first at (" << at % GRID_SIZE << ", " << at / GRID_SIZE << "): 0x"
         << std::hex << *first.first << ", want 0x" << *first.second;
    return text.str();
}
