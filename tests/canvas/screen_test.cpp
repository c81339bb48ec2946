// Screen on a real SDL renderer: what Open and CreateCanvas make, the buffer
// fill and the renderer clear, pixel addressing, what Present shows, and
// Close. Run at a small non-square size (a swapped width and height shows)
// and at the program's own 600 x 600.
//
// What the renderer holds is read back with SDL_RenderReadPixels, also after
// presenting. That relies on the offscreen driver rendering into a single
// buffer that presenting leaves in place, as it does; on a double-buffered
// window the read-back after a present would be undefined. The render target
// has no alpha channel, so alpha is checked on the renderer's draw colour.
#include "Screen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Size {
    std::int32_t width;
    std::int32_t height;
};

void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }

// A colour of its own for every pixel of a canvas up to 4096 pixels wide and
// high, opaque so that copying it onto the target keeps it unchanged.
Color PatternAt(std::int32_t x, std::int32_t y) {
    return Color(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                 static_cast<std::uint8_t>((x >> 8) | (y >> 8) << 4));
}

// The renderer's target as ARGB8888 words, row after row.
std::vector<std::uint32_t> ReadTarget(const Screen& s) {
    std::vector<std::uint32_t> words(static_cast<std::size_t>(s.width) * s.height);
    EXPECT_EQ(0, SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, words.data(),
                                      s.width * 4))
        << SDL_GetError();
    return words;
}

// How many words of `words` differ from `expected`, which is given per index.
template <typename Expected>
int CountMismatches(const std::vector<std::uint32_t>& words, Expected expected) {
    int mismatches = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != expected(i)) ++mismatches;
    }
    return mismatches;
}

// Clears the target straight through SDL, so that a later read-back shows
// whether the screen drew over it.
void RawClear(const Screen& s, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    ASSERT_EQ(0, SDL_SetRenderDrawColor(s.renderer, r, g, b, a)) << SDL_GetError();
    ASSERT_EQ(0, SDL_RenderClear(s.renderer)) << SDL_GetError();
}

class ScreenOfSize : public testing::TestWithParam<Size> {
protected:
    void SetUp() override { s.Open("screen test", GetParam().width, GetParam().height); }
    void TearDown() override { s.Close(); }

    std::size_t Count() const { return static_cast<std::size_t>(s.width) * s.height; }

    Screen s;
};

TEST_P(ScreenOfSize, OpenMakesTheShownWindowAndItsAcceleratedRenderer) {
    EXPECT_EQ(s.width, GetParam().width);
    EXPECT_EQ(s.height, GetParam().height);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_TIMER | SDL_INIT_VIDEO), SDL_INIT_TIMER | SDL_INIT_VIDEO);

    ASSERT_NE(s.window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(s.window), "screen test");
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(s.window, &w, &h);
    EXPECT_EQ(w, GetParam().width);
    EXPECT_EQ(h, GetParam().height);
    const Uint32 flags = SDL_GetWindowFlags(s.window);
    EXPECT_NE(flags & SDL_WINDOW_SHOWN, 0u);
    EXPECT_EQ(flags & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS), 0u);

    ASSERT_NE(s.renderer, nullptr);
    EXPECT_EQ(SDL_GetRenderer(s.window), s.renderer);
    SDL_RendererInfo info;
    ASSERT_EQ(0, SDL_GetRendererInfo(s.renderer, &info)) << SDL_GetError();
    EXPECT_NE(info.flags & SDL_RENDERER_ACCELERATED, 0u);
    EXPECT_EQ(info.flags & SDL_RENDERER_PRESENTVSYNC, 0u);

    EXPECT_EQ(s.texture, nullptr);
    EXPECT_EQ(s.pixels, nullptr);
}

