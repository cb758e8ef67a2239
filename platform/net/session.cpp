// Orvel platform — sessions over ENet: hosting, joining, players, messages,
// the service thread, discovery answers and host migration.
//
// Roles: the host keeps the player list and the peer list and relays every
// message; a joiner keeps a copy of the player list that the host updates.
// Peer ids give the join order (the host that made the session is peer 0).
// All state below is guarded by State::mu; the service thread holds it while
// it services the transport and never while it waits for datagrams.

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/net/net_internal.hpp"
#include "platform/net/packet.hpp"

namespace orvel::platform::net {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
namespace {

// Channel 0 carries reliable packets and channel 1 unreliable ones. Handle tells a received
// message's guarantee from its channel, so relayed messages keep the guarantee they were sent
// with.
constexpr std::size_t kChannels = 2;
constexpr uint8_t kReliableChannel = 0, kUnreliableChannel = 1;
// The most simultaneous transport connections a host accepts; it also caps heldHellos.
constexpr std::size_t kMaxPeers = 256;
// The service thread sleeps at most this long per pass, so the timers in ServiceLocked are checked
// at least this often.
constexpr uint32_t kServiceWaitMs = 2;   // longest sleep between two services
// Headroom over maxMessageBytes for the transport's packet limit, so a body of maxMessageBytes
// still fits beside the kind byte and the from and to fields.
constexpr std::size_t kPacketOverhead = 64;

using Clock = std::chrono::steady_clock;

// A peer id kept in ENetPeer::data: 0 until the peer said hello, else id + 1.
uint32_t PeerIdOf(const ENetPeer* p) { return uint32_t(reinterpret_cast<uintptr_t>(p->data)); }
// Storing id + 1 keeps peer 0 distinct from nullptr, which means "not heard from": id 0 is stored
// as 1, and IdOf gives 1 - 1 = 0.
void SetPeerId(ENetPeer* p, uint32_t id) { p->data = reinterpret_cast<void*>(uintptr_t(id) + 1); }
bool HeardFrom(const ENetPeer* p) { return p->data != nullptr; }
// Meaningful only when HeardFrom is true.
uint32_t IdOf(const ENetPeer* p) { return PeerIdOf(p) - 1; }

}  // namespace

//------------------------------------------------------------------------------
// Session state
//------------------------------------------------------------------------------
struct Session::State {
    Guid app{};                          // application id of every packet and query
    Settings settings;                   // copied when the session starts
    std::string address;                 // SetAddress: enumeration and join target

    // Mutable so that the const accessors can lock it.
    mutable std::mutex mu;
    std::condition_variable changed;     // signalled after each service pass
    ENetHost* host = nullptr;            // transport; present while in a session
    std::thread service;
    // Atomic because the service loop reads it without holding mu.
    std::atomic<bool> stop{false};

    // Session.
    bool inSession = false;
    bool isHost = false;
    int mode = kModePeer;
    uint32_t maxPlayers = 0;
    std::string name;
    Guid instance{};
    uint32_t ownPeer = 0;                // this program's peer id
    // Starts at 1 because the host that made the session is peer 0.
    uint32_t nextPeer = 1;               // host: next peer id to give
    // Host resets this to kServerPlayerId + 1; BecomeHost sets it one past the highest existing
    // id.
    uint32_t nextPlayer = 2;             // host: next player id to give
    // Ordered by id, so welcome lists and removal loops run in id order.
    std::map<uint32_t, PlayerRecord> players;   // every player of the session
    // The host is not in this list; BecomeHost removes the new host's own entry.
    std::vector<PeerRecord> peers;       // mode 1: the joiners, join order (host's view)

    // Joiner.
    ENetPeer* hostPeer = nullptr;
    // Set by the first welcome; Join waits for it or for refused.
    bool welcomed = false;
    bool refused = false;                // the host went away before welcoming
    bool rejoining = false;              // reconnecting to a new host (mode 1)
    // If the new host has not welcomed this program by then, ServiceLocked ends the session.
    Clock::time_point rejoinDeadline{};
    // Request ids match PlayerMade replies to CreatePlayer calls.
    uint32_t nextRequest = 1;
    std::map<uint32_t, uint32_t> made;   // request id -> player id (0 refused)
    // Capped at kMaxPeers; BecomeHost accepts the ones still connected.
    std::vector<std::pair<ENetPeer*, Packet>> heldHellos;   // rejoins before we knew

    // Host: transport connections that have not said hello yet, with the time
    // by which they must, so that strangers cannot hold the peer slots.
    std::map<ENetPeer*, Clock::time_point> awaitingHello;

    // New host after a migration: peers that have until the deadline to rejoin.
    std::vector<uint32_t> awaitedPeers;
    // After this time, ServiceLocked drops every peer still in awaitedPeers.
    Clock::time_point awaitDeadline{};

