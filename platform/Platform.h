// Platform: what differs between the systems Corvala runs on, behind the few
// calls below, each named for the moment in the program's life it serves.
// Each system has one file in this folder that defines its own calls, and
// platform_defaults.cpp holds, once, the empty ones of systems that need
// nothing at that moment; the build picks the files (platform/CMakeLists.txt):
//   - platform_posix.cpp, Linux and other X11 or Wayland desktops: every call
//     but RunTurns;
//   - platform_windows.cpp, Windows: the error line and the display's
//     scale, with the defaults;
//   - platform_web.cpp, a browser: the error line, the display's scale, the
//     turns and the pictures, with the defaults;
// and desktop_loop.cpp, the desktops' plain RunTurns and their ShowPicture,
// which leaves every picture to SDL. Nothing outside platform/ asks which
// system it runs on.
//
// Called by CSDL, Screen and the frame loop only, on the main thread.
#pragma once

struct SDL_Window;

// CSDL::Init, first, before SDL_Init opens the display: whatever must be in
// place before then. On POSIX: standard input, output and error closed at
// start are opened on /dev/null, so that no connection takes their
// numbers; SIGINT's and SIGTERM's dispositions are noted, for
// OnceDisplayIsOpen to tell which ones SDL changed; an X protocol error
// caused by another client (a window of its that has gone, a message
// naming a window or atom that does not exist) is no longer fatal, while
// one in the program's own requests still ends it; and a display
// connection lost mid-run ends the program through CSDL::Fail, naming the
// display. Safe to call again in the same process.
void BeforeDisplayOpens();

// CSDL::Init, right after SDL_Init succeeded. On POSIX the program's own
// SIGINT and SIGTERM handler takes the place of SDL's, only where SDL put
// one (a signal ignored or handled by someone else before start-up, or
// left alone at SDL's request, stays as it was). The first such signal asks
// for a quit (QuitAskedFromOutside); more of them while the program ends
// change nothing; one that comes a second or more after the first ends the
// process at once, by that signal, for the display or window manager may
// have hung the program inside SDL.
void OnceDisplayIsOpen();

// CSDL::Init, where SDL fell back to a video driver that shows nothing
// without being asked to: the text of the error line, saying which
// display could not be opened, if the system names one. Never null; valid
// until the next call.
const char* WhyNoDisplay();

// CSDL::CreateWindow, once the window exists and before any of its events
// is read: the program takes no drops, so on X11 the drag-and-drop
// protocol's messages to it are discarded as they arrive (SDL would
// otherwise answer them, whatever windows and atoms they name). Also on
// X11: a ConfigureNotify that another client sent (a window manager's
// report of a move, or a forgery) keeps its position but says the window's
// own size, which only the server's own reports change; and a change of
// the desktop's resources is noted for DisplayScale.
void OnceWindowExists(SDL_Window* window);

// CSDL::PollEvent, before each poll: true once, at the first poll after a
// quit was asked from outside the window (SIGINT or SIGTERM on POSIX),
// which the caller then hands to SDL as a quit.
bool QuitAskedFromOutside();

// CSDL::Fail, once, on the fatal path: shows the user the line
//     Error in <where> : <text>
// where this system's user can see it (on POSIX standard output, and
// standard error too where standard output was closed at start or the
// write failed), then returns; Fail then ends the
// process with status 1. `text` is never null.
void ShowErrorLine(const char* where, const char* text);

// Screen, once the window exists and then at every frame: the scale of the
// display the window is on, as this system states it (1.5 where it says
// 144 DPI, against 96 at 1), or 0 where it states none. Cheap enough for
// every frame: on X11 the desktop's Xft.dpi resource, read again only after
// the resources changed; on Windows the DPI Windows keeps for the window,
// which follows it from monitor to monitor and the user's Settings.
double DisplayScale(SDL_Window* window);

// The frame loop (RunFrameLoop), once, after start-up: calls turn(state)
// again and again, with no pause, until it returns false.
// - On a desktop a plain loop, which then returns.
// - In a browser the page must hand control back to the browser often, or
//   the tab freezes, so the browser calls back for turns instead, and each
//   call runs as many turns as fit in a few milliseconds. It never returns:
//   the caller's stack is left as it is (state may live there), and what
//   would follow the loop never runs. A turn that returns false ends the
//   calls, leaving the last picture on the page.
void RunTurns(bool (*turn)(void* state), void* state);

// Screen::Present, each frame, with the whole canvas: `pixels` are width *
// height ARGB8888 words, row after row. True where this system has shown
// them itself, so that SDL's renderer is left alone this frame; false where
// SDL's renderer is to show them, as on the desktops. In a browser the page
// shows them on its canvas (platform_web.cpp says why).
bool ShowPicture(const void* pixels, int width, int height);
