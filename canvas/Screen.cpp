// Screen: window, renderer, texture and pixel buffer; see Screen.h.
#include "Screen.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "CSDL.h"

Screen screen;

void Screen::Open(const char* title, std::int32_t w, std::int32_t h) {
    csdl.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
    width = w;
    height = h;
    window = csdl.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                               height, SDL_WINDOW_SHOWN);
    renderer = csdl.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
}

void Screen::CreateCanvas() {
    texture = csdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                 width, height);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    pixels = new (std::nothrow) Color[count];
    if (pixels == nullptr) {
        csdl.Fail("Screen::CreateCanvas", "out of memory");
    }
    std::memset(static_cast<void*>(pixels), 0, count * sizeof(Color));
}

void Screen::Clear(Color color) {
    if (pixels != nullptr) {
        const std::int32_t count = width * height;
        for (std::int32_t i = 0; i < count; ++i) {
            pixels[i] = color;
        }
        return;
    }
    const std::uint32_t word = color.Word();
    csdl.SetRenderDrawColor(renderer, static_cast<Uint8>(word >> 16), static_cast<Uint8>(word >> 8),
                            static_cast<Uint8>(word), static_cast<Uint8>(word >> 24));
    csdl.RenderClear(renderer);
}

void Screen::Present() {
    if (pixels != nullptr) {
        csdl.UpdateTexture(texture, nullptr, pixels, width * static_cast<int>(sizeof(Color)));
        csdl.RenderCopy(renderer, texture, nullptr, nullptr);
    }
    csdl.RenderPresent(renderer);
}

void Screen::Close() {
    if (pixels != nullptr) {
        delete[] pixels;
        pixels = nullptr;
        csdl.DestroyTexture(texture);
        texture = nullptr;
    }
    csdl.DestroyRenderer(renderer);
    renderer = nullptr;
    csdl.DestroyWindow(window);
    window = nullptr;
    csdl.Quit();
}

// Bresenham's midpoint algorithm, one case per line class. The minor coordinate
// steps after the pixel is plotted, so where the exact line passes midway
// between two pixels the one towards the end point is chosen.
void Screen::DrawLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      Color color) {
    const std::int32_t dx = x1 - x0;
    const std::int32_t dy = y1 - y0;
    const std::int32_t sx = (dx > 0) - (dx < 0);
    const std::int32_t sy = (dy > 0) - (dy < 0);
    const std::int32_t ax = std::abs(dx);
    const std::int32_t ay = std::abs(dy);

    if (ay == 0) {  // horizontal; coinciding end points draw nothing (sx is 0)
        for (std::int32_t x = x0; x != x1 + sx; x += sx) {
            pixels[x + y0 * width] = color;
        }
    } else if (ax == 0) {  // vertical
        for (std::int32_t y = y0; y != y1 + sy; y += sy) {
            pixels[x0 + y * width] = color;
        }
    } else if (ax >= ay) {  // shallow, 45 degrees included
        std::int32_t e = -ax;
        std::int32_t y = y0;
        for (std::int32_t x = x0; x != x1 + sx; x += sx) {
            e += 2 * ay;
            pixels[x + y * width] = color;
            if (e >= 0) {
                y += sy;
                e -= 2 * ax;
            }
        }
    } else {  // steep
        std::int32_t e = -ay;
        std::int32_t x = x0;
        for (std::int32_t y = y0; y != y1 + sy; y += sy) {
            e += 2 * ax;
            pixels[x + y * width] = color;
            if (e >= 0) {
                x += sx;
                e -= 2 * ay;
            }
        }
    }
}
