// Orvel multiplayer — state shared by the library's files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/core.hpp"
#include "platform/net/net.hpp"

namespace orvel::multiplayer {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr int kMaxConnections = 64;
constexpr int kMaxLocalPlayers = 255;      // local numbers 1 to 255
constexpr std::size_t kDisplayTextMax = 255;
// Warning passed to the core for every failure of the session service.
constexpr uint32_t kWarnNet = 8500;

// Runtime errors.
constexpr uint32_t kErrMaxPlayers = 8507, kErrPlayerName = 8508, kErrGameName = 8509,
                   kErrConnection = 8510, kErrSession = 8511, kErrPlayerNumber = 8512;

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct ConnectionEntry {
    std::string name;
    platform::net::Provider provider;
    bool usable;                           // the provider initialised
};

// The network object: made on first need, freed by FreeNetGame.
struct Network {
    std::unique_ptr<platform::net::Session> session;
    std::vector<ConnectionEntry> connections;      // at most kMaxConnections
    int connection = -1;                            // selected index, -1 none usable
    std::vector<platform::net::SessionInfo> sessions;   // last enumeration
    int sessionIndex = 0;
    uint32_t ownId = 0;                             // this program's player id (0 none)
};

struct CurrentMessage {
    bool exists = false;
    int32_t type = 0;
    uint32_t from = 0, to = 0;                      // session player ids
    uint32_t bits = 0;                              // integer or float bits
    std::vector<uint8_t> data;                      // string or block payload
};

struct MultiplayerState {
    CoreData* coreData = nullptr;
    ErrorRecord* errorRecord = nullptr;
    std::unique_ptr<Network> net;
    int state = 0;                                  // 0 none, 1 hosting, 2 joined
    uint32_t table[kMaxLocalPlayers + 1] = {};      // local number -> player id
    // Event flags.
    bool sessionLost = false;
    uint32_t playerCreated = 0, playerDestroyed = 0;   // player ids
    bool nowHosting = false;
    platform::net::EventQueue incoming;             // messages taken from the session
    CurrentMessage current;
    uint64_t droppedBodies = 0;                     // bodies that failed their check
};

extern MultiplayerState gMp;

//------------------------------------------------------------------------------
// Internal routines
//------------------------------------------------------------------------------
// Make the network object with the automatic connection if there is none.
Network& EnsureNetwork();
void FreeNetwork();
// The local number of a player id (a new one takes the lowest free number);
// -1 when all are used.
int LocalNumber(uint32_t id);
// Move what the session received into the queue and the event flags,
// stopping after a session event.
void Drain();

}  // namespace orvel::multiplayer
