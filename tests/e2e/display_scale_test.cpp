// The real program on scaled X11 desktops, which state their scale in the
// Xft.dpi resource (96 at 100 %, 192 at 200 %): its window is 600 times the
// whole scale on each side where the screen has room for it, each cell a
// block of one colour showing exactly the frame of the pile; it follows a
// change of the resource while it runs, within two frames, and still ends
// on a close request; and a ConfigureNotify that another client sends, be
// it forged or a window manager's report of a move, never changes how it
// draws. No window manager runs, so the window has no frame.
#include <string>
#include <vector>

#include "Input.h"
#include "case_name.h"
#include "e2e_fixture.h"
#include "pile_frames.h"

namespace {

constexpr const char* DPI_96 = "Xft.dpi:\t96\n";
constexpr const char* DPI_144 = "Xft.dpi:\t144\n";
constexpr const char* DPI_192 = "Xft.dpi:\t192\n";
constexpr const char* DPI_288 = "Xft.dpi:\t288\n";

// Each test starts its own X server, of the size its case asks for.
struct ScreenSize {
    int width = 1400;
    int height = 1400;
};

// The frame before the first sweep: one white cell on blue.
std::vector<std::uint32_t> Untouched() {
    std::vector<std::uint32_t> picture(600 * 600, 0xFF0000FF);
    picture[300 + 300 * 600] = 0xFFFFFFFF;
    return picture;
}

struct Scaling {
    const char* name;
    const char* resources;  // null: none at all
    ScreenSize screen;
    int scale;
    Environment env = {};  // set on top of the test's
};

void PrintTo(const Scaling& scaling, std::ostream* os) { *os << scaling.name; }

const Scaling SCALINGS[] = {
    {"NoResources", nullptr, {}, 1},
    {"Dpi96", DPI_96, {}, 1},
    // 1.25 and 1.75: the nearest whole numbers.
    {"Dpi120", "Xft.dpi: 120\n", {}, 1},
    {"Dpi144", DPI_144, {}, 2},
    {"Dpi168", "Xft.dpi:\t168\n", {}, 2},
    // Among a desktop's other resources, as GNOME's settings daemon sets them.
    {"Dpi192AmongOthers",
     "Xcursor.size:\t48\nXcursor.theme:\tAdwaita\nXft.antialias:\t1\nXft.dpi:\t192\n"
     "Xft.hinting:\t1\nXft.hintstyle:\thintslight\nXft.rgba:\trgb\n",
     {},
     2},
    {"Dpi192ScreenTooSmall", DPI_192, {1024, 768}, 1},
    {"Dpi192ScreenJustLargeEnough", DPI_192, {1200, 1200}, 2},
    {"Dpi288", DPI_288, {1800, 1800}, 3},
    {"Dpi288LoweredToFit", DPI_288, {1799, 1900}, 2},
    {"NotANumber", "Xft.dpi:\tlarge\n", {}, 1},
    {"Negative", "Xft.dpi:\t-192\n", {}, 1},
    // The user's own SDL settings: blending asked for, and SDL's software path.
    {"Dpi192BlendingAsked", DPI_192, {}, 2, {{"SDL_RENDER_SCALE_QUALITY", "linear"}}},
    {"Dpi192SoftwarePath",
     DPI_192,
     {},
     2,
     {{"SDL_RENDER_DRIVER", "software"}, {"SDL_FRAMEBUFFER_ACCELERATION", "0"}}},
};

class DisplayScale : public EndToEnd, public testing::WithParamInterface<Scaling> {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.Start(GetParam().screen.width, GetParam().screen.height))
            << display.error;
    }
};

TEST_P(DisplayScale, TheWindowIsThatManyTimes600AndEveryCellABlockOfItsColour) {
    const Scaling& scaling = GetParam();
    display.SetResources(scaling.resources);
    Launch launch = Recorded(Corvala());
    for (const auto& [name, value] : scaling.env)
        launch.env[name] = value;
    const Window window = StartAndStopAt(launch, SWEEP, 1);
    ASSERT_NE(window, None);

    const int side = 600 * scaling.scale;
    const WindowFacts facts = display.Facts(window);
    EXPECT_EQ(facts.width, side);
    EXPECT_EQ(facts.height, side);
    EXPECT_TRUE(facts.viewable);
    // Still not resizable: the size hints pin it to its size.
    EXPECT_TRUE(facts.hasMinSize && facts.hasMaxSize);
    EXPECT_EQ(facts.minWidth, side);
    EXPECT_EQ(facts.maxHeight, side);
    ExpectPicture(window, Untouched(), scaling.scale);
    constexpr int LATER = 40;
    ASSERT_TRUE(corvala.RunToCall(SWEEP, LATER, START_LIMIT)) << corvala.error;
    ExpectPicture(window, PileAfter(LATER), scaling.scale);

    display.RequestClose(window);
    display.Sync();
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayScale, testing::ValuesIn(SCALINGS), CaseName());

