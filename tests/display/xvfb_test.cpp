// A real SDL window under an X server: what the engine presents is what the
// X server shows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/core_internal.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"
#include "support/x_screen.hpp"

#include <orvel.hpp>

namespace orvel {
namespace {

TEST(RealWindow, PresentsItsColourToTheXServer) {
    if (!test::XDisplayAvailable()) GTEST_SKIP() << "no X display";
    test::XServerLock lock;
    setenv("ORVEL_NO_DIALOGS", "1", 1);
    platform::RequestBackend("sdl");
    test::StartEngine();
    ASSERT_STREQ(platform::ActiveBackend().Name(), "sdl");
    SetWindowTitle("orvel window test");
    ClearScreen(RGB(0, 128, 255));
    SetInk(RGB(255, 255, 0), 0);
    Box(0, 0, 10, 10);
    for (int i = 0; i < 10; ++i) {
        Sync();
        platform::SleepMilliseconds(20);
    }
    test::ScreenPicture screen;
    ASSERT_TRUE(test::GrabXScreen(screen));
    // The client area: 640x480 pixels of the colour, its top-left 10x10 yellow.
    int blue = 0, yellow = 0, minX = screen.width, minY = screen.height;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            uint32_t c = screen.At(x, y);
            if (c == 0x0080FF) ++blue;
            if (c == 0xFFFF00) {
                ++yellow;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
            }
        }
    EXPECT_EQ(yellow, 100);
    EXPECT_EQ(blue, 640 * 480 - 100);
    EXPECT_EQ(screen.At(minX + 10, minY), 0x0080FFu);
    test::CloseEngine();
    platform::ShutdownBackend();
    platform::RequestBackend("");
}

// With $DISPLAY naming a server that does not answer, SDL would run its
// offscreen driver and the program would show nothing; the engine says so and
// runs headless instead.
TEST(RealWindow, AnUnreachableDisplayIsNotAnInvisibleWindow) {
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    setenv("DISPLAY", ":59999", 1);
    unsetenv("SDL_VIDEODRIVER");
    platform::RequestBackend("sdl");
    EXPECT_STREQ(platform::ActiveBackend().Name(), "headless");
    platform::ShutdownBackend();
    platform::RequestBackend("");
    if (old) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
}

}  // namespace
}  // namespace orvel
