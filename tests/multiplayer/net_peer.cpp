// A second program for the multiplayer tests: the engine, headless, in a
// session with the test program.
//
//   net_peer join <port> <player name>     join the session at 127.0.0.1:<port>
//   net_peer host <port> <mode>            host one there
//   net_peer find <port> -                 find a session on the local networks
//                                          (UDP port <port>) and join it: status
//                                          0 when that worked, 3 when not
//
// Then it echoes. The first player to send it the string "leader" becomes
// its leader; from then on every message it takes goes back to the leader
// with the same type and content (integers from other players come back
// plus 1000, so the leader sees who relayed what). Integers from the leader
// are commands when negative:
//   -1  leave the session and end (status 0)
//   -2  send the integer 77, guaranteed, to every player
//   -3  make no net call for three peer timeouts, then send 333 to the leader
// Status 3: the session could not be hosted or joined; 4: nothing ended it
// within a minute; 5: the session was lost.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/engine.hpp"
#include "platform/net/net.hpp"

#include <orvel.hpp>

using namespace orvel;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kImage = 1, kBitmap = 1, kSound = 1, kBlock = 1;

// Send the current message back to the leader.
void EchoTo(int leader, bool fromLeader) {
    switch (NetMessageType()) {
    case 1: SendNetMessageInteger(leader, NetMessageInteger() + (fromLeader ? 0 : 1000), 1); break;
    case 2: SendNetMessageFloat(leader, NetMessageFloat(), 1); break;
    case 3: SendNetMessageString(leader, NetMessageString().c_str(), 1); break;
    case 4: NetMessageMemblock(kBlock); SendNetMessageMemblock(leader, kBlock, 1); break;
    case 5: NetMessageImage(kImage); SendNetMessageImage(leader, kImage, 1); break;
    case 6: NetMessageBitmap(kBitmap); SendNetMessageBitmap(leader, kBitmap, 1); break;
    case 7: NetMessageSound(kSound); SendNetMessageSound(leader, kSound, 1); break;
    default: break;
    }
}

int Echo() {
    int leader = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        GetNetMessage();
        if (!NetMessageExists()) {
            if (NetSessionLost()) return 5;
            NetPlayerCreated();
            NetPlayerDestroyed();
            NetGameNowHosting();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const int from = NetMessagePlayerFrom();
        if (leader == 0) {
            if (NetMessageType() == 3 && NetMessageString() == "leader") leader = from;
            continue;
        }
        if (from == leader && NetMessageType() == 1 && NetMessageInteger() < 0) {
            switch (NetMessageInteger()) {
            case -1:
                FreeNetGame();
                return 0;
            case -2:
                SendNetMessageInteger(0, 77, 1);
                break;
            case -3:
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(3 * platform::net::GetSettings().peerTimeoutMs));
                SendNetMessageInteger(leader, 333, 1);
                break;
            default:
                break;
            }
            continue;
        }
        EchoTo(leader, from == leader);
    }
    return 4;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    setenv("ORVEL_BACKEND", "headless", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!core::EngineStart()) return 2;
    if (std::strcmp(argv[1], "find") == 0) {
        platform::net::GetSettings().port = uint16_t(std::atoi(argv[2]));
        bool joined = false;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!joined && Clock::now() < deadline) {
            SetNetConnections(1);
            PerformChecklistForNetSessions();
            if (ChecklistQuantity() > 0 && ChecklistString(1).rfind("peer game", 0) == 0) {
                JoinNetGame(1, "finder");
                joined = NetSessionExists() == 1;
            }
        }
        FreeNetGame();
        core::CloseEngine();
        return joined ? 0 : 3;
    }
    const std::string address = std::string("127.0.0.1:") + argv[2];
    SetNetConnections(1, address.c_str());
    if (std::strcmp(argv[1], "host") == 0) CreateNetGame("peer game", "host player", 8, std::atoi(argv[3]));
    else JoinNetGame(1, argv[3]);
    const int status = NetSessionExists() ? Echo() : 3;
    core::CloseEngine();
    return status;
}
