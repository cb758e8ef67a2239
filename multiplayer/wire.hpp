// Orvel multiplayer — the body of a message between programs.
//
//   offset 0  type (32-bit): 1 integer, 2 float, 3 string, 4 memory block,
//             5 image, 6 bitmap, 7 sound, 8 mesh
//   offset 4  payload size in bytes (32-bit)
//   offset 8  payload: integer or float bits (4 bytes); a string and its
//             terminating NUL; a memory block's bytes (for images, bitmaps,
//             sounds and meshes with their memory-block header)
// All integers little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvel::multiplayer {

enum MessageType : int32_t {
    kNoMessage = 0, kInteger = 1, kFloat = 2, kString = 3, kMemblock = 4,
    kImage = 5, kBitmap = 6, kSound = 7, kMesh = 8,
};
constexpr std::size_t kWireHeader = 8;

std::vector<uint8_t> BuildMessage(int32_t type, const void* payload, uint32_t size);

// A body checked by ParseMessage; payload points into the checked bytes.
struct WireMessage {
    int32_t type = kNoMessage;
    const uint8_t* payload = nullptr;
    uint32_t size = 0;
};
// False unless: a known type, the size field equal to what follows the
// header, 4 bytes for integers and floats, a string ending in its NUL.
bool ParseMessage(const uint8_t* data, std::size_t size, WireMessage& out);

}  // namespace orvel::multiplayer
