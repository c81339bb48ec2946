// End-to-end runs of the Windows build under Wine in a real X11 window:
// straight from its zip, that it is a GUI program, where its error line goes
// (redirected standard output, the console it was started from, or a message
// box), its window at 144 DPI, a picture of the pile, and its end on a close
// request; through its installer, a silent install (files, Start-menu and
// optional desktop shortcut, the entry among installed programs, another
// folder), the installed program started from its shortcut's target, and a
// silent uninstall that leaves none of it, the folders the install made
// included; while the program runs, the installer and the uninstaller,
// silent or not, cancel and change nothing. Without Wine: the exe's icon,
// manifest and version information and the installer's, read back with
// icoutils; the checksums, the zip's dates and README; and that the build
// remakes the exe when a resource input changes. Each test process unpacks
// the zip; each Wine test makes a fresh Wine prefix for its steps.
//
// Wine cannot stop the program on an exact frame, so a picture taken while
// it runs is matched by sweeping the reference pile until the two agree.
// Wine shows how the program behaves on Windows, never how fast it runs.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "e2e_fixture.h"
#include "field.h"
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

// A fresh folder of this test process's own, the zip unpacked in it; the
// unpacked program's path, or "" with `error` set.
fs::path Unpack(fs::path& root, std::string& error) {
    root = fs::temp_directory_path() / ("corvala-wine-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const Outcome unpacked = RunToEnd(
        {CMAKE_COMMAND,
         {"-E", "chdir", root.string(), CMAKE_COMMAND, "-E", "tar", "xf", CORVALA_WINDOWS_ZIP},
         CurrentEnvironment()},
        WINE_LIMIT);
    const fs::path exe = root / fs::path(CORVALA_WINDOWS_ZIP).stem() / "corvala.exe";
    if (!unpacked.exited || unpacked.status != 0 || !fs::exists(exe)) {
        error = "cannot unpack " CORVALA_WINDOWS_ZIP ": " + unpacked.err;
        return {};
    }
    return exe;
}

// The `size`-byte little-endian number at `at` of `bytes`.
std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// UTF-16LE text as 8-bit characters, '?' for any beyond ASCII.
std::string Narrow(const std::string& bytes, std::size_t at, std::size_t units) {
    std::string text;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t unit = Le(bytes, at + 2 * i, 2);
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
}

// What a shell link (.lnk) says: the local path of its target, its icon's
// file and the icon's index there. Read the way the format lays them out:
// the header, the target's item list, the link information holding the
// target's path, then counted strings (name, relative path, working folder,
// arguments, icon file), each present when its flag is set.
struct Shortcut {
    std::string target;
    std::string icon;
    int iconIndex = -1;
};

Shortcut ReadShortcut(const std::string& link) {
    Shortcut shortcut;
    if (link.size() < 0x4C || Le(link, 0, 4) != 0x4C) return shortcut;
    const std::uint32_t flags = Le(link, 0x14, 4);
    shortcut.iconIndex = static_cast<int>(Le(link, 0x38, 4));
    std::size_t at = 0x4C;
    if (flags & 0x01) at += 2 + Le(link, at, 2);
    if (flags & 0x02) {
        const std::size_t base = at + Le(link, at + 16, 4);
        shortcut.target = link.substr(base, link.find('\0', base) - base);
        at += Le(link, at, 4);
    }
    const bool unicode = (flags & 0x80) != 0;
    for (const std::uint32_t flag : {0x04u, 0x08u, 0x10u, 0x20u, 0x40u}) {
        if ((flags & flag) == 0) continue;
        const std::size_t count = Le(link, at, 2);
        std::string text = unicode ? Narrow(link, at + 2, count) : link.substr(at + 2, count);
        at += 2 + count * (unicode ? 2 : 1);
        // Some writers count the terminating NUL, some do not.
        text.erase(text.find_last_not_of('\0') + 1);
        if (flag == 0x40) shortcut.icon = text;
    }
    return shortcut;
}

// What `reg query KEY` prints for the value `name`: its type and data, e.g.
// "REG_SZ    Corvala", or "" when it is not there.
std::string RegValue(const std::string& listing, const std::string& name) {
    const std::string head = "    " + name + "    ";
    const std::size_t at = listing.find(head);
    if (at == std::string::npos) return "";
    const std::size_t start = at + head.size();
    return listing.substr(start, listing.find("\r\n", start) - start);
}

// `text` without the terminal's escape sequences and carriage returns.
std::string Plain(const std::string& text) {
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;?]*[A-Za-z]|\x1b\\][^\x07]*\x07|\r"),
                              "");
}

// `word` quoted for a POSIX shell.
std::string Quoted(const std::string& word) {
    return "'" + std::regex_replace(word, std::regex("'"), "'\\''") + "'";
}

class WineRun : public EndToEnd {
protected:
    static void SetUpTestSuite() {
        exe = Unpack(root, setupError);
        if (exe.empty()) return;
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
        // No offers to install Wine's .NET and HTML engines, and no menu
        // entries for the desktop of whoever runs the tests from the
        // shortcuts an installer makes.
        launch.env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d";
        // The test environment's headless driver is for the Linux tests.
        launch.env.erase("SDL_VIDEODRIVER");
        return launch;
    }

    static Launch WineServer(const char* option) {
        Launch launch = WineLaunch(option);
        launch.path = WINESERVER;
        return launch;
    }

    // `program` (the unpacked one unless given) in this test's X server.
    Launch Corvala(const std::string& program = exe.string()) const {
        Launch launch = WineLaunch(program);
        launch.env["DISPLAY"] = display.Name();
        return launch;
    }

    // Wine's `args`, e.g. {"reg", "query", key}, without a display.
    static Launch Wine(const std::vector<std::string>& args) {
        Launch launch = WineLaunch(args.front());
        launch.args.insert(launch.args.end(), args.begin() + 1, args.end());
        launch.env.erase("DISPLAY");
        return launch;
    }

