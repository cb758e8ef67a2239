// Multiplayer between separate programs on loopback: this test program and
// copies of tests/multiplayer/net_peer, each running the engine headless.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <utility>

#include <enet/enet.h>

#include "multiplayer/wire.hpp"
#include "net_fixture.hpp"
#include "platform/net/packet.hpp"

namespace orvel::test {
namespace {

using SessionTest = NetTest;

// Wait for a player to join; its local number.
int AwaitPlayer() {
    int n = 0;
    WaitFor([&] { return (n = NetPlayerCreated()) != 0; }, 10000);
    return n;
}

// The integer messages that arrive within ms, as (sender, value).
std::multiset<std::pair<int, int>> Integers(std::size_t count, int ms = 5000) {
    std::multiset<std::pair<int, int>> got;
    WaitFor([&] {
        GetNetMessage();
        if (NetMessageExists() && NetMessageType() == 1) got.insert({NetMessagePlayerFrom(), NetMessageInteger()});
        return got.size() >= count;
    }, ms);
    return got;
}

// Fill a memory block with a header and a counting payload.
void MakeBlock(int number, std::vector<uint32_t> header, int payload) {
    MakeMemblock(number, int(header.size()) * 4 + payload);
    for (std::size_t i = 0; i < header.size(); ++i) WriteMemblockDword(number, int(i) * 4, header[i]);
    for (int i = 0; i < payload; ++i) WriteMemblockByte(number, int(header.size()) * 4 + i, uint8_t(0x80 + i * 7));
}

bool SameBlocks(int a, int b) {
    return GetMemblockSize(a) == GetMemblockSize(b) && GetMemblockSize(a) > 0 &&
           std::memcmp(GetMemblockPtr(a), GetMemblockPtr(b), size_t(GetMemblockSize(a))) == 0;
}

// Datagrams a stranger might send to the session's port.
void SendForgedDatagrams(uint16_t port) {
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> datagrams;
    for (int size : {1, 4, 12, 48, 200, 1400}) {
        std::vector<uint8_t> d(size);
        for (auto& b : d) b = uint8_t(random());
        datagrams.push_back(d);
    }
    // A discovery query of another application, and a cut-off one.
    platform::net::Guid other{};
    other.fill(0x42);
    datagrams.push_back(platform::net::BuildQuery(other));
    std::vector<uint8_t> cut = platform::net::BuildQuery(other);
    cut.resize(10);
    datagrams.push_back(cut);
    // Transport headers naming each peer slot with a connect or send command.
    for (uint8_t slot = 0; slot < 4; ++slot)
        for (uint8_t command : {2, 6, 8}) {
            std::vector<uint8_t> d = {slot, 0, 0, 0, 0, 0, 0, 0, uint8_t(0x80 | command), 0, 0, 1};
            d.resize(64, 0xee);
            datagrams.push_back(d);
        }
    for (const auto& d : datagrams)
        sendto(sock, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(sock);
}

// A transport peer of its own that connects but never joins the session.
class Stranger {
public:
    explicit Stranger(uint16_t port) {
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
        if (!host_) return;
        host_->checksum = enet_crc32;
        ENetAddress to{};
        enet_address_set_host(&to, "127.0.0.1");
        to.port = port;
        peer_ = enet_host_connect(host_, &to, 2, 0);
    }
    ~Stranger() { if (host_) enet_host_destroy(host_); }
    // The next connect or disconnect event within ms.
    ENetEventType Next(int ms) {
        ENetEvent ev{};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline)
            if (host_ && enet_host_service(host_, &ev, 5) > 0 && ev.type != ENET_EVENT_TYPE_RECEIVE) return ev.type;
        return ENET_EVENT_TYPE_NONE;
    }
    void Send(const std::vector<uint8_t>& bytes) {
        enet_peer_send(peer_, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }
private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

TEST_F(SessionTest, OnlyPeersThatJoinedAreHeard) {
    platform::net::GetSettings().connectWaitMs = 1500;
    const uint16_t port = HostOnFreePort(0);
    ASSERT_NE(port, 0);
    ASSERT_GT(CreateNetPlayer("second"), 0);
    // A stranger sends a message in the name of this program's player: it
    // is dropped and the stranger is sent away.
    Stranger forger(port);
    ASSERT_EQ(forger.Next(5000), ENET_EVENT_TYPE_CONNECT);
    const std::vector<uint8_t> body = multiplayer::BuildMessage(multiplayer::kInteger, "\x42\0\0\0", 4);
    platform::net::Packet data;
    data.kind = platform::net::PacketKind::kData;
    data.from = platform::net::kServerPlayerId;
    data.body = body.data();
    data.bodySize = body.size();
    forger.Send(platform::net::Build(data));
    EXPECT_EQ(forger.Next(5000), ENET_EVENT_TYPE_DISCONNECT);
    GetNetMessage();
    EXPECT_EQ(NetMessageExists(), 0);
    // A stranger that says nothing is sent away after the joining time.
    Stranger silent(port);
    ASSERT_EQ(silent.Next(5000), ENET_EVENT_TYPE_CONNECT);
    EXPECT_EQ(silent.Next(8000), ENET_EVENT_TYPE_DISCONNECT);
}

TEST_F(SessionTest, HostAndTwoJoinersExchangeEveryMessageType) {
    const uint16_t port = HostOnFreePort(0);
    ASSERT_NE(port, 0);
    PeerProgram alpha("join", port, "alpha");
    const int a = AwaitPlayer();
    ASSERT_GT(a, 0);
    EXPECT_EQ(NetPlayerCreated(), 0);       // reported once
    PeerProgram beta("join", port, "beta");
    const int b = AwaitPlayer();
    ASSERT_GT(b, 0);
    ASSERT_NE(a, b);
    SendNetMessageString(a, "leader", 1);
    SendNetMessageString(b, "leader", 1);

    // Every type to alpha and back, guaranteed.
    SendNetMessageInteger(a, 42, 1);
    ASSERT_TRUE(NextMessage());
    EXPECT_EQ(NetMessageType(), 1);
    EXPECT_EQ(NetMessagePlayerFrom(), a);
    EXPECT_EQ(NetMessageInteger(), 42);
    SendNetMessageFloat(a, 2.5f, 1);
    ASSERT_TRUE(NextMessage());
    EXPECT_EQ(NetMessageFloat(), 2.5f);
    SendNetMessageString(a, "hi there", 1);
    ASSERT_TRUE(NextMessage());
    EXPECT_EQ(NetMessageString(), "hi there");

    MakeBlock(2, {}, 300);
    SendNetMessageMemblock(a, 2, 1);
    ASSERT_TRUE(NextMessage());
    ASSERT_EQ(NetMessageType(), 4);
    NetMessageMemblock(3);
    EXPECT_TRUE(SameBlocks(2, 3));

    // Images, bitmaps and sounds: made from a block, sent, rebuilt from the
    // echo and turned back into a block that must equal the first.
    MakeBlock(4, {2, 2, 32}, 16);                        // 2x2 pixels, 32 bits
    MakeBlock(7, {1, 1, 22050, 44100, 2, 16, 0}, 64);    // 32 mono 16-bit samples
    struct Kind {
        int type, block;
        void (*make)(int, int);
        void (*send)(int, int, int);
        void (*take)(int);
        void (*toBlock)(int, int);
    };
    const Kind kinds[] = {
        {5, 4, MakeImageFromMemblock, SendNetMessageImage, NetMessageImage, MakeMemblockFromImage},
        {6, 4, MakeBitmapFromMemblock, SendNetMessageBitmap, NetMessageBitmap, MakeMemblockFromBitmap},
        {7, 7, MakeSoundFromMemblock, SendNetMessageSound, NetMessageSound, MakeMemblockFromSound},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        k.make(1, k.block);
        k.send(a, 1, 1);
        ASSERT_TRUE(NextMessage());
        ASSERT_EQ(NetMessageType(), k.type);
        k.take(2);
        k.toBlock(10, 2);
        EXPECT_TRUE(SameBlocks(k.block, 10));
    }

    // To every player; then unguaranteed ones, which may be lost but never
    // arrive changed or twice.
    SendNetMessageInteger(0, 5, 1);
    EXPECT_EQ(Integers(2), (std::multiset<std::pair<int, int>>{{a, 5}, {b, 5}}));
    for (int i = 0; i < 20; ++i) SendNetMessageInteger(a, 100 + i);
    const auto unguaranteed = Integers(20, 1500);
    EXPECT_GE(unguaranteed.size(), 1u);
    std::set<int> values;
    for (const auto& [from, value] : unguaranteed) {
        EXPECT_EQ(from, a);
        EXPECT_TRUE(value >= 100 && value < 120) << value;
        EXPECT_TRUE(values.insert(value).second) << value << " arrived twice";
    }

    // Alpha sends to every player: this program hears it, and beta's echo
    // (plus 1000) shows it reached beta through the host.
    SendNetMessageInteger(a, -2, 1);
    EXPECT_EQ(Integers(2), (std::multiset<std::pair<int, int>>{{a, 77}, {b, 1077}}));

    // Datagrams from a stranger are dropped and the session goes on.
    SendForgedDatagrams(port);
    SendNetMessageInteger(b, 9, 1);
    EXPECT_EQ(Integers(1), (std::multiset<std::pair<int, int>>{{b, 9}}));

    // Beta makes no net call for three timeouts: its session stays.
    SendNetMessageInteger(b, -3, 1);
    int destroyed = 0;
    const auto whileSilent = Integers(1, 3 * int(kTestTimeoutMs) + 3000);
    WaitFor([&] { destroyed = NetPlayerDestroyed(); return destroyed != 0; }, 10);
    EXPECT_EQ(whileSilent, (std::multiset<std::pair<int, int>>{{b, 333}}));
    EXPECT_EQ(destroyed, 0);

    // Beta killed: reported destroyed after the timeout, once.
    beta.Kill();
    EXPECT_TRUE(WaitFor([&] { return NetPlayerDestroyed() == b; }, 10000));
    EXPECT_EQ(NetPlayerDestroyed(), 0);

    // Alpha leaves.
    SendNetMessageInteger(a, -1, 1);
    EXPECT_EQ(alpha.Exit(10000), 0);
    EXPECT_TRUE(WaitFor([&] { return NetPlayerDestroyed() == a; }, 5000));
    EXPECT_EQ(NetSessionExists(), 1);
}

// Start a host program on a free port and join it from here, finding it by
// its address or, when bySearch, by a search without an address (which the
// tests keep on this machine); its port.
uint16_t JoinHostProgram(std::unique_ptr<PeerProgram>& host, int mode, bool bySearch) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const uint16_t port = PortCandidate(attempt);
        host = std::make_unique<PeerProgram>("host", port, std::to_string(mode));
        WaitFor([&] {
            if (bySearch) {
                platform::net::GetSettings().port = port;
                SetNetConnections(1);
            } else {
                SetNetConnections(1, ("127.0.0.1:" + std::to_string(port)).c_str());
            }
            JoinNetGame(1, "leader");
            return NetSessionExists() == 1 || host->Exit(0) >= 0;
        }, 10000);
        if (NetSessionExists()) return port;
        FreeNetGame();
    }
    return 0;
}

// The local number of the session's server player.
int ServerPlayer() {
    PerformChecklistForNetPlayers();
    for (int i = 1; i <= ChecklistQuantity(); ++i)
        if (ChecklistValueD(i) == 1) return ChecklistValueA(i);
    return 0;
}

TEST_F(SessionTest, HostLeavingEndsTheSessionOutsideMigratingMode) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        std::unique_ptr<PeerProgram> host;
        ASSERT_NE(JoinHostProgram(host, mode, mode == 0), 0);
        if (mode == 0) {
            // The session was found without an address.
            PerformChecklistForNetSessions();
            ASSERT_EQ(ChecklistQuantity(), 1);
            EXPECT_EQ(ChecklistString(1), "peer game (1/8)");
            EXPECT_EQ(ChecklistValueA(1), 1);   // as listed when this program joined
            EXPECT_EQ(ChecklistValueB(1), 8);
        }
        const int server = ServerPlayer();
        ASSERT_GT(server, 0);
        SendNetMessageString(server, "leader", 1);
        SendNetMessageInteger(server, 31, 1);
        EXPECT_EQ(Integers(1), (std::multiset<std::pair<int, int>>{{server, 31}}));
        SendNetMessageInteger(server, -1, 1);
        EXPECT_EQ(host->Exit(10000), 0);
        EXPECT_TRUE(WaitFor([] { return NetSessionLost() == 1; }, 5000));
        EXPECT_EQ(NetSessionLost(), 0);
        EXPECT_EQ(NetSessionExists(), 0);
        // A new session starts at once on the same connection.
        CreateNetGame("again", "leader", 4, 0);
        EXPECT_EQ(NetSessionExists(), 1);
        FreeNetGame();
    }
}

