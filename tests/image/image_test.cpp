// Images: the colour key by file kind, replacing and finding images,
// grabbing from the drawing surface, saving and loading back, damaged files,
// per-pixel access and the exchange with memory blocks.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/core_internal.hpp"
#include "image/image.hpp"
#include "image/picture_files.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"
#include "support/hostile_files.hpp"

#include <orvel/basic2d.hpp>
#include <orvel/core.hpp>
#include <orvel/image.hpp>
#include <orvel/memblock.hpp>

namespace orvel::test {
namespace {

// Fixture shared by every test below; dir holds each test's written files, and SetUp resets the
// runtime error and the recorded message boxes after the base setup so each assertion sees only
// what that test raised.
class ImageTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
        platform::ClearRecordedMessageBoxes();
    }
    // Largest difference of any channel between two pictures.
    static int MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        // Compares the four bytes of each texel (shifts 0, 8, 16 and 24) over the shorter length;
        // for example 0xFF102030 against 0xFF0F2535 differs by 5, 5, 1 and 0, giving 5.
        int worst = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            for (int s = 0; s < 32; s += 8)
                worst = std::max(worst, std::abs(static_cast<int>((a[i] >> s) & 0xFF) - static_cast<int>((b[i] >> s) & 0xFF)));
        // A length mismatch returns 1000, above every tolerance used here (at most 24), so a
        // picture of the wrong size always fails the check.
        return a.size() == b.size() ? worst : 1000;
    }
    TempDir dir;
};

// Opaque black, red, half-transparent green, white.
const std::vector<uint32_t> kFour = {0xFF000000u, 0xFFFF0000u, 0x8000FF00u, 0xFFFFFFFFu};

//------------------------------------------------------------------------------
// Loading
//------------------------------------------------------------------------------
TEST_F(ImageTest, BmpBlackBecomesTransparentWhilePngKeepsItsAlpha) {
    // A 24-bit BMP has no alpha, so the half-transparent green is read back as opaque 0xFF00FF00,
    // and black matches the default colour key and becomes 0; the PNG keeps all four texels
    // unchanged.
    ASSERT_TRUE(WriteBmp24(dir / "four.bmp", 2, 2, kFour));
    ASSERT_TRUE(WritePng(dir / "four.png", 2, 2, kFour));
    LoadImageFile((dir / "four.bmp").c_str(), 1);
    LoadImageFile((dir / "four.png").c_str(), 2);
    EXPECT_EQ(GetRuntimeError(), 0u);
    EXPECT_EQ(ImageTexels(1), (std::vector<uint32_t>{0x00000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFFFFu}));
    EXPECT_EQ(ImageTexels(2), kFour);
    EXPECT_EQ(image::GetWidth(1), 2);
    EXPECT_EQ(image::GetDepth(1), 32);
    EXPECT_EQ(ImageFileName(1), dir / "four.bmp");

    // Another key: red goes, black stays.
    EXPECT_EQ(SetImageColourKey(255, 0, 0), 0xFFFF0000u);
    // With red as the key, the same BMP now loses its red texel while black stays opaque
    // 0xFF000000; the call is expected to return the new key as the opaque value 0xFFFF0000.
    LoadImageFile((dir / "four.bmp").c_str(), 3);
    EXPECT_EQ(ImageTexels(3), (std::vector<uint32_t>{0xFF000000u, 0x00000000u, 0xFF00FF00u, 0xFFFFFFFFu}));
}

// A 2x1 32-bit BMP, bottom-up, of the given B, G, R, fourth-byte quads;
// headerSize 40 (plain) or 108 (bit fields with an alpha mask).
std::vector<uint8_t> Bmp32(const std::vector<uint8_t>& quads, uint32_t headerSize) {
    // Layout: a 14-byte file header, then the headerSize info header, then the pixels at offset 14
    // + headerSize; for headerSize 108 and two quads that is offset 122 and a file size of 130.
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t offset = 14 + headerSize;
    b.push_back('B');
    b.push_back('M');
    // The file-size field is the pixel offset plus the pixel bytes; the dword after it is the
    // reserved field, written as zero.
    put(offset + static_cast<uint32_t>(quads.size()), 4);
    put(0, 4);
    put(offset, 4);
    put(headerSize, 4);
    put(static_cast<uint32_t>(quads.size() / 4), 4);   // width
    put(1, 4);                                          // height
    // One plane, 32 bits per pixel; 32-bit rows are always a multiple of 4 bytes, so the single
    // row needs no padding.
    put(1, 2);
    put(32, 2);
    put(headerSize == 40 ? 0 : 3, 4);                   // BI_RGB or BI_BITFIELDS
    put(static_cast<uint32_t>(quads.size()), 4);
    // The four zero dwords finish the 40-byte header: the size, width, height, plane and bit
    // count, compression and image size fields take 24 bytes, and these take 16.
    for (int i = 0; i < 4; ++i) put(0, 4);
    if (headerSize > 40) {
        // Red, green, blue and alpha masks in that order; the resize then zero-fills the rest of
        // the 108-byte header up to the pixel offset.
        put(0x00FF0000u, 4), put(0x0000FF00u, 4), put(0x000000FFu, 4), put(0xFF000000u, 4);
        b.resize(offset, 0);
    }
    for (uint8_t q : quads) b.push_back(q);
    return b;
}

