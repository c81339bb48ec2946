// The 128-bit form of the field's passes for x86-64: SSE2, which every x86-64
// processor has, and SSSE3's byte shuffle for the palette lookup; 16 cells of
// marks, or four pixels, to a vector. Only this file's functions use SSSE3,
// each marked for it; field.cpp calls them only where the processor has it.
// The same code is the form for WebAssembly with SIMD128, where Emscripten's
// SSE headers turn each intrinsic into SIMD128 instructions; a module either
// has those throughout or not at all, so nothing is marked there.
#include "field_vector.h"

#if CORVALA_FIELD_VEC128 && (defined(CORVALA_FIELD_X86) || defined(CORVALA_FIELD_WASM_SIMD))

#include <tmmintrin.h>

#include <cstdint>

namespace field {
namespace {

#ifdef CORVALA_FIELD_WASM_SIMD
#define SSSE3_FN
#else
#define SSSE3_FN __attribute__((target("ssse3")))
#endif

SSSE3_FN inline __m128i Load(const void* at) {
    return _mm_loadu_si128(static_cast<const __m128i*>(at));
}
// Counts at a multiple of four cells: field.cpp aligns the grids to whole
// cache lines and a row is 2400 bytes, so these loads may be aligned, which
// lets them fold into the instructions that use them (the encoding SSSE3 has
// folds only aligned loads).
SSSE3_FN inline __m128i LoadAligned(const void* at) {
    return _mm_load_si128(static_cast<const __m128i*>(at));
}
SSSE3_FN inline void Store(void* at, __m128i value) {
    _mm_storeu_si128(static_cast<__m128i*>(at), value);
}

// Packs 16 counts into bytes by signed saturation, which keeps every count on
// its side of 3 (and, counts being never negative, makes bytes of 0..127):
// byte 4 * k + i comes from element i of the k-th argument.
SSSE3_FN inline __m128i PackCounts(__m128i a, __m128i b, __m128i c, __m128i d) {
    return _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

constexpr int CHUNK = 16;  // cells per vector of marks

// Marks of counts[0..15], in order of y.
SSSE3_FN inline __m128i MarkChunk(const std::int32_t* counts) {
    const __m128i bytes = PackCounts(LoadAligned(counts), LoadAligned(counts + 4),
                                     LoadAligned(counts + 8), LoadAligned(counts + 12));
    return _mm_cmpgt_epi8(bytes, _mm_set1_epi8(3));
}

// Adds the 16 signed byte changes to counts[0..15], into out[0..15]. A byte
// shuffle moves each change to the top byte of a 32-bit element (the other
// bytes read zero), and a shift back down widens it with its sign.
SSSE3_FN inline void AddChanges(const std::int32_t* counts, __m128i changes, std::int32_t* out) {
    for (int i = 0; i < 4; ++i) {
        const char z = -128;  // selects a zero
        const char b = static_cast<char>(4 * i);
        const __m128i topBytes = _mm_shuffle_epi8(
            changes, _mm_setr_epi8(z, z, z, b, z, z, z, b + 1, z, z, z, b + 2, z, z, z, b + 3));
        Store(out + 4 * i,
              _mm_add_epi32(LoadAligned(counts + 4 * i), _mm_srai_epi32(topBytes, 24)));
    }
}

// Cells at..at+15 of the new row; see SweepRow.
SSSE3_FN inline void SweepChunk(int at, const Row& mid, const Row& right,
                                const std::int8_t* leftMarks, const std::int8_t* midMarks,
                                std::int8_t* rightMarks, Row& out) {
    const __m128i r = MarkChunk(right + at);
    Store(rightMarks + at, r);
    const __m128i m = Load(midMarks + at);
    const __m128i twice = _mm_add_epi8(m, m);
    const __m128i lost = _mm_add_epi8(twice, twice);  // -4 where unstable
    const __m128i neighbours =                        // -1 for each unstable neighbour
        _mm_add_epi8(_mm_add_epi8(Load(leftMarks + at), r),
                     _mm_add_epi8(Load(midMarks + at - 1), Load(midMarks + at + 1)));
    AddChanges(mid + at, _mm_sub_epi8(lost, neighbours), out + at);
}

SSSE3_FN void SweepRow(const Row& mid, const Row& right, const std::int8_t* leftMarks,
                       const std::int8_t* midMarks, std::int8_t* rightMarks, Row& out) {
    for (int at = 0; at < LAST_CHUNK<CHUNK>; at += CHUNK) {
        SweepChunk(at, mid, right, leftMarks, midMarks, rightMarks, out);
    }
    SweepChunk(LAST_CHUNK<CHUNK>, mid, right, leftMarks, midMarks, rightMarks, out);
}

SSSE3_FN void MarkRow(const Row& counts, std::int8_t* marks) {
    for (int at = 0; at < LAST_CHUNK<CHUNK>; at += CHUNK) {
        Store(marks + at, MarkChunk(counts + at));
    }
    Store(marks + LAST_CHUNK<CHUNK>, MarkChunk(counts + LAST_CHUNK<CHUNK>));
}

constexpr int TILE = 4;
static_assert(BAND % TILE == 0, "bands hold whole tiles");

// One 4 x 4 tile: cells x0..x0+3 by y0..y0+3 to the same pixels. Packing puts
// cell (x0 + k, y0 + j) in byte 4 * k + j, column by column; the two byte
// shuffles that double each index (see PaletteHalves) also move it to pixel
// order, two pixel rows to a vector. Each of the four lookups then gives two
// bytes of eight pixels, and interleaving pairs of bytes gives whole pixel
// rows. That is 16 vector steps a tile, against 20 for looking up whole
// pixels, which needs an offset for each byte and a fix-up for the fifth
// colour on every pixel row.
SSSE3_FN inline void DrawTile(const Grid& grid, int x0, int y0, __m128i low, __m128i high,
                              Color* pixels) {
    const __m128i counts =
        _mm_min_epu8(PackCounts(LoadAligned(grid[x0] + y0), LoadAligned(grid[x0 + 1] + y0),
                                LoadAligned(grid[x0 + 2] + y0), LoadAligned(grid[x0 + 3] + y0)),
                     _mm_set1_epi8(4));
    const __m128i second = _mm_set1_epi16(PaletteHalves::SECOND << 8);
    const __m128i rows01 = _mm_or_si128(
        _mm_shuffle_epi8(counts, _mm_setr_epi8(0, 0, 4, 4, 8, 8, 12, 12, 1, 1, 5, 5, 9, 9, 13, 13)),
        second);
    const __m128i rows23 = _mm_or_si128(
        _mm_shuffle_epi8(counts,
                         _mm_setr_epi8(2, 2, 6, 6, 10, 10, 14, 14, 3, 3, 7, 7, 11, 11, 15, 15)),
        second);
    const __m128i low01 = _mm_shuffle_epi8(low, rows01);
    const __m128i high01 = _mm_shuffle_epi8(high, rows01);
    const __m128i low23 = _mm_shuffle_epi8(low, rows23);
    const __m128i high23 = _mm_shuffle_epi8(high, rows23);
    Color* line = pixels + y0 * GRID_SIZE + x0;
    Store(line, _mm_unpacklo_epi16(low01, high01));
    Store(line + GRID_SIZE, _mm_unpackhi_epi16(low01, high01));
    Store(line + 2 * GRID_SIZE, _mm_unpacklo_epi16(low23, high23));
    Store(line + 3 * GRID_SIZE, _mm_unpackhi_epi16(low23, high23));
}

// Each column of tiles is walked top to bottom through the band.
SSSE3_FN void DrawColumns(const Grid& grid, int band, int x0, int x1, const PaletteHalves& palette,
                          Color* pixels) {
    const __m128i low = Load(palette.halves[0]);
    const __m128i high = Load(palette.halves[1]);
    for (; x0 + TILE <= x1; x0 += TILE) {
        PrefetchColumn<TILE>(grid, band, x0);
        for (int y0 = band; y0 < band + BAND; y0 += TILE) {
            DrawTile(grid, x0, y0, low, high, pixels);
        }
    }
}

}  // namespace

void SweepVec128(const Grid& from, Grid& to) { SweepWithMarks<CHUNK, MarkRow, SweepRow>(from, to); }

void DrawVec128(const Grid& grid, const Palette& palette, Color* pixels) {
    DrawInBands<TILE, PaletteHalves, DrawColumns>(grid, PaletteHalves(palette), pixels);
}

}  // namespace field

#endif  // CORVALA_FIELD_VEC128 && (defined(CORVALA_FIELD_X86) || defined(CORVALA_FIELD_WASM_SIMD))
