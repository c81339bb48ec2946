// RunTurns on the desktops, Linux and Windows alike: the plain loop; see
// Platform.h.
#include "Platform.h"

void RunTurns(bool (*turn)(void* state), void* state) {
    while (turn(state)) {
    }
}
