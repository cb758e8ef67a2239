// Basic 2D: colour packing, dots and their bounds, 16-bit stores, boxes,
// lines, circles, ellipses, area copies and locking.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "support/engine_fixture.hpp"

#include <orvel.hpp>

namespace orvel {
namespace {

using core::gCoreData;
using test::EngineTest;
using Point = std::pair<int, int>;

// Pixels of the drawing surface that are not the background colour.
std::set<Point> Inked(uint32_t background, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480) {
    std::set<Point> out;
    LockPixels();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if ((PixelColour(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) out.insert({x, y});
    UnlockPixels();
    return out;
}

TEST(Colours, PackingAndUnpacking) {
    EXPECT_EQ(RGB(255, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(RGB(256, 0, 0), 0xFF000000u);   // only the low byte counts
    EXPECT_EQ(RGB(-1, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(RGB(255, 255, 255), 0xFFFFFFFFu);
    EXPECT_EQ(RGBRed(0xFFFF0000u), 255);
    EXPECT_EQ(RGBGreen(0x1234ABCDu), 0xAB);
    EXPECT_EQ(RGBBlue(0x1234ABCDu), 0xCD);
}

TEST_F(EngineTest, DotBoundsAndStoredAlpha) {
    ClearScreen(0xFF000000);
    SetInk(0x80FF8040, 0);
    Dot(640, 10);    // x == display width: the write step refuses it
    Dot(-1, 5);
    Dot(10, 480);
    Dot(3, 4);
    Dot(700, 700, 0xFFFFFFFF);
    EXPECT_EQ(Inked(0xFF000000), (std::set<Point>{{3, 4}}));
    EXPECT_EQ(PixelColour(3, 4), 0x80FF8040u);   // alpha kept as stored
    EXPECT_EQ(PixelColour(-5, 4), 0u);
    EXPECT_EQ(PixelColour(640, 0), 0u);
}

TEST_F(EngineTest, SixteenBitStoreAndReadBack) {
    SetDisplayMode(640, 480, 16);
    struct Case {
        uint32_t colour;
        uint16_t stored;
        uint32_t readBack;
    };
    const Case cases[] = {
        {0xFF808080, 0x8410, 0xFF848384},
        {0xFFFF0000, 0xF800, 0xFFFF0000},   // 31 x 8.3 is limited to 255
        {0xFF00FF00, 0x07E0, 0xFF00FF00},   // 63 x 4.1 is limited to 255
        {0xFF000000, 0x0000, 0xFF000000},
    };
    for (const Case& c : cases) {
        Dot(7, 7, c.colour);
        LockPixels();
        auto* p = static_cast<uint8_t*>(GetPixelsPointer());
        uint16_t raw = reinterpret_cast<uint16_t*>(p + 7 * GetPixelsPitch())[7];
        UnlockPixels();
        EXPECT_EQ(raw, c.stored);
        EXPECT_EQ(PixelColour(7, 7), c.readBack);
    }
    // A box of odd start and odd and even widths fills exactly its pixels
    // (the fill writes two 16-bit pixels at a time in between).
    for (int left : {3, 4})
        for (int width : {1, 6, 7, 13}) {
            ClearScreen(0xFF000000);
            SetInk(0xFFFF0000, 0);
            Box(left, 2, left + width, 4);
            LockPixels();
            auto* p = static_cast<uint8_t*>(GetPixelsPointer());
            for (int y = 1; y < 5; ++y)
                for (int x = 0; x < 24; ++x) {
                    const bool inside = y >= 2 && y < 4 && x >= left && x < left + width;
                    EXPECT_EQ(reinterpret_cast<uint16_t*>(p + y * GetPixelsPitch())[x], inside ? 0xF800 : 0)
                        << left << "+" << width << " at " << x << "," << y;
                }
            UnlockPixels();
        }
}

TEST_F(EngineTest, BoxEdgesAreExclusive) {
    struct Case {
        int l, t, r, b;
        int count;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 1},
        {5, 5, 5, 9, 0},      // right == left
        {5, 9, 8, 5, 0},      // bottom < top
        {100, 80, 500, 350, 400 * 270},
        {630, 470, 700, 500, 10 * 10},   // clipped to the screen
    };
    for (const Case& c : cases) {
        ClearScreen(0xFF000000);
        SetInk(0xFFFFFFFF, 0);
        Box(c.l, c.t, c.r, c.b);
        auto inked = Inked(0xFF000000);
        EXPECT_EQ(static_cast<int>(inked.size()), c.count) << c.l << "," << c.t << "," << c.r << "," << c.b;
        if (c.count) {
            EXPECT_EQ(inked.begin()->first, c.l);
            EXPECT_EQ(inked.begin()->second, c.t);
        }
    }
}

TEST_F(EngineTest, ClearScreenResetsThePrintCursor) {
    gCoreData.printX = 30;
    gCoreData.printY = 40;
    ClearScreen(RGB(1, 2, 3));
    EXPECT_EQ(gCoreData.printX, 0);
    EXPECT_EQ(gCoreData.printY, 0);
    EXPECT_EQ(PixelColour(639, 479), 0xFF010203u);
}

TEST_F(EngineTest, LinesLeaveOutTheirLastPixel) {
    struct Case {
        int x1, y1, x2, y2;
        std::set<Point> pixels;
    };
    const Case cases[] = {
        {10, 10, 14, 10, {{10, 10}, {11, 10}, {12, 10}, {13, 10}}},
        {10, 10, 10, 13, {{10, 10}, {10, 11}, {10, 12}}},
        {10, 10, 13, 13, {{10, 10}, {11, 11}, {12, 12}}},
        {14, 10, 10, 10, {{14, 10}, {13, 10}, {12, 10}, {11, 10}}},
        {10, 10, 10, 10, {}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        ClearScreen(0xFF000000);
        SetInk(0xFFFFFFFF, 0);
        Line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Inked(0xFF000000, 0, 0, 40, 40), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    }
}

// Long lines in every direction, inside the screen and running off its
// top-left corner: each pixel is the one nearest the line at every step
// along its major axis (a halfway point going up or left), the last left out.
TEST_F(EngineTest, LongLinesInEveryDirectionTakeTheNearestPixels) {
    auto ceilDiv = [](long a, long b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
    auto expected = [&](int x1, int y1, int x2, int y2) {
        const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
        const long u1 = xMajor ? x1 : y1, v1 = xMajor ? y1 : x1, du = (xMajor ? x2 : y2) - u1, dv = (xMajor ? y2 : x2) - v1;
        const long n = std::abs(du), step = du > 0 ? 1 : -1;
        std::set<Point> out;
        for (long k = 0; k < n; ++k) {
            const long u = u1 + k * step, v = ceilDiv(2 * v1 * n + 2 * k * dv - n, 2 * n);
            const int x = static_cast<int>(xMajor ? u : v), y = static_cast<int>(xMajor ? v : u);
            if (x >= 0 && y >= 0 && x < 640 && y < 480) out.insert({x, y});
        }
        return out;
    };
    const int ends[][2] = {{23, 9}, {9, 23}, {-23, 9}, {-9, 23}, {23, -9}, {9, -23}, {-23, -9}, {-9, -23},
                           {37, 37}, {-30, 1}, {2, -41}, {101, 37},
                           // longer than 2,048 pixels along their axis, mostly off the screen
                           {2500, 37}, {-2100, -1900}, {-301, 2999}};
    SetInk(0xFFFFFFFF, 0);
    for (const auto& e : ends)
        for (const Point& from : {Point{300, 240}, Point{3, 2}}) {
            ClearScreen(0xFF000000);
            const int x2 = from.first + e[0], y2 = from.second + e[1];
            Line(from.first, from.second, x2, y2);
            EXPECT_EQ(Inked(0xFF000000), expected(from.first, from.second, x2, y2))
                << from.first << "," << from.second << " to " << x2 << "," << y2;
        }
}

TEST_F(EngineTest, LineInkAlphaIsIgnored) {
    ClearScreen(0xFF000000);
    SetInk(0x00FFFFFF, 0);   // blending is off for lines
    Line(0, 0, 5, 0);
    EXPECT_EQ(PixelColour(2, 0) & 0xFFFFFF, 0xFFFFFFu);
}

// Line sets its states and vertex source only when the device has changed
// since the last one: a change made in between, by any caller, must still
// be undone.
TEST_F(EngineTest, LineSetsItsStatesAgainAfterAnotherCallerChangesThem) {
    ClearScreen(0xFF000000);
    SetInk(0x00FFFFFF, 0);
    Line(0, 0, 5, 0);
    gfx::Device* device = display::GetDevice();
    ASSERT_NE(device, nullptr);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    device->SetStreamSource(0, nullptr, 0, 0);
    Line(0, 1, 5, 1);   // blended, its zero alpha would leave the row black; unbound, nothing drawn
    EXPECT_EQ(PixelColour(2, 1) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(EngineTest, CirclePixelSets) {
    auto circle = [](int r) {
        ClearScreen(0xFF000000);
        SetInk(0xFFFFFFFF, 0);
        Circle(50, 50, r);
        std::set<Point> rel;
        for (auto [x, y] : Inked(0xFF000000, 0, 0, 100, 100)) rel.insert({x - 50, y - 50});
        return rel;
    };
    EXPECT_EQ(circle(0), (std::set<Point>{{0, 0}}));
    EXPECT_EQ(circle(1), (std::set<Point>{{0, 1}, {0, -1}, {1, 0}, {-1, 0}}));
    std::set<Point> two;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            for (auto [a, b] : {Point{0, 2}, Point{1, 2}, Point{2, 2}}) {
                two.insert({sx * a, sy * b});
                two.insert({sx * b, sy * a});
            }
    EXPECT_EQ(circle(2), two);
    // A negative radius plots the four axis points at that distance.
    EXPECT_EQ(circle(-3), (std::set<Point>{{0, -3}, {0, 3}, {-3, 0}, {3, 0}}));
}

TEST_F(EngineTest, EllipseIsSymmetricAndReleasesALock) {
    ClearScreen(0xFF000000);
    SetInk(0xFFFFFFFF, 0);
    LockPixels();
    Ellipse(100, 100, 40, 20);
    // The program's lock is gone: a lock of the device surface succeeds again.
    gfx::LockedRect lr;
    ASSERT_EQ(gCoreData.drawSurface->LockRect(&lr, nullptr, 0), gfx::kOk);
    gCoreData.drawSurface->UnlockRect();
    auto inked = Inked(0xFF000000, 0, 0, 200, 200);
    ASSERT_FALSE(inked.empty());
    for (auto [x, y] : inked) {
        EXPECT_TRUE(inked.count({200 - x, y})) << x << "," << y;
        EXPECT_TRUE(inked.count({x, 200 - y})) << x << "," << y;
    }
    // The outline reaches both radii and goes no further.
    for (Point p : {Point{140, 100}, Point{60, 100}, Point{100, 120}, Point{100, 80}})
        EXPECT_TRUE(inked.count(p)) << p.first << "," << p.second;
    for (auto [x, y] : inked) EXPECT_TRUE(std::abs(x - 100) <= 40 && std::abs(y - 100) <= 20) << x << "," << y;
}

TEST_F(EngineTest, RoundEllipseIsTheCircle) {
    SetInk(0xFFFFFFFF, 0);
    for (int r : {1, 2, 5, 17, 60}) {
        SCOPED_TRACE(r);
        ClearScreen(0xFF000000);
        Circle(100, 100, r);
        const auto circle = Inked(0xFF000000, 0, 0, 200, 200);
        ClearScreen(0xFF000000);
        Ellipse(100, 100, r, r);
        EXPECT_EQ(Inked(0xFF000000, 0, 0, 200, 200), circle);
    }
}

TEST_F(EngineTest, CopyAreaClipsAndHandlesOverlap) {
    ClearScreen(0xFF000000);
    for (int x = 0; x < 20; ++x) Dot(x, 0, 0xFF000000 | static_cast<uint32_t>(x + 1));
    // Overlapping copy one pixel to the right.
    CopyArea(1, 0, 20, 1, 0, 0);
    for (int x = 1; x <= 20; ++x) EXPECT_EQ(PixelColour(x, 0), 0xFF000000u | static_cast<uint32_t>(x)) << x;
    // A source past the right edge copies only what is inside, same size.
    ClearScreen(0xFF000000);
    Dot(639, 5, 0xFFABCDEF);
    Dot(638, 5, 0xFF123456);
    CopyArea(10, 5, 50, 1, 638, 5);
    EXPECT_EQ(PixelColour(10, 5), 0xFF123456u);
    EXPECT_EQ(PixelColour(11, 5), 0xFFABCDEFu);
    EXPECT_EQ(PixelColour(12, 5), 0xFF000000u);
}

TEST_F(EngineTest, CopyAreaClipsBothRectanglesOnEverySide) {
    // A 4x4 pattern at (100, 100); each copy must land what lies inside both
    // surfaces, pixel for pixel, and nothing else.
    auto pattern = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>((y + 1) * 16 + x + 1); };
    const struct {
        int dx, dy, sx, sy;   // a copy of 4x4 from (sx, sy) to (dx, dy)
    } cases[] = {
        {-2, 10, 100, 100},    // destination off the left edge
        {10, -1, 100, 100},    // destination off the top
        {637, 10, 100, 100},   // destination off the right edge
        {10, 478, 100, 100},   // destination off the bottom
        {10, 10, -2, 100},     // source off the left: the pattern sits at (-2 + 2, ...)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " from " << c.sx << "," << c.sy);
        ClearScreen(0xFF000000);
        const int px = c.sx < 0 ? 0 : 100, py = 100;   // where the pattern is drawn
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) Dot(px + x, py + y, pattern(x + (px - c.sx), y + (py - c.sy)));
        CopyArea(c.dx, c.dy, 4, 4, c.sx, c.sy);
        int copied = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int sx = c.sx + x, sy = c.sy + y, dx = c.dx + x, dy = c.dy + y;
                const bool inside = sx >= 0 && sy >= 0 && dx >= 0 && dy >= 0 && dx < 640 && dy < 480;
                if (!inside) continue;
                EXPECT_EQ(PixelColour(dx, dy), pattern(x, y)) << x << "," << y;
                ++copied;
            }
        EXPECT_GT(copied, 0);
    }
}

TEST_F(EngineTest, LockHandOver) {
    LockPixels();
    void* p = GetPixelsPointer();
    ASSERT_NE(p, nullptr);
    EXPECT_GE(GetPixelsPitch(), 640 * 4);
    // Under a program's lock, Dot writes through it and leaves it held.
    Dot(1, 1, 0xFF00FF00);
    EXPECT_EQ(static_cast<uint32_t*>(p)[GetPixelsPitch() / 4 + 1], 0xFF00FF00u);
    EXPECT_EQ(PixelColour(1, 1), 0xFF00FF00u);
    UnlockPixels();
    UnlockPixels();   // a second unlock does nothing
}

TEST_F(EngineTest, GradientBoxBlendsItsCorners) {
    ClearScreen(0xFF000000);
    GradientBox(0, 0, 100, 100, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF);
    // Top-left takes c2, bottom-left c1.
    EXPECT_EQ(PixelColour(0, 0) & 0xFFFFFF, 0xFF0000u);
    uint32_t bottomLeft = PixelColour(0, 99);
    EXPECT_GT(bottomLeft & 0xFF, 0xF0u);
    EXPECT_LT((bottomLeft >> 16) & 0xFF, 0x10u);
    EXPECT_EQ(PixelColour(100, 50) & 0xFFFFFF, 0u);   // right edge exclusive
}

}  // namespace
}  // namespace orvel
