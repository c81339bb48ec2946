// End-to-end runs of the real program against what other programs do: X
// clients that drag things over its window, vanish in the middle of a drop
// or send it messages naming windows and atoms that do not exist; a user or
// supervisor repeating SIGINT or SIGTERM, or sending one before start-up; a
// display or window manager that stops answering; a display named that
// cannot be opened. And, in a child of the test, the X error handler's rule
// itself, on a connection of the child's own. The messages come from a
// connection of the test's own, another client beside the program, and are
// followed by a close request, so whatever the program does with them it
// does before it ends.
#include <X11/Xatom.h>
#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CSDL.h"
#include "Input.h"
#include "Platform.h"
#include "case_name.h"
#include "child_process.h"
#include "e2e_fixture.h"

// After GoogleTest, whose headers Xlib's macros (None, Bool) would break.
#include <SDL_syswm.h>
// Last: its min and max macros would break the standard headers.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Another client on the test's X server, on a connection of its own: a drag
// source, a program that forges messages, or a window manager.
class OtherClient {
public:
    explicit OtherClient(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
    ~OtherClient() {
        if (display != nullptr) XCloseDisplay(display);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool Connected() const { return display != nullptr; }
    Atom AtomOf(const char* name) { return XInternAtom(display, name, False); }

    // An unmapped window of its own, as a drag source has.
    Window MakeWindow() {
        return XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    }
    void Destroy(Window window) { XDestroyWindow(display, window); }
    // An id in the range of this connection that names no window.
    Window MissingWindow() { return XAllocID(display); }
    // An id in the range of the client that made `window`, the highest,
    // which that client never comes near.
    Window MissingWindowOfOwnerOf(Window window) const {
        return (window & ~display->resource_mask) | display->resource_mask;
    }

    void Message(Window to, const char* type, std::vector<long> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = to;
        event.xclient.message_type = AtomOf(type);
        event.xclient.format = 32;
        for (std::size_t i = 0; i < data.size() && i < 5; ++i) {
            event.xclient.data.l[i] = data[i];
        }
        XSendEvent(display, to, False, NoEventMask, &event);
    }

    // What the owner of a selection sends a requestor once it has converted it.
    void SelectionAnswer(Window to, Atom target, Atom property) {
        XEvent event{};
        event.xselection.type = SelectionNotify;
        event.xselection.requestor = to;
        event.xselection.selection = XA_PRIMARY;
        event.xselection.target = target;
        event.xselection.property = property;
        XSendEvent(display, to, False, NoEventMask, &event);
    }
    void SetText(Window window, Atom property, const char* text) {
        XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text),
                        static_cast<int>(std::char_traits<char>::length(text)));
    }
    void Own(const char* selection, Window owner) {
        XSetSelectionOwner(display, AtomOf(selection), owner, CurrentTime);
    }

    bool HasProperty(Window window, const char* name) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, AtomOf(name), 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &after, &data);
        if (data != nullptr) XFree(data);
        return type != None;
    }

    // Becomes the window manager: the server then hands it the map
    // requests of top-level windows, to map them or not.
    void RedirectRoot() {
        XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    }
    // Waits for a window to ask to be mapped, and leaves it unmapped.
    bool WaitForMapRequest(milliseconds limit) {
        const Clock::time_point deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapRequest) return true;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        return false;
    }

    void Sync() { XSync(display, False); }

private:
    Display* display;
};

// Atoms no server has handed out: a server starts with under a hundred and
// hands out more one at a time as clients intern names.
constexpr long NO_ATOM = 0x1FFFFFF0;
constexpr long XDND_VERSION = 5L << 24;

// --- Drops and forged messages --------------------------------------------

struct Intrusion {
    const char* name;
    // What the other client does to the program's window.
    std::function<void(OtherClient& other, Window window)> act;
};

void PrintTo(const Intrusion& intrusion, std::ostream* os) { *os << intrusion.name; }