TEST_P(ScreenOfSize, CreateCanvasMakesTheTextureAndAnAllZeroBuffer) {
    s.CreateCanvas();

    ASSERT_NE(s.texture, nullptr);
    Uint32 format = 0;
    int access = -1;
    int w = 0;
    int h = 0;
    ASSERT_EQ(0, SDL_QueryTexture(s.texture, &format, &access, &w, &h)) << SDL_GetError();
    EXPECT_EQ(format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(access, SDL_TEXTUREACCESS_STATIC);
    EXPECT_EQ(w, GetParam().width);
    EXPECT_EQ(h, GetParam().height);

    ASSERT_NE(s.pixels, nullptr);
    const std::vector<unsigned char> zeros(Count() * sizeof(Color), 0);
    EXPECT_EQ(0, std::memcmp(s.pixels, zeros.data(), zeros.size()));
}

TEST_P(ScreenOfSize, ClearWithCanvasFillsEveryWordAndLeavesTheRendererAlone) {
    RawClear(s, 9, 8, 7, 6);
    s.CreateCanvas();
    struct {
        Color color;
        std::uint32_t word;
    } const cases[] = {
        {Color(0, 0, 0, 255), 0xFF000000},
        {Color(0x12, 0x34, 0x56, 0x78), 0x78123456},
        {Color::FromWord(0), 0x00000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        s.Clear(c.color);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < Count(); ++i) {
            if (s.pixels[i].Word() != c.word) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    }

    Uint8 r, g, b, a;
    ASSERT_EQ(0, SDL_GetRenderDrawColor(s.renderer, &r, &g, &b, &a));
    EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{9, 8, 7, 6}));
    EXPECT_EQ(0, CountMismatches(ReadTarget(s), [](std::size_t) { return 0xFF090807u; }));
}

TEST_P(ScreenOfSize, ClearWithoutCanvasClearsTheRendererToTheWordsComponents) {
    RawClear(s, 9, 8, 7, 6);
    for (const Color color : {Color(0x12, 0x34, 0x56, 0x78), Color::FromWord(0x89ABCDEF)}) {
        const std::uint32_t word = color.Word();
        SCOPED_TRACE(testing::Message() << std::hex << word);
        s.Clear(color);

        Uint8 r, g, b, a;
        ASSERT_EQ(0, SDL_GetRenderDrawColor(s.renderer, &r, &g, &b, &a));
        EXPECT_EQ((std::vector<std::uint32_t>{r, g, b, a}),
                  (std::vector<std::uint32_t>{word >> 16 & 0xFF, word >> 8 & 0xFF, word & 0xFF,
                                              word >> 24}));
        const std::uint32_t shown = 0xFF000000 | (word & 0xFFFFFF);
        EXPECT_EQ(0, CountMismatches(ReadTarget(s), [&](std::size_t) { return shown; }));
    }
    EXPECT_EQ(s.pixels, nullptr);
}

TEST_P(ScreenOfSize, SetPixelStoresAtXPlusYTimesWidthAndGetPixelReadsItBack) {
    s.CreateCanvas();
    const std::int32_t right = s.width - 1;
    const std::int32_t bottom = s.height - 1;
    struct {
        std::int32_t x, y;
        Color color;
    } const stores[] = {
        {0, 0, Color::FromWord(0x00FFFFFF)},
        {right, 0, Color(1, 2, 3, 4)},
        {0, bottom, Color(0xFE, 0xDC, 0xBA)},
        {right, bottom, Color::FromWord(0x80000001)},
        {right / 2, bottom / 3, Color::FromWord(0x01020304)},
    };
    for (const auto& p : stores)
        s.SetPixel(p.x, p.y, p.color);

    for (const auto& p : stores) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(s.GetPixel(p.x, p.y).Word(), p.color.Word());
        EXPECT_EQ(s.pixels[p.x + p.y * s.width].Word(), p.color.Word());
    }
    std::size_t touched = 0;
    for (std::size_t i = 0; i < Count(); ++i) {
        if (s.pixels[i].Word() != 0) ++touched;
    }
    EXPECT_EQ(touched, std::size(stores));
}

TEST_P(ScreenOfSize, PresentShowsTheBufferPixelForPixel) {
    s.CreateCanvas();
    for (std::int32_t y = 0; y < s.height; ++y) {
        for (std::int32_t x = 0; x < s.width; ++x)
            s.SetPixel(x, y, PatternAt(x, y));
    }
    RawClear(s, 9, 8, 7, 255);
    s.Present();

    const std::int32_t width = s.width;
    EXPECT_EQ(0, CountMismatches(ReadTarget(s), [width](std::size_t i) {
                  const auto index = static_cast<std::int32_t>(i);
                  return PatternAt(index % width, index / width).Word();
              }));
}

