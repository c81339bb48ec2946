// Input against SDL's real event queue: one event taken per Poll in queue
// order, quit seen after exactly the events ahead of it while the queue is
// ordinary (up to 64 events) and at once behind a backlog or when SDL could
// not queue it, the end of a backlog, absolute mouse positions and the
// latest of them after a backlog, every other event consumed without effect,
// a flood of any kind never filling the queue, mouse capture, and the pause.
//
// Events are pushed with SDL_PushEvent, which runs Input's filter, onto a
// queue emptied first, with SDL's video running as in the program
// (offscreen, no window, so nothing else arrives), and what is left is
// counted with SDL_PeepEvents. Each test uses a fresh Input of its own.
#include "Input.h"
#include "case_name.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ostream>
#include <vector>

namespace {

// An event of `type` with every other byte 0x47: a Poll that reads a
// position from an event carrying none, or carrying one for another purpose
// (a button, a wheel, a window move), or the relative motion in place of the
// absolute one, takes 0x47474747 and shows it.
SDL_Event Decoy(Uint32 type) {
    SDL_Event event;
    std::memset(&event, 0x47, sizeof event);
    event.type = type;
    return event;
}

SDL_Event Motion(Sint32 x, Sint32 y) {
    SDL_Event event = Decoy(SDL_MOUSEMOTION);
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

SDL_Event Window(Uint8 what) {
    SDL_Event event = Decoy(SDL_WINDOWEVENT);
    event.window.event = what;
    return event;
}

struct State {
    std::int32_t mouseX;
    std::int32_t mouseY;
    bool quit;
};

bool operator==(State a, State b) {
    return a.mouseX == b.mouseX && a.mouseY == b.mouseY && a.quit == b.quit;
}

std::ostream& operator<<(std::ostream& os, State s) {
    return os << "(" << s.mouseX << ", " << s.mouseY << (s.quit ? ", quit)" : ")");
}

State StateOf(const Input& in) { return {in.mouseX, in.mouseY, in.QuitRequested()}; }

class InputQueue : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        SDL_PumpEvents();
        in.Open();
        ASSERT_EQ(Queued(), 0);
    }
    void TearDown() override { SDL_Quit(); }

    static void Push(SDL_Event event) { ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError(); }
    // Pushed, queued or turned away by the filter.
    static void Offer(SDL_Event event) { ASSERT_GE(SDL_PushEvent(&event), 0) << SDL_GetError(); }
    static int Queued() {
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    Input in;
};

// A run of mixed events, one Poll each: the state after every Poll is that of
// the events taken so far, and exactly one event leaves the queue each time.
TEST_F(InputQueue, EachPollTakesOneEventInQueueOrder) {
    struct Step {
        SDL_Event event;
        State after;
    };
    const Step steps[] = {
        {Motion(10, 20), {10, 20, false}},
        {Decoy(SDL_KEYDOWN), {10, 20, false}},
        {Decoy(SDL_MOUSEBUTTONDOWN), {10, 20, false}},
        {Motion(30, 40), {30, 40, false}},
        {Window(SDL_WINDOWEVENT_CLOSE), {30, 40, false}},
        {Decoy(SDL_QUIT), {30, 40, true}},
        {Window(SDL_WINDOWEVENT_MOVED), {30, 40, true}},
        {Motion(599, 0), {599, 0, true}},
        {Decoy(SDL_KEYUP), {599, 0, true}},
        {Motion(-3, 650), {-3, 650, true}},
        {Decoy(SDL_QUIT), {-3, 650, true}},
    };
    for (const Step& s : steps)
        Push(s.event);

    int left = static_cast<int>(std::size(steps));
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "taking event " << std::size(steps) - left);
        in.Poll();
        --left;
        EXPECT_EQ(StateOf(in), s.after);
        EXPECT_EQ(Queued(), left);
    }
}

