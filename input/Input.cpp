// Input: one event per Poll; see Input.h.
#include "Input.h"

#include "CSDL.h"

Input input;

void Input::Poll() {
    SDL_Event event;
    if (csdl.PollEvent(&event) == 0) {
        return;
    }
    switch (event.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_MOUSEMOTION:
            mouseX = event.motion.x;
            mouseY = event.motion.y;
            break;
        default:
            break;
    }
}

void Input::Delay(std::uint32_t milliseconds) { csdl.Delay(milliseconds); }
