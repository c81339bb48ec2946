// The icons the program carries, against the committed PNG icons they are
// made from (packaging/icons, read with libpng): the window's built-in icon
// (WindowIcon.cpp) must be the 48 px icon, pixel for pixel; the Windows icon
// (packaging/windows/corvala.ico), read here with a reader of its own, must
// hold the four PNG icons' pixels at their sizes and, at 16, 24 and 32 px,
// the 256 px icon averaged down, each bitmap's mask set exactly where it is
// transparent. A swap of colour channels or a wrong row order in the tool
// that makes them shows here, whatever the tool itself says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "WindowIcon.h"
#include "png_file.h"

namespace {

// The first pixels where `got` is not `wanted` (each at most `slack` off in
// every channel, colour ignored where `wanted` is transparent), described;
// empty where none is.
std::string Differences(const RgbaImage& got, const RgbaImage& wanted, int slack) {
    if (got.width != wanted.width || got.height != wanted.height) {
        return std::to_string(got.width) + "x" + std::to_string(got.height) + ", not " +
               std::to_string(wanted.width) + "x" + std::to_string(wanted.height);
    }
    std::string out;
    int count = 0;
    for (int i = 0; i < wanted.width * wanted.height; ++i) {
        const std::uint8_t* g = &got.rgba[static_cast<std::size_t>(i) * 4];
        const std::uint8_t* w = &wanted.rgba[static_cast<std::size_t>(i) * 4];
        bool same = std::abs(g[3] - w[3]) <= slack;
        for (int c = 0; c < 3 && w[3] != 0; ++c)
            same = same && std::abs(g[c] - w[c]) <= slack;
        if (same) continue;
        if (++count <= 3) {
            char line[120];
            std::snprintf(
                line, sizeof line,
                "\n  (%d, %d): RGBA %3u %3u %3u %3u where the PNG icon gives %3u %3u %3u %3u",
                i % wanted.width, i / wanted.width, g[0], g[1], g[2], g[3], w[0], w[1], w[2], w[3]);
            out += line;
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ, among them:" + out;
}

// `icon` (straight alpha) scaled down to `size` by exact area averaging, the
// colours weighted by alpha, as the icon sizes are made: the reference, in
// floating point, for the Windows icon's sizes that have no PNG.
RgbaImage AreaAverage(const RgbaImage& icon, int size) {
    RgbaImage out;
    out.width = out.height = size;
    out.rgba.resize(static_cast<std::size_t>(size) * size * 4);
    const double scale = static_cast<double>(icon.width) / size;
    const auto overlap = [&](int dst, int src) {
        return std::max(0.0,
                        std::min((dst + 1) * scale, src + 1.0) - std::max(dst * scale, 1.0 * src));
    };
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            double sum[4] = {};
            for (int y = static_cast<int>(oy * scale); y < std::ceil((oy + 1) * scale); ++y) {
                for (int x = static_cast<int>(ox * scale); x < std::ceil((ox + 1) * scale); ++x) {
                    const std::uint8_t* p =
                        &icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4];
                    const double w = overlap(ox, x) * overlap(oy, y) * p[3];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * p[c];
                    sum[3] += w;
                }
            }
            std::uint8_t* o = &out.rgba[(static_cast<std::size_t>(oy) * size + ox) * 4];
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<std::uint8_t>(sum[3] > 0 ? std::lround(sum[c] / sum[3]) : 0);
            o[3] = static_cast<std::uint8_t>(std::lround(sum[3] / (scale * scale)));
        }
    }
    return out;
}

// One image of a Windows icon file, read as Windows reads it.
struct IcoImage {
    bool png = false;
    RgbaImage image;
    std::string maskError;  // where the bitmap's mask disagrees with its alpha
};

