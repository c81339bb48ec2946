// The grain field; see field.h.
//
// Both passes of a frame run near the speed of copying a grid, because over
// the hundreds of thousands of frames of an avalanche the time of a frame is
// the user's waiting time. Every frame still computes every cell and writes
// every pixel, with results identical to the plain rules:
// - The sweep is one fused pass: a new cell is its old count, minus 4 if it
//   was unstable, plus one for each unstable old neighbour. That is exactly
//   what copying and then toppling every unstable cell gives, but it reads the
//   old grid once, row by row, and writes the new one once.
// - The draw is a transpose (cells are x-major, pixels row-major), done in
//   8 x 8 tiles so that reads and writes stay within a few cache lines.
// Each pass has a portable form, plain loops, and a form for x86-64
// processors with AVX2, chosen at run time (the default build targets every
// x86-64 processor). Defining CORVALA_PORTABLE_FIELD keeps to the portable
// form, so that it can be tested on machines that would pick the other.
#include "field.h"

#include <algorithm>
#include <cstdint>

#include "Screen.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(CORVALA_PORTABLE_FIELD)
#define CORVALA_FIELD_AVX2 1
#include <immintrin.h>
#endif

std::int32_t grids[2][GRID_SIZE][GRID_SIZE];

namespace {

using Row = std::int32_t[GRID_SIZE];
using Grid = Row[GRID_SIZE];
constexpr int LAST = GRID_SIZE - 1;

// Stands in for the rows beyond x = 0 and x = LAST: no cell there is
// unstable, so no grain comes from outside.
const Row kEmptyRow = {};

// 1 for an unstable count, 0 otherwise, without a branch.
inline std::int32_t Unstable(std::int32_t count) { return count > 3; }

// New row x from the old rows x - 1, x and x + 1. The first and last cells
// lack one neighbour along y; the cells between are one branch-free loop over
// contiguous memory, which the compiler can vectorise.
void SweepRow(const Row& left, const Row& mid, const Row& right, Row& out) {
    // Cell y, given the unstable neighbours it has along y.
    const auto cell = [&](int y, std::int32_t alongY) {
        return mid[y] - 4 * Unstable(mid[y]) + Unstable(left[y]) + Unstable(right[y]) + alongY;
    };
    out[0] = cell(0, Unstable(mid[1]));
    for (int y = 1; y < LAST; ++y) {
        out[y] = cell(y, Unstable(mid[y - 1]) + Unstable(mid[y + 1]));
    }
    out[LAST] = cell(LAST, Unstable(mid[LAST - 1]));
}

void SweepPortable(const Grid& from, Grid& to) {
    for (int x = 0; x < GRID_SIZE; ++x) {
        SweepRow(x > 0 ? from[x - 1] : kEmptyRow, from[x], x < LAST ? from[x + 1] : kEmptyRow,
                 to[x]);
    }
}

constexpr int TILE = 8;
static_assert(GRID_SIZE % TILE == 0, "the draw covers the grid in whole tiles");

// Strips of TILE grid rows, each walked along y: TILE read streams, and TILE
// pixels written side by side on each pixel row.
void DrawPortable(const Grid& grid, const Palette& palette, Color* pixels) {
    for (int x0 = 0; x0 < GRID_SIZE; x0 += TILE) {
        for (int y = 0; y < GRID_SIZE; ++y) {
            Color* line = pixels + y * GRID_SIZE + x0;
            for (int i = 0; i < TILE; ++i) {
                line[i] = palette[std::min(grid[x0 + i][y], 4)];
            }
        }
    }
}

#if CORVALA_FIELD_AVX2

// Checks the processor once; the answer includes the system's support for
// the wide registers.
bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#define AVX2_FN __attribute__((target("avx2")))

AVX2_FN inline __m256i Load(const void* at) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}
AVX2_FN inline void Store(void* at, __m256i value) {
    _mm256_storeu_si256(static_cast<__m256i*>(at), value);
}

// Packs 32 counts into bytes by signed saturation, which keeps every count on
// its side of 3 (and, counts being never negative, makes bytes of 0..127). In
// each 128-bit lane the 4-byte groups come from a, b, c, d in turn: the lower
// lane holds elements 0-3 of each, the upper lane elements 4-7.
AVX2_FN inline __m256i PackCounts(__m256i a, __m256i b, __m256i c, __m256i d) {
    return _mm256_packs_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
}