// The whole exchange of a drop of a file from `source` onto `window`.
void DropFile(OtherClient& other, Window source, Window window) {
    const long uriList = static_cast<long>(other.AtomOf("text/uri-list"));
    const long copy = static_cast<long>(other.AtomOf("XdndActionCopy"));
    other.Message(window, "XdndEnter", {static_cast<long>(source), XDND_VERSION, uriList});
    other.Message(window, "XdndPosition",
                  {static_cast<long>(source), 0, (300L << 16) | 300, CurrentTime, copy});
    other.Message(window, "XdndDrop", {static_cast<long>(source), 0, CurrentTime});
}

const Intrusion INTRUSIONS[] = {
    {"SourceGoneAfterTheDrop",
     [](OtherClient& other, Window window) {
         const Window source = other.MakeWindow();
         other.Own("XdndSelection", source);
         DropFile(other, source, window);
         other.Destroy(source);
     }},
    {"SourceThatNeverAnswers",
     [](OtherClient& other, Window window) {
         const Window source = other.MakeWindow();
         other.Own("XdndSelection", source);
         DropFile(other, source, window);
     }},
    {"DropFromAMissingWindow",
     [](OtherClient& other, Window window) { DropFile(other, other.MissingWindow(), window); }},
    {"PositionFromAMissingWindow",
     [](OtherClient& other, Window window) {
         other.Message(window, "XdndPosition", {static_cast<long>(other.MissingWindow())});
     }},
    // An id in the program's own range, which it never made.
    {"PositionFromAMissingWindowOfTheProgramsOwn",
     [](OtherClient& other, Window window) {
         other.Message(window, "XdndPosition",
                       {static_cast<long>(other.MissingWindowOfOwnerOf(window))});
     }},
    {"EnterNamingMissingAtoms",
     [](OtherClient& other, Window window) {
         other.Message(window, "XdndEnter",
                       {static_cast<long>(other.MakeWindow()), XDND_VERSION, NO_ATOM, NO_ATOM + 1,
                        NO_ATOM + 2});
     }},
    // Its types in a property of a window that does not exist.
    {"EnterWithTypesOnAMissingWindow",
     [](OtherClient& other, Window window) {
         other.Message(window, "XdndEnter",
                       {static_cast<long>(other.MissingWindow()), XDND_VERSION | 1});
     }},
    // An answer to a request the program never made, for no target at all.
    {"SelectionAnswerForNoTarget",
     [](OtherClient& other, Window window) {
         other.SetText(window, XA_PRIMARY, "file:///etc/passwd");
         other.SelectionAnswer(window, None, XA_PRIMARY);
     }},
};

class OtherClients : public EndToEnd, public testing::WithParamInterface<Intrusion> {};

TEST_P(OtherClients, NeitherEndNorDisturbTheProgram) {
    Launch launch = Corvala();
    launch.traced = false;
    ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
    Window window = None;
    ASSERT_GE(WaitForStage(window, 1, START_LIMIT), 1);
    OtherClient other(display.Name());
    ASSERT_TRUE(other.Connected());
    // So drag sources leave it alone to begin with.
    EXPECT_FALSE(other.HasProperty(window, "XdndAware"));

    GetParam().act(other, window);
    other.Sync();
    display.RequestClose(window);
    display.Sync();
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherClients, testing::ValuesIn(INTRUSIONS), CaseName());

// --- Repeated signals -------------------------------------------------

// `count` signals, `gap` apart, the first `first` and the rest `rest`, sent
// once the program runs: the first asks for a quit, the others come while
// it ends and must change nothing.
struct Repeat {
    std::string name;
    int first;
    int rest;
    int count;
    std::chrono::microseconds gap;
};

void PrintTo(const Repeat& repeat, std::ostream* os) { *os << repeat.name; }

