// One fuzz target of the engine's parsers: what it sets up once, what it
// does with one input, and the seed inputs (good files of its format) that
// the replay program damages. Each <name>_target.cpp defines kTarget; the
// replay program (replay_main.cpp) and the libFuzzer entry
// (libfuzzer_main.cpp) run it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/mutate.hpp"

namespace orvel::fuzz {

struct Target {
    const char* name;
    // Once, before the first input (may be null).
    void (*setUp)();
    // One input; false when an invariant of the parser broke (crashes and
    // sanitizer reports end the program by themselves).
    bool (*one)(const uint8_t* data, size_t size);
    // Seed inputs, each with a name; every seed must be accepted as it is.
    std::vector<std::pair<std::string, Bytes>> (*seeds)();
};

extern const Target kTarget;

// A folder of the system's temporary folder made for this process on first
// use, removed when the process ends.
const std::string& ScratchFolder();

// Write bytes to a file (true when all were written).
bool WriteBytes(const std::string& path, const uint8_t* data, size_t size);

}  // namespace orvel::fuzz