TEST_F(SessionTest, HostLeavingInMigratingModeMakesTheLongestPresentPeerHost) {
    std::unique_ptr<PeerProgram> host;
    const uint16_t port = JoinHostProgram(host, 1, false);
    ASSERT_NE(port, 0);
    const int server = ServerPlayer();
    ASSERT_GT(server, 0);
    PeerProgram beta("join", port, "beta");
    const int b = AwaitPlayer();
    ASSERT_GT(b, 0);
    SendNetMessageString(b, "leader", 1);
    SendNetMessageString(server, "leader", 1);
    SendNetMessageInteger(server, -1, 1);
    EXPECT_EQ(host->Exit(10000), 0);

    int nowHosting = 0, destroyed = 0;
    WaitFor([&] {
        nowHosting += NetGameNowHosting();
        if (const int d = NetPlayerDestroyed()) destroyed = d;
        return nowHosting > 0 && destroyed != 0;
    }, 10000);
    EXPECT_EQ(nowHosting, 1);
    EXPECT_EQ(destroyed, server);
    EXPECT_EQ(NetSessionLost(), 0);
    EXPECT_EQ(NetSessionExists(), 1);
    // Beta reconnected to this program, which now relays and answers.
    SendNetMessageInteger(b, 12, 1);
    EXPECT_EQ(Integers(1), (std::multiset<std::pair<int, int>>{{b, 12}}));
    SendNetMessageInteger(b, -1, 1);
    EXPECT_EQ(beta.Exit(10000), 0);
}

