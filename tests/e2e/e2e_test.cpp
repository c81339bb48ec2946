// End-to-end runs of the real corvala binary in a real X11 window: what the
// window is (its icon too), what it shows, that it takes one event per frame up to a
// backlog, how it ends when closed (alone, before its first frame, twice,
// behind queued input, behind a flood) and how promptly a close or a signal
// ends it under floods of every kind of input, how it fails where SDL cannot
// give it a window or a renderer or there is no display, and that arguments
// change nothing. How the tests stop the program on an exact frame is told in
// e2e_fixture.h.
#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "Input.h"
#include "case_name.h"
#include "e2e_fixture.h"
#include "pile_frames.h"
#include "png_file.h"

namespace {

// How soon a quit must end the program, whatever input came before it, as
// the soak's long floods check it: a second, plus as long as the program
// took in the same test to start and show its tenth frame, so that the
// bound grows with the machine's load. Everywhere else the end is checked
// in frames (ExpectCleanEnd), which hold however loaded the machine is.
constexpr std::chrono::seconds PROMPTLY(1);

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
    // The window's own icon: the program's 48 px PNG icon, as the desktop
    // reads it (width, height, then ARGB words row after row).
    const RgbaImage png = ReadIcon(48);
    ASSERT_EQ(png.error, "");
    std::vector<std::uint32_t> icon{48, 48};
    for (int i = 0; i < 48 * 48; ++i)
        icon.push_back(ArgbAt(png, i % 48, i / 48));
    EXPECT_TRUE(facts.icon == icon)
        << "_NET_WM_ICON is not the 48 px icon; it holds " << facts.icon.size() << " items";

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

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(ARGUMENTS), CaseName());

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
// events of its start-up were taken, cost exactly N + 2 more sweeps while no
// more than Input::BACKLOG events stand ahead of the quit. Behind more, the
// quit overtakes them: one sweep.
struct Moves {
    const char* name;
    int moves;
    int sweeps;
};

void PrintTo(const Moves& moves, std::ostream* os) { *os << moves.name; }

const Moves MOVES[] = {
    {"None", 0, 2},
    {"AFew", 5, 7},
    {"TheBacklog", Input::BACKLOG - 1, Input::BACKLOG + 1},
    {"OverTheBacklog", Input::BACKLOG, 1},
    {"Hundreds", 300, 1},
};

class EventPerFrame : public EndToEnd, public testing::WithParamInterface<Moves> {};

