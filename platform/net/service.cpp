// Orvel platform — settings, connections, addresses, session discovery and
// the bounded receive queue.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "platform/net/net_internal.hpp"
#include "platform/net/packet.hpp"

namespace orvel::platform::net {

//------------------------------------------------------------------------------
// Settings and connections
//------------------------------------------------------------------------------
namespace {
// A positive number from the environment, else the fallback.
uint64_t FromEnvironment(const char* name, uint64_t fallback, uint64_t max) {
    // The environment is read on every call; GetSettings makes one call per variable.
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // The whole text must be decimal digits: for the port, "8080" gives 8080, while "80x", "0" and
    // "70000" all give the fallback.
    return (*end || value == 0 || value > max) ? fallback : value;
}
}  // namespace

// The settings are built once on the first call, because initialisation of a function-local static
// is thread-safe. Later changes to the environment are never seen. The reference returned is
// shared and writable, and sessions keep their own copy.
Settings& GetSettings() {
    static Settings settings = [] {
        Settings s;
        // The 65535 cap guarantees that the cast to uint16_t cannot wrap.
        s.port = uint16_t(FromEnvironment("ORVEL_NET_PORT", s.port, 65535));
        s.peerTimeoutMs = uint32_t(FromEnvironment("ORVEL_NET_TIMEOUT_MS", s.peerTimeoutMs, 600000));
        s.maxMessageBytes = FromEnvironment("ORVEL_NET_MAX_MESSAGE", s.maxMessageBytes, 1u << 30);
        s.maxQueueBytes = FromEnvironment("ORVEL_NET_MAX_QUEUE", s.maxQueueBytes, uint64_t(1) << 34);
        // "0": a search without an address asks this machine only (tests and
        // machines whose networks must not be disturbed).
        const char* search = std::getenv("ORVEL_NET_SEARCH_NETWORKS");
        // Only the exact text "0" turns network search off; any other value keeps the default.
        if (search && std::string(search) == "0") s.searchNetworks = false;
        return s;
    }();
    return settings;
}

// Built once and returned by reference, always in the same order.
const std::vector<Connection>& Connections() {
    static const std::vector<Connection> list = {
        {"TCP/IP", Provider::kTcpIp},
        {"IPX", Provider::kIpx},
        {"Modem", Provider::kModem},
        {"Serial", Provider::kSerial},
    };
    return list;
}

// Only the internet protocols exist here; the other kinds fail as they would
// on a machine without that hardware.
bool InitialiseConnection(Provider provider) { return provider == Provider::kTcpIp && EnsureEnet(); }

// call_once makes the first caller initialise ENet while concurrent callers wait. The result is
// cached, so a failed start is never retried, and cleanup at exit is registered only after a
// successful start.
bool EnsureEnet() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok) std::atexit(enet_deinitialize);
    });
    return ok;
}

//------------------------------------------------------------------------------
// Addresses
//------------------------------------------------------------------------------
bool SplitAddress(const std::string& address, uint16_t& port, std::string& host) {
    // Examples: "[::1]:2300" gives host "::1" and port 2300; "example:80" gives "example" and 80;
    // "example" leaves the port unchanged.
    std::string portText;
    if (!address.empty() && address[0] == '[') {
        const std::size_t close = address.find(']');
        // An opening bracket without a closing one is rejected.
        if (close == std::string::npos) return false;
        host = address.substr(1, close - 1);
        // "[::1]" and "[::1]:" both leave portText empty and so succeed without touching the port.
        if (close + 1 < address.size()) {
            // Anything after the closing bracket other than ':' fails, as "[::1]x" does.
            if (address[close + 1] != ':') return false;
            portText = address.substr(close + 2);
        }
    } else {
        const std::size_t colon = address.rfind(':');
        // More than one colon without brackets: a bare IPv6 address.
        if (colon != std::string::npos && address.find(':') == colon) {
            host = address.substr(0, colon);
            portText = address.substr(colon + 1);
        } else {
            host = address;
        }
    }
    // An empty port succeeds and leaves port untouched, so a default the caller put there
    // survives.
    if (portText.empty()) return true;
    // Allowing only digits rejects signs and spaces; the five-digit limit keeps strtol far from
    // overflow.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = std::strtol(portText.c_str(), nullptr, 10);
    // Port 0 is rejected along with anything above 65535, such as 99999.
    if (value < 1 || value > 65535) return false;
    port = uint16_t(value);
    return true;
}

// Returns false when ENet cannot start, the address is malformed, the host part is empty (as in
// ":80" or ""), or the name does not resolve.
bool ResolveAddress(const std::string& address, uint16_t defaultPort, ENetAddress& out) {
    if (!EnsureEnet()) return false;
    uint16_t port = defaultPort;
    std::string host;
    if (!SplitAddress(address, port, host) || host.empty()) return false;
    if (enet_address_set_host(&out, host.c_str()) != 0) return false;
    // The port is stored only after the host has resolved.
    out.port = port;
    return true;
}

