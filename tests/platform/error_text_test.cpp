// The fatal line's text where SDL's own is missing or would mislead: SDL
// giving a null pointer for its error text, and the display that SDL could
// not open where one is named. Also the forwarding of SDL_EventState, with
// which the screen turns drops off.
//
// Each case runs in a child process (child_process.h); a first child checks
// that plain SDL behaves as the case assumes, so that the case cannot pass
// for the wrong reason.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "CSDL.h"
#include "case_name.h"
#include "child_process.h"

namespace {

// SDL's error text is a null pointer where SDL could not allocate room for
// it: the first error of a thread, whose room SDL allocates then, with the
// allocator it started with. Here that allocation fails because no new
// memory may be mapped (RLIMIT_AS); SDL's own copy of the text, made first,
// comes from memory mapped beforehand (SDL_SetMemoryFunctions). Its size
// makes both allocators map memory of their own rather than reuse what is
// free.
constexpr std::size_t kLongText = 16 << 20;
char* premapped = nullptr;

void* PremappedMalloc(std::size_t size) {
    return size == kLongText + 1 ? premapped : std::malloc(size);
}
void PremappedFree(void* block) {
    if (block != premapped) std::free(block);
}

// Leaves SDL_GetError null on a thread of its own, then calls `then` there,
// with memory allowed again. Exits with status 3 if the set-up fails.
template <typename Then>
void OnThreadWithNullErrorText(Then then) {
    premapped = static_cast<char*>(
        mmap(nullptr, kLongText + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    const std::string text(kLongText, 'x');
    if (premapped == MAP_FAILED ||
        SDL_SetMemoryFunctions(PremappedMalloc, std::calloc, std::realloc, PremappedFree) != 0) {
        std::exit(3);
    }
    std::thread([&] {
        SDL_ClearError();  // SDL's record of this thread's error, yet with no text
        rlimit before{};
        getrlimit(RLIMIT_AS, &before);
        rlimit none = before;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_AS, &none);
        SDL_SetError("%s", text.c_str());
        setrlimit(RLIMIT_AS, &before);
        then();
    }).join();
}

TEST(NullErrorText, GivesAFixedTextInstead) {
    const ChildRun raw = RunInChild([] {
        OnThreadWithNullErrorText(
            [] { std::fputs(SDL_GetError() == nullptr ? "null" : "a text", stdout); });
    });
    ASSERT_EQ(raw.status, 0) << raw.out;
    // qemu-user, which runs the ARM64 build's tests, ignores RLIMIT_AS.
    if (raw.out != "null") GTEST_SKIP() << "the allocation does not fail here: " << raw.out;

    const ChildRun run =
        RunInChild([] { OnThreadWithNullErrorText([] { csdl.Fail("CSDL::Init"); }); });
    EXPECT_EQ(run.out, "Error in CSDL::Init : SDL gave no reason\n");
    EXPECT_EQ(run.status, 1);
}

// Where SDL fell back to its offscreen driver without being asked, the line
// says which display it could not open, if the environment names one. No
// server answers on these names on a machine that runs these tests.
struct NamedDisplay {
    const char* name;
    const char* display;  // DISPLAY; null: unset
    const char* wayland;  // WAYLAND_DISPLAY; null: unset
    const char* line;
};

const NamedDisplay kNamedDisplays[] = {
    {"None", nullptr, nullptr, "Error in CSDL::Init : no display to show the window on\n"},
    {"EmptyNames", "", "", "Error in CSDL::Init : no display to show the window on\n"},
    {"X", ":4242", nullptr, "Error in CSDL::Init : cannot open the display :4242\n"},
    {"Wayland", nullptr, "corvala-no-such-display",
     "Error in CSDL::Init : cannot open the Wayland display corvala-no-such-display\n"},
    {"Both", ":4242", "corvala-no-such-display",
     "Error in CSDL::Init : cannot open the display :4242 or the Wayland display "
     "corvala-no-such-display\n"},
};

void PrintTo(const NamedDisplay& c, std::ostream* os) { *os << c.name; }

void SetOrUnset(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

class DisplayNotOpened : public testing::TestWithParam<NamedDisplay> {};

TEST_P(DisplayNotOpened, TheLineNamesIt) {
    const NamedDisplay& c = GetParam();
    const auto setting = [&] {
        unsetenv("SDL_VIDEODRIVER");
        SetOrUnset("DISPLAY", c.display);
        SetOrUnset("WAYLAND_DISPLAY", c.wayland);
    };
    const ChildRun raw = RunInChild([&] {
        setting();
        if (SDL_Init(SDL_INIT_VIDEO) == 0) std::fputs(SDL_GetCurrentVideoDriver(), stdout);
    });
    ASSERT_EQ(raw.out, "offscreen");

    const ChildRun run = RunInChild([&] {
        setting();
        csdl.Init(SDL_INIT_VIDEO);
    });
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayNotOpened, testing::ValuesIn(kNamedDisplays), CaseName());

// Forwarded as it is: SDL gives the state before and drops what is queued
// of the type it turns off.
TEST(EventState, ForwardsToSdl) {
    const ChildRun run = RunInChild([] {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) std::exit(3);
        SDL_Event drop{};
        drop.type = SDL_DROPFILE;
        SDL_PushEvent(&drop);
        const Uint8 before = csdl.EventState(SDL_DROPFILE, SDL_DISABLE);
        std::printf("%d %d %d", before, csdl.EventState(SDL_DROPFILE, SDL_QUERY),
                    SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_DROPFILE, SDL_DROPFILE));
    });
    EXPECT_EQ(run.out, "1 0 0");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

}  // namespace

#if defined(CHILD_PROCESS_LSAN)
// Where AddressSanitizer runs, an allocation that fails returns null, as
// the standard allocator's does, instead of ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
