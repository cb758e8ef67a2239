// Orvel platform — the session layer's packets.
//
// Every packet between two programs of a session starts with a kind byte;
// its fields follow, integers little-endian, strings as a 32-bit length and
// that many bytes (at most kMaxName). Discovery datagrams travel outside the
// transport and start with their own four-byte tags.
//
// Parse checks a packet completely before the caller builds anything from
// it: a known kind, every field inside the bytes received, no count larger
// than the bytes that could hold it, nothing left over. The parsers are
// plain functions over bytes so that the fuzz target can drive them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/net.hpp"

namespace orvel::platform::net {

constexpr std::size_t kMaxName = 255;
constexpr uint32_t kProtocolVersion = 1;

enum class PacketKind : uint8_t {
    kHello = 1,          // joiner -> host: version, application, session, rejoin id
    kWelcome = 2,        // host -> joiner: its peer id, mode, players, peers
    kCreatePlayer = 3,   // joiner -> host: request id, flags, name
    kPlayerMade = 4,     // host -> joiner: request id, player id (0: refused)
    kPlayerAdded = 5,    // host -> all: player id, owner peer, name
    kDestroyPlayer = 6,  // joiner -> host: player id
    kPlayerRemoved = 7,  // host -> all: player id
    kData = 8,           // either way: from, to, body
    kPeerAdded = 9,      // host -> all (mode 1): peer id, address
    kPeerRemoved = 10,   // host -> all (mode 1): peer id
};

struct PlayerRecord {
    uint32_t id = 0;
    uint32_t owner = 0;                  // peer id of the program that made it
    std::string name;
};

struct PeerRecord {
    uint32_t id = 0;                     // join order: lower joined earlier
    uint32_t ipv4 = 0;                   // network byte order
    uint16_t port = 0;
};

// One parsed packet; only the fields of its kind are set.
struct Packet {
    PacketKind kind = PacketKind::kData;
    uint32_t version = 0;
    Guid app{}, session{};
    uint32_t number = 0;                 // request id / peer id / rejoin peer id
    uint32_t player = 0;                 // player id
    uint32_t from = 0, to = 0;
    uint32_t flags = 0;                  // mode (welcome), player flags (create)
    uint32_t maxPlayers = 0;
    std::string name;
    std::vector<PlayerRecord> players;
    std::vector<PeerRecord> peers;
    PeerRecord peer;
    const uint8_t* body = nullptr;       // kData: points into the parsed bytes
    std::size_t bodySize = 0;
};

// False when the bytes are not one well-formed packet. maxBody bounds kData.
bool Parse(const uint8_t* data, std::size_t size, std::size_t maxBody, Packet& out);
// The packet's bytes (kData: the body is copied after from and to).
std::vector<uint8_t> Build(const Packet& packet);

// Discovery: a query names the application; an answer describes a session.
constexpr char kQueryTag[4] = {'O', 'R', 'V', 'Q'};
constexpr char kAnswerTag[4] = {'O', 'R', 'V', 'A'};
std::vector<uint8_t> BuildQuery(const Guid& app);
bool ParseQuery(const uint8_t* data, std::size_t size, Guid& app);
// info.address is not carried: the port is, and the asker adds the address
// the answer came from.
std::vector<uint8_t> BuildAnswer(const Guid& app, const SessionInfo& info, uint16_t port);
bool ParseAnswer(const uint8_t* data, std::size_t size, Guid& app, SessionInfo& info, uint16_t& port);

}  // namespace orvel::platform::net