TEST_P(EventPerFrame, TakesOneEventPerFrameUpToTheBacklog) {
    Launch launch = Corvala();
    // Counting every sweep keeps the program traced to its end, and the leak
    // checker cannot run under a tracer; the other tests check for leaks.
    launch.env["ASAN_OPTIONS"] = "detect_leaks=0";
    const Window window = StartAndStopAt(launch, SWEEP, 30);
    ASSERT_NE(window, None);
    for (int i = 0; i < GetParam().moves; ++i) {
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
    EXPECT_EQ(sweeps, GetParam().sweeps);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventPerFrame, testing::ValuesIn(MOVES), CaseName());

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
// no output, within Input::BACKLOG + 1 frames of SDL reading the request.
struct Closing {
    const char* name;
    const char* stopAt;
    int before;
    int changes;
    int closes;
    int after;
};

void PrintTo(const Closing& closing, std::ostream* os) { *os << closing.name; }

const Closing CLOSINGS[] = {
    // The window exists, nothing is drawn yet: the request waits in the queue.
    {"BeforeTheFirstFrame", CREATE_CANVAS, 0, 0, 1, 0},
    {"TwiceInARow", SWEEP, 0, 0, 2, 0},
    {"FollowedByInput", SWEEP, 0, 0, 1, 3000},
    {"BehindQueuedInput", SWEEP, 3000, 0, 1, 0},
    // Tens of thousands of X events: input, and window changes SDL folds.
    {"BehindAFlood", SWEEP, 7500, 3, 1, 0},
};

class Close : public EndToEnd, public testing::WithParamInterface<Closing> {};

TEST_P(Close, EndsTheProgramQuietly) {
    const Closing& c = GetParam();
    const Window window = StartAndStopAt(Recorded(Corvala()), c.stopAt, 1);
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
    // Behind a queue too long to take in turn, the close overtakes it once
    // SDL has read the X events ahead of it.
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Cases, Close, testing::ValuesIn(CLOSINGS), CaseName());

// Floods of input from a user's devices, through the server's own input
// (XTest), so these are the events a real keyboard, mouse or wheel makes,
// then the ways a user or a session ends the program: a close request, or
// SIGTERM or SIGINT, which SDL turns into the same quit request. Taken one a
// frame, such input piles up ahead of the request, and past SDL's queue
// limit drops it; the program must end promptly whatever came first, while
// the flood goes on, or when it was stopped (SIGSTOP) while the input and
// the request piled up and is then continued. Nor may a flood at a device's
// rate grow the program's memory by more than a little.
enum class Device { KEYS, BUTTONS, WHEEL, MOTION_AND_KEYS, MOTION };
enum class Ask { CLOSE, SIGTERM_, SIGINT_ };
enum class When { AFTER, DURING, WHILE_STOPPED };

struct Flood {
    const char* name;
    Device device;
    int rate;  // presses, clicks or moves a second; 0: as fast as the server takes them,
               // each sent on its own as a device's driver would
    Ask ask;
    When when;
    int seconds;
    bool closeIsQuit = false;  // SDL_QUIT_ON_LAST_WINDOW_CLOSE=0: SDL sends no quit event
    bool timed = false;        // the end is also checked against PROMPTLY (make soak)
};

void PrintTo(const Flood& flood, std::ostream* os) { *os << flood.name; }

// What a flood at a device's rate may add to the program's resident memory.
constexpr long MEMORY_GROWTH = 50L << 20;
constexpr unsigned KEY_A = 38;  // on the server's default keymap

// Input number i of a device's flood.
void SendInput(XDisplay& display, Window window, Device device, long i) {
    const int x = static_cast<int>(i % GRID_SIZE);  // a new position every time
    const int y = static_cast<int>(i / GRID_SIZE % GRID_SIZE);
    switch (device) {
        case Device::KEYS:
            display.TypeKey(KEY_A + static_cast<unsigned>(i % 10));
            break;
        case Device::BUTTONS:
            display.ClickButton(Button1 + static_cast<unsigned>(i % 3));
            break;
        case Device::WHEEL:
            display.ClickButton(i % 2 == 0 ? Button4 : Button5);
            break;
        case Device::MOTION_AND_KEYS:
            if (i % 2 == 0) {
                display.MovePointer(window, x, y);
            } else {
                display.TypeKey(KEY_A + static_cast<unsigned>(i % 10));
            }
            break;
        case Device::MOTION:
            display.MovePointer(window, x, y);
            break;
    }
}

class InputFlood : public EndToEnd, public testing::WithParamInterface<Flood> {
protected:
    using Clock = std::chrono::steady_clock;

    // Sends the flood's next millisecond's worth of input, at its rate, up
    // to `until` inputs in all; behind its rate (a loaded machine holding
    // the test back) it catches up at once.
    void SendSome(Window window) {
        const Flood& f = GetParam();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        const long due =
            std::min(f.rate > 0 ? f.rate * elapsed.count() / 1000000 : sent + 100, until);
        for (; sent < due; ++sent) {
            SendInput(display, window, f.device, sent);
            if (f.rate == 0) display.Flush();
        }
        display.Flush();
        if (f.rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // A flood at a device's rate is a number of inputs, `length`'s worth,
    // however long a loaded machine takes to send them; flat out, all the
    // server takes for `length`.
    void SendFor(Window window, Clock::duration length) {
        const Flood& f = GetParam();
        if (f.rate > 0) {
            until = sent +
                    f.rate * std::chrono::duration_cast<std::chrono::milliseconds>(length).count() /
                        1000;
            while (sent < until) {
                SendSome(window);
            }
            until = std::numeric_limits<long>::max();
            return;
        }
        const Clock::time_point end = Clock::now() + length;
        while (Clock::now() < end) {
            SendSome(window);
        }
    }

    void Ask(Window window) {
        switch (GetParam().ask) {
            case Ask::CLOSE:
                display.RequestClose(window);
                display.Sync();
                break;
            case Ask::SIGTERM_:
                corvala.Signal(SIGTERM);
                break;
            case Ask::SIGINT_:
                corvala.Signal(SIGINT);
                break;
        }
    }

    Clock::time_point start = Clock::now();  // of the flood
    long sent = 0;                           // inputs sent since then
    long until = std::numeric_limits<long>::max();
};

TEST_P(InputFlood, EndsTheProgramPromptly) {
    const Flood& f = GetParam();
    Launch launch = Recorded(PlainCorvala());
    if (f.closeIsQuit) launch.env["SDL_QUIT_ON_LAST_WINDOW_CLOSE"] = "0";
    const Clock::time_point launched = Clock::now();
    ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
    Window window = None;
    ASSERT_GE(WaitForStage(window, 10, START_LIMIT), 10);
    const auto startUp =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - launched);
    RecordProperty("start_ms", std::to_string(startUp.count()));
    const long quietMemory = corvala.ResidentBytes();
    // Keys and buttons go to the window under the pointer.
    display.MovePointer(window, GRID_SIZE / 2, GRID_SIZE / 2);

    const auto length = std::chrono::seconds(f.seconds);
    start = Clock::now();
    if (f.when == When::WHILE_STOPPED) {
        SendFor(window, length / 4);
        corvala.Signal(SIGSTOP);
        SendFor(window, length / 4);
        Ask(window);
        SendFor(window, length / 2);
        display.Sync();
        corvala.Signal(SIGCONT);
    } else {
        SendFor(window, length);
        display.Sync();
        ASSERT_TRUE(corvala.Running()) << "ended during the flood";
        // As fast as the server takes them, more events can come than
        // SDL and Xlib read: those wait in Xlib's queue, in the program's
        // heap, and only what that grew to is told.
        const long growth = corvala.ResidentBytes() - quietMemory;
        RecordProperty("memory_growth_bytes", std::to_string(growth));
        if (f.rate > 0) {
            EXPECT_LE(growth, MEMORY_GROWTH)
                << "resident memory " << quietMemory << " bytes before the flood";
        }
        Ask(window);
    }
    const auto sending =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    RecordProperty("sent_per_second", std::to_string(sent * 1000 / std::max<long>(sending, 1)));

    // From the request on (from SIGCONT on, if stopped), the program ends
    // within Input::BACKLOG + 1 frames of SDL producing the quit, and in
    // the soak's long floods within `limit`; where the flood goes on it goes
    // on meanwhile.
    const auto limit = f.timed ? PROMPTLY + startUp : std::chrono::milliseconds(0);
    SCOPED_TRACE(testing::Message() << "it took " << startUp.count() << " ms to start");
    // Back from a stop to a backlog of key events, SDL's pump checks each
    // release for a repeat by reading the whole X queue behind it, before
    // the program sees any event: keys still arriving meanwhile can keep a
    // loaded machine's pump from ever catching up. So they stop at SIGCONT.
    const bool keys = f.device == Device::KEYS || f.device == Device::MOTION_AND_KEYS;
    if (f.when == When::AFTER || (f.when == When::WHILE_STOPPED && keys)) {
        ExpectCleanEnd(nullptr, limit);
    } else {
        ExpectCleanEnd([&] { SendSome(window); }, limit);
    }
}

constexpr int KEY_RATE = 2500;
constexpr int MOTION_RATE = 5000;
constexpr int GAMING_MOUSE = 8000;  // an 8 kHz mouse

// A row of each device, for each way to ask.
#define EVERY_ASK(name, device, rate, seconds)                                      \
    {#name "ThenClose", device, rate, Ask::CLOSE, When::AFTER, seconds},            \
        {#name "ThenSigterm", device, rate, Ask::SIGTERM_, When::AFTER, seconds}, { \
#name "ThenSigint", device, rate, Ask::SIGINT_, When::AFTER, seconds        \
    }

const Flood FLOODS[] = {
    EVERY_ASK(Keys, Device::KEYS, KEY_RATE, 3),
    EVERY_ASK(Buttons, Device::BUTTONS, KEY_RATE, 3),
    EVERY_ASK(Wheel, Device::WHEEL, KEY_RATE, 3),
    EVERY_ASK(MotionAndKeys, Device::MOTION_AND_KEYS, KEY_RATE, 3),
    EVERY_ASK(MotionFlatOut, Device::MOTION, 0, 3),
    {"GamingMouseThenClose", Device::MOTION, GAMING_MOUSE, Ask::CLOSE, When::AFTER, 3},
    {"CloseDuringMotionFlatOut", Device::MOTION, 0, Ask::CLOSE, When::DURING, 3},
    {"CloseDuringMotionAndKeys", Device::MOTION_AND_KEYS, KEY_RATE, Ask::CLOSE, When::DURING, 3},
    {"SigtermDuringKeys", Device::KEYS, KEY_RATE, Ask::SIGTERM_, When::DURING, 3},
    {"CloseWhileStopped", Device::MOTION, MOTION_RATE, Ask::CLOSE, When::WHILE_STOPPED, 4},
    {"SigtermWhileStopped", Device::MOTION, MOTION_RATE, Ask::SIGTERM_, When::WHILE_STOPPED, 4},
    {"SigintWhileStopped", Device::MOTION_AND_KEYS, KEY_RATE, Ask::SIGINT_, When::WHILE_STOPPED, 4},
    {"CloseWithoutSdlsQuit", Device::MOTION, MOTION_RATE, Ask::CLOSE, When::AFTER, 2, true},
    {"CloseWithoutSdlsQuitDuringKeys", Device::KEYS, KEY_RATE, Ask::CLOSE, When::DURING, 2, true},
};
#undef EVERY_ASK

INSTANTIATE_TEST_SUITE_P(Cases, InputFlood, testing::ValuesIn(FLOODS), CaseName());
// make soak runs these: half a minute of each. Stopped that long, the
// program would come back to tens of thousands of key events at once, and
// SDL checks each key release for a repeat by reading all the X events
// queued behind it: time that grows as their square, seconds before a quit
// behind them is read. Those rows pile up motion only.
std::vector<Flood> LongFloods() {
    std::vector<Flood> floods(std::begin(FLOODS), std::end(FLOODS));
    for (Flood& flood : floods) {
        flood.seconds = 30;
        flood.timed = true;
        if (flood.when == When::WHILE_STOPPED) {
            flood.device = Device::MOTION;
            flood.rate = MOTION_RATE;
        }
    }
    return floods;
}
INSTANTIATE_TEST_SUITE_P(DISABLED_Long, InputFlood, testing::ValuesIn(LongFloods()), CaseName());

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
     "cannot open the display :4242"},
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
    const Outcome end = corvala.Finish(END_LIMIT);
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

INSTANTIATE_TEST_SUITE_P(Cases, Fatal, testing::ValuesIn(FAILURES), CaseName());

}  // namespace