// The quads are stored blue, green, red, then the fourth byte. With the plain header the fourth
// byte is dropped and both pixels load opaque; with the alpha mask it becomes the alpha, giving
// 0x10 for the blue pixel and 0x80 for the red one.
TEST_F(ImageTest, ABmpsFourthByteIsAlphaOnlyWithAnAlphaMask) {
    // Blue with a junk fourth byte of 0x10, red with 0x80.
    const std::vector<uint8_t> quads = {0xFF, 0, 0, 0x10, 0, 0, 0xFF, 0x80};
    ASSERT_TRUE(WriteBytes(dir / "plain.bmp", Bmp32(quads, 40)));
    ASSERT_TRUE(WriteBytes(dir / "masked.bmp", Bmp32(quads, 108)));
    LoadImageFile((dir / "plain.bmp").c_str(), 1);
    LoadImageFile((dir / "masked.bmp").c_str(), 2);
    EXPECT_EQ(GetRuntimeError(), 0u);
    EXPECT_EQ(ImageTexels(1), (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u}));
    EXPECT_EQ(ImageTexels(2), (std::vector<uint32_t>{0x100000FFu, 0x80FF0000u}));
}

TEST_F(ImageTest, LoadingOverANumberReplacesTheImageAndReleasesItsTexture) {
    ASSERT_TRUE(WritePng(dir / "small.png", 2, 2, kFour));
    ASSERT_TRUE(WritePng(dir / "big.png", 8, 4, Gradient(8, 4, false)));
    LoadImageFile((dir / "small.png").c_str(), 7);
    gfx::Texture* old = image::GetTexture(7);
    ASSERT_NE(old, nullptr);
    // The test's own reference keeps the old texture alive past the reload, so its count can be
    // read afterwards; a count of 1 shows that the image dropped its reference when it was
    // replaced.
    old->AddRef();
    LoadImageFile((dir / "big.png").c_str(), 7);
    EXPECT_EQ(image::GetWidth(7), 8);
    EXPECT_EQ(image::GetHeight(7), 4);
    EXPECT_NE(image::GetTexture(7), old);
    EXPECT_EQ(old->RefCount(), 1u);   // only the test's own reference is left
    old->Release();
    // A full mip chain for a plain load; one level with texture flag 1 and a
    // divide.
    EXPECT_EQ(image::GetTexture(7)->LevelCount(), 4u);
    // An 8x4 source gives the levels 8x4, 4x2, 2x1 and 1x1, which is four. Here the extra
    // arguments 1 and 2 halve it to 4x2 and leave a single level.
    LoadImageFile((dir / "big.png").c_str(), 8, 1, 2);
    EXPECT_EQ(image::GetWidth(8), 4);
    EXPECT_EQ(image::GetHeight(8), 2);
    EXPECT_EQ(image::GetTexture(8)->LevelCount(), 1u);
}

