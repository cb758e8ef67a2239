// Input, headless: the key commands over engine scan codes, the focus, mouse
// movement and wheel, buttons, SetMousePosition in framed, stretched and
// borderless windows, and typed text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core_internal.hpp"
#include "core/engine.hpp"
#include "input/input_fixture.hpp"
#include "platform/input/input.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"

#include <orvel.hpp>

namespace orvel {
namespace {

using namespace platform;

// lParam defaults to 0, so a key message posted without it names no scan code and the virtual key
// alone decides the key.
void Post(uint32_t message, uintptr_t wParam, intptr_t lParam = 0) {
    PostMessage({nullptr, message, wParam, lParam, {}});
}

// lParam of a key message that names its scan code (and the extended flag).
intptr_t ScanLParam(int code) {
    // Bit 0 is a repeat count of 1, the low seven bits of the code go to bits 16 and up, and a
    // code with 0x80 set also sets bit 24; for example, 157 (0x9D) becomes scan 29 plus bit 24,
    // and 54 stays scan 54 with no extra flag.
    return 1 | (static_cast<intptr_t>(code & 0x7F) << 16) | (code & 0x80 ? (1 << 24) : 0);
}

// SetUp asserts the headless backend before the base SetUp runs, so the core starts on it;
// TearDown removes any keyboard source a test installed before the base TearDown, so the next test
// reads posted keys again.
class HeadlessInput : public test::CoreTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::UseBackend("headless"));
        test::CoreTest::SetUp();
        ClearRuntimeError();
    }
    void TearDown() override {
        SetKeyboardSource(nullptr);
        test::CoreTest::TearDown();
    }
};

//------------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------------
struct KeyCase {
    const char* what;
    int virtualKey;
    intptr_t lParam;      // 0: the message names no scan code
    int code;             // the engine scan code that must read as held
    int (*named)();       // the named key command for it
};

// Rows that carry a ScanLParam expect the scan code to decide the side: VK_CONTROL alone reads 29,
// but with ScanLParam(157) it reads 157, and VK_SHIFT with ScanLParam(54) reads the right Shift.
const KeyCase kKeys[] = {
    {"up arrow", VK_UP, 0, 200, &UpKey},
    {"down arrow", VK_DOWN, 0, 208, &DownKey},
    {"left arrow", VK_LEFT, 0, 203, &LeftKey},
    {"right arrow", VK_RIGHT, 0, 205, &RightKey},
    {"left Control", VK_CONTROL, 0, 29, &ControlKey},
    {"right Control by its scan code", VK_CONTROL, ScanLParam(157), 157, &ControlKey},
    {"right Control by its key", VK_RCONTROL, 0, 157, &ControlKey},
    {"left Shift", VK_SHIFT, 0, 42, &ShiftKey},
    {"right Shift", VK_RSHIFT, 0, 54, &ShiftKey},
    {"right Shift by its scan code", VK_SHIFT, ScanLParam(54), 54, &ShiftKey},
    {"Space", VK_SPACE, 0, 57, &SpaceKey},
    {"Escape", VK_ESCAPE, 0, 1, &EscapeKey},
    {"Return", VK_RETURN, 0, 28, &ReturnKey},
    {"up arrow by its scan code", VK_UP, ScanLParam(200), 200, &UpKey},
};

// Each of the nine named commands is checked in every case, so exactly the matching one reads 1;
// both Control rows expect ControlKey and all three Shift rows expect ShiftKey.
int (*const kNamed[])() = {&UpKey, &DownKey, &LeftKey, &RightKey, &ControlKey, &ShiftKey,
                           &SpaceKey, &EscapeKey, &ReturnKey};

TEST_F(HeadlessInput, EachKeyReadsAsItsScanCode) {
    for (const KeyCase& k : kKeys) {
        SCOPED_TRACE(k.what);
        Post(WM_KEYDOWN, k.virtualKey, k.lParam);
        EXPECT_EQ(KeyState(k.code), 1);
        EXPECT_EQ(ScanCode(), k.code);
        for (auto* named : kNamed) EXPECT_EQ(named(), named == k.named ? 1 : 0);
        // Bits 30 and 31 of a key-up lParam are the previous-state and transition flags, set here
        // as the window system sets them for a release.
        Post(WM_KEYUP, k.virtualKey, k.lParam | static_cast<intptr_t>(0xC0000000u));
        EXPECT_EQ(KeyState(k.code), 0);
        EXPECT_EQ(k.named(), 0);
        EXPECT_EQ(ScanCode(), 0);
    }
}

TEST_F(HeadlessInput, ZeroingAfterANamedKeyHidesNothingReadAgain) {
    Post(WM_KEYDOWN, VK_ESCAPE);
    Post(WM_KEYDOWN, VK_RETURN);
    Post(WM_KEYDOWN, 'A');
    EXPECT_EQ(EscapeKey(), 1);
    EXPECT_EQ(ReturnKey(), 1) << "Return is read again, not taken from the zeroed buffer";
    EXPECT_EQ(ScanCode(), 1) << "Escape (1) is below Return (28) and A (30)";
    EXPECT_EQ(KeyState(30), 1);
    // Codes outside 0..255 read as released instead of indexing past the key array.
    EXPECT_EQ(KeyState(300), 0);
    EXPECT_EQ(KeyState(256), 0);
    EXPECT_EQ(KeyState(-1), 0);
}

