// Tests of the grain field: the initial pile, the toppling sweep and the
// colour of each cell. Hand-worked cases pin the rules down at the centre, the
// borders and the corners; random grids, the real pile and a stabilised pile
// hold the program's sweep and drawing to the plain reference rules, to the
// conservation of grains and to the abelian property; the random grids and
// every alignment of the pixel buffer hold every form of the passes that this
// build and processor run to the same rules. Drawing goes into a plain
// buffer: the field needs no screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Color.h"
#include "case_name.h"
#include "field.h"
#include "field_forms.h"
#include "grid_checks.h"
#include "reference_field.h"

namespace {

using checks::Copy;
using checks::GridDifference;
using checks::NewGrid;
using checks::PixelDifference;
using reference::Grid;

// SplitMix64, cut to 32 bits: well-mixed bits at a fraction of the cost of
// std::mt19937, which in the unoptimised sanitizer build takes longer to fill
// a grid than the sweeps under test take to run on it.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint32_t operator()() {
        std::uint64_t z = state += 0x9E3779B97F4A7C15u;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
    }

private:
    std::uint64_t state;
};

constexpr int LAST = GRID_SIZE - 1;
constexpr int MID = GRID_SIZE / 2;

const Color BLUE(0, 0, 255);
const Color CYAN(0, 255, 255);
const Color YELLOW(255, 255, 0);
const Color RED(255, 0, 0);
const Color WHITE(255, 255, 255);

struct Cell {
    int x;
    int y;
    std::int32_t grains;
};

void Fill(Grid& grid, std::int32_t grains) {
    std::fill(&grid[0][0], &grid[0][0] + GRID_SIZE * GRID_SIZE, grains);
}

// A grid holding `cells` and nothing else.
std::unique_ptr<checks::HeapGrid> GridOf(const std::vector<Cell>& cells) {
    auto grid = NewGrid();
    for (const Cell& cell : cells) {
        grid->cells[cell.x][cell.y] = cell.grains;
    }
    return grid;
}

// Stands for whatever a grid held before: a sweep must overwrite all of it.
constexpr std::int32_t STALE = -12345;

// The forms of the passes that this build holds and this processor runs.
std::vector<field::Form> RunnableForms() {
    std::vector<field::Form> forms;
    for (const field::Form form : field::FORMS) {
        if (field::Runs(form)) forms.push_back(form);
    }
    return forms;
}

// Sweeps `sweeps` times from grid `cur`, checking each returned index.
int SweepTimes(int cur, int sweeps) {
    for (int i = 0; i < sweeps; ++i) {
        const int next = ToppleSweep(cur);
        EXPECT_EQ(next, 1 - cur) << "sweep " << i + 1;
        cur = next;
    }
    return cur;
}

