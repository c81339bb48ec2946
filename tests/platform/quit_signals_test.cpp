// Who handles SIGINT and SIGTERM once CSDL::Init has run, by what each was
// before it: the program's own handler only where SDL put its handler, over
// the default action; a signal ignored or handled by someone else before
// start-up, or left alone at SDL's request, stays as it was. Each case runs
// in a child, which raises the signal once start-up is done and says what
// came of it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "CSDL.h"
#include "Platform.h"
#include "case_name.h"
#include "child_process.h"

namespace {

enum class Before { DEFAULT, IGNORED, SOMEONES };

std::atomic<int> someonesCalls{0};
void SomeonesHandler(int) { ++someonesCalls; }

struct Disposition {
    std::string name;
    int sig;
    Before before;
    bool sdlLeavesSignals;  // SDL_HINT_NO_SIGNAL_HANDLERS
    const char* outcome;    // what the child says; "" where the signal ends it
};

void PrintTo(const Disposition& d, std::ostream* os) { *os << d.name; }

std::vector<Disposition> Dispositions() {
    std::vector<Disposition> cases;
    for (const auto& [name, sig] : {std::pair{"Sigint", SIGINT}, std::pair{"Sigterm", SIGTERM}}) {
        const std::string n = name;
        cases.push_back({n + "ByDefault", sig, Before::DEFAULT, false, "a quit, once"});
        cases.push_back({n + "Ignored", sig, Before::IGNORED, false, "nothing"});
        cases.push_back({n + "HandledBySomeone", sig, Before::SOMEONES, false, "their handler"});
        cases.push_back({n + "LeftAloneBySdl", sig, Before::DEFAULT, true, ""});
    }
    return cases;
}

class QuitSignals : public testing::TestWithParam<Disposition> {};

TEST_P(QuitSignals, AreTheProgramsOnlyWhereSdlTookThem) {
    const Disposition& d = GetParam();
    const ChildRun run = RunInChild([&] {
        if (d.before == Before::IGNORED) signal(d.sig, SIG_IGN);
        if (d.before == Before::SOMEONES) signal(d.sig, SomeonesHandler);
        if (d.sdlLeavesSignals) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        csdl.Init(SDL_INIT_VIDEO);
        raise(d.sig);
        const bool quit = QuitAskedFromOutside();
        const bool again = QuitAskedFromOutside();
        if (someonesCalls == 1 && !quit) {
            std::fputs("their handler", stdout);
        } else if (quit && !again && someonesCalls == 0) {
            std::fputs("a quit, once", stdout);
        } else if (!quit && someonesCalls == 0) {
            std::fputs("nothing", stdout);
        } else {
            std::printf("quit %d, again %d, their handler %d times", quit, again,
                        someonesCalls.load());
        }
    });
    if (d.outcome[0] == '\0') {
        EXPECT_EQ(run.status, 128 + d.sig) << "not ended by the signal: " << run.out;
    } else {
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out, d.outcome) << "what the signal did once start-up was done";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitSignals, testing::ValuesIn(Dispositions()), CaseName());

}  // namespace
