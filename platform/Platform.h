// Platform: what differs between the systems Corvala runs on, behind the few
// calls below. Each system has one file in this folder that defines them, and
// the build picks it (platform/CMakeLists.txt): platform_posix.cpp for Linux
// and other X11 or Wayland desktops, platform_windows.cpp for Windows, both
// with the desktops' plain loop of desktop_loop.cpp, and platform_web.cpp for
// a browser. Nothing outside platform/ asks which system it runs on.
//
// Called by CSDL and the frame loop only, on the main thread.
#pragma once

// CSDL::Fail, once, on the fatal path: shows the user the line
//     Error in <where> : <text>
// where this system's user can see it, then returns; Fail then ends the
// process with status 1. `text` is never null.
void ShowErrorLine(const char* where, const char* text);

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