    // Wine's `reg query` of `key`: "" with a failure recorded if it is not there.
    static std::string RegQuery(const std::string& key) {
        const Outcome query = RunToEnd(Wine({"reg", "query", key}), WINE_LIMIT);
        EXPECT_EQ(query.status, 0) << "no key " << key << "\n" << query.out;
        return query.status == 0 ? query.out : "";
    }

    // Runs `args` under Wine and waits for every process it started (an
    // uninstaller runs on as a copy of itself) and for the prefix to be saved.
    static bool RunSilently(const std::vector<std::string>& args) {
        const Outcome run = RunToEnd(Wine(args), WINE_LIMIT);
        const Outcome settled = RunToEnd(WineServer("-w"), WINE_LIMIT);
        EXPECT_TRUE(run.exited && run.status == 0) << args.front() << ": " << run.err;
        return run.exited && run.status == 0 && settled.exited;
    }

    // Starts `launch`; its window is titled Corvala, 600 x 600 times `scale`,
    // and shows a stage of the pile a few seconds in, each cell a block of
    // one colour; a close request ends it with 0.
    void ExpectThePileThenACleanClose(const Launch& launch, int scale = 1) {
        ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
        Window window = display.WaitFor(TITLE, corvala, WINE_LIMIT);
        ASSERT_NE(window, None) << "no window titled " << TITLE << "\n"
                                << corvala.Finish(END_LIMIT).err;
        // Its first frames show the pile; a few seconds later, the window and
        // what it shows are looked at again.
        ASSERT_GE(WaitForStage(window, 1, WINE_LIMIT, scale), 1);
        std::this_thread::sleep_for(seconds(3));
        const WindowFacts facts = display.Facts(window);
        EXPECT_EQ(facts.name, TITLE);
        EXPECT_EQ(facts.width, 600 * scale);
        EXPECT_EQ(facts.height, 600 * scale);
        EXPECT_TRUE(facts.viewable);
        std::string fault;
        const std::vector<std::uint32_t> picture = Unscaled(display.Picture(window), scale, fault);
        ASSERT_EQ(fault, "");
        const Palette palette = MakePalette();
        std::size_t foreign = 0;
        for (const std::uint32_t pixel : picture) {
            const auto inPalette = [pixel](Color colour) { return colour.Word() == pixel; };
            foreign += std::none_of(palette.begin(), palette.end(), inPalette);
        }
        EXPECT_EQ(foreign, 0u) << "pixels in none of the palette's colours";
        // Far more frames than Wine on a software renderer shows in the time.
        constexpr int MOST_SWEEPS = 20000;
        PileFrames pile;
        if (pile.SweepUntilShown(picture, MOST_SWEEPS)) {
            std::cout << "the picture shows the pile after " << pile.Sweeps() << " sweeps\n";
        } else {
            ADD_FAILURE() << "the window shows no stage of the pile up to " << MOST_SWEEPS
                          << " sweeps";
        }

        // How promptly a close ends the program is the native tests' to
        // check, in frames; under Wine, on a loaded machine, it is a wait.
        display.RequestClose(window);
        display.Sync();
        ExpectQuietExit(corvala.Finish(END_LIMIT));
    }

    // All users' desktop, where the installer puts its desktop shortcut.
    static fs::path DesktopShortcut() {
        return root / "prefix" / "drive_c" / "users" / "Public" / "Desktop" / "Corvala.lnk";
    }

    static inline fs::path root;
    static inline fs::path exe;
    static inline std::string setupError;
};

// Started from Explorer, a GUI program opens no console window of its own.
TEST_F(WineRun, IsAWindowsGuiProgram) {
    const std::string bytes = ReadFile(exe);
    // The PE header's offset is at 0x3C; its optional header, 24 bytes in,
    // holds the subsystem at 68 (2: GUI, 3: console).
    const std::size_t pe = Le(bytes, 0x3C, 4);
    ASSERT_EQ(Le(bytes, pe, 4), 0x00004550u) << "no PE signature";
    EXPECT_EQ(Le(bytes, pe + 24 + 68, 2), 2u);
}

// Where the error line goes, by how the program was started. A Unix terminal
// is a console to Wine. Wine's relay trace of the calls that show the line
// (RelayInclude) tells which way the program took.
struct ErrorRoute {
    const char* how;
    bool inTerminal;
    std::vector<std::string> command;  // Wine's; "" stands for the program
    std::vector<std::string> traced;   // patterns the trace matches; "!..." never
};

