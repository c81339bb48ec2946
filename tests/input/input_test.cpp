// Input against SDL's real event queue: one event taken per Poll in queue
// order, quit seen after exactly the events ahead of it, absolute mouse
// positions, every other event consumed without effect, a backlog of mouse
// motion merged, and the pause.
//
// Events are pushed with SDL_PushEvent onto a queue emptied first, with SDL's
// video running as in the program (offscreen, no window, so nothing else
// arrives), and what is left is counted with SDL_PeepEvents. Each test pushes
// all its events before polling, as SDL's own pump delivers them: once a poll
// has emptied the queue, SDL ends its poll cycle with one poll that takes
// nothing, even if an event was pushed meanwhile. Each test uses a fresh
// Input of its own; the global `input` is only looked at.
#include "Input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        ASSERT_EQ(Queued(), 0);
    }
    void TearDown() override { SDL_Quit(); }

    static void Push(SDL_Event event) { ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError(); }
    static int Queued() {
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    Input in;
};

TEST(InputStart, IsMouseAtOriginAndNoQuit) {
    Input fresh;
    for (const Input* i : {&fresh, &input}) {
        SCOPED_TRACE(i == &input ? "the global" : "a fresh one");
        EXPECT_EQ(StateOf(*i), (State{0, 0, false}));
    }
}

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
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
        EXPECT_EQ(StateOf(in), (State{0, 0, false}));
    }
}

class QuitBehind : public InputQueue, public testing::WithParamInterface<int> {};

// With N other events ahead of it, quit is seen after N + 1 polls, not N.
TEST_P(QuitBehind, IsSeenAfterOnePollMoreThanTheEventsAheadOfIt) {
    const int ahead = GetParam();
    const SDL_Event fillers[] = {Motion(5, 6), Decoy(SDL_KEYDOWN), Window(SDL_WINDOWEVENT_CLOSE),
                                 Decoy(SDL_MOUSEBUTTONUP)};
    for (int i = 0; i < ahead; ++i)
        Push(fillers[i % std::size(fillers)]);
    Push(Decoy(SDL_QUIT));

    for (int i = 0; i < ahead; ++i) {
        in.Poll();
        ASSERT_FALSE(in.QuitRequested()) << "after " << i + 1 << " polls";
    }
    EXPECT_EQ(Queued(), 1);
    in.Poll();
    EXPECT_TRUE(in.QuitRequested());
    EXPECT_EQ(Queued(), 0);
}

// Up to MOTION_BACKLOG events queued behind the one taken, motion among
// them, are all taken in turn.
INSTANTIATE_TEST_SUITE_P(EventsAhead, QuitBehind,
                         testing::Values(0, 1, 2, 5, 40, 1000, Input::MOTION_BACKLOG));

// More than MOTION_BACKLOG motion events queued behind the one a Poll takes,
// all arrived at once:
// that Poll also cuts every motion event out of the queue, wherever it
// stood, keeping the position of the last one, and leaves every other event
// queued in order. Key presses stand for the others, numbered in their
// windowID.
struct Backlog {
    const char* name;
    int motions;           // motion events, the first of them first in the queue
    int keys;              // key presses, one after each of the first motions
    int motionsAfterQuit;  // more motion behind the quit request
};

void PrintTo(const Backlog& b, std::ostream* os) { *os << b.name; }

const Backlog kBacklogs[] = {
    {"JustOverTheBound", Input::MOTION_BACKLOG + 2, 0, 0},
    {"FarOverTheBound", 60000, 0, 0},
    {"AmongKeyPresses", 30000, 30000, 0},
    {"WithAFewKeyPresses", 5000, 10, 0},
    {"AlsoBehindTheQuit", 20000, 0, 5000},
};

SDL_Event NumberedMotion(int i) { return Motion(i % 1000, i / 1000); }

