// Text: widths and heights, line feeds and control bytes, batching, atlas
// rebuild rules, size limits, opaque backgrounds and centring.

#include <gtest/gtest.h>

#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "support/engine_fixture.hpp"
#include "text/text.hpp"

#include <orvel.hpp>

namespace orvel {
namespace {

using test::EngineTest;

// Columns [x0, x1) holding any pixel other than the background in rows [y0, y1).
std::pair<int, int> InkedColumns(uint32_t background, int y0, int y1) {
    int lo = 10000, hi = -1;
    LockPixels();
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 640; ++x)
            if ((PixelColour(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    UnlockPixels();
    return {lo, hi + 1};
}

TEST_F(EngineTest, DefaultFaceIsTheFixedWidthSystemFont) {
    EXPECT_EQ(TextFont(), "Fixedsys");
    EXPECT_EQ(TextWidth("W"), 8);
    EXPECT_EQ(TextWidth("i"), 8);
    EXPECT_EQ(TextHeight("Wg"), 16);
    EXPECT_EQ(TextWidth("Press any Key to open your message..."), 37 * 8);
}

TEST_F(EngineTest, WidthsCountOnlyPrintableBytes) {
    EXPECT_EQ(TextWidth("ab\ncd"), TextWidth("abcd"));   // as if on one line
    EXPECT_EQ(TextWidth("a\x01\x1f" "b"), TextWidth("ab"));
    EXPECT_EQ(TextWidth(nullptr), 0);
    EXPECT_EQ(TextHeight(nullptr), 0);
    EXPECT_EQ(TextHeight("\n"), 0);
}

TEST_F(EngineTest, ControlBytesNeitherDrawNorMoveThePen) {
    ClearScreen(0xFF000000);
    SetInk(0xFFFFFFFF, 0);
    Text(100, 100, "a\x01\x02" "b");
    auto withControls = InkedColumns(0xFF000000, 100, 116);
    ClearScreen(0xFF000000);
    Text(100, 100, "ab");
    EXPECT_EQ(InkedColumns(0xFF000000, 100, 116), withControls);
}

TEST_F(EngineTest, LineFeedStartsANewLineUnderX) {
    ClearScreen(0xFF000000);
    SetInk(0xFFFFFFFF, 0);
    Text(200, 100, "xx\nW");
    auto second = InkedColumns(0xFF000000, 116, 132);
    EXPECT_GE(second.first, 200);
    EXPECT_LT(second.second, 200 + 9);
}

TEST_F(EngineTest, FiftyCharactersAreOneBatchAndFiftyOneAreTwo) {
    gfx::Device* d = display::GetDevice();
    std::string fifty(50, 'x'), fiftyOne(51, 'x');
    Text(0, 0, "warm");   // the first text may rebuild the atlas
    uint64_t before = d->DrawCallCount();
    Text(0, 0, fifty.c_str());
    EXPECT_EQ(d->DrawCallCount() - before, 1u);
    before = d->DrawCallCount();
    Text(0, 0, fiftyOne.c_str());
    EXPECT_EQ(d->DrawCallCount() - before, 2u);
}

TEST_F(EngineTest, AtlasRebuildRules) {
    // The first text with the default inks rebuilds once: the text
    // background starts opaque black and the ink background is 0.
    int builds = text::AtlasBuildCount();
    Text(0, 0, "a");
    EXPECT_EQ(text::AtlasBuildCount(), builds + 1);
    Text(0, 0, "a");
    EXPECT_EQ(text::AtlasBuildCount(), builds + 1);
    // With background 0, foreground changes need no rebuild.
    SetInk(RGB(255, 0, 0), 0);
    Text(0, 0, "a");
    EXPECT_EQ(text::AtlasBuildCount(), builds + 1);
    // With a background, a foreground change is baked in: rebuild.
    SetInk(RGB(255, 0, 0), RGB(0, 0, 255));
    Text(0, 0, "a");
    EXPECT_EQ(text::AtlasBuildCount(), builds + 2);
    SetInk(RGB(0, 255, 0), RGB(0, 0, 255));
    Text(0, 0, "a");
    EXPECT_EQ(text::AtlasBuildCount(), builds + 3);
}

TEST_F(EngineTest, TextSizeLimitsAndRebuilds) {
    int builds = text::AtlasBuildCount();
    SetTextSize(0);   // accepted, though the start-up already set 0: no change, no rebuild
    EXPECT_EQ(TextSize(), 0);
    SetTextSize(101);
    EXPECT_EQ(TextSize(), 100);
    EXPECT_EQ(text::AtlasBuildCount(), builds + 1);
    SetTextSize(150);   // compared before the limit: rebuilds again
    SetTextSize(150);
    EXPECT_EQ(TextSize(), 100);
    EXPECT_EQ(text::AtlasBuildCount(), builds + 3);
    SetTextSize(100);   // equal to the stored value: nothing
    EXPECT_EQ(text::AtlasBuildCount(), builds + 3);
}

TEST_F(EngineTest, StylesAndFaces) {
    SetTextBold();
    EXPECT_EQ(TextStyle(), 2);
    SetTextBoldItalic();
    EXPECT_EQ(TextStyle(), 3);
    SetTextItalic();
    EXPECT_EQ(TextStyle(), 1);
    SetTextPlain();
    EXPECT_EQ(TextStyle(), 0);
    SetTextFont("DejaVu Sans");
    SetTextSize(24);
    EXPECT_EQ(TextFont(), "DejaVu Sans");
    EXPECT_GT(TextWidth("W"), TextWidth("i"));   // a proportional face
    EXPECT_EQ(text::AtlasSide(), 512);           // "g" taller than 15 pixels
    SetTextFont("no such face at all");
    EXPECT_GT(TextWidth("abc"), 0);              // falls back and still measures
}

TEST_F(EngineTest, OpaqueTextureTextLeavesTheBackgroundVisible) {
    ClearScreen(RGB(0, 255, 0));
    SetTextOpaque();
    EXPECT_EQ(TextBackgroundIsOpaque(), 1);
    SetInk(RGB(255, 255, 255), RGB(0, 0, 255));
    Text(10, 10, "  ");   // spaces: only background texels
    // Background texels have alpha 0: the green stays.
    EXPECT_EQ(PixelColour(12, 15) & 0xFFFFFF, 0x00FF00u);
    SetTextTransparent();
    EXPECT_EQ(TextBackgroundIsOpaque(), 0);
}

TEST_F(EngineTest, TextTakesTheInkColours) {
    ClearScreen(RGB(255, 255, 255));
    SetInk(RGB(0, 0, 0), RGB(0, 0, 0));   // as the greeting card does
    Text(10, 10, "HHHH");
    int black = 0;
    LockPixels();
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 42; ++x) {
            uint32_t c = PixelColour(x, y) & 0xFFFFFF;
            EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << std::hex << c;   // unblended glyph texels
            black += c == 0;
        }
    UnlockPixels();
    EXPECT_GT(black, 20);
    // A foreground of 0 with background 0 still draws (colour 0xFF010101).
    ClearScreen(RGB(255, 255, 255));
    SetInk(0, 0);
    Text(10, 10, "HHHH");
    EXPECT_LT(InkedColumns(0xFFFFFFFF, 10, 26).first, 42);
}

TEST_F(EngineTest, CenterTextPlacesTheLeftEdgeAtHalfTheWidth) {
    ClearScreen(RGB(255, 255, 255));
    SetInk(RGB(0, 0, 0), 0);
    const char* s = "Press any Key to open your message...";
    CenterText(300, 320, s);
    auto cols = InkedColumns(0xFFFFFFFF, 320, 336);
    const int left = 300 - TextWidth(s) / 2;
    EXPECT_GE(cols.first, left);
    EXPECT_LE(cols.first, left + 2);            // "P" starts at its cell's edge
    EXPECT_LE(cols.second, left + TextWidth(s));
    // Nothing above the top.
    EXPECT_EQ(InkedColumns(0xFFFFFFFF, 300, 320).second, 0);
}

TEST_F(EngineTest, ListFontsFillsTheChecklist) {
    ListFonts();
    ASSERT_GT(ChecklistQuantity(), 0);
    bool dejavu = false;
    for (int i = 1; i <= ChecklistQuantity(); ++i) dejavu |= ChecklistString(i) == "DejaVu Sans";
    EXPECT_TRUE(dejavu);
}

}  // namespace
}  // namespace orvel
