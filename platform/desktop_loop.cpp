// What the desktops, Linux and Windows alike, share behind Platform.h: the
// plain loop, and SDL's renderer showing every picture.
#include "Platform.h"

void RunTurns(bool (*turn)(void* state), void* state) {
    while (turn(state)) {
    }
}

bool ShowPicture(const void*, int, int) { return false; }
