// Pictures of the avalanche for the README. Runs the grain field without a
// window from the initial pile until it is at rest, and at a few frames draws
// the grid with the program's own DrawGrid and writes what it drew as a PNG.
// Prints the frame at which the pile comes to rest: the first frame whose
// sweep changes nothing.
//
//     corvala_pictures OUTPUT_DIR [ICON_DIR]
//
// writes OUTPUT_DIR/avalanche-<frame>.png for each stage below and
// OUTPUT_DIR/avalanche-rest.png, and with ICON_DIR the program's icons, cut
// from the pile at rest, as ICON_DIR/<n>x<n>/apps/<application id>.png.
// Frame n shows the grid after n sweeps, as the program's n-th presented
// frame (counting from 0) does. No display is
// needed: the field draws into a pixel buffer of this tool's own.
// A run takes as long as the avalanche: hundreds of thousands of sweeps.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "Color.h"
#include "field.h"
#include "icons.h"

namespace {

// From the first spreading to the last slow growth of the pile's rim.
constexpr long STAGES[] = {1000, 10000, 50000, 150000, 300000};
constexpr Palette PALETTE = MakePalette();
constexpr int COLOURS = static_cast<int>(PALETTE.size());

Color pixelBuffer[GRID_SIZE * GRID_SIZE];
std::uint8_t indices[GRID_SIZE * GRID_SIZE];

// Draws grid `cur` into the pixel buffer and writes it as an indexed PNG of the
// palette's five colours, which keeps a picture of few colours to a few tens
// of kilobytes. Every pixel must be one of those colours; one that is not
// means the drawing went wrong.
bool WritePicture(int cur, long frame, const std::string& path) {
    DrawGrid(cur, PALETTE, pixelBuffer);
    for (int i = 0; i < GRID_SIZE * GRID_SIZE; ++i) {
        const Color* colour = std::find(PALETTE.begin(), PALETTE.end(), pixelBuffer[i]);
        if (colour == PALETTE.end()) {
            std::fprintf(stderr, "frame %ld: pixel %d has colour 0x%08X, not in the palette\n",
                         frame, i, static_cast<unsigned>(pixelBuffer[i].Word()));
            return false;
        }
        indices[i] = static_cast<std::uint8_t>(colour - PALETTE.begin());
    }
    std::uint8_t colormap[3 * COLOURS];
    for (int k = 0; k < COLOURS; ++k) {
        colormap[3 * k] = PALETTE[k].r;
        colormap[3 * k + 1] = PALETTE[k].g;
        colormap[3 * k + 2] = PALETTE[k].b;
    }

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = GRID_SIZE;
    image.height = GRID_SIZE;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = COLOURS;
    if (png_image_write_to_file(&image, path.c_str(), 0, indices, GRID_SIZE, colormap) == 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), image.message);
        return false;
    }
    std::printf("frame %6ld: %s\n", frame, path.c_str());
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [ICON_DIR]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const auto start = std::chrono::steady_clock::now();

    InitGrids();
    int cur = 0;
    long frame = 0;
    std::size_t stage = 0;
    bool ok = true;
    for (;; ++frame) {
        if (stage < std::size(STAGES) && frame == STAGES[stage]) {
            const std::string path = dir + "/avalanche-" + std::to_string(frame) + ".png";
            ok = WritePicture(cur, frame, path) && ok;
            ++stage;
        }
        const int next = ToppleSweep(cur);
        const bool settled = std::memcmp(grids[next], grids[cur], sizeof grids[cur]) == 0;
        cur = next;
        if (settled) break;
    }
    ok = WritePicture(cur, frame, dir + "/avalanche-rest.png") && ok;
    if (argc == 3) ok = WriteIcons(pixelBuffer, GRID_SIZE, PALETTE[0], argv[2], APP_ID) && ok;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("at rest at frame %ld: the first frame whose sweep changes nothing\n", frame);
    std::printf("%ld sweeps in %.1f s (%.0f sweeps/s)\n", frame + 1, seconds,
                (frame + 1) / seconds);
    if (stage != std::size(STAGES)) {
        std::fprintf(stderr, "the pile came to rest before frame %ld\n", STAGES[stage]);
        ok = false;
    }
    return ok ? 0 : 1;
}
