// Sprites: drawing order by priority, untextured sprites, mirror and flip,
// rotation, animation frames, argument checks, collision, the background
// modes and pasting images. Pixels are read from the presented frame (or
// the back buffer, where a mode changes it after presenting).

#include <functional>
#include <vector>

#include "core/core_internal.hpp"
#include "image/picture_files.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic2d.hpp>
#include <orvel/core.hpp>
#include <orvel/frame.hpp>
#include <orvel/image.hpp>
#include <orvel/sprite.hpp>

namespace orvel::test {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

class SpriteTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
    }
    // An image of w x h whose texels come from a function of x and y.
    static void MakePicture(int image, int w, int h, const std::function<uint32_t(int, int)>& texel) {
        MakeImage(image, w, h);
        LockImagePixels(image);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = texel(x, y);
                WriteImagePixel(image, y, x, static_cast<int>(c >> 24), static_cast<int>((c >> 16) & 0xFF),
                                static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
            }
        UnlockImagePixels(image);
    }
    // Clear the back buffer, run a frame and read the presented picture.
    void Frame() {
        ClearScreen(kBlack);
        Sync();
        frame_ = platform::LastFrame(width_, height_);
    }
    uint32_t At(int x, int y) const { return 0xFF000000u | frame_[static_cast<size_t>(y) * width_ + x]; }

    std::vector<uint32_t> frame_;
    int width_ = 0, height_ = 0;
};

//------------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------------
TEST_F(SpriteTest, PriorityDecidesTheOrderAndTableOrderBreaksTies) {
    MakePicture(1, 8, 8, [](int, int) { return kRed; });
    MakePicture(2, 8, 8, [](int, int) { return kBlue; });
    Sprite(1, 10, 10, 1);
    Sprite(2, 14, 14, 2);
    Frame();
    // Each covers exactly its 8 x 8 pixels from its position.
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(17, 10), kRed);
    EXPECT_EQ(At(18, 10), kBlack);
    EXPECT_EQ(At(9, 10), kBlack);
    EXPECT_EQ(At(15, 15), kBlue);   // equal priority: the later sprite on top
    SetSpritePriority(1, 1);
    Frame();
    EXPECT_EQ(At(15, 15), kRed);    // priority 1 above priority 0
    SetSpritePriority(2, 2);
    Frame();
    EXPECT_EQ(At(15, 15), kBlue);

    // Made again elsewhere, it starts over at priority 0; a hidden sprite is
    // not drawn.
    Sprite(2, 100, 100, 2);
    EXPECT_EQ(SpritePriority(2), 0);
    HideSprite(1);
    Frame();
    EXPECT_EQ(At(12, 12), kBlack);
    EXPECT_EQ(At(100, 100), kBlue);
}

TEST_F(SpriteTest, ASpriteWhoseImageIsDeletedIsDrawnUntextured) {
    MakePicture(1, 4, 4, [](int, int) { return kRed; });
    Sprite(1, 20, 20, 1);
    DeleteImage(1);
    ASSERT_EQ(SpriteExist(1), 1);
    Frame();
    EXPECT_EQ(At(21, 21), kWhite);
    SetSpriteDiffuse(1, 0, 255, 0);
    Frame();
    EXPECT_EQ(At(21, 21), 0xFF00FF00u);
}

