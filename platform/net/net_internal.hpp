// Orvel platform — what the session service's files share.
#pragma once

#include <enet/enet.h>

#include <string>
#include <vector>

#include "platform/net/net.hpp"

namespace orvel::platform::net {

// Initialise the transport once per process; false when it cannot start.
bool EnsureEnet();
// "host", "host:port", "[host]:port": the host part and the port (port is
// left alone when the address names none). False when the port is not a
// number from 1 to 65535.
bool SplitAddress(const std::string& address, uint16_t& port, std::string& host);
// Resolve an address, with defaultPort when it names none.
bool ResolveAddress(const std::string& address, uint16_t defaultPort, ENetAddress& out);
// Ask the address ("" : every local network and this machine) for sessions
// of the application and collect the answers for settings.enumerateWaitMs.
std::vector<SessionInfo> EnumerateSessions(const Guid& app, const std::string& address,
                                           const Settings& settings);

}  // namespace orvel::platform::net
