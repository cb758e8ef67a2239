// Core: the record and its defaults, runtime errors, the construction order,
// the window procedure, the frame routine and the waits.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/core_internal.hpp"
#include "core/engine.hpp"
#include "display/display.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"
#include "support/hostile_files.hpp"

#include <orvel.hpp>

namespace orvel {
namespace {

using core::gCore;
using core::gCoreData;
using test::CoreTest;
using test::EngineTest;
using namespace platform;

//------------------------------------------------------------------------------
// Record and errors
//------------------------------------------------------------------------------
TEST(CoreRecord, DefaultsAfterTheTableIsBuilt) {
    // The copy lets the test zero the four non-zero defaults without disturbing the global record
    // that later tests use.
    core::BuildLibraryTable();
    CoreData copy = gCoreData;
    EXPECT_EQ(copy.inkForeground, 0xFFFFFFFFu);
    EXPECT_EQ(copy.inkBackground, 0u);
    EXPECT_EQ(copy.passCount, 1);
    EXPECT_EQ(copy.mouseVisible, 1);
    EXPECT_EQ(copy.escapeEndsProgram, 1);
    // Everything else is zero.
    copy.inkForeground = 0;
    copy.passCount = 0;
    copy.mouseVisible = 0;
    copy.escapeEndsProgram = 0;
    // memcmp compares every byte of the copy, padding included, so the record must be fully
    // zero-filled apart from the four defaults checked above, not merely have zero members.
    std::vector<uint8_t> zero(sizeof(CoreData), 0);
    EXPECT_EQ(std::memcmp(&copy, zero.data(), sizeof(CoreData)), 0);
}

TEST(CoreRecord, StringAllocationFreesWithoutClearingThePointer) {
    char* p = nullptr;
    core::AllocString(&p, 16);
    ASSERT_NE(p, nullptr);
    char* before = p;
    // A size of 0 releases the buffer but leaves p holding the old address, so the test compares
    // addresses only and never reads through p again.
    core::AllocString(&p, 0);
    EXPECT_EQ(p, before);   // freed, pointer kept
}

TEST_F(CoreTest, TheLastErrorNumberStays) {
    EXPECT_EQ(GetRuntimeError(), 0u);
    core::SetError(1501);
    // A second SetError replaces the first, so after 1501 and then 7801 only 7801 is reported.
    core::SetError(7801);
    EXPECT_EQ(GetRuntimeError(), 7801u);
    ClearRuntimeError();
    EXPECT_EQ(GetRuntimeError(), 0u);
    core::Warning(8301);   // warnings leave no trace
    EXPECT_EQ(GetRuntimeError(), 0u);
}

TEST_F(CoreTest, EachErrorMessageShowsItsBox) {
    ClearRecordedMessageBoxes();
    // Each call raises its own box even when the text repeats, and every box text gets the prefix
    // "Runtime Error: ".
    for (int i = 0; i < 2; ++i) core::ErrorMessage("Invalid display resolution");
    ASSERT_EQ(RecordedMessageBoxes().size(), 2u);
    EXPECT_EQ(RecordedMessageBoxes()[0], "Runtime Error: Invalid display resolution");
}

TEST(CoreRecord, ChecklistIsOneBased) {
    core::BuildLibraryTable();
    core::ChecklistAdd("640x480x32", 640, 480, 32);
    core::ChecklistAdd("800x600x16", 800, 600, 16);
    EXPECT_EQ(ChecklistQuantity(), 2);
    EXPECT_EQ(ChecklistString(2), "800x600x16");
    EXPECT_EQ(ChecklistValueA(1), 640);
    EXPECT_EQ(ChecklistValueC(2), 16);
    // Checklist indices run from 1 to ChecklistQuantity; both 0 and one past the end return an
    // empty string.
    EXPECT_EQ(ChecklistString(0), "");
    EXPECT_EQ(ChecklistString(3), "");
    core::ChecklistClear();
    EXPECT_EQ(ChecklistQuantity(), 0);
}

//------------------------------------------------------------------------------
// Construction order and the frame routine, through recording slots
//------------------------------------------------------------------------------
std::vector<std::string> gCalls;

// Each slot gets its own instantiation, so the log entry "name.letter" shows which library the
// engine called and which entry it used: C construct, D destroy, E error handler, P record, U
// update, R refresh.
template <int N>
struct Recorder {
    // It is declared here and defined only by the specialisations below, so an instantiation
    // without one would have no definition for name.
    static const char* name;
    static bool Constructor() { gCalls.push_back(std::string(name) + ".C"); return true; }
    static void Destructor() { gCalls.push_back(std::string(name) + ".D"); }
    static void SetErrorHandler(ErrorRecord*) { gCalls.push_back(std::string(name) + ".E"); }
    static void PassCoreData(CoreData*) { gCalls.push_back(std::string(name) + ".P"); }
    static void Update() { gCalls.push_back(std::string(name) + ".U"); }
    // The mode is appended to the entry, so a refresh with 0 logs ".R0" and one with 1 logs ".R1",
    // which lets the lost-device test tell the two rounds apart.
    static void RefreshD3D(int mode) { gCalls.push_back(std::string(name) + ".R" + std::to_string(mode)); }
    // The entry table is a static member, so the address the slots store stays valid for the whole
    // run.
    static constexpr core::LibraryEntries entries{&Constructor, &Destructor, &SetErrorHandler, &PassCoreData,
                                                 &Update, &RefreshD3D};
};
template <> const char* Recorder<core::kImages>::name = "images";
template <> const char* Recorder<core::kSprites>::name = "sprites";
template <> const char* Recorder<core::kSystem>::name = "system";
template <> const char* Recorder<core::kMusic>::name = "music";
template <> const char* Recorder<core::kSounds>::name = "sounds";
template <> const char* Recorder<core::kAnimation>::name = "animation";
template <> const char* Recorder<core::kWorld>::name = "world";
template <> const char* Recorder<core::kParticles>::name = "particles";

void Mark(const char* what) { gCalls.push_back(what); }
// The unary plus turns the captureless lambda into a plain function pointer before it is stored in
// a frame hook.
#define MARK(name) +[] { Mark(name); }

// It is installed as the library-table hook and replaces all eight library slots and the five
// no-argument frame hooks, so calls the engine makes through the table are logged in gCalls.
void InstallRecorders(core::LibraryTable& t) {
    t.slots[core::kImages] = &Recorder<core::kImages>::entries;
    t.slots[core::kSprites] = &Recorder<core::kSprites>::entries;
    t.slots[core::kSystem] = &Recorder<core::kSystem>::entries;
    t.slots[core::kMusic] = &Recorder<core::kMusic>::entries;
    t.slots[core::kSounds] = &Recorder<core::kSounds>::entries;
    t.slots[core::kAnimation] = &Recorder<core::kAnimation>::entries;
    t.slots[core::kWorld] = &Recorder<core::kWorld>::entries;
    t.slots[core::kParticles] = &Recorder<core::kParticles>::entries;
    t.frame.spritesSaveBack = MARK("save");
    t.frame.spritesDraw = MARK("sprites");
    t.frame.spritesRestoreBack = MARK("restore");
    t.frame.worldFrameUpdate = MARK("worldFrame");
    t.frame.worldPostFrame = MARK("worldPost");
    // These two hooks take arguments, so they get their own lambdas instead of MARK.
    t.frame.imagesHook = [](void*) { Mark("imagesHook"); };
    t.frame.imagesSettings = [](int, int, int) { Mark("imagesSettings"); };
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        // The hook has to be in place before StartEngine, because the libraries are constructed
        // during start-up. TearDown removes it only after CloseEngine, so closing still goes
        // through the recorders.
        core::SetLibraryTableHook(&InstallRecorders);
        test::StartEngine();
    }
    void TearDown() override {
        test::CloseEngine();
        core::SetLibraryTableHook(nullptr);
    }
    // Calls from the first one named on.
    std::vector<std::string> From(const std::string& first) {
        for (size_t i = 0; i < gCalls.size(); ++i)
            if (gCalls[i] == first) return {gCalls.begin() + static_cast<long>(i), gCalls.end()};
        return {};
    }
};

// The filter keeps the ".C", ".E" and ".P" entries and the two images hooks, and drops updates and
// refreshes that start-up may add. For example, "sprites.C" has '.' second from last and ends in
// 'C', so it is kept, while "music.U" and "sprites.R0" are dropped.
TEST_F(Recording, LibrariesAreConstructedInTheFixedOrder) {
    std::vector<std::string> expected = {
        "images.C", "imagesHook", "images.E", "images.P", "imagesSettings",
        "sprites.C", "sprites.P", "sprites.E",   // sprites take the record first
        "system.C", "system.E", "system.P",
        "sounds.C", "sounds.E", "sounds.P",
        "music.C", "music.E", "music.P",
        "animation.C", "animation.E", "animation.P",
        "world.C", "world.E", "world.P",
        "particles.C", "particles.E", "particles.P"};
    std::vector<std::string> got;
    for (const auto& c : gCalls)
        if (c.size() > 2 && (c[c.size() - 2] == '.' && (c.back() == 'C' || c.back() == 'E' || c.back() == 'P')))
            got.push_back(c);
        else if (c == "imagesHook" || c == "imagesSettings")
            got.push_back(c);
    EXPECT_EQ(got, expected);
    // The constructed flag of the last library in the order shows that the whole sequence
    // finished.
    EXPECT_TRUE(gCoreData.libraryConstructed[core::kParticles]);
}

TEST_F(Recording, AFrameRunsItsEntriesInPhaseOrder) {
    // The log is cleared so that start-up calls do not appear in the frame sequence.
    gCalls.clear();
    Sync();
    // Media updates (music, sounds, animation), then the 2D phase with the
    // flip between drawing and restoring, then the post-frame updates.
    std::vector<std::string> expected = {"music.U", "sounds.U", "animation.U", "worldFrame", "save",
                                         "sprites", "restore", "worldPost"};
    EXPECT_EQ(gCalls, expected);

    gCalls.clear();
    DrawSpritesFirst();
    PresentAfterCameras();
    Sync();
    // Under the recorders, DrawSpritesFirst and PresentAfterCameras leave the call order of a
    // frame exactly as before.
    expected = {"music.U", "sounds.U", "animation.U", "worldFrame", "save", "sprites", "restore", "worldPost"};
    EXPECT_EQ(gCalls, expected);

    gCalls.clear();
    SetCameraMask(0xFFFFFFFE);   // bit 0 clear: no 2D phase, no flip, no post-frame updates
    Sync();
    expected = {"music.U", "sounds.U", "animation.U"};
    EXPECT_EQ(gCalls, expected);
}

TEST_F(Recording, ALostDeviceRefreshesTheLibrariesWithZeroThenOne) {
    display::GetDevice()->SimulateLoss();
    gCalls.clear();
    Sync();   // present: lost
    Sync();   // present: not reset -> re-created
    // Only refresh entries are collected, so the update calls made by the same two frames do not
    // affect the comparison.
    std::vector<std::string> refreshes;
    for (const auto& c : gCalls)
        if (c.find(".R") != std::string::npos) refreshes.push_back(c);
    // Every library in the refresh order gets 0, then all get 1.
    std::vector<std::string> expected = {"sprites.R0", "images.R0", "system.R0", "animation.R0", "particles.R0",
                                         "sounds.R0", "music.R0", "sprites.R1", "images.R1", "system.R1",
                                         "animation.R1", "particles.R1", "sounds.R1", "music.R1"};
    // World gets no refresh, and the refresh order differs from the construction order. Each
    // library receives 0 before any library receives 1.
    EXPECT_EQ(refreshes, expected);
    // After re-creation the display is back at its 640-pixel width and a new screen surface
    // exists.
    EXPECT_EQ(gCoreData.displayWidth, 640);
    EXPECT_NE(gCoreData.screenSurface, nullptr);
}

//------------------------------------------------------------------------------
// Window procedure
//------------------------------------------------------------------------------
class WindowProcedure : public test::EngineTest {
protected:
    // Each message goes straight to WindowProcedure with a null window handle instead of through
    // the queue, so its effect is visible as soon as Send returns.
    void Send(uint32_t message, uintptr_t w = 0, intptr_t l = 0, std::string text = {}) {
        core::WindowProcedure({nullptr, message, w, l, std::move(text)});
    }
};

TEST_F(WindowProcedure, ParentTextSetsTheHostWithoutRetitling) {
    struct Case {
        const char* text;
        intptr_t parent;       // expected parent window afterwards
        const char* title;     // expected title afterwards
    };
    // The prefix matches in any letter case and the number after the bar becomes parentWindow. A
    // prefix with nothing after the bar is treated as an ordinary title instead.
    const Case cases[] = {
        {"PARENT|1234", 1234, ""},
        {"parent|77", 77, ""},
        {"PARENT|", 0, "PARENT|"},       // seven characters alone: an ordinary title
        {"My title", 0, "My title"},
    };
    for (const Case& c : cases) {
        // Both fields are reset before every case, so a value left by the previous case cannot
        // pass for this one.
        gCoreData.parentWindow = 0;
        gCore.window->SetTitle("");
        Send(WM_SETTEXT, 0, 0, c.text);
        EXPECT_EQ(gCoreData.parentWindow, c.parent) << c.text;
        EXPECT_EQ(gCore.window->Title(), c.title) << c.text;
    }
    // The host window is cleared because a non-zero parentWindow stops window commands from
    // changing the window, as the display tests show.
    gCoreData.parentWindow = 0;
}

TEST_F(WindowProcedure, KeysSetAndClearTheKeyCode) {
    Send(WM_KEYDOWN, 'A');
    EXPECT_EQ(gCore.keyCode, 'A');
    Send(WM_CHAR, 'a');
    EXPECT_EQ(gCore.lastCharacter, 'a');
    // A key release clears both the key code and the last character.
    Send(WM_KEYUP, 'A');
    EXPECT_EQ(gCore.keyCode, 0);
    EXPECT_EQ(gCore.lastCharacter, 0);
    // System keys such as Alt use the same key-code field as ordinary keys.
    Send(WM_SYSKEYDOWN, VK_MENU);
    EXPECT_EQ(gCore.keyCode, VK_MENU);
    Send(WM_SYSKEYUP, VK_MENU);
    EXPECT_EQ(gCore.keyCode, 0);
}

TEST_F(WindowProcedure, EscapeEndsTheProgramOnlyWhileEnabled) {
    DisableEscapeKey();
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(gCore.keyCode, VK_ESCAPE);   // an ordinary key the program can read
    EXPECT_FALSE(gCore.closing);
    // Pump returns 0 while no close is pending.
    EXPECT_EQ(core::Pump(), 0);
    // The key is released so that the next press counts as a new key-down.
    Send(WM_KEYUP, VK_ESCAPE);

    EnableEscapeKey();
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_TRUE(gCore.closing);
    // Once closing is set, Pump returns 1 immediately, and it keeps doing so on every later call.
    EXPECT_EQ(core::Pump(), 1);
    EXPECT_EQ(core::Pump(), 1);   // and from then on at once
}

TEST_F(WindowProcedure, MousePositionIsScaledByWindowOverClientSize) {
    // A client area stretched to 1280x960 reports (640, 480) for its corner.
    IntRect outer = gCore.window->WindowRect(), client = gCore.window->ClientRect();
    // bw and bh are the border sizes, so the new outer size leaves a client area of exactly
    // 1280x960.
    int bw = outer.Width() - client.Width(), bh = outer.Height() - client.Height();
    gCore.window->SetPlacement(outer.left, outer.top, 1280 + bw, 960 + bh);
    Send(WM_MOUSEMOVE, 0, MakeLParam(1280, 960));
    EXPECT_EQ(gCoreData.mouseX, 640);
    EXPECT_EQ(gCoreData.mouseY, 480);
    // The scale is 640/1280 = 0.5, so (3, 5) maps to 1.5 and 2.5, which truncate to (1, 2).
    Send(WM_MOUSEMOVE, 0, MakeLParam(3, 5));
    EXPECT_EQ(gCoreData.mouseX, 1);   // 0.5 * 3 truncated
    EXPECT_EQ(gCoreData.mouseY, 2);
}

TEST_F(WindowProcedure, ButtonsSetAndClearTheirBits) {
    Send(WM_RBUTTONUP);   // released without a press: stays clear
    EXPECT_EQ(gCoreData.mouseButtons, 0);
    Send(WM_LBUTTONDOWN);
    Send(WM_RBUTTONDOWN);
    // Left sets bit 0 (1) and right sets bit 1 (2), giving 3; releasing left clears only its bit,
    // leaving 2.
    EXPECT_EQ(gCoreData.mouseButtons, 3);
    Send(WM_LBUTTONUP);
    EXPECT_EQ(gCoreData.mouseButtons, 2);
}

TEST_F(WindowProcedure, TypedTextGrowsByDoublingAndRestartsWhenRead) {
    std::string typed;
    for (int i = 0; i < 100; ++i) {
        char c = static_cast<char>('a' + i % 26);
        typed += c;
        Send(WM_CHAR, static_cast<uintptr_t>(c));
    }
    EXPECT_EQ(std::string(gCoreData.typedText), typed);
    // The buffer starts at 32 bytes and doubles when full: 100 characters plus the terminator do
    // not fit in 64, so it grows to 128.
    EXPECT_EQ(gCore.typedCapacity, 128);   // 32 -> 64 -> 128
    // A zero in the first byte makes the next character start again at the beginning of the
    // buffer.
    gCoreData.typedText[0] = 0;            // the reader empties it
    Send(WM_CHAR, 'z');
    EXPECT_STREQ(gCoreData.typedText, "z");
}

//------------------------------------------------------------------------------
// Frame rate and waits
//------------------------------------------------------------------------------
TEST_F(EngineTest, FrameRateSettings) {
    SetFrameRate(60);
    EXPECT_EQ(gCore.frameInterval, 15u);   // 900 / 60
    EXPECT_EQ(gCore.frameSkipInterval, 0u);
    // A negative rate is taken as a minimum gap in milliseconds between presented frames, and it
    // clears the frame interval.
    SetFrameRate(-40);
    EXPECT_EQ(gCore.frameInterval, 0u);
    EXPECT_EQ(gCore.frameSkipInterval, 40u);
    // Frames closer than 40 ms apart do nothing.
    const int before = PresentedFrameCount();
    Sync();
    Sync();
    // Two back-to-back syncs fall within 40 ms of each other, so at most one of them presents.
    EXPECT_LE(PresentedFrameCount() - before, 1);
    SetFrameRate(0);
    EXPECT_EQ(gCore.frameInterval, 0u);
    EXPECT_EQ(gCore.frameSkipInterval, 0u);
}

TEST_F(EngineTest, FrameIntervalPacesFrames) {
    SetFrameRate(100);   // 9 ms
    const uint32_t start = Timer();
    for (int i = 0; i < 5; ++i) Sync();
    // The interval is 900/100 = 9 ms. Five frames have four gaps, so at least 4 × 9 = 36 ms must
    // pass.
    EXPECT_GE(Timer() - start, 36u);   // at least four full intervals between five frames
    SetFrameRate(0);
}

TEST_F(EngineTest, ManualRefreshEndsTheFirstSceneWithoutPresenting) {
    SetManualRefresh();
    const int before = PresentedFrameCount();
    Sync();   // the first flip after the refresh change still had present-due clear
    Sync();
    // Exactly one of the two syncs after the switch presents a frame.
    EXPECT_EQ(PresentedFrameCount() - before, 1);
    SetAutomaticRefresh();
}

TEST_F(EngineTest, WaitKeyNeedsAHeldKeyReleasedAndPressedAgain) {
    // The script waits, releases the space held beforehand, waits again and presses A. A key that
    // is already down when the wait starts must not end it.
    ASSERT_TRUE(LoadInputScript("wait 50; up space; wait 50; key a", nullptr));
    PostMessage({nullptr, WM_KEYDOWN, VK_SPACE, 1, {}});
    core::Pump();
    // The space must be held before WaitKey starts, so the release in the script has something to
    // release.
    ASSERT_EQ(gCore.keyCode, VK_SPACE);
    WaitKey();
    // Returned on the press of A, not on the release of the held space.
    EXPECT_EQ(gCore.keyCode, 'A');
}

TEST_F(EngineTest, ClosingEndsEveryWait) {
    // The close arrives after about 30 ms. From then on WaitKey, WaitMouse and the ten-second Wait
    // all return at once, so the total time stays far below five seconds.
    ASSERT_TRUE(LoadInputScript("wait 30; close", nullptr));
    const uint32_t start = Timer();
    WaitKey();
    WaitMouse();
    Wait(10000);
    EXPECT_LT(Timer() - start, 5000u);
    EXPECT_TRUE(gCore.quit);
}

TEST_F(EngineTest, WaitMouseWaitsForAPress) {
    ASSERT_TRUE(LoadInputScript("move 10 10; wait 30; click right", nullptr));
    WaitMouse();
    // Bit 1 (value 2) is the right button that the script clicks.
    EXPECT_EQ(gCoreData.mouseButtons & 2, 2);
}

// A press and its release in one batch of messages (a fast typist, or keys
// sent to the window from outside) still end the wait.
TEST_F(EngineTest, APressReleasedBeforeTheNextCheckEndsTheWait) {
    // If a wait misses the press, the close at 3000 ms still ends it but sets quit, and the checks
    // below then fail.
    ASSERT_TRUE(LoadInputScript("wait 3000; close", nullptr));   // ends a wait that misses the press
    PostMessage({nullptr, WM_KEYDOWN, VK_SPACE, 1, {}});
    // Both messages are queued before WaitKey runs, so the key is already up by the time the wait
    // first looks.
    PostMessage({nullptr, WM_KEYUP, VK_SPACE, 1, {}});
    WaitKey();
    EXPECT_FALSE(gCore.quit) << "WaitKey missed the press";
    PostMessage({nullptr, WM_LBUTTONDOWN, 1, 0, {}});
    PostMessage({nullptr, WM_LBUTTONUP, 0, 0, {}});
    WaitMouse();
    EXPECT_FALSE(gCore.quit) << "WaitMouse missed the click";
}

TEST(Engine, StartsAndClosesManyTimes) {
    for (int i = 0; i < 3; ++i) {
        test::StartEngine();
        EXPECT_EQ(gCore.window->Title(), "");
        // Repeating start and close three times checks that each start sees the same title, class
        // name and window mode again.
        EXPECT_EQ(core::ClassName(), "12345");
        EXPECT_EQ(gCoreData.windowMode, 1);
        // Centred on the desktop, client area 640x480.
        EXPECT_EQ(gCore.window->ClientRect().Width(), 640);
        EXPECT_EQ(gCore.window->ClientRect().Height(), 480);
        // With a 1920-pixel-wide desktop, a 640-pixel window is centred at (1920 - 640) / 2 = 640.
        EXPECT_EQ(gCoreData.windowX, (1920 - 640) / 2);
        test::CloseEngine();
    }
}

//------------------------------------------------------------------------------
// Cursor files
//------------------------------------------------------------------------------
TEST(CursorFiles, OnlyRegularFilesAreReadAndNoneIsWaitedFor) {
    test::TempDir dir;
    const std::vector<uint8_t> bytes = test::CursorFileBytes();
    std::ofstream(dir / "arrow.cur", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
    CursorImage image;
    ASSERT_TRUE(LoadCursorFile(dir / "arrow.cur", image));
    // The image is always stored as 32x32 pixels, whatever size the file describes.
    EXPECT_EQ(image.argb.size(), 32u * 32u);
    // A hot spot at x = 1 in a 2-pixel-wide image scales to 1 × 32 / 2 = 16.
    EXPECT_EQ(image.hotX, 16);   // 1 of 2 pixels, scaled to 32
    EXPECT_EQ(image.argb[0], 0xFF0000FFu) << "the top row is stored last";
    // Each path that is not a regular file must make LoadCursorFile return false rather than be
    // opened and read.
    for (const auto& [what, path] : test::NotRegularFiles(dir.path()))
        EXPECT_FALSE(LoadCursorFile(path, image)) << what;
}

}  // namespace
}  // namespace orvel
