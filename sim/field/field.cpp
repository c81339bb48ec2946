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
// cpuid's bits (leaf 1 ECX; leaf 7 EBX) and XCR0's, as the processor
// manuals number them.
constexpr std::uint32_t SSSE3 = 1u << 9;
constexpr std::uint32_t OSXSAVE = 1u << 27;
constexpr std::uint32_t AVX2 = 1u << 5;
constexpr std::uint32_t AVX512F = 1u << 16;
constexpr std::uint32_t AVX512BW = 1u << 30;
constexpr std::uint64_t SSE_AVX_STATE = 0x06;     // XCR0 bits 1 and 2: XMM and YMM
constexpr std::uint64_t OPMASK_ZMM_STATE = 0xE0;  // bits 5 to 7: k0-k7, ZMM0-15 high, ZMM16-31

// Whether the system saves all of `state` in XCR0.
bool Saves(const CpuAnswers& cpu, std::uint64_t state) {
    return (cpu.leaf1Ecx & OSXSAVE) != 0 && (cpu.xcr0 & state) == state;
}
#endif

}  // namespace

CpuAnswers AskProcessor() {
    CpuAnswers cpu;
#ifdef CORVALA_FIELD_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) cpu.leaf1Ecx = ecx;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) cpu.leaf7Ebx = ebx;
    if ((cpu.leaf1Ecx & OSXSAVE) != 0) {
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        cpu.xcr0 = static_cast<std::uint64_t>(high) << 32 | low;
    }
#endif
    return cpu;
}

bool Has(Form form, const CpuAnswers& cpu) {
#ifdef CORVALA_FIELD_X86
    switch (form) {
        case Form::PORTABLE:
            return true;
        case Form::VEC128:
            return (cpu.leaf1Ecx & SSSE3) != 0;
        case Form::AVX2:
            return (cpu.leaf7Ebx & AVX2) != 0 && Saves(cpu, SSE_AVX_STATE);
        case Form::AVX512: {
            const std::uint32_t both = AVX512F | AVX512BW;
            return (cpu.leaf7Ebx & both) == both && Saves(cpu, SSE_AVX_STATE | OPMASK_ZMM_STATE);
        }
    }
    return false;
#else
    (void)cpu;
    return form == Form::PORTABLE || form == Form::VEC128;
#endif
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

Form Widest(const CpuAnswers& cpu) {
    Form widest = Form::PORTABLE;
    for (const Form form : FORMS) {
        if (Built(form) && Has(form, cpu)) widest = form;
    }
    return widest;
}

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

bool Runs(Form form) {
    static const CpuAnswers cpu = AskProcessor();
    return Built(form) && Has(form, cpu);
}

Form Picked() {
    static const Form picked = Widest(AskProcessor());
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

void DrawGrid(int cur, const Palette& palette, Color* pixels) {
    field::Draw(field::Picked(), grids[cur], palette, pixels);
}

int ToppleSweep(int cur) {
    const int next = 1 - cur;
    field::Sweep(field::Picked(), grids[cur], grids[next]);
    return next;
}