// Rebuilds each level from the one above and counts the texels that differ. A 13x7 source has odd
// sides, so the last column and row of a level have no partner.
TEST_F(ImageTest, EachMipLevelIsTheRoundedAverageOfTwoByTwoTexelsAbove) {
    // Odd sides (the last column and row stand alone) and one wide enough
    // for the vector path.
    const struct { int width, height; } sizes[] = {{13, 7}, {40, 8}};
    for (const auto& size : sizes) {
        const std::string path = dir / ("mips" + std::to_string(size.width) + ".png");
        ASSERT_TRUE(WritePng(path, size.width, size.height, Gradient(size.width, size.height, true)));
        LoadImageFile(path.c_str(), 1);
        gfx::Texture* texture = image::GetTexture(1);
        ASSERT_NE(texture, nullptr);
        // At least two reduced levels must exist, or the loop below would check little.
        ASSERT_GT(texture->LevelCount(), 2u);
        for (uint32_t level = 1; level < texture->LevelCount(); ++level) {
            gfx::Surface* above = texture->Level(level - 1);
            gfx::Surface* s = texture->Level(level);
            const int aw = static_cast<int>(above->Width()), ah = static_cast<int>(above->Height());
            int wrong = 0;
            for (int y = 0; y < static_cast<int>(s->Height()); ++y)
                for (int x = 0; x < static_cast<int>(s->Width()); ++x) {
                    // Coordinates are clamped to the last column and row. For an above-width of 13
                    // and x = 6, both x0 and x1 are 12, so the edge texel counts twice.
                    const int x0 = std::min(2 * x, aw - 1), x1 = std::min(2 * x + 1, aw - 1);
                    const int y0 = std::min(2 * y, ah - 1), y1 = std::min(2 * y + 1, ah - 1);
                    const uint32_t four[4] = {SurfacePixel(above, x0, y0), SurfacePixel(above, x1, y0),
                                              SurfacePixel(above, x0, y1), SurfacePixel(above, x1, y1)};
                    uint32_t expected = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        // Starting the sum at 2 makes the division by 4 round to nearest; for
                        // channel values 1, 2, 2 and 2 the sum is 9, giving 2 rather than the
                        // truncated 1.
                        uint32_t sum = 2;
                        for (uint32_t t : four) sum += (t >> shift) & 0xFF;
                        expected |= (sum / 4) << shift;
                    }
                    wrong += SurfacePixel(s, x, y) != expected;
                }
            EXPECT_EQ(wrong, 0) << size.width << "x" << size.height << " level " << level;
        }
    }
}

// Internal images get negative numbers in load order, -1 then -2. The same path in another letter
// case returns the existing number, and a missing file returns 0.
TEST_F(ImageTest, InternalImagesAreFoundByNameInAnyCase) {
    ASSERT_TRUE(WritePng(dir / "Tile.png", 2, 2, kFour));
    const int first = image::LoadInternalImage((dir / "Tile.png").c_str(), 0);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(image::LoadInternalImage((dir / "TILE.PNG").c_str(), 0), first);
    ASSERT_TRUE(WritePng(dir / "second.png", 2, 2, kFour));
    EXPECT_EQ(image::LoadInternalImage((dir / "second.png").c_str(), 0), -2);
    EXPECT_EQ(image::LoadInternalImage((dir / "missing.png").c_str(), 0), 0);
}

// Valid PNG, BMP and DDS files are made first and then damaged. Every damaged file must raise 506,
// leave image 5 absent, and show exactly one message box.
TEST_F(ImageTest, DamagedFilesFailWith506AndLeaveNoImage) {
    std::vector<uint8_t> png, bmp;
    ASSERT_TRUE(WritePng(dir / "good.png", 16, 16, Gradient(16, 16, true)));
    ASSERT_TRUE(WriteBmp24(dir / "good.bmp", 16, 16, Gradient(16, 16, false)));
    ASSERT_TRUE(WritePng(dir / "dds-source.png", 16, 16, Gradient(16, 16, true)));
    LoadImageFile((dir / "dds-source.png").c_str(), 1);
    // The DDS is produced by saving with compression 5, the same call that yields a DXT5 texture
    // in the save test below.
    ASSERT_EQ(SaveImageFile((dir / "good.dds").c_str(), 1, 5), 1);
    png = ReadBytes(dir / "good.png");
    bmp = ReadBytes(dir / "good.bmp");
    std::vector<uint8_t> dds = ReadBytes(dir / "good.dds");

    std::vector<uint8_t> forgedBmp = bmp;
    // The BMP width is a little-endian dword at byte 18; writing 0xFF and 0x1F there makes it
    // 0x1FFF, which is 8191 pixels per row for 16 rows.
    forgedBmp[18] = 0xFF;   // width 255 + ... : more pixels than the file holds
    forgedBmp[19] = 0x1F;
    std::vector<uint8_t> forgedDds = dds;
    forgedDds[4 + 12] = 0;  // width 0x2000 x 16: the levels are not in the file
    forgedDds[4 + 13] = 0x20;
    std::vector<uint8_t> forgedPng = png;
    // The PNG width and height are big-endian dwords at bytes 16 and 20; 16 (0x10) becomes 0x2000
    // in each.
    forgedPng[16 + 2] = forgedPng[20 + 2] = 0x20;   // 8192 x 8192: more than a stream this short can hold
    forgedPng[16 + 3] = forgedPng[20 + 3] = 0;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"forged.png", forgedPng},
        {"truncated.bmp", std::vector<uint8_t>(bmp.begin(), bmp.end() - 40)},
        {"forged.bmp", forgedBmp},
        {"truncated.dds", std::vector<uint8_t>(dds.begin(), dds.end() - 1)},
        {"forged.dds", forgedDds},
        {"empty.png", {}},
        {"text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(dir / c.name, c.bytes));
        platform::ClearRecordedMessageBoxes();
        // Boxes are cleared before each load so the check below sees only the one box that this
        // failure shows.
        EXPECT_EQ(ErrorOf([&] { LoadImageFile((dir / c.name).c_str(), 5); }), 506u);
        EXPECT_EQ(ImageExist(5), 0);
        EXPECT_EQ(platform::RecordedMessageBoxes(),
                  std::vector<std::string>{"Runtime Error: Failed to load texture for image library"});
    }
    // A path with no file behind it fails the same way, and so does each non-regular entry that
    // NotRegularFiles lists, each labelled by its kind.
    EXPECT_EQ(ErrorOf([&] { LoadImageFile((dir / "nothing-here.png").c_str(), 5); }), 506u);
    for (const auto& [what, path] : NotRegularFiles(dir.path())) {
        EXPECT_EQ(ErrorOf([&] { LoadImageFile(path.c_str(), 5); }), 506u) << what;
        EXPECT_EQ(ImageExist(5), 0) << what;
    }
}