// The sweep works on the instability of each old cell as a byte, -1 for
// unstable and 0 for stable, computed once per cell rather than once per use,
// and with 32 cells to a vector. Marks of rows x - 1, x and x + 1 are kept in
// a ring of three rows, each with a stable (zero) margin before and after, so
// that the neighbours along y are plain loads one byte off.
constexpr int CHUNK = 32;  // cells per vector of marks
struct alignas(CHUNK) MarkRow {
    std::int8_t bytes[CHUNK + GRID_SIZE + CHUNK];  // the margins are never written
    std::int8_t* cells() { return bytes + CHUNK; }
};
static_assert(GRID_SIZE >= CHUNK, "a row holds at least one chunk");

// Chunks start every CHUNK cells; the last one is moved back to end with the
// row, recomputing a few cells, which a pass that only reads the old grid
// and the marks of other rows may do.
inline int ChunkStart(int y) { return std::min(y, GRID_SIZE - CHUNK); }

// Marks of counts[0..31], in order of y.
AVX2_FN inline __m256i MarkChunk(const std::int32_t* counts) {
    const __m256i bytes =
        PackCounts(Load(counts), Load(counts + 8), Load(counts + 16), Load(counts + 24));
    const __m256i unstable = _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(3));
    return _mm256_permutevar8x32_epi32(unstable, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Adds the 32 signed byte changes to counts[0..31], into out[0..31].
AVX2_FN inline void AddChanges(const std::int32_t* counts, __m256i changes, std::int32_t* out) {
    const __m128i low = _mm256_castsi256_si128(changes);
    const __m128i high = _mm256_extracti128_si256(changes, 1);
    Store(out, _mm256_add_epi32(Load(counts), _mm256_cvtepi8_epi32(low)));
    Store(out + 8,
          _mm256_add_epi32(Load(counts + 8), _mm256_cvtepi8_epi32(_mm_srli_si128(low, 8))));
    Store(out + 16, _mm256_add_epi32(Load(counts + 16), _mm256_cvtepi8_epi32(high)));
    Store(out + 24,
          _mm256_add_epi32(Load(counts + 24), _mm256_cvtepi8_epi32(_mm_srli_si128(high, 8))));
}

// New row x from old row x (`mid`), the marks of rows x - 1 and x, and old row
// x + 1 (`right`), whose marks it writes on the way for the next row to use.
// With marks of -1, the change of a cell is 4 * mid - (left + right + up + down).
AVX2_FN void SweepRowAvx2(const Row& mid, const Row& right, const std::int8_t* leftMarks,
                          const std::int8_t* midMarks, std::int8_t* rightMarks, Row& out) {
    for (int y = 0; y < GRID_SIZE; y += CHUNK) {
        const int at = ChunkStart(y);
        const __m256i r = MarkChunk(right + at);
        Store(rightMarks + at, r);
        const __m256i m = Load(midMarks + at);
        const __m256i twice = _mm256_add_epi8(m, m);
        const __m256i lost = _mm256_add_epi8(twice, twice);  // -4 where unstable
        const __m256i neighbours =                           // -1 for each unstable neighbour
            _mm256_add_epi8(_mm256_add_epi8(Load(leftMarks + at), r),
                            _mm256_add_epi8(Load(midMarks + at - 1), Load(midMarks + at + 1)));
        AddChanges(mid + at, _mm256_sub_epi8(lost, neighbours), out + at);
    }
}

AVX2_FN void MarkRowAvx2(const Row& counts, std::int8_t* marks) {
    for (int y = 0; y < GRID_SIZE; y += CHUNK) {
        const int at = ChunkStart(y);
        Store(marks + at, MarkChunk(counts + at));
    }
}

// Row x's marks are in ring[x % 3]; ring[2] first holds those of the empty
// row before x = 0, and the empty row after x = LAST is marked like any other.
AVX2_FN void SweepAvx2(const Grid& from, Grid& to) {
    static MarkRow ring[3];
    MarkRowAvx2(kEmptyRow, ring[2].cells());
    MarkRowAvx2(from[0], ring[0].cells());
    for (int x = 0; x < GRID_SIZE; ++x) {
        SweepRowAvx2(from[x], x < LAST ? from[x + 1] : kEmptyRow, ring[(x + 2) % 3].cells(),
                     ring[x % 3].cells(), ring[(x + 1) % 3].cells(), to[x]);
    }
}

// One 8 x 8 tile: cells x0..x0+7 by y0..y0+7 to the same pixels. Packing the
// eight rows of cells to bytes and joining the lower lanes and the upper
// lanes puts cell (x0 + k, y0 + j) in byte j % 4 of 32-bit element k of
// `rows[j / 4]`. The palette lookup reads only the low three bits of each
// element, so shifting by 8 * (j % 4) selects pixel row y0 + j, already in
// pixel order: the transpose costs two lane joins per tile.
AVX2_FN void DrawTileAvx2(const Grid& grid, int x0, int y0, __m256i palette, Color* pixels) {
    __m256i counts[TILE];
    for (int k = 0; k < TILE; ++k) {
        counts[k] = Load(grid[x0 + k] + y0);
    }
    const __m256i low = PackCounts(counts[0], counts[1], counts[2], counts[3]);
    const __m256i high = PackCounts(counts[4], counts[5], counts[6], counts[7]);
    const __m256i cap = _mm256_set1_epi8(4);
    const __m256i rows[2] = {_mm256_min_epu8(_mm256_permute2x128_si256(low, high, 0x20), cap),
                             _mm256_min_epu8(_mm256_permute2x128_si256(low, high, 0x31), cap)};
    Color* line = pixels + y0 * GRID_SIZE + x0;
    for (int j = 0; j < TILE; ++j, line += GRID_SIZE) {
        const __m256i indices = _mm256_srli_epi32(rows[j / 4], 8 * (j % 4));
        Store(line, _mm256_permutevar8x32_epi32(palette, indices));
    }
}

// The first column whose pixels start 32-byte blocks, the same on every row
// as a row is 2400 bytes; 0 when no column does (which no allocator gives,
// and which would only cost speed).
int AlignedColumn(const Color* pixels) {
    const auto address = reinterpret_cast<std::uintptr_t>(pixels);
    if (address % sizeof(Color) != 0) return 0;
    return static_cast<int>((32 - address % 32) % 32 / sizeof(Color));
}

// Pixel rows drawn together; see DrawAvx2.
constexpr int BAND = 3 * TILE;
static_assert(GRID_SIZE % BAND == 0, "the draw covers the grid in whole bands");

// The tiles of one band at columns x0..x0+7, top to bottom.
AVX2_FN void DrawBandColumnAvx2(const Grid& grid, int x0, int band, __m256i palette,
                                Color* pixels) {
    for (int y0 = band; y0 < band + BAND; y0 += TILE) {
        DrawTileAvx2(grid, x0, y0, palette, pixels);
    }
}

// Bands of BAND pixel rows, each walked along x (that height measured best:
// few write streams, and few cache lines of cells read by two bands). Stores
// that straddle cache lines are costly, so the tiles sit where each of their
// pixel rows is one aligned 32-byte block. On a buffer not aligned from
// column 0, that leaves a few columns at either end, which a column of tiles
// there, overlapping its neighbour, covers.
AVX2_FN void DrawAvx2(const Grid& grid, const Palette& palette, Color* pixels) {
    const auto word = [&palette](int i) { return static_cast<int>(palette[i].Word()); };
    const __m256i table =
        _mm256_setr_epi32(word(0), word(1), word(2), word(3), word(4), word(4), word(4), word(4));
    const int first = AlignedColumn(pixels);
    for (int band = 0; band < GRID_SIZE; band += BAND) {
        for (int x0 = first; x0 + TILE <= GRID_SIZE; x0 += TILE) {
            DrawBandColumnAvx2(grid, x0, band, table, pixels);
        }
        if (first != 0) {
            DrawBandColumnAvx2(grid, 0, band, table, pixels);
            DrawBandColumnAvx2(grid, GRID_SIZE - TILE, band, table, pixels);
        }
    }
}

#endif  // CORVALA_FIELD_AVX2

}  // namespace

void InitGrids() {
    std::fill(&grids[0][0][0], &grids[0][0][0] + GRID_SIZE * GRID_SIZE, 0);
    grids[0][GRID_SIZE / 2][GRID_SIZE / 2] = START_GRAINS;
}

void DrawGrid(int cur, const Palette& palette) {
#if CORVALA_FIELD_AVX2
    if (HasAvx2()) {
        DrawAvx2(grids[cur], palette, screen.pixels);
        return;
    }
#endif
    DrawPortable(grids[cur], palette, screen.pixels);
}

int ToppleSweep(int cur) {
    const int next = 1 - cur;
#if CORVALA_FIELD_AVX2
    if (HasAvx2()) {
        SweepAvx2(grids[cur], grids[next]);
        return next;
    }
#endif
    SweepPortable(grids[cur], grids[next]);
    return next;
}