// Events that are neither quit nor mouse motion, queued behind a known state:
// each Poll takes one of them, and nothing changes.
TEST_F(InputQueue, OtherEventsAreConsumedAndChangeNothing) {
    const SDL_Event others[] = {
        Decoy(SDL_KEYDOWN),
        Decoy(SDL_KEYUP),
        Decoy(SDL_MOUSEBUTTONDOWN),
        Decoy(SDL_MOUSEBUTTONUP),
        Decoy(SDL_MOUSEWHEEL),
        Window(SDL_WINDOWEVENT_SHOWN),
        Window(SDL_WINDOWEVENT_MOVED),
        Window(SDL_WINDOWEVENT_CLOSE),
        Decoy(SDL_TEXTINPUT),
        Decoy(SDL_APP_TERMINATING),
        Decoy(SDL_USEREVENT),
    };
    in.mouseX = 7;
    in.mouseY = 9;
    for (const SDL_Event& event : others)
        Push(event);

    int left = static_cast<int>(std::size(others));
    for (const SDL_Event& event : others) {
        SCOPED_TRACE(testing::Message() << "event type 0x" << std::hex << event.type);
        in.Poll();
        --left;
        EXPECT_EQ(StateOf(in), (State{7, 9, false}));
        EXPECT_EQ(Queued(), left);
    }
}

// SDL's mouse capture would answer every click with requests to the X
// server; Open turns it off, unless the user's environment sets it.
struct Capture {
    const char* name;
    const char* environment;  // SDL_MOUSE_AUTO_CAPTURE; null: unset
    SDL_bool on;
};

void PrintTo(const Capture& c, std::ostream* os) { *os << c.name; }

const Capture kCaptures[] = {
    {"Unset", nullptr, SDL_FALSE},
    {"UserSetsItOn", "1", SDL_TRUE},
    {"UserSetsItOff", "0", SDL_FALSE},
};

class MouseCapture : public testing::TestWithParam<Capture> {
protected:
    void SetUp() override {
        if (GetParam().environment != nullptr) {
            ASSERT_EQ(0, setenv(SDL_HINT_MOUSE_AUTO_CAPTURE, GetParam().environment, 1));
        }
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        in.Open();
    }
    void TearDown() override {
        SDL_Quit();
        unsetenv(SDL_HINT_MOUSE_AUTO_CAPTURE);
    }

    Input in;
};

TEST_P(MouseCapture, IsOffAfterOpenUnlessTheUserSetsIt) {
    EXPECT_EQ(SDL_GetHintBoolean(SDL_HINT_MOUSE_AUTO_CAPTURE, SDL_TRUE), GetParam().on)
        << "SDL_MOUSE_AUTO_CAPTURE in the environment: "
        << (GetParam().environment ? GetParam().environment : "unset");
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseCapture, testing::ValuesIn(kCaptures), CaseName());

TEST_F(InputQueue, PollOnAnEmptyQueueChangesNothing) {
    for (const State before : {State{0, 0, false}, State{-4, 123, true}}) {
        SCOPED_TRACE(testing::Message() << before);
        in.mouseX = before.mouseX;
        in.mouseY = before.mouseY;
        in.quit = before.quit;
        in.Poll();
        in.Poll();
        EXPECT_EQ(StateOf(in), before);
        EXPECT_EQ(Queued(), 0);
    }
}

// Input::Delay touches no state and pauses for at least the time asked. Only
// a lower bound is checked: the pause may always be longer.
TEST_F(InputQueue, DelayPausesAndChangesNothing) {
    for (const std::uint32_t ms : {0u, 1u, 20u}) {
        SCOPED_TRACE(testing::Message() << ms << " ms");
        const auto start = std::chrono::steady_clock::now();
        in.Delay(ms);
        const auto paused = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_GE(paused.count(), std::int64_t{ms} * 1000) << "paused " << paused.count() << " us";
        EXPECT_EQ(StateOf(in), (State{0, 0, false}));
    }
}

SDL_Event NumberedMotion(int i) { return Motion(i % 1000, i / 1000); }

SDL_Event NumberedKey(int i) {
    SDL_Event event = Decoy(SDL_KEYDOWN);
    event.key.windowID = static_cast<Uint32>(i);
    return event;
}

// Events of every kind the program only discards, and motion, in turn.
SDL_Event AnyKind(int i) {
    static const Uint32 others[] = {SDL_KEYDOWN,         SDL_KEYUP,         SDL_TEXTINPUT,
                                    SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                                    SDL_FINGERDOWN,      SDL_FINGERMOTION,  SDL_WINDOWEVENT};
    constexpr int KINDS = static_cast<int>(std::size(others)) + 1;
    return i % KINDS == 0 ? NumberedMotion(i) : Decoy(others[i % KINDS - 1]);
}

