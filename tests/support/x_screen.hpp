// Test support: the X server's own picture of the screen, for tests that
// check a real window from outside the program (xwd reads the root window).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvel::test {

struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0xRRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// True when an X display is named and answers.
bool XDisplayAvailable();
// The whole root window of $DISPLAY; false when xwd fails or its output
// cannot be read.
bool GrabXScreen(ScreenPicture& out);
// Held by every test that shows a real window: tests run in parallel, and
// two windows on one X server would take each other's focus and pixels.
class XServerLock {
public:
    XServerLock();
    ~XServerLock();
    XServerLock(const XServerLock&) = delete;
    XServerLock& operator=(const XServerLock&) = delete;
private:
    int fd_;
};

// Run a shell-free command (program and arguments) and return its output.
std::string RunCommand(const std::vector<std::string>& argv, int* status = nullptr);

}  // namespace orvel::test
