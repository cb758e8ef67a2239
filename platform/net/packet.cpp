// Orvel platform — building and checking the session layer's packets.

#include "platform/net/packet.hpp"

#include <cstring>

namespace orvel::platform::net {

//------------------------------------------------------------------------------
// Byte reader and writer
//------------------------------------------------------------------------------
namespace {

// Appends fields to a growing byte vector in exactly the layout Reader reads back, with every
// integer written least significant byte first.
class Writer {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    // Little-endian: the value 0x1234 is written as 0x34 and then 0x12, which Reader::U16 turns
    // back into 0x1234.
    void U16(uint16_t v) { for (int i = 0; i < 2; ++i) bytes.push_back(uint8_t(v >> (8 * i))); }
    void U32(uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i))); }
    void Raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Id(const Guid& g) { Raw(g.data(), g.size()); }
    void Str(const std::string& s) {
        // A longer string is cut to kMaxName bytes, so the length written never exceeds what
        // Reader::Str accepts: a 300-byte name goes out as the length 255 followed by its first
        // 255 bytes.
        const std::size_t n = s.size() < kMaxName ? s.size() : kMaxName;
        U32(uint32_t(n));
        Raw(s.data(), n);
    }
    std::vector<uint8_t> bytes;
};

// Every read checks what is left; after the first failure all reads fail.
class Reader {
public:
    // The reader does not own or copy the bytes; Here() returns a pointer into them, so it stays
    // valid only as long as the caller's buffer.
    Reader(const uint8_t* d, std::size_t n) : data_(d), left_(n) {}
    bool U8(uint8_t& v) { return Take(&v, 1); }
    bool U16(uint16_t& v) {
        uint8_t b[2];
        if (!Take(b, 2)) return false;
        v = uint16_t(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& v) {
        uint8_t b[4];
        if (!Take(b, 4)) return false;
        v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    bool Id(Guid& g) { return Take(g.data(), g.size()); }
    bool Str(std::string& s) {
        uint32_t n = 0;
        // If U32 fails, ok_ is already false. Otherwise a length above kMaxName or above the bytes
        // left is rejected before any copy, and ok_ is cleared so that Done() also reports the
        // failure.
        if (!U32(n) || n > kMaxName || n > left_) return ok_ = false;
        s.assign(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        left_ -= n;
        return true;
    }
    // A count of records of at least minRecord bytes each: never more than
    // the bytes left could hold.
    bool Count(uint32_t& n, std::size_t minRecord) {
        // Bounds a count before Parse resizes a vector to it: with 100 bytes left and minRecord
        // 12, at most 8 records are allowed, so a claimed count of 9 or of four billion fails at
        // once. The assignment in the second operand yields false.
        return U32(n) && (n <= left_ / minRecord || (ok_ = false));
    }
    const uint8_t* Here() const { return data_; }
    std::size_t Left() const { return left_; }
    // Parse depends on this: any earlier failed read, including one whose result was discarded, or
    // any byte left over makes the whole packet invalid.
    bool Done() const { return ok_ && left_ == 0; }
private:
    bool Take(void* out, std::size_t n) {
        // Failure is sticky: once ok_ is false, every later read fails, even one that would fit in
        // the bytes left.
        if (!ok_ || n > left_) return ok_ = false;
        std::memcpy(out, data_, n);
        data_ += n;
        left_ -= n;
        return true;
    }
    const uint8_t* data_;
    std::size_t left_;
    bool ok_ = true;
};

// Smallest encoding of a player record: 4-byte id, 4-byte owner and the 4-byte length of an empty
// name.
constexpr std::size_t kPlayerRecordMin = 12;   // id, owner, name length
// Smallest encoding of a peer record: 4-byte id, 4-byte address and 2-byte port.
constexpr std::size_t kPeerRecordMin = 10;     // id, address, port

// Fields are read in the order WritePeer writes them. ipv4 comes back as the same number because
// both directions use the same little-endian encoding.
bool ReadPeer(Reader& r, PeerRecord& p) { return r.U32(p.id) && r.U32(p.ipv4) && r.U16(p.port); }
void WritePeer(Writer& w, const PeerRecord& p) { w.U32(p.id); w.U32(p.ipv4); w.U16(p.port); }

}  // namespace

//------------------------------------------------------------------------------
// Session packets
//------------------------------------------------------------------------------
bool Parse(const uint8_t* data, std::size_t size, std::size_t maxBody, Packet& out) {
    // A null pointer or zero size is rejected here; after this at least the kind byte is present.
    if (!data || size == 0) return false;
    Reader r(data, size);
    uint8_t kind = 0;
    // Its result can be ignored: size is at least one, so this read cannot fail.
    r.U8(kind);
    // The output is reset first, so fields from an earlier parse never survive into this one.
    out = Packet{};
    out.kind = PacketKind(kind);
    switch (out.kind) {
    case PacketKind::kHello:
        // The chain's result is discarded on purpose: a short read leaves the reader failed, and
        // the r.Done() call at the end then returns false.
        r.U32(out.version) && r.Id(out.app) && r.Id(out.session) && r.U32(out.number);
        break;
    case PacketKind::kWelcome: {
        uint32_t players = 0, peers = 0;
        // The early return matters here because the loops below size vectors from counts read out
        // of the packet.
        if (!(r.U32(out.number) && r.U32(out.flags) && r.U32(out.maxPlayers) && r.Str(out.name) &&
              r.Count(players, kPlayerRecordMin)))
            return false;
        // Resizing is bounded: Count already limited players to the bytes left divided by 12.
        out.players.resize(players);
        for (auto& p : out.players)
            if (!(r.U32(p.id) && r.U32(p.owner) && r.Str(p.name))) return false;
        if (!r.Count(peers, kPeerRecordMin)) return false;
        out.peers.resize(peers);
        for (auto& p : out.peers)
            if (!ReadPeer(r, p)) return false;
        break;
    }
    case PacketKind::kCreatePlayer:
        r.U32(out.number) && r.U32(out.flags) && r.Str(out.name);
        break;
    case PacketKind::kPlayerMade:
        r.U32(out.number) && r.U32(out.player);
        break;
    case PacketKind::kPlayerAdded:
        r.U32(out.player) && r.U32(out.number) && r.Str(out.name);
        break;
    case PacketKind::kDestroyPlayer:
    case PacketKind::kPlayerRemoved:
        r.U32(out.player);
        break;
    case PacketKind::kData:
        // The body is not copied: it points into data and is valid only while data is. It takes
        // every remaining byte, so there is no trailing-byte check, and an empty body is allowed.
        if (!(r.U32(out.from) && r.U32(out.to)) || r.Left() > maxBody) return false;
        out.body = r.Here();
        out.bodySize = r.Left();
        return true;
    case PacketKind::kPeerAdded:
        ReadPeer(r, out.peer);
        break;
    case PacketKind::kPeerRemoved:
        r.U32(out.peer.id);
        break;
    // Any kind outside the enum, including 0, makes the packet invalid.
    default:
        return false;
    }
    return r.Done();
}

std::vector<uint8_t> Build(const Packet& p) {
    Writer w;
    w.U8(uint8_t(p.kind));
    switch (p.kind) {
    case PacketKind::kHello:
        w.U32(p.version); w.Id(p.app); w.Id(p.session); w.U32(p.number);
        break;
    case PacketKind::kWelcome:
        w.U32(p.number); w.U32(p.flags); w.U32(p.maxPlayers); w.Str(p.name);
        w.U32(uint32_t(p.players.size()));
        for (const auto& pl : p.players) { w.U32(pl.id); w.U32(pl.owner); w.Str(pl.name); }
        w.U32(uint32_t(p.peers.size()));
        for (const auto& pe : p.peers) WritePeer(w, pe);
        break;
    case PacketKind::kCreatePlayer:
        w.U32(p.number); w.U32(p.flags); w.Str(p.name);
        break;
    case PacketKind::kPlayerMade:
        w.U32(p.number); w.U32(p.player);
        break;
    case PacketKind::kPlayerAdded:
        w.U32(p.player); w.U32(p.number); w.Str(p.name);
        break;
    case PacketKind::kDestroyPlayer:
    case PacketKind::kPlayerRemoved:
        w.U32(p.player);
        break;
    case PacketKind::kData:
        w.U32(p.from); w.U32(p.to);
        // The guard skips Raw when there is no body, so a null body pointer is never read.
        if (p.bodySize) w.Raw(p.body, p.bodySize);
        break;
    case PacketKind::kPeerAdded:
        WritePeer(w, p.peer);
        break;
    case PacketKind::kPeerRemoved:
        w.U32(p.peer.id);
        break;
    }
    // There is no default case: a kind outside the enum produces only the kind byte.
    return std::move(w.bytes);
}

//------------------------------------------------------------------------------
// Discovery datagrams
//------------------------------------------------------------------------------
std::vector<uint8_t> BuildQuery(const Guid& app) {
    Writer w;
    // Layout: tag, then version, then application id, in the order ParseQuery checks them.
    w.Raw(kQueryTag, 4);
    w.U32(kProtocolVersion);
    w.Id(app);
    return std::move(w.bytes);
}

bool ParseQuery(const uint8_t* data, std::size_t size, Guid& app) {
    // The tag is compared before the reader is built, so a datagram with any other tag fails here
    // without further reads.
    if (!data || size < 4 || std::memcmp(data, kQueryTag, 4) != 0) return false;
    Reader r(data + 4, size - 4);
    uint32_t version = 0;
    // The version must equal kProtocolVersion exactly, and any trailing byte makes Done() fail.
    return r.U32(version) && version == kProtocolVersion && r.Id(app) && r.Done();
}

std::vector<uint8_t> BuildAnswer(const Guid& app, const SessionInfo& info, uint16_t port) {
    Writer w;
    w.Raw(kAnswerTag, 4);
    w.U32(kProtocolVersion);
    w.Id(app);
    w.Id(info.instance);
    w.U32(info.currentPlayers);
    w.U32(info.maxPlayers);
    w.U16(port);
    // The name comes last as a length-prefixed string, cut to kMaxName bytes by Writer::Str.
    w.Str(info.name);
    return std::move(w.bytes);
}

bool ParseAnswer(const uint8_t* data, std::size_t size, Guid& app, SessionInfo& info, uint16_t& port) {
    if (!data || size < 4 || std::memcmp(data, kAnswerTag, 4) != 0) return false;
    Reader r(data + 4, size - 4);
    uint32_t version = 0;
    // Fields are read in BuildAnswer's order. info.address is left untouched for the caller to
    // fill.
    return r.U32(version) && version == kProtocolVersion && r.Id(app) && r.Id(info.instance) &&
           r.U32(info.currentPlayers) && r.U32(info.maxPlayers) && r.U16(port) && r.Str(info.name) &&
           r.Done();
}

}  // namespace orvel::platform::net
