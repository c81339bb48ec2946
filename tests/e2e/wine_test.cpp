// End-to-end runs of the Windows build, straight from its zip, under Wine in
// a real X11 window: that it is a GUI program, its error line on redirected
// standard output, its window, a picture of the pile, and its end on a close
// request. Each test process unpacks the zip and makes a fresh Wine prefix.
//
// Wine cannot stop the program on an exact frame, so a picture taken while
// it runs is matched by sweeping the reference pile until the two agree.
// Wine shows how the program behaves on Windows, never how fast it runs.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "pile_frames.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Wine's first start in a new prefix sets the prefix up, which takes a while.
constexpr milliseconds WINE_LIMIT = seconds(120);

Outcome RunToEnd(const Launch& launch, milliseconds limit) {
    ProgramRun run;
    if (!run.Start(launch)) {
        Outcome failed;
        failed.err = run.error;
        return failed;
    }
    return run.Finish(limit);
}

class WineRun : public EndToEnd {
protected:
    static void SetUpTestSuite() {
        root = fs::temp_directory_path() / ("corvala-wine-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        const Outcome unpacked = RunToEnd(
            {CMAKE_COMMAND,
             {"-E", "chdir", root.string(), CMAKE_COMMAND, "-E", "tar", "xf", CORVALA_WINDOWS_ZIP},
             CurrentEnvironment()},
            WINE_LIMIT);
        exe = root / fs::path(CORVALA_WINDOWS_ZIP).stem() / "corvala.exe";
        if (!unpacked.exited || unpacked.status != 0 || !fs::exists(exe)) {
            setupError = "cannot unpack " CORVALA_WINDOWS_ZIP ": " + unpacked.err;
            return;
        }
        // Made without a display, so that nothing of Wine's own lingers in
        // one; the server is then left to save the prefix and stop.
        Launch boot = WineLaunch("wineboot");
        boot.env.erase("DISPLAY");
        const Outcome booted = RunToEnd(boot, WINE_LIMIT);
        const Outcome stopped = RunToEnd(WineServer("-w"), WINE_LIMIT);
        if (!booted.exited || booted.status != 0 || !stopped.exited) {
            setupError = "cannot make a Wine prefix: " + booted.err;
        }
    }

    static void TearDownTestSuite() { fs::remove_all(root); }

    void SetUp() override {
        ASSERT_EQ(setupError, "");
        EndToEnd::SetUp();
    }

    // Ends whatever of the test still runs in the prefix. Each test has its
    // own X server, and a Wine server outliving its test would keep that
    // display for the next.
    void TearDown() override { RunToEnd(WineServer("-k"), END_LIMIT); }

    // `program`, under Wine in this test's prefix and X server.
    static Launch WineLaunch(const std::string& program) {
        Launch launch{WINE64, {program}, CurrentEnvironment()};
        launch.env["WINEPREFIX"] = (root / "prefix").string();
        launch.env["WINEDEBUG"] = "-all";
        // No offers to install Wine's .NET and HTML engines.
        launch.env["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
        // The test environment's headless driver is for the Linux tests.
        launch.env.erase("SDL_VIDEODRIVER");
        return launch;
    }

    static Launch WineServer(const char* option) {
        Launch launch = WineLaunch(option);
        launch.path = WINESERVER;
        return launch;
    }

    Launch Corvala() const {
        Launch launch = WineLaunch(exe.string());
        launch.env["DISPLAY"] = display.Name();
        return launch;
    }

    static inline fs::path root;
    static inline fs::path exe;
    static inline std::string setupError;
};

// Started from Explorer, a GUI program opens no console window of its own.
TEST_F(WineRun, IsAWindowsGuiProgram) {
    std::ifstream file(exe, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    auto word = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | bytes.at(at + i);
        return value;
    };
    // The PE header's offset is at 0x3C; its optional header, 24 bytes in,
    // holds the subsystem at 68 (2: GUI, 3: console).
    const std::size_t pe = word(0x3C, 4);
    ASSERT_EQ(word(pe, 4), 0x00004550u) << "no PE signature";
    EXPECT_EQ(word(pe + 24 + 68, 2), 2u);
}

TEST_F(WineRun, WithoutAUsableVideoDriverPrintsTheErrorLineAndExitsWithOne) {
    Launch launch = Corvala();
    launch.env["SDL_VIDEODRIVER"] = "nonsense";
    const Outcome end = RunToEnd(launch, WINE_LIMIT);
    EXPECT_TRUE(end.exited) << "ended by signal " << end.signal << "\n" << end.err;
    EXPECT_EQ(end.status, 1);
    // One line, ended the way Windows ends lines in text files.
    EXPECT_EQ(end.out, "Error in CSDL::Init : nonsense not available\r\n");
}

TEST_F(WineRun, ShowsThePileInItsWindowAndEndsOnACloseRequest) {
    ASSERT_TRUE(corvala.Start(Corvala())) << corvala.error;
    Window window = display.WaitFor(TITLE, corvala, WINE_LIMIT);
    ASSERT_NE(window, None) << "no window titled " << TITLE << "\n"
                            << corvala.Finish(END_LIMIT).err;
    // Its first frames show the pile; a few seconds later, the window and
    // what it shows are looked at again.
    ASSERT_GE(WaitForStage(window, 1, WINE_LIMIT), 1);
    std::this_thread::sleep_for(seconds(3));
    const WindowFacts facts = display.Facts(window);
    EXPECT_EQ(facts.name, TITLE);
    EXPECT_EQ(facts.width, 600);
    EXPECT_EQ(facts.height, 600);
    EXPECT_TRUE(facts.viewable);
    const std::vector<std::uint32_t> picture = display.Picture(window);
    // Far more frames than Wine on a software renderer shows in the time.
    constexpr int MOST_SWEEPS = 20000;
    PileFrames pile;
    if (pile.SweepUntilShown(picture, MOST_SWEEPS)) {
        std::cout << "the picture shows the pile after " << pile.Sweeps() << " sweeps\n";
    } else {
        ADD_FAILURE() << "the window shows no stage of the pile up to " << MOST_SWEEPS << " sweeps";
    }

    display.RequestClose(window);
    display.Sync();
    ExpectQuietExit(corvala.Finish(seconds(5)));
}

}  // namespace
