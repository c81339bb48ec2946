// CSDL against real SDL2: every checked wrapper's fatal line and status, the
// fatal reporter itself, and the forwarding wrappers' effect and silence.
//
// Each case runs in a child process (child_process.h), since the fatal path
// ends the process and its one line goes to standard output. The expected
// error text is never written down here: a second child makes the same call
// straight to SDL and reads SDL_GetError, so the wrapper is shown to pass on
// SDL's own text. Needs a video driver with a GL renderer (offscreen in the
// test environment) and none that supports Vulkan.
#include <SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CSDL.h"
#include "case_name.h"
#include "child_process.h"

namespace {

// Ends the child with status 3 and a reason when a test's own set-up fails,
// so that such a failure cannot pass for the behaviour under test.
void Require(bool ok, const char* what) {
    if (ok) return;
    std::printf("set-up failed: %s: %s", what, SDL_GetError());
    std::exit(3);
}

SDL_Window* RawWindow() {
    Require(SDL_Init(SDL_INIT_VIDEO) == 0, "SDL_Init");
    SDL_Window* window = SDL_CreateWindow("csdl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          64, 48, SDL_WINDOW_SHOWN);
    Require(window != nullptr, "SDL_CreateWindow");
    return window;
}

SDL_Renderer* RawRenderer() {
    SDL_Renderer* renderer = SDL_CreateRenderer(RawWindow(), -1, SDL_RENDERER_ACCELERATED);
    Require(renderer != nullptr, "SDL_CreateRenderer");
    return renderer;
}

SDL_Texture* RawTexture() {
    SDL_Texture* texture = SDL_CreateTexture(RawRenderer(), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, 64, 48);
    Require(texture != nullptr, "SDL_CreateTexture");
    return texture;
}

// One failing call, made after whatever set-up it needs: through the wrapper
// when `checked`, else straight to SDL, returning whether SDL reported the
// failure. A wrapper that wrongly returns falls through to the raw call and
// the child ends with status 0, which fails the test.
struct FailingCall {
    const char* where;  // the wrapper's qualified name
    bool (*call)(bool checked);
};

const FailingCall kFailingCalls[] = {
    {"CSDL::Init",
     [](bool checked) {
         SDL_setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
         if (checked) csdl.Init(SDL_INIT_VIDEO);
         return SDL_Init(SDL_INIT_VIDEO) != 0;
     }},
    {"CSDL::CreateWindow",
     [](bool checked) {
         Require(SDL_Init(SDL_INIT_VIDEO) == 0, "SDL_Init");
         const Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_VULKAN;
         if (checked) csdl.CreateWindow("csdl", 0, 0, 64, 48, flags);
         return SDL_CreateWindow("csdl", 0, 0, 64, 48, flags) == nullptr;
     }},
    {"CSDL::CreateRenderer",
     [](bool checked) {
         SDL_Window* window = RawWindow();
         const int noSuchDriver = SDL_GetNumRenderDrivers() + 5;
         if (checked) csdl.CreateRenderer(window, noSuchDriver, 0);
         return SDL_CreateRenderer(window, noSuchDriver, 0) == nullptr;
     }},
    {"CSDL::SetRenderDrawColor",
     [](bool checked) {
         if (checked) csdl.SetRenderDrawColor(nullptr, 1, 2, 3, 4);
         return SDL_SetRenderDrawColor(nullptr, 1, 2, 3, 4) != 0;
     }},
    {"CSDL::RenderClear",
     [](bool checked) {
         if (checked) csdl.RenderClear(nullptr);
         return SDL_RenderClear(nullptr) != 0;
     }},
    {"CSDL::CreateTexture",
     [](bool checked) {
         SDL_Renderer* renderer = RawRenderer();
         const Uint32 format = SDL_PIXELFORMAT_ARGB8888;
         const int access = SDL_TEXTUREACCESS_STATIC;
         if (checked) csdl.CreateTexture(renderer, format, access, 0, 48);
         return SDL_CreateTexture(renderer, format, access, 0, 48) == nullptr;
     }},
    {"CSDL::SetTextureScaleMode",
     [](bool checked) {
         if (checked) csdl.SetTextureScaleMode(nullptr, SDL_ScaleModeNearest);
         return SDL_SetTextureScaleMode(nullptr, SDL_ScaleModeNearest) != 0;
     }},
    {"CSDL::UpdateTexture",
     [](bool checked) {
         SDL_Texture* texture = RawTexture();
         if (checked) csdl.UpdateTexture(texture, nullptr, nullptr, 64 * 4);
         return SDL_UpdateTexture(texture, nullptr, nullptr, 64 * 4) != 0;
     }},
    {"CSDL::RenderCopy",
     [](bool checked) {
         SDL_Renderer* renderer = RawRenderer();
         if (checked) csdl.RenderCopy(renderer, nullptr, nullptr, nullptr);
         return SDL_RenderCopy(renderer, nullptr, nullptr, nullptr) != 0;
     }},
};

void PrintTo(const FailingCall& c, std::ostream* os) { *os << c.where; }

class CheckedCallFailure : public testing::TestWithParam<FailingCall> {};

TEST_P(CheckedCallFailure, PrintsSdlsOwnTextOnStandardOutputAndExitsWithOne) {
    const FailingCall& c = GetParam();
    const ChildRun raw = RunInChild([&] {
        Require(c.call(false), "the raw call did not fail");
        std::fputs(SDL_GetError(), stdout);
    });
    ASSERT_EQ(raw.status, 0) << raw.out << raw.err;
    ASSERT_NE(raw.out, "") << "SDL gives no text for this failure";
    ASSERT_EQ(raw.out.find('\n'), std::string::npos);

    const ChildRun run = RunInChild([&] { c.call(true); });
    EXPECT_EQ(run.out, "Error in " + std::string(c.where) + " : " + raw.out + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(EveryCheckedWrapper, CheckedCallFailure, testing::ValuesIn(kFailingCalls),
                         [](const testing::TestParamInfo<FailingCall>& info) {
                             return std::string(info.param.where).substr(std::strlen("CSDL::"));
                         });

// Where SDL has fallen back to a driver that shows nothing, Init with video
// fails unless SDL_VIDEODRIVER named that driver: with no display the
// program must say so, not run unseen. Each case first checks, in a child
// of its own, which driver plain SDL_Init settles on in the same setting.
struct DriverChoice {
    const char* name;
    Uint32 flags;
    const char* videoDriver;  // SDL_VIDEODRIVER; null: unset
    const char* display;      // DISPLAY; null: unset
    const char* settledOn;    // the driver SDL picks
    const char* line;         // what Init prints; "" when it returns
};

constexpr const char* kNoDisplay = "Error in CSDL::Init : no display to show the window on\n";
// No X server has this display number on a machine that runs these tests.
constexpr const char* kNoServer = ":4242";

const DriverChoice kDriverChoices[] = {
    {"NoDisplay", SDL_INIT_TIMER | SDL_INIT_VIDEO, nullptr, nullptr, "offscreen", kNoDisplay},
    {"DisplayWithNoServer", SDL_INIT_VIDEO, nullptr, kNoServer, "offscreen",
     "Error in CSDL::Init : cannot open the display :4242\n"},
    {"EmptyDriverName", SDL_INIT_VIDEO, "", nullptr, "offscreen", kNoDisplay},
    {"OffscreenNamed", SDL_INIT_TIMER | SDL_INIT_VIDEO, "offscreen", nullptr, "offscreen", ""},
    {"DummyNamed", SDL_INIT_VIDEO, "dummy", kNoServer, "dummy", ""},
    {"NoVideoAsked", SDL_INIT_TIMER, nullptr, nullptr, nullptr, ""},
};

void SetOrUnset(const char* name, const char* value) {
    if (value != nullptr) {
        SDL_setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

void PrintTo(const DriverChoice& c, std::ostream* os) { *os << c.name; }

class VideoDriverChoice : public testing::TestWithParam<DriverChoice> {};

TEST_P(VideoDriverChoice, InitFailsOnlyWhereNothingWouldShowUnasked) {
    const DriverChoice& c = GetParam();
    const auto setting = [&] {
        SetOrUnset("SDL_VIDEODRIVER", c.videoDriver);
        SetOrUnset("DISPLAY", c.display);
        unsetenv("WAYLAND_DISPLAY");
    };
    const ChildRun raw = RunInChild([&] {
        setting();
        Require(SDL_Init(c.flags) == 0, "SDL_Init");
        const char* driver = SDL_GetCurrentVideoDriver();
        std::fputs(driver != nullptr ? driver : "(none)", stdout);
    });
    ASSERT_EQ(raw.status, 0) << raw.out;
    ASSERT_EQ(raw.out, c.settledOn != nullptr ? c.settledOn : "(none)");

    const ChildRun run = RunInChild([&] {
        setting();
        csdl.Init(c.flags);
    });
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.status, std::string(c.line).empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoDriverChoice, testing::ValuesIn(kDriverChoices), CaseName());

// The reporter on its own: SDL's current text (even an empty one, even one
// holding a conversion specifier), or the text given in its place.
struct FailText {
    const char* name;
    const char* where;
    const char* sdlError;  // null: SDL's error cleared
    const char* text;      // null: the form that takes SDL's text
    const char* line;
};

const FailText kFailTexts[] = {
    {"EmptySdlText", "X", nullptr, nullptr, "Error in X : \n"},
    {"SdlText", "CSDL::RenderCopy", "Invalid texture", nullptr,
     "Error in CSDL::RenderCopy : Invalid texture\n"},
    {"SdlTextIsNotAFormat", "CSDL::Init", "100%s sure %d", nullptr,
     "Error in CSDL::Init : 100%s sure %d\n"},
    {"GivenTextOverSdlText", "Screen::CreateCanvas", "Invalid texture", "out of memory",
     "Error in Screen::CreateCanvas : out of memory\n"},
    {"GivenTextEmpty", "Y", "Invalid texture", "", "Error in Y : \n"},
};

void PrintTo(const FailText& c, std::ostream* os) { *os << c.name; }

class FailReport : public testing::TestWithParam<FailText> {};

TEST_P(FailReport, PrintsTheWholeLineAndExitsWithOne) {
    const FailText& c = GetParam();
    const ChildRun run = RunInChild([&] {
        if (c.sdlError == nullptr) {
            SDL_ClearError();
        } else {
            SDL_SetError("%s", c.sdlError);
        }
        if (c.text == nullptr) csdl.Fail(c.where);
        csdl.Fail(c.where, c.text);
    });
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Texts, FailReport, testing::ValuesIn(kFailTexts), CaseName());

// Ends the child with status 4 when a forwarding wrapper did not do what it
// forwards, saying what SDL shows instead.
void Expect(bool done, const char* what) {
    if (done) return;
    std::printf("not done: %s", what);
    std::exit(4);
}

// The frames SDL's offscreen driver saved as BMP files in the working folder
// (SDL_VIDEO_OFFSCREEN_SAVE_FRAMES), one per update of a window's surface.
std::vector<std::string> SavedFrames() {
    std::vector<std::string> frames;
    DIR* folder = opendir(".");
    Require(folder != nullptr, "opendir");
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, "SDL_window", 10) == 0) frames.push_back(entry->d_name);
    }
    closedir(folder);
    return frames;
}

// Forwarding wrappers with SDL's video running as in the program: each does
// what SDL does, observed through SDL, accepts what SDL accepts (null handles
// included), writes nothing and returns.
struct Forwarding {
    const char* name;
    void (*call)();
};

const Forwarding kForwardings[] = {
    {"DestroyWindow",
     [] {
         csdl.DestroyWindow(nullptr);
         SDL_Window* window = RawWindow();
         const Uint32 id = SDL_GetWindowID(window);
         csdl.DestroyWindow(window);
         Expect(SDL_GetWindowFromID(id) == nullptr, "the window is still there");
     }},
    {"DestroyRenderer",
     [] {
         csdl.DestroyRenderer(nullptr);
         SDL_Renderer* renderer = RawRenderer();
         SDL_Window* window = SDL_RenderGetWindow(renderer);
         csdl.DestroyRenderer(renderer);
         Expect(SDL_GetRenderer(window) == nullptr, "the window still has its renderer");
     }},
    // SDL drops a texture that is the render target from the renderer as it
    // destroys it.
    {"DestroyTexture",
     [] {
         csdl.DestroyTexture(nullptr);
         SDL_Renderer* renderer = RawRenderer();
         SDL_Texture* texture =
             SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 8, 8);
         Require(texture != nullptr && SDL_SetRenderTarget(renderer, texture) == 0,
                 "a texture as render target");
         csdl.DestroyTexture(texture);
         Expect(SDL_GetRenderTarget(renderer) == nullptr, "the texture is still the target");
     }},
    // On SDL's software renderer, without framebuffer acceleration, a present
    // updates the window's surface, which the offscreen driver saves as a
    // file when asked.
    {"RenderPresent",
     [] {
         csdl.RenderPresent(nullptr);
         char folder[] = "/tmp/corvala-present-XXXXXX";
         Require(mkdtemp(folder) != nullptr && chdir(folder) == 0, "a scratch folder");
         Require(setenv("SDL_VIDEO_OFFSCREEN_SAVE_FRAMES", "1", 1) == 0, "setenv");
         // The window's own surface, not one SDL would draw through GL.
         SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
         SDL_Renderer* renderer = SDL_CreateRenderer(RawWindow(), -1, SDL_RENDERER_SOFTWARE);
         Require(renderer != nullptr && SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255) == 0 &&
                     SDL_RenderClear(renderer) == 0,
                 "a software renderer cleared to red");
         const std::size_t before = SavedFrames().size();
         csdl.RenderPresent(renderer);
         const std::vector<std::string> frames = SavedFrames();
         SDL_Surface* frame =
             frames.size() == before + 1 ? SDL_LoadBMP(frames.back().c_str()) : nullptr;
         Uint8 r = 0, g = 0, b = 0;
         if (frame != nullptr) {
             Uint32 pixel = 0;
             std::memcpy(&pixel, frame->pixels, frame->format->BytesPerPixel);
             SDL_GetRGB(pixel, frame->format, &r, &g, &b);
             SDL_FreeSurface(frame);
         }
         for (const std::string& name : frames)
             std::remove(name.c_str());
         Require(chdir("/") == 0 && rmdir(folder) == 0, "removing the scratch folder");
         Expect(frames.size() == before + 1, "no frame presented");
         Expect(r == 255 && g == 0 && b == 0, "the presented frame is not the red one drawn");
     }},
    // An icon for a real window, for none, and one SDL cannot make a surface of.
    {"SetWindowIcon",
     [] {
         const Uint32 pixels[4 * 2] = {0xFF0000FF, 0x00000000, 0x80FFFFFF, 0xFF123456};
         csdl.SetWindowIcon(RawWindow(), pixels, 4, 2);
         csdl.SetWindowIcon(nullptr, pixels, 4, 2);
         csdl.SetWindowIcon(RawWindow(), nullptr, -1, 2);
     }},
    // What the window's size, place, display and frame are, as SDL has them.
    {"WindowGeometry",
     [] {
         csdl.SetWindowSize(nullptr, 10, 10);
         csdl.SetWindowPosition(nullptr, 10, 10);
         SDL_Window* window = RawWindow();
         csdl.SetWindowSize(window, 96, 80);
         csdl.SetWindowPosition(window, 12, 34);
         int w = 0, h = 0, x = 0, y = 0;
         SDL_GetWindowSize(window, &w, &h);
         csdl.GetWindowPosition(window, &x, &y);
         Expect(w == 96 && h == 80, "SetWindowSize did not size the window");
         Expect(x == 12 && y == 34, "SetWindowPosition or GetWindowPosition went astray");
         Expect(csdl.GetWindowDisplayIndex(window) == SDL_GetWindowDisplayIndex(window) &&
                    csdl.GetWindowDisplayIndex(nullptr) == -1,
                "GetWindowDisplayIndex is not SDL's");
         SDL_Rect ours{}, sdls{};
         Expect(csdl.GetDisplayUsableBounds(0, &ours) == SDL_GetDisplayUsableBounds(0, &sdls) &&
                    SDL_RectEquals(&ours, &sdls) && csdl.GetDisplayUsableBounds(99, &ours) != 0,
                "GetDisplayUsableBounds is not SDL's");
         int top = 7, left = 7, bottom = 7, right = 7;
         const int result = SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
         int t = 9, l = 9, b = 9, r = 9;
         Expect(csdl.GetWindowBordersSize(window, &t, &l, &b, &r) == result && t == top &&
                    l == left && b == bottom && r == right,
                "GetWindowBordersSize is not SDL's");
     }},
    {"PollEventEmptyQueue",
     [] {
         SDL_PumpEvents();
         SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
         SDL_Event event;
         Require(csdl.PollEvent(&event) == 0, "PollEvent took an event from an empty queue");
     }},
    {"PeepEventsCountsAndCutsByType",
     [] {
         SDL_PumpEvents();
         SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
         for (const Uint32 type : {SDL_KEYDOWN, SDL_MOUSEMOTION, SDL_KEYUP}) {
             SDL_Event event{};
             event.type = type;
             Require(SDL_PushEvent(&event) == 1, "SDL_PushEvent");
         }
         Require(csdl.PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 3,
                 "PeepEvents counted wrong");
         SDL_Event cut;
         Require(csdl.PeepEvents(&cut, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) == 1 &&
                     cut.type == SDL_MOUSEMOTION,
                 "PeepEvents took the wrong event");
         Require(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP) == 2,
                 "PeepEvents took more than asked");
     }},
    {"SetEventFilterRunsOnEveryPush",
     [] {
         csdl.SetEventFilter(
             [](void*, SDL_Event* event) { return int{event->type != SDL_KEYDOWN}; }, nullptr);
         for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
             SDL_Event event{};
             event.type = type;
             Require(SDL_PushEvent(&event) == (type == SDL_KEYDOWN ? 0 : 1),
                     "the filter did not decide");
         }
         Require(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP) == 1,
                 "the filter did not decide");
     }},
    {"SetAndGetHint",
     [] {
         Require(csdl.SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0") == SDL_TRUE,
                 "SetHint refused the hint");
         Require(csdl.GetHintBoolean(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, SDL_TRUE) == SDL_FALSE,
                 "GetHintBoolean ignored the hint");
         Require(csdl.GetHintBoolean("CORVALA_NO_SUCH_HINT", SDL_TRUE) == SDL_TRUE,
                 "GetHintBoolean ignored the default");
     }},
    // Only a lower bound: a pause may always be longer.
    {"Delay",
     [] {
         csdl.Delay(0);
         const Uint64 start = SDL_GetTicks64();
         csdl.Delay(20);
         Expect(SDL_GetTicks64() - start >= 20, "Delay(20) returned sooner");
     }},
    {"Quit",
     [] {
         csdl.Quit();
         Require(SDL_WasInit(SDL_INIT_EVERYTHING) == 0, "SDL still initialised after Quit");
     }},
};

void PrintTo(const Forwarding& c, std::ostream* os) { *os << c.name; }

class ForwardingCall : public testing::TestWithParam<Forwarding> {};

TEST_P(ForwardingCall, ReportsNothingAndReturns) {
    const ChildRun run = RunInChild([&] {
        Require(SDL_Init(SDL_INIT_VIDEO) == 0, "SDL_Init");
        GetParam().call();
    });
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryForwardingWrapper, ForwardingCall, testing::ValuesIn(kForwardings),
                         CaseName());

}  // namespace
