// Multiplayer within one program: argument checks, messages between two
// players of the same program, the message body checks and the bounded
// receive queue.

#include <cstring>

#include "multiplayer/wire.hpp"
#include "net_fixture.hpp"
#include "platform/net/packet.hpp"

namespace orvel::test {
namespace {

using MultiplayerTest = NetTest;

TEST_F(MultiplayerTest, ConnectionsListEveryKindWithTcpIpFirst) {
    PerformChecklistForNetConnections();
    // ASSERT rather than EXPECT, so that ChecklistString is never read past a list whose count
    // differs from the four kinds expected.
    ASSERT_EQ(ChecklistQuantity(), 4);
    EXPECT_EQ(ChecklistString(1), "TCP/IP");
    EXPECT_EQ(ChecklistString(2), "IPX");
    EXPECT_EQ(ChecklistString(3), "Modem");
    EXPECT_EQ(ChecklistString(4), "Serial");
    // The other kinds fail as on a machine without them: no session can start.
    SetNetConnections(2);
    CreateNetGame("g", "p", 4);
    EXPECT_EQ(NetSessionExists(), 0);
}

TEST_F(MultiplayerTest, ArgumentErrors) {
    // Connection numbers 0 and 65 give the same error, whether or not an address is given.
    EXPECT_EQ(ErrorOf([] { SetNetConnections(0); }), 8510u);
    EXPECT_EQ(ErrorOf([] { SetNetConnections(65, "127.0.0.1"); }), 8510u);
    EXPECT_EQ(ErrorOf([] { CreateNetGame("", "p", 4); }), 8509u);
    EXPECT_EQ(ErrorOf([] { CreateNetGame("g", "", 4); }), 8508u);
    // Maximum players 1 and 256 both fail with 8507, while the next test accepts 2 and 255, so the
    // accepted range is 2 through 255.
    EXPECT_EQ(ErrorOf([] { CreateNetGame("g", "p", 1); }), 8507u);
    EXPECT_EQ(ErrorOf([] { CreateNetGame("g", "p", 256); }), 8507u);
    // A session number of 300 has its own error, and an empty player name gives the same error
    // here as in CreateNetGame.
    EXPECT_EQ(ErrorOf([] { JoinNetGame(300, "p"); }), 8511u);
    EXPECT_EQ(ErrorOf([] { JoinNetGame(1, ""); }), 8508u);
    // None of the failing calls leaves a session behind.
    EXPECT_EQ(NetSessionExists(), 0);
    // Without a session nothing fails loudly.
    EXPECT_EQ(ErrorOf([] { SendNetMessageInteger(0, 1); FreeNetPlayer(3); }), 0u);
}

TEST_F(MultiplayerTest, MaximumPlayersTwoAndTwoHundredFiftyFiveAreAccepted) {
    for (int max : {2, 255}) {
        SCOPED_TRACE(max);
        // HostOnFreePort tries up to 16 ports of this program's range and returns 0 when none
        // hosts; ASSERT stops the loop there.
        ASSERT_NE(HostOnFreePort(0, max), 0);
        EXPECT_EQ(NetSessionExists(), 1);
        // Ends the session, so each maximum starts from no session.
        FreeNetGame();
    }
}

// A session hosted here with a second player of this program, so that
// messages go from one to the other without leaving the program.
class TwoLocalPlayers : public NetTest {
protected:
    // NetTest::SetUp runs first, so the short timeouts are set before hosting. HostOnFreePort
    // names the host's player "leader", and CreateNetPlayer adds a second player of this program
    // whose number is kept for the sends.
    void SetUp() override {
        NetTest::SetUp();
        ASSERT_NE(HostOnFreePort(0), 0);
        second_ = CreateNetPlayer("second");
        ASSERT_GT(second_, 0);
    }
    // The number CreateNetPlayer returned, checked to be positive in SetUp.
    int second_ = 0;
};

// NextMessage polls GetNetMessage for up to 5 seconds. The type numbers seen here are 2 for a
// float and 3 for a string.
TEST_F(TwoLocalPlayers, ValuesArriveAsSent) {
    SendNetMessageFloat(second_, 2.5f);
    ASSERT_TRUE(NextMessage());
    EXPECT_EQ(NetMessageType(), 2);
    EXPECT_EQ(NetMessageFloat(), 2.5f);
    EXPECT_EQ(NetMessagePlayerTo(), second_);

    SendNetMessageString(second_, "hi");
    ASSERT_TRUE(NextMessage());
    EXPECT_EQ(NetMessageType(), 3);
    EXPECT_EQ(NetMessageInteger(), 0);       // another type: 0
    EXPECT_EQ(NetMessageFloat(), 0.0f);
    EXPECT_EQ(NetMessageString(), "hi");

    // The trailing 1 asks for a guaranteed send, as net_peer's guaranteed sends do.
    SendNetMessageInteger(second_, -123456, 1);
    ASSERT_TRUE(NextMessage());
    EXPECT_EQ(NetMessageInteger(), -123456);
    EXPECT_EQ(NetMessageString(), "");

    // An empty queue: nothing taken.
    GetNetMessage();
    EXPECT_EQ(NetMessageExists(), 0);
    EXPECT_EQ(NetMessageType(), 0);
    // An unknown player number: nothing sent, no error.
    EXPECT_EQ(ErrorOf([] { SendNetMessageInteger(200, 1); }), 0u);
    GetNetMessage();
    EXPECT_EQ(NetMessageExists(), 0);
}

TEST_F(TwoLocalPlayers, MemblockMessagesAndTheirErrors) {
    // Block 3 holds bytes 10 to 14. The received copy goes into block 7 and must match it byte for
    // byte.
    MakeMemblock(3, 5);
    for (int i = 0; i < 5; ++i) WriteMemblockByte(3, i, 10 + i);
    SendNetMessageMemblock(second_, 3, 1);
    ASSERT_TRUE(NextMessage());
    EXPECT_EQ(NetMessageType(), 4);
    // Block number 0 is refused when taking the message, as it is when sending, while 7 is
    // accepted.
    EXPECT_EQ(ErrorOf([] { NetMessageMemblock(0); }), 5101u);
    NetMessageMemblock(7);
    ASSERT_EQ(GetMemblockSize(7), 5);
    EXPECT_EQ(std::memcmp(GetMemblockPtr(7), GetMemblockPtr(3), 5), 0);

    const int to = second_;
    EXPECT_EQ(ErrorOf([to] { SendNetMessageMemblock(to, 0, 1); }), 5101u);
    EXPECT_EQ(ErrorOf([to] { SendNetMessageMemblock(to, 256, 1); }), 5101u);
    // Block 9 was never made: a different error (5103) from numbers 0 and 256.
    EXPECT_EQ(ErrorOf([to] { SendNetMessageMemblock(to, 9, 1); }), 5103u);
    // Each row gives a send function, the object number passed to it and the error expected. This
    // test makes no image, bitmap, sound or mesh, so none of these objects exists.
    struct Case { void (*send)(int, int, int); int object; uint32_t error; };
    const Case cases[] = {
        {SendNetMessageImage, 0, 501},  {SendNetMessageImage, 5, 502},
        {SendNetMessageBitmap, -1, 1001}, {SendNetMessageBitmap, 5, 1002},
        {SendNetMessageSound, 0, 3001}, {SendNetMessageSound, 5, 3004},
        {SendNetMessageMesh, 0, 7001},  {SendNetMessageMesh, 1, 7003},   // no meshes yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // SCOPED_TRACE shows which expected error a failure belongs to.
        EXPECT_EQ(ErrorOf([&] { c.send(to, c.object, 1); }), c.error);
    }
    GetNetMessage();
    EXPECT_EQ(NetMessageExists(), 0);   // none of them was sent
}

TEST_F(TwoLocalPlayers, PlayerNumbersAndTheirChecklist) {
    // Both players of this program are listed, the leader first. Value D marks the server player,
    // C marks this program's players and A holds the player number.
    PerformChecklistForNetPlayers();
    ASSERT_EQ(ChecklistQuantity(), 2);
    EXPECT_EQ(ChecklistString(1), "leader");
    EXPECT_EQ(ChecklistValueD(1), 1);       // the server player
    EXPECT_EQ(ChecklistValueC(1), 1);       // this program's
    EXPECT_EQ(ChecklistString(2), "second");
    EXPECT_EQ(ChecklistValueA(2), second_);
    // 0 and 257 are refused, but 256 is quiet even though it names no player, so the numbers
    // checked run from 1 to 256.
    EXPECT_EQ(ErrorOf([] { FreeNetPlayer(0); }), 8512u);
    EXPECT_EQ(ErrorOf([] { FreeNetPlayer(257); }), 8512u);
    EXPECT_EQ(ErrorOf([] { FreeNetPlayer(256); }), 0u);
    // Freeing the second player removes it from the list, leaving only the leader.
    FreeNetPlayer(second_);
    PerformChecklistForNetPlayers();
    EXPECT_EQ(ChecklistQuantity(), 1);
}

//------------------------------------------------------------------------------
// Checks of what arrives
//------------------------------------------------------------------------------
TEST(MessageBody, WireFormatIsTypeSizePayloadLittleEndian) {
    // For "hi" with size 3 (the terminator included), the bytes are type 3 as four little-endian
    // bytes, size 3 as four more, then 'h', 'i', 0.
    const std::vector<uint8_t> hi = multiplayer::BuildMessage(multiplayer::kString, "hi", 3);
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 3, 0, 0, 0, 'h', 'i', 0};
    EXPECT_EQ(hi, expected);
}

// From these cases, ParseMessage accepts a body only when its 8-byte header names a known nonzero
// type and the size equals the bytes that follow. An integer needs exactly 4 bytes and a string
// needs its terminator, while a block may be empty.
TEST(MessageBody, MalformedBodiesAreRefused) {
    struct Case { const char* what; std::vector<uint8_t> bytes; bool ok; };
    const Case cases[] = {
        {"integer", {1, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4}, true},
        {"short header", {1, 0, 0, 0, 4, 0, 0}, false},
        {"unknown type", {9, 0, 0, 0, 0, 0, 0, 0}, false},
        {"type zero", {0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"size larger than sent", {4, 0, 0, 0, 9, 0, 0, 0, 1}, false},
        {"size smaller than sent", {4, 0, 0, 0, 0, 0, 0, 0, 1}, false},
        {"huge size", {4, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1}, false},
        {"integer of 3 bytes", {1, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3}, false},
        {"unterminated string", {3, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'}, false},
        {"empty string body", {3, 0, 0, 0, 0, 0, 0, 0}, false},
        {"empty block", {4, 0, 0, 0, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        multiplayer::WireMessage m;
        // c.what names the failing case in the message.
        EXPECT_EQ(multiplayer::ParseMessage(c.bytes.data(), c.bytes.size(), m), c.ok) << c.what;
    }
}

TEST(SessionPacket, CountsLargerThanTheBytesAreRefused) {
    using namespace platform::net;
    Packet welcome;
    welcome.kind = PacketKind::kWelcome;
    welcome.name = "g";
    welcome.players = {{2, 0, "a"}, {3, 1, "b"}};
    std::vector<uint8_t> bytes = Build(welcome);
    Packet parsed;
    ASSERT_TRUE(Parse(bytes.data(), bytes.size(), 1024, parsed));
    EXPECT_EQ(parsed.players.size(), 2u);
    EXPECT_EQ(parsed.players[1].name, "b");
    // Claim a million players in the same bytes.
    const std::size_t countAt = 1 + 4 + 4 + 4 + 4 + 1;
    // Raising the count's third byte makes it claim far more players than the remaining bytes can
    // hold.
    bytes[countAt + 2] = 0x0f;
    EXPECT_FALSE(Parse(bytes.data(), bytes.size(), 1024, parsed));
    // Anything left over, or cut short, is refused as well.
    bytes = Build(welcome);
    bytes.push_back(0);
    EXPECT_FALSE(Parse(bytes.data(), bytes.size(), 1024, parsed));
    // Dropping the last two bytes of the original packet cuts it short.
    EXPECT_FALSE(Parse(bytes.data(), bytes.size() - 2, 1024, parsed));
    // A data packet above the message limit.
    Packet data;
    data.kind = PacketKind::kData;
    std::vector<uint8_t> body(100);
    data.body = body.data();
    data.bodySize = body.size();
    bytes = Build(data);
    // The third argument is the largest body accepted. A 100-byte body passes at a limit of 100
    // and fails at 99, so the limit is inclusive.
    EXPECT_TRUE(Parse(bytes.data(), bytes.size(), 100, parsed));
    EXPECT_FALSE(Parse(bytes.data(), bytes.size(), 99, parsed));
}

TEST(ReceiveQueue, DropsOldestUnguaranteedMessagesFirst) {
    using namespace platform::net;
    // The queue holds at most 100 bytes of message data, and each message below carries 40. Two
    // fit, and a third goes over.
    EventQueue queue(100);
    auto message = [](int tag, bool guaranteed) {
        Event e;
        e.guaranteed = guaranteed;
        // The tag is stored in from, so that the pop order below can tell the messages apart;
        // other events read as 99.
        e.from = uint32_t(tag);
        e.data.assign(40, uint8_t(tag));
        return e;
    };
    EXPECT_TRUE(queue.Push(message(1, false)));
    EXPECT_TRUE(queue.Push(message(2, true)));
    // Push returns false whenever a message is lost, here message 1 evicted to make room for 3.
    EXPECT_FALSE(queue.Push(message(3, true)));   // 1 goes to make room
    EXPECT_FALSE(queue.Push(message(4, true)));   // no room: guaranteed 2 and 3 stay
    Event lost;
    lost.kind = EventKind::kSessionLost;
    EXPECT_TRUE(queue.Push(std::move(lost)));     // events are never dropped
    // Two losses: message 1, evicted, and message 4, refused.
    EXPECT_EQ(queue.Dropped(), 2u);
    std::vector<uint32_t> order;
    for (Event e; queue.Pop(e);) order.push_back(e.kind == EventKind::kMessage ? e.from : 99);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 3, 99}));
    // Bytes returns to 0 once everything is popped, so pops lower it as pushes raise it.
    EXPECT_EQ(queue.Bytes(), 0u);
}

}  // namespace
}  // namespace orvel::test
