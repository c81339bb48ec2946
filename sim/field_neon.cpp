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

// One 4 x 4 tile: cells x0..x0+3 by y0..y0+3 to the same pixels. Packing puts
// cell (x0 + k, y0 + j) in byte j of 32-bit element k, so spreading byte j of
// each element over the whole element gives pixel row y0 + j, in pixel order;
// see PaletteBytes for the lookup.
inline void DrawTile(const Grid& grid, int x0, int y0, uint8x16_t table, uint8x16_t top,
                     Color* pixels) {
    const uint8x16_t counts =
        vreinterpretq_u8_s8(PackCounts(vld1q_s32(grid[x0] + y0), vld1q_s32(grid[x0 + 1] + y0),
                                       vld1q_s32(grid[x0 + 2] + y0), vld1q_s32(grid[x0 + 3] + y0)));
    // The table lookup reads zero for any index past 15: 12 + count is past
    // it for 4 grains or more.
    const uint8x16_t index = vaddq_u8(counts, vdupq_n_u8(12));
    const uint8x16_t byteOfPixel = vreinterpretq_u8_u32(vdupq_n_u32(PaletteBytes::BYTE_OF_PIXEL));
    static constexpr std::uint8_t FIRST_BYTE_OF_PIXEL[16] = {0, 0, 0, 0, 4,  4,  4,  4,
                                                             8, 8, 8, 8, 12, 12, 12, 12};
    const uint8x16_t firstOfPixel = vld1q_u8(FIRST_BYTE_OF_PIXEL);
    Color* line = pixels + y0 * GRID_SIZE + x0;
    for (int j = 0; j < TILE; ++j, line += GRID_SIZE) {
        const uint8x16_t spread = vqtbl1q_u8(index, vaddq_u8(firstOfPixel, vdupq_n_u8(j)));
        const uint8x16_t looked = vqtbl1q_u8(table, veorq_u8(spread, byteOfPixel));
        vst1q_u8(reinterpret_cast<std::uint8_t*>(line), veorq_u8(looked, top));
    }
}

// Each column of tiles is walked top to bottom through the band.
void DrawColumns(const Grid& grid, int band, int x0, int x1, const Palette& palette,
                 Color* pixels) {
    const PaletteBytes bytes(palette);
    const uint8x16_t table = vld1q_u8(bytes.table);
    const uint8x16_t top = vreinterpretq_u8_u32(vdupq_n_u32(bytes.top));
    for (; x0 + TILE <= x1; x0 += TILE) {
        for (int y0 = band; y0 < band + BAND; y0 += TILE) {
            DrawTile(grid, x0, y0, table, top, pixels);
        }
    }
}

}  // namespace

void SweepVec128(const Grid& from, Grid& to) { SweepWithMarks<CHUNK, MarkRow, SweepRow>(from, to); }

void DrawVec128(const Grid& grid, const Palette& palette, Color* pixels) {
    DrawInBands<TILE, DrawColumns>(grid, palette, pixels);
}

}  // namespace field

#endif  // CORVALA_FIELD_VEC128 && defined(CORVALA_FIELD_ARM64)
