// End-to-end runs of the Windows build under Wine in a real X11 window:
// straight from its zip, that it is a GUI program, its error line on
// redirected standard output, its window, a picture of the pile, and its end
// on a close request; through its installer, a silent install (files,
// Start-menu shortcut, the entry among installed programs), the installed
// program started from its shortcut's target, and a silent uninstall that
// leaves none of it. Without Wine: the exe's icon and version information,
// read back with icoutils, and the zip's dates and README. Each test process
// unpacks the zip; each Wine test makes a fresh Wine prefix for its steps.
//
// Wine cannot stop the program on an exact frame, so a picture taken while
// it runs is matched by sweeping the reference pile until the two agree.
// Wine shows how the program behaves on Windows, never how fast it runs.
#include <unistd.h>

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

    // Runs `args` under Wine and waits for every process it started (an
    // uninstaller runs on as a copy of itself) and for the prefix to be saved.
    static bool RunSilently(const std::vector<std::string>& args) {
        const Outcome run = RunToEnd(Wine(args), WINE_LIMIT);
        const Outcome settled = RunToEnd(WineServer("-w"), WINE_LIMIT);
        EXPECT_TRUE(run.exited && run.status == 0) << args.front() << ": " << run.err;
        return run.exited && run.status == 0 && settled.exited;
    }

    // Starts `launch`; its window is titled Corvala, 600 x 600, and shows a
    // stage of the pile a few seconds in; a close request ends it with 0.
    void ExpectThePileThenACleanClose(const Launch& launch) {
        ASSERT_TRUE(corvala.Start(launch)) << corvala.error;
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
            ADD_FAILURE() << "the window shows no stage of the pile up to " << MOST_SWEEPS
                          << " sweeps";
        }

        // How promptly a close ends the program is the native tests' to
        // check, in frames; under Wine, on a loaded machine, it is a wait.
        display.RequestClose(window);
        display.Sync();
        ExpectQuietExit(corvala.Finish(END_LIMIT));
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
    ExpectThePileThenACleanClose(Corvala());
}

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
    for (const auto& entry : fs::directory_iterator(folder))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"corvala.exe", "SDL2.dll", "README.txt", "LICENSE.txt",
                                            "LICENSE-SDL2.txt", "uninstall.exe"}));
    for (const char* file : {"corvala.exe", "SDL2.dll", "README.txt"}) {
        EXPECT_TRUE(ReadFile(folder / file) == ReadFile(exe.parent_path() / file))
            << file << " is not the zip's";
    }

    const Shortcut link = ReadShortcut(ReadFile(shortcut));
    EXPECT_EQ(link.target, installed);
    EXPECT_EQ(link.icon, installed);
    EXPECT_EQ(link.iconIndex, 0);

    const Outcome query = RunToEnd(Wine({"reg", "query", key}), WINE_LIMIT);
    ASSERT_EQ(query.status, 0) << "no uninstall entry " << key << "\n" << query.out;
    const std::string version = CORVALA_VERSION;
    for (const std::string& value : std::vector<std::string>{
             "DisplayName    REG_SZ    Corvala", "DisplayVersion    REG_SZ    " + version,
             "Publisher    REG_SZ    The Corvala developers",
             "DisplayIcon    REG_SZ    " + installed + ",0",
             "UninstallString    REG_SZ    \"C:\\Program Files\\Corvala\\uninstall.exe\"",
             "QuietUninstallString    REG_SZ    \"C:\\Program Files\\Corvala\\uninstall.exe\" "
             "/S"}) {
        EXPECT_NE(query.out.find("    " + value + "\r\n"), std::string::npos)
            << "no " << value << " in\n"
            << query.out;
    }

    ASSERT_FALSE(link.target.empty());
    ExpectThePileThenACleanClose(Corvala(link.target));
    RunToEnd(WineServer("-w"), WINE_LIMIT);

    ASSERT_TRUE(RunSilently({"C:\\Program Files\\Corvala\\uninstall.exe", "/S"}));
    EXPECT_FALSE(fs::exists(folder)) << folder << " is left";
    EXPECT_FALSE(fs::exists(shortcut)) << shortcut << " is left";
    const Outcome gone = RunToEnd(Wine({"reg", "query", key}), WINE_LIMIT);
    EXPECT_EQ(gone.status, 1) << key << " is left:\n" << gone.out;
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
// from the version resource as wrestool reads it. Its strings are UTF-16,
// each key followed by one or two NULs of padding and its NUL-ended value.
TEST_F(WindowsFiles, TheProgramCarriesItsVersionInformation) {
    const std::string resource = Output(WRESTOOL, {"-x", "--raw", "-t", "version", exe.string()});
    const std::string text = Narrow(resource, 0, resource.size() / 2);

    // VS_FIXEDFILEINFO: its signature, then the file and product versions
    // as major << 16 | minor and patch << 16 | 0.
    const std::size_t fixed = resource.find(std::string("\xBD\x04\xEF\xFE", 4));
    ASSERT_NE(fixed, std::string::npos) << "no fixed version information";
    int major = 0, minor = 0, patch = 0;
    char dot;
    std::istringstream(CORVALA_VERSION) >> major >> dot >> minor >> dot >> patch;
    const auto high = static_cast<std::uint32_t>(major << 16 | minor);
    const auto low = static_cast<std::uint32_t>(patch << 16);
    for (const std::size_t at : {8, 16}) {
        EXPECT_EQ(Le(resource, fixed + at, 4), high);
        EXPECT_EQ(Le(resource, fixed + at + 4, 4), low);
    }

    std::string copyright;
    std::istringstream licence(ReadFile(CORVALA_LICENSE));
    while (std::getline(licence, copyright) && copyright.rfind("Copyright ", 0) != 0) {
    }
    ASSERT_FALSE(copyright.empty()) << "no copyright line in " CORVALA_LICENSE;
    const std::pair<const char*, std::string> strings[] = {
        {"CompanyName", "The Corvala developers"},
        {"ProductName", "Corvala"},
        {"FileVersion", CORVALA_VERSION},
        {"ProductVersion", CORVALA_VERSION},
        {"LegalCopyright", copyright},
        {"OriginalFilename", "corvala.exe"},
    };
    for (const auto& [key, value] : strings) {
        const std::string entry = std::string(key) + '\0';
        const std::size_t found = text.find(entry);
        ASSERT_NE(found, std::string::npos) << "no " << key;
        const std::size_t start = text.find_first_not_of('\0', found + entry.size());
        EXPECT_EQ(text.substr(start, text.find('\0', start) - start), value) << key;
    }
}

