// Benchmarks of the per-frame work: the sweep and the draw in every form the
// processor runs, and a whole frame on the real screen, each beside its plain
// reference reading and beside the least memory traffic it can have (copying
// grids with memcpy). Only ratios
// between benchmarks of one run mean anything; scripts/bench.sh prints them.
//
// Every benchmark starts from the same pile in mid-avalanche: the start pile
// after --pile_sweeps=N sweeps (default 200000, about halfway to rest, with a
// fifth of the cells holding grains; it takes seconds to build). The screen
// is the real one, so a video driver is needed: scripts/bench.sh and the smoke
// test use SDL's offscreen driver. Before measuring, it checks that every
// form it measures sweeps and draws the pile as the plain rules do, and exits
// with status 1 where one does not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Input.h"
#include "Screen.h"
#include "field.h"
#include "field_forms.h"
#include "frame_loop.h"
#include "reference_field.h"

namespace {

constexpr std::size_t GRID_BYTES = sizeof(grids[0]);
constexpr long DEFAULT_PILE_SWEEPS = 200000;

const Palette palette = MakePalette();
alignas(64) field::Grid pile;

// Puts the pile into grid 0 and returns 0, the index of the current grid.
int LoadPile() {
    std::memcpy(grids[0], pile, GRID_BYTES);
    return 0;
}

void Memcpy(benchmark::State& state) {
    LoadPile();
    for (auto _ : state) {
        std::memcpy(grids[1], grids[0], GRID_BYTES);
        benchmark::ClobberMemory();
    }
}

// The sweep and the draw in each form the processor runs, not only the one
// the program picks, so that every form's speed is seen on one machine.
void Sweep(benchmark::State& state, field::Form form) {
    int cur = LoadPile();
    for (auto _ : state) {
        field::Sweep(form, grids[cur], grids[1 - cur]);
        cur = 1 - cur;
        benchmark::ClobberMemory();
    }
}

void SweepReference(benchmark::State& state) {
    int cur = LoadPile();
    for (auto _ : state) {
        reference::Sweep(grids[cur], grids[1 - cur]);
        cur = 1 - cur;
        benchmark::ClobberMemory();
    }
}

void Draw(benchmark::State& state, field::Form form) {
    const int cur = LoadPile();
    for (auto _ : state) {
        field::Draw(form, grids[cur], palette, screen.pixels);
        benchmark::ClobberMemory();
    }
}

void DrawReference(benchmark::State& state) {
    const int cur = LoadPile();
    for (auto _ : state) {
        reference::Draw(grids[cur], palette, screen.pixels);
        benchmark::ClobberMemory();
    }
}

void Frame(benchmark::State& state) {
    int cur = LoadPile();
    for (auto _ : state) {
        cur = RunFrame(cur, palette);
    }
}

void FrameReference(benchmark::State& state) {
    int cur = LoadPile();
    for (auto _ : state) {
        reference::Draw(grids[cur], palette, screen.pixels);
        screen.Present();
        input.Poll();
        reference::Sweep(grids[cur], grids[1 - cur]);
        cur = 1 - cur;
    }
}

// The same platform calls as a frame, with the draw and the sweep replaced by
// one copy of a grid each: into the pixel buffer and into the other grid.
void FrameLimit(benchmark::State& state) {
    int cur = LoadPile();
    for (auto _ : state) {
        std::memcpy(screen.pixels, grids[cur], GRID_BYTES);
        screen.Present();
        input.Poll();
        std::memcpy(grids[1 - cur], grids[cur], GRID_BYTES);
        cur = 1 - cur;
    }
}

template <class... Args>
void Register(const std::string& name, void (*run)(benchmark::State&, Args...), Args... args) {
    benchmark::RegisterBenchmark(name.c_str(), run, args...)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

// Advances the initial pile that StartUp laid.
void MakePile(long sweeps) {
    int cur = 0;
    for (long i = 0; i < sweeps; ++i) {
        cur = ToppleSweep(cur);
    }
    std::memcpy(pile, grids[cur], GRID_BYTES);
}

// Whether every form the processor runs sweeps and draws the pile as the
// plain rules do: a form measured fast but wrong would be no result. Says
// which differs on standard error.
bool FormsAgreeOnThePile() {
    alignas(64) static field::Grid want, got;
    static Color wantPixels[GRID_SIZE * GRID_SIZE];
    reference::Sweep(pile, want);
    reference::Draw(pile, palette, wantPixels);
    bool agree = true;
    for (const field::Form form : field::FORMS) {
        if (!field::Runs(form)) continue;
        field::Sweep(form, pile, got);
        field::Draw(form, pile, palette, screen.pixels);
        for (const char* pass : {"sweep", "draw"}) {
            const bool same = pass[0] == 's'
                                  ? std::memcmp(got, want, GRID_BYTES) == 0
                                  : std::memcmp(screen.pixels, wantPixels, sizeof wantPixels) == 0;
            if (!same) {
                std::fprintf(stderr, "the %s form's %s differs from the plain rules'\n",
                             field::FormName(form), pass);
                agree = false;
            }
        }
    }
    return agree;
}

}  // namespace

int main(int argc, char* argv[]) {
    benchmark::Initialize(&argc, argv);
    long pileSweeps = DEFAULT_PILE_SWEEPS;
    for (int i = 1; i < argc; ++i) {
        char rest = 0;  // anything after the number
        if (std::sscanf(argv[i], "--pile_sweeps=%ld%c", &pileSweeps, &rest) != 1 ||
            pileSweeps < 0) {
            std::fprintf(stderr, "%s: unknown argument '%s'\n", argv[0], argv[i]);
            return 2;
        }
    }

    StartUp();
    MakePile(pileSweeps);
    if (!FormsAgreeOnThePile()) return 1;

    Register("Memcpy", Memcpy);
    for (const field::Form form : field::FORMS) {
        if (!field::Runs(form)) continue;
        Register(std::string("Sweep/") + field::FormName(form), Sweep, form);
        Register(std::string("Draw/") + field::FormName(form), Draw, form);
    }
    Register("SweepReference", SweepReference);
    Register("DrawReference", DrawReference);
    Register("Frame", Frame);
    Register("FrameReference", FrameReference);
    Register("FrameLimit", FrameLimit);
    benchmark::RunSpecifiedBenchmarks();

    screen.Close();
    benchmark::Shutdown();
    return 0;
}