TEST_F(SpriteTest, MirrorFlipAndRotationMoveTheTexels) {
    MakePicture(1, 2, 2, [](int x, int y) { return x == 0 ? (y == 0 ? kRed : kBlue) : (y == 0 ? kWhite : 0xFF00FF00u); });
    Sprite(1, 30, 30, 1);
    Frame();
    const std::vector<uint32_t> plain = {At(30, 30), At(31, 30), At(30, 31), At(31, 31)};
    EXPECT_EQ(plain, (std::vector<uint32_t>{kRed, kWhite, kBlue, 0xFF00FF00u}));
    MirrorSprite(1);
    Frame();
    EXPECT_EQ((std::vector<uint32_t>{At(30, 30), At(31, 30)}), (std::vector<uint32_t>{kWhite, kRed}));
    MirrorSprite(1);
    FlipSprite(1);
    FlipSprite(1);
    Frame();
    EXPECT_EQ((std::vector<uint32_t>{At(30, 30), At(31, 30), At(30, 31), At(31, 31)}), plain);
    EXPECT_EQ(SpriteMirrored(1), 0);
    EXPECT_EQ(SpriteFlipped(1), 0);

    // A quarter turn clockwise (y down): the left column comes out on top.
    RotateSprite(1, 90);
    Frame();
    EXPECT_EQ((std::vector<uint32_t>{At(29, 30), At(30, 30), At(29, 31), At(30, 31)}),
              (std::vector<uint32_t>{kBlue, kRed, 0xFF00FF00u, kWhite}));
}

TEST_F(SpriteTest, AnimatedSpritesShowOneCellAtATime) {
    MakePicture(1, 4, 2, [](int x, int) { return x < 2 ? kRed : kBlue; });
    Sprite(1, 40, 40, 1);
    CreateAnimatedSprite(1, 1, 2, 1);   // keeps the sprite's place
    EXPECT_EQ(SpriteWidth(1), 2);
    Frame();
    EXPECT_EQ(At(41, 41), kRed);
    EXPECT_EQ(At(42, 41), kBlack);
    SetSpriteFrame(1, 1);
    Frame();
    EXPECT_EQ(At(41, 41), kBlue);
    PlaySprite(1, 0, 1, 0);   // no delay: every call steps, wrapping to the first
    EXPECT_EQ(SpriteFrame(1), 0);
    PlaySprite(1, 0, 1, 0);
    EXPECT_EQ(SpriteFrame(1), 1);
}

//------------------------------------------------------------------------------
// Arguments and collision
//------------------------------------------------------------------------------
TEST_F(SpriteTest, ArgumentsAreCheckedWithTheirNumbers) {
    MakePicture(1, 8, 8, [](int, int) { return kRed; });
    Sprite(1, 0, 0, 1);
    const struct {
        const char* what;
        std::function<void()> call;
        uint32_t error;
    } cases[] = {
        {"scale at the limit", [] { ScaleSprite(1, 250000); }, 0},
        {"scale above", [] { ScaleSprite(1, 250001); }, 311},
        {"scale below", [] { ScaleSprite(1, -1); }, 311},
        {"stretch above", [] { StretchSprite(1, 100, 250001); }, 311},
        {"negative size", [] { SizeSprite(1, -1, 4); }, 312},
        {"empty grid", [] { CreateAnimatedSprite(1, 1, 0, 2); }, 312},
        {"transparency 2", [] { SetSprite(1, 2, 0); }, 304},
        {"back-save mode 3", [] { SetSprite(1, 1, 3); }, 303},
        {"number 0", [] { Sprite(0, 0, 0, 1); }, 301},
        {"number too large", [] { HideSprite(22000001); }, 301},
        {"missing sprite", [] { MirrorSprite(2); }, 302},
        {"missing image", [] { Sprite(2, 0, 0, 99); }, 501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.call), c.error);
    }
    EXPECT_EQ(SpriteScaleX(1), 2500.0f);
    EXPECT_EQ(SpriteExist(2), 0);
}