std::uint32_t Le(const std::string& bytes, std::size_t at, int n) {
    std::uint32_t value = 0;
    for (int i = n - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

// An icon file: ICONDIR, ICONDIRENTRYs, then each image, either a whole PNG
// file or a BITMAPINFOHEADER of twice the height with BGRA rows bottom
// first and a 1-bit mask (set where transparent), rows padded to 32 bits.
// By size; `error` says what is malformed.
std::map<int, IcoImage> ReadIco(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::map<int, IcoImage> images;
    if (bytes.size() < 6 || Le(bytes, 0, 2) != 0 || Le(bytes, 2, 2) != 1) {
        error = path + " is not an icon file";
        return images;
    }
    const int count = static_cast<int>(Le(bytes, 4, 2));
    for (int e = 0; e < count && error.empty(); ++e) {
        const std::size_t entry = 6 + 16 * static_cast<std::size_t>(e);
        const int size = bytes.at(entry) == 0 ? 256 : static_cast<std::uint8_t>(bytes[entry]);
        const std::string data = bytes.substr(Le(bytes, entry + 12, 4), Le(bytes, entry + 8, 4));
        IcoImage& out = images[size];
        if (data.rfind("\x89PNG\r\n\x1a\n", 0) == 0) {
            out.png = true;
            out.image = DecodePng(data);
            continue;
        }
        if (Le(data, 0, 4) != 40 || Le(data, 4, 4) != static_cast<std::uint32_t>(size) ||
            Le(data, 8, 4) != 2u * size || Le(data, 14, 2) != 32 || Le(data, 16, 4) != 0) {
            error = "the " + std::to_string(size) + " px image is no 32-bit bitmap of its size";
            break;
        }
        out.image.width = out.image.height = size;
        out.image.rgba.resize(static_cast<std::size_t>(size) * size * 4);
        const std::size_t maskAt = 40 + static_cast<std::size_t>(size) * size * 4;
        const std::size_t maskRow = (static_cast<std::size_t>(size) + 31) / 32 * 4;
        for (int row = 0; row < size; ++row) {
            const int y = size - 1 - row;
            for (int x = 0; x < size; ++x) {
                const std::size_t at = 40 + (static_cast<std::size_t>(row) * size + x) * 4;
                std::uint8_t* p = &out.image.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
                p[0] = static_cast<std::uint8_t>(data.at(at + 2));
                p[1] = static_cast<std::uint8_t>(data.at(at + 1));
                p[2] = static_cast<std::uint8_t>(data.at(at));
                p[3] = static_cast<std::uint8_t>(data.at(at + 3));
                const bool masked =
                    (data.at(maskAt + row * maskRow + x / 8) & (0x80 >> x % 8)) != 0;
                if (masked != (p[3] == 0) && out.maskError.empty()) {
                    out.maskError = "the mask at (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") is " + (masked ? "set" : "clear") + " where alpha is " +
                                    std::to_string(p[3]);
                }
            }
        }
    }
    return images;
}

TEST(WindowIcon, IsThe48PxIcon) {
    const RgbaImage icon = ReadIcon(48);
    ASSERT_EQ(icon.error, "");
    ASSERT_EQ(WINDOW_ICON_SIDE, icon.width);
    RgbaImage built;
    built.width = built.height = WINDOW_ICON_SIDE;
    for (const std::uint32_t word : WINDOW_ICON) {
        built.rgba.insert(
            built.rgba.end(),
            {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
             static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 24)});
    }
    const std::string differences = Differences(built, icon, 0);
    EXPECT_TRUE(differences.empty())
        << "canvas/WindowIcon.cpp, against the 48 px PNG icon: " << differences;
}

// The sizes of the Windows icon, and the committed icon each is made of.
struct IcoSize {
    int size;
    int from;  // the PNG icon: the same size, or the 256 px one averaged down
};

void PrintTo(const IcoSize& s, std::ostream* os) { *os << s.size << "px"; }

const IcoSize kIcoSizes[] = {{16, 256}, {24, 256},  {32, 256}, {48, 48},
                             {64, 64},  {128, 128}, {256, 256}};

class WindowsIcon : public testing::TestWithParam<IcoSize> {};

TEST_P(WindowsIcon, HoldsThePngIconsPixels) {
    const IcoSize& s = GetParam();
    std::string error;
    const std::map<int, IcoImage> images = ReadIco(CORVALA_ICO, error);
    ASSERT_EQ(error, "") << CORVALA_ICO;
    ASSERT_EQ(images.size(), std::size(kIcoSizes)) << CORVALA_ICO << ": images of other sizes";
    ASSERT_EQ(images.count(s.size), 1u) << CORVALA_ICO << " has no " << s.size << " px image";
    const IcoImage& image = images.at(s.size);
    ASSERT_EQ(image.image.error, "");
    // Windows takes its largest images as PNG files, the rest as bitmaps.
    EXPECT_EQ(image.png, s.size == 256);
    EXPECT_EQ(image.maskError, "");

    const RgbaImage icon = ReadIcon(s.from);
    ASSERT_EQ(icon.error, "");
    const RgbaImage wanted = s.from == s.size ? icon : AreaAverage(icon, s.size);
    const std::string differences = Differences(image.image, wanted, s.from == s.size ? 0 : 1);
    EXPECT_TRUE(differences.empty())
        << "the " << s.size << " px image of " << CORVALA_ICO << ": " << differences;
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowsIcon, testing::ValuesIn(kIcoSizes),
                         [](const testing::TestParamInfo<IcoSize>& info) {
                             return std::to_string(info.param.size) + "px";
                         });

}  // namespace
