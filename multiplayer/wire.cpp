// Orvel multiplayer — building and checking message bodies.

#include "multiplayer/wire.hpp"

#include <cstring>

namespace orvel::multiplayer {

namespace {
// Builds and checks message bodies: BuildMessage writes the type and payload size, least
// significant byte first, ahead of a copy of the payload; ParseMessage reads them back with GetU32
// and accepts the body only if it passes every check.
void PutU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}
}  // namespace

std::vector<uint8_t> BuildMessage(int32_t type, const void* payload, uint32_t size) {
    std::vector<uint8_t> body(kWireHeader + size);
    PutU32(body.data(), uint32_t(type));
    PutU32(body.data() + 4, size);
    if (size) std::memcpy(body.data() + kWireHeader, payload, size);
    return body;
}

bool ParseMessage(const uint8_t* data, std::size_t size, WireMessage& out) {
    out = WireMessage{};
    if (!data || size < kWireHeader) return false;
    const int32_t type = int32_t(GetU32(data));
    const uint32_t payloadSize = GetU32(data + 4);
    // The earlier size check keeps this subtraction from wrapping; a 12-byte body, for example,
    // needs a size field of exactly 4.
    if (type < kInteger || type > kMesh || payloadSize != size - kWireHeader) return false;
    const uint8_t* payload = data + kWireHeader;
    if ((type == kInteger || type == kFloat) && payloadSize != 4) return false;
    // "hi" must arrive as 3 payload bytes ending in 0, so readers can use the payload as a C
    // string.
    if (type == kString && (payloadSize == 0 || payload[payloadSize - 1] != 0)) return false;
    out.type = type;
    out.payload = payload;
    out.size = payloadSize;
    return true;
}

}  // namespace orvel::multiplayer
