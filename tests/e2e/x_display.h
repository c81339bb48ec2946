// A private X server for one test (Xvfb on a display number it picks
// itself), and the test's own connection to it, through which the test
// finds a window, reads its geometry and size hints, takes its picture and
// sends it events the way a window manager or a user's devices would.
//
// No window manager runs: top-level windows are direct children of the root
// and nobody but the test sends them close requests. Events are sent with
// XSendEvent to the window's owner; X delivers them marked as sent, which
// the program under test does not look at; pointer motion goes through the
// XTest extension instead, as a real mouse's would, so the server itself
// moves the pointer and reports the motion to the window under it. Xlib
// errors (a window that has gone away, say) are counted, not fatal.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "program_run.h"

struct WindowFacts {
    std::string name;     // WM_NAME
    std::string netName;  // _NET_WM_NAME
    int width = 0;        // client area
    int height = 0;
    bool viewable = false;
    bool hasMinSize = false;
    bool hasMaxSize = false;
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    // _NET_WM_ICON: for each image its width, its height and its pixels as
    // ARGB words, row after row; empty when the window sets none.
    std::vector<std::uint32_t> icon;
};

class XDisplay {
public:
    XDisplay() = default;
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay();  // closes the connection and stops the server

    // Starts Xvfb (a screen of width x height, 24-bit) and connects. False,
    // with `error` set, when either fails.
    bool Start(int width = 1024, int height = 768);
    const std::string& Name() const { return name; }  // for DISPLAY, e.g. ":3"
    // Stops the server (SIGSTOP), as a display that no longer answers, and
    // lets it go on again. Closing or stopping the display lets it go on
    // first, so the test's own connection cannot hang there.
    void StopServer();
    void ContinueServer();
    // Ends the server, as when it goes away under its clients; the test's
    // own connection is closed first, and is gone for good.
    void EndServer();

    // The top-level window whose WM_NAME is `title`, or None.
    Window Find(const char* title);
    // Waits for it while `program` runs; None if it ends or `limit` passes.
    Window WaitFor(const char* title, const ProgramRun& program, std::chrono::milliseconds limit);
    WindowFacts Facts(Window window);

    // The window's client area, row after row, as 0xFFRRGGBB words (the
    // canvas's pixel format); empty if it cannot be read.
    std::vector<std::uint32_t> Picture(Window window);

    // The desktop's resources (RESOURCE_MANAGER on the root window, as xrdb
    // and desktops set them, e.g. "Xft.dpi:\t192\n"); null removes them.
    // The server holds them only while some client is connected: the
    // test's own connection.
    void SetResources(const char* text);

    // What a window manager sends when the user closes the window: a
    // ClientMessage WM_PROTOCOLS whose first datum is WM_DELETE_WINDOW.
    void RequestClose(Window window);
    // Sends `event` to the window's owner, filling in the window and the
    // display; the caller fills in the rest.
    void Send(Window window, XEvent event);
    // A user's devices, through the server's input (XTest), so the server
    // itself reports the events to the window under the pointer, which
    // also has the keyboard's focus. Each call is only buffered: Flush or
    // Sync sends what was buffered.
    // Moves the pointer to (x, y) of the window's client area.
    void MovePointer(Window window, int x, int y);
    // Presses and releases a key, or a pointer button (4 and 5 turn the wheel).
    void TypeKey(unsigned keycode);
    void ClickButton(unsigned button);
    void Flush();
    // Returns once the server has handled everything sent so far.
    void Sync();

    std::string error;

private:
    ProgramRun server;
    bool serverStopped = false;
    std::string name;
    Display* display = nullptr;
    // Where the client area of the window the pointer last moved over lies
    // on the root window: no window manager moves it.
    Window pointerWindow = None;
    int originX = 0;
    int originY = 0;
};
