// Tests of the frame loop with real SDL events on the offscreen driver: one
// event taken per turn, the turn that takes the quit request still sweeping,
// the loop left before it draws again, and what the canvas and the renderer
// hold at both ends of a run; behind a backlog or a flood of any kind, and
// on a queue that SDL has filled, the quit ending the loop at once. Events
// are pushed into SDL's own queue ahead of the run, so every count here is
// exact.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Color.h"
#include "Input.h"
#include "Screen.h"
#include "case_name.h"
#include "field.h"
#include "frame_loop.h"
#include "grid_checks.h"
#include "reference_field.h"

namespace {

using checks::GridDifference;
using checks::PixelDifference;

constexpr int MID = GRID_SIZE / 2;

// The most events SDL 2 keeps queued; a push beyond it is refused.
constexpr int SDL_QUEUE_LIMIT = 65535;

SDL_Event Motion(int i) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = i % GRID_SIZE;
    event.motion.y = (7 * i + 3) % GRID_SIZE;
    event.motion.xrel = 1;
    return event;
}

SDL_Event Key(int i) {
    SDL_Event event{};
    event.type = i % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = i % 2 == 0 ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i % 26);
    event.key.keysym.sym = SDLK_a + i % 26;
    return event;
}

SDL_Event WindowEvent(int i) {
    static const Uint8 kinds[] = {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_MOVED,
                                  SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_ENTER};
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(screen.window);
    event.window.event = kinds[i % 4];
    return event;
}

// Motion, key and window events in turn.
SDL_Event Mixed(int i) {
    switch (i % 3) {
        case 0:
            return Motion(i);
        case 1:
            return Key(i);
        default:
            return WindowEvent(i);
    }
}

SDL_Event QuitEvent() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// SDL_PushEvent's own result: 1 when queued, 0 when Input's filter turned
// it away, negative when SDL refused it.
int Push(SDL_Event event) { return SDL_PushEvent(&event); }

// Pushes make(0) .. make(n - 1); returns how many SDL accepted.
int PushAll(int n, SDL_Event (*make)(int)) {
    int accepted = 0;
    for (int i = 0; i < n; ++i) {
        accepted += Push(make(i)) == 1;
    }
    return accepted;
}

class FrameLoopTest : public testing::Test {
protected:
    void SetUp() override {
        screen.Open("Corvala", GRID_SIZE, GRID_SIZE);
        screen.CreateCanvas();
        Restart();
    }

    void TearDown() override { screen.Close(); }

    // The program's start-up from its canvas on, with an empty event queue
    // (Input::Open empties it): SDL queues window events of its own as it
    // creates the window, and the tests count every event the loop takes.
    void Restart() {
        screen.Clear(Color());
        InitGrids();
        input = Input{};
        cur = 0;
        SDL_PumpEvents();
        input.Open();
    }

    // The renderer's picture, which after a present is the frame presented.
    checks::Pixels Shown() {
        checks::Pixels shown = checks::NewPixels();
        EXPECT_EQ(SDL_RenderReadPixels(screen.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                       shown.data(), GRID_SIZE * sizeof(Color)),
                  0)
            << SDL_GetError();
        return shown;
    }

    const Palette palette = MakePalette();
    int cur = 0;
};

TEST_F(FrameLoopTest, FirstFrameShowsTheUntouchedPile) {
    EXPECT_EQ(RunFrame(cur, palette), 1);

    checks::Pixels expected(GRID_SIZE * GRID_SIZE, Color(0, 0, 255));
    expected[MID + MID * GRID_SIZE] = Color(255, 255, 255);
    EXPECT_EQ(PixelDifference(Shown().data(), expected.data()), "");
    EXPECT_EQ(PixelDifference(screen.pixels, expected.data()), "");
}

// N events, then the quit: N turns take one event each, the next takes the
// quit and still sweeps, and the check that opens the turn after it leaves
// the loop before drawing. So N + 1 frames and N + 1 sweeps, and the last
// frame shown is the grid after N sweeps. That holds up to Input::BACKLOG
// events ahead; behind more, of any kind, the quit overtakes them, and the
// first turn takes it: one frame, one sweep, the pointer where the last
// motion put it.
struct QueueAhead {
    const char* name;
    int events;
    SDL_Event (*make)(int);
    std::uint64_t frames;
};

void PrintTo(const QueueAhead& q, std::ostream* os) { *os << q.name; }

