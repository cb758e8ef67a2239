// Input in a real SDL window on an X server (skipped without DISPLAY): keys
// pressed by another program (xdotool) reach the key commands, losing the
// focus lets go of them, typed text, mouse movement, wheel and the cursor
// warp, hiding and showing the cursor, and clipboard text seen by another X
// client.

#include <gtest/gtest.h>

#include <memory>

#include "support/x_screen.hpp"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/engine.hpp"
#include "input/input_fixture.hpp"
#include "platform/window/window.hpp"

#include <orvel.hpp>

namespace orvel {
namespace {

// Standard output of a command line made here from fixed words and numbers.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof(buf), p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class RealWindow : public ::testing::Test {
    std::unique_ptr<test::XServerLock> lock_;
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (CI runs these under Xvfb)";
        lock_ = std::make_unique<test::XServerLock>();
        setenv("ORVEL_NO_DIALOGS", "1", 1);
        // Present through plain window surfaces: a GL-backed surface loads the
        // display's GL driver, whose allocations the leak checker reports once
        // SDL unloads it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!test::UseBackend("sdl")) GTEST_SKIP() << "SDL could not open the display";
        ASSERT_TRUE(core::EngineStart());
        started_ = true;
    }
    void TearDown() override {
        if (started_) core::CloseEngine();
        test::ReleaseBackend();
    }

    // Keep the engine running until done() holds; false after timeoutMs.
    static bool Until(const std::function<bool()>& done, int timeoutMs = 3000) {
        const uint32_t start = Timer();
        while (!done()) {
            if (static_cast<int>(Timer() - start) > timeoutMs) return false;
            SyncAndPump();
            platform::SleepMilliseconds(2);
        }
        return true;
    }

    // The X window of this program, given the keyboard focus.
    std::string FocusWindow() {
        const std::string id =
            Shell("timeout 10 xdotool search --sync --onlyvisible --pid " + std::to_string(getpid()) + " | head -n 1");
        if (id.empty()) return id;
        Shell("timeout 10 xdotool windowfocus --sync " + id);
        if (!Until([] { return SDL_GetKeyboardFocus() != nullptr; })) return {};
        return id;
    }

    bool started_ = false;
};

// Keys from an input script are posted messages, never in the window
// system's key state: a scripted run in a real window still reads them held,
// with or without the focus.
TEST_F(RealWindow, ScriptedKeysReadAsHeld) {
    struct Unload {
        ~Unload() { platform::LoadInputScript("", nullptr); }
    } unload;
    ASSERT_TRUE(platform::LoadInputScript("down up; wait 400; up up", nullptr));
    EXPECT_TRUE(Until([] { return UpKey() == 1; }));
    EXPECT_TRUE(Until([] { return KeyState(200) == 0; }));
}