SDL_Event NumberedKey(int i) {
    SDL_Event event = Decoy(SDL_KEYDOWN);
    event.key.windowID = static_cast<Uint32>(i);
    return event;
}

class MotionBacklog : public InputQueue, public testing::WithParamInterface<Backlog> {};

TEST_P(MotionBacklog, IsMergedIntoTheLastPositionAndNothingElseIsLost) {
    const Backlog& b = GetParam();
    for (int i = 0; i < std::max(b.motions, b.keys); ++i) {
        if (i < b.motions) Push(NumberedMotion(i));
        if (i < b.keys) Push(NumberedKey(i));
    }
    Push(Decoy(SDL_QUIT));
    for (int i = 0; i < b.motionsAfterQuit; ++i)
        Push(NumberedMotion(b.motions + i));
    const SDL_Event last = NumberedMotion(b.motions + b.motionsAfterQuit - 1);
    const State merged{last.motion.x, last.motion.y, false};

    in.Poll();
    EXPECT_EQ(StateOf(in), merged);
    std::vector<SDL_Event> left(static_cast<std::size_t>(Queued()));
    ASSERT_EQ(SDL_PeepEvents(left.data(), static_cast<int>(left.size()), SDL_PEEKEVENT,
                             SDL_FIRSTEVENT, SDL_LASTEVENT),
              b.keys + 1);
    for (int i = 0; i < b.keys; ++i) {
        ASSERT_EQ(left[i].type, SDL_KEYDOWN) << "event " << i;
        ASSERT_EQ(left[i].key.windowID, static_cast<Uint32>(i)) << "event " << i;
    }
    EXPECT_EQ(left.back().type, SDL_QUIT);

    for (int i = 0; i <= b.keys; ++i)
        in.Poll();
    EXPECT_EQ(StateOf(in), (State{merged.mouseX, merged.mouseY, true}));
    EXPECT_EQ(Queued(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotionBacklog, testing::ValuesIn(kBacklogs),
                         [](const testing::TestParamInfo<Backlog>& info) {
                             return std::string(info.param.name);
                         });

// Motion that keeps arriving faster than one event a poll, as from a fast
// mouse, behind a burst or not: it is merged as soon as more than
// LATE_MOTION of it has arrived while older motion still waited, so a quit
// that follows waits a few dozen polls at most, and the pointer ends where
// the last motion put it.
struct Arrival {
    const char* name;
    int burst;    // motion queued at once before the first poll
    int perPoll;  // motion arriving before each poll
    int polls;
};

void PrintTo(const Arrival& a, std::ostream* os) { *os << a.name; }

const Arrival kArrivals[] = {
    {"FastMouse", 0, 5, 2000},
    {"GamingMouse", 0, 2, 2000},
    {"BehindABurst", 1000, 3, 1000},
    {"FloodBehindAFlood", 30000, 50, 200},
};

class ArrivingMotion : public InputQueue, public testing::WithParamInterface<Arrival> {};

TEST_P(ArrivingMotion, IsMergedSoonAndTheQuitFollowsPromptly) {
    const Arrival& a = GetParam();
    int sent = 0;
    for (; sent < a.burst; ++sent)
        Push(NumberedMotion(sent));
    for (int poll = 0; poll < a.polls; ++poll) {
        for (int k = 0; k < a.perPoll; ++k)
            Push(NumberedMotion(sent++));
        in.Poll();
    }
    Push(Decoy(SDL_QUIT));

    const int promptly = Input::LATE_MOTION + 2 * a.perPoll + 1;
    int polls = 0;
    while (!in.QuitRequested() && polls <= promptly) {
        in.Poll();
        ++polls;
    }
    EXPECT_LE(polls, promptly);
    const SDL_Event last = NumberedMotion(sent - 1);
    EXPECT_EQ(StateOf(in), (State{last.motion.x, last.motion.y, true}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrivingMotion, testing::ValuesIn(kArrivals),
                         [](const testing::TestParamInfo<Arrival>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
