// CSDL: the program's only door to SDL2.
//
// One member per SDL function the program uses, named after it without the
// "SDL_" prefix. Checked members test SDL's result and, on failure, print
//     Error in CSDL::<member> : <SDL's error text>
// on standard output and end the process with status 1; callers therefore
// never see a failure result. Forwarding members pass SDL's result through
// and report nothing. Nothing is cleaned up on the fatal path.
//
// Used by Screen (window, renderer, texture) and Input (events, delay), on the
// main thread only, through the one global instance `csdl`.
#pragma once

#include <SDL.h>

class CSDL {
public:
    // Checked: each returns a usable result or does not return at all.
    // Screen::Open calls Init, CreateWindow and CreateRenderer once at start-up.
    // Init with video also fails where SDL has fallen back to a driver that
    // shows nothing (offscreen, dummy) without SDL_VIDEODRIVER naming it: with
    // no display, the program would otherwise run unseen until killed. The
    // line then names the display that could not be opened, if any is named.
    // Init also sets up the platform's guards (Platform.h): X errors caused
    // by other clients are not fatal, and SIGINT and SIGTERM are handled by
    // the program instead of SDL.
    void Init(Uint32 flags);
    // The window is no drop target, on X11 deaf to the drag-and-drop protocol.
    SDL_Window* CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags);
    SDL_Renderer* CreateRenderer(SDL_Window* window, int index, Uint32 flags);
    // Screen::Clear, on a screen without a pixel buffer.
    void SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
    void RenderClear(SDL_Renderer* renderer);
    // Screen::CreateCanvas, once, and again with the renderer for a new scale.
    SDL_Texture* CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h);
    void SetTextureScaleMode(SDL_Texture* texture, SDL_ScaleMode scaleMode);
    // Screen::Present, every frame.
    void UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
    void RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
                    const SDL_Rect* dst);

    // Forwarding: whatever SDL accepts (null included) is passed on unreported.
    // Screen::Close destroys and quits; Screen::Present presents; Input polls,
    // peeks, filters and delays.
    void DestroyWindow(SDL_Window* window);
    void DestroyRenderer(SDL_Renderer* renderer);
    void DestroyTexture(SDL_Texture* texture);
    void RenderPresent(SDL_Renderer* renderer);
    // Screen sizes the window for the display's scale: the display it is on
    // (-1 if SDL cannot tell), that display's area left to windows, the
    // window's frame (-1 where SDL cannot tell; the sizes are then 0).
    void SetWindowSize(SDL_Window* window, int w, int h);
    void GetWindowPosition(SDL_Window* window, int* x, int* y);
    void SetWindowPosition(SDL_Window* window, int x, int y);
    int GetWindowDisplayIndex(SDL_Window* window);
    int GetDisplayUsableBounds(int displayIndex, SDL_Rect* rect);
    int GetWindowBordersSize(SDL_Window* window, int* top, int* left, int* bottom, int* right);
    // Screen::Open gives the window its icon: `pixels`, ARGB8888 words row
    // after row, are lent to SDL_SetWindowIcon as a surface (SDL keeps a copy).
    // Where SDL cannot make that surface, the window keeps the icon it had.
    void SetWindowIcon(SDL_Window* window, const Uint32* pixels, int w, int h);
    // Non-zero when an event was taken. A quit that SIGINT or SIGTERM asked
    // for is pushed first.
    int PollEvent(SDL_Event* event);
    // Input counts the queued events and cuts out older motion (SDL's result).
    int PeepEvents(SDL_Event* events, int count, SDL_eventaction action, Uint32 minType,
                   Uint32 maxType);
    // Input::Open installs its filter, which reads SDL's close-to-quit hint,
    // and turns off SDL's mouse capture.
    void SetEventFilter(SDL_EventFilter filter, void* userdata);
    // Screen::Open turns the drop events off before the window exists.
    Uint8 EventState(Uint32 type, int state);
    SDL_bool GetHintBoolean(const char* name, SDL_bool defaultValue);
    SDL_bool SetHint(const char* name, const char* value);
    void Delay(Uint32 ms);
    void Quit();

    // The one fatal path: prints "Error in <where> : <text>" on standard output
    // (also on standard error where that would lose it: ShowErrorLine in
    // Platform.h) and exits with status 1 (through exit, so buffered output
    // is flushed). A display connection lost mid-run ends here too.
    // The checked members pass their qualified name and SDL's error text; the
    // second form serves failures that SDL does not describe.
    [[noreturn]] void Fail(const char* where);
    [[noreturn]] void Fail(const char* where, const char* text);
};

extern CSDL csdl;