TEST_F(HeadlessInput, SpaceCountsAnyNonZeroStateTheOthersOnlyTheHeldBit) {
    // The source fills all 256 bytes and returns true for a successful read; 0x01 marks a byte as
    // non-zero without the held bit, so only Space and ScanCode count it.
    SetKeyboardSource([](uint8_t keys[256]) {
        std::memset(keys, 0, 256);
        keys[57] = 0x01;   // Space
        keys[1] = 0x01;    // Escape
        return true;
    });
    EXPECT_EQ(SpaceKey(), 1);
    EXPECT_EQ(KeyState(57), 0);
    EXPECT_EQ(EscapeKey(), 0);
    EXPECT_EQ(ScanCode(), 1) << "the lowest non-zero byte";
    // Returning false reports a failed read.
    SetKeyboardSource([](uint8_t[256]) { return false; });
    EXPECT_EQ(ScanCode(), 0) << "a keyboard that cannot be read has no key down";
}

TEST_F(HeadlessInput, KeysReadUpWhileTheWindowLacksTheFocus) {
    Post(WM_KEYDOWN, 'A');
    EXPECT_EQ(KeyState(30), 1);
    // wParam 0 deactivates the window and 1 activates it again; the held key is remembered across
    // the two.
    Post(WM_ACTIVATE, 0);
    EXPECT_EQ(KeyState(30), 0);
    EXPECT_EQ(ScanCode(), 0);
    Post(WM_ACTIVATE, 1);
    EXPECT_EQ(KeyState(30), 1) << "a key still held reads as held again";
}

//------------------------------------------------------------------------------
// Mouse
//------------------------------------------------------------------------------
TEST_F(HeadlessInput, MovementTotalsAreKeptApart) {
    // The expected totals are the steps between the posted points: x moves +20 then -5 for 15, and
    // y moves +15 then +20 for 35.
    Post(WM_MOUSEMOVE, 0, MakeLParam(10, 10));
    Post(WM_MOUSEMOVE, 0, MakeLParam(30, 25));
    Post(WM_MOUSEMOVE, 0, MakeLParam(25, 45));
    EXPECT_EQ(MouseDeltaX(), 15);
    EXPECT_EQ(MouseDeltaX(), 0) << "no movement since the last read";
    EXPECT_EQ(MouseDeltaY(), 35) << "reading x left the y total alone";
    Post(WM_MOUSEMOVE, 0, MakeLParam(20, 40));
    // Deactivating also discards the -5 pending from the move to (20, 40), and the move to (0, 0)
    // adds nothing. The point is still recorded, so after reactivating, the move to 7 counts as 7
    // - 0.
    Post(WM_ACTIVATE, 0);
    Post(WM_MOUSEMOVE, 0, MakeLParam(0, 0));
    EXPECT_EQ(MouseDeltaX(), 0) << "movement while the window is not in front is dropped";
    Post(WM_ACTIVATE, 1);
    Post(WM_MOUSEMOVE, 0, MakeLParam(7, 0));
    EXPECT_EQ(MouseDeltaX(), 7);
}

TEST_F(HeadlessInput, WheelPositionGrowsUntilTheLibraryIsSetUpAgain) {
    // The wheel amount goes in the high word of wParam at 120 per notch, so 2 notches up and 1
    // down leave the position at 120.
    auto wheel = [](int notches) { Post(WM_MOUSEWHEEL, static_cast<uint32_t>(notches * 120) << 16); };
    wheel(2);
    wheel(-1);
    EXPECT_EQ(MouseZ(), 120);
    EXPECT_EQ(MouseDeltaZ(), 120);
    EXPECT_EQ(MouseDeltaZ(), 0);
    wheel(1);
    EXPECT_EQ(MouseZ(), 240) << "reading the delta does not reset the position";
    EXPECT_EQ(MouseDeltaZ(), 120);
    // Restarting only the core returns the wheel position to 0.
    test::CloseCoreOnly();
    test::StartCoreOnly();
    EXPECT_EQ(MouseZ(), 0);
}

TEST_F(HeadlessInput, ButtonBits) {
    // MouseClick sums left 1, right 2, middle 4 and first extra 8 for 15. Releasing left and the
    // extra button (0x020C with the same high word) leaves 2 + 4 = 6.
    Post(WM_LBUTTONDOWN, 1);
    Post(WM_RBUTTONDOWN, 2);
    Post(0x0207, 0x10);                 // middle button down
    Post(0x020B, 1u << 16);             // first extra button down
    EXPECT_EQ(MouseClick(), 15);
    Post(WM_LBUTTONUP, 0);
    Post(0x020C, 1u << 16);
    EXPECT_EQ(MouseClick(), 6);
}

