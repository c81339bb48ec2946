// Screen: the program's one window, its renderer, one texture
// of the canvas's size, and the CPU-side pixel buffer each frame is composed in.
//
// On a scaled display (Windows at 150 or 200 %, an X11 desktop whose Xft.dpi
// says so) the window is `scale` times the canvas on each side, and each
// canvas pixel is drawn as a `scale` x `scale` block, never blended: a
// 600-pixel window at 200 % would be a quarter of what the user means, and
// a window stretched by the system blurs every cell. Where the system
// states no scale, or the display has no room for the larger window, the
// scale is 1 and the window the canvas's size.
//
// The program writes Colors into `pixels` (row after row, pixel (x, y) at
// x + y * width) and Present uploads the whole buffer and shows it. There is
// no clipping anywhere: callers keep coordinates inside the canvas. All SDL
// calls go through `csdl`, so every SDL failure is fatal there.
//
// Lifecycle: Open -> CreateCanvas -> any number of Clear / SetPixel / GetPixel
// / DrawLine / Present -> Close. There is no destructor; only Close releases.
// Used by the frame loop and the grain field through the global `screen`.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "Color.h"

class Screen {
public:
    // Initialises SDL (timer and video), then creates a shown window of the
    // given size at a position the system chooses, gives it the program's
    // built-in icon (WindowIcon.h), creates its accelerated renderer and
    // fits the window to the display's scale (FitScale).
    void Open(const char* title, std::int32_t width, std::int32_t height);

    // Creates the ARGB8888 texture and the width * height pixel buffer, all
    // bytes zero. Follows Open. A failed allocation is fatal, reported as
    // "Error in Screen::CreateCanvas : out of memory".
    void CreateCanvas();

    // With a pixel buffer: fills it with `color`, leaving the renderer alone.
    // Without one: clears the renderer's target to `color`.
    void Clear(Color color);

    // First, when the display's scale is not the one last fitted to (the
    // window moved to another monitor, the user chose another scale):
    // FitScale. With a pixel buffer: uploads it and copies it over the whole
    // target, each pixel a `scale` x `scale` block, and presents, unless the
    // platform shows the buffer itself (ShowPicture in Platform.h, as in a
    // browser). Without one: presents.
    void Present();

    // The whole number of window pixels a canvas pixel takes on each side,
    // for a display of `systemScale` (1.5 at 144 DPI) whose area left to
    // windows is roomWidth x roomHeight once the window's frame is taken
    // off: the nearest whole number (a half rounds up), lowered until the
    // canvas times it fits the room; at least 1, also where the scale is
    // not a positive number.
    static std::int32_t WholeScale(double systemScale, std::int32_t canvasWidth,
                                   std::int32_t canvasHeight, std::int32_t roomWidth,
                                   std::int32_t roomHeight);
    // Reads the display's scale (DisplayScale in Platform.h) and the room on
    // the display the window is on, and for a new whole scale resizes the
    // window to `scale` times the canvas about its centre, kept inside that
    // room. The renderer is made anew for the new size, and the texture with
    // it: SDL tells a renderer its window's new size only through an event,
    // which the event filter may turn away.
    void FitScale();

    // Releases buffer, texture, renderer, window and SDL, in that order, and
    // resets the pointers to null.
    void Close();

    std::int32_t Index(std::int32_t x, std::int32_t y) const { return x + y * width; }
    void SetPixel(std::int32_t x, std::int32_t y, Color color) { pixels[x + y * width] = color; }
    Color GetPixel(std::int32_t x, std::int32_t y) const { return pixels[x + y * width]; }

    // Draws the straight line from (x0, y0) to (x1, y1) into the buffer with
    // integer arithmetic, both end points included (nothing when they
    // coincide). Both end points must lie inside the canvas. Does not present.
    void DrawLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Color color);

    std::int32_t width = 0;  // the canvas's: the window is scale times it
    std::int32_t height = 0;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Color* pixels = nullptr;  // null: no canvas yet (or any more)
    std::int32_t scale = 1;
    double displayScale = 0;  // what the system said at the last FitScale

private:
    void CreateTexture();
};

extern Screen screen;