TEST_F(SpriteTest, CollisionUsesTheBoundingBoxesEdgesIncluded) {
    MakePicture(1, 8, 8, [](int, int) { return kRed; });
    Sprite(1, 0, 0, 1);
    const struct {
        float x, y;
        int collides;
    } cases[] = {{4, 4, 1}, {8, 0, 1}, {0, 8, 1}, {9, 0, 0}, {8, 9, 0}, {-8, -8, 1}, {-9, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Sprite(2, c.x, c.y, 1);
        EXPECT_EQ(SpriteCollision(1, 2), c.collides);
        EXPECT_EQ(SpriteCollision(1, 0), c.collides ? 2 : 0);   // never the sprite itself
    }
    Sprite(3, 100, 100, 1);
    Sprite(4, 101, 101, 1);
    EXPECT_EQ(SpriteCollision(4, 0), 3);
    EXPECT_EQ(SpriteCollision(4, 4), 1);   // a box overlaps itself
}

TEST_F(SpriteTest, MakingASpriteAgainStartsFromAFreshRecord) {
    MakePicture(1, 8, 8, [](int, int) { return kRed; });
    MakePicture(2, 4, 4, [](int, int) { return kBlue; });
    Sprite(1, 10, 10, 1);
    Sprite(2, 10, 10, 2);
    ScaleSprite(1, 300);
    SizeSprite(2, 30, 30);
    SetSpritePriority(1, 5);
    MirrorSprite(1);
    FlipSprite(1);
    RotateSprite(1, 45);
    OffsetSprite(1, 3, 3);
    HideSprite(1);
    SetSprite(1, 0, 0);
    Sprite(1, 20, 20, 1);
    Sprite(2, 20, 20, 1);   // another image: its size comes from the image
    EXPECT_EQ(SpriteScaleX(1), 1.0f);
    EXPECT_EQ(SpriteScaleY(1), 1.0f);
    EXPECT_EQ(SpritePriority(1), 0);
    EXPECT_EQ(SpriteMirrored(1), 0);
    EXPECT_EQ(SpriteFlipped(1), 0);
    EXPECT_EQ(SpriteAngle(1), 0.0f);
    EXPECT_EQ(SpriteOffsetX(1), 0);
    EXPECT_EQ(SpriteVisible(1), 1);
    EXPECT_EQ(SpriteTransparency(1), 1);
    EXPECT_EQ(SpriteWidth(2), 8);
    // Both show the plain 8x8 picture at (20, 20) again.
    Frame();
    EXPECT_EQ(At(20, 20), kRed);
    EXPECT_EQ(At(27, 27), kRed);
    EXPECT_EQ(At(28, 28), kBlack);
    EXPECT_EQ(At(19, 19), kBlack);
}

//------------------------------------------------------------------------------
// Background modes and pasting
//------------------------------------------------------------------------------
TEST_F(SpriteTest, BackgroundModesRestoreOrClearAfterTheFrame) {
    MakePicture(1, 8, 8, [](int, int) { return kRed; });
    Sprite(1, 50, 50, 1);
    SetSprite(1, 1, 1);
    ClearScreen(0xFF00FF00u);
    Sync();
    int w = 0, h = 0;
    EXPECT_EQ(platform::LastFrame(w, h)[static_cast<size_t>(52) * w + 52] | 0xFF000000u, kRed);
    EXPECT_EQ(ScreenPixel(52, 52), 0xFF00FF00u);   // the saved background is back
    SetSprite(1, 1, 2);
    Sync();
    EXPECT_EQ(ScreenPixel(52, 52), 0xFF000080u);   // cleared to the backdrop colour
    EXPECT_EQ(ScreenPixel(300, 300), 0xFF000080u);
}

TEST_F(SpriteTest, PasteDrawsAnImageOnceWithoutASprite) {
    MakePicture(1, 4, 4, [](int x, int) { return x < 2 ? kRed : 0x00000000u; });
    ClearScreen(kBlue);
    PasteImage(1, 60, 60, 1);
    EXPECT_EQ(ScreenPixel(60, 60), kRed);
    EXPECT_EQ(ScreenPixel(62, 60), kBlue);   // transparent texels let the screen through
    PasteImage(1, 70, 70);                    // without transparency
    EXPECT_EQ(ScreenPixel(72, 70) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(SpriteExist(1), 0);
}

}  // namespace
}  // namespace orvel::test