// Two network namespaces of the test's own joined by a veth pair: a host in
// the inner one is found by a query on the outer one's local network (its
// broadcast address; loopback knows nothing of it) and joined.
TEST(SessionDiscovery, HostOnAnotherMachineIsFoundByBroadcast) {
    if (std::system("unshare --net true >/dev/null 2>&1") != 0 || std::system("ip -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "network namespaces cannot be made here (unshare --net or ip missing or refused)";
    TempDir dir;
    const std::string peer = ORVEL_NET_PEER;
    const std::string ready = dir / "ready";
    // The inner namespace waits (at most 5 s) for its end of the pair.
    std::ofstream(dir / "inner.sh") <<
        "for i in $(seq 100); do [ -e " << ready << " ] && break; sleep 0.05; done\n"
        "ip link set lo up && ip addr add 10.231.0.2/24 broadcast 10.231.0.255 dev vb && ip link set vb up || exit 92\n"
        "exec " << peer << " host 31741 0\n";
    std::ofstream(dir / "outer.sh") <<
        "ip link set lo up && ip link add va type veth peer name vb &&\n"
        "  ip addr add 10.231.0.1/24 broadcast 10.231.0.255 dev va && ip link set va up || exit 90\n"
        "unshare --net sh " << (dir / "inner.sh") << " & INNER=$!\n"
        "sleep 0.2\n"
        "ip link set vb netns $INNER || { kill -9 $INNER; exit 91; }\n"
        "touch " << ready << "\n" <<
        peer << " find 31741 -; STATUS=$?\n"
        "kill -9 $INNER; wait; exit $STATUS\n";
    const std::string command = "unshare --net sh " + (dir / "outer.sh");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 90 || WEXITSTATUS(status) == 91)
        GTEST_SKIP() << "a veth pair cannot be made between namespaces here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the finder did not find and join the host";
}

}  // namespace
}  // namespace orvel::test