//------------------------------------------------------------------------------
// Discovery
//------------------------------------------------------------------------------
namespace {

// Loopback, plus the broadcast addresses of this machine's IPv4 networks.
std::vector<uint32_t> SearchTargets(bool networks) {
    // Values are in network byte order, as ENetAddress.host expects. Loopback is always the first
    // target, even with network search off.
    std::vector<uint32_t> targets = {htonl(INADDR_LOOPBACK)};
    if (!networks) return targets;
    // The limited broadcast is added before the interfaces are listed, so it is still sent when
    // getifaddrs fails.
    targets.push_back(htonl(INADDR_BROADCAST));
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return targets;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // Skips interfaces that are not IPv4, cannot broadcast, or have no broadcast address.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_BROADCAST) ||
            !a->ifa_broadaddr)
            continue;
        const uint32_t b = reinterpret_cast<sockaddr_in*>(a->ifa_broadaddr)->sin_addr.s_addr;
        bool seen = false;
        // Linear duplicate check: two interfaces on the same subnet add one target.
        for (uint32_t t : targets) seen = seen || t == b;
        if (!seen) targets.push_back(b);
    }
    freeifaddrs(list);
    return targets;
}

}  // namespace

std::vector<SessionInfo> EnumerateSessions(const Guid& app, const std::string& address,
                                           const Settings& settings) {
    std::vector<SessionInfo> found;
    if (!EnsureEnet()) return found;
    std::vector<ENetAddress> targets;
    if (address.empty()) {
        // Every search target uses settings.port, the port a host binds when its address names
        // none.
        for (uint32_t ip : SearchTargets(settings.searchNetworks)) targets.push_back(ENetAddress{ip, settings.port});
    } else {
        ENetAddress one{};
        // An explicit address gets the default port only when it names none; if it cannot be
        // resolved, the result is empty.
        if (!ResolveAddress(address, settings.port, one)) return found;
        targets.push_back(one);
    }
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (sock == ENET_SOCKET_NULL) return found;
    // Broadcast permission is needed to send to the broadcast targets. Non-blocking mode keeps the
    // receive after a wait from stalling.
    enet_socket_set_option(sock, ENET_SOCKOPT_BROADCAST, 1);
    enet_socket_set_option(sock, ENET_SOCKOPT_NONBLOCK, 1);
    std::vector<uint8_t> query = BuildQuery(app);
    for (const ENetAddress& to : targets) {
        ENetBuffer buffer{query.data(), query.size()};
        enet_socket_send(sock, &to, &buffer, 1);   // an unreachable network is no failure
    }
    // Collection runs until the deadline even after answers have arrived, so a call takes about
    // enumerateWaitMs unless waiting fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.enumerateWaitMs);
    uint8_t bytes[1500];
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        // The remaining time is rounded down to whole milliseconds. A wait error ends the search
        // with whatever has been found so far.
        if (enet_socket_wait(sock, &condition, enet_uint32(left > 0 ? left : 0)) != 0) break;
        // A wait that ends without data goes back to the deadline check.
        if (!(condition & ENET_SOCKET_WAIT_RECEIVE)) continue;
        ENetAddress from{};
        ENetBuffer buffer{bytes, sizeof bytes};
        const int got = enet_socket_receive(sock, &from, &buffer, 1);
        if (got <= 0) continue;
        Guid answerApp{};
        SessionInfo info;
        uint16_t port = 0;
        // Malformed answers, other tags and answers for another application are skipped.
        if (!ParseAnswer(bytes, std::size_t(got), answerApp, info, port) || answerApp != app) continue;
        bool seen = false;
        // Sessions are deduplicated by instance: a host heard through both loopback and broadcast
        // is listed once, with the first answer's sender address.
        for (const auto& f : found) seen = seen || f.instance == info.instance;
        if (seen) continue;
        char ip[64] = {};
        enet_address_get_host_ip(&from, ip, sizeof ip);
        // The sender's IP is paired with the port carried in the answer, in the host:port form
        // that SplitAddress reads.
        info.address = std::string(ip) + ":" + std::to_string(port);
        found.push_back(std::move(info));
    }
    // The socket is destroyed on every path after it was created.
    enet_socket_destroy(sock);
    return found;
}

//------------------------------------------------------------------------------
// Receive queue
//------------------------------------------------------------------------------
bool EventQueue::Push(Event&& event) {
    // The size is taken before the event is moved from.
    const std::size_t size = event.data.size();
    // Events other than messages skip the byte limit and are never dropped; they also add nothing
    // to bytes_.
    if (event.kind != EventKind::kMessage) {
        events_.push_back(std::move(event));
        return true;
    }
    bool droppedAny = false;
    // Make room by dropping the oldest unguaranteed messages.
    for (auto it = events_.begin(); bytes_ + size > maxBytes_ && it != events_.end();) {
        if (it->kind == EventKind::kMessage && !it->guaranteed) {
            bytes_ -= it->data.size();
            it = events_.erase(it);
            ++dropped_;
            droppedAny = true;
        } else {
            ++it;
        }
    }
    // Example: limit 100, queued 30 unguaranteed and 60 guaranteed bytes, new 20: the 30 go, 60 +
    // 20 fits, and Push returns false. With only the 60 guaranteed bytes queued, a new 50 is
    // refused. A message larger than the limit removes every unguaranteed message before it is
    // refused.
    if (bytes_ + size > maxBytes_) {
        ++dropped_;
        return false;
    }
    bytes_ += size;
    events_.push_back(std::move(event));
    // False also when the new message was queued but older ones were dropped to make room.
    return !droppedAny;
}

bool EventQueue::Pop(Event& out) {
    if (events_.empty()) return false;
    out = std::move(events_.front());
    events_.pop_front();
    // Only messages count toward bytes_, mirroring Push.
    if (out.kind == EventKind::kMessage) bytes_ -= out.data.size();
    return true;
}

void EventQueue::Clear() {
    // dropped_ is kept, so the count survives a Clear.
    events_.clear();
    bytes_ = 0;
}

}  // namespace orvel::platform::net
