// Orvel multiplayer — connections, sessions, players and the local player
// numbers.
//
// The network object (the session service, the connection list and the last
// session list) is made on the first command that needs it and lives until
// FreeNetGame. One session at a time: hosting or joining is refused while
// one exists. Failures of the session service go to the core's warning
// routine and are otherwise silent.

#include <cstdio>
#include <cstring>

#include "multiplayer/multiplayer_internal.hpp"

#include <orvel/multiplayer.hpp>

namespace orvel::multiplayer {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
MultiplayerState gMp;

namespace {

// Every program built on the engine carries this id, so that it finds the
// sessions of other such programs and no one else's.
constexpr platform::net::Guid kApplicationId = {0x5d, 0x1c, 0x4a, 0x0e, 0x93, 0x27, 0x4f, 0x61,
                                                0xb8, 0x02, 0x7e, 0xc4, 0x31, 0x9a, 0x55, 0xd0};

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
bool Constructor() {
    // Only the current message is reset when the library starts. The network object is made later,
    // on first use.
    gMp.current = CurrentMessage{};
    return true;
}

// Leaving any session and dropping the network and queued messages happens through the same path
// as the command.
void Destructor() { FreeNetGame(); }

void SetErrorHandler(ErrorRecord* record) { gMp.errorRecord = record; }

void PassCoreData(CoreData* record) { gMp.coreData = record; }

}  // namespace

// The two trailing entries are left null.
extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, nullptr,
};

//------------------------------------------------------------------------------
// Internal routines
//------------------------------------------------------------------------------
namespace {

// Select a connection and find its sessions. False when the connection
// cannot be used.
bool SelectConnection(Network& net, int index, const char* address) {
    // The list is cleared first, so a failed selection leaves no stale sessions behind.
    net.sessions.clear();
    if (index < 0 || index >= int(net.connections.size()) || !net.connections[index].usable ||
        !platform::net::InitialiseConnection(net.connections[index].provider)) {
        // On failure, connection -1 and a reset session leave the network with nothing to host or
        // join on. Later commands then end in the network warning.
        net.connection = -1;
        net.session.reset();
        core::Warning(kWarnNet);
        return false;
    }
    net.connection = index;
    net.session = std::make_unique<platform::net::Session>(kApplicationId);
    net.session->SetAddress(address ? address : "");
    // Sessions are enumerated once, here. PerformChecklistForNetSessions only reports this list.
    net.sessions = net.session->Enumerate();
    return true;
}

// The automatic choice: the last IPX connection, else the first TCP/IP
// one, else the first.
int AutomaticConnection(const Network& net) {
    // Each usable IPX entry overwrites chosen, so the last one wins. A TCP/IP entry is taken only
    // while nothing has been chosen, so only the first counts. With no usable entry, 0 is
    // returned, and SelectConnection then fails on an unusable entry 0.
    int chosen = -1;
    bool tcpSeen = false;
    for (int i = 0; i < int(net.connections.size()); ++i) {
        const ConnectionEntry& c = net.connections[i];
        if (!c.usable) continue;
        if (c.provider == platform::net::Provider::kIpx) chosen = i;
        else if (c.provider == platform::net::Provider::kTcpIp && chosen < 0 && !tcpSeen) {
            chosen = i;
            tcpSeen = true;
        }
    }
    return chosen < 0 ? 0 : chosen;
}

Network& MakeNetwork() {
    // Assigning a new network destroys any previous one and its session.
    gMp.net = std::make_unique<Network>();
    for (const auto& c : platform::net::Connections()) {
        // At most kMaxConnections entries are kept. Each entry's usable flag is fixed by the
        // initialisation attempt made here.
        if (int(gMp.net->connections.size()) == kMaxConnections) break;
        gMp.net->connections.push_back({c.name, c.provider, platform::net::InitialiseConnection(c.provider)});
    }
    // The state and event flags are reset because the new network has no session yet.
    gMp.state = 0;
    gMp.sessionLost = gMp.nowHosting = false;
    gMp.playerCreated = gMp.playerDestroyed = 0;
    return *gMp.net;
}

void ClearTable() { std::memset(gMp.table, 0, sizeof gMp.table); }

// The session after a host or join.
platform::net::Session* Session() { return gMp.net ? gMp.net->session.get() : nullptr; }

}  // namespace

Network& EnsureNetwork() {
    if (gMp.net) return *gMp.net;
    Network& net = MakeNetwork();
    // A failed automatic selection only warns. The network still exists, so later calls do not
    // retry the automatic choice.
    SelectConnection(net, AutomaticConnection(net), "");
    return net;
}

void FreeNetwork() {
    // The network is released before the queue and state are cleared.
    gMp.net.reset();   // leaves the session
    gMp.incoming.Clear();
    gMp.state = 0;
    gMp.sessionLost = gMp.nowHosting = false;
    gMp.playerCreated = gMp.playerDestroyed = 0;
}

