// The end-to-end fixture; see e2e_fixture.h.
#include "e2e_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "Input.h"
#include "pile_frames.h"

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

long Ms(Clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(d).count());
}

// A run whose filter selects no test would pass, having tested nothing: so
// would a filter naming the soak's long floods without their DISABLED_
// prefix or without --gtest_also_run_disabled_tests. It fails instead.
class NoTestFails : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        if (unit.test_to_run_count() > 0) return;
        std::fprintf(stderr,
                     "no test matches the filter; disabled ones (DISABLED_...) run only "
                     "with --gtest_also_run_disabled_tests\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
};

const bool NO_TEST_FAILS = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new NoTestFails);
    return true;
}();

}  // namespace

void EndToEnd::SetUp() { ASSERT_TRUE(display.Start()) << display.error; }

Launch EndToEnd::Corvala(std::vector<std::string> args) const {
    Launch launch{CORVALA_BINARY, std::move(args), CurrentEnvironment(), true};
    launch.env["SDL_VIDEODRIVER"] = "x11";
    launch.env["DISPLAY"] = display.Name();
    return launch;
}

Launch EndToEnd::PlainCorvala() const {
    Launch launch = Corvala();
    launch.path = CORVALA_PLAIN_BINARY;
    launch.traced = false;
    for (const char* name : {"LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        launch.env.erase(name);
    }
    return launch;
}

Launch EndToEnd::Recorded(Launch launch) {
    quitRecord = testing::TempDir() + "corvala-quit-" + std::to_string(getpid());
    std::remove(quitRecord.c_str());
    // After the sanitizer runtime, which must come first.
    std::string& preload = launch.env["LD_PRELOAD"];
    preload += (preload.empty() ? "" : " ") + std::string(QUIT_RECORD);
    launch.env["CORVALA_QUIT_RECORD"] = quitRecord;
    return launch;
}

Window EndToEnd::StartAndStopAt(const Launch& launch, const char* symbol, int calls) {
    if (!corvala.Start(launch)) {
        ADD_FAILURE() << corvala.error;
        return None;
    }
    if (!corvala.RunToCall(symbol, calls, START_LIMIT)) {
        ADD_FAILURE() << "never reached " << symbol << ": " << corvala.error << "\n"
                      << corvala.Finish(END_LIMIT).err;
        return None;
    }
    const Window window = display.Find(TITLE);
    EXPECT_NE(window, None) << "no window titled " << TITLE;
    return window;
}

// With the program stopped, its picture can only still change by drawing it
// had sent before the stop and the server has yet to do, so the test looks
// again until the picture is the wanted one: on a loaded machine the server
// may take a while to get to it.
void EndToEnd::ExpectPicture(Window window, const std::vector<std::uint32_t>& want, int scale) {
    const auto differences = [&] {
        std::string fault;
        const std::vector<std::uint32_t> canvas = Unscaled(display.Picture(window), scale, fault);
        return fault.empty() ? Differences(canvas, want) : fault;
    };
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    std::string found = differences();
    while (!found.empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
        found = differences();
    }
    if (!found.empty()) ADD_FAILURE() << "after 10 s: " << found;
}

int EndToEnd::WaitForStage(Window& window, int sweeps, milliseconds limit, int scale) {
    const int seen = LatestStage(window, sweeps, limit, scale);
    if (seen < 0 || seen >= sweeps) return seen;
    ADD_FAILURE() << "the pile was not " << sweeps << " sweeps on in time; last seen at " << seen;
    return -1;
}

int EndToEnd::LatestStage(Window& window, int sweeps, milliseconds limit, int scale) {
    constexpr std::size_t CENTRE = GRID_SIZE / 2 * (GRID_SIZE + 1);
    constexpr std::uint32_t WHITE = 0xFFFFFFFF;
    PileFrames pile;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && corvala.Running()) {
        // Looked up every time: SDL replaces the window it first opens when
        // it sets up the GL renderer.
        window = display.Find(TITLE);
        std::string notYet;
        const std::vector<std::uint32_t> picture =
            window != None ? Unscaled(display.Picture(window), scale, notYet)
                           : std::vector<std::uint32_t>();
        // Until the first frame is presented the window holds whatever the
        // server put there; every frame has a white centre, as the centre
        // cell keeps more than three grains far longer than any test runs.
        if (picture.size() > CENTRE && picture[CENTRE] == WHITE) {
            // The program goes on while the reference catches up, so the
            // stage shown may be some way beyond the one looked for.
            if (!pile.SweepUntilShown(picture, sweeps + 2000)) {
                ADD_FAILURE() << "the window shows no stage of the pile from sweep "
                              << pile.Sweeps() << " on";
                return -1;
            }
            if (pile.Sweeps() >= sweeps) return pile.Sweeps();
        }
        std::this_thread::sleep_for(milliseconds(200));
    }
    return pile.Sweeps();
}

void EndToEnd::ExpectQuietExit(const Outcome& end) {
    EXPECT_FALSE(end.timedOut) << "still running after the close request";
    EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(end.err, "");
}

void EndToEnd::ExpectCleanEnd(const std::function<void()>& meanwhile, milliseconds limit) {
    const Clock::time_point asked = Clock::now();
    Outcome end;
    if (meanwhile) {
        // The child is waited for on a thread of its own, and this one is
        // left only `meanwhile`, which does not touch it.
        std::future<Outcome> waited =
            std::async(std::launch::async, [this] { return corvala.Finish(END_LIMIT); });
        while (waited.wait_for(milliseconds(0)) != std::future_status::ready) {
            meanwhile();
        }
        end = waited.get();
    } else {
        end = corvala.Finish(END_LIMIT);
    }
    ExpectQuietExit(end);
    const long took = Ms(Clock::now() - asked);
    RecordProperty("end_ms", std::to_string(took));
    std::ostringstream story;
    story << "ended " << took << " ms after it was asked to";
    // A program killed at END_LIMIT leaves no record.
    if (!quitRecord.empty() && !end.timedOut) {
        // frames presented in all, and when SDL produced the quit: after how
        // many frames, and when; when the process exited (monotonic ns).
        long frames = 0;
        long quitFrame = -1;
        long long quitAt = 0;
        long long endAt = 0;
        std::ifstream record(quitRecord);
        if (!(record >> frames >> quitFrame >> quitAt >> endAt)) {
            ADD_FAILURE() << "the quit recorder left no record in " << quitRecord;
        } else if (quitFrame < 0) {
            ADD_FAILURE() << "no quit event went through the program's filter; " << story.str();
        } else {
            const long long askedAt =
                std::chrono::duration_cast<std::chrono::nanoseconds>(asked.time_since_epoch())
                    .count();
            const long after = frames - quitFrame;
            story << ": SDL produced the quit " << (quitAt - askedAt) / 1000000
                  << " ms after the ask, behind what came before it; the loop ran " << after
                  << " frames more and the program ended " << (endAt - quitAt) / 1000000
                  << " ms after the quit";
            RecordProperty("quit_read_ms", std::to_string((quitAt - askedAt) / 1000000));
            RecordProperty("frames_after_quit", std::to_string(after));
            EXPECT_LE(after, Input::BACKLOG + 1) << story.str();
        }
    }
    if (!quitRecord.empty()) std::remove(quitRecord.c_str());
    if (limit.count() > 0) {
        EXPECT_LE(took, static_cast<long>(limit.count()))
            << story.str() << " (given " << limit.count() << " ms)";
    }
}