//------------------------------------------------------------------------------
// Grabbing
//------------------------------------------------------------------------------
TEST_F(ImageTest, GrabCopiesTheDrawingSurfaceWithTheColourKey) {
    // On black, the box from 10 to 12 covers the two pixels at x = 10 and x = 11. The grab from 9
    // to 13 on row 10 is therefore four texels wide: black, red, red, black. Under the default
    // key, black becomes 0.
    ClearScreen(RGB(0, 0, 0));
    SetInk(RGB(255, 0, 0), 0);
    Box(10, 10, 12, 11);
    GrabImage(1, 9, 10, 13, 11);
    EXPECT_EQ(ImageTexels(1), (std::vector<uint32_t>{0, 0xFFFF0000u, 0xFFFF0000u, 0}));
    GrabImage(2, 9, 10, 13, 11, 2);   // no colour key
    EXPECT_EQ(ImageTexels(2), (std::vector<uint32_t>{0xFF000000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF000000u}));

    // Empty rectangles do nothing and raise nothing; areas off the surface 504.
    EXPECT_EQ(ErrorOf([] { GrabImage(3, 20, 0, 20, 10); }), 0u);
    EXPECT_EQ(ErrorOf([] { GrabImage(3, 20, 10, 10, 20); }), 0u);
    EXPECT_EQ(ImageExist(3), 0);
    EXPECT_EQ(ErrorOf([] { GrabImage(3, 600, 0, 641, 10); }), 504u);
    EXPECT_EQ(ErrorOf([] { GrabImage(3, -1, 0, 10, 10); }), 504u);
    EXPECT_EQ(ErrorOf([] { GrabImage(0, 0, 0, 10, 10); }), 501u);
}

