// Orvel platform — the session service of the multiplayer library.
//
// Connections (service providers), session discovery, hosting and joining,
// players, and messages with or without delivery guarantee, over UDP.
//
// Transport: ENet. Guaranteed messages travel on its reliable channel (once,
// whole, in order); unguaranteed ones on its unreliable sequenced channel
// (may be lost, never damaged or twice). Every datagram carries a CRC32, so
// a damaged one is dropped by the transport.
//
// Topology: a star. The host owns the player list and relays every message
// between joiners, so every player reaches every other; a joiner talks to
// the host only and hears only the host. In migrating sessions (mode 1) the
// peers know each other's addresses, and when the host goes the longest-
// present peer takes over and the others reconnect to it; in every other
// mode a host that goes ends the session for the others.
//
// Threads: each Session has a service thread that keeps the transport alive
// (acknowledgements, pings, resends) and moves what arrives into a bounded
// receive queue, so a program that makes no net call for a while (loading a
// level) keeps its session. Calls from the program and the service thread
// share one lock; every call returns within a bounded time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace orvel::platform::net {

//------------------------------------------------------------------------------
// Settings
//------------------------------------------------------------------------------
struct Settings {
    uint16_t port = 31740;              // sessions' default UDP port
    uint32_t peerTimeoutMs = 5000;      // a peer silent this long is dropped
    uint32_t enumerateWaitMs = 300;     // how long discovery waits for answers
    bool searchNetworks = true;         // false: an empty address asks this machine only
    uint32_t connectWaitMs = 3000;      // how long a join waits for the host
    std::size_t maxMessageBytes = 16u << 20;   // one message (body) at most
    std::size_t maxQueueBytes = 64u << 20;     // all queued messages at most
};
// The process's settings, first read from ORVEL_NET_PORT, ORVEL_NET_TIMEOUT_MS,
// ORVEL_NET_MAX_MESSAGE, ORVEL_NET_MAX_QUEUE and ORVEL_NET_SEARCH_NETWORKS
// ("0": searches stay on this machine); a session copies them
// when it starts.
Settings& GetSettings();

//------------------------------------------------------------------------------
// Connections
//------------------------------------------------------------------------------
enum class Provider : int { kTcpIp, kIpx, kModem, kSerial };

struct Connection {
    std::string name;                   // shown to programs
    Provider provider;
};
// Every provider a program may look for, in a fixed order. Only TCP/IP can
// be initialised; the others fail as on a machine without that hardware.
const std::vector<Connection>& Connections();
bool InitialiseConnection(Provider provider);

//------------------------------------------------------------------------------
// Sessions
//------------------------------------------------------------------------------
using Guid = std::array<uint8_t, 16>;

struct SessionInfo {
    Guid instance{};                    // this session's own id
    std::string name;
    uint32_t currentPlayers = 0;
    uint32_t maxPlayers = 0;
    std::string address;                // "ip:port" to join
};

struct PlayerInfo {
    uint32_t id = 0;
    std::string name;
    bool local = false;                 // created by this program
};

// What the receive queue hands out.
enum class EventKind : int {
    kMessage,           // a player's message: from, to, data
    kPlayerCreated,     // a remote player joined: player
    kPlayerDestroyed,   // a player left or timed out: player
    kSessionLost,       // the session ended for this program
    kNowHosting,        // this program became the host
};

struct Event {
    EventKind kind = EventKind::kMessage;
    uint32_t from = 0, to = 0;          // player ids (kMessage)
    uint32_t player = 0;                // kPlayerCreated, kPlayerDestroyed
    bool guaranteed = false;
    std::vector<uint8_t> data;          // message body
};

// Counters for tests and diagnostics.
struct Stats {
    uint64_t droppedPackets = 0;        // failed a check, or from a stranger
    uint64_t droppedMessages = 0;       // did not fit the receive queue
};

// The session modes: 0 peer to peer, 1 peer to peer with host migration,
// 2 client/server.
constexpr int kModePeer = 0, kModeMigrate = 1, kModeClientServer = 2;
// The id of the player a host creates with the server flag.
constexpr uint32_t kServerPlayerId = 1;

class Session {
public:
    // appId keeps programs of different applications apart.
    explicit Session(const Guid& appId);
    ~Session();                         // leaves the session
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Address of later enumerations and joins: "" (search the local networks
    // and this machine), "host", "host:port", "[v6]:port".
    void SetAddress(const std::string& address);
    // Sessions that answer within the enumeration wait.
    std::vector<SessionInfo> Enumerate();

    // Host a session (true on success); the program is the host at once.
    bool Host(const std::string& name, uint32_t maxPlayers, int mode);
    // Join an enumerated session.
    bool Join(const SessionInfo& session);
    void Leave();
    bool InSession() const;
    bool IsHost() const;

    // Create a player of this program; its id, or 0 when refused.
    uint32_t CreatePlayer(const std::string& name, bool serverPlayer);
    // Destroy a player of this program; false when it is not one.
    bool DestroyPlayer(uint32_t id);
    std::vector<PlayerInfo> Players() const;

    // Send a body from a player of this program to a player (0: all others).
    bool Send(uint32_t from, uint32_t to, const uint8_t* data, std::size_t size, bool guaranteed);
    // Take the oldest event; false when none is queued.
    bool Receive(Event& out);

    Stats GetStats() const;
    // The UDP port the session listens on (0 when none).
    uint16_t Port() const;

    struct State;
private:
    // Release the transport of a session that ended (lost) before a new one.
    void CloseEnded();
    std::unique_ptr<State> state_;
};

//------------------------------------------------------------------------------
// Receive queue
//------------------------------------------------------------------------------
// A FIFO of events bounded in bytes: when a message does not fit, the oldest
// unguaranteed messages are dropped first; a message that still does not fit
// is dropped itself. Events other than messages are never dropped.
class EventQueue {
public:
    explicit EventQueue(std::size_t maxBytes = 64u << 20) : maxBytes_(maxBytes) {}
    void SetLimit(std::size_t maxBytes) { maxBytes_ = maxBytes; }
    // False when the event (or an older one) was dropped to keep the limit;
    // dropped counts every message dropped.
    bool Push(Event&& event);
    bool Pop(Event& out);
    bool Empty() const { return events_.empty(); }
    std::size_t Bytes() const { return bytes_; }
    uint64_t Dropped() const { return dropped_; }
    void Clear();
private:
    std::deque<Event> events_;
    std::size_t bytes_ = 0;
    std::size_t maxBytes_;
    uint64_t dropped_ = 0;
};

}  // namespace orvel::platform::net
