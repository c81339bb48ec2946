// Platform: what differs between the systems Corvala runs on, behind the few
// calls below. Each system has one file in this folder that defines them, and
// the build picks it (platform/CMakeLists.txt): platform_posix.cpp for Linux
// and other X11 or Wayland desktops, platform_windows.cpp for Windows,
// platform_web.cpp for a browser. Nothing outside platform/ asks which system
// it runs on.
//
// Called by CSDL only, on the main thread.
#pragma once

// CSDL::Fail, once, on the fatal path: shows the user the line
//     Error in <where> : <text>
// where this system's user can see it, then returns; Fail then ends the
// process with status 1. `text` is never null.
void ShowErrorLine(const char* where, const char* text);