//------------------------------------------------------------------------------
// Saving
//------------------------------------------------------------------------------
TEST_F(ImageTest, SavedFilesLoadBackWithinTheirFormatsTolerance) {
    // Each case saves one image under a file ending, loads it back, and compares it with its
    // source texels within that format's tolerance.
    const std::vector<uint32_t> opaque = Gradient(32, 32, false), translucent = Gradient(32, 32, true);
    ASSERT_TRUE(WritePng(dir / "opaque.png", 32, 32, opaque));
    ASSERT_TRUE(WritePng(dir / "translucent.png", 32, 32, translucent));
    LoadImageFile((dir / "opaque.png").c_str(), 1);
    LoadImageFile((dir / "translucent.png").c_str(), 2);
    const struct {
        const char* name;
        int image, compression, tolerance;
        const std::vector<uint32_t>* expected;
    } cases[] = {
        // DXT keeps four colours on a line per 4x4 block: a gradient in two
        // directions is off by up to about 20.
        {"exact.png", 2, 0, 0, &translucent},
        {"photo.jpg", 1, 0, 12, &opaque},
        {"plain.dds", 2, 0, 0, &translucent},
        {"blocks1.dds", 1, 1, 24, &opaque},
        {"blocks3.dds", 2, 3, 24, &translucent},
        {"blocks5.dds", 2, 5, 24, &translucent},
        {"other.bmp", 1, 0, 0, &opaque},
    };
    // The image numbers follow the case order from 10, so blocks1.dds loads as 13 and blocks5.dds
    // as 15; the format checks below depend on that order.
    int number = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaveImageFile((dir / c.name).c_str(), c.image, c.compression), 1);
        LoadImageFile((dir / c.name).c_str(), number);
        ASSERT_EQ(ImageExist(number), 1);
        EXPECT_LE(MaxDifference(ImageTexels(number), *c.expected), c.tolerance);
        ++number;
    }
    // Compressed DDS files keep their blocks.
    EXPECT_EQ(image::GetTexture(13)->GetFormat(), gfx::FMT_DXT1);
    EXPECT_EQ(image::GetTexture(15)->GetFormat(), gfx::FMT_DXT5);

    // Any other ending writes a Windows bitmap.
    EXPECT_EQ(SaveImageFile((dir / "picture.xyz").c_str(), 1), 1);
    const std::vector<uint8_t> written = ReadBytes(dir / "picture.xyz");
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written[0], 'B');
    EXPECT_EQ(written[1], 'M');

    // Saving image 99, which does not exist, returns 0 with 502. A folder that does not exist
    // returns 0 with 500.
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(SaveImageFile((dir / "x.png").c_str(), 99), 0); }), 502u);
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(SaveImageFile((dir / "no/such/folder/x.png").c_str(), 1), 0); }), 500u);
}

//------------------------------------------------------------------------------
// Per-pixel access and translucency
//------------------------------------------------------------------------------
TEST_F(ImageTest, PixelsAreWrittenAndReadOnlyUnderALock) {
    // The new 4x2 image starts with every texel 0; writing to it before it is locked changes
    // nothing and only shows a box.
    ASSERT_NE(MakeImage(1, 4, 2), nullptr);
    WriteImagePixel(1, 0, 0, 255, 1, 2, 3);
    EXPECT_EQ(platform::RecordedMessageBoxes(),
              std::vector<std::string>{"Runtime Error: Unable to modify texture data for image library as it isn't locked"});
    LockImagePixels(1);
    // A second lock while already locked shows its own box, and the pixels stay locked for the
    // writes below.
    LockImagePixels(1);
    EXPECT_EQ(platform::RecordedMessageBoxes().back(),
              "Runtime Error: Failed to lock image for image library as it's already locked");
    // The texel lands at index 7 = 1 * 4 + 3, so the second argument picks the row and the third
    // the column. The values pack as ARGB, 0x80, 10, 20, 30 giving 0x800A141E.
    WriteImagePixel(1, 1, 3, 0x80, 10, 20, 30);
    // Row 2 of a two-row picture and column -1 fall outside the picture, so these writes touch
    // nothing; the count of seven zero texels confirms it.
    WriteImagePixel(1, 2, 0, 255, 9, 9, 9);     // outside the picture: ignored
    WriteImagePixel(1, 0, -1, 255, 9, 9, 9);
    int r = -1, g = -1, b = -1;
    ReadImagePixel(1, 1, 3, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{10, 20, 30}));
    UnlockImagePixels(1);
    std::vector<uint32_t> texels = ImageTexels(1);
    EXPECT_EQ(texels[7], 0x800A141Eu);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0u), 7);

    // Translucency replaces the alpha of texels that are not empty, 0x80 becoming 0x40, while
    // all-zero texels stay 0.
    SetImageTranslucency(1, 0x40);
    texels = ImageTexels(1);
    EXPECT_EQ(texels[7], 0x400A141Eu);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0u), 7);   // empty texels stay empty
}

