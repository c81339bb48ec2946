// Screen: the program's one window, its renderer, one texture
// of the window's size, and the CPU-side pixel buffer each frame is composed in.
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
    // built-in icon (WindowIcon.h), and creates its accelerated renderer.
    void Open(const char* title, std::int32_t width, std::int32_t height);

    // Creates the ARGB8888 texture and the width * height pixel buffer, all
    // bytes zero. Follows Open. A failed allocation is fatal, reported as
    // "Error in Screen::CreateCanvas : out of memory".
    void CreateCanvas();

    // With a pixel buffer: fills it with `color`, leaving the renderer alone.
    // Without one: clears the renderer's target to `color`.
    void Clear(Color color);

    // With a pixel buffer: uploads it, copies it over the whole target and
    // presents, unless the platform shows the buffer itself (ShowPicture in
    // Platform.h, as in a browser). Without one: presents.
    void Present();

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

    std::int32_t width = 0;
    std::int32_t height = 0;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Color* pixels = nullptr;  // null: no canvas yet (or any more)
};

extern Screen screen;