// The state that taking `events` one by one leaves, from the origin.
State TakenInTurn(const std::vector<SDL_Event>& events) {
    State state{0, 0, false};
    for (const SDL_Event& event : events) {
        if (event.type == SDL_MOUSEMOTION) state = {event.motion.x, event.motion.y, state.quit};
        if (event.type == SDL_QUIT) state.quit = true;
    }
    return state;
}

// A quit behind N other events, all queued at once. Up to BACKLOG (64) ahead
// of it, each takes its Poll: the quit is seen at Poll N + 1, not before. Beyond
// that, the events turned away make the queue a backlog, and the quit is
// seen at the first Poll. Either way the pointer ends where the last motion
// put it, and the queue never holds more than the quit and BACKLOG ahead.
struct Ahead {
    const char* name;
    int events;
    SDL_Event (*make)(int);
    int polls;  // that see the quit
};

void PrintTo(const Ahead& a, std::ostream* os) { *os << a.name; }

const Ahead kAheads[] = {
    {"None", 0, AnyKind, 1},
    {"One", 1, AnyKind, 2},
    {"Forty", 40, AnyKind, 41},
    // The backlog, 64 events as the README and the guide promise users.
    {"TheBacklog", 64, AnyKind, 65},
    {"TheBacklogOfMotion", 64, NumberedMotion, 65},
    {"JustOverTheBacklog", 65, AnyKind, 1},
    {"AThousand", 1000, AnyKind, 1},
    {"KeyPresses", 70000, NumberedKey, 1},
    {"Motion", 70000, NumberedMotion, 1},
    {"EveryKind", 200000, AnyKind, 1},
};

class QuitBehind : public InputQueue, public testing::WithParamInterface<Ahead> {};

TEST_P(QuitBehind, IsSeenInTurnUpToTheBacklogAndAtOnceBeyondIt) {
    const Ahead& a = GetParam();
    std::vector<SDL_Event> pushed;
    for (int i = 0; i < a.events; ++i)
        pushed.push_back(a.make(i));
    pushed.push_back(Decoy(SDL_QUIT));
    int refused = 0;
    for (SDL_Event& event : pushed) {
        refused += SDL_PushEvent(&event) < 0;
        ASSERT_LE(Queued(), Input::BACKLOG + 1);
    }
    EXPECT_EQ(refused, 0) << "SDL's queue filled";

    int polls = 0;
    while (!in.QuitRequested() && polls <= a.events) {
        in.Poll();
        ++polls;
    }
    EXPECT_EQ(polls, a.polls) << "Polls until the quit behind " << a.events << " events was seen";
    EXPECT_EQ(StateOf(in), TakenInTurn(pushed));
    EXPECT_LE(Queued(), Input::BACKLOG);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitBehind, testing::ValuesIn(kAheads), CaseName());

// Behind an ordinary queue the events pushed after the quit wait their turn
// too, and motion among them still moves the pointer in order.
TEST_F(InputQueue, EventsAfterTheQuitKeepTheirTurn) {
    Push(NumberedMotion(1));
    Push(Decoy(SDL_QUIT));
    Push(NumberedMotion(2));
    Push(Decoy(SDL_KEYDOWN));
    Push(NumberedMotion(3));
    const State after[] = {{1, 0, false}, {1, 0, true}, {2, 0, true}, {2, 0, true}, {3, 0, true}};
    for (const State& want : after) {
        in.Poll();
        EXPECT_EQ(StateOf(in), want);
    }
    EXPECT_EQ(Queued(), 0);
}

// A backlog ends at the Poll that leaves the queue empty with nothing new
// since the Poll before; from then on the queue is ordinary again, and a quit
// behind five events takes its sixth Poll. Every case floods first, so that
// a backlog begins.
struct AfterBacklog {
    const char* name;
    int arrivingWhileDraining;  // events arriving before each Poll of the drain
};

