// Fuzz target of the cursor file reader.

#include "fuzz/target.hpp"
#include "platform/window/window.hpp"
#include "support/hostile_files.hpp"

namespace orvel::fuzz {
namespace {

bool CursorOne(const uint8_t* data, size_t size) {
    platform::CursorImage image;
    if (!platform::ParseCursor(data, size, image)) return true;
    // Whatever the file held, the cursor is 32x32.
    return image.argb.size() == 32u * 32u;
}

// A cursor of 8-bit palette pixels, 4x4, its mask making the right half clear.
Bytes PaletteCursor() {
    Bytes b = {0, 0, 2, 0, 1, 0, 4, 4, 0, 0, 2, 0, 2, 0};
    const uint32_t image = 40 + 256 * 4 + 4 * 4 + 4 * 4;
    for (uint32_t v : {image, 22u}) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    const uint8_t header[40] = {40, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 1, 0, 8};
    b.insert(b.end(), header, header + 40);
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0});
    for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(i * 16));
    for (int row = 0; row < 4; ++row) b.insert(b.end(), {0x30, 0, 0, 0});
    return b;
}

std::vector<std::pair<std::string, Bytes>> CursorSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds = {{"argb.cur", test::CursorFileBytes()},
                                                        {"palette.cur", PaletteCursor()}};
    for (auto& [name, bytes] : seeds) {
        platform::CursorImage image;
        if (!platform::ParseCursor(bytes.data(), bytes.size(), image)) bytes.clear();   // reported as a bad seed
    }
    return seeds;
}

}  // namespace

const Target kTarget = {"cursor", nullptr, &CursorOne, &CursorSeeds};

}  // namespace orvel::fuzz
