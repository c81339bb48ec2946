// CSDL: checked and forwarding wrappers over SDL2, and the fatal path.
#include "CSDL.h"

#include <cstdlib>
#include <cstring>

#include "Platform.h"

// Passes the program's SDL2 calls through one global object and ends the process when an essential
// one fails. A failed Init, object creation, draw setting, upload or copy goes to Fail, which
// shows one line and exits, so callers use the results unchecked. Window queries, the icon, events
// and hints are forwarded without that check, and their callers must cope with failure. Init comes
// before everything else and Quit last; platform hooks run around the opening of the display and
// after each window is created.
CSDL csdl;

// SDL's error text is a null pointer where SDL could not allocate it.
void CSDL::Fail(const char* where) {
    // SDL keeps one current error text that a later SDL call may replace, so Fail has to directly
    // follow the call that failed.
    const char* text = SDL_GetError();
    Fail(where, text != nullptr ? text : "SDL gave no reason");
}

void CSDL::Fail(const char* where, const char* text) {
    ShowErrorLine(where, text);
    // Does not return, which is why the wrappers carry on after their checks without an else.
    // Destructors of locals are skipped; those of globals still run.
    std::exit(1);
}

namespace {

// SDL's video drivers that open no window anyone can see.
bool ShowsNothing(const char* driver) {
    // SDL gives null while no video driver is running, and strcmp must not receive that.
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// SDL reads the driver's name from this hint, which is the environment
// variable of the same name unless a program sets it (this one never does).
bool DriverNamed() {
    const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // An empty variable counts as unnamed, and which driver is named makes no difference.
    return named != nullptr && named[0] != '\0';
}

}  // namespace

void CSDL::Init(Uint32 flags) {
    BeforeDisplayOpens();
    if (SDL_Init(flags) != 0) {
        Fail("CSDL::Init");
    }
    OnceDisplayIsOpen();
    // With SDL_VIDEODRIVER=offscreen the run goes on unseen, as asked; if SDL ended up on
    // offscreen by itself, the user would wait for a window that cannot appear, so the program
    // stops with a reason.
    if ((flags & SDL_INIT_VIDEO) != 0 && ShowsNothing(SDL_GetCurrentVideoDriver()) &&
        !DriverNamed()) {
        Fail("CSDL::Init", WhyNoDisplay());
    }
}

SDL_Window* CSDL::CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    SDL_Window* window = SDL_CreateWindow(title, x, y, w, h, flags);
    if (window == nullptr) {
        Fail("CSDL::CreateWindow");
    }
    OnceWindowExists(window);
    return window;
}

SDL_Renderer* CSDL::CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, index, flags);
    if (renderer == nullptr) {
        Fail("CSDL::CreateRenderer");
    }
    return renderer;
}

void CSDL::SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    if (SDL_SetRenderDrawColor(renderer, r, g, b, a) != 0) {
        Fail("CSDL::SetRenderDrawColor");
    }
}

void CSDL::RenderClear(SDL_Renderer* renderer) {
    if (SDL_RenderClear(renderer) != 0) {
        Fail("CSDL::RenderClear");
    }
}

SDL_Texture* CSDL::CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
    SDL_Texture* texture = SDL_CreateTexture(renderer, format, access, w, h);
    if (texture == nullptr) {
        Fail("CSDL::CreateTexture");
    }
    return texture;
}

void CSDL::SetTextureScaleMode(SDL_Texture* texture, SDL_ScaleMode scaleMode) {
    if (SDL_SetTextureScaleMode(texture, scaleMode) != 0) {
        Fail("CSDL::SetTextureScaleMode");
    }
}

void CSDL::UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels,
                         int pitch) {
    if (SDL_UpdateTexture(texture, rect, pixels, pitch) != 0) {
        Fail("CSDL::UpdateTexture");
    }
}

void CSDL::RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
                      const SDL_Rect* dst) {
    if (SDL_RenderCopy(renderer, texture, src, dst) != 0) {
        Fail("CSDL::RenderCopy");
    }
}

void CSDL::DestroyWindow(SDL_Window* window) { SDL_DestroyWindow(window); }
void CSDL::DestroyRenderer(SDL_Renderer* renderer) { SDL_DestroyRenderer(renderer); }
// SDL frees a renderer's remaining textures along with it, so a texture has to be destroyed before
// its renderer.
void CSDL::DestroyTexture(SDL_Texture* texture) { SDL_DestroyTexture(texture); }
void CSDL::RenderPresent(SDL_Renderer* renderer) { SDL_RenderPresent(renderer); }
void CSDL::SetWindowSize(SDL_Window* window, int w, int h) { SDL_SetWindowSize(window, w, h); }
void CSDL::GetWindowPosition(SDL_Window* window, int* x, int* y) {
    SDL_GetWindowPosition(window, x, y);
}
void CSDL::SetWindowPosition(SDL_Window* window, int x, int y) {
    SDL_SetWindowPosition(window, x, y);
}
int CSDL::GetWindowDisplayIndex(SDL_Window* window) { return SDL_GetWindowDisplayIndex(window); }
// A failure is only returned. Screen::FitScale ignores it and passes a zeroed rectangle: left
// untouched, that means no room, so the scale becomes 1.
int CSDL::GetDisplayUsableBounds(int displayIndex, SDL_Rect* rect) {
    return SDL_GetDisplayUsableBounds(displayIndex, rect);
}
int CSDL::GetWindowBordersSize(SDL_Window* window, int* top, int* left, int* bottom, int* right) {
    return SDL_GetWindowBordersSize(window, top, left, bottom, right);
}
void CSDL::SetWindowIcon(SDL_Window* window, const Uint32* pixels, int w, int h) {
    // SDL only reads a surface made over pixels it does not own.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Uint32*>(pixels), w, h, 32,
                                                           w * 4, SDL_PIXELFORMAT_ARGB8888);
    // A missing icon is not worth ending the program for.
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon);
    // SDL has made its own copy of the icon by now, and freeing the surface leaves the caller's
    // pixels alone.
    SDL_FreeSurface(icon);
}
int CSDL::PollEvent(SDL_Event* event) {
    // A quit asked for by a signal enters SDL's queue at the poll after it,
    // as SDL's own handler would have it; SDL_PushEvent runs the filter.
    if (QuitAskedFromOutside()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        // The result can be ignored: even if Input's filter turns the event away, it has already
        // noted the quit. On an empty queue the poll below returns this event at once.
        SDL_PushEvent(&quit);
    }
    return SDL_PollEvent(event);
}
int CSDL::PeepEvents(SDL_Event* events, int count, SDL_eventaction action, Uint32 minType,
                     Uint32 maxType) {
    // A negative result on error is passed on; Input::MergeMotion then stops, as it repeats only
    // after a full batch.
    return SDL_PeepEvents(events, count, action, minType, maxType);
}
Uint8 CSDL::EventState(Uint32 type, int state) { return SDL_EventState(type, state); }
void CSDL::SetEventFilter(SDL_EventFilter filter, void* userdata) {
    // SDL keeps userdata and hands it to every filter call, so the object must outlive the filter.
    SDL_SetEventFilter(filter, userdata);
}
SDL_bool CSDL::GetHintBoolean(const char* name, SDL_bool defaultValue) {
    return SDL_GetHintBoolean(name, defaultValue);
}
SDL_bool CSDL::SetHint(const char* name, const char* value) { return SDL_SetHint(name, value); }
void CSDL::Delay(Uint32 ms) { SDL_Delay(ms); }
void CSDL::Quit() { SDL_Quit(); }
