// What the vector forms of the field share, apart from the instructions: the
// walk of the sweep over rows with a ring of marks, and the walk of the draw
// over bands of tiles. Each form supplies the per-row and per-band work,
// compiled for its instruction set; these walks hold no vector code, so they
// compile for any processor and call that work once per row or band.
//
// The sweep works on the instability of each old cell as a byte, -1 for
// unstable and 0 for stable, computed once per cell rather than once per use.
// A new cell is its old count, minus 4 if it was unstable, plus one for each
// unstable old neighbour: with marks of -1, the change of a cell is
// 4 * mid - (left + right + up + down). Marks of rows x - 1, x and x + 1 are
// kept in a ring of three rows, each with a stable (zero) margin before and
// after, so that the neighbours along y are plain loads one byte off.
//
// The draw is a transpose (cells are x-major, pixels row-major), done in
// square tiles, band by band.
#pragma once

#include <algorithm>
#include <cstdint>

#include "field_forms.h"

namespace field {

// Marks of one row; CHUNK is the form's cells per vector of marks.
template <int CHUNK>
struct alignas(CHUNK) Marks {
    static_assert(GRID_SIZE >= CHUNK, "a row holds at least one chunk");
    std::int8_t bytes[CHUNK + GRID_SIZE + CHUNK];  // the margins only ever hold zeros
    std::int8_t* cells() { return bytes + CHUNK; }
};

// Chunks start every CHUNK cells, and the last one is moved back to end with
// the row, recomputing a few cells, which a pass that only reads the old grid
// and the marks of other rows may do.
template <int CHUNK>
constexpr int LAST_CHUNK = GRID_SIZE - CHUNK;

// Writes the marks of `counts`.
using MarkRowFn = void (*)(const Row& counts, std::int8_t* marks);
// New row x from old row x (`mid`), the marks of rows x - 1 and x, and old row
// x + 1 (`right`), whose marks it writes on the way for the next row to use.
using SweepRowFn = void (*)(const Row& mid, const Row& right, const std::int8_t* leftMarks,
                            const std::int8_t* midMarks, std::int8_t* rightMarks, Row& out);

// The old rows are read once, in order, yet the processor's own prefetching
// falls behind the wider forms, whose work per row is short: each row asks
// for the old row SWEEP_AHEAD rows on (measured best at 2 and 3; asking for
// the new rows too, to be written, made it slower).
constexpr int SWEEP_AHEAD = 2;

// Row x's marks are in ring[x % 3]; ring[2] first holds those of the empty
// row before x = 0, and the empty row after x = LAST is marked like any other.
template <int CHUNK, MarkRowFn markRow, SweepRowFn sweepRow>
void SweepWithMarks(const Grid& from, Grid& to) {
    constexpr int LAST = GRID_SIZE - 1;
    constexpr int CELLS_PER_LINE = 64 / sizeof(std::int32_t);
    static Marks<CHUNK> ring[3];
    markRow(EMPTY_ROW, ring[2].cells());
    markRow(from[0], ring[0].cells());
    for (int x = 0; x < GRID_SIZE; ++x) {
        if (x + SWEEP_AHEAD < GRID_SIZE) {
            for (int y = 0; y < GRID_SIZE; y += CELLS_PER_LINE) {
                __builtin_prefetch(from[x + SWEEP_AHEAD] + y);
            }
        }
        sweepRow(from[x], x < LAST ? from[x + 1] : EMPTY_ROW, ring[(x + 2) % 3].cells(),
                 ring[x % 3].cells(), ring[(x + 1) % 3].cells(), to[x]);
    }
}

// Pixel rows drawn together: few write streams, and few cache lines of cells
// read by two bands (that height measured best).
constexpr int BAND = 24;
static_assert(GRID_SIZE % BAND == 0, "the draw covers the grid in whole bands");

// A band reads only 4 * BAND bytes of each grid row, two cache lines (those
// of its first and last cells), and then moves to the next row, 2400 bytes
// on: too short a run for the processor's own prefetching to keep ahead, so
// the loads of cells would wait on the caches further out. Each column of
// tiles asks for the lines of the column PREFETCH_TILES further on (measured
// best, with little difference between 1 and 6 tiles).
constexpr int PREFETCH_TILES = 2;

template <int TILE>
inline void PrefetchColumn(const Grid& grid, int band, int x0) {
    const int ahead = x0 + PREFETCH_TILES * TILE;
    if (ahead + TILE > GRID_SIZE) return;
    for (int x = ahead; x < ahead + TILE; ++x) {
        __builtin_prefetch(grid[x] + band);
        __builtin_prefetch(grid[x] + band + BAND - 1);
    }
}

// The first column whose pixels start `bytes`-byte blocks, the same on every
// row as a row is 2400 bytes; 0 when no column does (which no allocator
// gives, and which would only cost speed).
inline int AlignedColumn(const Color* pixels, int bytes) {
    const auto address = reinterpret_cast<std::uintptr_t>(pixels);
    if (address % sizeof(Color) != 0) return 0;
    return static_cast<int>((bytes - address % bytes) % bytes / sizeof(Color));
}

// The palette as the 16-byte table lookups (SSSE3's byte shuffle, NEON's
// table lookup) read it. Sixteen bytes cannot hold five colours of four bytes,
// so each table holds two bytes of every colour: `halves[0]` bytes 0 and 1,
// `halves[1]` bytes 2 and 3, the first of the two at the colour's index
// (0..4, the count capped at 4) and the second at index + SECOND. A cell's
// index, twice over, with SECOND added to the second copy, looks up two
// bytes of its pixel in each table; interleaving the two results by pairs of
// bytes gives whole pixels.
struct PaletteHalves {
    static constexpr int SECOND = 8;

