// The AVX-512 form of the field's passes (x86-64, AVX-512F and BW): 64 cells
// of marks, or sixteen pixels (one cache line), to a vector. Only this file's
// functions use AVX-512, each marked for it, so the rest of the program runs
// on any x86-64 processor; field.cpp calls them only where the processor has
// AVX-512BW and the system saves its registers.
#include "field_vector.h"

#if CORVALA_FIELD_AVX512

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

// GCC 12's AVX-512 header fills the lanes an instruction leaves alone with a
// self-initialised variable, and under per-function targets warns of it as
// uninitialised wherever such an intrinsic is used; the warning is about the
// header, not this code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace field {
namespace {

#define AVX512_FN __attribute__((target("avx512f,avx512bw")))

AVX512_FN inline __m512i Load(const void* at) { return _mm512_loadu_si512(at); }
AVX512_FN inline void Store(void* at, __m512i value) { _mm512_storeu_si512(at, value); }

constexpr int CHUNK = 64;  // cells per vector of marks
constexpr int PIECE = 16;  // counts per vector
// A row is nine whole chunks and a short one, whose loads and stores of
// counts are masked to the row.
constexpr int WHOLE_CHUNKS = GRID_SIZE / CHUNK;
constexpr int SHORT_CHUNK = GRID_SIZE % CHUNK;

// Lanes of piece p (counts p * PIECE.. of a chunk) that lie within the first
// `cells` cells of the chunk.
constexpr __mmask16 PieceMask(int cells, int p) {
    const int inside = std::min(std::max(cells - p * PIECE, 0), PIECE);
    return static_cast<__mmask16>((1u << inside) - 1);
}

template <int CELLS>
AVX512_FN inline __m512i LoadPiece(const std::int32_t* counts, int p) {
    if (CELLS == CHUNK) return Load(counts + p * PIECE);
    return _mm512_maskz_loadu_epi32(PieceMask(CELLS, p), counts + p * PIECE);
}

template <int CELLS>
AVX512_FN inline void StorePiece(std::int32_t* out, int p, __m512i counts) {
    if (CELLS == CHUNK) {
        Store(out + p * PIECE, counts);
    } else if (PieceMask(CELLS, p) != 0) {
        _mm512_mask_storeu_epi32(out + p * PIECE, PieceMask(CELLS, p), counts);
    }
}

// Marks of counts[0..CELLS-1], in order of y, and stable marks after them.
// Each compare gives 16 bits of a mask, and the four are joined into one
// mask of 64, which becomes bytes.
template <int CELLS>
AVX512_FN inline __m512i MarkChunk(const std::int32_t* counts) {
    const __m512i three = _mm512_set1_epi32(3);
    __mmask16 unstable[4];
    for (int p = 0; p < 4; ++p) {
        unstable[p] = _mm512_cmpgt_epi32_mask(LoadPiece<CELLS>(counts, p), three);
    }
    return _mm512_movm_epi8(_mm512_kunpackd(_mm512_kunpackw(unstable[3], unstable[2]),
                                            _mm512_kunpackw(unstable[1], unstable[0])));
}

// Adds the signed byte changes to counts[0..CELLS-1], into out[0..CELLS-1].
template <int CELLS>
AVX512_FN inline void AddChanges(const std::int32_t* counts, __m512i changes, std::int32_t* out) {
    const __m128i quarters[4] = {
        _mm512_castsi512_si128(changes), _mm512_extracti32x4_epi32(changes, 1),
        _mm512_extracti32x4_epi32(changes, 2), _mm512_extracti32x4_epi32(changes, 3)};
    for (int p = 0; p < 4; ++p) {
        if (PieceMask(CELLS, p) == 0) continue;
        StorePiece<CELLS>(
            out, p,
            _mm512_add_epi32(LoadPiece<CELLS>(counts, p), _mm512_cvtepi8_epi32(quarters[p])));
    }
}

// Cells at..at+CELLS-1 of the new row; see SweepRow. The marks of the cells
// after a short chunk are the stable margin, which its stores keep stable.
template <int CELLS>
AVX512_FN inline void SweepChunk(int at, const Row& mid, const Row& right,
                                 const std::int8_t* leftMarks, const std::int8_t* midMarks,
                                 std::int8_t* rightMarks, Row& out) {
    const __m512i r = MarkChunk<CELLS>(right + at);
    Store(rightMarks + at, r);
    const __m512i m = Load(midMarks + at);
    const __m512i twice = _mm512_add_epi8(m, m);
    const __m512i lost = _mm512_add_epi8(twice, twice);  // -4 where unstable
    const __m512i neighbours =                           // -1 for each unstable neighbour
        _mm512_add_epi8(_mm512_add_epi8(Load(leftMarks + at), r),
                        _mm512_add_epi8(Load(midMarks + at - 1), Load(midMarks + at + 1)));
    AddChanges<CELLS>(mid + at, _mm512_sub_epi8(lost, neighbours), out + at);
}

AVX512_FN void SweepRow(const Row& mid, const Row& right, const std::int8_t* leftMarks,
                        const std::int8_t* midMarks, std::int8_t* rightMarks, Row& out) {
    for (int at = 0; at < WHOLE_CHUNKS * CHUNK; at += CHUNK) {
        SweepChunk<CHUNK>(at, mid, right, leftMarks, midMarks, rightMarks, out);
    }
    SweepChunk<SHORT_CHUNK>(WHOLE_CHUNKS * CHUNK, mid, right, leftMarks, midMarks, rightMarks, out);
}

AVX512_FN void MarkRow(const Row& counts, std::int8_t* marks) {
    for (int at = 0; at < WHOLE_CHUNKS * CHUNK; at += CHUNK) {
        Store(marks + at, MarkChunk<CHUNK>(counts + at));
    }
    Store(marks + WHOLE_CHUNKS * CHUNK, MarkChunk<SHORT_CHUNK>(counts + WHOLE_CHUNKS * CHUNK));
}

constexpr int TILE = 8;   // pixel rows of a tile
constexpr int WIDE = 16;  // pixels across a tile: one vector, one cache line

// Packs 16 counts of each argument into bytes by signed saturation (counts
// are never negative, so bytes of 0..127 that keep each count on its side of
// 3): in each 128-bit lane L, 32-bit element k comes from elements 4L..4L+3
// of the k-th argument.
AVX512_FN inline __m512i PackCounts(__m512i a, __m512i b, __m512i c, __m512i d) {
    return _mm512_packs_epi16(_mm512_packs_epi32(a, b), _mm512_packs_epi32(c, d));
}

// Cells y0..y0+7 of columns x and x + 4, in the lower and upper halves.
AVX512_FN inline __m512i TwoColumns(const Grid& grid, int x, int y0) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grid[x] + y0));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grid[x + 4] + y0));
    return _mm512_inserti64x4(_mm512_castsi256_si512(first), second, 1);
}