TEST_F(WineRun, TheErrorLineReachesTheUserWhereverItWasStartedFrom) {
    const std::string line = "Error in CSDL::Init : nonsense not available";
    char length[16];
    std::snprintf(length, sizeof length, "%08zx", line.size());
    // The program's own write of the line (cmd writes its prompts the same way).
    const std::string write = std::string(R"(WriteConsoleW\([0-9a-f]+,[0-9a-f]+,)") + length + ",";
    const std::string attach = R"(AttachConsole\(\) retval=0000000)";
    const std::string box = R"(MessageBoxW\()";
    const ErrorRoute routes[] = {
        // As Explorer, the Start menu or a shortcut start it.
        {"with no console and no redirection",
         false,
         {"start", "/wait", "/unix", ""},
         {attach + "0", "!" + write,
          box + R"(00000000,[0-9a-f]+ L"Error in CSDL::Init : nonsense not available",)"
                R"([0-9a-f]+ L"Corvala",)"}},
        {"standard output redirected", false, {""}, {"!" + attach, "!" + write, "!" + box}},
        // Wine's cmd hands a GUI program its console, where Windows' hands none.
        {"from cmd in a console, which hands it the console",
         true,
         {"cmd", "/c", ""},
         {"!" + attach, write, "!" + box}},
        // As Windows' cmd and PowerShell start a GUI program: with no handles.
        {"from a console program that hands it nothing",
         true,
         {"start", "/wait", "/unix", ""},
         {attach + "1", write, "!" + box}},
    };
    ASSERT_TRUE(
        RunSilently({"reg", "add", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude", "/d",
                     "kernel32.AttachConsole;kernel32.WriteConsoleW;user32.MessageBoxW", "/f"}));
    const fs::path traceFile = root / "relay.txt";
    for (const ErrorRoute& route : routes) {
        SCOPED_TRACE(route.how);
        Launch launch = Corvala();
        launch.env["SDL_VIDEODRIVER"] = "nonsense";
        launch.env["WINEDEBUG"] = "trace+relay";
        launch.args = route.command;
        for (std::string& arg : launch.args)
            if (arg.empty()) arg = exe.string();
        if (route.inTerminal) {
            // script(1) runs it on a terminal of its own and passes its status on.
            std::string command = Quoted(WINE64);
            for (const std::string& arg : launch.args)
                command += " " + Quoted(arg);
            launch.args = {"-qec", command + " 2>" + Quoted(traceFile.string()), "/dev/null"};
            launch.path = SCRIPT;
        }

        ProgramRun run;
        ASSERT_TRUE(run.Start(launch)) << run.error;
        Outcome end;
        if (route.command.front() == "start" && !route.inTerminal) {
            // The box comes up in seconds; a program that ended without one
            // is only noticed when the wait is over.
            const Window shown = display.WaitFor(TITLE, run, seconds(60));
            if (shown == None) RunToEnd(WineServer("-k"), END_LIMIT);
            ASSERT_NE(shown, None) << "no message box titled " << TITLE << "\n"
                                   << run.Finish(END_LIMIT).out;
            WindowFacts facts = display.Facts(shown);
            for (int wait = 0; wait < 100 && !facts.viewable; ++wait) {
                std::this_thread::sleep_for(milliseconds(50));
                facts = display.Facts(shown);
            }
            EXPECT_TRUE(facts.viewable) << "the message box is not shown";
            EXPECT_LT(facts.width * facts.height, 600 * 600) << "a window, not a message box";
            // Dismissed as its title bar's close button does.
            display.RequestClose(shown);
            display.Sync();
            end = run.Finish(WINE_LIMIT);
            EXPECT_EQ(end.out, "");
        } else {
            end = run.Finish(WINE_LIMIT);
            if (route.inTerminal) {
                EXPECT_TRUE(Plain(end.out).find(line + "\n") != std::string::npos)
                    << "the console shows\n"
                    << end.out;
            } else {
                EXPECT_EQ(end.out, line + "\r\n");
            }
        }
        EXPECT_TRUE(end.exited) << "ended by signal " << end.signal << "\n" << end.err;
        EXPECT_EQ(end.status, 1);
        RunToEnd(WineServer("-w"), WINE_LIMIT);

        // Wine's relay channel also notes every thread and module start.
        std::string trace;
        std::istringstream traced(route.inTerminal ? ReadFile(traceFile) : end.err);
        for (std::string entry; std::getline(traced, entry);)
            if (std::regex_search(entry, std::regex(":(Call|Ret) +(KERNEL32|user32)[.]")))
                trace += entry + "\n";
        for (const std::string& pattern : route.traced) {
            const bool never = pattern.front() == '!';
            if (std::regex_search(trace, std::regex(pattern.substr(never))) == never) {
                ADD_FAILURE() << (never ? "a call " : "no call ") << pattern.substr(never)
                              << " in the relay trace\n"
                              << trace;
            }
        }
    }
}

// At the system's DPI (Settings' scale: 96 at 100 %, 144 at 150 %, 192 at
// 200 %), which Wine gives the program as the DPI of every monitor, on a
// screen with room for the larger window and on one without. Wine has one
// DPI for all monitors and sends no WM_DPICHANGED, so a move between
// monitors is not shown here (docs/DEVELOPING.md).
struct WineScaling {
    const char* name;
    int dpi;
    int screenWidth, screenHeight;
    int scale;
};

void PrintTo(const WineScaling& scaling, std::ostream* os) { *os << scaling.name; }

const WineScaling WINE_SCALINGS[] = {
    {"Dpi96", 96, 1400, 1400, 1},
    {"Dpi144", 144, 1400, 1400, 2},
    {"Dpi192", 192, 1400, 1400, 2},
    {"Dpi192ScreenTooSmall", 192, 1024, 768, 1},
};

class WineScale : public WineRun, public testing::WithParamInterface<WineScaling> {
protected:
    void SetUp() override {
        ASSERT_EQ(setupError, "");
        ASSERT_TRUE(display.Start(GetParam().screenWidth, GetParam().screenHeight))
            << display.error;
    }
};

