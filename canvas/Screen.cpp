// Screen: window, renderer, texture and pixel buffer; see Screen.h.
#include "Screen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "CSDL.h"
#include "Platform.h"
#include "WindowIcon.h"

Screen screen;

void Screen::Open(const char* title, std::int32_t w, std::int32_t h) {
    csdl.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
    // The program takes no drops. With their events off before the window
    // exists, SDL does not offer it as a drop target, and drag sources leave
    // it alone.
    for (const Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE}) {
        csdl.EventState(type, SDL_DISABLE);
    }
    width = w;
    height = h;
    window = csdl.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                               height, SDL_WINDOW_SHOWN);
    csdl.SetWindowIcon(window, WINDOW_ICON, WINDOW_ICON_SIDE, WINDOW_ICON_SIDE);
    renderer = csdl.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    FitScale();
}

std::int32_t Screen::WholeScale(double systemScale, std::int32_t canvasWidth,
                                std::int32_t canvasHeight, std::int32_t roomWidth,
                                std::int32_t roomHeight) {
    // In doubles, so that no scale, however large, overflows; NaN fails >= 2.
    const double fits = std::min(std::floor(roomWidth / static_cast<double>(canvasWidth)),
                                 std::floor(roomHeight / static_cast<double>(canvasHeight)));
    const double nearest = std::floor(systemScale + 0.5);
    return nearest >= 2 && fits >= 2 ? static_cast<std::int32_t>(std::min(nearest, fits)) : 1;
}

void Screen::FitScale() {
    displayScale = DisplayScale(window);
    SDL_Rect usable{0, 0, 0, 0};
    csdl.GetDisplayUsableBounds(csdl.GetWindowDisplayIndex(window), &usable);
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    csdl.GetWindowBordersSize(window, &top, &left, &bottom, &right);
    const std::int32_t fitted =
        WholeScale(displayScale, width, height, usable.w - left - right, usable.h - top - bottom);
    if (fitted == scale) return;
    // Its centre stays where it was, as far as the usable area allows: at
    // start-up, where SDL placed it, the display's centre.
    int x = 0;
    int y = 0;
    csdl.GetWindowPosition(window, &x, &y);
    x += width * (scale - fitted) / 2;
    y += height * (scale - fitted) / 2;
    scale = fitted;
    csdl.SetWindowSize(window, width * scale, height * scale);
    if (pixels != nullptr) csdl.DestroyTexture(texture);
    csdl.DestroyRenderer(renderer);
    renderer = csdl.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (pixels != nullptr) CreateTexture();
    x = std::max(usable.x + left, std::min(x, usable.x + usable.w - right - width * scale));
    y = std::max(usable.y + top, std::min(y, usable.y + usable.h - bottom - height * scale));
    csdl.SetWindowPosition(window, x, y);
}

// Nearest-neighbour whatever SDL_RENDER_SCALE_QUALITY says: a scaled copy
// shows each pixel as one block of its colour.
void Screen::CreateTexture() {
    texture = csdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                 width, height);
    csdl.SetTextureScaleMode(texture, SDL_ScaleModeNearest);
}

void Screen::CreateCanvas() {
    CreateTexture();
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
    if (DisplayScale(window) != displayScale) FitScale();
    if (pixels != nullptr) {
        if (ShowPicture(pixels, width, height)) return;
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

namespace {

// Plots major + 1 pixels from `at`, stepping along the major axis each time and
// along the minor axis whenever the error term says the exact line has moved
// half a pixel or more. The step is taken after the pixel is plotted, so where
// the line passes midway between two pixels the one towards the end point is
// chosen. A minor extent of 0 gives a straight horizontal or vertical run.
void Walk(Color* at, std::int32_t major, std::int32_t minor, std::ptrdiff_t majorStep,
          std::ptrdiff_t minorStep, Color color) {
    std::int32_t e = -major;
    for (std::int32_t i = 0; i <= major; ++i, at += majorStep) {
        e += 2 * minor;
        *at = color;
        if (e >= 0) {
            at += minorStep;
            e -= 2 * major;
        }
    }
}

}  // namespace

// Integer midpoint line drawing: the axis with the larger extent is the major
// one (x on a tie, so a 45-degree line counts as shallow) and gets one pixel
// per step.
void Screen::DrawLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      Color color) {
    const std::int32_t dx = x1 - x0;
    const std::int32_t dy = y1 - y0;
    const std::int32_t ax = std::abs(dx);
    const std::int32_t ay = std::abs(dy);
    if (ax == 0 && ay == 0) {
        return;  // coinciding end points draw nothing
    }
    const std::ptrdiff_t stepX = (dx > 0) - (dx < 0);
    const std::ptrdiff_t stepY = ((dy > 0) - (dy < 0)) * static_cast<std::ptrdiff_t>(width);
    Color* const start = pixels + x0 + static_cast<std::ptrdiff_t>(y0) * width;
    if (ax >= ay) {
        Walk(start, ax, ay, stepX, stepY, color);
    } else {
        Walk(start, ay, ax, stepY, stepX, color);
    }
}
