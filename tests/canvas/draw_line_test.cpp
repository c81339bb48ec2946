// Screen::DrawLine on a real 600 x 600 canvas: the worked examples pixel by
// pixel, then lines of every octant and length against the rule any correct
// line must obey, with every other pixel of the canvas left alone.
//
// The rule, written without the drawing algorithm's error term: one pixel per
// step of the major coordinate from the start point to the end point, the
// k-th of them offset along the minor coordinate by k * minor / major rounded
// to nearest, halves rounded towards the end point. Both end points follow
// from it. A one-colour buffer does not show the order pixels were drawn in;
// each line's pixels are compared as a set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "Screen.h"

namespace {

struct Point {
    std::int32_t x;
    std::int32_t y;
};

bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
bool operator<(Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }  // scan order
std::ostream& operator<<(std::ostream& os, Point p) {
    return os << "(" << p.x << "," << p.y << ")";
}

struct Line {
    Point from;
    Point to;
};

std::ostream& operator<<(std::ostream& os, const Line& l) { return os << l.from << "-" << l.to; }

std::int32_t Sign(std::int32_t v) { return (v > 0) - (v < 0); }

// The pixels the rounding rule above gives, in scan order.
std::vector<Point> RoundedLine(Line l) {
    const std::int32_t dx = l.to.x - l.from.x;
    const std::int32_t dy = l.to.y - l.from.y;
    const std::int32_t major = std::max(std::abs(dx), std::abs(dy));
    const std::int32_t minor = std::min(std::abs(dx), std::abs(dy));
    const bool steep = std::abs(dy) > std::abs(dx);
    std::vector<Point> pixels;
    for (std::int32_t k = 0; major > 0 && k <= major; ++k) {
        const std::int32_t offset = (2 * k * minor + major) / (2 * major);
        const std::int32_t along = steep ? offset : k;
        const std::int32_t down = steep ? k : offset;
        pixels.push_back({l.from.x + along * Sign(dx), l.from.y + down * Sign(dy)});
    }
    std::sort(pixels.begin(), pixels.end());
    return pixels;
}

const Color kPaper(0x10, 0x20, 0x30);
const Color kInk(0xF0, 0xE0, 0xD0, 0xC0);

class LineCanvas : public testing::Test {
protected:
    static void SetUpTestSuite() {
        canvas.Open("draw line test", 600, 600);
        canvas.CreateCanvas();
        canvas.Clear(kPaper);
    }
    static void TearDownTestSuite() { canvas.Close(); }

    // Draws `l` on the clean canvas and returns every pixel that changed, in
    // scan order; each of them must carry the ink. Leaves the canvas clean.
    static std::vector<Point> Draw(Line l) {
        canvas.DrawLine(l.from.x, l.from.y, l.to.x, l.to.y, kInk);
        const std::vector<Color> paperRow(canvas.width, kPaper);
        std::vector<Point> changed;
        for (std::int32_t y = 0; y < canvas.height; ++y) {
            const Color* row = canvas.pixels + y * canvas.width;
            if (std::memcmp(row, paperRow.data(), paperRow.size() * sizeof(Color)) == 0) continue;
            for (std::int32_t x = 0; x < canvas.width; ++x) {
                if (row[x] == kPaper) continue;
                changed.push_back({x, y});
                EXPECT_EQ(row[x].Word(), kInk.Word()) << "at " << changed.back();
            }
        }
        for (const Point p : changed)
            canvas.SetPixel(p.x, p.y, kPaper);
        return changed;
    }

    static Screen canvas;
};

Screen LineCanvas::canvas;

struct Example {
    Line line;
    std::vector<Point> pixels;  // in drawing order
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.line; }

class DrawLineExample : public LineCanvas, public testing::WithParamInterface<Example> {};

TEST_P(DrawLineExample, PlotsExactlyTheseAndNothingElse) {
    std::vector<Point> expected = GetParam().pixels;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Draw(GetParam().line), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, DrawLineExample,
    testing::Values(Example{{{0, 0}, {4, 2}}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
                    Example{{{4, 2}, {0, 0}}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
                    Example{{{0, 0}, {2, 1}}, {{0, 0}, {1, 1}, {2, 1}}},
                    Example{{{3, 3}, {3, 3}}, {}},
                    Example{{{2, 5}, {2, 1}}, {{2, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1}}},
                    Example{{{0, 0}, {3, 3}}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                    Example{{{0, 0}, {1, 3}}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
                    Example{{{5, 5}, {0, 5}}, {{5, 5}, {4, 5}, {3, 5}, {2, 5}, {1, 5}, {0, 5}}},
                    // The canvas's far corner is its last element.
                    Example{{{599, 597}, {597, 599}}, {{599, 597}, {598, 598}, {597, 599}}}));

// Every direction from the centre out to square rings of a few radii, and
// back in (the halfway ties then fall the other way); corner to corner and
// edge to edge; and random pairs anywhere on the canvas.
std::vector<Line> SweptLines() {
    std::vector<Line> lines;
    const Point centre{300, 300};
    for (const std::int32_t r : {1, 2, 5, 13}) {
        for (std::int32_t t = -r; t < r; ++t) {
            for (const Point p :
                 {Point{centre.x + t, centre.y - r}, Point{centre.x + r, centre.y + t},
                  Point{centre.x - t, centre.y + r}, Point{centre.x - r, centre.y - t}}) {
                lines.push_back({centre, p});
                lines.push_back({p, centre});
            }
        }
    }
    const Point corners[] = {{0, 0}, {599, 0}, {599, 599}, {0, 599}};
    for (const Point a : corners) {
        for (const Point b : corners) {
            if (!(a == b)) lines.push_back({a, b});
        }
    }
    for (const Line l :
         {Line{{0, 0}, {599, 1}}, Line{{0, 0}, {1, 599}}, Line{{0, 0}, {599, 300}},
          Line{{599, 598}, {0, 0}}, Line{{0, 300}, {599, 300}}, Line{{300, 599}, {300, 0}}}) {
        lines.push_back(l);
    }
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::int32_t> coordinate(0, 599);
    for (int i = 0; i < 64; ++i) {
        lines.push_back(
            {{coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)}});
    }
    return lines;
}

TEST_F(LineCanvas, EveryOctantAndLengthFollowsTheRoundingRuleAndTouchesNothingElse) {
    for (const Line& l : SweptLines()) {
        SCOPED_TRACE(testing::Message() << l);
        ASSERT_EQ(Draw(l), RoundedLine(l));
    }
}

}  // namespace