void PrintTo(const AfterBacklog& a, std::ostream* os) { *os << a.name; }

const AfterBacklog kAfterBacklogs[] = {{"Quiet", 0}, {"KeysWhileItDrains", 3}};

class BacklogEnd : public InputQueue, public testing::WithParamInterface<AfterBacklog> {};

TEST_P(BacklogEnd, TheQueueIsOrdinaryOnceAPollFindsItEmptyAndNothingNew) {
    for (int i = 0; i < 200; ++i)
        Offer(AnyKind(i));
    for (int poll = 0; poll < 10; ++poll) {
        for (int k = 0; k < GetParam().arrivingWhileDraining; ++k)
            Offer(NumberedKey(k));
        in.Poll();
    }
    int polls = 0;
    while (Queued() > 0 && polls < 200) {
        in.Poll();
        ++polls;
    }
    ASSERT_EQ(Queued(), 0) << "the backlog did not drain in " << polls << " polls";

    for (int i = 0; i < 5; ++i)
        Offer(NumberedKey(i));
    Offer(Decoy(SDL_QUIT));
    EXPECT_EQ(Queued(), 6) << "events turned away after the backlog drained";
    polls = 0;
    while (!in.QuitRequested() && polls < 10) {
        in.Poll();
        ++polls;
    }
    EXPECT_EQ(polls, 6) << "a quit behind five events, once the backlog is over";
}

INSTANTIATE_TEST_SUITE_P(Cases, BacklogEnd, testing::ValuesIn(kAfterBacklogs), CaseName());

// In and after a backlog the pointer is where the latest motion put it,
// whether that motion was turned away or still queued: bursts pushed one
// after another, each followed by a Poll, then by Polls until the queue is
// empty and one more, which ends any backlog.
struct Burst {
    int motions;  // numbered from `first`, then
    int first;
    int keys;  // behind them
};

struct PointerCase {
    const char* name;
    std::vector<Burst> bursts;
};

void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }

const PointerCase kPointerCases[] = {
    {"MotionTurnedAway", {{200, 0, 0}}},
    {"MotionQueuedKeysTurnedAway", {{10, 0, 200}}},
    {"ABacklogOfKeysAfterOneOfMotion", {{200, 0, 0}, {1, 5000, 0}, {1, 7000, 200}}},
    {"TwoBacklogsOfMotion", {{200, 0, 0}, {300, 3000, 0}}},
};

class Pointer : public InputQueue, public testing::WithParamInterface<PointerCase> {};

