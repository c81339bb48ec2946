// The frame loop allocates nothing. This binary replaces the global operator
// new and delete (every form, hence a binary of its own) with versions that
// count the allocations, and requires many turns of the loop, with motion, key,
// window and quit events in the queue, to make none.
//
// SDL and most of Mesa allocate with malloc, which this does not see; what it
// counts is C++ allocation, which in this process is the program's own and
// that of LLVM, with which Mesa's software renderer compiles its shaders. The
// test lets the renderer settle before it starts counting.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "Color.h"
#include "Input.h"
#include "Screen.h"
#include "field.h"
#include "frame_loop.h"

namespace {

std::atomic<long> allocations{0};

void* Allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

// The throwing forms keep the standard contract.
void* OrThrow(void* memory) {
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    return OrThrow(AllocateAligned(size, align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return OrThrow(AllocateAligned(size, align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, align);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace {

SDL_Event EventOfType(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

TEST(FrameLoopAllocation, TurnsAllocateNothing) {
    constexpr int TURNS = 40;  // taken one by one, then as many by the loop

    screen.Open("Corvala", GRID_SIZE, GRID_SIZE);
    const long beforeCanvas = allocations.load();
    screen.CreateCanvas();
    ASSERT_GE(allocations.load() - beforeCanvas, 1) << "the pixel buffer went uncounted";
    screen.Clear(Color());
    InitGrids();
    const Palette palette = MakePalette();
    int cur = 0;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    const Uint32 types[] = {SDL_MOUSEMOTION, SDL_KEYDOWN, SDL_KEYUP, SDL_WINDOWEVENT};
    for (int i = 0; i < 2 * TURNS - 1; ++i) {
        SDL_Event event = EventOfType(types[i % 4]);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    SDL_Event quit = EventOfType(SDL_QUIT);
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    // The renderer compiles at the first present and again a few presents
    // later (the fifth, with Mesa 22), once it has seen the same drawing
    // repeat. Present until it has stayed quiet for a while.
    for (int presents = 0, quiet = 0; quiet < 10; ++presents) {
        ASSERT_LT(presents, 200) << "the GL stack never stopped allocating";
        const long before = allocations.load();
        screen.Present();
        quiet = allocations.load() == before ? quiet + 1 : 0;
    }

    const long before = allocations.load();
    for (int i = 0; i < TURNS; ++i) {
        cur = RunFrame(cur, palette);
    }
    const std::uint64_t loopTurns = RunFrameLoop(cur, palette);
    const long during = allocations.load() - before;

    EXPECT_EQ(during, 0);
    EXPECT_EQ(loopTurns, static_cast<std::uint64_t>(TURNS));
    screen.Close();
}

}  // namespace
