// What the replay programs of the network readers and the picture readers
// share besides the inputs (fuzz/mutate.hpp): running one input through a
// target and replaying a corpus folder.
#pragma once

#include <cstdio>
#include <string>

#include "fuzz/mutate.hpp"

namespace orvel::fuzz {

// A fuzz target: false when an invariant broke.
using Target = bool (*)(const uint8_t* data, size_t size);

// One input; false (and a line on standard error) when the target failed.
inline bool RunOne(Target target, const Bytes& b, const std::string& what) {
    if (target(b.data(), b.size())) return true;
    std::fprintf(stderr, "invariant broken: %s (%zu bytes)\n", what.c_str(), b.size());
    return false;
}

// Every file of a folder (none when it is not one); adds to runs, returns
// the failures.
inline int ReplayFolder(Target target, const char* folder, int& runs) {
    int failures = 0;
    if (!folder) return 0;
    for (const auto& [path, bytes] : CorpusFiles(folder)) {
        failures += !RunOne(target, bytes, path);
        ++runs;
    }
    return failures;
}

}  // namespace orvel::fuzz
