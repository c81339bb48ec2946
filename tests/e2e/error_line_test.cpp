// End-to-end runs of the real program where its error line could be lost:
// standard output closed at start (`corvala >&-`) or full (`>/dev/full`),
// standard descriptors closed at start, which the X connection would
// otherwise take, and the X server going away under the running program.
#include <unistd.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_fixture.h"

namespace {

// Standard error may also hold what libraries beneath SDL say (libwayland's
// complaint about a session with no runtime directory, say): the line is
// looked for as a whole line of it.
bool HasLine(const std::string& text, const std::string& line) {
    const std::size_t at = text.find(line);
    return at != std::string::npos && (at == 0 || text[at - 1] == '\n');
}

// How standard output is set up at start, and where the line must then be.
struct Output {
    const char* name;
    std::vector<int> closed;
    const char* file;  // "" for the test's pipe
    bool lineOnOutput;
    bool lineOnError;
};

void PrintTo(const Output& output, std::ostream* os) { *os << output.name; }

const Output OUTPUTS[] = {
    {"Open", {}, "", true, false},
    {"Closed", {STDOUT_FILENO}, "", false, true},
    {"Full", {}, "/dev/full", false, true},
};

class ErrorLine : public EndToEnd, public testing::WithParamInterface<Output> {
protected:
    Launch Set(Launch launch) const {
        launch.traced = false;
        // The fatal path releases nothing, by design: what SDL holds then is not a leak.
        launch.env["ASAN_OPTIONS"] = "detect_leaks=0";
        launch.closed = GetParam().closed;
        launch.outputFile = GetParam().file;
        return launch;
    }

    void ExpectLine(const Outcome& end, const std::string& line) {
        EXPECT_FALSE(end.timedOut) << "still running";
        EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.out, GetParam().lineOnOutput ? line : "");
        EXPECT_EQ(HasLine(end.err, line), GetParam().lineOnError) << "standard error: " << end.err;
    }
};

TEST_P(ErrorLine, IsNeverLostWithNoDisplay) {
    Launch launch = Set(Corvala());
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        launch.env.erase(name);
    }
    ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
    ExpectLine(corvala.Finish(END_LIMIT),
               "Error in CSDL::Init : no display to show the window on\n");
}

// The server gone mid-run: the program's own line, through its fatal path,
// not Xlib's message.
TEST_P(ErrorLine, IsNeverLostWhenTheDisplayGoesAway) {
    ASSERT_TRUE(corvala.Start(Set(Corvala()))) << corvala.error;
    Window window = None;
    ASSERT_GE(WaitForStage(window, 1, START_LIMIT), 1);
    const std::string name = display.Name();
    display.EndServer();
    const Outcome end = corvala.Finish(END_LIMIT);
    ExpectLine(end, "Error in X11 : lost the connection to the display " + name + "\n");
    EXPECT_EQ(end.err.find("X connection to"), std::string::npos) << end.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorLine, testing::ValuesIn(OUTPUTS), CaseName());

// Descriptors 0 to 2 closed at start are open on /dev/null while the
// program runs: the X connection, and whatever else it opens, took others.
struct Closed {
    const char* name;
    std::vector<int> fds;
};

void PrintTo(const Closed& closed, std::ostream* os) { *os << closed.name; }

const Closed CLOSEDS[] = {
    {"Input", {STDIN_FILENO}},
    {"Output", {STDOUT_FILENO}},
    {"InputAndOutput", {STDIN_FILENO, STDOUT_FILENO}},
    {"AllThree", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
};

class ClosedAtStart : public EndToEnd, public testing::WithParamInterface<Closed> {};

TEST_P(ClosedAtStart, StandardDescriptorsAreOpenOnDevNull) {
    Launch launch = Corvala();
    launch.traced = false;
    launch.closed = GetParam().fds;
    ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
    Window window = None;
    ASSERT_GE(WaitForStage(window, 1, START_LIMIT), 1);
    for (const int fd : GetParam().fds) {
        EXPECT_EQ(corvala.OpenOn(fd), "/dev/null") << "descriptor " << fd;
    }
    display.RequestClose(window);
    display.Sync();
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedAtStart, testing::ValuesIn(CLOSEDS), CaseName());

}  // namespace
