// Orvel platform — named memory areas shared with other processes (POSIX
// shared memory).
//
// An area is known by a name the program chooses. The name is encoded into
// a shared-memory object of the engine's own namespace, per user:
//   /orvel-area.<user id>.<name>
// where every byte of the name outside A-Z a-z 0-9 '-' '_' is written as %XX,
// so no name can reach another object or a path. Objects are readable and
// writable by their owner only, and an object of that name owned by another
// user is refused. An area lives until it is removed or the machine restarts.
#pragma once

#include <cstddef>
#include <string>

namespace orvel::platform {

// Map size bytes of the named area, creating the area (zero-filled) when it
// does not exist; null when the name is empty or too long or the area cannot
// be opened. writable = false maps it for reading only.
void* MapSharedArea(const std::string& name, std::size_t size, bool writable);
void UnmapSharedArea(void* area, std::size_t size);
// Remove the name; processes that have the area mapped keep it.
bool RemoveSharedArea(const std::string& name);

}  // namespace orvel::platform
