// The platform calls that a system with nothing to do at those moments
// takes as they are: no display of its own to guard, no signals to handle,
// no display variable to name (Windows, the browser). See Platform.h.
#include "Platform.h"

void BeforeDisplayOpens() {}
void OnceDisplayIsOpen() {}
const char* WhyNoDisplay() { return "no display to show the window on"; }
void OnceWindowExists(SDL_Window*) {}
bool QuitAskedFromOutside() { return false; }
