// Fuzz target of the network packet readers. What a parser accepts must be
// exactly what the matching builder writes for the parsed fields: every
// byte was read, and read as the field it is.

#include "fuzz/net_target.hpp"

#include <algorithm>

#include "multiplayer/wire.hpp"
#include "platform/net/packet.hpp"

namespace orvel::fuzz {

namespace {
constexpr std::size_t kMaxBody = 1 << 20;

bool Same(const std::vector<uint8_t>& built, const uint8_t* data, size_t size) {
    return built.size() == size && std::equal(built.begin(), built.end(), data);
}
}  // namespace

bool NetOne(const uint8_t* data, size_t size) {
    using namespace platform::net;
    bool ok = true;
    Packet p;
    if (Parse(data, size, kMaxBody, p)) {
        ok = ok && Same(Build(p), data, size);
        if (p.kind == PacketKind::kData) {
            multiplayer::WireMessage m;
            if (multiplayer::ParseMessage(p.body, p.bodySize, m))
                ok = ok && Same(multiplayer::BuildMessage(m.type, m.payload, m.size), p.body, p.bodySize);
        }
    }
    multiplayer::WireMessage m;
    if (multiplayer::ParseMessage(data, size, m))
        ok = ok && Same(multiplayer::BuildMessage(m.type, m.payload, m.size), data, size);
    Guid app{};
    if (ParseQuery(data, size, app)) ok = ok && Same(BuildQuery(app), data, size);
    SessionInfo info;
    uint16_t port = 0;
    if (ParseAnswer(data, size, app, info, port)) ok = ok && Same(BuildAnswer(app, info, port), data, size);
    return ok;
}

}  // namespace orvel::fuzz
