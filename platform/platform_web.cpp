// The platform calls in a browser; see Platform.h.
#include <cstdio>

#include "Platform.h"

// A console program: the line goes to standard output, wherever the user
// started it from sent that.
void ShowErrorLine(const char* where, const char* text) {
    std::printf("Error in %s : %s\n", where, text);
}

// No X server, and no signals: a browser tab is ended by the browser.
void GuardAgainstOtherClients() {}
void TakeQuitSignals() {}
bool QuitSignalled() { return false; }
void RefuseDrops(SDL_Window*) {}
