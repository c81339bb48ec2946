// PNG files read with libpng, for the tests that hold what the program and
// the build made against the committed icons themselves: RGBA bytes, row
// after row, straight alpha, as the file has them. Used by the icon tests
// here and by the end-to-end test of the window's icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width x height x 4
    std::string error;               // empty once read
};

// The image in `bytes`, a whole PNG file.
RgbaImage DecodePng(const std::string& bytes);
// The file at `path`; the error names it.
RgbaImage ReadPng(const std::string& path);
// The committed icon of `size` px: packaging/icons/hicolor/<size>x<size>/apps.
RgbaImage ReadIcon(int size);
// The pixel (x, y) of `image` as an ARGB8888 word.
std::uint32_t ArgbAt(const RgbaImage& image, int x, int y);
