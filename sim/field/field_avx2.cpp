// The AVX2 form of the field's passes (x86-64): 32 cells of marks, or eight
// pixels, to a vector. Only this file's functions use AVX2, each marked for
// it, so the rest of the program runs on any x86-64 processor; field.cpp
// calls them only where the processor has AVX2.
#include "field_vector.h"

#if CORVALA_FIELD_AVX2

#include <immintrin.h>

#include <cstdint>

namespace field {
namespace {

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

constexpr int CHUNK = 32;  // cells per vector of marks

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

// Cells at..at+CHUNK-1 of the new row; see SweepRow.
AVX2_FN inline void SweepChunk(int at, const Row& mid, const Row& right,
                               const std::int8_t* leftMarks, const std::int8_t* midMarks,
                               std::int8_t* rightMarks, Row& out) {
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

AVX2_FN void SweepRow(const Row& mid, const Row& right, const std::int8_t* leftMarks,
                      const std::int8_t* midMarks, std::int8_t* rightMarks, Row& out) {
    for (int at = 0; at < LAST_CHUNK<CHUNK>; at += CHUNK) {
        SweepChunk(at, mid, right, leftMarks, midMarks, rightMarks, out);
    }
    SweepChunk(LAST_CHUNK<CHUNK>, mid, right, leftMarks, midMarks, rightMarks, out);
}

AVX2_FN void MarkRow(const Row& counts, std::int8_t* marks) {
    for (int at = 0; at < LAST_CHUNK<CHUNK>; at += CHUNK) {
        Store(marks + at, MarkChunk(counts + at));
    }
    Store(marks + LAST_CHUNK<CHUNK>, MarkChunk(counts + LAST_CHUNK<CHUNK>));
}

constexpr int TILE = 8;
static_assert(BAND % TILE == 0, "bands hold whole tiles");

// One 8 x 8 tile: cells x0..x0+7 by y0..y0+7 to the same pixels. Packing the
// eight rows of cells to bytes and joining the lower lanes and the upper
// lanes puts cell (x0 + k, y0 + j) in byte j % 4 of 32-bit element k of
// `rows[j / 4]`. The palette lookup reads only the low three bits of each
// element, so shifting by 8 * (j % 4) selects pixel row y0 + j, already in
// pixel order: the transpose costs two lane joins per tile.
AVX2_FN inline void DrawTile(const Grid& grid, int x0, int y0, __m256i palette, Color* pixels) {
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

using Words = PaletteWords<8>;

// Each column of tiles is walked top to bottom through the band.
AVX2_FN void DrawColumns(const Grid& grid, int band, int x0, int x1, const Words& palette,
                         Color* pixels) {
    const __m256i table = Load(palette.words);
    for (; x0 + TILE <= x1; x0 += TILE) {
        PrefetchColumn<TILE>(grid, band, x0);
        for (int y0 = band; y0 < band + BAND; y0 += TILE) {
            DrawTile(grid, x0, y0, table, pixels);
        }
    }
}

}  // namespace

void SweepAvx2(const Grid& from, Grid& to) { SweepWithMarks<CHUNK, MarkRow, SweepRow>(from, to); }

void DrawAvx2(const Grid& grid, const Palette& palette, Color* pixels) {
    DrawInBands<TILE, Words, DrawColumns>(grid, Words(palette), pixels);
}

}  // namespace field

#endif  // CORVALA_FIELD_AVX2