// The local number of a session id comes from a linear scan of entries 1 to kMaxLocalPlayers. A
// known id keeps its number. An unknown id takes the lowest empty entry, and -1 means the table is
// full. For example, with entries 1 and 3 filled, a new id gets 2.
int LocalNumber(uint32_t id) {
    int free = -1;
    for (int n = 1; n <= kMaxLocalPlayers; ++n) {
        if (gMp.table[n] == id) return n;
        if (free < 0 && gMp.table[n] == 0) free = n;
    }
    if (free > 0) gMp.table[free] = id;
    return free;
}

}  // namespace orvel::multiplayer

namespace orvel {

using multiplayer::gMp;
using namespace multiplayer;

//------------------------------------------------------------------------------
// Connections and sessions
//------------------------------------------------------------------------------
void PerformChecklistForNetConnections() {
    Network& net = gMp.net ? *gMp.net : multiplayer::EnsureNetwork();
    core::ChecklistClear();
    // Every connection is listed, usable or not. Checklist entry k corresponds to connection
    // number k in SetNetConnections.
    for (const auto& c : net.connections) core::ChecklistAdd(c.name.c_str());
    CoreData* cd = core::GetCoreData();
    cd->checklistHasEntries = 1;
    cd->checklistHasValues = 0;
    cd->checklistHasStrings = 1;
}

void SetNetConnections(int connection, StringArg address) {
    // A number within 1 to kMaxConnections but beyond the found connections passes this check.
    // SelectConnection then ends it with the warning.
    if (connection < 1 || connection > kMaxConnections) {
        core::SetError(kErrConnection);
        return;
    }
    if (gMp.state != 0) {
        core::Warning(kWarnNet);
        return;
    }
    // Choosing a connection reuses an existing network without running the automatic choice.
    Network& net = gMp.net ? *gMp.net : multiplayer::MakeNetwork();
    SelectConnection(net, connection - 1, address);
}

void SetNetConnections(int connection) { SetNetConnections(connection, ""); }

void PerformChecklistForNetSessions() {
    // The sessions found when the connection was chosen (SetNetConnections
    // looks again): a query waits for answers, which a program that asks
    // every frame could not afford.
    Network& net = multiplayer::EnsureNetwork();
    core::ChecklistClear();
    char text[kDisplayTextMax + 1];
    for (const auto& s : net.sessions) {
        // Names too long for kDisplayTextMax are cut by snprintf. The player counts are also
        // passed as the entry's values.
        std::snprintf(text, sizeof text, "%s (%d/%d)", s.name.c_str(), int(s.currentPlayers), int(s.maxPlayers));
        core::ChecklistAdd(text, int(s.currentPlayers), int(s.maxPlayers));
    }
    CoreData* cd = core::GetCoreData();
    cd->checklistHasEntries = 1;
    cd->checklistHasValues = 1;
    cd->checklistHasStrings = 1;
}

void CreateNetGame(StringArg gameName, StringArg playerName, int maxPlayers, int mode) {
    // Null names return silently before any network is made. Empty names raise their errors only
    // after EnsureNetwork.
    if (gMp.state != 0 || !gameName || !playerName) return;
    Network& net = multiplayer::EnsureNetwork();
    if (!*gameName) return core::SetError(kErrGameName);
    if (!*playerName) return core::SetError(kErrPlayerName);
    if (maxPlayers < 2 || maxPlayers > 255) return core::SetError(kErrMaxPlayers);
    // Mode 1 asks for migration and 2 for client-server. Any other value gives a peer session.
    const int sessionMode = mode == 1 ? platform::net::kModeMigrate
                          : mode == 2 ? platform::net::kModeClientServer : platform::net::kModePeer;
    if (!net.session || !net.session->Host(gameName.c_str(), uint32_t(maxPlayers), sessionMode)) {
        return core::Warning(kWarnNet);
    }
    net.ownId = net.session->CreatePlayer(playerName.c_str(), true);
    // Without a player the hosted session is left. State stays 0, so a retry is possible.
    if (!net.ownId) {
        net.session->Leave();
        return core::Warning(kWarnNet);
    }
    gMp.state = 1;
    multiplayer::ClearTable();
}

void CreateNetGame(StringArg gameName, StringArg playerName, int maxPlayers) {
    CreateNetGame(gameName, playerName, maxPlayers, 1);
}

void JoinNetGame(int session, StringArg playerName) {
    if (gMp.state != 0) return;
    if (!playerName) return core::SetError(kErrPlayerName);
    int index = session - 1;
    if (!gMp.net) {
        multiplayer::EnsureNetwork();
        // Without a network the given number is ignored and the first session is tried.
        index = 0;
    }
    Network& net = *gMp.net;
    if (index > 255) return core::SetError(kErrSession);
    if (!*playerName) return core::SetError(kErrPlayerName);
    if (!net.session) return core::Warning(kWarnNet);
    // The session list is enumerated again just before joining. A number read from an earlier
    // checklist may now name a different session.
    net.sessions = net.session->Enumerate();
    if (index < 0 || index >= int(net.sessions.size()) || !net.session->Join(net.sessions[index])) {
        return core::Warning(kWarnNet);
    }
    net.sessionIndex = index;
    net.ownId = net.session->CreatePlayer(playerName.c_str(), false);
    if (!net.ownId) {
        net.session->Leave();
        return core::Warning(kWarnNet);
    }
    gMp.state = 2;
    multiplayer::ClearTable();
}

int DefaultNetGame(StringArg gameName, StringArg playerName, int maxPlayers, int mode) {
    // Joining the first session is tried first. Only when that leaves state 0 is a new session
    // hosted.
    JoinNetGame(1, playerName);
    if (gMp.state == 0) {
        CreateNetGame(gameName, playerName, maxPlayers, mode);
    } else {
        // Other players get local numbers in the order the session lists them, before the caller's
        // own player.
        for (const auto& p : gMp.net->session->Players())
            if (p.id != gMp.net->ownId) multiplayer::LocalNumber(p.id);
    }
    if (gMp.state == 0) return 0;
    const int own = multiplayer::LocalNumber(gMp.net->ownId);
    return own > 0 ? own : 0;
}

void FreeNetGame() {
    gMp.current = CurrentMessage{};
    multiplayer::FreeNetwork();
}

void CloseNetGame() {
    // FreeNetGame also resets the state, so both orders leave no session.
    gMp.state = 0;
    multiplayer::ClearTable();
    FreeNetGame();
}

//------------------------------------------------------------------------------
// Players
//------------------------------------------------------------------------------
void PerformChecklistForNetPlayers() {
    core::ChecklistClear();
    // The checklist flags are set before the early return, so a missing session still gives a
    // typed, empty checklist.
    CoreData* cd = core::GetCoreData();
    cd->checklistHasEntries = 1;
    cd->checklistHasValues = 1;
    cd->checklistHasStrings = 1;
    platform::net::Session* s = multiplayer::Session();
    if (gMp.state == 0 || !s) return;
    bool listed[kMaxLocalPlayers + 1] = {};
    int count = 0;
    for (const auto& p : s->Players()) {
        // At most kMaxLocalPlayers players are listed and numbered.
        if (count++ == kMaxLocalPlayers) break;
        const int n = multiplayer::LocalNumber(p.id);
        if (n > 0) listed[n] = true;
        // The values are the local number, the session id, 1 for a player made on this machine and
        // 1 for the server player.
        core::ChecklistAdd(p.name.c_str(), n, int(p.id), p.local ? 1 : 0,
                           p.id == platform::net::kServerPlayerId ? 1 : 0);
    }
    cd->checklistHasEntries = 1;
    cd->checklistHasValues = 1;
    cd->checklistHasStrings = 1;
    // Table entries of players absent from the session list are emptied, so their numbers can be
    // reused.
    for (int n = 1; n <= kMaxLocalPlayers; ++n)
        if (!listed[n]) gMp.table[n] = 0;
}

int CreateNetPlayer(StringArg name) {
    platform::net::Session* s = multiplayer::Session();
    if (gMp.state == 0 || !s) {
        core::Warning(kWarnNet);
        return 0;
    }
    // The new player is not marked as the machine's own player, which stays net.ownId.
    const uint32_t id = s->CreatePlayer(name ? name.c_str() : "", false);
    if (!id) {
        core::Warning(kWarnNet);
        return 0;
    }
    const int n = multiplayer::LocalNumber(id);
    return n > 0 ? n : 0;
}

void FreeNetPlayer(int player) {
    platform::net::Session* s = multiplayer::Session();
    if (gMp.state == 0 || !s) return core::Warning(kWarnNet);
    if (player < 1 || player > 256) return core::SetError(kErrPlayerNumber);
    // Number 256 passes the range check but names no table entry.
    const uint32_t id = player <= kMaxLocalPlayers ? gMp.table[player] : 0;
    // The server player's id is never destroyed.
    if (id == 0 || id == platform::net::kServerPlayerId || !s->DestroyPlayer(id)) {
        return core::Warning(kWarnNet);
    }
    gMp.table[player] = 0;
}

//------------------------------------------------------------------------------
// Session events
//------------------------------------------------------------------------------
int NetSessionExists() { return gMp.state != 0 ? 1 : 0; }

// Reading clears the flag, so each lost session is reported once.
int NetSessionLost() {
    multiplayer::Drain();
    const bool lost = gMp.sessionLost;
    gMp.sessionLost = false;
    return lost ? 1 : 0;
}

int NetPlayerCreated() {
    multiplayer::Drain();
    const uint32_t id = gMp.playerCreated;
    gMp.playerCreated = 0;
    const int n = id ? multiplayer::LocalNumber(id) : 0;
    return n > 0 ? n : 0;
}

int NetPlayerDestroyed() {
    multiplayer::Drain();
    const uint32_t id = gMp.playerDestroyed;
    gMp.playerDestroyed = 0;
    const int n = id ? multiplayer::LocalNumber(id) : 0;
    return n > 0 ? n : 0;
}

int NetGameNowHosting() {
    multiplayer::Drain();
    const bool now = gMp.nowHosting;
    gMp.nowHosting = false;
    return now ? 1 : 0;
}

// Always 0; no buffer size is tracked.
int NetBufferSize() { return 0; }

}  // namespace orvel