// Every entry of the zip, as Explorer lists it, carries the release date;
// the README is the one for Windows users, with Windows line endings. A
// central directory entry holds its DOS time at 12 and date at 14.
TEST_F(WindowsFiles, TheZipIsDatedOnTheReleaseDateAndItsReadmeIsForWindows) {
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
        EXPECT_EQ(std::string(stamp), CORVALA_RELEASE_DATE " 00:00:00") << *names.rbegin();
        at += 46 + name + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
    }
    const std::string folder = fs::path(CORVALA_WINDOWS_ZIP).stem().string() + "/";
    std::set<std::string> expected{folder};
    for (const char* file :
         {"corvala.exe", "SDL2.dll", "README.txt", "LICENSE.txt", "LICENSE-SDL2.txt"})
        expected.insert(folder + file);
    EXPECT_EQ(names, expected);

    const std::string readme = ReadFile(exe.parent_path() / "README.txt");
    ASSERT_NE(readme.find("corvala.exe > corvala.log"), std::string::npos) << readme;
    EXPECT_NE(readme.find("Corvala " CORVALA_VERSION " for Windows"), std::string::npos);
    std::size_t bare = 0;
    for (std::size_t i = 0; i < readme.size(); ++i) {
        if (readme[i] == '\n' && (i == 0 || readme[i - 1] != '\r')) ++bare;
    }
    EXPECT_EQ(bare, 0u) << "lines ended by LF alone";
    EXPECT_EQ(readme.find("make"), std::string::npos) << "a build instruction";
}

}  // namespace