// 0 and 22000001 are out of range and raise 501, while 22000000 is accepted. Delete and paste on
// the missing image 3 give 502, and number -4 gives 501.
TEST_F(ImageTest, NumbersAndMissingImagesRaiseTheirErrors) {
    EXPECT_EQ(ErrorOf([] { EXPECT_EQ(ImageExist(0), 0); }), 501u);
    EXPECT_EQ(ErrorOf([] { ImageExist(22000001); }), 501u);
    EXPECT_EQ(ErrorOf([] { EXPECT_EQ(ImageExist(22000000), 0); }), 0u);
    EXPECT_EQ(ErrorOf([] { DeleteImage(3); }), 502u);
    EXPECT_EQ(ErrorOf([] { PasteImage(3, 0, 0); }), 502u);
    EXPECT_EQ(ErrorOf([] { LoadImageFile("x.png", -4); }), 501u);
    SetImageMemoryMode(3);
    EXPECT_EQ(platform::RecordedMessageBoxes(), std::vector<std::string>{"Runtime Error: Invalid memory mode specified"});
    // Queries on a missing image return defaults instead of raising: -1 for the width and 1.0 for
    // the U scale.
    EXPECT_EQ(image::GetWidth(3), -1);
    EXPECT_EQ(image::GetUScale(3), 1.0f);
    ASSERT_NE(MakeImage(3, 5, 6), nullptr);
    EXPECT_EQ(ImageExist(3), 1);
    DeleteImage(3);
    EXPECT_EQ(ImageExist(3), 0);
}

//------------------------------------------------------------------------------
// Memory blocks
//------------------------------------------------------------------------------
TEST_F(ImageTest, MemoryBlocksCarryTheHeaderAndTheRows) {
    // A 32x16 image at depth 32 gives a block of a 12-byte header (width, height, depth) plus 32 *
    // 16 * 4 = 2048 bytes of texels.
    ASSERT_TRUE(WritePng(dir / "wide.png", 32, 16, Gradient(32, 16, true)));
    LoadImageFile((dir / "wide.png").c_str(), 1);
    MakeMemblockFromImage(1, 1);
    ASSERT_EQ(GetMemblockSize(1), 12 + 2048);
    EXPECT_EQ(MemblockDword(1, 0), 32u);
    EXPECT_EQ(MemblockDword(1, 4), 16u);
    EXPECT_EQ(MemblockDword(1, 8), 32u);
    // Texel 33 is row 1, column 1 of the 32-wide picture, found at byte 12 + 4 * 33.
    EXPECT_EQ(MemblockDword(1, 12 + 4 * 33), Gradient(32, 16, true)[33]);

    MakeImageFromMemblock(2, 1);
    EXPECT_EQ(ImageTexels(2), Gradient(32, 16, true));

    // Depth 16 makes a 16-bit image; the block's words go in as they are.
    MakeMemblock(2, 12 + 2 * 2 * 1);
    WriteMemblockDword(2, 0, 2);
    WriteMemblockDword(2, 4, 1);
    WriteMemblockDword(2, 8, 16);
    // Read as 1-5-5-5, 0xFC00 has the alpha bit set, red at 31 and green and blue at 0, which
    // expands to 0xFFFF0000.
    WriteMemblockWord(2, 12, 0xFC00);   // red, alpha bit set
    MakeImageFromMemblock(2, 2);
    EXPECT_EQ(image::GetDepth(2), 16);
    EXPECT_EQ(ImageTexels(2)[0], 0xFFFF0000u);
    // Image 9 does not exist, so building a block from it raises 502.
    EXPECT_EQ(ErrorOf([] { MakeMemblockFromImage(3, 9); }), 502u);
}

TEST_F(ImageTest, GreyPicturesComeBackFromTheirBlocksInTheirColours) {
    // Grey values are copied into red, green and blue. In greyAlpha each pair is grey then alpha:
    // (64, 128) gives 0x80404040, and (128, 0) gives 0x00808080, keeping its colour despite zero
    // alpha.
    const std::vector<uint8_t> grey = {0, 64, 128, 255}, greyAlpha = {0, 255, 64, 128, 128, 0, 255, 255};
    ASSERT_TRUE(WriteGreyPng(dir / "grey.png", 2, 2, 1, grey));
    ASSERT_TRUE(WriteGreyPng(dir / "greyalpha.png", 2, 2, 2, greyAlpha));
    const struct {
        const char* file;
        std::vector<uint32_t> texels;
    } cases[] = {
        {"grey.png", {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFFFFFFFu}},
        {"greyalpha.png", {0xFF000000u, 0x80404040u, 0x00808080u, 0xFFFFFFFFu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        LoadImageFile((dir / c.file).c_str(), 1);
        ASSERT_EQ(ImageTexels(1), c.texels);
        MakeMemblockFromImage(1, 1);
        // The block made from a grey picture must turn back into the same texels, without an error
        // or a message box.
        EXPECT_EQ(ErrorOf([] { MakeImageFromMemblock(2, 1); }), 0u);
        EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
        EXPECT_EQ(ImageTexels(2), c.texels);
        // Image 2 is deleted so the next case builds it from the block afresh.
        DeleteImage(2);
    }
}

}  // namespace
}  // namespace orvel::test
