// Bitmaps: drawing into a bitmap instead of the screen, copies, the pixel
// operations, the queries, argument checks and memory blocks.

#include <functional>
#include <vector>

#include "bitmap/bitmap.hpp"
#include "core/core_internal.hpp"
#include "image/picture_files.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic2d.hpp>
#include <orvel/bitmap.hpp>
#include <orvel/core.hpp>
#include <orvel/image.hpp>
#include <orvel/memblock.hpp>
#include <orvel/text.hpp>

namespace orvel::test {
namespace {

// Each test clears the runtime error after the engine fixture's setup, so checks see only codes
// raised by the test itself.
class BitmapTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
    }
    static uint32_t Pixel(int bitmap, int x, int y) { return SurfacePixel(bitmap::SurfaceOf(bitmap), x, y); }
    // Pixels come out row by row, so pixel (x, y) sits at index y * width + x, as the before[...]
    // lookups use.
    static std::vector<uint32_t> Pixels(int bitmap) {
        gfx::Surface* s = bitmap::SurfaceOf(bitmap);
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < s->Height(); ++y)
            for (uint32_t x = 0; x < s->Width(); ++x) out.push_back(SurfacePixel(s, static_cast<int>(x), static_cast<int>(y)));
        return out;
    }
    // A bitmap with a pattern no mirror or flip leaves alone.
    static void Pattern(int bitmap, int w, int h) {
        CreateBitmap(bitmap, w, h);
        SetCurrentBitmap(bitmap);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Dot(x, y, RGB(x * 40, y * 40, 200));
        SetCurrentBitmap(0);
    }
};

TEST_F(BitmapTest, DrawingIntoABitmapLeavesTheScreenUntouched) {
    // The screen is cleared to blue first, so any drawing that reached it would show among the 64
    // x 32 pixels checked below.
    ClearScreen(RGB(0, 0, 255));
    CreateBitmap(1, 64, 32);
    SetCurrentBitmap(1);
    EXPECT_EQ(CurrentBitmap(), 1);
    EXPECT_EQ(core::gCoreData.drawSurface, bitmap::SurfaceOf(1));
    ClearScreen(RGB(0, 0, 0));
    SetInk(RGB(255, 0, 0), 0);
    Box(2, 2, 6, 6);
    Line(0, 20, 30, 20);
    Dot(40, 10);
    Text(32, 0, "W");
    // Grabs the 2 x 2 area from (2, 2) to (4, 4) of the current bitmap, inside the red box, giving
    // four red texels.
    GrabImage(1, 2, 2, 4, 4);
    SetCurrentBitmap(0);

    EXPECT_EQ(Pixel(1, 3, 3), 0xFFFF0000u);
    EXPECT_EQ(Pixel(1, 10, 20), 0xFFFF0000u);
    EXPECT_EQ(Pixel(1, 40, 10), 0xFFFF0000u);
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 32; x < 48; ++x) lit += Pixel(1, x, y) != 0xFF000000u;
    EXPECT_GT(lit, 0);   // the text went to the bitmap
    EXPECT_EQ(ImageTexels(1), std::vector<uint32_t>(4, 0xFFFF0000u));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(ScreenPixel(x, y), 0xFF0000FFu) << x << "," << y;
    EXPECT_EQ(CurrentBitmap(), 0);
    EXPECT_EQ(core::gCoreData.drawSurface, core::gCoreData.screenSurface);
}

TEST_F(BitmapTest, MirrorAndFlipTwiceRestoreThePixels) {
    Pattern(1, 5, 3);
    const std::vector<uint32_t> before = Pixels(1);
    // Mirroring moves x to 4 - x, so the new (0, 1) is the old (4, 1); after the flip, the new (0,
    // 0) is the old (4, 2), index 14. A second mirror and flip restore the pixels and clear both
    // flags.
    MirrorBitmap(1);
    EXPECT_EQ(BitmapMirrored(1), 1);
    EXPECT_EQ(Pixel(1, 0, 1), before[1 * 5 + 4]);
    FlipBitmap(1);
    EXPECT_EQ(Pixel(1, 0, 0), before[2 * 5 + 4]);
    MirrorBitmap(1);
    FlipBitmap(1);
    EXPECT_EQ(Pixels(1), before);
    EXPECT_EQ(BitmapMirrored(1), 0);
    EXPECT_EQ(BitmapFlipped(1), 0);
}

TEST_F(BitmapTest, FadeScalesTheColoursAndBlurAveragesThem) {
    Pattern(1, 5, 3);
    const std::vector<uint32_t> before = Pixels(1);
    // Fade 101 is ignored; fade 100 changes no colour but records 100; fade 50 halves each
    // channel.
    FadeBitmap(1, 101);
    EXPECT_EQ(Pixels(1), before);
    EXPECT_EQ(BitmapFaded(1), 0);
    FadeBitmap(1, 100);
    EXPECT_EQ(Pixels(1), before);
    EXPECT_EQ(BitmapFaded(1), 100);
    FadeBitmap(1, 50);
    EXPECT_EQ(Pixel(1, 4, 2), RGB(80, 40, 100));   // 160, 80, 200 halved

    CreateBitmap(2, 5, 5);
    SetCurrentBitmap(2);
    ClearScreen(RGB(0, 0, 0));
    Dot(2, 2, RGB(90, 180, 27));
    SetCurrentBitmap(0);
    BlurBitmap(2, 10);   // above 9: nothing
    EXPECT_EQ(Pixel(2, 1, 1), 0xFF000000u);
    // Each pixel becomes the mean of its 3 x 3 square: (90, 180, 27) / 9 = (10, 20, 3) at the dot
    // and its eight neighbours, while (0, 0) is two away and stays black.
    BlurBitmap(2, 3);    // 3 x 3 squares: a ninth of the dot reaches its neighbours
    EXPECT_EQ(Pixel(2, 1, 1), RGB(10, 20, 3));
    EXPECT_EQ(Pixel(2, 2, 2), RGB(10, 20, 3));
    EXPECT_EQ(Pixel(2, 0, 0), 0xFF000000u);
}

