// Color: its memory layout (blue, green, red, alpha), the ARGB8888 word it
// reads as, the component defaults and the word round trip. Assumes a
// little-endian machine, as Color itself does.
#include "Color.h"
#include "case_name.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace {

struct ColorCase {
    const char* name;
    Color color;
    std::uint32_t word;
    std::array<std::uint8_t, 4> bytes;  // in memory order
};

const ColorCase kColors[] = {
    {"Default", Color(), 0xFF000000, {0x00, 0x00, 0x00, 0xFF}},
    {"RedOnly", Color(0x12), 0xFF120000, {0x00, 0x00, 0x12, 0xFF}},
    {"RedGreen", Color(0x12, 0x34), 0xFF123400, {0x00, 0x34, 0x12, 0xFF}},
    {"Opaque", Color(0x12, 0x34, 0x56), 0xFF123456, {0x56, 0x34, 0x12, 0xFF}},
    {"Translucent", Color(0x12, 0x34, 0x56, 0x78), 0x78123456, {0x56, 0x34, 0x12, 0x78}},
    {"FromWord", Color::FromWord(0x89ABCDEF), 0x89ABCDEF, {0xEF, 0xCD, 0xAB, 0x89}},
    {"FromWordZero", Color::FromWord(0), 0x00000000, {0x00, 0x00, 0x00, 0x00}},
};

void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

class ColorLayout : public testing::TestWithParam<ColorCase> {};

TEST_P(ColorLayout, BytesWordAndRoundTripAgree) {
    const ColorCase& c = GetParam();
    std::array<std::uint8_t, 4> bytes;
    std::memcpy(bytes.data(), &c.color, sizeof c.color);
    std::uint32_t loaded;
    std::memcpy(&loaded, &c.color, sizeof c.color);

    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(loaded, c.word);
    EXPECT_EQ(c.color.Word(), c.word);
    const Color back = Color::FromWord(c.word);
    EXPECT_EQ(0, std::memcmp(&back, &c.color, sizeof back));
}

INSTANTIATE_TEST_SUITE_P(Colors, ColorLayout, testing::ValuesIn(kColors), CaseName());

}  // namespace
