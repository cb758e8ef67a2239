// Orvel platform — the registry: keys named by "\"-separated paths, each
// holding named 32-bit number and string values.
//
// The local-machine root is a store owned by the engine: one text file,
// <config>/orvel/local-machine.registry, where <config> is $XDG_CONFIG_HOME
// (when it is an absolute path) or ~/.config. Key paths and value names
// compare without regard to ASCII case and keep the case they were first
// written with; empty path parts are ignored ("a\\b\" is "a\b").
//
// Every write reads the store, changes it and writes a new file that then
// replaces the old one (written out to the disk first), all under a lock on
// a lock file beside it, so two programs writing at once lose nothing and a
// power cut leaves the old or the new store, never a mix. A store file that
// cannot be read as a store is moved aside (never overwritten) to
// <file>.damaged-<date>-<time>[-n], a line on standard error says so, and
// the store starts empty.
#pragma once

#include <cstdint>
#include <string>

namespace orvel::platform {

struct RegistryValue {
    enum class Type { Number, String };
    Type type = Type::Number;
    uint32_t number = 0;     // Number values
    std::string text;        // String values (no zero bytes)
};

// The store file of the local-machine root.
std::string RegistryStorePath();

// Write a value, making the key path as needed. False when the store could
// not be written (the old store is then unchanged).
bool RegistryWrite(const std::string& keyPath, const std::string& name, const RegistryValue& value);

// Read a value; false when the key or the value does not exist or the store
// cannot be read.
bool RegistryRead(const std::string& keyPath, const std::string& name, RegistryValue& out);

}  // namespace orvel::platform
