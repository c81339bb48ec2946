// The platform calls on Linux and other POSIX desktops; see Platform.h.
//
// Two things here guard the program against the rest of the desktop:
//  - X11. Any client may send the window any message, naming any window or
//    atom, and SDL's X11 code answers some of them with requests about what
//    they name. An X protocol error is fatal by default (Xlib prints it and
//    exits), so a drag source that quit, or a forged message, would end the
//    program. An error handler, which SDL's own chains to, lets pass the
//    errors about what another client named; messages of the drag-and-drop
//    protocol, which SDL reads without checking and the program has no use
//    for, are discarded as Xlib reads them.
//  - SIGINT and SIGTERM. SDL turns them into a quit event, but its handler
//    keeps no count and SDL_Quit puts the default action back, so a second
//    signal during the end kills the program, and a program hung inside SDL
//    (a display or window manager that stopped answering) cannot be ended
//    short of SIGKILL. The program's own handler takes SDL's place.
#include <SDL.h>
#include <SDL_syswm.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "Platform.h"

// Last: its min and max macros would break the standard headers. It gives
// the connection's resource-id range and Xlib's hook on event conversion.
#include <X11/Xlibint.h>
#undef min
#undef max

// A console program: the line goes to standard output, wherever the user
// started it from sent that.
void ShowErrorLine(const char* where, const char* text) {
    std::printf("Error in %s : %s\n", where, text);
}

namespace {

// --- X11 ---------------------------------------------------------------

// What was the error handler before BeforeDisplayOpens: Xlib's
// default, which prints the error and exits.
XErrorHandler previousErrorHandler = nullptr;

// Errors about a resource that another client named. A resource's id tells
// its owner: every client allocates ids in a range of its own, given by the
// server at connection. An error about an id outside the program's range is
// about something another client made or made up, and tells nothing of the
// program's own work; one inside is a fault of the program's (or SDL's), as
// fatal as ever. Atoms belong to the server, not to a client, and the
// program uses only atoms it interned itself, which exist: a bad one came
// from another client. Other errors (a wrong value, a request the server
// cannot carry out) name no resource and stay fatal.
//
// Called by Xlib on the thread whose request failed, with the connection
// in use: it must make no X request, and reads only what the connection
// holds.
bool CausedByOtherClient(const Display* display, const XErrorEvent& error) {
    switch (error.error_code) {
        case BadAtom:
            return true;
        case BadWindow:
        case BadPixmap:
        case BadCursor:
        case BadFont:
        case BadDrawable:
        case BadColor:
        case BadGC:
            return (error.resourceid & ~display->resource_mask) != display->resource_base;
        default:
            return false;
    }
}

int OnXError(Display* display, XErrorEvent* error) {
    if (CausedByOtherClient(display, *error)) return 0;
    return previousErrorHandler(display, error);
}

// The drag-and-drop protocol's messages to a drop target, interned on the
// connection OnceWindowExists was given (atoms are the same on every connection
// to a server).
const char* const DND_MESSAGES[] = {"XdndEnter", "XdndPosition", "XdndLeave", "XdndDrop"};
constexpr int DND_COUNT = sizeof DND_MESSAGES / sizeof DND_MESSAGES[0];
Atom dndAtoms[DND_COUNT] = {};

bool IsDndMessage(const XEvent& event) {
    if (event.type != ClientMessage) return false;
    for (const Atom atom : dndAtoms) {
        if (event.xclient.message_type == atom) return true;
    }
    return false;
}

// Xlib's own conversion of a ClientMessage from the wire, which the
// program's wraps. Xlib calls it as it reads events, with the connection
// locked: it may make no X request.
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent convertClientMessage = nullptr;

Bool ConvertClientMessage(Display* display, XEvent* event, xEvent* wire) {
    // False leaves the event out of Xlib's queue.
    return convertClientMessage(display, event, wire) && !IsDndMessage(*event);
}

Bool MatchDndMessage(Display*, XEvent* event, XPointer) { return IsDndMessage(*event); }

// --- SIGINT and SIGTERM -----------------------------------------------

// When the first came, in nanoseconds of CLOCK_MONOTONIC; 0 before it. Set
// and read by the handler, on whatever thread the signal is delivered.
std::atomic<std::int64_t> firstQuitSignal{0};
// Set by the first, cleared by QuitAskedFromOutside on the main thread.
std::atomic<bool> quitToHandOver{false};
static_assert(std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

// A quit that has not ended the program within this long is stuck.
constexpr std::int64_t STUCK_AFTER_NS = 1'000'000'000;

// Async-signal-safe throughout: clock_gettime, sigaction, raise and
// lock-free atomics only.
void OnQuitSignal(int sig) {
    const int savedErrno = errno;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t at = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    std::int64_t first = 0;
    if (firstQuitSignal.compare_exchange_strong(first, at)) {
        quitToHandOver = true;
    } else if (at - first >= STUCK_AFTER_NS) {
        // Ends the process as the signal's default action does, with its
        // status, once this handler returns and the signal is unblocked.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(sig, &byDefault, nullptr);
        raise(sig);
    }
    errno = savedErrno;
}

}  // namespace

void BeforeDisplayOpens() {
    const XErrorHandler old = XSetErrorHandler(OnXError);
    if (old != OnXError) previousErrorHandler = old;
}

void OnceDisplayIsOpen() {
    struct sigaction ours {};
    ours.sa_handler = OnQuitSignal;
    ours.sa_flags = SA_RESTART;
    // One of the two at a time on a thread; the other waits.
    sigemptyset(&ours.sa_mask);
    sigaddset(&ours.sa_mask, SIGINT);
    sigaddset(&ours.sa_mask, SIGTERM);
    for (const int sig : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        sigaction(sig, nullptr, &current);
        // SDL installs its handler only over the default action, and none
        // when told not to: a default or ignored signal is left as it is.
        const bool sdls = (current.sa_flags & SA_SIGINFO) != 0 ||
                          (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
        if (sdls) sigaction(sig, &ours, nullptr);
    }
}

bool QuitAskedFromOutside() { return quitToHandOver.exchange(false); }

// SDL's own drivers that show a window try the displays that these name, X
// first. Where one is named, SDL fell back because it could not open it
// (no server there, say, or no descriptor left to connect with).
const char* WhyNoDisplay() {
    static char text[256];
    const char* x = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool hasX = x != nullptr && x[0] != '\0';
    const bool hasWayland = wayland != nullptr && wayland[0] != '\0';
    if (hasX && hasWayland) {
        SDL_snprintf(text, sizeof text, "cannot open the display %s or the Wayland display %s", x,
                     wayland);
    } else if (hasX) {
        SDL_snprintf(text, sizeof text, "cannot open the display %s", x);
    } else if (hasWayland) {
        SDL_snprintf(text, sizeof text, "cannot open the Wayland display %s", wayland);
    } else {
        return "no display to show the window on";
    }
    return text;
}

void OnceWindowExists(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* const display = info.info.x11.display;
    XInternAtoms(display, const_cast<char**>(DND_MESSAGES), DND_COUNT, False, dndAtoms);
    const WireToEvent old = XESetWireToEvent(display, ClientMessage, ConvertClientMessage);
    if (old != ConvertClientMessage) convertClientMessage = old;
    // What Xlib read before the hook, while SDL created the window.
    XEvent event;
    while (XCheckIfEvent(display, &event, MatchDndMessage, nullptr) == True) {
    }
}
