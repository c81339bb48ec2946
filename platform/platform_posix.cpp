// The platform calls on Linux and other POSIX desktops; see Platform.h.
//
// Three things here guard the program against the rest of the desktop:
//  - Its standard descriptors. Started with standard output closed
//    (`corvala >&-`) or full, the error line would be lost; and a closed
//    descriptor 0, 1 or 2 would be the next one opened, the X connection's,
//    into whose stream the line would then be written. Those closed at
//    start are opened on /dev/null first, and the line also goes to
//    standard error where standard output was closed or failed.
//  - X11. Any client may send the window any message, naming any window or
//    atom, and SDL's X11 code answers some of them with requests about what
//    they name. An X protocol error is fatal by default (Xlib prints it and
//    exits), so a drag source that quit, or a forged message, would end the
//    program. An error handler, which SDL's own chains to, lets pass the
//    errors about what another client named; messages of the drag-and-drop
//    protocol, which SDL reads without checking and the program has no use
//    for, are discarded as Xlib reads them. A ConfigureNotify that another
//    client sent says the window's own size, whatever size it named: SDL
//    would take it as the window's and draw into that much of it.
//  - SIGINT and SIGTERM. SDL turns them into a quit event, but its handler
//    keeps no count and SDL_Quit puts the default action back, so a second
//    signal during the end kills the program, and a program hung inside SDL
//    (a display or window manager that stopped answering) cannot be ended
//    short of SIGKILL. The program's own handler takes SDL's place.
#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "CSDL.h"
#include "Platform.h"

// Last: its min and max macros would break the standard headers. It gives
// the connection's resource-id range and Xlib's hook on event conversion.
#include <X11/Xatom.h>
#include <X11/Xlibint.h>
#include <X11/Xresource.h>
#undef min
#undef max

namespace {

// --- Standard descriptors ---------------------------------------------

// Whether standard output was closed when the program started, so that
// what it writes there goes nowhere.
bool outputClosedAtStart = false;

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed; open
// takes the lowest free number, so in turn they fill the gaps.
void FillStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) outputClosedAtStart = true;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // Should some other descriptor be free below, the gap stays.
        if (opened >= 0 && opened != fd) close(opened);
    }
}

}  // namespace

// A console program: the line goes to standard output, wherever the user
// started it from sent that; and to standard error as well where standard
// output was closed at start or the line could not be written there (a
// full disk, /dev/full, a closed pipe).
void ShowErrorLine(const char* where, const char* text) {
    const bool written = std::printf("Error in %s : %s\n", where, text) >= 0 &&
                         std::fflush(stdout) == 0 && !outputClosedAtStart;
    if (!written) std::fprintf(stderr, "Error in %s : %s\n", where, text);
}

namespace {

// --- X11 ---------------------------------------------------------------

// The error handler found when the program's was installed, before SDL's:
// Xlib's default, which prints the error and exits.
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

// Xlib calls this when a connection breaks (the server gone, the socket
// closed) and ends the process once it returns; the program's fatal path
// ends it first, with a line naming the display.
int OnXConnectionLost(Display* display) {
    // Once: should what runs at exit touch the connection again, the line
    // has been shown and the process just ends.
    static bool lost = false;
    if (lost) _exit(1);
    lost = true;
    static char text[256];
    SDL_snprintf(text, sizeof text, "lost the connection to the display %s",
                 DisplayString(display));
    csdl.Fail("X11", text);
}

// The handlers are Xlib's, one for the whole process, and SDL chains its own
// error handler to the one it finds: installed once, before SDL's, so that a
// second start-up (SDL's handler in place, chaining to the program's) cannot
// make the two call each other.
void GuardTheConnection() {
    static const bool installed = [] {
        previousErrorHandler = XSetErrorHandler(OnXError);
        XSetIOErrorHandler(OnXConnectionLost);
        return true;
    }();
    static_cast<void>(installed);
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

// The program's window, by SDL's id (0: none yet), whose size a sent
// ConfigureNotify is given. By id, as SDL may replace its X window (for
// OpenGL) and Xlib may still convert events as SDL closes the display.
std::atomic<Uint32> ownWindow{0};
WireToEvent convertConfigureNotify = nullptr;

// The X server reports a window's real geometry, relative to its parent; a
// ConfigureNotify that another client sent (send_event set) says what that
// client claims. Window managers send such ones, in root coordinates, to
// tell of a move (ICCCM 4.1.5), so its position is kept; its size becomes
// the window's own, which SDL knows from its own requests and the server's
// reports. The one client that receives this window's ConfigureNotify is
// the program, and it has one window, so the event is about that one.
Bool ConvertConfigureNotify(Display* display, XEvent* event, xEvent* wire) {
    if (!convertConfigureNotify(display, event, wire)) return False;
    SDL_Window* const window = SDL_GetWindowFromID(ownWindow);
    if (event->xconfigure.send_event && window != nullptr) {
        SDL_GetWindowSize(window, &event->xconfigure.width, &event->xconfigure.height);
    }
    return True;
}

// Set when the desktop's resources (RESOURCE_MANAGER on the root window,
// where Xft.dpi lives) change, and at first, until DisplayScale reads them.
std::atomic<bool> resourcesChanged{true};
WireToEvent convertPropertyNotify = nullptr;

// The program asked for the root window's property changes only to hear of
// RESOURCE_MANAGER's; SDL asks for none there, so none is passed on.
Bool ConvertPropertyNotify(Display* display, XEvent* event, xEvent* wire) {
    if (!convertPropertyNotify(display, event, wire)) return False;
    if (event->xproperty.window != DefaultRootWindow(display)) return True;
    if (event->xproperty.atom == XA_RESOURCE_MANAGER) resourcesChanged = true;
    return False;
}

// Wraps Xlib's conversion of `type` in `ours`, keeping Xlib's in `theirs`.
void Hook(Display* display, int type, WireToEvent ours, WireToEvent& theirs) {
    const WireToEvent old = XESetWireToEvent(display, type, ours);
    if (old != ours) theirs = old;
}

// Xft.dpi among the resources `text` holds, as Xlib parses resource files
// and Xft itself looks it up; 0 where it is missing or not a positive number.
double XftDpi(const char* text) {
    XrmInitialize();
    const XrmDatabase resources = XrmGetStringDatabase(text);
    char* type = nullptr;
    XrmValue value{};
    double dpi = 0;
    if (resources != nullptr && XrmGetResource(resources, "Xft.dpi", "Xft.Dpi", &type, &value) &&
        value.addr != nullptr) {
        dpi = std::strtod(value.addr, nullptr);
    }
    if (resources != nullptr) XrmDestroyDatabase(resources);
    return std::isfinite(dpi) && dpi > 0 ? dpi : 0;
}

// The desktop's resources as they are now: the root window's
// RESOURCE_MANAGER (XResourceManagerString keeps only what it held when the
// connection opened).
double ReadXftDpi(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* text = nullptr;
    double dpi = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1L << 20,
                           False, XA_STRING, &type, &format, &count, &after, &text) == Success &&
        text != nullptr) {
        if (format == 8) dpi = XftDpi(reinterpret_cast<const char*>(text));
        XFree(text);
    }
    return dpi;
}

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