// One 16 x 8 tile: cells x0..x0+15 by y0..y0+7 to the same pixels. Packing
// two columns a vector, columns 0-7 and columns 8-15 give vectors whose lanes
// hold, in turn, columns 0-3 (8-11) of rows 0-3, the same columns of rows
// 4-7, then columns 4-7 (12-15) of rows 0-3 and of rows 4-7. One lane
// shuffle each gathers rows 0-3 and rows 4-7, putting cell (x0 + k, y0 + j)
// in byte j % 4 of element k of `rows[j / 4]`. The lookup reads only the
// low four bits of each element, so shifting by 8 * (j % 4) selects pixel
// row y0 + j, already in pixel order.
AVX512_FN inline void DrawTile(const Grid& grid, int x0, int y0, __m512i palette, Color* pixels) {
    const __m512i low = PackCounts(TwoColumns(grid, x0, y0), TwoColumns(grid, x0 + 1, y0),
                                   TwoColumns(grid, x0 + 2, y0), TwoColumns(grid, x0 + 3, y0));
    const __m512i high = PackCounts(TwoColumns(grid, x0 + 8, y0), TwoColumns(grid, x0 + 9, y0),
                                    TwoColumns(grid, x0 + 10, y0), TwoColumns(grid, x0 + 11, y0));
    const __m512i cap = _mm512_set1_epi8(4);
    const __m512i rows[2] = {
        _mm512_min_epu8(_mm512_shuffle_i64x2(low, high, _MM_SHUFFLE(2, 0, 2, 0)), cap),
        _mm512_min_epu8(_mm512_shuffle_i64x2(low, high, _MM_SHUFFLE(3, 1, 3, 1)), cap)};
    Color* line = pixels + y0 * GRID_SIZE + x0;
    for (int j = 0; j < TILE; ++j, line += GRID_SIZE) {
        const __m512i indices = _mm512_srli_epi32(rows[j / 4], 8 * (j % 4));
        Store(line, _mm512_permutexvar_epi32(indices, palette));
    }
}

using Words = PaletteWords<16>;

// Each column of tiles is walked top to bottom through the band.
AVX512_FN void DrawColumns(const Grid& grid, int band, int x0, int x1, const Words& palette,
                           Color* pixels) {
    const __m512i table = Load(palette.words);
    for (; x0 + WIDE <= x1; x0 += WIDE) {
        PrefetchColumn<WIDE>(grid, band, x0);
        for (int y0 = band; y0 < band + BAND; y0 += TILE) {
            DrawTile(grid, x0, y0, table, pixels);
        }
    }
}

}  // namespace

void SweepAvx512(const Grid& from, Grid& to) { SweepWithMarks<CHUNK, MarkRow, SweepRow>(from, to); }

void DrawAvx512(const Grid& grid, const Palette& palette, Color* pixels) {
    DrawInBands<WIDE, Words, DrawColumns>(grid, Words(palette), pixels);
}

}  // namespace field

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // CORVALA_FIELD_AVX512