TEST_P(WineScale, ShowsThePileInBlocksOfTheScaleAndEndsOnACloseRequest) {
    const WineScaling& scaling = GetParam();
    ASSERT_TRUE(RunSilently({"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                             "REG_DWORD", "/d", std::to_string(scaling.dpi), "/f"}));
    ExpectThePileThenACleanClose(Corvala(), scaling.scale);
    // Wine notes among its font settings the DPI it ran at.
    char noted[32];
    std::snprintf(noted, sizeof noted, "REG_DWORD    0x%x", scaling.dpi);
    EXPECT_EQ(RegValue(RegQuery("HKCU\\Software\\Wine\\Fonts"), "LogPixels"), noted)
        << "Wine did not run at " << scaling.dpi << " DPI";
}

INSTANTIATE_TEST_SUITE_P(Cases, WineScale, testing::ValuesIn(WINE_SCALINGS), CaseName());

// Everything a silent install makes, as Windows' own tools would see it,
// then a silent uninstall that leaves none of it; in between, the installed
// program, started from the shortcut's target as the Start menu starts it.
TEST_F(WineRun, InstallsSilentlyRunsFromItsShortcutAndUninstallsWithoutATrace) {
    const fs::path drive = root / "prefix" / "drive_c";
    const fs::path folder = drive / "Program Files" / "Corvala";
    const fs::path shortcut =
        drive / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Corvala.lnk";
    const std::string installed = "C:\\Program Files\\Corvala\\corvala.exe";
    const std::string key =
        "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvala";

    ASSERT_TRUE(RunSilently({CORVALA_WINDOWS_INSTALLER, "/S"}));
    std::set<std::string> files;
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.insert(entry.path().filename().string());
        bytes += entry.file_size();
    }
    EXPECT_EQ(files, (std::set<std::string>{"corvala.exe", "SDL2.dll", "README.txt", "LICENSE.txt",
                                            "LICENSE-SDL2.txt", "uninstall.exe"}));
    for (const char* file : {"corvala.exe", "SDL2.dll", "README.txt"}) {
        EXPECT_TRUE(ReadFile(folder / file) == ReadFile(exe.parent_path() / file))
            << file << " is not the zip's";
    }
    EXPECT_TRUE(ReadFile(folder / "uninstall.exe") ==
                ReadFile(fs::path(CORVALA_WINDOWS_INSTALLER).parent_path() / "uninstall.exe"))
        << "uninstall.exe is not the one with its own version information";

    const Shortcut link = ReadShortcut(ReadFile(shortcut));
    EXPECT_EQ(link.target, installed);
    EXPECT_EQ(link.icon, installed);
    EXPECT_EQ(link.iconIndex, 0);
    // The desktop shortcut is the user's choice, and this install made none.
    EXPECT_FALSE(fs::exists(DesktopShortcut())) << DesktopShortcut() << " without /DESKTOP";

    // Settings -> Apps shows these values.
    const std::string entry = RegQuery(key);
    const std::pair<const char*, std::string> values[] = {
        {"DisplayName", "REG_SZ    Corvala"},
        {"DisplayVersion", "REG_SZ    " CORVALA_VERSION},
        {"Publisher", "REG_SZ    The Corvala developers"},
        {"DisplayIcon", "REG_SZ    " + installed + ",0"},
        {"InstallLocation", "REG_SZ    C:\\Program Files\\Corvala"},
        {"URLInfoAbout", "REG_SZ    " CORVALA_HOMEPAGE},
        {"UninstallString", "REG_SZ    \"C:\\Program Files\\Corvala\\uninstall.exe\""},
        {"QuietUninstallString", "REG_SZ    \"C:\\Program Files\\Corvala\\uninstall.exe\" /S"},
        {"NoModify", "REG_DWORD    0x1"},
        {"NoRepair", "REG_DWORD    0x1"},
    };
    for (const auto& [name, value] : values)
        EXPECT_EQ(RegValue(entry, name), value) << name;
    // In KiB, each file's size rounded down: within a KiB per file of the total.
    const std::string size = RegValue(entry, "EstimatedSize");
    ASSERT_EQ(size.rfind("REG_DWORD    0x", 0), 0u) << "EstimatedSize is \"" << size << '"';
    const std::uintmax_t kib = std::stoull(size.substr(15), nullptr, 16);
    EXPECT_LE(kib, bytes / 1024) << "EstimatedSize";
    EXPECT_GE(kib + files.size(), bytes / 1024) << "EstimatedSize";

    ASSERT_FALSE(link.target.empty());
    ExpectThePileThenACleanClose(Corvala(link.target));
    RunToEnd(WineServer("-w"), WINE_LIMIT);

    ASSERT_TRUE(RunSilently({"C:\\Program Files\\Corvala\\uninstall.exe", "/S"}));
    EXPECT_FALSE(fs::exists(folder)) << folder << " is left";
    EXPECT_FALSE(fs::exists(shortcut)) << shortcut << " is left";
    const Outcome gone = RunToEnd(Wine({"reg", "query", key}), WINE_LIMIT);
    EXPECT_EQ(gone.status, 1) << key << " is left:\n" << gone.out;
}

// The options the README gives: /DESKTOP adds the desktop shortcut, and
// /D=, last and unquoted, installs into a folder whose name has spaces. Typed
// as the README has it, into a batch file: Wine would quote an argument with
// spaces, which NSIS ignores. The uninstall removes the folders the install
// made, up to the highest, and none that was there before it.
struct OtherFolder {
    const char* how;
    const char* folder;     // under C:, where the install goes
    const char* before;     // a folder under C: made before the install, or ""
    const char* madeAbove;  // the highest folder the install made above it, or ""
};

TEST_F(WineRun, InstallsWithADesktopShortcutIntoAnotherFolderAndUninstallsIt) {
    const OtherFolder cases[] = {
        {"two new folders", "My Programs\\Sand Pile", "", "My Programs"},
        {"a new folder in one that was there", "Games\\Corvala", "Games", ""},
    };
    const fs::path drive = root / "prefix" / "drive_c";
    // Wine's drive Z: is the Unix root.
    std::string installer = "Z:" CORVALA_WINDOWS_INSTALLER;
    std::replace(installer.begin(), installer.end(), '/', '\\');
    for (const OtherFolder& other : cases) {
        SCOPED_TRACE(other.how);
        std::string unixPath = other.folder;
        std::replace(unixPath.begin(), unixPath.end(), '\\', '/');
        const fs::path folder = drive / unixPath;
        const std::string windowsFolder = std::string("C:\\") + other.folder;
        if (*other.before) fs::create_directories(drive / other.before);
        std::ofstream(drive / "install.bat", std::ios::binary)
            << '"' << installer << "\" /S /DESKTOP /D=" << windowsFolder << "\r\n";

        ASSERT_TRUE(RunSilently({"cmd", "/c", "C:\\install.bat"}));
        EXPECT_TRUE(fs::exists(folder / "corvala.exe")) << "nothing installed in " << folder;
        const Shortcut link = ReadShortcut(ReadFile(DesktopShortcut()));
        EXPECT_EQ(link.target, windowsFolder + "\\corvala.exe") << DesktopShortcut();
        EXPECT_EQ(link.icon, windowsFolder + "\\corvala.exe");
        EXPECT_EQ(link.iconIndex, 0);

        ASSERT_TRUE(RunSilently({windowsFolder + "\\uninstall.exe", "/S"}));
        EXPECT_FALSE(fs::exists(DesktopShortcut())) << DesktopShortcut() << " is left";
        EXPECT_FALSE(fs::exists(folder)) << folder << " is left";
        if (*other.madeAbove) {
            EXPECT_FALSE(fs::exists(drive / other.madeAbove))
                << "the empty " << other.madeAbove << " the install made is left";
        }
        if (*other.before) {
            EXPECT_TRUE(fs::is_directory(drive / other.before))
                << other.before << ", there before the install, is removed";
        }
    }
}

// While Corvala runs, the installer and the uninstaller change nothing:
// silently, each cancels with status 2, and the program, its uninstaller,
// shortcut and entry among installed programs all stay, so that it can
// still be removed. The uninstaller as Settings starts it runs on as a copy
// of itself, so its status is lost (NSIS's own design); the one started from
// its folder with _?= gives it. Run by a user, each shows a box that offers
// Retry or Cancel, and closing it cancels. Once Corvala has ended, the
// uninstall goes through. Each command typed into a batch file (see above
// for why).
struct WhileRunning {
    const char* how;
    const char* command;  // "@" stands for the installer
    int status;
    const char* box;  // the title of the box it shows, or "" when silent
};

TEST_F(WineRun, NeitherInstallerNorUninstallerChangesAnythingWhileCorvalaRuns) {
    const fs::path drive = root / "prefix" / "drive_c";
    const fs::path folder = drive / "Program Files" / "Corvala";
    const fs::path shortcut =
        drive / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Corvala.lnk";
    const std::string key =
        "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvala";
    std::string installer = "\"Z:" CORVALA_WINDOWS_INSTALLER "\"";
    std::replace(installer.begin(), installer.end(), '/', '\\');
    const WhileRunning cases[] = {
        {"the uninstaller from its folder",
         "\"C:\\Program Files\\Corvala\\uninstall.exe\" /S _?=C:\\Program Files\\Corvala", 2, ""},
        {"the uninstaller as Settings starts it",
         "\"C:\\Program Files\\Corvala\\uninstall.exe\" /S", 0, ""},
        {"the installer again", "@ /S", 2, ""},
        {"the uninstaller run by a user",
         "\"C:\\Program Files\\Corvala\\uninstall.exe\" _?=C:\\Program Files\\Corvala", 2,
         "Corvala " CORVALA_VERSION " Uninstall"},
        {"the installer run by a user", "@", 2, "Corvala " CORVALA_VERSION " Setup"},
    };
    const std::set<std::string> installed{"corvala.exe", "SDL2.dll",         "README.txt",
                                          "LICENSE.txt", "LICENSE-SDL2.txt", "uninstall.exe"};
    const auto Files = [&] {
        std::set<std::string> files;
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(folder, missing))
            files.insert(entry.path().filename().string());
        return files;
    };

    ASSERT_TRUE(RunSilently({CORVALA_WINDOWS_INSTALLER, "/S"}));
    ASSERT_EQ(Files(), installed);
    const std::string program = ReadFile(folder / "corvala.exe");
    ASSERT_TRUE(corvala.Start(Corvala("C:\\Program Files\\Corvala\\corvala.exe"))) << corvala.error;
    const Window window = display.WaitFor(TITLE, corvala, WINE_LIMIT);
    ASSERT_NE(window, None) << "no window titled " << TITLE << "\n"
                            << corvala.Finish(END_LIMIT).err;

    // Wine's relay trace tells the box from the first page, which bears the
    // same title; NSIS shows its boxes through MessageBoxIndirectW. No wait
    // for the Wine server in this test until Corvala ends: it keeps it running.
    const Outcome relay = RunToEnd(Wine({"reg", "add", "HKCU\\Software\\Wine\\Debug", "/v",
                                         "RelayInclude", "/d", "user32.MessageBoxIndirectW", "/f"}),
                                   WINE_LIMIT);
    ASSERT_EQ(relay.status, 0) << relay.err;
    for (const WhileRunning& run : cases) {
        SCOPED_TRACE(run.how);
        std::string command = run.command;
        if (command.front() == '@') command.replace(0, 1, installer);
        std::ofstream(drive / "while-running.bat", std::ios::binary)
            << command << "\r\nexit /b %errorlevel%\r\n";
        Launch launch = Wine({"cmd", "/c", "C:\\while-running.bat"});
        if (*run.box) {
            launch.env["DISPLAY"] = display.Name();
            launch.env["WINEDEBUG"] = "trace+relay";
        }
        ProgramRun runner;
        ASSERT_TRUE(runner.Start(launch)) << runner.error;
        if (*run.box) {
            const Window box = display.WaitFor(run.box, runner, WINE_LIMIT);
            ASSERT_NE(box, None) << "no box titled " << run.box << "\n"
                                 << runner.Finish(END_LIMIT).out;
            const WindowFacts facts = display.Facts(box);
            EXPECT_LT(facts.width * facts.height, 600 * 600) << "a window, not a message box";
            // As its title bar's close button does: Cancel.
            display.RequestClose(box);
            display.Sync();
        }
        const Outcome end = runner.Finish(WINE_LIMIT);
        EXPECT_TRUE(end.exited) << end.err;
        if (*run.box) {
            EXPECT_NE(end.err.find(":Call user32.MessageBoxIndirectW("), std::string::npos)
                << "a page, not a box:\n"
                << end.err;
        }
        EXPECT_EQ(end.status, run.status);
        EXPECT_EQ(Files(), installed);
        EXPECT_TRUE(ReadFile(folder / "corvala.exe") == program) << "corvala.exe is changed";
        EXPECT_TRUE(fs::exists(shortcut)) << shortcut << " is removed";
        EXPECT_EQ(RegValue(RegQuery(key), "DisplayName"), "REG_SZ    Corvala");
    }

    // Once it has ended (and with it whatever copy of the uninstaller still
    // ran, which must have changed nothing either), the uninstall goes through.
    display.RequestClose(window);
    display.Sync();
    ExpectQuietExit(corvala.Finish(END_LIMIT));
    RunToEnd(WineServer("-w"), WINE_LIMIT);
    EXPECT_EQ(Files(), installed) << "a copy of the uninstaller went on after Corvala ended";
    ASSERT_TRUE(RunSilently({"C:\\Program Files\\Corvala\\uninstall.exe", "/S"}));
    EXPECT_FALSE(fs::exists(folder)) << folder << " is left";
    EXPECT_FALSE(fs::exists(shortcut)) << shortcut << " is left";
}

// The zip and the program in it, read without Wine.
class WindowsFiles : public testing::Test {
protected:
    static void SetUpTestSuite() { exe = Unpack(root, setupError); }
    static void TearDownTestSuite() { fs::remove_all(root); }
    void SetUp() override { ASSERT_EQ(setupError, ""); }

    // What a tool prints on standard output; a failure recorded if it fails.
    static std::string Output(const std::string& tool, const std::vector<std::string>& args) {
        const Outcome run = RunToEnd({tool, args, CurrentEnvironment()}, WINE_LIMIT);
        EXPECT_TRUE(run.exited && run.status == 0) << tool << ": " << run.err;
        return run.out;
    }

    static inline fs::path root;
    static inline fs::path exe;
    static inline std::string setupError;
};

// The icon Explorer and the taskbar show: icoutils reads the exe's icon
// group back as an icon file, which is the .ico made from the committed
// icons, at every size from 16 to 256 pixels.
TEST_F(WindowsFiles, TheProgramCarriesTheIconAtEverySize) {
    const std::string group = Output(WRESTOOL, {"-x", "-t", "group_icon", exe.string()});
    const std::string ico = ReadFile(CORVALA_ICO);
    ASSERT_FALSE(ico.empty());
    EXPECT_TRUE(group.compare(0, ico.size(), ico) == 0) << "the icon group is not " CORVALA_ICO;

    const fs::path extracted = root / "group.ico";
    std::ofstream(extracted, std::ios::binary) << group;
    const std::string list = Output(ICOTOOL, {"-l", extracted.string()});
    std::set<int> sizes;
    const std::regex image("--width=(\\d+) --height=\\1 --bit-depth=32");
    for (std::sregex_iterator i(list.begin(), list.end(), image), end; i != end; ++i)
        sizes.insert(std::stoi((*i)[1]));
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256})) << list;
}

