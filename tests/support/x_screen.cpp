// Test support: reading the X server's picture of the screen (xwd format).

#include "support/x_screen.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvel::test {

XServerLock::XServerLock() {
    // ':', '/' and '.' in DISPLAY become '_', so ":1.0" locks /tmp/orvel-xserver_1_0.lock. flock
    // waits until no other holder is left. If open fails, no lock is held and the constructor does
    // not wait.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    for (char& c : display)
        if (c == ':' || c == '/' || c == '.') c = '_';
    std::string path = "/tmp/orvel-xserver" + display + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
}

// Only a descriptor that was opened is unlocked and closed.
XServerLock::~XServerLock() {
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
    }
}

std::string RunCommand(const std::vector<std::string>& argv, int* status) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    // In the child, stdout becomes the pipe's write end. 127 is the exit status when exec fails.
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent closes its write end so that read sees end-of-file once the child exits. All
    // output is read before waitpid, so a child that fills the pipe is never left waiting. If
    // pipe() fails, the result is empty and status is left unset.
    close(fds[1]);
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // A child that ended without exiting normally, such as one killed by a signal, reports -1.
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

bool XDisplayAvailable() {
    const char* d = std::getenv("DISPLAY");
    // No DISPLAY, or an empty one, gives false without running xdpyinfo.
    if (!d || !*d) return false;
    int status = 0;
    RunCommand({"xdpyinfo"}, &status);
    return status == 0;
}

static uint32_t BigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

bool GrabXScreen(ScreenPicture& out) {
    std::string data = RunCommand({"xwd", "-root", "-silent"});
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    // The xwd header starts with 25 big-endian 32-bit fields, which is 100 bytes.
    if (data.size() < 100) {
        std::fprintf(stderr, "xwd gave %zu bytes\n", data.size());
        return false;
    }
    uint32_t f[25];
    for (int i = 0; i < 25; ++i) f[i] = BigEndian32(d + i * 4);
    const uint32_t headerSize = f[0], version = f[1], width = f[4], height = f[5], byteOrder = f[7];
    const uint32_t bitsPerPixel = f[11], bytesPerLine = f[12], ncolours = f[19];
    const uint32_t redMask = f[14], greenMask = f[15], blueMask = f[16];
    if (version != 7 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0) {
        std::fprintf(stderr, "xwd: version %u, %u bits per pixel, %ux%u\n", version, bitsPerPixel, width, height);
        return false;
    }
    // Pixel rows follow the header and its ncolours colour entries of 12 bytes each.
    const size_t offset = headerSize + static_cast<size_t>(ncolours) * 12;
    if (data.size() < offset + static_cast<size_t>(bytesPerLine) * height) {
        std::fprintf(stderr, "xwd: %zu bytes, %zu expected\n", data.size(), offset + static_cast<size_t>(bytesPerLine) * height);
        return false;
    }
    // Counts a mask's trailing zero bits: 0xFF0000 gives 16, and a zero mask gives 0.
    auto shift = [](uint32_t mask) { int s = 0; while (mask && !(mask & 1)) { mask >>= 1; ++s; } return s; };
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = d + offset + static_cast<size_t>(y) * bytesPerLine;
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * (bitsPerPixel / 8);
            uint32_t v;
            if (bitsPerPixel == 24)
                v = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16)) : ((p[0] << 16) | (p[1] << 8) | p[2]);
            else
                v = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24))
                                   : BigEndian32(p);
            uint32_t r = (v & redMask) >> shift(redMask), g = (v & greenMask) >> shift(greenMask),
                     b = (v & blueMask) >> shift(blueMask);
            // Each masked channel is packed as 0xRRGGBB.
            out.pixels[static_cast<size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    return true;
}

}  // namespace orvel::test