// Grains one sweep of `from` pushes past the border: each unstable cell loses
// one for every side of the grid it lies on, so two at a corner.
std::int64_t GrainsPushedOut(const Grid& from) {
    std::int64_t out = 0;
    for (int x = 0; x < GRID_SIZE; ++x) {
        for (int y = 0; y < GRID_SIZE; ++y) {
            if (from[x][y] > 3) out += (x == 0) + (x == LAST) + (y == 0) + (y == LAST);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Hand-worked sweeps of a few cells on an otherwise empty grid.

struct SparseCase {
    const char* name;
    std::vector<Cell> start;
    int sweeps;
    std::vector<Cell> expected;  // every cell not listed holds 0
};

// Names the case in test listings, instead of a dump of its bytes.
void PrintTo(const SparseCase& c, std::ostream* os) { *os << c.name; }

class SparseSweepTest : public testing::TestWithParam<SparseCase> {};

TEST_P(SparseSweepTest, GivesTheWorkedResultFromEitherGrid) {
    const SparseCase& c = GetParam();
    const auto start = GridOf(c.start);
    const auto expected = GridOf(c.expected);
    for (const int from : {0, 1}) {
        SCOPED_TRACE("starting from grid " + std::to_string(from));
        Copy(start->cells, grids[from]);
        Fill(grids[1 - from], STALE);
        const int cur = SweepTimes(from, c.sweeps);
        EXPECT_EQ(GridDifference(grids[cur], expected->cells), "");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Field, SparseSweepTest, testing::Values(
    // A corner cell has two neighbours: two of its four grains leave the grid.
    SparseCase{"corner_0_0", {{0, 0, 4}}, 1, {{1, 0, 1}, {0, 1, 1}}},
    SparseCase{"corner_599_0", {{LAST, 0, 4}}, 1, {{LAST - 1, 0, 1}, {LAST, 1, 1}}},
    SparseCase{"corner_0_599", {{0, LAST, 4}}, 1, {{1, LAST, 1}, {0, LAST - 1, 1}}},
    SparseCase{"corner_599_599", {{LAST, LAST, 4}}, 1, {{LAST - 1, LAST, 1}, {LAST, LAST - 1, 1}}},
    // An edge cell has three: one grain leaves.
    SparseCase{"edge_599_300", {{LAST, MID, 4}}, 1,
               {{LAST - 1, MID, 1}, {LAST, MID - 1, 1}, {LAST, MID + 1, 1}}},
    SparseCase{"edge_0_300", {{0, MID, 4}}, 1, {{1, MID, 1}, {0, MID - 1, 1}, {0, MID + 1, 1}}},
    SparseCase{"edge_300_0", {{MID, 0, 4}}, 1, {{MID - 1, 0, 1}, {MID + 1, 0, 1}, {MID, 1, 1}}},
    SparseCase{"edge_300_599", {{MID, LAST, 4}}, 1,
               {{MID - 1, LAST, 1}, {MID + 1, LAST, 1}, {MID, LAST - 1, 1}}},
    // However many grains it holds, an unstable cell topples once per sweep.
    SparseCase{"eight_one_sweep", {{100, 200, 8}}, 1,
               {{100, 200, 4}, {99, 200, 1}, {101, 200, 1}, {100, 199, 1}, {100, 201, 1}}},
    SparseCase{"eight_two_sweeps", {{100, 200, 8}}, 2,
               {{100, 200, 0}, {99, 200, 2}, {101, 200, 2}, {100, 199, 2}, {100, 201, 2}}},
    SparseCase{"tower_on_a_corner", {{LAST, 0, 1 << 30}}, 1,
               {{LAST, 0, (1 << 30) - 4}, {LAST - 1, 0, 1}, {LAST, 1, 1}}},
    SparseCase{"three_stays", {{5, 7, 3}, {0, 0, 3}}, 1, {{5, 7, 3}, {0, 0, 3}}},
    // Two unstable neighbours each topple and each receive in the same sweep.
    SparseCase{"neighbours_topple_together", {{10, 20, 4}, {11, 20, 4}}, 1,
               {{10, 20, 1}, {11, 20, 1}, {9, 20, 1}, {12, 20, 1},
                {10, 19, 1}, {10, 21, 1}, {11, 19, 1}, {11, 21, 1}}}),
    CaseName());
// clang-format on

// ---------------------------------------------------------------------------
// The initial pile.

TEST(InitGrids, PutsThePileOnAnEmptyGridZeroAndLeavesGridOneAlone) {
    Rng rng(1);
    for (int g : {0, 1}) {
        for (auto& column : grids[g]) {
            for (std::int32_t& grains : column) {
                grains = static_cast<std::int32_t>(rng());
            }
        }
    }
    const auto gridOne = NewGrid();
    Copy(grids[1], gridOne->cells);

    InitGrids();

    EXPECT_EQ(GridDifference(grids[0], GridOf({{MID, MID, START_GRAINS}})->cells), "");
    EXPECT_EQ(GridDifference(grids[1], gridOne->cells), "");
}

TEST(InitGrids, FirstSweepsSpreadThePileAsWorkedOut) {
    struct Case {
        int sweeps;
        std::vector<Cell> expected;
    };
    // The four neighbours fill up one grain per sweep and topple in the
    // fifth, handing a grain back to the centre each, one to the next cell
    // out and one to each diagonal cell from either side.
    // clang-format off
    const std::vector<Case> cases = {
        {1, {{MID, MID, START_GRAINS - 4},
             {MID - 1, MID, 1}, {MID + 1, MID, 1}, {MID, MID - 1, 1}, {MID, MID + 1, 1}}},
        {4, {{MID, MID, START_GRAINS - 16},
             {MID - 1, MID, 4}, {MID + 1, MID, 4}, {MID, MID - 1, 4}, {MID, MID + 1, 4}}},
        {5, {{MID, MID, START_GRAINS - 16},
             {MID - 1, MID, 1}, {MID + 1, MID, 1}, {MID, MID - 1, 1}, {MID, MID + 1, 1},
             {MID - 2, MID, 1}, {MID + 2, MID, 1}, {MID, MID - 2, 1}, {MID, MID + 2, 1},
             {MID - 1, MID - 1, 2}, {MID + 1, MID - 1, 2},
             {MID - 1, MID + 1, 2}, {MID + 1, MID + 1, 2}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sweeps) + " sweeps");
        InitGrids();
        Fill(grids[1], STALE);
        const int cur = SweepTimes(0, c.sweeps);
        EXPECT_EQ(GridDifference(grids[cur], GridOf(c.expected)->cells), "");
    }
}

// ---------------------------------------------------------------------------
// The sweep against the plain reference sweep on random grids.

struct GridKind {
    const char* name;
    int grids;  // how many random grids of this kind
    std::int32_t (*grains)(Rng& rng, int x, int y);
};

bool OnBorder(int x, int y) { return x == 0 || y == 0 || x == LAST || y == LAST; }

// clang-format off
const GridKind KINDS[] = {
    {"sparse", 60, [](Rng& r, int, int) { return r() % 100 == 0 ? std::int32_t(r() % 21) : 0; }},
    {"dense", 60, [](Rng& r, int, int) { return std::int32_t(r() % 8); }},
    {"thousands", 30, [](Rng& r, int, int) { return std::int32_t(r() % 5001); }},
    // Up to 2^30: far above any real pile, and no cell can gain its way past
    // the 32-bit range in one sweep.
    {"huge", 30, [](Rng& r, int, int) { return std::int32_t(r() >> 2); }},
    {"stable_with_towers", 30,
     [](Rng& r, int, int) { return std::int32_t(r() % 500 == 0 ? r() >> 2 : r() % 4); }},
    {"border_only", 30,
     [](Rng& r, int x, int y) { return OnBorder(x, y) ? std::int32_t(r() % 13) : 0; }},
    {"all_fours", 1, [](Rng&, int, int) { return std::int32_t{4}; }},
    {"all_threes", 1, [](Rng&, int, int) { return std::int32_t{3}; }},
    {"checkerboard", 1, [](Rng&, int x, int y) { return (x + y) % 2 == 0 ? std::int32_t{5} : 0; }},
};
// clang-format on

void FillRandom(Grid& grid, const GridKind& kind, Rng& rng) {
    for (int x = 0; x < GRID_SIZE; ++x) {
        for (int y = 0; y < GRID_SIZE; ++y) {
            grid[x][y] = kind.grains(rng, x, y);
        }
    }
}

void PrintTo(const GridKind& kind, std::ostream* os) { *os << kind.name; }

class RandomGridTest : public testing::TestWithParam<GridKind> {};

// Two sweeps of each grid, so each one runs from grid 0 into grid 1 and back,
// in every form, each writing over stale cells.
TEST_P(RandomGridTest, SweepsMatchTheReferenceAndLeaveTheirSourceAlone) {
    const GridKind& kind = GetParam();
    Rng rng(std::hash<std::string>()(kind.name));
    const auto source = NewGrid();
    const auto expected = NewGrid();
    for (int i = 0; i < kind.grids; ++i) {
        int cur = i % 2;
        FillRandom(grids[cur], kind, rng);
        for (int sweep = 1; sweep <= 2; ++sweep) {
            Copy(grids[cur], source->cells);
            reference::Sweep(source->cells, expected->cells);
            for (const field::Form form : RunnableForms()) {
                SCOPED_TRACE("grid " + std::to_string(i) + ", sweep " + std::to_string(sweep) +
                             " from grid " + std::to_string(cur) + ", " + field::FormName(form) +
                             " form");
                Fill(grids[1 - cur], STALE);
                field::Sweep(form, grids[cur], grids[1 - cur]);
                ASSERT_EQ(GridDifference(grids[1 - cur], expected->cells), "");
                ASSERT_EQ(GridDifference(grids[cur], source->cells), "");
            }
            cur = 1 - cur;
        }
    }
}

// Every grain a sweep removes went over the border, and no count drops below 0.
TEST_P(RandomGridTest, SweepsLoseOnlyTheGrainsPushedOverTheBorder) {
    const GridKind& kind = GetParam();
    Rng rng(std::hash<std::string>()(kind.name) + 1);
    for (int i = 0; i < std::min(kind.grids, 3); ++i) {
        SCOPED_TRACE("grid " + std::to_string(i));
        FillRandom(grids[0], kind, rng);
        const std::int64_t before = checks::Total(grids[0]);
        const std::int64_t pushedOut = GrainsPushedOut(grids[0]);
        ToppleSweep(0);
        EXPECT_EQ(before - checks::Total(grids[1]), pushedOut);
        EXPECT_GE(*std::min_element(&grids[1][0][0], &grids[1][0][0] + GRID_SIZE * GRID_SIZE), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Field, RandomGridTest, testing::ValuesIn(KINDS), CaseName());

// The real pile, sweep after sweep, stays equal to the reference pile and
// keeps all its grains (it is nowhere near the border yet).
TEST(RealPile, HundredsOfSweepsMatchTheReference) {
    constexpr int SWEEPS = 300;
    InitGrids();
    checks::ReferencePile pile;
    int cur = 0;
    for (int sweep = 1; sweep <= SWEEPS; ++sweep) {
        SCOPED_TRACE("sweep " + std::to_string(sweep));
        pile.Sweep();
        cur = ToppleSweep(cur);
        ASSERT_EQ(GridDifference(grids[cur], pile.Now()), "");
        ASSERT_EQ(checks::Total(grids[cur]), START_GRAINS);
    }
}

// ---------------------------------------------------------------------------
// The abelian property: sweeping a pile until nothing changes ends on the same
// stable grid as toppling it in any other order, here in bulk.

struct AbelianCase {
    const char* name;
    Cell pile;
};

void PrintTo(const AbelianCase& c, std::ostream* os) { *os << c.name; }

class AbelianTest : public testing::TestWithParam<AbelianCase> {};

TEST_P(AbelianTest, SweepingToRestEqualsTopplingInBulk) {
    const Cell& pile = GetParam().pile;
    const auto expected = GridOf({pile});
    reference::StabiliseInBulk(expected->cells);

    Fill(grids[0], 0);
    grids[0][pile.x][pile.y] = pile.grains;
    int cur = 0;
    long sweeps = 0;
    constexpr long MAX_SWEEPS = 100000;
    for (; sweeps < MAX_SWEEPS; ++sweeps) {
        cur = ToppleSweep(cur);
        if (GridDifference(grids[cur], grids[1 - cur]).empty()) break;
    }
    ASSERT_LT(sweeps, MAX_SWEEPS) << "never came to rest";
    RecordProperty("sweeps_to_rest", std::to_string(sweeps));

    EXPECT_EQ(GridDifference(grids[cur], expected->cells), "");
    EXPECT_LE(*std::max_element(&grids[cur][0][0], &grids[cur][0][0] + GRID_SIZE * GRID_SIZE), 3);
    for (int more = 0; more < 3; ++more) {
        cur = ToppleSweep(cur);
        EXPECT_EQ(GridDifference(grids[cur], expected->cells), "") << "extra sweep " << more + 1;
    }
    if (pile.x == MID && pile.y == MID) {  // too small to reach the border
        EXPECT_EQ(checks::Total(grids[cur]), pile.grains);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Field, AbelianTest,
    testing::Values(AbelianCase{"four_on_the_centre", {MID, MID, 4}},
                    AbelianCase{"two_thousand_on_the_centre", {MID, MID, 2000}},
                    // Spills over two sides of the grid.
                    AbelianCase{"thousand_near_a_corner", {2, LAST - 3, 1000}}),
    CaseName());

// ---------------------------------------------------------------------------
// Colours.

TEST(Palette, HoldsTheFiveOpaqueColoursInCountOrder) {
    struct Entry {
        std::uint8_t r, g, b, a;
    };
    const Entry expected[5] = {{0, 0, 255, 255},
                               {0, 255, 255, 255},
                               {255, 255, 0, 255},
                               {255, 0, 0, 255},
                               {255, 255, 255, 255}};
    const Palette palette = MakePalette();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(palette[i].r, expected[i].r);
        EXPECT_EQ(palette[i].g, expected[i].g);
        EXPECT_EQ(palette[i].b, expected[i].b);
        EXPECT_EQ(palette[i].a, expected[i].a);
    }
}

// DrawGrid and each form's draw write into a canvas of the caller's.
class DrawGridTest : public testing::Test {
protected:
    // Pixels the draw must overwrite, every one of them.
    checks::Pixels pixels = checks::Pixels(GRID_SIZE * GRID_SIZE, Color::FromWord(0x12345678));

    Color PixelAt(int x, int y) const { return pixels[x + y * GRID_SIZE]; }
};

TEST_F(DrawGridTest, AfterInitGridsOnlyTheCentreIsWhite) {
    InitGrids();
    DrawGrid(0, MakePalette(), pixels.data());
    checks::Pixels expected(GRID_SIZE * GRID_SIZE, BLUE);
    expected[MID + MID * GRID_SIZE] = WHITE;
    EXPECT_EQ(PixelDifference(pixels.data(), expected.data()), "");
}

TEST_F(DrawGridTest, CountsAreCappedAtFour) {
    struct Case {
        Cell cell;  // x != y throughout, so a draw that swaps them shows up
        Color colour;
    };
    const Case cases[] = {
        {{1, 2, 0}, BLUE},
        {{3, 4, 1}, CYAN},
        {{5, 6, 2}, YELLOW},
        {{7, 8, 3}, RED},
        {{9, 10, 4}, WHITE},
        {{11, 12, 5}, WHITE},
        {{13, 14, 7}, WHITE},
        {{LAST, 0, 8}, WHITE},
        {{0, LAST - 1, 3}, RED},
        {{MID, 17, START_GRAINS}, WHITE},
        {{19, LAST, 1 << 30}, WHITE},
        {{LAST, 21, INT_MAX}, WHITE},
    };
    for (int cur : {0, 1}) {
        std::vector<Cell> cells;
        for (const Case& c : cases) {
            cells.push_back(c.cell);
        }
        Copy(GridOf(cells)->cells, grids[cur]);
        Fill(grids[1 - cur], 4);
        DrawGrid(cur, MakePalette(), pixels.data());
        for (const Case& c : cases) {
            SCOPED_TRACE("grid " + std::to_string(cur) + ", " + std::to_string(c.cell.grains) +
                         " grains at (" + std::to_string(c.cell.x) + ", " +
                         std::to_string(c.cell.y) + ")");
            EXPECT_EQ(PixelAt(c.cell.x, c.cell.y), c.colour);
            EXPECT_EQ(PixelAt(c.cell.y, c.cell.x), BLUE);
        }
    }
}

// A palette of five unrelated colours, alpha included, so that drawing with
// the wrong entry cannot go unnoticed.
Palette DistinctPalette(Rng& rng) {
    Palette palette;
    for (int i = 0; i < 5; ++i) {
        bool repeated = true;
        while (repeated) {
            palette[i] = Color::FromWord(static_cast<std::uint32_t>(rng()));
            repeated =
                std::find(palette.begin(), palette.begin() + i, palette[i]) != palette.begin() + i;
        }
    }
    return palette;
}

TEST_F(DrawGridTest, MatchesTheReferenceOnRandomGrids) {
    const GridKind kinds[] = {
        {"zero_to_ten", 4, [](Rng& r, int, int) { return std::int32_t(r() % 11); }},
        {"huge", 2, [](Rng& r, int, int) { return std::int32_t(r() >> 1); }},
        {"mixed", 2,
         [](Rng& r, int, int) { return r() % 2 ? std::int32_t(r() % 6) : std::int32_t(r() >> 1); }},
    };
    Rng rng(7);
    checks::Pixels expected = checks::NewPixels();
    for (const GridKind& kind : kinds) {
        for (int i = 0; i < kind.grids; ++i) {
            const int cur = i % 2;
            const Palette palette = i < 2 ? DistinctPalette(rng) : MakePalette();
            SCOPED_TRACE(std::string(kind.name) + " grid " + std::to_string(i));
            FillRandom(grids[cur], kind, rng);
            reference::Draw(grids[cur], palette, expected.data());
            for (const field::Form form : RunnableForms()) {
                SCOPED_TRACE(std::string(field::FormName(form)) + " form");
                std::fill(pixels.begin(), pixels.end(),
                          Color::FromWord(static_cast<std::uint32_t>(rng())));
                field::Draw(form, grids[cur], palette, pixels.data());
                EXPECT_EQ(PixelDifference(pixels.data(), expected.data()), "");
            }
        }
    }
}

// The canvas the program allocates may start anywhere within a cache line,
// and the draw may treat its aligned middle and its edges differently; every
// alignment of a pixel buffer must give the same picture, and the draw must
// not write a pixel outside it.
TEST_F(DrawGridTest, MatchesTheReferenceWhereverTheBufferStarts) {
    constexpr int GUARD = 64;  // pixels before and after the canvas
    constexpr Color UNTOUCHED = Color::FromWord(0x5a5a5a5a);
    struct alignas(64) Backing {
        Color pixels[GUARD + GRID_SIZE * GRID_SIZE + GUARD];
    };
    const auto backing = std::make_unique<Backing>();

    Rng rng(11);
    const GridKind kind = {"zero_to_six", 1,
                           [](Rng& r, int, int) { return std::int32_t(r() % 7); }};
    FillRandom(grids[0], kind, rng);
    const Palette palette = DistinctPalette(rng);
    checks::Pixels expected = checks::NewPixels();
    reference::Draw(grids[0], palette, expected.data());

    const auto untouched = [&](const Color* from, const Color* to) {
        return std::all_of(from, to, [&](Color c) { return c == UNTOUCHED; });
    };
    for (const field::Form form : RunnableForms()) {
        for (int offset = 0; offset < 16; ++offset) {  // 16 pixels span one 64-byte line
            SCOPED_TRACE(std::string(field::FormName(form)) + " form, canvas " +
                         std::to_string(offset) + " pixels past a cache line");
            std::fill(std::begin(backing->pixels), std::end(backing->pixels), UNTOUCHED);
            Color* const canvas = backing->pixels + GUARD + offset;
            field::Draw(form, grids[0], palette, canvas);
            EXPECT_EQ(PixelDifference(canvas, expected.data()), "");
            EXPECT_TRUE(untouched(backing->pixels, canvas));
            EXPECT_TRUE(untouched(canvas + GRID_SIZE * GRID_SIZE, std::end(backing->pixels)));
        }
    }
    // The program's own draw, into the same kind of canvas.
    Color* const canvas = backing->pixels + GUARD + 3;
    DrawGrid(0, palette, canvas);
    EXPECT_EQ(PixelDifference(canvas, expected.data()), "");
}

}  // namespace