// The file's properties: the numeric version and the strings Explorer shows,
// from the version resource as wrestool reads it, of the program and of the
// installer. Its strings are UTF-16, each key followed by one or two NULs of
// padding and its NUL-ended value.
TEST_F(WindowsFiles, TheProgramAndTheInstallerCarryTheirVersionInformation) {
    std::string copyright;
    std::istringstream licence(ReadFile(CORVALA_LICENSE));
    while (std::getline(licence, copyright) && copyright.rfind("Copyright ", 0) != 0) {
    }
    ASSERT_FALSE(copyright.empty()) << "no copyright line in " CORVALA_LICENSE;
    using Strings = std::vector<std::pair<const char*, std::string>>;
    const std::pair<std::string, Strings> files[] = {
        {exe.string(),
         {{"CompanyName", "The Corvala developers"},
          {"FileDescription", "Corvala, a visualiser of a collapsing sandpile"},
          {"ProductName", "Corvala"},
          {"FileVersion", CORVALA_VERSION},
          {"ProductVersion", CORVALA_VERSION},
          {"LegalCopyright", copyright},
          {"OriginalFilename", "corvala.exe"}}},
        {CORVALA_WINDOWS_INSTALLER,
         {{"CompanyName", "The Corvala developers"},
          {"FileDescription", "Corvala " CORVALA_VERSION " installer"},
          {"ProductName", "Corvala"},
          {"FileVersion", CORVALA_VERSION},
          {"ProductVersion", CORVALA_VERSION},
          {"LegalCopyright", copyright}}},
        // The uninstaller the installer packs, made beside it.
        {(fs::path(CORVALA_WINDOWS_INSTALLER).parent_path() / "uninstall.exe").string(),
         {{"CompanyName", "The Corvala developers"},
          {"FileDescription", "Corvala " CORVALA_VERSION " uninstaller"},
          {"ProductName", "Corvala"},
          {"FileVersion", CORVALA_VERSION},
          {"OriginalFilename", "uninstall.exe"},
          {"LegalCopyright", copyright}}},
    };
    int major = 0, minor = 0, patch = 0;
    char dot;
    std::istringstream(CORVALA_VERSION) >> major >> dot >> minor >> dot >> patch;
    for (const auto& [file, strings] : files) {
        SCOPED_TRACE(file);
        const std::string resource = Output(WRESTOOL, {"-x", "--raw", "-t", "version", file});
        const std::string text = Narrow(resource, 0, resource.size() / 2);

        // VS_FIXEDFILEINFO: its signature, then the file and product versions
        // as major << 16 | minor and patch << 16 | 0.
        const std::size_t fixed = resource.find(std::string("\xBD\x04\xEF\xFE", 4));
        ASSERT_NE(fixed, std::string::npos) << "no fixed version information";
        const auto high = static_cast<std::uint32_t>(major << 16 | minor);
        const auto low = static_cast<std::uint32_t>(patch << 16);
        for (const std::size_t at : {8, 16}) {
            EXPECT_EQ(Le(resource, fixed + at, 4), high) << (at == 8 ? "file" : "product");
            EXPECT_EQ(Le(resource, fixed + at + 4, 4), low) << (at == 8 ? "file" : "product");
        }
        for (const auto& [key, value] : strings) {
            const std::string entry = std::string(key) + '\0';
            const std::size_t found = text.find(entry);
            ASSERT_NE(found, std::string::npos) << "no " << key;
            const std::size_t start = text.find_first_not_of('\0', found + entry.size());
            EXPECT_EQ(text.substr(start, text.find('\0', start) - start), value) << key;
        }
    }
}

