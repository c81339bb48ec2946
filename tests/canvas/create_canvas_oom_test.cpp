// Screen::CreateCanvas when the pixel buffer cannot be allocated: the one
// fatal line naming Screen::CreateCanvas on standard output, and status 1.
//
// This binary replaces the nothrow array allocation, which the canvas buffer
// uses, with one that fails on request. The request is made only inside the
// child that is about to create the canvas, after the window is open, so
// everything else allocates as usual. (Lowering the address-space limit would
// not do: AddressSanitizer reserves far more address space than it uses.)
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "Screen.h"
#include "child_process.h"

namespace {
bool failArrayAllocations = false;
}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (failArrayAllocations) return nullptr;
    return ::operator new[](size);  // the same family, so delete[] releases it
}

namespace {

TEST(CreateCanvasOutOfMemory, PrintsTheFatalLineAndExitsWithOne) {
    const ChildRun run = RunInChild([] {
        Screen s;
        s.Open("out of memory test", 64, 48);
        failArrayAllocations = true;
        s.CreateCanvas();
    });
    EXPECT_EQ(run.out, "Error in Screen::CreateCanvas : out of memory\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
}

}  // namespace