//------------------------------------------------------------------------------
// Typed text
//------------------------------------------------------------------------------
TEST_F(HeadlessInput, TypedTextAndClearing) {
    EXPECT_EQ(TypedText(), "") << "nothing typed yet";
    // Converting to unsigned char keeps bytes above 127 from becoming negative wParams.
    for (char c : std::string("hi!")) Post(WM_CHAR, static_cast<unsigned char>(c));
    // Typed characters reach TypedText only once Pump has handled their messages, unlike key
    // state, which the earlier tests read without pumping.
    core::Pump();
    EXPECT_EQ(TypedText(), "hi!");
    ClearTypedText();
    EXPECT_EQ(TypedText(), "");
    Post(WM_CHAR, 'x');
    core::Pump();
    EXPECT_EQ(TypedText(), "x") << "typing after clearing starts a new text";
}

//------------------------------------------------------------------------------
// SetMousePosition
//------------------------------------------------------------------------------
class HeadlessWindowInput : public ::testing::Test {
protected:
    // The full engine starts here, not the core alone, so a main window exists for its rects,
    // style and placement.
    void SetUp() override {
        ASSERT_TRUE(test::UseBackend("headless"));
        test::StartEngine();
    }
    void TearDown() override { test::CloseEngine(); }

    // Where the core's mouse position must be right after SetMousePosition:
    // the client point on the screen for a framed window.
    static void Expected(int clientX, int clientY, int& x, int& y) {
        // Equal frame and client heights mean no frame, so the client point is used as it is.
        // Otherwise the side border is half the width excess and the caption is the height excess
        // minus that border. For example, a frame 16 wider and 39 taller puts the client at
        // frame.left + 8 and frame.top + 31.
        Window& w = *core::gCoreData.mainWindow;
        IntRect frame = w.WindowRect(), client = w.ClientRect();
        x = clientX;
        y = clientY;
        if (frame.Height() != client.Height()) {
            int border = (frame.Width() - client.Width()) / 2;
            x += frame.left + border;
            y += frame.top - border + frame.Height() - client.Height();
        }
    }
};

TEST_F(HeadlessWindowInput, SetMousePositionInFramedStretchedAndBorderlessWindows) {
    Window& w = *core::gCoreData.mainWindow;
    ASSERT_EQ(w.ClientRect().Width(), 640);
    ASSERT_EQ(w.ClientRect().Height(), 480);
    const IntRect frame = w.WindowRect();
    // The frame excess measured on the initial 640x480 framed window is added again to size each
    // framed case.
    const int borderX = frame.Width() - 640, borderY = frame.Height() - 480;
    ASSERT_GT(borderY, borderX) << "a framed window has a caption";

    struct Case {
        const char* what;
        uint32_t style;
        int clientW, clientH;   // the client area the window is given
        int clientX, clientY;   // where display point (100, 50) lies in it
        int backX, backY;       // that client point in display pixels again
    } cases[] = {
        {"framed", WS_OVERLAPPEDWINDOW, 640, 480, 100, 50, 100, 50},
        {"framed, stretched to twice the size", WS_OVERLAPPEDWINDOW, 1280, 960, 200, 100, 100, 50},
        // 50 / (480/360) = 37.5 truncates to 37, and 37 * 4/3 to 49.
        {"framed, squeezed to 3/4", WS_OVERLAPPEDWINDOW, 480, 360, 75, 37, 100, 49},
        {"borderless", WS_POPUP, 640, 480, 100, 50, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.SetStyle(c.style);
        const bool framed = c.style == WS_OVERLAPPEDWINDOW;
        w.SetPlacement(frame.left, frame.top, c.clientW + (framed ? borderX : 0), c.clientH + (framed ? borderY : 0));
        core::Pump();
        ASSERT_EQ(w.ClientRect().Width(), c.clientW);
        // Reading both deltas discards movement caused by the style and size changes, so the later
        // zero checks see only the warp.
        MouseDeltaX();
        MouseDeltaY();

        SetMousePosition(100, 50);
        int x, y;
        Expected(c.clientX, c.clientY, x, y);
        EXPECT_EQ(MouseX(), x) << "the screen position until the core sees the move";
        EXPECT_EQ(MouseY(), y);
        // A borderless window at display size has no offset, so the display point reads back
        // unchanged.
        if (!framed) {
            EXPECT_EQ(MouseX(), 100);
        }
        core::Pump();
        // The cursor went to the client point, which the window procedure
        // scales back to display pixels.
        EXPECT_EQ(MouseX(), c.backX);
        EXPECT_EQ(MouseY(), c.backY);
        EXPECT_EQ(MouseDeltaX(), 0) << "moving the cursor is not mouse movement";
        EXPECT_EQ(MouseDeltaY(), 0);
    }
}

}  // namespace
}  // namespace orvel
