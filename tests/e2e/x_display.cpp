// XDisplay: a private Xvfb and the test's connection to it; see x_display.h.
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Events sent to a window that has just been destroyed, a picture of one
// that is no longer mapped: the test sees those in what it reads back, so
// the errors themselves only need to not end the test process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Reads the display number Xvfb writes on -displayfd once it accepts
// connections, or "" after `limit`.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds limit) {
    std::string number;
    // The deadline is fixed once, so bytes that trickle in cannot stretch the limit: each poll
    // gets only the time still left.
    const Clock::time_point deadline = Clock::now() + limit;
    // For display 3 the bytes '3' and '\n' arrive, the newline ends the loop, and pop_back leaves
    // "3".
    while (number.empty() || number.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        // The time left is checked before polling because a negative timeout would make poll wait
        // forever. Less than a whole millisecond truncates to zero and counts as expired.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return "";
        char c;
        // A read of 0 bytes is end of file: the last write end closed before a full line came, as
        // when Xvfb exits early.
        if (read(fd, &c, 1) != 1) return "";
        number += c;
    }
    number.pop_back();
    return number;
}

}  // namespace

XDisplay::~XDisplay() { EndServer(); }

void XDisplay::EndServer() {
    if (!server.Running()) return;
    // A stopped process would leave SIGTERM pending, so it has to be running again before the
    // signal below.
    ContinueServer();
    // Closed before the server is told to end: Xlib treats a lost connection as a fatal I/O error,
    // which IgnoreXError does not cover.
    if (display != nullptr) XCloseDisplay(display);
    display = nullptr;
    server.Signal(SIGTERM);
    server.Finish(std::chrono::seconds(5));
}

bool XDisplay::Start(int width, int height) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        error = "pipe2 failed";
        return false;
    }
    Launch xvfb{"/usr/bin/Xvfb",
                {"-displayfd", std::to_string(ready[1]), "-screen", "0",
                 std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                CurrentEnvironment()};
    // The server is not under test: no sanitizer runtime or GL driver preloaded.
    xvfb.env.erase("LD_PRELOAD");
    xvfb.passFd = ready[1];
    const bool started = server.Start(xvfb);
    // With this copy of the write end left open, ReadDisplayNumber would never see end of file and
    // would sit out its ten seconds if Xvfb died.
    close(ready[1]);
    const std::string number = started ? ReadDisplayNumber(ready[0], std::chrono::seconds(10)) : "";
    close(ready[0]);
    if (number.empty()) {
        error = "Xvfb did not start: " + server.error + server.Finish(std::chrono::seconds(5)).err;
        return false;
    }
    name = ":" + number;
    // The handler is process-wide, not tied to one connection, and replaces Xlib's default, which
    // prints the error and exits.
    XSetErrorHandler(IgnoreXError);
    display = XOpenDisplay(name.c_str());
    if (display == nullptr) error = "cannot connect to Xvfb on " + name;
    return display != nullptr;
}

void XDisplay::StopServer() {
    // Until ContinueServer, calls that need a reply, such as Find, Facts, Picture and Sync, block.
    server.Signal(SIGSTOP);
    serverStopped = true;
}

void XDisplay::ContinueServer() {
    // The flag lets EndServer call this whether or not the server was ever stopped.
    if (serverStopped) server.Signal(SIGCONT);
    serverStopped = false;
}

