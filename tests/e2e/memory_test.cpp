// Memory checks of the real program, end to end: a run of a few hundred
// frames in an X window, ended by a close request through the program's
// normal quit path, under valgrind's memcheck and under the sanitizers, must
// show no invalid access and leave nothing of the program's own allocated.
// What the GL stack beneath SDL keeps is its own, let pass by library name
// (tests/valgrind.supp, tests/lsan.supp), but nothing allocated by SDL's own
// code, so that a leak the program causes through SDL is reported too; the
// leak probe shows that the same checks do catch a block the program itself
// loses or keeps.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

using std::chrono::seconds;

constexpr int FRAMES = 300;

// Under valgrind the program shows about two frames a second, so the run in
// every test pass is kept shorter; CORVALA_VALGRIND_FRAMES asks for more.
// On a loaded machine fewer may come within the run's time: the frames that
// came are what is checked, at least a few, so that every step of the loop,
// start-up and the quit ran under memcheck.
constexpr int VALGRIND_FRAMES_AT_LEAST = 5;
constexpr seconds VALGRIND_RUN(180);

int ValgrindFrames() {
    const char* frames = std::getenv("CORVALA_VALGRIND_FRAMES");
    return frames != nullptr ? std::atoi(frames) : 60;
}

// Every block still allocated at exit is reported, reachable ones included,
// and any report makes the exit status 99; -q leaves nothing else on
// standard error. The GL driver's stacks run deep below the program.
Launch UnderValgrind(Launch launch) {
    launch.args.insert(
        launch.args.begin(),
        {"-q", "--error-exitcode=99", "--leak-check=full", "--show-leak-kinds=all",
         "--errors-for-leak-kinds=all", "--num-callers=50",
         // SDL's D-Bus may fork a helper; its exit is not the program's.
         "--child-silent-after-fork=yes", "--suppressions=" VALGRIND_SUPPRESSIONS, launch.path});
    launch.path = VALGRIND;
    // SDL unloads the GL driver at SDL_Quit, after which valgrind no longer
    // knows which library the driver's own blocks came from and could only
    // let them pass with everything else below SDL. Preloaded, the driver
    // stays mapped and its blocks keep their library's name.
    if (VALGRIND_PRELOAD[0] != '\0') launch.env["LD_PRELOAD"] = VALGRIND_PRELOAD;
    return launch;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// valgrind's loss records in `report`, each with its stack.
std::vector<std::string> LossRecords(const std::string& report) {
    std::vector<std::string> records;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" in loss record ") != std::string::npos) {
            records.emplace_back();
        } else if (records.empty() || (line.find("    at ") == std::string::npos &&
                                       line.find("    by ") == std::string::npos)) {
            continue;
        }
        records.back() += line + "\n";
    }
    return records;
}

class Memory : public EndToEnd {
protected:
    void SetUp() override {
        if (access(VALGRIND, X_OK) != 0) GTEST_SKIP() << "valgrind is not installed";
        EndToEnd::SetUp();
    }
};

TEST_F(Memory, ValgrindFindsNothingOfTheProgramsOwn) {
    ASSERT_TRUE(corvala.Start(UnderValgrind(PlainCorvala()))) << corvala.error;
    Window window = None;
    const int asked = ValgrindFrames();
    const seconds run = std::max(VALGRIND_RUN, seconds(60) + asked * seconds(2));
    const int frames = LatestStage(window, asked, run);
    RecordProperty("frames", frames);
    ASSERT_GE(frames, VALGRIND_FRAMES_AT_LEAST)
        << "fewer than " << VALGRIND_FRAMES_AT_LEAST << " frames under valgrind in " << run.count()
        << " s";
    display.RequestClose(window);
    display.Sync();
    ExpectQuietExit(corvala.Finish(seconds(120)));
}

TEST_F(Memory, ValgrindCatchesABlockTheProgramLosesOrKeeps) {
    Launch probe = PlainCorvala();
    probe.path = PLAIN_LEAK_PROBE;
    ASSERT_TRUE(corvala.Start(UnderValgrind(probe))) << corvala.error;
    const Outcome end = corvala.Finish(seconds(120));
    EXPECT_EQ(end.status, 99) << end.err;
    // The blocks of the probe's own and the surface it lost through SDL, each
    // record with its frame, and nothing of the libraries' beneath.
    const std::vector<std::string> records = LossRecords(end.err);
    EXPECT_EQ(Count(end.err, "are definitely lost in loss record"), 2u)
        << "the buffer and the surface lost through SDL, each lost:\n"
        << end.err;
    for (const char* frame : {"LoseABuffer", "KeepABuffer", "LoseASurface"}) {
        EXPECT_NE(end.err.find(frame), std::string::npos) << "no record names " << frame << ":\n"
                                                          << end.err;
    }
    for (const std::string& record : records) {
        EXPECT_TRUE(record.find("LoseABuffer") != std::string::npos ||
                    record.find("KeepABuffer") != std::string::npos ||
                    record.find("LoseASurface") != std::string::npos)
            << "a record of a block that is not the probe's:\n"
            << record;
    }
}

#if defined(__SANITIZE_ADDRESS__)

// The same run on the program of this build: under the sanitizers a leak or
// an invalid access at any point would be on standard error.
TEST_F(EndToEnd, SanitizersFindNothingInAFewHundredFrames) {
    const Window window = StartAndStopAt(Corvala(), SWEEP, FRAMES);
    ASSERT_NE(window, None);
    display.RequestClose(window);
    display.Sync();
    ExpectCleanEnd();
}

// LeakSanitizer reports blocks nothing points to; the one the probe keeps in
// a global is valgrind's to find.
TEST_F(EndToEnd, LeakSanitizerCatchesABlockTheProgramLoses) {
    Launch probe = Corvala();
    probe.path = LEAK_PROBE;
    probe.traced = false;
    ASSERT_TRUE(corvala.Start(probe)) << corvala.error;
    const Outcome end = corvala.Finish(seconds(60));
    EXPECT_NE(end.status, 0);
    EXPECT_EQ(Count(end.err, "ERROR: LeakSanitizer: detected memory leaks"), 1u) << end.err;
    // The buffer, and the surface with its format, allocated inside SDL.
    EXPECT_EQ(Count(end.err, "Direct leak of"), 2u)
        << "the buffer and the surface lost through SDL, each a direct leak:\n"
        << end.err;
    EXPECT_NE(end.err.find("LoseABuffer"), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("libSDL2"), std::string::npos) << end.err;
}

#endif

}  // namespace
