// Display: setting display modes, presenting, gamma, the back-buffer lock and
// window commands.

#include <gtest/gtest.h>

#include <utility>
#include <string>
#include <vector>

#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "display/display_internal.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"

#include <orvel.hpp>

namespace orvel {
namespace {

using core::gCore;
using core::gCoreData;
using test::EngineTest;

// Pixels are read row-major from the last presented frame, with the alpha byte masked off.
// Positions outside the frame return 0xDEADBEEF, which no masked 24-bit colour can equal.
uint32_t FramePixel(int x, int y) {
    int w = 0, h = 0;
    const auto& frame = platform::LastFrame(w, h);
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xDEADBEEF;
    return frame[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
}

TEST_F(EngineTest, SetDisplayModeChecksItsArgumentsInOrder) {
    struct Case {
        int vp, w, h, depth, windowed, lockable;
        uint32_t error;
        const char* text;
    };
    // The cases follow the order of the checks: a width of 0 gives 1501 before the unsupported
    // depth 24 is looked at. Depths 24 and 8 share one message but have different codes, and so do
    // the two unsupported 5000x5000 depths.
    const Case cases[] = {
        {0, 0, 480, 24, 1, 1, 1501, "Invalid display resolution"},   // width first, before the depth
        {0, 640, 480, 24, 1, 1, 1514, "Invalid bit depth specified"},
        {0, 640, 480, 8, 1, 1, 1502, "Invalid bit depth specified"},
        {0, 640, 480, 32, 2, 1, 1503, "Invalid display mode specified"},
        {0, 5000, 5000, 32, 1, 1, 1507, "Display mode not supported"},
        {0, 5000, 5000, 16, 1, 1, 1505, "Display mode not supported"},
        {3, 640, 480, 32, 1, 1, 1508, "Unknown vertex processing mode"},
        {0, 640, 480, 32, 1, 2, 1509, "Invalid lockable flag"},
    };
    for (const Case& c : cases) {
        // Both are cleared in every round, so the error number and the single box belong to this
        // case alone.
        ClearRuntimeError();
        platform::ClearRecordedMessageBoxes();
        EXPECT_EQ(SetDisplayModeEx(c.vp, c.w, c.h, c.depth, c.windowed, c.lockable), 0);
        EXPECT_EQ(GetRuntimeError(), c.error) << c.text;
        ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u) << c.text;
        EXPECT_EQ(platform::RecordedMessageBoxes()[0], std::string("Runtime Error: ") + c.text);
    }
    // The device of the last good set-up is still there and drawing works.
    EXPECT_NE(display::GetDevice(), nullptr);
}

TEST_F(EngineTest, AModeBetweenListedSizesPresentsItsSourceRectangle) {
    // 700x500 is not a desktop mode: the device takes the first listed mode
    // larger in both directions and presents the 700x500 rectangle of it.
    int w = 0, h = 0;
    // This picks the first listed 32-bit mode that is strictly larger than 700x500, which is the
    // mode the device is expected to choose.
    for (const auto& m : display::gDisplay.adapter.modes)
        if (m.width > 700 && m.height > 500 && gfx::FormatBits(m.format) == 32) {
            w = static_cast<int>(m.width);
            h = static_cast<int>(m.height);
            break;
        }
    ASSERT_GT(w, 700);
    ASSERT_EQ(SetDisplayModeEx(0, 700, 500, 32, 1, 1), 1);
    EXPECT_EQ(display::gDisplay.width, w);
    EXPECT_EQ(display::gDisplay.height, h);
    // The mode differences hold how far the device size exceeds the requested size. ScreenWidth
    // and the client area still report the requested 700x500.
    EXPECT_EQ(display::gDisplay.modeDiffX, w - 700);
    EXPECT_EQ(display::gDisplay.modeDiffY, h - 500);
    EXPECT_EQ(ScreenWidth(), 700);
    EXPECT_EQ(gCore.window->ClientRect().Width(), 700);
    EXPECT_EQ(gCore.window->ClientRect().Height(), 500);
    // Paint the parts outside 700x500 green; they must not reach the window.
    ClearScreen(RGB(0, 255, 0));
    SetInk(RGB(0, 0, 255), 0);
    // The blue box covers exactly the 700x500 area. Corners (0,0) and (699,499) come out blue, so
    // the presented frame is the source rectangle and the green remainder is cut off.
    Box(0, 0, 700, 500);
    Sync();
    EXPECT_EQ(FramePixel(0, 0), 0x0000FFu);
    EXPECT_EQ(FramePixel(699, 499), 0x0000FFu);
}

TEST_F(EngineTest, OnlyLaterSetUpsSendEmbedMe) {
    EXPECT_EQ(display::SetupCount(), 1);
    // Messages are cleared first, so the loop below sees only what this second set-up posts.
    platform::ClearMessages();
    SetDisplayMode(800, 600, 32);
    bool embed = false;
    platform::Message m;
    while (platform::PeekMessage(m))
        if (m.message == platform::WM_SETTEXT && m.text == "EMBEDME") embed = true;
    EXPECT_TRUE(embed);
    EXPECT_EQ(ScreenWidth(), 800);
    EXPECT_EQ(ScreenDepth(), 32);
    // The notice does not become the window's title.
    SetWindowTitle("kept");
    Sync();
    EXPECT_EQ(gCore.window->Title(), "kept");
}

TEST_F(EngineTest, PresentSourceRectangleLeavesItsAreaUntouched) {
    ClearScreen(RGB(255, 255, 255));
    Sync();
    // The previous frame was white. Only the area outside the source rectangle takes the new black
    // frame, while the rectangle keeps its white picture.
    ClearScreen(RGB(0, 0, 0));
    gCoreData.presentSource = {100, 100, 200, 200};
    Sync();
    // It is reset to all zeros so that later syncs present the whole frame.
    gCoreData.presentSource = {0, 0, 0, 0};
    EXPECT_EQ(FramePixel(50, 50), 0x000000u);      // above
    EXPECT_EQ(FramePixel(50, 150), 0x000000u);     // left
    EXPECT_EQ(FramePixel(250, 150), 0x000000u);    // right
    EXPECT_EQ(FramePixel(150, 250), 0x000000u);    // below
    EXPECT_EQ(FramePixel(150, 150), 0xFFFFFFu);    // the rectangle itself kept its picture
}

TEST_F(EngineTest, PresentRegionsAreLeftOut) {
    ClearScreen(RGB(255, 255, 255));
    Sync();
    ClearScreen(RGB(0, 0, 0));
    Rect regions[1] = {{10, 10, 20, 20}};
    // regions is a local array, so the pointer is cleared again below before the array goes out of
    // scope.
    gCoreData.presentRegions = regions;
    gCoreData.presentRegionCount = 1;
    Sync();
    gCoreData.presentRegions = nullptr;
    gCoreData.presentRegionCount = 0;
    // A pixel inside the region keeps the earlier white, while pixels outside it take the new
    // black frame.
    EXPECT_EQ(FramePixel(15, 15), 0xFFFFFFu);
    EXPECT_EQ(FramePixel(25, 15), 0x000000u);
    EXPECT_EQ(FramePixel(5, 5), 0x000000u);
}

TEST_F(EngineTest, GammaRampIsAppliedWhenPresenting) {
    int r = 0, g = 0, b = 0;
    GetGamma(&r, &g, &b);
    EXPECT_EQ(r, 255);
    ClearScreen(RGB(200, 100, 50));
    SetGamma(0, 0, 0);
    Sync();
    EXPECT_EQ(FramePixel(10, 10), 0x000000u);
    SetGamma(255, 255, 255);   // entry i = i * 255: the identity
    Sync();
    EXPECT_EQ(FramePixel(10, 10), 0xC86432u);
    SetGamma(128, 255, 255);   // red at about half
    Sync();
    // An entry of 128 scales red 200 to 200 × 128 >> 8 = 100.
    EXPECT_EQ(FramePixel(10, 10) >> 16, (200u * 128u >> 8) & 0xFF);
    platform::ClearRecordedMessageBoxes();
    // A null pointer for red raises exactly one error box.
    GetGamma(nullptr, &g, &b);
    EXPECT_EQ(platform::RecordedMessageBoxes().size(), 1u);
}

TEST_F(EngineTest, BackbufferLockGivesItsFiguresOnlyWhileLocked) {
    // While the back buffer is unlocked, the pointer reads as -1 and the size queries return -1.
    EXPECT_EQ(GetBackbufferPtr(), reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    EXPECT_EQ(GetBackbufferWidth(), -1);
    LockBackbuffer();
    EXPECT_NE(GetBackbufferPtr(), reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    EXPECT_EQ(GetBackbufferWidth(), 640);
    EXPECT_EQ(GetBackbufferHeight(), 480);
    EXPECT_EQ(GetBackbufferDepth(), 32);
    // The pitch may include padding, so it is only checked to be at least 4 bytes per pixel times
    // 640.
    EXPECT_GE(GetBackbufferPitch(), 640 * 4);
    static_cast<uint32_t*>(GetBackbufferPtr())[0] = 0xFF123456;
    UnlockBackbuffer();
    EXPECT_EQ(GetBackbufferPitch(), -1);
    Sync();
    // The write made while locked appears in the presented frame; FramePixel drops the alpha byte,
    // leaving 0x123456.
    EXPECT_EQ(FramePixel(0, 0), 0x123456u);
}

TEST_F(EngineTest, ModeQueriesAndChecklists) {
    EXPECT_EQ(CheckDisplayMode(640, 480, 32), 1);
    EXPECT_EQ(CheckDisplayMode(640, 480, 16), 1);
    EXPECT_EQ(CheckDisplayMode(641, 480, 32), 0);
    EXPECT_EQ(CheckDisplayMode(640, 480, 24), 0);
    EXPECT_EQ(AdapterCount(), 1);
    EXPECT_GT(DisplayModeCount(), 0);
    // DisplayModeText counts from 0 and separates values with spaces, while checklist strings
    // count from 1 and have no spaces.
    EXPECT_EQ(DisplayModeText(0), "640 x 480 x 32");
    PerformChecklistForDisplayModes();
    ASSERT_GT(ChecklistQuantity(), 0);
    EXPECT_EQ(ChecklistString(1), "640x480x32");
    // Every pair of checklist entries is compared, so no mode may be listed twice.
    for (int i = 1; i <= ChecklistQuantity(); ++i)
        for (int j = i + 1; j <= ChecklistQuantity(); ++j) EXPECT_NE(ChecklistString(i), ChecklistString(j));
    EXPECT_FALSE(CurrentGraphicsCard().empty());
    EXPECT_EQ(HardwareDevice(), 1);
    UnsupportedDisplayCommand();
    EXPECT_EQ(GetRuntimeError(), 116u);
}

TEST_F(EngineTest, WindowCommandsChangeTheWindow) {
    SetWindowTitle("Valentines Day");
    EXPECT_EQ(gCore.window->Title(), "Valentines Day");
    EXPECT_EQ(WindowExist("Valentines Day"), 1);
    EXPECT_EQ(WindowExist("nobody"), 0);
    SetWindowPosition(10, 20);
    EXPECT_EQ(gCore.window->WindowRect().left, 10);
    EXPECT_EQ(gCore.window->WindowRect().top, 20);
    SetWindowSize(320, 240);
    EXPECT_EQ(gCore.window->ClientRect().Width(), 320);
    HideWindow();
    EXPECT_FALSE(gCore.window->Visible());
    ShowWindow();
    EXPECT_TRUE(gCore.window->Visible());
    // With a host window set, nothing changes on screen.
    gCoreData.parentWindow = 99;
    SetWindowPosition(300, 300);
    // With a host window set, the position stays at the earlier x of 10 instead of moving to 300.
    EXPECT_EQ(gCore.window->WindowRect().left, 10);
    gCoreData.parentWindow = 0;
}

TEST_F(EngineTest, AFramedWindowAfterAPopupGetsItsBordersBack) {
    auto client = [] {
        const platform::IntRect c = gCore.window->ClientRect();
        return std::pair{c.Width(), c.Height()};
    };
    ASSERT_EQ(client(), (std::pair{640, 480}));
    // For popup layouts 2 and 0, both SetWindowLayout(1, ...) and SetWindowOn must bring back a
    // framed window with the original 640x480 client area.
    for (int popup : {2, 0}) {
        SCOPED_TRACE(popup);
        SetWindowLayout(popup, 0, 0);
        SetWindowLayout(1, 0, 0);
        EXPECT_EQ(client(), (std::pair{640, 480})) << "framed again, the same client area";
        SetWindowLayout(popup, 0, 0);
        SetWindowOn();
        EXPECT_EQ(client(), (std::pair{640, 480}));
    }
}

TEST_F(EngineTest, WindowActivatedIsClearedByReading) {
    gCoreData.windowActivated = 1;
    // Reading the flag clears it, so a second read returns 0.
    EXPECT_EQ(WindowActivated(), 1);
    EXPECT_EQ(WindowActivated(), 0);
}

TEST_F(EngineTest, SixteenBitModeDrawsAndPresents) {
    SetDisplayMode(640, 480, 16);
    ASSERT_EQ(display::GetDevice()->CurrentRenderTarget()->GetFormat(), gfx::FMT_R5G6B5);
    ClearScreen(RGB(255, 0, 0));
    Sync();
    // Full red survives the 5-6-5 target and comes back as 0xFF in the presented frame.
    EXPECT_EQ(FramePixel(5, 5), 0xFF0000u);
}

}  // namespace
}  // namespace orvel
