// Color: one canvas pixel, four bytes in memory order blue, green, red, alpha.
//
// Read as a little-endian 32-bit word this is the ARGB8888 value (alpha in the
// top byte), the pixel format of the canvas texture, so a buffer of Colors is
// uploaded without conversion. That holds on little-endian machines only,
// which is every machine the program targets. Passed and stored by value.
#pragma once

#include <cstdint>

struct Color {
    std::uint8_t b;
    std::uint8_t g;
    std::uint8_t r;
    std::uint8_t a;

    // Components in the order red, green, blue, alpha; Color() is opaque black.
    constexpr Color(std::uint8_t red = 0, std::uint8_t green = 0, std::uint8_t blue = 0,
                    std::uint8_t alpha = 255)
        : b(blue), g(green), r(red), a(alpha) {}

    // The ARGB8888 word used unchanged. A named constructor, because a
    // one-argument Color(n) would be ambiguous between a word and a red level.
    static constexpr Color FromWord(std::uint32_t word) {
        return Color(static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                     static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 24));
    }

    constexpr std::uint32_t Word() const {
        return std::uint32_t{a} << 24 | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
    }

    friend constexpr bool operator==(Color x, Color y) { return x.Word() == y.Word(); }
    friend constexpr bool operator!=(Color x, Color y) { return !(x == y); }
};

static_assert(sizeof(Color) == 4, "a Color is exactly one ARGB8888 pixel");
