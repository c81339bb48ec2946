// The grain field; see field.h. The passes themselves come in several forms
// (field_forms.h), one file each; this file holds the grids, the initial pile
// and the choice of form.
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
//   small tiles so that reads and writes stay within a few cache lines.
// The choice is made at run time, once: the widest form that the build holds
// and the processor runs. The build itself targets every processor of its
// family, so the program runs on any x86-64 or ARM64 processor.
#include "field.h"

#include <algorithm>

#include "Screen.h"
#include "field_forms.h"

// Aligned so that every row starts on a 16-byte boundary (a row is 2400
// bytes), which the vector forms rely on.
alignas(64) std::int32_t grids[2][GRID_SIZE][GRID_SIZE];

namespace field {
namespace {

// Whether the processor has the instructions of `form`; the answer for AVX2
// includes the system's support for the wide registers. Every ARM64 processor
// has NEON, and every x86-64 processor SSE2.
bool ProcessorHas(Form form) {
#ifdef CORVALA_FIELD_X86
    __builtin_cpu_init();
    switch (form) {
        case Form::VEC128:
            return __builtin_cpu_supports("ssse3") != 0;
        case Form::AVX2:
            return __builtin_cpu_supports("avx2") != 0;
        case Form::PORTABLE:
            break;
    }
#endif
    return form != Form::AVX2;
}

bool Built(Form form) {
    switch (form) {
        case Form::PORTABLE:
            return true;
        case Form::VEC128:
            return CORVALA_FIELD_VEC128 != 0;
        case Form::AVX2:
            return CORVALA_FIELD_AVX2 != 0;
    }
    return false;
}

}  // namespace

const char* FormName(Form form) {
    switch (form) {
        case Form::PORTABLE:
            return "portable";
        case Form::VEC128:
            return "vec128";
        case Form::AVX2:
            return "avx2";
    }
    return "?";
}

bool Runs(Form form) { return Built(form) && ProcessorHas(form); }

Form Picked() {
    static const Form picked = [] {
        Form widest = Form::PORTABLE;
        for (const Form form : FORMS) {
            if (Runs(form)) widest = form;
        }
        return widest;
    }();
    return picked;
}

void Sweep(Form form, const Grid& from, Grid& to) {
    switch (form) {
#if CORVALA_FIELD_AVX2
        case Form::AVX2:
            SweepAvx2(from, to);
            return;
#endif
#if CORVALA_FIELD_VEC128
        case Form::VEC128:
            SweepVec128(from, to);
            return;
#endif
        default:
            SweepPortable(from, to);
    }
}

void Draw(Form form, const Grid& grid, const Palette& palette, Color* pixels) {
    switch (form) {
#if CORVALA_FIELD_AVX2
        case Form::AVX2:
            DrawAvx2(grid, palette, pixels);
            return;
#endif
#if CORVALA_FIELD_VEC128
        case Form::VEC128:
            DrawVec128(grid, palette, pixels);
            return;
#endif
        default:
            DrawPortable(grid, palette, pixels);
    }
}

}  // namespace field

void InitGrids() {
    std::fill(&grids[0][0][0], &grids[0][0][0] + GRID_SIZE * GRID_SIZE, 0);
    grids[0][GRID_SIZE / 2][GRID_SIZE / 2] = START_GRAINS;
}

void DrawGrid(int cur, const Palette& palette) {
    field::Draw(field::Picked(), grids[cur], palette, screen.pixels);
}

int ToppleSweep(int cur) {
    const int next = 1 - cur;
    field::Sweep(field::Picked(), grids[cur], grids[next]);
    return next;
}
