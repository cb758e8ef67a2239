// Test support: names and files a loader meets from a careless or hostile
// program.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvel::test {

// A folder and a named pipe (which no one ever writes) made inside dir, as
// (what, path). A loader given either must fail at once: the folder has no
// size to read and opening the pipe must not wait for a writer.
inline std::vector<std::pair<std::string, std::string>> NotRegularFiles(const std::string& dir) {
    const std::string folder = dir + "/folder.file", pipe = dir + "/pipe.file";
    mkdir(folder.c_str(), 0700);
    mkfifo(pipe.c_str(), 0600);
    return {{"folder", folder}, {"named pipe", pipe}, {"parent folder", dir + "/.."}};
}

// A cursor file holding one 2x2 image of 32-bit pixels (a device-independent
// bitmap with its mask), hot spot (1, 0).
inline std::vector<uint8_t> CursorFileBytes() {
    std::vector<uint8_t> b;
    auto put16 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(0), put16(2), put16(1);                          // reserved, cursor, one image
    b.insert(b.end(), {2, 2, 0, 0}), put16(1), put16(0);   // 2x2, hot spot
    const uint32_t imageBytes = 40 + 2 * 2 * 4 + 2 * 4;
    put32(imageBytes), put32(6 + 16);
    put32(40), put32(2), put32(4), put16(1), put16(32);    // header: 2 wide, 2x2 high (image and mask)
    for (int i = 0; i < 6; ++i) put32(0);
    for (uint32_t argb : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu}) put32(argb);
    put32(0), put32(0);                                    // the mask rows
    return b;
}

}  // namespace orvel::test
