// Inputs of the replay programs: the kept corpus, and deterministic damage
// (a small generator and the mutations a hostile file goes through: bit
// flips, truncations, forged 32-bit fields, random runs, spliced and dropped
// runs).
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace orvel::fuzz {

using Bytes = std::vector<uint8_t>;

// A small deterministic generator (xorshift), so failures reproduce.
struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 11);
    }
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

inline Bytes Mutate(const Bytes& seed, Random& rng) {
    Bytes b = seed;
    const uint32_t kind = rng.Below(6);
    const uint32_t size = static_cast<uint32_t>(b.size());
    switch (kind) {
    case 0:  // flip bits
        for (uint32_t i = 0, n = 1 + rng.Below(8); i < n && size; ++i) b[rng.Below(size)] ^= static_cast<uint8_t>(1u << rng.Below(8));
        break;
    case 1:  // truncate
        b.resize(rng.Below(size + 1));
        break;
    case 2: {  // forge a 32-bit header field
        static const uint32_t values[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x2000, 0x2001, 0xFFFF, 0x10000};
        if (size >= 4) {
            const uint32_t at = rng.Below(std::min<uint32_t>(size - 3, 160));
            const uint32_t v = values[rng.Below(sizeof(values) / sizeof(values[0]))];
            const bool bigEndian = rng.Below(2) != 0;   // some formats store fields big-endian
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
        }
        break;
    }
    case 3:  // random bytes over a run
        for (uint32_t i = 0, at = rng.Below(size + 1), n = rng.Below(64); i < n && at + i < size; ++i)
            b[at + i] = static_cast<uint8_t>(rng.Next());
        break;
    case 4: {  // splice: repeat a chunk somewhere else
        if (size > 8) {
            const uint32_t from = rng.Below(size), length = rng.Below(std::min<uint32_t>(size - from, 256));
            const Bytes chunk(b.begin() + from, b.begin() + from + length);
            b.insert(b.begin() + rng.Below(size), chunk.begin(), chunk.end());
        }
        break;
    }
    default:  // drop a run
        if (size > 1) {
            const uint32_t at = rng.Below(size), length = rng.Below(std::min<uint32_t>(size - at, 64) + 1);
            b.erase(b.begin() + at, b.begin() + at + length);
        }
        break;
    }
    return b;
}

// Every file of a kept corpus folder, as (path, bytes); none when the folder
// does not exist.
inline std::vector<std::pair<std::string, Bytes>> CorpusFiles(const std::string& folder) {
    std::vector<std::pair<std::string, Bytes>> files;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream f(entry.path(), std::ios::binary);
        files.push_back({entry.path().string(), Bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()}});
    }
    return files;
}

}  // namespace orvel::fuzz