std::vector<Repeat> Repeats() {
    std::vector<Repeat> repeats;
    for (const auto& [name, sig] : {std::pair{"Sigint", SIGINT}, std::pair{"Sigterm", SIGTERM}}) {
        for (const int ms : {0, 5, 10, 20, 30, 50}) {
            repeats.push_back({std::string("Two") + name + "s" + std::to_string(ms) + "msApart",
                               sig, sig, 2, std::chrono::milliseconds(ms)});
        }
    }
    repeats.push_back({"SigintThenSigterm10msApart", SIGINT, SIGTERM, 2, milliseconds(10)});
    repeats.push_back(
        {"HundredSigtermsIn10ms", SIGTERM, SIGTERM, 100, std::chrono::microseconds(100)});
    // The same over all of the program's end.
    repeats.push_back({"HundredSigtermsIn500ms", SIGTERM, SIGTERM, 100, milliseconds(5)});
    return repeats;
}

// Signals that come this soon after the first count as repeats while the
// program ends; later ones would end it by the signal, as they should.
constexpr milliseconds REPEATS_WITHIN(1000);

class RepeatedSignals : public EndToEnd, public testing::WithParamInterface<Repeat> {};

TEST_P(RepeatedSignals, EndTheProgramQuietly) {
    const Repeat& r = GetParam();
    Launch launch = Corvala();
    launch.traced = false;
    ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
    Window window = None;
    // By the first frame SDL and the program have installed their handlers.
    ASSERT_GE(WaitForStage(window, 1, START_LIMIT), 1);

    const Clock::time_point start = Clock::now();
    corvala.Signal(r.first);
    for (int i = 1; i < r.count; ++i) {
        std::this_thread::sleep_until(start + i * r.gap);
        corvala.Signal(r.rest);
    }
    const auto spread = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    const Outcome end = corvala.Finish(END_LIMIT);
    // The machine may hold the test itself back for that long; the program
    // is then right to end by the later signal, and the case proves nothing.
    if (spread >= REPEATS_WITHIN && !end.exited) {
        GTEST_SKIP() << "the signals took " << spread.count() << " ms to send";
    }
    ExpectQuietExit(end);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatedSignals, testing::ValuesIn(Repeats()), CaseName());

// A signal ignored when the program starts (a script's background job,
// `corvala &`, has SIGINT so) stays ignored: it neither ends the program
// nor asks it to quit, which the frames going on after it show.
constexpr int FRAMES_BEYOND_A_QUIT = 3 * (Input::BACKLOG + 1);

class IgnoredAtStart : public EndToEnd, public testing::WithParamInterface<int> {};

TEST_P(IgnoredAtStart, StaysIgnored) {
    const int sig = GetParam();
    Launch launch = Corvala();
    launch.traced = false;
    launch.ignored = {sig};
    ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
    Window window = None;
    ASSERT_GE(WaitForStage(window, 1, START_LIMIT), 1);
    corvala.Signal(sig);
    // Had it been taken, it would have reached the program's main thread
    // before the frame after this picture, and a quit ends the loop within
    // Input::BACKLOG + 1 frames of it: the frames go on well beyond.
    const int after = WaitForStage(window, 1, START_LIMIT);
    ASSERT_GE(after, 1);
    EXPECT_GE(WaitForStage(window, after + FRAMES_BEYOND_A_QUIT, START_LIMIT),
              after + FRAMES_BEYOND_A_QUIT)
        << "the frames stopped after the ignored " << strsignal(sig);
    display.RequestClose(window);
    display.Sync();
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Cases, IgnoredAtStart, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? "Sigint" : "Sigterm";
                         });

// --- A display or window manager that stops answering ------------------

// The program stuck inside SDL, waiting for the X server: one SIGINT or
// SIGTERM asks for a quit it cannot carry out; a repeat well within a
// second of it changes nothing; one more, a second or more after the first,
// ends it at once, by that signal.
enum class Hang { DISPLAY_STOPPED, WINDOW_MANAGER_STUCK_AT_START };

struct Stuck {
    std::string name;
    Hang hang;
    int sig;
};

void PrintTo(const Stuck& stuck, std::ostream* os) { *os << stuck.name; }