class QuitBehindEventsTest : public FrameLoopTest, public testing::WithParamInterface<QueueAhead> {
protected:
    // The grid after `sweeps` sweeps is current, and the last frame drawn
    // and shown is the one before it.
    void ExpectStateAfter(std::uint64_t sweeps) {
        const checks::ReferencePile pile(sweeps);
        EXPECT_EQ(cur, static_cast<int>(sweeps % 2));
        EXPECT_EQ(GridDifference(grids[cur], pile.Now()), "");
        const checks::Pixels lastFrame = checks::ReferenceDraw(pile.Before(), palette);
        ASSERT_NE(
            PixelDifference(lastFrame.data(), checks::ReferenceDraw(pile.Now(), palette).data()),
            "")
            << "frames " << sweeps << " and " << sweeps + 1
            << " look alike, so this case proves nothing";
        EXPECT_EQ(PixelDifference(screen.pixels, lastFrame.data()), "");
        EXPECT_EQ(PixelDifference(Shown().data(), lastFrame.data()), "");
    }
};

TEST_P(QuitBehindEventsTest, TakesOneEventPerTurnAndStopsBeforeDrawingAgain) {
    const QueueAhead& q = GetParam();
    int lastMotion = -1;
    for (int i = 0; i < q.events; ++i) {
        const SDL_Event event = q.make(i);
        ASSERT_GE(Push(event), 0) << "SDL's queue filled at event " << i;
        if (event.type == SDL_MOUSEMOTION) lastMotion = i;
    }
    ASSERT_GE(Push(QuitEvent()), 0);

    const std::uint64_t frames = RunFrameLoop(cur, palette);
    EXPECT_EQ(frames, q.frames);
    ExpectStateAfter(frames);
    const SDL_Event last = lastMotion >= 0 ? q.make(lastMotion) : SDL_Event{};
    EXPECT_EQ(input.mouseX, lastMotion >= 0 ? last.motion.x : 0);
    EXPECT_EQ(input.mouseY, lastMotion >= 0 ? last.motion.y : 0);
}

constexpr std::uint64_t IN_TURN = Input::BACKLOG + 1;
const QueueAhead QUEUES[] = {
    {"None", 0, Mixed, 1},
    {"One", 1, Mixed, 2},
    {"Seven", 7, Mixed, 8},
    {"TheBacklog", Input::BACKLOG, Mixed, IN_TURN},
    {"OverTheBacklog", Input::BACKLOG + 1, Mixed, 1},
    {"KeyPresses60000", 60000, Key, 1},
    {"Motion60000", 60000, Motion, 1},
    {"Mixed200000", 200000, Mixed, 1},
};
INSTANTIATE_TEST_SUITE_P(FrameLoop, QuitBehindEventsTest, testing::ValuesIn(QUEUES), CaseName());

TEST_F(FrameLoopTest, MouseMotionChangesNothingShown) {
    constexpr int N = 25;
    ASSERT_EQ(PushAll(N, Key), N);
    ASSERT_EQ(Push(QuitEvent()), 1);
    const std::uint64_t keyFrames = RunFrameLoop(cur, palette);
    EXPECT_EQ(keyFrames, static_cast<std::uint64_t>(N) + 1);
    const int keyCur = cur;
    const auto keyGrid = checks::NewGrid();
    checks::Copy(grids[cur], keyGrid->cells);
    const checks::Pixels keyCanvas(screen.pixels, screen.pixels + GRID_SIZE * GRID_SIZE);
    const checks::Pixels keyShown = Shown();

    Restart();
    ASSERT_EQ(PushAll(N, Motion), N);
    ASSERT_EQ(Push(QuitEvent()), 1);
    EXPECT_EQ(RunFrameLoop(cur, palette), keyFrames);
    EXPECT_EQ(cur, keyCur);
    EXPECT_EQ(GridDifference(grids[cur], keyGrid->cells), "");
    EXPECT_EQ(PixelDifference(screen.pixels, keyCanvas.data()), "");
    EXPECT_EQ(PixelDifference(Shown().data(), keyShown.data()), "");
    // The motions were taken, not skipped: the pointer is where the last one put it.
    EXPECT_EQ(input.mouseX, Motion(N - 1).motion.x);
    EXPECT_EQ(input.mouseY, Motion(N - 1).motion.y);
}

// SDL refuses a push onto a full queue and drops the event, the quit
// included. Filled with events let in without Input's filter, the queue
// refuses the quit; the loop still ends after one turn.
TEST_F(FrameLoopTest, AQuitRefusedByAFullQueueEndsTheLoop) {
    std::vector<SDL_Event> keys;
    for (int i = 0; i < SDL_QUEUE_LIMIT; ++i)
        keys.push_back(Key(i));
    ASSERT_EQ(SDL_PeepEvents(keys.data(), SDL_QUEUE_LIMIT, SDL_ADDEVENT, 0, 0), SDL_QUEUE_LIMIT);
    EXPECT_LT(Push(QuitEvent()), 0);

    EXPECT_EQ(RunFrameLoop(cur, palette), 1u);
    const checks::ReferencePile pile(1);
    EXPECT_EQ(GridDifference(grids[cur], pile.Now()), "");
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