// The application manifest, read back out of the program and parsed as XML:
// exactly the settings Windows is to read, each once.
TEST_F(WindowsFiles, TheProgramCarriesItsManifest) {
    const std::string manifest =
        Output(WRESTOOL, {"-x", "--raw", "-t", "24", "-n", "1", exe.string()});
    ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST resource 1";
    const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlReadMemory(manifest.data(), static_cast<int>(manifest.size()), "manifest.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    ASSERT_NE(doc, nullptr) << "the manifest is not well-formed XML:\n" << manifest;
    const std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> xpath(
        xmlXPathNewContext(doc.get()), xmlXPathFreeContext);
    const std::pair<const char*, const char*> spaces[] = {
        {"v1", "urn:schemas-microsoft-com:asm.v1"},
        {"v3", "urn:schemas-microsoft-com:asm.v3"},
        {"os", "urn:schemas-microsoft-com:compatibility.v1"},
        {"ws05", "http://schemas.microsoft.com/SMI/2005/WindowsSettings"},
        {"ws16", "http://schemas.microsoft.com/SMI/2016/WindowsSettings"},
    };
    for (const auto& [prefix, uri] : spaces) {
        xmlXPathRegisterNs(xpath.get(), reinterpret_cast<const xmlChar*>(prefix),
                           reinterpret_cast<const xmlChar*>(uri));
    }
    const std::string settings = "/v1:assembly/v3:application/v3:windowsSettings/";
    const std::string level =
        "/v1:assembly/v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel";
    const std::string os = "/v1:assembly/os:compatibility/os:application/os:supportedOS";
    const std::string common = "//v1:dependentAssembly/v1:assemblyIdentity/";
    const std::pair<std::string, std::string> wanted[] = {
        {"string(/v1:assembly/@manifestVersion)", "1.0"},
        {"string(/v1:assembly/v1:assemblyIdentity/@name)", "Corvala"},
        {"string(/v1:assembly/v1:assemblyIdentity/@version)", CORVALA_VERSION ".0"},
        // PerMonitorV2, falling back to PerMonitor (Windows 10 before 1703),
        // then to per monitor on 8.1 and system-aware before it.
        {"count(" + settings + "*)", "2"},
        {"string(" + settings + "ws16:dpiAwareness)", "PerMonitorV2, PerMonitor"},
        {"string(" + settings + "ws05:dpiAware)", "true/pm"},
        {"count(" + level + ")", "1"},
        {"string(" + level + "/@level)", "asInvoker"},
        {"string(" + level + "/@uiAccess)", "false"},
        // Windows 10 and 11, 8.1, 8, 7.
        {"count(" + os + ")", "4"},
        {"count(" + os + "[@Id='{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'])", "1"},
        {"count(" + os + "[@Id='{1f676c76-80e1-4239-95bb-83d0f6d0da78}'])", "1"},
        {"count(" + os + "[@Id='{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}'])", "1"},
        {"count(" + os + "[@Id='{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'])", "1"},
        {"string(/v1:assembly/v1:assemblyIdentity/@processorArchitecture)", "amd64"},
        // Windows binds a dependency by its whole identity and refuses to
        // start the program (a side-by-side error) where none matches, so
        // every attribute of the Common Controls' is checked.
        {"count(//v1:dependentAssembly)", "1"},
        {"string(" + common + "@type)", "win32"},
        {"string(" + common + "@name)", "Microsoft.Windows.Common-Controls"},
        {"string(" + common + "@version)", "6.0.0.0"},
        {"string(" + common + "@processorArchitecture)", "*"},
        {"string(" + common + "@publicKeyToken)", "6595b64144ccf1df"},
        {"string(" + common + "@language)", "*"},
    };
    for (const auto& [expression, value] : wanted) {
        xmlChar* result = nullptr;
        const std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> found(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()),
                                   xpath.get()),
            xmlXPathFreeObject);
        ASSERT_NE(found, nullptr) << "cannot evaluate " << expression;
        result = xmlXPathCastToString(found.get());
        EXPECT_EQ(reinterpret_cast<const char*>(result), value) << expression << " in\n"
                                                                << manifest;
        xmlFree(result);
    }
}

