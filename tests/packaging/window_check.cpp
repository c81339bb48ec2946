// window_check PROGRAM: runs PROGRAM (an installed corvala) in a private X
// server, as a desktop would start it, and checks what a user sees: a window
// titled "Corvala" of 600 x 600 that draws the pile on its blue ground, and
// that a window manager's close request ends the program with status 0 and
// nothing written. Prints what it found; exit status 0 only when all holds.
// SDL picks its video driver itself, as for a user: the environment's
// SDL_VIDEODRIVER is dropped.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "x_display.h"

namespace {

constexpr auto LIMIT = std::chrono::seconds(30);

int Fail(const std::string& why) {
    std::fprintf(stderr, "window_check: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
        return 2;
    }
    XDisplay display;
    if (!display.Start()) return Fail(display.error);

    Launch launch{argv[1], {}, CurrentEnvironment()};
    launch.env.erase("SDL_VIDEODRIVER");
    launch.env["DISPLAY"] = display.Name();
    ProgramRun program;
    if (!program.Start(launch)) return Fail(program.error);
    const Window window = display.WaitFor("Corvala", program, LIMIT);
    if (window == None) {
        const Outcome end = program.Finish(LIMIT);
        return Fail("no window titled Corvala; the program wrote: " + end.out + end.err);
    }

    const WindowFacts facts = display.Facts(window);
    std::printf("window_check: window \"%s\", %d x %d\n", facts.name.c_str(), facts.width,
                facts.height);
    bool ok = facts.name == "Corvala" && facts.width == 600 && facts.height == 600;
    // The pile never reaches the corners: they are blue from the first frame
    // presented on, which may come a little after the window is shown.
    bool drawn = false;
    const auto deadline = std::chrono::steady_clock::now() + LIMIT;
    while (!drawn && program.Running() && std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::uint32_t> picture = display.Picture(window);
        drawn = !picture.empty() && picture.front() == 0xFF0000FF;
        if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("window_check: %s\n", drawn ? "the pile is drawn" : "the window shows no pile");
    ok = ok && drawn;

    display.RequestClose(window);
    display.Sync();
    const Outcome end = program.Finish(LIMIT);
    if (!end.exited) {
        return Fail(end.timedOut ? "still running after the close request"
                                 : "ended by signal " + std::to_string(end.signal));
    }
    std::printf("window_check: closed, exit status %d, %zu bytes written\n", end.status,
                end.out.size() + end.err.size());
    if (!end.out.empty() || !end.err.empty()) std::printf("%s%s", end.out.c_str(), end.err.c_str());
    return ok && end.status == 0 && end.out.empty() && end.err.empty() ? 0 : 1;
}
