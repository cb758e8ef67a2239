// Text: widths and heights, line feeds and control bytes, batching, atlas
// rebuild rules, size limits, opaque backgrounds and centring.

#include <gtest/gtest.h>

#include <vector>

#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "platform/font/font.hpp"
#include "platform/gfx/device.hpp"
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

// Every character of the set, at every size, lies whole inside the atlas
// and inside its own cell: the ink in its cell is exactly the ink of the
// character drawn alone, no more (a neighbour) and no less (cut off). (A
// scalable face: the fixed system face keeps one size.)
TEST_F(EngineTest, EveryGlyphFitsItsCellAtEverySize) {
    SetTextFont("DejaVu Sans");
    for (int size = 8; size <= 100; ++size) {
        SCOPED_TRACE(size);
        SetTextSize(size);
        gfx::Texture* atlas = text::AtlasTexture();
        const platform::Font* font = text::AtlasFont();
        ASSERT_NE(atlas, nullptr);
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(gfx::FormatBits(atlas->GetFormat()), 16);
        const int side = text::AtlasSide();
        gfx::LockedRect lr;
        ASSERT_EQ(atlas->LockRect(0, &lr, nullptr, gfx::LOCK_READONLY), gfx::kOk);
        auto covered = [&](int x, int y) {
            const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(lr.bits) + y * lr.pitch);
            return (row[x] >> 12) != 0;
        };
        int failures = 0;
        for (int code = 33; code <= 255 && failures < 3; ++code) {
            int cell[4];
            text::GlyphCellOf(code, cell);
            const bool inside = cell[0] >= 0 && cell[1] >= 0 && cell[2] <= side && cell[3] <= side;
            int inCell = 0;
            for (int y = std::max(cell[1], 0); inside && y < cell[3]; ++y)
                for (int x = cell[0]; x < cell[2]; ++x) inCell += covered(x, y);
            // The character alone, with room all round.
            const int pad = 64, w = cell[2] - cell[0] + 2 * pad, h = cell[3] - cell[1] + 2 * pad;
            std::vector<uint32_t> alone(static_cast<size_t>(w) * h, 0);
            const char ch = static_cast<char>(code);
            font->Draw(alone.data(), w, h, w * 4, pad, pad, &ch, 1, 0x00FFFFFF, 0, true);
            int ink = 0;
            for (uint32_t p : alone) ink += ((p >> 4) & 0xF) != 0;
            if (!inside || inCell != ink) {
                ++failures;
                ADD_FAILURE() << "character " << code << ": cell " << cell[0] << "," << cell[1] << " to " << cell[2]
                              << "," << cell[3] << " of " << side << ", ink " << inCell << " of " << ink;
            }
        }
        atlas->UnlockRect(0);
        if (failures) break;
    }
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