Window XDisplay::Find(const char* title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = None;
    // Children come in stacking order, bottom first, so of two windows with the same title the
    // lower one is found.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return None;
    }
    for (unsigned int i = 0; i < count && found == None; ++i) {
        char* windowName = nullptr;
        // A window can vanish after the tree was read; its name then fails to load and the search
        // goes on.
        if (XFetchName(display, children[i], &windowName) != 0 && windowName != nullptr) {
            if (std::string(windowName) == title) found = children[i];
            XFree(windowName);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

Window XDisplay::WaitFor(const char* title, const ProgramRun& program,
                         std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        const Window window = Find(title);
        // Find runs before these checks, so even a zero limit gets one look.
        if (window != None || !program.Running() || Clock::now() > deadline) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

WindowFacts XDisplay::Facts(Window window) {
    // Each part is a separate request, and whatever cannot be read keeps its default from
    // WindowFacts.
    WindowFacts facts;
    char* windowName = nullptr;
    if (XFetchName(display, window, &windowName) != 0 && windowName != nullptr) {
        facts.name = windowName;
        XFree(windowName);
    }
    XTextProperty text;
    if (XGetTextProperty(display, window, &text, XInternAtom(display, "_NET_WM_NAME", False)) !=
        0) {
        // The bytes are copied by count and not converted.
        facts.netName.assign(reinterpret_cast<const char*>(text.value), text.nitems);
        XFree(text.value);
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        facts.width = attributes.width;
        facts.height = attributes.height;
        facts.viewable = attributes.map_state == IsViewable;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so up to 1,048,576 items are read. A 48 x 48 icon takes 2 +
    // 2304 = 2306. A property of another type gives no items.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0,
                           1L << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // Xlib hands 32-bit items over as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        // Where long has 64 bits each item fills eight bytes, and the copy keeps the low 32.
        if (format == 32) facts.icon.assign(items, items + count);
        XFree(data);
    }
    XSizeHints hints;
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) != 0) {
        // The sizes below mean something only when the matching flag is set.
        facts.hasMinSize = (hints.flags & PMinSize) != 0;
        facts.hasMaxSize = (hints.flags & PMaxSize) != 0;
        facts.minWidth = hints.min_width;
        facts.minHeight = hints.min_height;
        facts.maxWidth = hints.max_width;
        facts.maxHeight = hints.max_height;
    }
    return facts;
}

std::vector<std::uint32_t> XDisplay::Picture(Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return {};
    // A window that is unmapped or partly off the screen gives a BadMatch error, which
    // IgnoreXError swallows, and a null image.
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<std::uint32_t> words;
    // The 24-bit TrueColor visual of the server started here keeps red,
    // green and blue in the bytes of an ARGB word, with no alpha.
    if (image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF) {
        words.reserve(static_cast<std::size_t>(attributes.width) * attributes.height);
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                // A pixel 0x102030 becomes 0xFF102030, stored at index y * width + x.
                words.push_back(0xFF000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y)));
            }
        }
    }
    XDestroyImage(image);
    return words;
}

void XDisplay::SetResources(const char* text) {
    const Window root = DefaultRootWindow(display);
    if (text == nullptr) {
        XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
    } else {
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text),
                        static_cast<int>(std::strlen(text)));
    }
    // Waits until the server has the change, so a program started afterwards sees it.
    XSync(display, False);
}

void XDisplay::RequestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Send(window, event);
}

void XDisplay::Send(Window window, XEvent event) {
    // The event is a copy, so the caller's stays as it was. Sending only buffers it until Flush,
    // Sync or a call that needs a reply.
    event.xany.display = display;
    event.xany.window = window;
    // An empty event mask sends the event to the client that created the
    // window, which is how the window manager's close request travels.
    XSendEvent(display, window, False, NoEventMask, &event);
}

void XDisplay::MovePointer(Window window, int x, int y) {
    // Translating needs a round trip, so it is done once per change of window; later motions are
    // only buffered. With the origin at (100, 50), (10, 20) becomes (110, 70) on the root.
    if (window != pointerWindow) {
        Window child = None;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY,
                              &child);
        pointerWindow = window;
    }
    XTestFakeMotionEvent(display, DefaultScreen(display), originX + x, originY + y, CurrentTime);
}

void XDisplay::TypeKey(unsigned keycode) {
    // XTest takes a delay in milliseconds here, and CurrentTime is 0, so press and release follow
    // without a pause.
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
}

void XDisplay::ClickButton(unsigned button) {
    // The click lands wherever the pointer is, so MovePointer comes first.
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
}

void XDisplay::Flush() { XFlush(display); }

// False keeps events already received in the queue instead of discarding them.
void XDisplay::Sync() { XSync(display, False); }