    // Limited to settings.maxQueueBytes of message bodies.
    EventQueue queue;
    Stats stats;

    // Routines below run with mu held.
    bool Open(uint16_t port);
    void Close();
    void ServiceLocked();
    void Handle(const ENetEvent& ev);
    void OnHostPacket(ENetPeer* from, const Packet& p, bool reliable);
    void OnJoinerPacket(ENetPeer* from, const Packet& p, bool reliable);
    void OnPeerGone(ENetPeer* peer);
    void OnHostLost();
    void BecomeHost();
    void AcceptHello(ENetPeer* peer, const Packet& p);
    void RemovePlayersOf(uint32_t peer);
    // A joiner left the host: its players go, and in mode 1 the others
    // forget its address.
    void DropPeer(uint32_t peer, ENetPeer* gone);
    // Removes every record with that id, if there are any.
    void ForgetPeer(uint32_t peer) { std::erase_if(peers, [&](const PeerRecord& r) { return r.id == peer; }); }
    void AddPlayer(const PlayerRecord& r);
    void RemovePlayer(uint32_t id, bool tellPeers);
    void Route(uint32_t from, uint32_t to, const uint8_t* body, std::size_t size, bool guaranteed,
               ENetPeer* origin);
    void DeliverLocal(uint32_t from, uint32_t to, const uint8_t* body, std::size_t size, bool guaranteed);
    void SendTo(ENetPeer* peer, const Packet& p, bool guaranteed);
    void SendToAll(const Packet& p, ENetPeer* except);
    void PushEvent(EventKind kind, uint32_t player);
    // False for an unknown id as well as for a remote player.
    bool Local(uint32_t player) const {
        auto it = players.find(player);
        return it != players.end() && it->second.owner == ownPeer;
    }
    // Counts local and remote players alike; compared with maxPlayers.
    uint32_t PlayerCount() const { return uint32_t(players.size()); }
};

namespace {
// The session whose service thread is running (discovery answers come from
// inside the transport's receive, which only the service thread calls).
thread_local Session::State* tServiced = nullptr;

// ENet calls this for each received datagram: returning 0 lets ENet process it, returning 1
// consumes it. Session state is read without locking because only the service thread runs it,
// inside enet_host_service, while that thread holds mu.
int InterceptDatagram(ENetHost* host, ENetEvent*) {
    Session::State* s = tServiced;
    // On any other thread tServiced is null, and every datagram goes to ENet.
    if (!s) return 0;
    const uint8_t* data = host->receivedData;
    const std::size_t size = host->receivedDataLength;
    if (size < 4 || (std::memcmp(data, kQueryTag, 4) != 0 && std::memcmp(data, kAnswerTag, 4) != 0))
        return 0;   // the transport's own datagram
    Guid app{};
    // Answers, malformed queries and queries for other applications are counted and consumed, so
    // they never reach ENet's protocol parsing.
    if (!ParseQuery(data, size, app) || app != s->app) {
        ++s->stats.droppedPackets;
        return 1;
    }
    // Joiners and hosts whose session has ended consume queries without answering.
    if (s->isHost && s->inSession) {
        SessionInfo info;
        info.instance = s->instance;
        info.name = s->name;
        info.currentPlayers = s->PlayerCount();
        info.maxPlayers = s->maxPlayers;
        // The answer carries the bound port; the asker pairs it with the address the answer came
        // from.
        std::vector<uint8_t> answer = BuildAnswer(s->app, info, host->address.port);
        ENetBuffer buffer{answer.data(), answer.size()};
        // Sent on the transport's own socket, so the answer comes from the address joiners will
        // connect to.
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    }
    return 1;
}

Guid NewInstanceId() {
    std::random_device rd;
    Guid g;
    // Each byte comes from random_device; the cast keeps its low 8 bits.
    for (auto& b : g) b = uint8_t(rd());
    return g;
}

}  // namespace

//------------------------------------------------------------------------------
// Transport
//------------------------------------------------------------------------------
bool Session::State::Open(uint16_t port) {
    if (!EnsureEnet()) return false;
    ENetAddress bind{};
    bind.host = ENET_HOST_ANY;
    // Port 0, as Join passes, lets the system pick a free port.
    bind.port = port;
    host = enet_host_create(&bind, kMaxPeers, kChannels, 0, 0);
    if (!host) return false;
    // Every packet carries a CRC32 checksum; both ends must use it, and every program sets it
    // here.
    host->checksum = enet_crc32;
    host->intercept = &InterceptDatagram;
    // ENet refuses incoming packets above this size, which ties the transport to maxMessageBytes.
    host->maximumPacketSize = settings.maxMessageBytes + kPacketOverhead;
    host->maximumWaitingData = 2 * host->maximumPacketSize;
    enet_socket_set_option(host->socket, ENET_SOCKOPT_BROADCAST, 1);
    stop = false;
    // The thread is started last, after the host is configured. While Host or Join still hold mu,
    // it blocks at the lock.
    service = std::thread([this] {
        tServiced = this;
        while (!stop) {
            {
                std::lock_guard<std::mutex> lock(mu);
                // One pass runs under the lock. The notify happens after the lock is released, so
                // woken waiters can take mu at once.
                ServiceLocked();
            }
            changed.notify_all();
            enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
            // The wait happens without mu, so API calls can run meanwhile; it returns early when a
            // datagram arrives.
            enet_socket_wait(host->socket, &condition, kServiceWaitMs);
        }
        tServiced = nullptr;
    });
    return true;
}

// Called with mu released by the caller's unique_lock (see Session::Leave).
void Session::State::Close() {
    // The thread is stopped and joined before host is touched, so nothing else uses host
    // afterward. The caller must not hold mu, because the thread locks it and the join would never
    // return.
    stop = true;
    if (service.joinable()) service.join();
    if (host) {
        for (std::size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer* p = &host->peers[i];
            // disconnect_now notifies the peer and frees the slot without waiting for an
            // acknowledgement; the flush sends those notices before the host is destroyed.
            if (p->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(p, 0);
        }
        enet_host_flush(host);
        enet_host_destroy(host);
        host = nullptr;
    }
    // ownPeer, mode, name and instance are kept; the next Host, or Join with its welcome, sets
    // them again.
    inSession = isHost = welcomed = refused = rejoining = false;
    hostPeer = nullptr;
    players.clear();
    peers.clear();
    made.clear();
    heldHellos.clear();
    awaitingHello.clear();
    awaitedPeers.clear();
}

void Session::State::ServiceLocked() {
    ENetEvent ev;
    // Bounded: a flood cannot keep the lock from the program for long.
    for (int i = 0; i < 4096 && enet_host_service(host, &ev, 0) > 0; ++i) Handle(ev);
    const auto now = Clock::now();
    for (auto it = awaitingHello.begin(); it != awaitingHello.end();) {
        // A connection that has not said hello within connectWaitMs is cut and counted as a
        // dropped packet.
        if (now > it->second) {
            ++stats.droppedPackets;
            enet_peer_disconnect_now(it->first, 0);
            it = awaitingHello.erase(it);
        } else {
            ++it;
        }
    }
    // The new host was not reached in time. Clearing inSession lets CloseEnded tear down the
    // transport on the next Host or Join.
    if (rejoining && now > rejoinDeadline) {
        rejoining = false;
        inSession = false;
        PushEvent(EventKind::kSessionLost, 0);
    }
    // Peers that did not rejoin the new host lose their players, and the others are told they are
    // gone.
    if (!awaitedPeers.empty() && now > awaitDeadline) {
        for (uint32_t id : awaitedPeers) DropPeer(id, nullptr);
        awaitedPeers.clear();
    }
}

void Session::State::Handle(const ENetEvent& ev) {
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: {
        const uint32_t t = settings.peerTimeoutMs;
        // A timeout limit of 0 keeps ENet's default; with minimum and maximum both set to
        // peerTimeoutMs, a silent peer is dropped after about that long.
        enet_peer_timeout(ev.peer, 0, t, t);
        // Pings every quarter of the timeout, clamped to 10 to 500 ms: a timeout of 2000 gives
        // 500, 1000 gives 250 and 20 gives 10.
        enet_peer_ping_interval(ev.peer, std::min<uint32_t>(500, std::max<uint32_t>(t / 4, 10)));
        // Every connection other than this program's own link to its host, incoming or outgoing,
        // must say hello within connectWaitMs.
        if (ev.peer != hostPeer)
            awaitingHello[ev.peer] = Clock::now() + std::chrono::milliseconds(settings.connectWaitMs);
        if (ev.peer == hostPeer) {
            Packet hello;
            hello.kind = PacketKind::kHello;
            hello.version = kProtocolVersion;
            hello.app = app;
            hello.session = instance;
            // A rejoin sends its old id plus one, so 0 still means a new peer: old peer 3 sends 4,
            // and AcceptHello subtracts 1.
            hello.number = rejoining ? ownPeer + 1 : 0;   // 0: a new peer
            SendTo(hostPeer, hello, true);
        }
        break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
        Packet p;
        const bool reliable = ev.channelID == kReliableChannel;
        if (!Parse(ev.packet->data, ev.packet->dataLength, settings.maxMessageBytes, p)) {
            ++stats.droppedPackets;
        } else if (isHost) {
            OnHostPacket(ev.peer, p, reliable);
        } else {
            OnJoinerPacket(ev.peer, p, reliable);
        }
        // The packet is freed once handled. A kData body points into it, so handlers copy the body
        // before returning, into events in DeliverLocal or into new packets via Build.
        enet_packet_destroy(ev.packet);
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        // Timers and held hellos for this peer are dropped so no pointer to its reused slot
        // remains.
        awaitingHello.erase(ev.peer);
        std::erase_if(heldHellos, [&](const auto& held) { return held.first == ev.peer; });
        OnPeerGone(ev.peer);
        // Cleared after OnPeerGone, which needs the id. ENet reuses slots, so a new connection in
        // this slot starts out unheard.
        ev.peer->data = nullptr;
        break;
    default:
        break;
    }
}

void Session::State::SendTo(ENetPeer* peer, const Packet& p, bool guaranteed) {
    // Build copies the fields, including any body, into a byte vector, and the ENet packet is made
    // from those bytes.
    std::vector<uint8_t> bytes = Build(p);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                            guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return;
    // When the send fails, ENet has not taken the packet, so it is freed here.
    if (enet_peer_send(peer, guaranteed ? kReliableChannel : kUnreliableChannel, packet) != 0)
        enet_packet_destroy(packet);
}

// To every peer that joined, except one.
void Session::State::SendToAll(const Packet& p, ENetPeer* except) {
    for (std::size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        // Peers that have not said hello get nothing from the session. These sends are always
        // reliable.
        if (peer != except && peer->state == ENET_PEER_STATE_CONNECTED && HeardFrom(peer))
            SendTo(peer, p, true);
    }
}

void Session::State::PushEvent(EventKind kind, uint32_t player) {
    Event e;
    e.kind = kind;
    e.player = player;
    // The result is ignored because events other than messages are always queued.
    queue.Push(std::move(e));
}

//------------------------------------------------------------------------------
// Players
//------------------------------------------------------------------------------
void Session::State::AddPlayer(const PlayerRecord& r) {
    // A duplicate id is ignored: the first record stays and no second event is raised.
    if (players.count(r.id)) return;
    players[r.id] = r;
    // Events are raised only for players of other programs; this program made its own.
    if (r.owner != ownPeer) PushEvent(EventKind::kPlayerCreated, r.id);
}

void Session::State::RemovePlayer(uint32_t id, bool tellPeers) {
    auto it = players.find(id);
    if (it == players.end()) return;
    // The owner is read before the erase invalidates the iterator.
    const bool remote = it->second.owner != ownPeer;
    players.erase(it);
    if (remote) PushEvent(EventKind::kPlayerDestroyed, id);
    // Only the host announces removals; on a joiner tellPeers has no effect.
    if (tellPeers && isHost) {
        Packet gone;
        gone.kind = PacketKind::kPlayerRemoved;
        gone.player = id;
        SendToAll(gone, nullptr);
    }
}

void Session::State::RemovePlayersOf(uint32_t peer) {
    // Ids are collected first because RemovePlayer erases from the map being walked.
    std::vector<uint32_t> ids;
    for (const auto& [id, r] : players)
        if (r.owner == peer) ids.push_back(id);
    for (uint32_t id : ids) RemovePlayer(id, true);
}

void Session::State::DropPeer(uint32_t peer, ENetPeer* gone) {
    RemovePlayersOf(peer);
    // Outside migrate mode, only the peer's players are removed.
    if (mode != kModeMigrate) return;
    ForgetPeer(peer);
    Packet forget;
    forget.kind = PacketKind::kPeerRemoved;
    forget.peer.id = peer;
    // Sent to everyone but the departing peer. gone is null when the peer simply missed its
    // rejoin.
    SendToAll(forget, gone);
}

//------------------------------------------------------------------------------
// Messages
//------------------------------------------------------------------------------
// To the players of this program: all of them but the sender (to 0), or one.
void Session::State::DeliverLocal(uint32_t from, uint32_t to, const uint8_t* body, std::size_t size,
                                  bool guaranteed) {
    for (const auto& [id, r] : players) {
        // Example: local players 2 and 5. From 2 to 0, only 5 gets a copy; to 5, only 5; to an id
        // that is not local, nobody here.
        if (r.owner != ownPeer || id == from || (to != 0 && id != to)) continue;
        Event e;
        e.kind = EventKind::kMessage;
        e.from = from;
        e.to = id;
        e.guaranteed = guaranteed;
        // Each event holds its own copy of the body, so the caller's buffer may go away afterward.
        e.data.assign(body, body + size);
        queue.Push(std::move(e));   // a message that does not fit is counted by the queue
    }
}

// Host: hand a message to its addressees, here and at the peers.
void Session::State::Route(uint32_t from, uint32_t to, const uint8_t* body, std::size_t size,
                           bool guaranteed, ENetPeer* origin) {
    DeliverLocal(from, to, body, size, guaranteed);
    Packet data;
    data.kind = PacketKind::kData;
    data.from = from;
    data.to = to;
    data.body = body;
    data.bodySize = size;
    for (std::size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        // The origin is skipped so the sender gets no echo, and peers without a hello get nothing.
        if (peer == origin || peer->state != ENET_PEER_STATE_CONNECTED || !HeardFrom(peer)) continue;
        if (to != 0) {
            auto it = players.find(to);
            // A directed message goes only to the peer that owns the addressee. When the host owns
            // it, no peer matches, and the DeliverLocal call above was the delivery.
            if (it == players.end() || it->second.owner != IdOf(peer)) continue;
        }
        SendTo(peer, data, guaranteed);
    }
}

//------------------------------------------------------------------------------
// Host side
//------------------------------------------------------------------------------
void Session::State::AcceptHello(ENetPeer* peer, const Packet& p) {
    // The peer said hello, so its hello timer ends whether it is accepted or not.
    awaitingHello.erase(peer);
    uint32_t id = 0;
    if (p.number != 0) {
        // A peer of the old host rejoins under its old id.
        id = p.number - 1;
        auto it = std::find(awaitedPeers.begin(), awaitedPeers.end(), id);
        if (it == awaitedPeers.end()) {
            // A rejoin under an id that is not awaited is disconnected.
            enet_peer_disconnect(peer, 0);
            return;
        }
        awaitedPeers.erase(it);
    } else {
        id = nextPeer++;
    }
    SetPeerId(peer, id);
    // The address comes from the transport connection, with host in network byte order.
    PeerRecord record{id, peer->address.host, peer->address.port};
    // Rejoining peers are already in peers from the old host's list; only new ones are added.
    if (mode == kModeMigrate && p.number == 0) peers.push_back(record);

    Packet welcome;
    welcome.kind = PacketKind::kWelcome;
    welcome.number = id;
    welcome.flags = uint32_t(mode);
    welcome.maxPlayers = maxPlayers;
    welcome.name = name;
    // The full player list, so the joiner starts with a complete copy.
    for (const auto& [pid, r] : players) welcome.players.push_back(r);
    if (mode == kModeMigrate) welcome.peers = peers;
    SendTo(peer, welcome, true);
    // Only new peers are announced; the others already know rejoining ones.
    if (mode == kModeMigrate && p.number == 0) {
        Packet added;
        added.kind = PacketKind::kPeerAdded;
        added.peer = record;
        SendToAll(added, peer);
    }
}

void Session::State::OnHostPacket(ENetPeer* from, const Packet& p, bool reliable) {
    // Until a hello is accepted, any other packet, or a hello with the wrong version, application
    // or session, disconnects the peer.
    if (!HeardFrom(from)) {
        // Only a hello of this application and session opens the door.
        if (p.kind == PacketKind::kHello && p.version == kProtocolVersion && p.app == app &&
            p.session == instance) {
            AcceptHello(from, p);
        } else {
            ++stats.droppedPackets;
            enet_peer_disconnect(from, 0);
        }
        return;
    }
    const uint32_t peerId = IdOf(from);
    switch (p.kind) {
    case PacketKind::kCreatePlayer: {
        Packet reply;
        reply.kind = PacketKind::kPlayerMade;
        reply.number = p.number;
        // When the session is full, reply.player stays 0, which tells the joiner it was refused.
        if (PlayerCount() < maxPlayers) {
            PlayerRecord r{nextPlayer++, peerId, p.name};
            reply.player = r.id;
            // The reply goes out before the PlayerAdded broadcast, on the same ordered reliable
            // channel, so the requester gets PlayerMade first.
            SendTo(from, reply, true);
            AddPlayer(r);
            Packet added;
            added.kind = PacketKind::kPlayerAdded;
            added.player = r.id;
            added.number = r.owner;
            added.name = r.name;
            SendToAll(added, nullptr);
        } else {
            SendTo(from, reply, true);
        }
        break;
    }
    case PacketKind::kDestroyPlayer: {
        auto it = players.find(p.player);
        // Only the owning peer may destroy a player.
        if (it != players.end() && it->second.owner == peerId) RemovePlayer(p.player, true);
        else ++stats.droppedPackets;
        break;
    }
    case PacketKind::kData: {
        // The sender must be a player of the peer it came from.
        auto it = players.find(p.from);
        // A peer cannot send in the name of a player that another peer owns.
        if (it == players.end() || it->second.owner != peerId) {
            ++stats.droppedPackets;
            break;
        }
        // The channel's reliability is passed on, so the relay keeps the sender's guarantee.
        Route(p.from, p.to, p.body, p.bodySize, reliable, from);
        break;
    }
    default:
        ++stats.droppedPackets;
        break;
    }
}

void Session::State::OnPeerGone(ENetPeer* peer) {
    if (isHost) {
        // A peer that never said hello had no id and no players.
        if (!HeardFrom(peer)) return;
        DropPeer(IdOf(peer), peer);
        return;
    }
    // A joiner ignores disconnects of peers other than its host.
    if (peer != hostPeer) return;
    hostPeer = nullptr;
    if (!welcomed) {
        // Setting refused ends Join's wait early.
        refused = true;
        return;
    }
    OnHostLost();
}

//------------------------------------------------------------------------------
// Joiner side
//------------------------------------------------------------------------------
void Session::State::OnJoinerPacket(ENetPeer* from, const Packet& p, bool reliable) {
    if (from != hostPeer) {
        // Before this program knows the host went, a peer may already
        // rejoin here: keep its hello until we are the host.
        if (p.kind == PacketKind::kHello && mode == kModeMigrate && p.number != 0 &&
            p.app == app && p.session == instance && heldHellos.size() < kMaxPeers) {
            awaitingHello.erase(from);   // it waits for us now, not we for it
            // Capped at kMaxPeers entries; a hello beyond that is counted as dropped.
            heldHellos.emplace_back(from, p);
        } else {
            ++stats.droppedPackets;
        }
        return;
    }
    switch (p.kind) {
    case PacketKind::kWelcome: {
        // On a rejoin, ownPeer comes back unchanged because the hello carried the old id.
        ownPeer = p.number;
        mode = int(p.flags);
        maxPlayers = p.maxPlayers;
        name = p.name;
        peers = p.peers;
        // On a rejoin the new host's list wins: report what changed.
        std::map<uint32_t, PlayerRecord> now;
        for (const auto& r : p.players) now[r.id] = r;
        for (auto it = players.begin(); it != players.end();) {
            // Remote players missing from the new host's list are removed with an event; this
            // program's own players are always kept.
            if (!now.count(it->first) && it->second.owner != ownPeer) {
                const uint32_t id = it->first;
                it = players.erase(it);
                PushEvent(EventKind::kPlayerDestroyed, id);
            } else {
                ++it;
            }
        }
        // The first welcome fills the list without events. Later welcomes go through AddPlayer,
        // which raises events only for ids it did not know.
        for (const auto& [id, r] : now)
            if (welcomed) AddPlayer(r);
            else players[id] = r;   // players already there when we joined: no messages
        welcomed = true;
        rejoining = false;
        break;
    }
    case PacketKind::kPlayerMade:
        // CreatePlayer waits for this entry.
        made[p.number] = p.player;
        break;
    case PacketKind::kPlayerAdded:
        // For kPlayerAdded, number carries the owner's peer id.
        AddPlayer(PlayerRecord{p.player, p.number, p.name});
        break;
    case PacketKind::kPlayerRemoved:
        RemovePlayer(p.player, false);
        break;
    case PacketKind::kData: {
        auto it = players.find(p.from);
        // Dropped when the sender is unknown or belongs to this program, or when the addressee is
        // not a local player.
        if (it == players.end() || it->second.owner == ownPeer || (p.to != 0 && !Local(p.to))) {
            ++stats.droppedPackets;
            break;
        }
        DeliverLocal(p.from, p.to, p.body, p.bodySize, reliable);
        break;
    }
    case PacketKind::kPeerAdded:
        // Peer lists arrive only from the host, so every joiner holds the same list.
        peers.push_back(p.peer);
        break;
    case PacketKind::kPeerRemoved:
        ForgetPeer(p.peer.id);
        break;
    default:
        ++stats.droppedPackets;
        break;
    }
}

// The host went: end the session, or (mode 1) hand it to the longest-present
// peer, which is this program or the one everybody reconnects to.
void Session::State::OnHostLost() {
    std::vector<uint32_t> oldHostPlayers;
    // The old host's players are those whose owner is neither this program nor a listed joiner;
    // the host is never in peers.
    for (const auto& [id, r] : players)
        if (r.owner != ownPeer && std::none_of(peers.begin(), peers.end(),
                                               [&](const PeerRecord& pr) { return pr.id == r.owner; }))
            oldHostPlayers.push_back(id);
    if (mode != kModeMigrate || peers.empty()) {
        inSession = false;
        PushEvent(EventKind::kSessionLost, 0);
        return;
    }
    // The removals are local only; as a joiner, this program tells nobody.
    for (uint32_t id : oldHostPlayers) RemovePlayer(id, false);
    // The lowest id joined earliest. With peers {3, 5, 7}, peer 5 reconnects to 3 and peer 3
    // becomes host. Every joiner holds the same list, so all pick the same successor.
    const PeerRecord successor = *std::min_element(
        peers.begin(), peers.end(), [](const PeerRecord& a, const PeerRecord& b) { return a.id < b.id; });
    if (successor.id == ownPeer) {
        BecomeHost();
        return;
    }
    ENetAddress to{};
    to.host = successor.ipv4;
    to.port = successor.port;
    // The connection uses the existing transport; Handle sends the rejoin hello when it connects.
    hostPeer = enet_host_connect(host, &to, kChannels, 0);
    if (!hostPeer) {
        inSession = false;
        PushEvent(EventKind::kSessionLost, 0);
        return;
    }
    rejoining = true;
    rejoinDeadline = Clock::now() + std::chrono::milliseconds(settings.peerTimeoutMs + settings.connectWaitMs);
}

void Session::State::BecomeHost() {
    isHost = true;
    // Starting at 1 makes nextPlayer at least 2.
    uint32_t topPlayer = 1, topPeer = ownPeer;
    for (const auto& [id, r] : players) topPlayer = std::max(topPlayer, id);
    awaitedPeers.clear();
    for (const auto& r : peers) {
        topPeer = std::max(topPeer, r.id);
        if (r.id != ownPeer) awaitedPeers.push_back(r.id);
    }
    ForgetPeer(ownPeer);
    nextPlayer = topPlayer + 1;
    nextPeer = topPeer + 1;
    awaitDeadline = Clock::now() + std::chrono::milliseconds(settings.peerTimeoutMs + settings.connectWaitMs);
    PushEvent(EventKind::kNowHosting, 0);
    // The list is moved out and cleared, so it is empty once accepting ends.
    auto held = std::move(heldHellos);
    heldHellos.clear();
    // Only peers still connected are accepted; the rest were dropped by the transport.
    for (auto& [peer, hello] : held)
        if (peer->state == ENET_PEER_STATE_CONNECTED) AcceptHello(peer, hello);
}

//------------------------------------------------------------------------------
// Session
//------------------------------------------------------------------------------
Session::Session(const Guid& appId) : state_(std::make_unique<State>()) {
    // The settings taken here are refreshed by Host and Join.
    state_->app = appId;
    state_->settings = GetSettings();
    state_->queue.SetLimit(state_->settings.maxQueueBytes);
}

// Leave returns at once when there is no transport.
Session::~Session() { Leave(); }

void Session::SetAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->address = address;
}

std::vector<SessionInfo> Session::Enumerate() {
    std::string address;
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        address = state_->address;
    }
    // Runs without mu and blocks for about enumerateWaitMs.
    return EnumerateSessions(state_->app, address, state_->settings);
}