// SIGINT's and SIGTERM's dispositions before SDL_Init.
struct sigaction beforeSdl[2] = {};
constexpr int QUIT_SIGNALS[2] = {SIGINT, SIGTERM};

bool SameDisposition(const struct sigaction& a, const struct sigaction& b) {
    // sa_handler and sa_sigaction share their storage.
    return a.sa_handler == b.sa_handler && (a.sa_flags & SA_SIGINFO) == (b.sa_flags & SA_SIGINFO);
}

}  // namespace

void BeforeDisplayOpens() {
    FillStandardDescriptors();
    for (int i = 0; i < 2; ++i) {
        sigaction(QUIT_SIGNALS[i], nullptr, &beforeSdl[i]);
    }
    GuardTheConnection();
}

void OnceDisplayIsOpen() {
    struct sigaction ours {};
    ours.sa_handler = OnQuitSignal;
    ours.sa_flags = SA_RESTART;
    // One of the two at a time on a thread; the other waits.
    sigemptyset(&ours.sa_mask);
    sigaddset(&ours.sa_mask, SIGINT);
    sigaddset(&ours.sa_mask, SIGTERM);
    for (int i = 0; i < 2; ++i) {
        struct sigaction current {};
        sigaction(QUIT_SIGNALS[i], nullptr, &current);
        // SDL installs its handler only over the default action, and none
        // when told not to: a signal ignored, or handled by someone else,
        // before SDL_Init is left as it was.
        if (!SameDisposition(current, beforeSdl[i])) sigaction(QUIT_SIGNALS[i], &ours, nullptr);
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
    ownWindow = SDL_GetWindowID(window);
    // Under the display's lock, so that no other thread reading events sees
    // a hook before it knows what it wraps.
    XLockDisplay(display);
    Hook(display, ClientMessage, ConvertClientMessage, convertClientMessage);
    Hook(display, ConfigureNotify, ConvertConfigureNotify, convertConfigureNotify);
    Hook(display, PropertyNotify, ConvertPropertyNotify, convertPropertyNotify);
    XUnlockDisplay(display);
    // What Xlib read before the hooks, while SDL created the window.
    XEvent event;
    while (XCheckIfEvent(display, &event, MatchDndMessage, nullptr) == True) {
    }
    // The root window's property changes, beside whatever the connection
    // asked for there already.
    XWindowAttributes root{};
    if (XGetWindowAttributes(display, DefaultRootWindow(display), &root) != 0) {
        XSelectInput(display, DefaultRootWindow(display),
                     root.your_event_mask | PropertyChangeMask);
    }
    resourcesChanged = true;
}

// Xft.dpi is the one scale X11 desktops state (GNOME, KDE and Xfce set it
// to 192 at 200 %), for every monitor alike, at 96 for 1.
double DisplayScale(SDL_Window* window) {
    static double scale = 0;
    if (!resourcesChanged.exchange(false)) return scale;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool x11 =
        SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
    scale = x11 ? ReadXftDpi(info.info.x11.display) / 96 : 0;
    return scale;
}
