// The soak: the whole avalanche through the very frame loop the program runs.
// Starts up as the program does (headless under SDL's offscreen
// driver, which scripts/soak.sh selects), runs frames from the initial pile
// until a frame's sweep changes nothing, and checks that
//   - the grid at rest is the pile stabilised independently, by another
//     toppling order (reference::StabiliseInBulk), and the canvas shows it;
//   - further frames change neither the grid nor the canvas;
//   - resident memory does not grow from the end of the warm-up to the end.
// Prints the frame count, the run time and the memory figures; exits with
// status 1 if any check fails. Takes as long as the avalanche: minutes.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Color.h"
#include "Screen.h"
#include "field.h"
#include "frame_loop.h"
#include "reference_field.h"

namespace {

// Far more frames than the avalanche needs: reaching it means it never rests.
constexpr long MAX_FRAMES = 2'000'000;
// Frames after the first rest that must change nothing.
constexpr int FRAMES_AT_REST = 500;
// Frames before the first memory sample: the renderer and the driver settle
// their buffers in the first frames.
constexpr long WARM_UP_FRAMES = 1000;
constexpr long SAMPLE_EVERY = 10'000;
constexpr long REPORT_EVERY = 50'000;
// The loop allocates nothing, so a leak of even a few bytes a frame would
// pass this over the run's hundreds of thousands of frames, while the
// allocator and the GL driver may still touch a few pages after the warm-up.
constexpr long MEMORY_TOLERANCE_KIB = 1024;

reference::Grid expected;  // the pile stabilised by the reference
Color expectedPicture[GRID_SIZE * GRID_SIZE];

long ResidentKiB() {
    long size = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld %ld", &size, &resident) != 2) {
        std::fprintf(stderr, "cannot read /proc/self/statm\n");
    }
    if (statm != nullptr) std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Check(bool holds, const char* what) {
    std::printf("%s: %s\n", holds ? "ok  " : "FAIL", what);
    return holds;
}

bool GridIsExpected(int cur) { return std::memcmp(grids[cur], expected, sizeof expected) == 0; }

bool CanvasIsExpected() {
    return std::memcmp(screen.pixels, expectedPicture, sizeof expectedPicture) == 0;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it happens
    const Palette palette = MakePalette();
    auto start = std::chrono::steady_clock::now();
    expected[GRID_SIZE / 2][GRID_SIZE / 2] = START_GRAINS;
    const long passes = reference::StabiliseInBulk(expected);
    reference::Draw(expected, palette, expectedPicture);
    std::printf("reference: stable after %ld bulk passes, %.1f s\n", passes, SecondsSince(start));

    StartUp();
    int cur = 0;

    start = std::chrono::steady_clock::now();
    long frames = 0;
    long warmKiB = 0;
    long peakKiB = 0;
    bool settled = false;
    while (frames < MAX_FRAMES && !settled) {
        const int next = RunFrame(cur, palette);
        settled = std::memcmp(grids[next], grids[cur], sizeof grids[cur]) == 0;
        cur = next;
        ++frames;
        if (frames == WARM_UP_FRAMES) warmKiB = peakKiB = ResidentKiB();
        if (frames > WARM_UP_FRAMES && frames % SAMPLE_EVERY == 0) {
            const long kib = ResidentKiB();
            if (kib > peakKiB) peakKiB = kib;
            if (frames % REPORT_EVERY == 0) {
                std::printf("frame %ld, %.0f s, %ld KiB resident\n", frames, SecondsSince(start),
                            kib);
            }
        }
    }
    const double seconds = SecondsSince(start);
    // Frames count from 0, and the last one run is the first whose sweep
    // changed nothing.
    std::printf("at rest at frame %ld: %ld frames in %.1f s, %.0f frames/s\n", frames - 1, frames,
                seconds, frames / seconds);

    bool ok = Check(settled, "the pile comes to rest");
    ok = Check(GridIsExpected(cur), "the grid at rest is the pile stabilised by the reference") &&
         ok;
    ok = Check(CanvasIsExpected(), "the canvas shows the pile at rest") && ok;

    bool unchanged = true;
    for (int i = 0; i < FRAMES_AT_REST; ++i) {
        cur = RunFrame(cur, palette);
        unchanged = unchanged && GridIsExpected(cur) && CanvasIsExpected();
    }
    ok = Check(unchanged, "frames after rest change neither grid nor canvas") && ok;

    const long endKiB = ResidentKiB();
    if (endKiB > peakKiB) peakKiB = endKiB;
    std::printf("resident memory: %ld KiB after %ld frames, %ld KiB at the end, highest %ld KiB\n",
                warmKiB, WARM_UP_FRAMES, endKiB, peakKiB);
    ok = Check(warmKiB > 0 && peakKiB - warmKiB <= MEMORY_TOLERANCE_KIB,
               "resident memory does not grow after the warm-up") &&
         ok;

    screen.Close();
    return ok ? 0 : 1;
}