TEST_P(ScreenOfSize, PresentWithoutCanvasOnlyPresents) {
    s.Clear(Color(0x21, 0x43, 0x65));
    s.Present();

    EXPECT_EQ(0, CountMismatches(ReadTarget(s), [](std::size_t) { return 0xFF214365u; }));
    EXPECT_EQ(s.texture, nullptr);
    EXPECT_EQ(s.pixels, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenOfSize, testing::Values(Size{64, 48}, Size{600, 600}),
                         [](const testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(ScreenIndex, IsXPlusYTimesWidth) {
    struct {
        std::int32_t width, x, y, index;
    } const cases[] = {
        {10, 5, 2, 25}, {10, 0, 0, 0}, {10, 9, 0, 9}, {10, 0, 1, 10}, {600, 599, 599, 359999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " at " << c.x << "," << c.y);
        Screen s;
        s.width = c.width;
        EXPECT_EQ(s.Index(c.x, c.y), c.index);
    }
}

// The system's scale to whole pixels a cell: the nearest whole number, a
// half up, lowered to what the room (the usable area less the frame) holds,
// at least 1; a scale that is no positive number counts as none.
TEST(ScreenWholeScale, IsTheNearestWholeScaleThatFitsTheRoom) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        double systemScale;
        std::int32_t roomWidth, roomHeight, scale;
    } const cases[] = {
        // 96, 120, 144, 168, 192 and 240 DPI, with room for all.
        {1.0, 4000, 4000, 1},
        {1.25, 4000, 4000, 1},
        {1.5, 4000, 4000, 2},
        {1.75, 4000, 4000, 2},
        {2.0, 4000, 4000, 2},
        {2.5, 4000, 4000, 3},
        {1.4999, 4000, 4000, 1},
        {2.4999, 4000, 4000, 2},
        // The room, across and down: exactly enough, a pixel short.
        {2.0, 1200, 1200, 2},
        {2.0, 1199, 4000, 1},
        {2.0, 4000, 1199, 1},
        {3.0, 1799, 1800, 2},
        {4.0, 2400, 1900, 3},
        // Too small even for the canvas, or no room known.
        {2.0, 500, 500, 1},
        {2.0, 0, 0, 1},
        {2.0, -40, -30, 1},
        // No scale stated, or none that means one.
        {0.0, 4000, 4000, 1},
        {0.4, 4000, 4000, 1},
        {-2.0, 4000, 4000, 1},
        {nan, 4000, 4000, 1},
        {inf, 4000, 3000, 5},
        {1e300, 4000, 3000, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "scale " << c.systemScale << " in " << c.roomWidth << "x" << c.roomHeight);
        EXPECT_EQ(Screen::WholeScale(c.systemScale, 600, 600, c.roomWidth, c.roomHeight), c.scale);
    }
    // Across and down apart, for a canvas that is not square.
    EXPECT_EQ(Screen::WholeScale(2.0, 64, 48, 128, 96), 2);
    EXPECT_EQ(Screen::WholeScale(2.0, 64, 48, 128, 95), 1);
    EXPECT_EQ(Screen::WholeScale(2.0, 64, 48, 127, 96), 1);
}

// Where the system states no scale (SDL's offscreen driver), the window is
// the canvas's size and nothing is scaled.
TEST(ScreenWholeScale, IsOneWhereTheSystemStatesNoScale) {
    Screen s;
    s.Open("screen test", 64, 48);
    EXPECT_EQ(s.scale, 1);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(s.window, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    s.Close();
}

// Nothing allocated survives Close: LeakSanitizer checks that when the test
// process ends, here and in every test above, each of which closes.
TEST(ScreenClose, ReleasesEverythingAndResetsThePointers) {
    for (const bool withCanvas : {true, false}) {
        SCOPED_TRACE(withCanvas ? "with canvas" : "without canvas");
        Screen s;
        s.Open("screen test", 64, 48);
        if (withCanvas) s.CreateCanvas();
        s.Close();

        EXPECT_EQ(s.pixels, nullptr);
        EXPECT_EQ(s.texture, nullptr);
        EXPECT_EQ(s.renderer, nullptr);
        EXPECT_EQ(s.window, nullptr);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    }
}

}  // namespace
