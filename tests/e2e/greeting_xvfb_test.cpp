// The greeting card as a person meets it: the program in a real window under
// an X server, keys pressed from outside with xdotool, the screen read back
// from the X server.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/x_screen.hpp"

namespace {

using orvel::test::RunCommand;
using orvel::test::ScreenPicture;

class RealGreeting : public ::testing::Test {
protected:
    orvel::test::XServerLock lock;
    pid_t child = -1;
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    void Start() {
        child = fork();
        if (child == 0) {
            setenv("ORVEL_BACKEND", "sdl", 1);
            setenv("ORVEL_NO_DIALOGS", "1", 1);
            unsetenv("ORVEL_SCRIPT");
            execl(GREETING_PATH, GREETING_PATH, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The window's id once it is mapped with its title, or "".
    std::string WaitForWindow() {
        // Up to 20 seconds: a loaded machine starts slowly.
        for (int i = 0; i < 400; ++i) {
            std::string id = RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^Valentines Day$"});
            if (!id.empty()) return id.substr(0, id.find('\n'));
            int st = 0;
            if (waitpid(child, &st, WNOHANG) == child) {   // it ended without a window
                child = -1;
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }
    bool Exited(int ms) {
        for (int i = 0; i < ms / 10; ++i) {
            int st = 0;
            if (waitpid(child, &st, WNOHANG) == child) {
                child = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Grab the screen until it satisfies the check (the program draws at its
    // own pace on a loaded machine); false after fifteen seconds.
    template <typename Check>
    static bool WaitForScreen(ScreenPicture& shot, Check check) {
        for (int i = 0; i < 150; ++i) {
            if (orvel::test::GrabXScreen(shot) && check(shot)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    static int Count(const ScreenPicture& s, uint32_t colour) {
        int n = 0;
        for (uint32_t c : s.pixels) n += c == colour;
        return n;
    }
    // Black pixels in a band of rows under the panel's top-left corner.
    static int BlackRows(const ScreenPicture& s, int left, int top, int y0, int y1) {
        int n = 0;
        for (int y = top + y0; y < top + y1; ++y)
            for (int x = left + 100; x < left + 500; ++x) n += s.At(x, y) == 0;
        return n;
    }
};

TEST_F(RealGreeting, ShowsTheCardAndAnswersRealKeys) {
    if (!orvel::test::XDisplayAvailable()) GTEST_SKIP() << "no X display";
    Start();
    std::string id = WaitForWindow();
    ASSERT_FALSE(id.empty()) << "no window titled Valentines Day";
    ScreenPicture first;
    // The red panel, 400x270 less the heart and the prompt drawn over it.
    ASSERT_TRUE(WaitForScreen(first, [](const ScreenPicture& s) { return Count(s, 0xFF0000) > 400 * 270 - 3000; }))
        << "the card did not appear";
    std::string geometry = RunCommand({"xdotool", "getwindowgeometry", id});
    EXPECT_NE(geometry.find("640x480"), std::string::npos) << geometry;
    const int red = Count(first, 0xFF0000);
    EXPECT_GT(red, 400 * 270 - 3000);
    EXPECT_LE(red, 400 * 270);
    int left = first.width, top = first.height;
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            if (first.At(x, y) == 0xFF0000) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    left -= 100;
    top -= 80;   // the client area's origin on the screen
    EXPECT_EQ(first.At(left + 5, top + 5), 0xFFFFFFu);
    EXPECT_GT(BlackRows(first, left, top, 320, 340), 200);   // the prompt
    const int beforeGreeting = BlackRows(first, left, top, 180, 197);

    RunCommand({"xdotool", "key", "--window", id, "space"});
    ScreenPicture second;
    EXPECT_TRUE(WaitForScreen(second, [&](const ScreenPicture& s) {
        return BlackRows(s, left, top, 180, 197) > beforeGreeting + 100;   // the greeting
    })) << "no greeting after the first key";
    EXPECT_FALSE(Exited(10));

    RunCommand({"xdotool", "key", "--window", id, "space"});
    EXPECT_TRUE(Exited(10000)) << "the card did not end on the second key";
}

TEST_F(RealGreeting, EscapeEndsIt) {
    if (!orvel::test::XDisplayAvailable()) GTEST_SKIP() << "no X display";
    Start();
    std::string id = WaitForWindow();
    ASSERT_FALSE(id.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RunCommand({"xdotool", "key", "--window", id, "Escape"});
    EXPECT_TRUE(Exited(10000));
}

}  // namespace
