// Icons from a picture of the pile; see icons.h.
#include "icons.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// The icon before scaling: a square of straight-alpha RGBA pixels.
struct Square {
    int side = 0;
    std::vector<Color> pixels;
};

// The square around everything that is not background, a margin of a
// sixteenth of its side all round; outside the picture counts as background.
// Background connected to the square's edge is the outside of the pile and
// turns transparent; background enclosed by the pile stays as it is drawn.
Square CutOut(const Color* pixels, int side, Color background) {
    int lo = side, hi = -1;  // bounds of the pile, the same for x and y
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (pixels[x + y * side] != background) {
                lo = std::min({lo, x, y});
                hi = std::max({hi, x, y});
            }
        }
    }
    if (hi < lo) lo = hi = side / 2;  // nothing but background: one cell
    const int margin = (hi - lo + 1) / 16;
    Square square;
    square.side = hi - lo + 1 + 2 * margin;
    const int origin = lo - margin;
    const int n = square.side;
    square.pixels.resize(static_cast<std::size_t>(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int px = origin + x, py = origin + y;
            const bool inside = px >= 0 && py >= 0 && px < side && py < side;
            square.pixels[x + y * n] = inside ? pixels[px + py * side] : background;
        }
    }

    // Flood the outside from every edge cell, four-connected.
    const Color clear(0, 0, 0, 0);
    std::vector<int> stack;
    auto visit = [&](int x, int y) {
        Color& p = square.pixels[x + y * n];
        if (p == background) {
            p = clear;
            stack.push_back(x + y * n);
        }
    };
    for (int i = 0; i < n; ++i) {
        visit(i, 0);
        visit(i, n - 1);
        visit(0, i);
        visit(n - 1, i);
    }
    while (!stack.empty()) {
        const int x = stack.back() % n, y = stack.back() / n;
        stack.pop_back();
        if (x > 0) visit(x - 1, y);
        if (x < n - 1) visit(x + 1, y);
        if (y > 0) visit(x, y - 1);
        if (y < n - 1) visit(x, y + 1);
    }
    return square;
}

// Output pixel i of `size` covers source pixels [i * side / size, (i + 1) *
// side / size). Counted in units of 1 / size of a source pixel, source pixel
// j spans [j * size, (j + 1) * size) and output pixel i spans [i * side,
// (i + 1) * side): the overlaps are whole numbers and sum to `side`.
struct Span {
    int first = 0;
    std::vector<std::int64_t> weights;  // of source pixels first, first + 1...
};

Span Cover(int i, int size, int side) {
    const std::int64_t begin = std::int64_t{i} * side, end = begin + side;
    Span span;
    span.first = static_cast<int>(begin / size);
    for (int j = span.first; std::int64_t{j} * size < end; ++j) {
        const std::int64_t from = std::max(begin, std::int64_t{j} * size);
        const std::int64_t to = std::min(end, std::int64_t{j + 1} * size);
        span.weights.push_back(to - from);
    }
    return span;
}

}  // namespace

std::vector<std::uint8_t> ScaleIcon(const Color* pixels, int n, int size) {
    const std::int64_t area = std::int64_t{n} * n;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int oy = 0; oy < size; ++oy) {
        const Span rows = Cover(oy, size, n);
        for (int ox = 0; ox < size; ++ox) {
            const Span cols = Cover(ox, size, n);
            std::int64_t alpha = 0, red = 0, green = 0, blue = 0;
            for (std::size_t j = 0; j < rows.weights.size(); ++j) {
                for (std::size_t i = 0; i < cols.weights.size(); ++i) {
                    const Color p = pixels[cols.first + i + (rows.first + j) * n];
                    const std::int64_t w = rows.weights[j] * cols.weights[i] * p.a;
                    alpha += w;
                    red += w * p.r;
                    green += w * p.g;
                    blue += w * p.b;
                }
            }
            std::uint8_t* out = &rgba[(ox + static_cast<std::size_t>(oy) * size) * 4];
            if (alpha > 0) {
                out[0] = static_cast<std::uint8_t>((red + alpha / 2) / alpha);
                out[1] = static_cast<std::uint8_t>((green + alpha / 2) / alpha);
                out[2] = static_cast<std::uint8_t>((blue + alpha / 2) / alpha);
            }
            out[3] = static_cast<std::uint8_t>((alpha + area / 2) / area);
        }
    }
    return rgba;
}

bool WriteIcons(const Color* pixels, int side, Color background, const std::string& dir,
                const std::string& appId) {
    const Square square = CutOut(pixels, side, background);
    for (const int size : ICON_SIZES) {
        const std::string sized = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(dir) / sized / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
            return false;
        }
        const std::string path = (folder / (appId + ".png")).string();
        const std::vector<std::uint8_t> rgba = ScaleIcon(square.pixels.data(), square.side, size);

        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(size);
        image.height = static_cast<png_uint_32>(size);
        image.format = PNG_FORMAT_RGBA;
        if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), image.message);
            return false;
        }
        std::printf("icon %s: %s\n", sized.c_str(), path.c_str());
    }
    return true;
}
