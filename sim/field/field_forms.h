// The forms of the grain field's two passes, the sweep and the draw: the
// portable form (plain loops, the readable statement of the rules and the
// fallback), a 128-bit vector form (SSSE3 on x86-64, NEON on ARM64, and
// WebAssembly's SIMD128 through the SSSE3 code, which Emscripten's SSE
// headers translate), an AVX2 form and an AVX-512 form (x86-64). Every form
// gives exactly the same grids and pixels.
//
// Owned by field.cpp, which picks the widest form the processor runs; the
// per-form entry points are here for the benchmarks and the tests, which run
// each form side by side. The program itself only calls field.h.
#pragma once

#include <cstdint>

#include "Color.h"
#include "field.h"

// Which forms this build holds. CMake's CORVALA_FIELD_FORM may keep a build
// to one form (defining CORVALA_FIELD_ONLY_<FORM>); by default it holds every
// form the target processor family has.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CORVALA_FIELD_X86 1
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define CORVALA_FIELD_ARM64 1
#elif defined(__wasm_simd128__) && defined(__SSSE3__)
// A browser build made with -msimd128 -mssse3 (sim/field/CMakeLists.txt).
#define CORVALA_FIELD_WASM_SIMD 1
#endif
#if !defined(CORVALA_FIELD_ONLY_PORTABLE) && !defined(CORVALA_FIELD_ONLY_AVX2) && \
    !defined(CORVALA_FIELD_ONLY_AVX512) &&                                        \
    (defined(CORVALA_FIELD_X86) || defined(CORVALA_FIELD_ARM64) ||                \
     defined(CORVALA_FIELD_WASM_SIMD))
#define CORVALA_FIELD_VEC128 1
#else
#define CORVALA_FIELD_VEC128 0
#endif
#if !defined(CORVALA_FIELD_ONLY_PORTABLE) && !defined(CORVALA_FIELD_ONLY_VEC128) && \
    !defined(CORVALA_FIELD_ONLY_AVX512) && defined(CORVALA_FIELD_X86)
#define CORVALA_FIELD_AVX2 1
#else
#define CORVALA_FIELD_AVX2 0
#endif
#if !defined(CORVALA_FIELD_ONLY_PORTABLE) && !defined(CORVALA_FIELD_ONLY_VEC128) && \
    !defined(CORVALA_FIELD_ONLY_AVX2) && defined(CORVALA_FIELD_X86)
#define CORVALA_FIELD_AVX512 1
#else
#define CORVALA_FIELD_AVX512 0
#endif

namespace field {

using Row = std::int32_t[GRID_SIZE];
using Grid = Row[GRID_SIZE];

// Stands in for the rows beyond x = 0 and x = GRID_SIZE - 1: no cell there is
// unstable, so no grain comes from outside.
inline constexpr Row EMPTY_ROW = {};

// Narrowest first: a wider form is picked over a narrower one.
enum class Form { PORTABLE, VEC128, AVX2, AVX512 };
constexpr Form FORMS[] = {Form::PORTABLE, Form::VEC128, Form::AVX2, Form::AVX512};

// "portable", "vec128", "avx2" or "avx512", as CORVALA_FIELD_FORM spells them.
const char* FormName(Form form);

// What an x86-64 processor and its system say of themselves: the answers
// the choice of form is made from. On ARM64 nothing need be asked: every
// processor there has NEON; nor in a browser, which runs a module built for
// SIMD128 only if it has SIMD128.
struct CpuAnswers {
    std::uint32_t leaf1Ecx = 0;  // cpuid leaf 1: SSSE3, OSXSAVE
    std::uint32_t leaf7Ebx = 0;  // cpuid leaf 7, subleaf 0: AVX2, AVX-512F, AVX-512BW
    // XCR0 as xgetbv reads it: which register states the system saves on a
    // switch of tasks. Meaningful only where leaf 1 has OSXSAVE; xgetbv
    // itself faults without it.
    std::uint64_t xcr0 = 0;
};

// This processor's answers (all zero but on x86-64).
CpuAnswers AskProcessor();

// Whether this build holds `form`.
bool Built(Form form);

// Whether a processor that answers `cpu` runs `form`: it has the
// instructions and, for AVX2 and AVX-512, its system saves the wide
// registers. The portable form runs everywhere.
bool Has(Form form, const CpuAnswers& cpu);

// The widest form this build holds that a processor answering `cpu` runs.
Form Widest(const CpuAnswers& cpu);

// Whether this build holds `form` and this processor can run it.
bool Runs(Form form);

// The form ToppleSweep and DrawGrid use: the widest one that runs here,
// Widest(AskProcessor()).
Form Picked();

// One sweep of `from` into `to`, and the draw of `grid`, in a given form,
// which must run. The grids must start on 16-byte boundaries, as `grids` do.
void Sweep(Form form, const Grid& from, Grid& to);
void Draw(Form form, const Grid& grid, const Palette& palette, Color* pixels);

// The forms themselves, one file each.
void SweepPortable(const Grid& from, Grid& to);
void DrawPortable(const Grid& grid, const Palette& palette, Color* pixels);
#if CORVALA_FIELD_VEC128
void SweepVec128(const Grid& from, Grid& to);
void DrawVec128(const Grid& grid, const Palette& palette, Color* pixels);
#endif
#if CORVALA_FIELD_AVX2
void SweepAvx2(const Grid& from, Grid& to);
void DrawAvx2(const Grid& grid, const Palette& palette, Color* pixels);
#endif
#if CORVALA_FIELD_AVX512
void SweepAvx512(const Grid& from, Grid& to);
void DrawAvx512(const Grid& grid, const Palette& palette, Color* pixels);
#endif

}  // namespace field
