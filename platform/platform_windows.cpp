// The platform calls on Windows: the error line, where the user can see
// it; the other calls are the defaults. See Platform.h.
//
// corvala.exe is a GUI program, so that started from Explorer or the Start
// menu no console window opens beside its own; but then Windows gives it
// standard output only when whoever started it redirected that. The error
// line therefore goes to the first of these that exists:
// 1. standard output redirected to a file, a pipe or a device, as a script
//    does: written there through the C library, as on other systems, unless
//    the write fails;
// 2. a console: the one standard output already is, or else the console of
//    the process that started it (cmd, PowerShell, Windows Terminal), which
//    AttachConsole joins. Windows hands a GUI program started from a
//    console no handles to it, so attaching is what lets the line reach it;
//    with no console to join the call fails and opens none (AllocConsole
//    would open a window);
// 3. a message box titled "Corvala": started from a shortcut or Explorer,
//    nothing else would ever show the line. Windows' own MessageBoxW rather
//    than SDL's: the failure being reported may be SDL's own start-up, and
//    the box needs no SDL state. It returns when the user dismisses it.
#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "Platform.h"

namespace {

// SDL's error text holds up to 1 KiB; a longer one is cut short.
constexpr int LINE_SIZE = 1280;

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The line and a line break, as UTF-16: a console shows UTF-8 rightly only
// when its code page happens to be UTF-8.
bool WriteToConsole(HANDLE console, const wchar_t* line) {
    DWORD written = 0;
    return WriteConsoleW(console, line, static_cast<DWORD>(wcslen(line)), &written, nullptr) &&
           WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
}

// Joins the console of the process that started this one and writes there.
bool WriteToParentConsole(const wchar_t* line) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteToConsole(console, line);
    CloseHandle(console);
    return written;
}

}  // namespace

void ShowErrorLine(const char* where, const char* text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // Where that write fails (a full disk, a closed pipe), the line goes on
    // to a console or the box.
    if (out != nullptr && out != INVALID_HANDLE_VALUE && !IsConsole(out) &&
        std::printf("Error in %s : %s\n", where, text) >= 0 && std::fflush(stdout) == 0) {
        return;
    }

    char line[LINE_SIZE];
    std::snprintf(line, sizeof line, "Error in %s : %s", where, text);
    // SDL's texts are UTF-8; bytes that are not become U+FFFD.
    wchar_t wide[LINE_SIZE];
    if (MultiByteToWideChar(CP_UTF8, 0, line, -1, wide, LINE_SIZE) == 0) wide[0] = L'\0';
    if ((IsConsole(out) && WriteToConsole(out, wide)) || WriteToParentConsole(wide)) return;
    MessageBoxW(nullptr, wide, L"Corvala", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// The program declares itself aware of each monitor's DPI (its manifest), so
// Windows draws its window unstretched and tells it each monitor's DPI: that
// of the monitor the window is on, which changes as the window moves and as
// the user sets another scale. GetDpiForWindow is Windows 10's (1607 on);
// before it, the system's one DPI, fixed until the user logs on again.
double DisplayScale(SDL_Window* window) {
    using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowCall>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    static const int systemDpi = [] {
        const HDC screen = GetDC(nullptr);
        const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
        if (screen != nullptr) ReleaseDC(nullptr, screen);
        return dpi;
    }();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WINDOWS) {
        return 0;
    }
    const UINT dpi = getDpiForWindow != nullptr ? getDpiForWindow(info.info.win.window)
                                                : static_cast<UINT>(systemDpi);
    return dpi / 96.0;
}