bool Session::Host(const std::string& name, uint32_t maxPlayers, int mode) {
    State& s = *state_;
    // Tears down the transport of a session that was lost. It must run before the lock is taken,
    // because Leave locks mu and joins the service thread.
    CloseEnded();
    std::unique_lock<std::mutex> lock(s.mu);
    if (s.inSession) return false;
    s.settings = GetSettings();
    s.queue.SetLimit(s.settings.maxQueueBytes);
    s.name = name.substr(0, kMaxName);
    s.maxPlayers = maxPlayers;
    s.mode = mode;
    s.instance = NewInstanceId();
    s.isHost = true;
    s.ownPeer = 0;
    s.nextPeer = 1;
    s.nextPlayer = kServerPlayerId + 1;
    s.queue.Clear();
    // The address's port, else the default one.
    uint16_t port = s.settings.port;
    std::string hostPart;
    // The result is ignored: the port stays the default unless a valid port was read.
    if (!s.address.empty()) SplitAddress(s.address, port, hostPart);
    // Open runs with mu held, so the new service thread waits until Host returns.
    if (!s.Open(port)) {
        s.isHost = false;
        return false;
    }
    s.inSession = true;
    return true;
}

bool Session::Join(const SessionInfo& session) {
    State& s = *state_;
    CloseEnded();
    std::unique_lock<std::mutex> lock(s.mu);
    if (s.inSession) return false;
    s.settings = GetSettings();
    s.queue.SetLimit(s.settings.maxQueueBytes);
    ENetAddress to{};
    // The address is resolved before Open, so a bad address leaves no transport behind.
    if (!ResolveAddress(session.address, s.settings.port, to)) return false;
    if (!s.Open(0)) return false;
    s.isHost = false;
    s.instance = session.instance;
    s.welcomed = s.refused = s.rejoining = false;
    s.queue.Clear();
    s.hostPeer = enet_host_connect(s.host, &to, kChannels, 0);
    const auto deadline = Clock::now() + std::chrono::milliseconds(s.settings.connectWaitMs);
    if (s.hostPeer) {
        // The flush sends the connect request at once; the hello follows on the connect event.
        enet_host_flush(s.host);
        // The wait releases mu so the service thread can handle the welcome, and it rechecks after
        // each pass.
        s.changed.wait_until(lock, deadline, [&] { return s.welcomed || s.refused; });
    }
    if (!s.welcomed) {
        // mu is released before Close, because Close joins the service thread, which takes mu.
        lock.unlock();
        s.Close();
        return false;
    }
    s.inSession = true;
    return true;
}