// The desktop's scale changed while the program runs (the user chose
// another in the settings, whose daemon sets Xft.dpi anew). The change
// reaches the program with its next event poll, and the frame after shows
// it; a close request right behind the change still ends it. Behind a
// flood of pointer motion the program's event filter turns away what SDL
// would tell the renderer of the window's new size, and the picture is
// still whole.
struct Rescaling {
    const char* name;
    const char* before;
    const char* after;
    int scaleBefore;
    int scaleAfter;
    bool closeRightBehind = false;
    int motionsBefore = 0;
};

void PrintTo(const Rescaling& rescaling, std::ostream* os) { *os << rescaling.name; }

const Rescaling RESCALINGS[] = {
    {"Grows", DPI_96, DPI_192, 1, 2},
    {"Shrinks", DPI_192, DPI_96, 2, 1},
    {"GrowsFurther", DPI_192, DPI_288, 2, 3},
    {"ResourcesRemoved", DPI_144, nullptr, 2, 1},
    {"UnchangedScale", DPI_144, DPI_192, 2, 2},
    {"GrowsWithACloseRightBehind", DPI_96, DPI_192, 1, 2, true},
    {"ShrinksWithACloseRightBehind", DPI_192, DPI_96, 2, 1, true},
    {"GrowsBehindAFlood", DPI_96, DPI_192, 1, 2, false, 4 * Input::BACKLOG},
    {"ShrinksBehindAFlood", DPI_192, DPI_96, 2, 1, false, 4 * Input::BACKLOG},
};

class ScaleChange : public EndToEnd, public testing::WithParamInterface<Rescaling> {
protected:
    void SetUp() override { ASSERT_TRUE(display.Start(1800, 1800)) << display.error; }
};

TEST_P(ScaleChange, IsFollowedWithinTwoFramesAndACloseStillEndsTheProgram) {
    const Rescaling& change = GetParam();
    display.SetResources(change.before);
    constexpr int STOP = 5;
    Window window = StartAndStopAt(Recorded(Corvala()), SWEEP, STOP);
    ASSERT_NE(window, None);
    ExpectPicture(window, PileAfter(STOP - 1), change.scaleBefore);

    for (int i = 0; i < change.motionsBefore; ++i)
        display.MovePointer(window, i % 2 * 100 + 50, 50);
    display.SetResources(change.after);
    if (change.closeRightBehind) {
        display.RequestClose(window);
        display.Sync();
        ExpectCleanEnd();
        return;
    }
    ASSERT_TRUE(corvala.RunToCall(SWEEP, 2, START_LIMIT)) << corvala.error;
    window = display.Find(TITLE);
    const WindowFacts facts = display.Facts(window);
    EXPECT_EQ(facts.width, 600 * change.scaleAfter);
    EXPECT_EQ(facts.height, 600 * change.scaleAfter);
    ExpectPicture(window, PileAfter(STOP + 1), change.scaleAfter);

    display.RequestClose(window);
    display.Sync();
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleChange, testing::ValuesIn(RESCALINGS), CaseName());

// A ConfigureNotify sent by another client (XSendEvent marks it so): a
// forgery of any size, or what a window manager sends on a move, the
// window's real size at a new place on the screen. The next frames are
// still whole and exact.
struct SentConfigure {
    const char* name;
    const char* resources;
    int scale;
    int x, y, width, height;
};

void PrintTo(const SentConfigure& sent, std::ostream* os) { *os << sent.name; }

const SentConfigure SENT_CONFIGURES[] = {
    {"Forged300", nullptr, 1, 0, 0, 300, 300},
    {"Forged300AtScale2", DPI_192, 2, 0, 0, 300, 300},
    {"ForgedLarger", nullptr, 1, 0, 0, 1000, 900},
    {"ForgedEmpty", DPI_192, 2, 10, 10, 0, 0},
    {"WindowManagersMove", nullptr, 1, 40, 30, 600, 600},
    {"WindowManagersMoveAtScale2", DPI_192, 2, 40, 30, 1200, 1200},
};

class SentConfigureNotify : public EndToEnd, public testing::WithParamInterface<SentConfigure> {
protected:
    void SetUp() override { ASSERT_TRUE(display.Start(1400, 1400)) << display.error; }
};

TEST_P(SentConfigureNotify, NeverChangesHowThePictureIsDrawn) {
    const SentConfigure& sent = GetParam();
    display.SetResources(sent.resources);
    constexpr int STOP = 3;
    const Window window = StartAndStopAt(Corvala(), SWEEP, STOP);
    ASSERT_NE(window, None);

    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.window = window;
    event.xconfigure.x = sent.x;
    event.xconfigure.y = sent.y;
    event.xconfigure.width = sent.width;
    event.xconfigure.height = sent.height;
    display.Send(window, event);
    display.Sync();
    // Read with the next frame's poll; the frames after it drawn.
    ASSERT_TRUE(corvala.RunToCall(SWEEP, 3, START_LIMIT)) << corvala.error;
    const WindowFacts facts = display.Facts(window);
    EXPECT_EQ(facts.width, 600 * sent.scale);
    ExpectPicture(window, PileAfter(STOP + 2), sent.scale);

    display.RequestClose(window);
    display.Sync();
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Cases, SentConfigureNotify, testing::ValuesIn(SENT_CONFIGURES),
                         CaseName());

}  // namespace