// What the README tells a user to check the download against: sha256sum's
// format, the installer then the zip, each file's digest right.
TEST_F(WindowsFiles, TheChecksumsMatchTheInstallerAndTheZip) {
    const fs::path folder = fs::path(CORVALA_WINDOWS_ZIP).parent_path();
    std::istringstream sums(ReadFile(folder / "SHA256SUMS"));
    std::vector<std::string> names;
    for (std::string line; std::getline(sums, line);) {
        EXPECT_TRUE(std::regex_match(line, std::regex("[0-9a-f]{64}  [^ ].*"))) << line;
        names.push_back(line.substr(std::min<std::size_t>(66, line.size())));
    }
    EXPECT_EQ(names, (std::vector<std::string>{fs::path(CORVALA_WINDOWS_INSTALLER).filename(),
                                               fs::path(CORVALA_WINDOWS_ZIP).filename()}));
    const Outcome check =
        RunToEnd({CMAKE_COMMAND,
                  {"-E", "chdir", folder.string(), SHA256SUM, "--check", "--strict", "SHA256SUMS"},
                  CurrentEnvironment()},
                 WINE_LIMIT);
    EXPECT_TRUE(check.exited && check.status == 0) << check.out << check.err;
}

// The build remakes the program when any file its resources are made of
// changes, so that the zip and the installer never ship an old icon or
// manifest: a copy of the sources, built for Windows, then each input
// changed in turn and the program built again.
TEST_F(WindowsFiles, TheProgramIsRebuiltWhenAResourceInputChanges) {
    const fs::path source = root / "source";
    const fs::path build = root / "build";
    fs::create_directories(source);
    for (const char* part : {"CMakeLists.txt", "LICENSE", "cmake", "platform", "canvas", "input",
                             "sim", "packaging"}) {
        fs::copy(fs::path(CORVALA_SOURCE_DIR) / part, source / part, fs::copy_options::recursive);
    }
    // The tools need libraries of the build machine; the program does not.
    fs::create_directories(source / "tools");
    std::ofstream(source / "tools" / "CMakeLists.txt");
    const auto Build = [&] {
        Output(CMAKE_COMMAND, {"--build", build.string(), "--target", "corvala"});
        return ReadFile(build / "sim" / "corvala.exe");
    };
    Output(CMAKE_COMMAND,
           {"-S", source.string(), "-B", build.string(),
            "-DCMAKE_TOOLCHAIN_FILE=" CORVALA_SOURCE_DIR "/cmake/mingw-w64-x86_64.cmake",
            "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
            "-DSDL2_DIR=" CORVALA_WINDOWS_SDL2_DIR});
    std::string before = Build();
    ASSERT_FALSE(before.empty()) << "no corvala.exe built";

    const fs::path windows = source / "packaging" / "windows";
    // windres copies the icon's images and the manifest in as they are, so a
    // changed byte shows in the program.
    for (const fs::path& input : {windows / "corvala.ico", windows / "corvala.manifest.in"}) {
        SCOPED_TRACE(input.filename());
        std::string content = ReadFile(input);
        content.back() = static_cast<char>(content.back() ^ 1);
        std::ofstream(input, std::ios::binary) << content;
        const std::string after = Build();
        EXPECT_TRUE(after != before)
            << "corvala.exe is not rebuilt after " << input.filename() << " changed";
        before = after;
    }
}