TEST_P(Pointer, EndsAtTheLatestMotion) {
    std::vector<SDL_Event> pushed;
    for (const Burst& b : GetParam().bursts) {
        SCOPED_TRACE(testing::Message() << "burst of " << b.motions << " motions from " << b.first
                                        << " and " << b.keys << " keys");
        for (int i = 0; i < b.motions; ++i)
            pushed.push_back(NumberedMotion(b.first + i));
        for (int i = 0; i < b.keys; ++i)
            pushed.push_back(NumberedKey(i));
        for (std::size_t i = pushed.size() - static_cast<std::size_t>(b.motions + b.keys);
             i < pushed.size(); ++i)
            Offer(pushed[i]);
        in.Poll();
        if (Queued() + 1 < b.motions + b.keys) {  // some were turned away
            EXPECT_EQ(StateOf(in), TakenInTurn(pushed)) << "after the burst's first Poll";
        }
        for (int polls = 0; Queued() > 0 && polls < 300; ++polls)
            in.Poll();
        in.Poll();  // finds nothing new: a backlog is over
        EXPECT_EQ(StateOf(in), TakenInTurn(pushed)) << "once the queue is empty";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pointer, testing::ValuesIn(kPointerCases), CaseName());

// SDL ends each poll cycle with a mark, and does not pump again while it is
// queued, so input would wait behind it. The filter turns it away: every
// Poll sees what came since the last one.
TEST_F(InputQueue, EachPollTakesWhatArrivedSinceTheLast) {
    for (int i = 1; i <= 3; ++i) {
        Push(NumberedMotion(i));
        in.Poll();
        EXPECT_EQ(StateOf(in), (State{i, 0, false}));
    }
    EXPECT_EQ(Queued(), 0);
}

// Input arriving between polls faster than one event a poll, as from a
// fast mouse, a held key or a hostile X client: the queue stops growing at
// the backlog, from then on the pointer is where the latest motion put it
// after every poll, and a quit that follows is seen at the next poll.
struct Arrival {
    const char* name;
    int perPoll;  // events arriving before each poll
    int polls;
    SDL_Event (*make)(int);
};

void PrintTo(const Arrival& a, std::ostream* os) { *os << a.name; }

const Arrival kArrivals[] = {
    {"GamingMouse", 2, 500, NumberedMotion}, {"KeyPressAndRelease", 2, 500, NumberedKey},
    {"FastMouse", 50, 200, NumberedMotion},  {"KeyFlood", 50, 200, NumberedKey},
    {"EveryKind", 500, 100, AnyKind},
};

class ArrivingInput : public InputQueue, public testing::WithParamInterface<Arrival> {};

TEST_P(ArrivingInput, NeverPilesUpAndTheQuitFollowsAtOnce) {
    const Arrival& a = GetParam();
    std::vector<SDL_Event> pushed;
    for (int poll = 0; poll < a.polls; ++poll) {
        for (int k = 0; k < a.perPoll; ++k) {
            pushed.push_back(a.make(static_cast<int>(pushed.size())));
            ASSERT_GE(SDL_PushEvent(&pushed.back()), 0) << "SDL's queue filled";
        }
        ASSERT_LE(Queued(), Input::BACKLOG);
        in.Poll();
        // By then the queue has overflowed, however few arrive a poll.
        if (poll >= Input::BACKLOG) {
            ASSERT_EQ(StateOf(in), TakenInTurn(pushed)) << "after poll " << poll;
        }
    }
    SDL_Event quit = Decoy(SDL_QUIT);
    ASSERT_GE(SDL_PushEvent(&quit), 0);
    in.Poll();
    EXPECT_TRUE(in.QuitRequested());
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrivingInput, testing::ValuesIn(kArrivals), CaseName());

// A quit that SDL cannot queue, its queue full of events let in without the
// filter, is seen all the same.
TEST_F(InputQueue, AQuitSdlCannotQueueIsStillSeen) {
    constexpr int SDL_QUEUE_LIMIT = 65535;
    std::vector<SDL_Event> keys(SDL_QUEUE_LIMIT, Decoy(SDL_KEYDOWN));
    ASSERT_EQ(SDL_PeepEvents(keys.data(), SDL_QUEUE_LIMIT, SDL_ADDEVENT, 0, 0), SDL_QUEUE_LIMIT);
    SDL_Event quit = Decoy(SDL_QUIT);
    ASSERT_LT(SDL_PushEvent(&quit), 0) << "SDL queued it";

    in.Poll();
    EXPECT_TRUE(in.QuitRequested());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// A close of the window is a quit: through SDL's own quit event, which SDL
// sends after the close unless SDL_QUIT_ON_LAST_WINDOW_CLOSE says not to, and
// then through the close itself. Either way it takes its turn.
struct CloseHint {
    const char* name;
    const char* hint;  // null: unset
    bool closeQuits;
};

void PrintTo(const CloseHint& c, std::ostream* os) { *os << c.name; }

const CloseHint kCloseHints[] = {
    {"Unset", nullptr, false},
    {"On", "1", false},
    {"Off", "0", true},
};

class WindowClose : public InputQueue, public testing::WithParamInterface<CloseHint> {};

TEST_P(WindowClose, EndsTheProgramWhateverTheHintSays) {
    const CloseHint& c = GetParam();
    if (c.hint != nullptr) SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, c.hint);
    Push(Decoy(SDL_KEYDOWN));
    Push(Window(SDL_WINDOWEVENT_CLOSE));
    if (!c.closeQuits) Push(Decoy(SDL_QUIT));  // as SDL follows it

    for (int poll = 1; poll <= 3; ++poll) {
        in.Poll();
        EXPECT_EQ(in.QuitRequested(), poll >= (c.closeQuits ? 2 : 3)) << "after poll " << poll;
    }
    SDL_ResetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowClose, testing::ValuesIn(kCloseHints), CaseName());

}  // namespace
