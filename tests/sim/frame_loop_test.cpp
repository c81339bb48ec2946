// Tests of the frame loop with real SDL events on the offscreen driver: one
// event taken per turn, the turn that takes the quit request still sweeping,
// the loop left before it draws again, and what the canvas and the renderer
// hold at both ends of a run, and a flood of mouse motion ahead of a quit.
// Events are pushed into SDL's own queue ahead of the run, so every count
// here is exact.
//
// The event floods that SDL's queue allows run tens of thousands of frames,
// minutes in the sanitizer build, so they are disabled here; run them with
// --gtest_also_run_disabled_tests --gtest_filter='*Flood*'.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "Color.h"
#include "Input.h"
#include "Screen.h"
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

// SDL_PushEvent's own result: 1 when queued, negative when refused.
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

    // The program's start-up from its canvas on, with an empty event queue:
    // SDL queues window events of its own as it creates the window, and the
    // tests count every event the loop takes.
    void Restart() {
        screen.Clear(Color());
        InitGrids();
        input = Input{};
        cur = 0;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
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
// frame shown is the grid after N sweeps. Key presses are never merged, so
// the floods of them keep that count too.
struct QueueAhead {
    const char* name;
    int events;
    SDL_Event (*make)(int);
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
    ASSERT_EQ(PushAll(q.events, q.make), q.events);
    ASSERT_EQ(Push(QuitEvent()), 1);

    const std::uint64_t frames = RunFrameLoop(cur, palette);
    EXPECT_EQ(frames, static_cast<std::uint64_t>(q.events) + 1);
    ExpectStateAfter(frames);
}

const QueueAhead QUEUES[] = {
    {"None", 0, Mixed}, {"One", 1, Mixed}, {"Seven", 7, Mixed}, {"Hundred", 100, Mixed}};
const QueueAhead FLOODS[] = {{"KeyPresses20000", 20000, Key}, {"KeyPresses60000", 60000, Key}};
const auto QUEUE_NAME = [](const testing::TestParamInfo<QueueAhead>& info) {
    return std::string(info.param.name);
};
INSTANTIATE_TEST_SUITE_P(FrameLoop, QuitBehindEventsTest, testing::ValuesIn(QUEUES), QUEUE_NAME);
INSTANTIATE_TEST_SUITE_P(DISABLED_Flood, QuitBehindEventsTest, testing::ValuesIn(FLOODS),
                         QUEUE_NAME);

// A flood of mouse motion far beyond what Input lets pile up, ahead of the
// quit: the motion is merged, so the loop ends within the bound's frames,
// with the pointer where the last motion put it.
TEST_F(FrameLoopTest, QuitBehindAMotionFloodEndsTheLoopSoon) {
    constexpr int FLOOD = 60000;
    ASSERT_EQ(PushAll(FLOOD, Motion), FLOOD);
    ASSERT_EQ(Push(QuitEvent()), 1);

    const std::uint64_t frames = RunFrameLoop(cur, palette);
    EXPECT_LE(frames, static_cast<std::uint64_t>(Input::MOTION_BACKLOG) + 1);
    EXPECT_EQ(input.mouseX, Motion(FLOOD - 1).motion.x);
    EXPECT_EQ(input.mouseY, Motion(FLOOD - 1).motion.y);
    const checks::ReferencePile pile(frames);
    EXPECT_EQ(GridDifference(grids[cur], pile.Now()), "");
}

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
// included. Merging the motion in it makes room again.
TEST_F(FrameLoopTest, EventsPastTheQueueLimitAreRefusedUntilMotionIsMerged) {
    EXPECT_EQ(PushAll(SDL_QUEUE_LIMIT, Mixed), SDL_QUEUE_LIMIT);
    EXPECT_LT(Push(Motion(1)), 0);
    EXPECT_LT(Push(QuitEvent()), 0);

    input.Poll();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 0);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION), 0);
    // The pointer is where the last motion accepted put it, not the refused one.
    const int lastMotion = (SDL_QUEUE_LIMIT - 1) / 3 * 3;
    EXPECT_EQ(input.mouseX, Motion(lastMotion).motion.x);
    EXPECT_EQ(input.mouseY, Motion(lastMotion).motion.y);
    EXPECT_EQ(Push(QuitEvent()), 1);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The same through the loop: the quit as the last event a queue of key
// presses accepts, and everything pushed after it refused. Disabled with the
// floods above.
TEST_F(FrameLoopTest, DISABLED_FloodQuitAsTheLastEventTheQueueAccepts) {
    ASSERT_EQ(PushAll(SDL_QUEUE_LIMIT - 1, Key), SDL_QUEUE_LIMIT - 1);
    ASSERT_EQ(Push(QuitEvent()), 1);
    EXPECT_EQ(PushAll(100, Key), 0);

    EXPECT_EQ(RunFrameLoop(cur, palette), static_cast<std::uint64_t>(SDL_QUEUE_LIMIT));

    const checks::ReferencePile pile(SDL_QUEUE_LIMIT);
    EXPECT_EQ(GridDifference(grids[cur], pile.Now()), "");
    EXPECT_EQ(PixelDifference(screen.pixels, checks::ReferenceDraw(pile.Before(), palette).data()),
              "");
}

}  // namespace