    explicit PaletteHalves(const Palette& palette) {
        for (int half = 0; half < 2; ++half) {
            for (int count = 0; count < 5; ++count) {
                const std::uint32_t word = palette[count].Word() >> (16 * half);
                halves[half][count] = static_cast<std::uint8_t>(word);
                halves[half][count + SECOND] = static_cast<std::uint8_t>(word >> 8);
            }
        }
    }

    alignas(16) std::uint8_t halves[2][16] = {};
};

// The palette as lookups of whole pixels (AVX2's and AVX-512's permutes of
// 32-bit words) read it: N words, indexed by the low bits of a count capped
// at 4, the colour of 4 grains standing for every index from 4 on.
template <int N>
struct PaletteWords {
    explicit PaletteWords(const Palette& palette) {
        for (int i = 0; i < N; ++i) {
            words[i] = palette[std::min(i, 4)].Word();
        }
    }

    alignas(4 * N) std::uint32_t words[N];
};

// Draws the tiles of rows band..band+BAND-1 whose columns start at x0,
// x0 + TILE, ... while they end by x1. `Table` is the palette as the form's
// lookups read it, made once per draw.
template <typename Table>
using DrawColumnsFn = void (*)(const Grid& grid, int band, int x0, int x1, const Table& palette,
                               Color* pixels);

// Stores that straddle cache lines are costly, so the tiles sit where each of
// their pixel rows is one aligned block of a vector, WIDE pixels across. Where
// the aligned tiles leave a few columns at either end (a buffer not aligned
// from column 0, or a tile width that does not divide the grid), a column of
// tiles there, overlapping its neighbour, covers them.
template <int WIDE, typename Table, DrawColumnsFn<Table> drawColumns>
void DrawInBands(const Grid& grid, const Table& palette, Color* pixels) {
    static_assert(GRID_SIZE >= WIDE, "a pixel row holds at least one tile");
    const int first = AlignedColumn(pixels, WIDE * sizeof(Color));
    const bool ragged = (GRID_SIZE - first) % WIDE != 0;
    for (int band = 0; band < GRID_SIZE; band += BAND) {
        drawColumns(grid, band, first, GRID_SIZE, palette, pixels);
        if (first != 0) drawColumns(grid, band, 0, WIDE, palette, pixels);
        if (ragged) drawColumns(grid, band, GRID_SIZE - WIDE, GRID_SIZE, palette, pixels);
    }
}

}  // namespace field