TEST_F(RealWindow, KeysAndMouseDrivenByAnotherProgram) {
    const std::string window = FocusWindow();
    ASSERT_FALSE(window.empty()) << "the window could not be found or focused";

    const struct {
        const char* key;     // the key's X name
        int code;            // its engine scan code
        int (*named)();      // its named key command, if any
    } keys[] = {
        {"Up", 200, &UpKey}, {"Down", 208, &DownKey}, {"Left", 203, &LeftKey}, {"Right", 205, &RightKey},
        {"Control_L", 29, &ControlKey}, {"Control_R", 157, &ControlKey}, {"Shift_L", 42, &ShiftKey},
        {"Shift_R", 54, &ShiftKey}, {"space", 57, &SpaceKey}, {"Return", 28, &ReturnKey},
        {"a", 30, nullptr}, {"KP_Enter", 156, nullptr}, {"F12", 88, nullptr},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        Shell(std::string("xdotool keydown ") + k.key);
        EXPECT_TRUE(Until([&] { return KeyState(k.code) == 1; }));
        // xdotool holds the left Control or Shift too for a right one.
        if (k.code != 157 && k.code != 54) {
            EXPECT_EQ(ScanCode(), k.code);
        }
        if (k.named) {
            EXPECT_EQ(k.named(), 1);
        }
        Shell(std::string("xdotool keyup ") + k.key);
        EXPECT_TRUE(Until([&] { return KeyState(k.code) == 0; }));
        if (k.named) {
            EXPECT_EQ(k.named(), 0);
        }
    }

    // Losing the focus lets go of every key; getting it back finds the
    // key still held.
    Shell("xdotool keydown a");
    ASSERT_TRUE(Until([] { return KeyState(30) == 1; }));
    const std::string root = Shell("xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'");
    ASSERT_FALSE(root.empty());
    Shell("xdotool windowfocus --sync " + root);
    EXPECT_TRUE(Until([] { return KeyState(30) == 0 && ScanCode() == 0; }));
    Shell("xdotool windowfocus --sync " + window);
    EXPECT_TRUE(Until([] { return KeyState(30) == 1; }));
    Shell("xdotool keyup a");
    EXPECT_TRUE(Until([] { return KeyState(30) == 0; }));

    // The characters of the held key (repeated while it was held) reach the
    // typed text once the core has taken their messages.
    Wait(100);
    ClearTypedText();
    Shell("xdotool type ok");
    EXPECT_TRUE(Until([] { return TypedText() == "ok"; })) << TypedText();

    // The mouse, in the same test: tests run side by side, and another one
    // taking the focus or the pointer away would spoil this one.
    Shell("xdotool mousemove --window " + window + " 100 100");
    ASSERT_TRUE(Until([] { return MouseX() == 100 && MouseY() == 100; }));
    MouseDeltaX();
    MouseDeltaY();

    Shell("xdotool mousemove_relative -- 15 -7");
    int dx = 0, dy = 0;
    EXPECT_TRUE(Until([&] {
        dx += MouseDeltaX();
        dy += MouseDeltaY();
        return dx == 15 && dy == -7;
    })) << dx << ", " << dy;

    SetMousePosition(300, 200);
    EXPECT_TRUE(Until([] { return MouseX() == 300 && MouseY() == 200; }));
    EXPECT_EQ(MouseDeltaX(), 0) << "the warp is not movement";
    EXPECT_EQ(MouseDeltaY(), 0);

    Shell("xdotool click 4");
    EXPECT_TRUE(Until([] { return MouseZ() == 120; })) << MouseZ();

    Shell("xdotool mousedown 1");
    EXPECT_TRUE(Until([] { return MouseClick() == 1; }));
    Shell("xdotool mouseup 1");
    EXPECT_TRUE(Until([] { return MouseClick() == 0; }));
}

TEST_F(RealWindow, HidingAndShowingTheCursorStayBalanced) {
    HideMouse();
    HideMouse();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    ShowMouse();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "one ShowMouse undoes any number of HideMouse";
    ShowMouse();
    HideMouse();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    ShowMouse();
}

TEST_F(RealWindow, ClipboardTextIsSeenByOtherPrograms) {
#ifndef ORVEL_CLIPBOARD_PEER
    GTEST_SKIP() << "built without Xlib for the second X client";
#else
    auto pump = [] { SyncAndPump(); };
    std::string line;

    ASSERT_EQ(WriteToClipboard("Orvel \xE9t\xE9 \x80"), 1);
    test::Peer reader({ORVEL_CLIPBOARD_PEER, "read"});
    ASSERT_TRUE(reader.Started());
    ASSERT_TRUE(reader.ReadLine(line, 10000, pump));
    EXPECT_EQ(line, "Orvel \xC3\xA9t\xC3\xA9 \xE2\x82\xAC") << "UTF-8 for the other program";
    EXPECT_EQ(reader.Wait(5000, pump), 0);
    EXPECT_EQ(GetClipboard(), "Orvel \xE9t\xE9 \x80");

    test::Peer text({ORVEL_CLIPBOARD_PEER, "text", "Gr\xC3\xBC\xC3\x9F" "e"});
    ASSERT_TRUE(text.ReadLine(line, 10000, pump));
    ASSERT_EQ(line, "ready");
    EXPECT_EQ(GetClipboard(), "Gr\xFC\xDF" "e");
    text.CloseInput();
    EXPECT_EQ(text.Wait(5000, pump), 0);

    test::Peer image({ORVEL_CLIPBOARD_PEER, "image"});
    ASSERT_TRUE(image.ReadLine(line, 10000, pump));
    ASSERT_EQ(line, "ready");
    EXPECT_EQ(GetClipboard(), "") << "a picture on the clipboard is no text";
    image.CloseInput();
    EXPECT_EQ(image.Wait(5000, pump), 0);
#endif
}

}  // namespace
}  // namespace orvel
