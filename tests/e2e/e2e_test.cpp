// End-to-end runs of the real corvala binary in a real X11 window: what the
// window is, what it shows, that it takes one event per frame, how it ends
// when closed (alone, before its first frame, twice, behind queued input,
// behind a flood, after a fast mouse's motion), how it fails where SDL cannot
// give it a window or a renderer or there is no display, and that arguments
// change nothing. How the tests stop the
// program on an exact frame is told in e2e_fixture.h.
#include <SDL.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "e2e_fixture.h"
#include "pile_frames.h"

namespace {

// Arguments are ignored: every run opens the same window, shows the same
// frames and ends the same way on a close request. So does a run on SDL's
// software path, which the user chooses through SDL's own variables.
struct Arguments {
    const char* name;
    std::vector<std::string> args;
    Environment env = {};  // set on top of the test's
};

void PrintTo(const Arguments& arguments, std::ostream* os) { *os << arguments.name; }

// clang-format off
const Arguments ARGUMENTS[] = {
    {"None", {}},         {"Several", {"one", "two", "three"}},
    {"Help", {"--help"}}, {"UnknownOption", {"-x"}},
    {"Empty", {""}},      {"Long", {std::string(4096, 'a')}},
    {"SoftwarePath", {}, {{"SDL_RENDER_DRIVER", "software"}, {"SDL_FRAMEBUFFER_ACCELERATION", "0"}}},
};
// clang-format on

class CommandLine : public EndToEnd, public testing::WithParamInterface<Arguments> {};

TEST_P(CommandLine, OneFixedWindowShowsThePileSweepBySweepAndClosesCleanly) {
    Launch launch = Corvala(GetParam().args);
    for (const auto& [name, value] : GetParam().env)
        launch.env[name] = value;
    const Window window = StartAndStopAt(launch, SWEEP, 1);
    ASSERT_NE(window, None);

    const WindowFacts facts = display.Facts(window);
    EXPECT_EQ(facts.name, TITLE);
    EXPECT_EQ(facts.netName, TITLE);
    EXPECT_EQ(facts.width, 600);
    EXPECT_EQ(facts.height, 600);
    EXPECT_TRUE(facts.viewable);
    // Not resizable: the size hints pin the minimum and the maximum to 600.
    EXPECT_TRUE(facts.hasMinSize && facts.hasMaxSize);
    EXPECT_EQ(facts.minWidth, 600);
    EXPECT_EQ(facts.minHeight, 600);
    EXPECT_EQ(facts.maxWidth, 600);
    EXPECT_EQ(facts.maxHeight, 600);

    // Frame 0: one white pixel at (300, 300) on blue.
    std::vector<std::uint32_t> untouched(600 * 600, 0xFF0000FF);
    untouched[300 + 300 * 600] = 0xFFFFFFFF;
    ExpectPicture(window, untouched);
    // Frame n: the pile after n sweeps.
    constexpr int LATER = 40;
    ASSERT_TRUE(corvala.RunToCall(SWEEP, LATER, START_LIMIT)) << corvala.error;
    ExpectPicture(window, PileAfter(LATER));

    display.RequestClose(window);
    display.Sync();
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(ARGUMENTS),
                         [](const testing::TestParamInfo<Arguments>& info) {
                             return std::string(info.param.name);
                         });

// Input the way devices and the server deliver it. Each kind of X event is
// one SDL event, but for a key press with a character, which is two (key
// and text), and exposures and moves of the window, which SDL folds into
// one pending event.
XEvent Motion(int i) {
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.x = i % GRID_SIZE;  // a new position every time
    event.xmotion.y = i / GRID_SIZE % GRID_SIZE;
    event.xmotion.same_screen = True;
    event.xmotion.time = static_cast<Time>(i + 1);
    return event;
}

XEvent MixedInput(int i) {
    XEvent event{};
    const Time time = static_cast<Time>(i + 1);
    switch (i % 8) {
        case 0:
        case 1:
            return Motion(i);
        case 2:
        case 3:
            event.xkey.type = i % 8 == 2 ? KeyPress : KeyRelease;
            event.xkey.keycode = 38 + i / 8 % 10;  // a row of letter keys
            event.xkey.same_screen = True;
            event.xkey.time = time;
            return event;
        case 4:
        case 5:
            event.xbutton.type = i % 8 == 4 ? ButtonPress : ButtonRelease;
            event.xbutton.button = Button1;
            event.xbutton.x = 300;
            event.xbutton.y = 300;
            event.xbutton.same_screen = True;
            event.xbutton.time = time;
            return event;
        case 6:
            event.xcrossing.type = i / 8 % 2 == 0 ? LeaveNotify : EnterNotify;
            event.xcrossing.mode = NotifyNormal;
            event.xcrossing.detail = NotifyAncestor;
            event.xcrossing.same_screen = True;
            event.xcrossing.time = time;
            return event;
        default:
            event.xfocus.type = i / 8 % 2 == 0 ? FocusOut : FocusIn;
            event.xfocus.mode = NotifyNormal;
            event.xfocus.detail = NotifyNonlinear;
            return event;
    }
}

XEvent WindowChange(int i) {
    XEvent event{};
    if (i % 2 == 0) {
        event.xexpose.type = Expose;
        event.xexpose.width = 600;
        event.xexpose.height = 600;
    } else {
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.x = 10 + i % 100;
        event.xconfigure.y = 10;
        event.xconfigure.width = 600;
        event.xconfigure.height = 600;
    }
    return event;
}

// The exact count: N moves and a close request (SDL's window-close event,
// then its quit event) queued while the program stands still, long after the
// events of its start-up were taken, cost exactly N + 2 more sweeps.
TEST_F(EndToEnd, TakesOneEventPerFrame) {
    Launch launch = Corvala();
    // Counting every sweep keeps the program traced to its end, and the leak
    // checker cannot run under a tracer; the other tests check for leaks.
    launch.env["ASAN_OPTIONS"] = "detect_leaks=0";
    const Window window = StartAndStopAt(launch, SWEEP, 30);
    ASSERT_NE(window, None);
    constexpr int MOVES = 300;
    for (int i = 0; i < MOVES; ++i) {
        display.Send(window, Motion(i));
    }
    display.RequestClose(window);
    display.Sync();

    int sweeps = 0;
    while (corvala.RunToCall(SWEEP, 1, END_LIMIT)) {
        ++sweeps;
    }
    EXPECT_FALSE(corvala.Running()) << corvala.error;
    ExpectQuietExit(corvala.Finish(END_LIMIT));
    EXPECT_EQ(sweeps, MOVES + 2);
}

// The everyday close: the request comes while the program runs freely.
TEST_F(EndToEnd, ClosesWhileRunningFreely) {
    Launch launch = Corvala();
    launch.traced = false;
    ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
    Window window = None;
    ASSERT_GE(WaitForStage(window, 10, START_LIMIT), 10);
    display.RequestClose(window);
    display.Sync();
    ExpectCleanEnd();
}

// Ways to close: each run is stopped at `stopAt`, gets `before` input events
// (each followed by `changes` window changes), `closes` close requests and
// `after` input events, all queued at once, and must end with status 0 and
// no output.
struct Closing {
    const char* name;
    const char* stopAt;
    bool plain;  // the optimised build, where the queue ahead costs many frames
    int before;
    int changes;
    int closes;
    int after;
};

void PrintTo(const Closing& closing, std::ostream* os) { *os << closing.name; }

const Closing CLOSINGS[] = {
    // The window exists, nothing is drawn yet: the request waits in the queue.
    {"BeforeTheFirstFrame", CREATE_CANVAS, false, 0, 0, 1, 0},
    {"TwiceInARow", SWEEP, false, 0, 0, 2, 0},
    {"FollowedByInput", SWEEP, false, 0, 0, 1, 3000},
    {"BehindQueuedInput", SWEEP, true, 3000, 0, 1, 0},
    // Tens of thousands of X events: input, and window changes SDL folds.
    {"BehindAFlood", SWEEP, true, 7500, 3, 1, 0},
};

class Close : public EndToEnd, public testing::WithParamInterface<Closing> {};

TEST_P(Close, EndsTheProgramQuietly) {
    const Closing& c = GetParam();
    Launch launch = c.plain ? PlainCorvala() : Corvala();
    launch.traced = true;
    const Window window = StartAndStopAt(launch, c.stopAt, 1);
    ASSERT_NE(window, None);
    for (int i = 0; i < c.before; ++i) {
        display.Send(window, MixedInput(i));
        for (int k = 0; k < c.changes; ++k) {
            display.Send(window, WindowChange(i * c.changes + k));
        }
    }
    for (int i = 0; i < c.closes; ++i) {
        display.RequestClose(window);
    }
    for (int i = 0; i < c.after; ++i) {
        display.Send(window, MixedInput(i));
    }
    display.Sync();
    // Every queued event costs the program a frame before it reaches the
    // close, and a loaded machine may give it only a few hundred a second.
    const int queued = c.before * (2 + c.changes) + c.after;
    ExpectCleanEnd(END_LIMIT + std::chrono::milliseconds(10) * queued);
}

INSTANTIATE_TEST_SUITE_P(Cases, Close, testing::ValuesIn(CLOSINGS),
                         [](const testing::TestParamInfo<Closing>& info) {
                             return std::string(info.param.name);
                         });

// A fast mouse moving over the window for a while, then the way a user or a
// session ends the program: a close request, or SIGTERM, which SDL turns
// into the same quit request. Taken one a frame, the motion would queue up
// ahead of the request, and past SDL's queue limit drop it; merged, it lets
// the program end promptly. The pointer moves through the server's own input
// (XTest), so these are the motion events a real mouse makes.
struct Flood {
    const char* name;
    bool bySignal;
    int seconds;
};

void PrintTo(const Flood& flood, std::ostream* os) { *os << flood.name; }

constexpr int MOTION_RATE = 5000;  // events a second: a fast gaming mouse
constexpr std::chrono::seconds PROMPTLY(3);

const Flood FLOODS[] = {{"ThenClose", false, 10}, {"ThenSigterm", true, 10}};
// make soak runs these.
const Flood LONG_FLOODS[] = {{"ThenClose", false, 30}, {"ThenSigterm", true, 30}};

class MotionFlood : public EndToEnd, public testing::WithParamInterface<Flood> {};

TEST_P(MotionFlood, EndsTheProgramPromptly) {
    const Flood& f = GetParam();
    ASSERT_TRUE(corvala.Start(PlainCorvala())) << corvala.error;
    Window window = None;
    ASSERT_GE(WaitForStage(window, 10, START_LIMIT), 10);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto length = std::chrono::seconds(f.seconds);
    long sent = 0;
    for (Clock::duration elapsed{}; elapsed < length; elapsed = Clock::now() - start) {
        const long due = MOTION_RATE *
                         std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() /
                         1000;
        for (; sent < due; ++sent) {
            // A new position every time, so that every move is an event.
            display.MovePointer(window, static_cast<int>(sent % GRID_SIZE),
                                static_cast<int>(sent / GRID_SIZE % GRID_SIZE));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    display.Sync();
    ASSERT_TRUE(corvala.Running()) << "ended during the flood";
    EXPECT_GE(sent, MOTION_RATE * f.seconds * 9 / 10);

    if (f.bySignal) {
        corvala.Signal(SIGTERM);
    } else {
        display.RequestClose(window);
        display.Sync();
    }
    ExpectCleanEnd(PROMPTLY);
}

const auto FLOOD_NAME = [](const testing::TestParamInfo<Flood>& info) {
    return std::string(info.param.name);
};
INSTANTIATE_TEST_SUITE_P(Cases, MotionFlood, testing::ValuesIn(FLOODS), FLOOD_NAME);
INSTANTIATE_TEST_SUITE_P(DISABLED_Long, MotionFlood, testing::ValuesIn(LONG_FLOODS), FLOOD_NAME);

// Where SDL cannot give the program a window or an accelerated renderer, it
// prints the one line naming the failing call with SDL's own text, and ends
// with status 1. Where there is no display at all, SDL would settle on its
// offscreen driver, which shows nothing: the program says so instead of
// running unseen. `env` changes the program's environment; a null value
// removes the variable.
struct Failure {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    const char* where;
    const char* text;  // the program's own text; null: SDL's
};

void PrintTo(const Failure& failure, std::ostream* os) { *os << failure.name; }

constexpr const char* NO_DISPLAY = "no display to show the window on";

const Failure FAILURES[] = {
    {"UnknownVideoDriver", {{"SDL_VIDEODRIVER", "no-such-driver"}}, "CSDL::Init", nullptr},
    {"NoXServer", {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", nullptr}}, "CSDL::Init", nullptr},
    // SDL's dummy driver has a software renderer only.
    {"NoAcceleratedRenderer", {{"SDL_VIDEODRIVER", "dummy"}}, "CSDL::CreateRenderer", nullptr},
    {"NoDisplay",
     {{"SDL_VIDEODRIVER", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}},
     "CSDL::Init",
     NO_DISPLAY},
    // No X server answers on this display number on a machine that runs these tests.
    {"DisplayWithNoServer",
     {{"SDL_VIDEODRIVER", nullptr}, {"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", nullptr}},
     "CSDL::Init",
     NO_DISPLAY},
};

// What SDL itself says when this process asks it, in the same environment,
// for what the program asks at start-up: SDL, a shown window, an accelerated
// renderer. "" if all of it succeeds.
std::string SdlTextFor(const Failure& failure) {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const auto& [name, value] : failure.env) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    std::string text;
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
        text = SDL_GetError();
    } else {
        SDL_Window* window = SDL_CreateWindow("probe", SDL_WINDOWPOS_UNDEFINED,
                                              SDL_WINDOWPOS_UNDEFINED, 600, 600, SDL_WINDOW_SHOWN);
        SDL_Renderer* renderer =
            window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (renderer == nullptr) text = SDL_GetError();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    for (const auto& [name, value] : saved) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    return text;
}

class Fatal : public EndToEnd, public testing::WithParamInterface<Failure> {};

TEST_P(Fatal, PrintsOneLineAndEndsWithStatusOne) {
    const Failure& f = GetParam();
    const std::string text = f.text != nullptr ? f.text : SdlTextFor(f);
    ASSERT_NE(text, "") << "SDL does not fail here";

    Launch launch = Corvala();
    launch.traced = false;
    // The fatal path releases nothing, by design: what SDL holds then is not a leak.
    launch.env["ASAN_OPTIONS"] = "detect_leaks=0";
    for (const auto& [name, value] : f.env) {
        if (value != nullptr) {
            launch.env[name] = value;
        } else {
            launch.env.erase(name);
        }
    }
    ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
    const Outcome end = corvala.Finish(std::chrono::seconds(10));
    EXPECT_FALSE(end.timedOut);
    EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.out, std::string("Error in ") + f.where + " : " + text + "\n");
    // Without a display, libwayland complains on standard error of a session
    // with no runtime directory; the program itself writes nothing there.
    if (f.text == nullptr) {
        EXPECT_EQ(end.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Fatal, testing::ValuesIn(FAILURES),
                         [](const testing::TestParamInfo<Failure>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