std::vector<Stuck> Stucks() {
    std::vector<Stuck> stucks;
    for (const auto& [name, sig] : {std::pair{"Sigint", SIGINT}, std::pair{"Sigterm", SIGTERM}}) {
        stucks.push_back({std::string("DisplayStopped") + name, Hang::DISPLAY_STOPPED, sig});
        // It never maps the window, for which SDL waits while creating it.
        stucks.push_back({std::string("WindowManagerStuckAtStart") + name,
                          Hang::WINDOW_MANAGER_STUCK_AT_START, sig});
    }
    return stucks;
}

// Between a repeat that must change nothing and one that must end it.
constexpr milliseconds REPEAT_AFTER(800);
constexpr milliseconds SECOND_SIGNAL_AFTER(1500);
constexpr milliseconds ENDS_WITHIN(1000);

class StuckProgram : public EndToEnd, public testing::WithParamInterface<Stuck> {};

TEST_P(StuckProgram, EndsAtOnceOnTheSecondSignal) {
    OtherClient windowManager(display.Name());
    ASSERT_TRUE(windowManager.Connected());
    // However the test ends, the server goes on before that connection closes.
    struct GoOn {
        XDisplay& display;
        ~GoOn() { display.ContinueServer(); }
    } goOn{display};
    if (GetParam().hang == Hang::WINDOW_MANAGER_STUCK_AT_START) {
        windowManager.RedirectRoot();
        windowManager.Sync();
    }
    Launch launch = Corvala();
    launch.traced = false;
    ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
    if (GetParam().hang == Hang::DISPLAY_STOPPED) {
        Window window = None;
        ASSERT_GE(WaitForStage(window, 1, START_LIMIT), 1);
        display.StopServer();
    } else {
        ASSERT_TRUE(windowManager.WaitForMapRequest(START_LIMIT)) << "the window never came";
    }

    const int sig = GetParam().sig;
    const Clock::time_point first = Clock::now();
    corvala.Signal(sig);
    std::this_thread::sleep_until(first + REPEAT_AFTER);
    corvala.Signal(sig);
    const auto repeatedAfter = std::chrono::duration_cast<milliseconds>(Clock::now() - first);
    std::this_thread::sleep_until(first + SECOND_SIGNAL_AFTER);
    if (corvala.Running() && repeatedAfter >= REPEATS_WITHIN) {
        GTEST_SKIP() << "the repeat took " << repeatedAfter.count() << " ms to send";
    }
    ASSERT_TRUE(corvala.Running())
        << "ended before the last " << strsignal(sig) << ", by signal "
        << corvala.Finish(END_LIMIT).signal << " (0: not stuck after all); the repeat came "
        << repeatedAfter.count() << " ms after the first";
    const Clock::time_point last = Clock::now();
    corvala.Signal(sig);
    const Outcome end = corvala.Finish(END_LIMIT);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - last);
    RecordProperty("end_ms", static_cast<int>(took.count()));
    EXPECT_FALSE(end.exited) << "exited with status " << end.status;
    EXPECT_EQ(end.signal, sig) << "not ended by the last " << strsignal(sig);
    EXPECT_EQ(end.out, "");
    EXPECT_LE(took, ENDS_WITHIN) << "ended " << took.count() << " ms after the last "
                                 << strsignal(sig);
}

INSTANTIATE_TEST_SUITE_P(Cases, StuckProgram, testing::ValuesIn(Stucks()), CaseName());

// --- The X error handler's rule ---------------------------------------

// One request on a connection of the child's own, after the program's guard
// is in place as CSDL::Init puts it there: errors about what another client
// named pass, errors of the child's own making end it as Xlib always did.
struct Request {
    const char* name;
    void (*make)(Display* own, OtherClient& other);
    bool survives;
};

void PrintTo(const Request& request, std::ostream* os) { *os << request.name; }

