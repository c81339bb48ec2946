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

#ifdef CORVALA_FIELD_X86
#include <cpuid.h>
#endif

// Aligned so that every row starts on a 16-byte boundary (a row is 2400
// bytes), which the vector forms rely on.
alignas(64) std::int32_t grids[2][GRID_SIZE][GRID_SIZE];

namespace field {
namespace {

#ifdef CORVALA_FIELD_X86
// Whether the system saves and restores the AVX-512 state (the mask
// registers and all 32 vector registers at full width) on a switch of tasks,
// as XCR0 says; without that, a processor's AVX-512 cannot be used.
bool SystemSavesAvx512() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned SSE_AVX_OPMASK_ZMM = 0xE6;  // XCR0 bits 1, 2 and 5 to 7
    return (low & SSE_AVX_OPMASK_ZMM) == SSE_AVX_OPMASK_ZMM;
}
#endif

// Whether the processor has the instructions of `form`; the answers for AVX2
// and AVX-512 include the system's support for the wide registers. Every
// ARM64 processor has NEON, and every x86-64 processor SSE2; a browser that
// loads a WebAssembly module built for SIMD128 runs SIMD128.
bool ProcessorHas(Form form) {
#ifdef CORVALA_FIELD_X86
    __builtin_cpu_init();
    switch (form) {
        case Form::VEC128:
            return __builtin_cpu_supports("ssse3") != 0;
        case Form::AVX2:
            return __builtin_cpu_supports("avx2") != 0;
        case Form::AVX512:
            return __builtin_cpu_supports("avx512f") != 0 &&
                   __builtin_cpu_supports("avx512bw") != 0 && SystemSavesAvx512();
        case Form::PORTABLE:
            break;
    }
#endif
    return form == Form::PORTABLE || form == Form::VEC128;
}

bool Built(Form form) {
    switch (form) {
        case Form::PORTABLE:
            return true;
        case Form::VEC128:
            return CORVALA_FIELD_VEC128 != 0;
        case Form::AVX2:
            return CORVALA_FIELD_AVX2 != 0;
        case Form::AVX512:
            return CORVALA_FIELD_AVX512 != 0;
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
        case Form::AVX512:
            return "avx512";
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
#if CORVALA_FIELD_AVX512
        case Form::AVX512:
            SweepAvx512(from, to);
            return;
#endif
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
#if CORVALA_FIELD_AVX512
        case Form::AVX512:
            DrawAvx512(grid, palette, pixels);
            return;
#endif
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