void Session::Leave() {
    State& s = *state_;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        // Without a transport there is nothing to do, so repeated calls are harmless.
        if (!s.host) return;
    }
    // The service thread takes the lock itself; stop it without holding it.
    s.Close();
    // Cleared after Close, so no event from the last service pass remains.
    s.queue.Clear();
}

void Session::CloseEnded() {
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        // A lost session keeps its transport until this check finds it.
        ended = state_->host && !state_->inSession;
    }
    if (ended) Leave();
}

bool Session::InSession() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->inSession;
}

bool Session::IsHost() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->inSession && state_->isHost;
}

uint32_t Session::CreatePlayer(const std::string& name, bool serverPlayer) {
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mu);
    if (!s.inSession) return 0;
    const std::string shortName = name.substr(0, kMaxName);
    if (s.isHost) {
        // A full session gives 0, the same value as a refusal.
        if (s.PlayerCount() >= s.maxPlayers) return 0;
        // kServerPlayerId is used only when asked for and still free; otherwise the next id is
        // taken.
        uint32_t id = (serverPlayer && !s.players.count(kServerPlayerId)) ? kServerPlayerId : s.nextPlayer++;
        s.AddPlayer(PlayerRecord{id, s.ownPeer, shortName});
        Packet added;
        added.kind = PacketKind::kPlayerAdded;
        added.player = id;
        added.number = s.ownPeer;
        added.name = shortName;
        s.SendToAll(added, nullptr);
        // The flush sends the announcement now rather than on the next service pass.
        enet_host_flush(s.host);
        return id;
    }
    // While rejoining there is no host, and the call returns 0.
    if (!s.hostPeer) return 0;
    Packet request;
    request.kind = PacketKind::kCreatePlayer;
    request.number = s.nextRequest++;
    request.name = shortName;
    s.SendTo(s.hostPeer, request, true);
    enet_host_flush(s.host);
    const auto deadline = Clock::now() + std::chrono::milliseconds(s.settings.connectWaitMs);
    // Waits up to connectWaitMs, rechecking after each service pass, and ends early when the
    // session is lost.
    s.changed.wait_until(lock, deadline, [&] { return s.made.count(request.number) || !s.inSession; });
    auto it = s.made.find(request.number);
    // A timeout gives 0.
    if (it == s.made.end()) return 0;
    const uint32_t id = it->second;
    s.made.erase(it);
    // The host's PlayerAdded may also have inserted the same record; both write the same values. A
    // refusal (id 0) adds nothing.
    if (id) s.players[id] = PlayerRecord{id, s.ownPeer, shortName};
    return id;
}

