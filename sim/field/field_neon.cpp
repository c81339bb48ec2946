// The 128-bit form of the field's passes for ARM64: NEON, which every ARM64
// processor has; 16 cells of marks, or four pixels, to a vector. It follows
// the x86-64 128-bit form (field_sse.cpp) step for step.
#include "field_vector.h"

#if CORVALA_FIELD_VEC128 && defined(CORVALA_FIELD_ARM64)

#include <arm_neon.h>

#include <cstdint>

namespace field {
namespace {

// Packs 16 counts into bytes by signed saturation, which keeps every count on
// its side of 3 (and, counts being never negative, makes bytes of 0..127):
// byte 4 * k + i comes from element i of the k-th argument.
inline int8x16_t PackCounts(int32x4_t a, int32x4_t b, int32x4_t c, int32x4_t d) {
    const int16x8_t low = vcombine_s16(vqmovn_s32(a), vqmovn_s32(b));
    const int16x8_t high = vcombine_s16(vqmovn_s32(c), vqmovn_s32(d));
    return vcombine_s8(vqmovn_s16(low), vqmovn_s16(high));
}

constexpr int CHUNK = 16;  // cells per vector of marks

// Marks of counts[0..15], in order of y.
inline int8x16_t MarkChunk(const std::int32_t* counts) {
    const int8x16_t bytes = PackCounts(vld1q_s32(counts), vld1q_s32(counts + 4),
                                       vld1q_s32(counts + 8), vld1q_s32(counts + 12));
    return vreinterpretq_s8_u8(vcgtq_s8(bytes, vdupq_n_s8(3)));
}

// Adds the 16 signed byte changes to counts[0..15], into out[0..15].
inline void AddChanges(const std::int32_t* counts, int8x16_t changes, std::int32_t* out) {
    const int16x8_t low = vmovl_s8(vget_low_s8(changes));
    const int16x8_t high = vmovl_s8(vget_high_s8(changes));
    vst1q_s32(out, vaddw_s16(vld1q_s32(counts), vget_low_s16(low)));
    vst1q_s32(out + 4, vaddw_s16(vld1q_s32(counts + 4), vget_high_s16(low)));
    vst1q_s32(out + 8, vaddw_s16(vld1q_s32(counts + 8), vget_low_s16(high)));
    vst1q_s32(out + 12, vaddw_s16(vld1q_s32(counts + 12), vget_high_s16(high)));
}

// Cells at..at+CHUNK-1 of the new row; see SweepRow.
inline void SweepChunk(int at, const Row& mid, const Row& right, const std::int8_t* leftMarks,
                       const std::int8_t* midMarks, std::int8_t* rightMarks, Row& out) {
    const int8x16_t r = MarkChunk(right + at);
    vst1q_s8(rightMarks + at, r);
    // -4 where unstable, and -1 for each unstable neighbour.
    const int8x16_t lost = vshlq_n_s8(vld1q_s8(midMarks + at), 2);
    const int8x16_t neighbours =
        vaddq_s8(vaddq_s8(vld1q_s8(leftMarks + at), r),
                 vaddq_s8(vld1q_s8(midMarks + at - 1), vld1q_s8(midMarks + at + 1)));
    AddChanges(mid + at, vsubq_s8(lost, neighbours), out + at);
}

void SweepRow(const Row& mid, const Row& right, const std::int8_t* leftMarks,
              const std::int8_t* midMarks, std::int8_t* rightMarks, Row& out) {
    for (int at = 0; at < LAST_CHUNK<CHUNK>; at += CHUNK) {
        SweepChunk(at, mid, right, leftMarks, midMarks, rightMarks, out);
    }
    SweepChunk(LAST_CHUNK<CHUNK>, mid, right, leftMarks, midMarks, rightMarks, out);
}

void MarkRow(const Row& counts, std::int8_t* marks) {
    for (int at = 0; at < LAST_CHUNK<CHUNK>; at += CHUNK) {
        vst1q_s8(marks + at, MarkChunk(counts + at));
    }
    vst1q_s8(marks + LAST_CHUNK<CHUNK>, MarkChunk(counts + LAST_CHUNK<CHUNK>));
}

constexpr int TILE = 4;
static_assert(BAND % TILE == 0, "bands hold whole tiles");

// One 4 x 4 tile: cells x0..x0+3 by y0..y0+3 to the same pixels. Packing puts
// cell (x0 + k, y0 + j) in byte 4 * k + j, column by column; the two table
// lookups that double each index (see PaletteHalves) also move it to pixel
// order, two pixel rows to a vector. Each of the four palette lookups then
// gives two bytes of eight pixels, and zipping pairs of bytes gives whole
// pixel rows.
inline void DrawTile(const Grid& grid, int x0, int y0, uint8x16_t low, uint8x16_t high,
                     Color* pixels) {
    const uint8x16_t counts = vminq_u8(
        vreinterpretq_u8_s8(PackCounts(vld1q_s32(grid[x0] + y0), vld1q_s32(grid[x0 + 1] + y0),
                                       vld1q_s32(grid[x0 + 2] + y0), vld1q_s32(grid[x0 + 3] + y0))),
        vdupq_n_u8(4));
    static constexpr std::uint8_t ROWS_01[16] = {0, 0, 4, 4, 8, 8, 12, 12,
                                                 1, 1, 5, 5, 9, 9, 13, 13};
    static constexpr std::uint8_t ROWS_23[16] = {2, 2, 6, 6, 10, 10, 14, 14,
                                                 3, 3, 7, 7, 11, 11, 15, 15};
    const uint8x16_t second = vreinterpretq_u8_u16(vdupq_n_u16(PaletteHalves::SECOND << 8));
    const uint8x16_t rows01 = vorrq_u8(vqtbl1q_u8(counts, vld1q_u8(ROWS_01)), second);
    const uint8x16_t rows23 = vorrq_u8(vqtbl1q_u8(counts, vld1q_u8(ROWS_23)), second);
    const uint16x8_t low01 = vreinterpretq_u16_u8(vqtbl1q_u8(low, rows01));
    const uint16x8_t high01 = vreinterpretq_u16_u8(vqtbl1q_u8(high, rows01));
    const uint16x8_t low23 = vreinterpretq_u16_u8(vqtbl1q_u8(low, rows23));
    const uint16x8_t high23 = vreinterpretq_u16_u8(vqtbl1q_u8(high, rows23));
    const auto store = [](Color* at, uint16x8_t row) {
        vst1q_u8(reinterpret_cast<std::uint8_t*>(at), vreinterpretq_u8_u16(row));
    };
    Color* line = pixels + y0 * GRID_SIZE + x0;
    store(line, vzip1q_u16(low01, high01));
    store(line + GRID_SIZE, vzip2q_u16(low01, high01));
    store(line + 2 * GRID_SIZE, vzip1q_u16(low23, high23));
    store(line + 3 * GRID_SIZE, vzip2q_u16(low23, high23));
}

// Each column of tiles is walked top to bottom through the band.
void DrawColumns(const Grid& grid, int band, int x0, int x1, const PaletteHalves& palette,
                 Color* pixels) {
    const uint8x16_t low = vld1q_u8(palette.halves[0]);
    const uint8x16_t high = vld1q_u8(palette.halves[1]);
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

#endif  // CORVALA_FIELD_VEC128 && defined(CORVALA_FIELD_ARM64)