const Request REQUESTS[] = {
    {"MapAnotherClientsMissingWindow",
     [](Display* own, OtherClient& other) { XMapWindow(own, other.MissingWindow()); }, true},
    {"FreeAnotherClientsMissingPixmap",
     [](Display* own, OtherClient& other) { XFreePixmap(own, other.MissingWindow()); }, true},
    {"NameOfAMissingAtom", [](Display* own, OtherClient&) { XFree(XGetAtomName(own, NO_ATOM)); },
     true},
    {"GeometryOfAnotherClientsMissingDrawable",
     [](Display* own, OtherClient& other) {
         Window root = None;
         int x = 0;
         int y = 0;
         unsigned width = 0;
         unsigned height = 0;
         unsigned border = 0;
         unsigned depth = 0;
         XGetGeometry(own, other.MissingWindow(), &root, &x, &y, &width, &height, &border, &depth);
     },
     true},
    {"MapOwnMissingWindow", [](Display* own, OtherClient&) { XMapWindow(own, XAllocID(own)); },
     false},
    {"CreateWindowOfNoSize",
     [](Display* own, OtherClient&) {
         XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 0, 0, 0, 0, 0);
     },
     false},
};

class XErrorRule : public EndToEnd, public testing::WithParamInterface<Request> {};

TEST_P(XErrorRule, OnlyTheProgramsOwnErrorsAreFatal) {
    const Request& r = GetParam();
    const ChildRun run = RunInChild([&] {
        XSetErrorHandler(nullptr);  // Xlib's default, as a program starts with
        BeforeDisplayOpens();
        OtherClient other(display.Name());
        Display* own = XOpenDisplay(display.Name().c_str());
        if (own == nullptr || !other.Connected()) std::exit(3);
        r.make(own, other);
        XSync(own, False);
        std::fputs("survived", stdout);
    });
    if (r.survives) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "survived");
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("X Error of failed request:", 0), 0u) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, XErrorRule, testing::ValuesIn(REQUESTS), CaseName());

// Start-up as CSDL::Init and CSDL::CreateWindow make it, in a child, on SDL's
// X11 driver in the test's server; the window hidden. Returns its X window
// and SDL's connection, or ends the child with status 3.
struct SdlWindow {
    SDL_Window* window;
    Display* display;
    Window xWindow;
};

SdlWindow StartUpInChild(const std::string& displayName) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", displayName.c_str(), 1);
    csdl.Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow(TITLE, 0, 0, 60, 60, SDL_WINDOW_HIDDEN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) std::exit(3);
    return {window, info.info.x11.display, info.info.x11.window};
}

// A second start-up in one process (CSDL::Init again, while SDL's own error
// handler, which calls the one it found, is in place): an error of the
// program's own still ends it as Xlib does, rather than the handlers
// calling each other until the stack overflows.
TEST_F(EndToEnd, AnOwnXErrorAfterASecondStartUpEndsItAsXlibDoes) {
    const ChildRun run = RunInChild([&] {
        XSetErrorHandler(nullptr);
        StartUpInChild(display.Name());
        csdl.Init(SDL_INIT_VIDEO);
        Display* own = XOpenDisplay(display.Name().c_str());
        if (own == nullptr) std::exit(3);
        XMapWindow(own, XAllocID(own));
        XSync(own, False);
        std::fputs("survived", stdout);
    });
    EXPECT_EQ(run.status, 1) << "128 + the signal, if killed by one";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("X Error of failed request:", 0), 0u) << run.err;
}