// Every entry of the zip, as Explorer lists it, carries the commit's date
// (SOURCE_DATE_EPOCH, in UTC, rounded up to the two seconds a zip keeps, as
// zip rounds); the README
// is the one for Windows users; every text file has Windows line endings. A
// central directory entry holds its DOS time at 12 and date at 14.
TEST_F(WindowsFiles, TheZipIsDatedOnTheCommitsDateAndItsTextIsForWindows) {
    const std::time_t epoch = (CORVALA_SOURCE_DATE_EPOCH + 1) / 2 * 2;
    std::tm utc{};
    gmtime_r(&epoch, &utc);
    char dated[64];
    std::snprintf(dated, sizeof dated, "%04d-%02d-%02d %02d:%02d:%02d", 1900 + utc.tm_year,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    const std::string zip = ReadFile(CORVALA_WINDOWS_ZIP);
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos) << "no end of central directory";
    const std::size_t entries = Le(zip, end + 10, 2);
    std::size_t at = Le(zip, end + 16, 4);
    std::set<std::string> names;
    for (std::size_t i = 0; i < entries; ++i) {
        ASSERT_EQ(Le(zip, at, 4), 0x02014B50u) << "entry " << i;
        const std::uint32_t time = Le(zip, at + 12, 2), date = Le(zip, at + 14, 2);
        const std::size_t name = Le(zip, at + 28, 2);
        names.insert(zip.substr(at + 46, name));
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                      date >> 5 & 15, date & 31, time >> 11, time >> 5 & 63, (time & 31) * 2);
        EXPECT_EQ(std::string(stamp), dated) << *names.rbegin();
        at += 46 + name + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
    }
    const std::string folder = fs::path(CORVALA_WINDOWS_ZIP).stem().string() + "/";
    std::set<std::string> expected{folder};
    for (const char* file :
         {"corvala.exe", "SDL2.dll", "README.txt", "LICENSE.txt", "LICENSE-SDL2.txt"})
        expected.insert(folder + file);
    EXPECT_EQ(names, expected);

    const std::string readme = ReadFile(exe.parent_path() / "README.txt");
    // What Windows shows an unsigned program's user, and how to check it.
    for (const char* words :
         {"Corvala " CORVALA_VERSION " for Windows", "Windows protected your PC", "More info",
          "Run anyway", "Unknown publisher", "Get-FileHash", "SHA256SUMS",
          CORVALA_HOMEPAGE "/releases"}) {
        EXPECT_NE(readme.find(words), std::string::npos) << "no \"" << words << "\" in\n" << readme;
    }
    for (const char* file : {"README.txt", "LICENSE.txt", "LICENSE-SDL2.txt"}) {
        const std::string text = ReadFile(exe.parent_path() / file);
        std::size_t bare = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
        }
        EXPECT_FALSE(text.empty()) << file;
        EXPECT_EQ(bare, 0u) << file << ": lines ended by LF alone";
    }
    // Where the files come from names "make dist"; beyond that, no build
    // instruction for a Windows user.
    const std::string source = "\"make dist\"";
    ASSERT_NE(readme.find(source), std::string::npos) << "no " << source << " in\n" << readme;
    std::string rest = readme;
    rest.erase(rest.find(source), source.size());
    EXPECT_EQ(rest.find("make"), std::string::npos) << "a build instruction";
    // The title, then an underline as long as it.
    const std::size_t title = readme.find("\r\n");
    ASSERT_NE(title, std::string::npos);
    EXPECT_EQ(readme.substr(title + 2, title + 2), std::string(title, '=') + "\r\n");
}

}  // namespace