bool Session::DestroyPlayer(uint32_t id) {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.inSession || !s.Local(id)) return false;
    // Removed here first. A host announces it; on a joiner tellPeers has no effect, and the
    // request below tells the host.
    s.RemovePlayer(id, s.isHost);
    if (!s.isHost && s.hostPeer) {
        Packet request;
        request.kind = PacketKind::kDestroyPlayer;
        request.player = id;
        s.SendTo(s.hostPeer, request, true);
    }
    enet_host_flush(s.host);
    return true;
}

std::vector<PlayerInfo> Session::Players() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    std::vector<PlayerInfo> out;
    if (!state_->inSession) return out;
    // The third field is true for players owned by this program.
    for (const auto& [id, r] : state_->players) out.push_back(PlayerInfo{id, r.name, r.owner == state_->ownPeer});
    return out;
}

bool Session::Send(uint32_t from, uint32_t to, const uint8_t* data, std::size_t size, bool guaranteed) {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mu);
    // from must be a local player, and the size limit matches the maxBody that receivers apply.
    if (!s.inSession || !s.Local(from) || size > s.settings.maxMessageBytes) return false;
    if (to != 0 && !s.players.count(to)) return false;
    if (s.isHost) {
        s.Route(from, to, data, size, guaranteed, nullptr);
    } else {
        // To 0, delivered here and forwarded to the host. To a local player, delivered here only.
        // To a remote player, sent only to the host, which routes it.
        if (to == 0 || s.Local(to)) s.DeliverLocal(from, to, data, size, guaranteed);
        if ((to == 0 || !s.Local(to)) && s.hostPeer) {
            Packet p;
            p.kind = PacketKind::kData;
            p.from = from;
            p.to = to;
            p.body = data;
            p.bodySize = size;
            s.SendTo(s.hostPeer, p, guaranteed);
        }
    }
    // The flush sends queued packets now instead of waiting for the next service pass.
    enet_host_flush(s.host);
    return true;
}

bool Session::Receive(Event& out) {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->queue.Pop(out);
}

Stats Session::GetStats() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    Stats st = state_->stats;
    // droppedMessages comes from the queue's count; the other counters come from State.
    st.droppedMessages = state_->queue.Dropped();
    return st;
}

uint16_t Session::Port() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    // 0 when there is no transport.
    return state_->host ? state_->host->address.port : 0;
}

}  // namespace orvel::platform::net