// Drag messages that Xlib read while SDL created the window, before the
// hook was set, are taken out of its queue as it is set.
TEST_F(EndToEnd, DragMessagesQueuedBeforeTheHookAreDropped) {
    const ChildRun run = RunInChild([&] {
        const SdlWindow sdl = StartUpInChild(display.Name());
        OtherClient other(display.Name());
        if (!other.Connected()) std::exit(3);
        const long source = static_cast<long>(other.MakeWindow());
        other.Message(sdl.xWindow, "XdndEnter", {source, XDND_VERSION, NO_ATOM});
        other.Message(sdl.xWindow, "XdndPosition", {source, 0, (30L << 16) | 30});
        other.Sync();
        XSync(sdl.display, False);  // reads them into Xlib's queue
        const int queued = XEventsQueued(sdl.display, QueuedAlready);
        OnceWindowExists(sdl.window);
        int left = 0;
        XEvent event;
        while (XCheckTypedEvent(sdl.display, ClientMessage, &event) == True) {
            ++left;
        }
        std::printf("%d queued, %d drag messages left", queued >= 2 ? 2 : queued, left);
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "2 queued, 0 drag messages left");
}

// The hook is set under the display's lock: a thread reading events at the
// moment it is set must not convert a message through it before it knows
// what it wraps. The moment is caught by wrapping the display's unlock:
// right after the hook is in Xlib's table, another client sends a message
// (one the hook lets through) and a second thread is given a second to read
// it.
namespace at_the_hook {

Display* watched = nullptr;
Bool (*original)(Display*, XEvent*, xEvent*) = nullptr;
void (*realUnlock)(Display*) = nullptr;
std::function<void()> then;

void Unlock(Display* display) {
    realUnlock(display);
    if (display == watched && display->event_vec[ClientMessage] != original && then) {
        const std::function<void()> once = std::move(then);
        then = nullptr;
        once();
    }
}

}  // namespace at_the_hook

TEST_F(EndToEnd, AMessageReadAsTheDropHookIsSetIsConvertedSafely) {
    const ChildRun run = RunInChild([&] {
        const SdlWindow sdl = StartUpInChild(display.Name());
        OtherClient other(display.Name());
        if (!other.Connected() || sdl.display->lock_fns == nullptr) std::exit(3);
        std::mutex mutex;
        std::condition_variable changed;
        bool go = false;
        bool read = false;
        bool came = false;
        std::thread reader([&] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return go; });
            }
            // Until the message has come in, and been converted.
            const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
            XEvent event;
            while (!came && Clock::now() < deadline) {
                came = XCheckTypedEvent(sdl.display, ClientMessage, &event) == True;
                if (!came) std::this_thread::sleep_for(milliseconds(1));
            }
            const std::lock_guard<std::mutex> lock(mutex);
            read = true;
            changed.notify_all();
        });
        bool caught = false;
        at_the_hook::then = [&] {
            caught = true;
            other.Message(sdl.xWindow, "CORVALA_PING", {});
            other.Sync();
            std::unique_lock<std::mutex> lock(mutex);
            go = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(1), [&] { return read; });
        };
        at_the_hook::watched = sdl.display;
        at_the_hook::original = sdl.display->event_vec[ClientMessage];
        at_the_hook::realUnlock = sdl.display->lock_fns->unlock_display;
        sdl.display->lock_fns->unlock_display = at_the_hook::Unlock;
        OnceWindowExists(sdl.window);
        sdl.display->lock_fns->unlock_display = at_the_hook::realUnlock;
        reader.join();
        std::fputs(!caught ? "the hook was never set"
                   : came  ? "survived"
                           : "no message came",
                   stdout);
    });
    EXPECT_EQ(run.status, 0) << "128 + the signal, if killed by one: " << run.err;
    EXPECT_EQ(run.out, "survived");
}

// --- The display that could not be opened -----------------------------

// The descriptor limit under which a child of this process has one free
// descriptor: the lowest number but one that it does not inherit open.
int OneFreeDescriptor() {
    bool oneFree = false;
    for (int fd = 0;; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) continue;
        if (oneFree) return fd;
        oneFree = true;
    }
}

// With no descriptor left for the connection, the display named is there
// but cannot be opened: the line says so, not that there is no display.
// SDL and the loader have one descriptor: as the shell's `ulimit -n 4`
// gives a program that inherits only the standard three.
TEST_F(EndToEnd, ADisplayNamedButNotOpenedIsNamed) {
    Launch launch = PlainCorvala();
    launch.args = {"--nofile=" + std::to_string(OneFreeDescriptor()), "--", launch.path};
    launch.path = "/usr/bin/prlimit";
    launch.env.erase("SDL_VIDEODRIVER");
    launch.env.erase("WAYLAND_DISPLAY");
    ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
    const Outcome end = corvala.Finish(END_LIMIT);
    EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ(end.status, 1) << end.err;
    EXPECT_EQ(end.out, "Error in CSDL::Init : cannot open the display " + display.Name() + "\n");
}

}  // namespace
