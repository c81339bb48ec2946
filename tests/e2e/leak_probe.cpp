// A program that leaks on purpose, for the memory checks to catch. It opens
// SDL, a shown window and an accelerated renderer and presents once, as
// corvala does, so that the libraries beneath leave behind what they always
// do, which the checks let pass by library name; then it loses one buffer of
// its own and keeps another allocated until it exits, and loses an SDL
// surface it never frees: a leak the program causes through SDL, which SDL
// itself allocated. A memory check that passes this program would hide the
// program's own leaks.
#include <SDL.h>

#include <cstdint>

// Still reachable at exit, never freed; not static, so that the compiler
// cannot drop the allocation as unused.
std::uint32_t* kept = nullptr;

namespace {

[[gnu::noinline]] void KeepABuffer() { kept = new std::uint32_t[600 * 600](); }

// The pointer dies with this frame: nothing refers to the buffer afterwards.
[[gnu::noinline]] void LoseABuffer() {
    std::uint32_t* volatile lost = new std::uint32_t[600]();
    lost[0] = 1;
}

// Made by SDL, never freed.
[[gnu::noinline]] void LoseASurface() {
    SDL_Surface* volatile lost =
        SDL_CreateRGBSurfaceWithFormat(0, 48, 48, 32, SDL_PIXELFORMAT_ARGB8888);
    (void)lost;
}

}  // namespace

int main(int /*argc*/, char* /*argv*/[]) {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) return 2;
    SDL_Window* window = SDL_CreateWindow("Corvala leak probe", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, 600, 600, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (renderer == nullptr) return 2;
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    KeepABuffer();
    LoseABuffer();
    LoseASurface();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