TEST_F(BitmapTest, CopyTakesTheSharedTopLeftPart) {
    Pattern(1, 5, 3);
    CreateBitmap(2, 3, 4);
    const std::vector<uint32_t> before = Pixels(1);
    CopyBitmap(1, 1);
    EXPECT_EQ(Pixels(1), before);
    // Only the 3 x 3 area shared by a 5 x 3 source and a 3 x 4 target is copied, so row 3 of
    // bitmap 2 stays black.
    CopyBitmap(1, 2);
    EXPECT_EQ(Pixel(2, 2, 2), before[2 * 5 + 2]);
    EXPECT_EQ(Pixel(2, 0, 3), 0xFF000000u);   // below the source's height: untouched
    ClearScreen(RGB(1, 2, 3));
    // Bitmap 0 is the screen, so its cleared colour reaches bitmap 2's shared area.
    CopyBitmap(0, 2);
    EXPECT_EQ(Pixel(2, 2, 3), RGB(1, 2, 3));
}

TEST_F(BitmapTest, QueriesAndArgumentChecks) {
    CreateBitmap(3, 40, 30);
    EXPECT_EQ(BitmapWidth(3), 40);
    EXPECT_EQ(BitmapHeight(3), 30);
    EXPECT_EQ(BitmapDepth(3), 32);
    // Bitmap 0 is the 640-wide screen; with no argument the query reads the current bitmap, which
    // is why height reads 30 after bitmap 3 is selected.
    EXPECT_EQ(BitmapWidth(0), 640);
    EXPECT_EQ(BitmapWidth(), 640);
    SetCurrentBitmap(3);
    EXPECT_EQ(BitmapHeight(), 30);
    const struct {
        const char* what;
        std::function<void()> call;
        uint32_t error;
    } cases[] = {
        {"select the screen", [] { SetCurrentBitmap(0); }, 0},
        {"number too large", [] { SetCurrentBitmap(22000001); }, 1001},
        {"missing", [] { SetCurrentBitmap(4); }, 1002},
        {"query missing", [] { EXPECT_EQ(BitmapWidth(4), 0); }, 1002},
        {"exist too large", [] { EXPECT_EQ(BitmapExist(22000001), 0); }, 1001},
        {"copy from missing", [] { CopyBitmap(4, 3); }, 1002},
        {"mirror too large", [] { MirrorBitmap(22000001); }, 1001},
        {"create 0", [] { CreateBitmap(0, 4, 4); }, 1001},
        {"unsupported", [] { UnsupportedBitmapCommand(); }, 116},
        {"unsupported with a number", [] { UnsupportedBitmapCommand(3); }, 116},
    };
    // The cases run in order and the first returns drawing to the screen, so the failing calls run
    // with the screen current and leave it so.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.call), c.error);
    }
    EXPECT_EQ(CurrentBitmap(), 0);
    EXPECT_EQ(BitmapExist(0), 1);
    // Deleting the current bitmap sends drawing back to the screen.
    SetCurrentBitmap(3);
    DeleteBitmap(3);
    EXPECT_EQ(BitmapExist(3), 0);
    EXPECT_EQ(core::gCoreData.drawSurface, core::gCoreData.screenSurface);
    // The system-memory form has no depth surface and still takes drawing.
    bitmap::SetSystemMemory(true);
    CreateBitmap(5, 8, 8);
    EXPECT_EQ(bitmap::S.bitmaps.Find(5)->depthSurface, nullptr);
    SetCurrentBitmap(5);
    Dot(1, 1, RGB(9, 9, 9));
    EXPECT_EQ(Pixel(5, 1, 1), RGB(9, 9, 9));
}

TEST_F(BitmapTest, MemoryBlocksRoundTrip) {
    Pattern(1, 5, 3);
    MakeMemblockFromBitmap(1, 1);
    // A 12-byte header of width, height and depth dwords precedes 4 bytes per pixel: 12 + 5 * 3 *
    // 4 = 72.
    ASSERT_EQ(GetMemblockSize(1), 12 + 5 * 3 * 4);
    EXPECT_EQ(MemblockDword(1, 0), 5u);
    EXPECT_EQ(MemblockDword(1, 4), 3u);
    EXPECT_EQ(MemblockDword(1, 8), 32u);
    MakeBitmapFromMemblock(2, 1);
    EXPECT_EQ(BitmapWidth(2), 5);
    EXPECT_EQ(Pixels(2), Pixels(1));
    MakeMemblockFromBitmap(2, 0);
    // Bitmap 0 is the 640 x 480 screen: 12 + 1228800 bytes.
    EXPECT_EQ(GetMemblockSize(2), 12 + 640 * 480 * 4);
    EXPECT_EQ(ErrorOf([] { MakeMemblockFromBitmap(3, 7); }), 1002u);
}

}  // namespace
}  // namespace orvel::test
