// Replays damaged inputs through one fuzz target: every file of a corpus
// folder, then deterministic mutations of the target's seed inputs. Run as a
// test, under the sanitizers in CI; it fails on a crash, a sanitizer report
// or a broken invariant.
//
//   fuzz_<name>_replay [corpus folder] [mutations per seed]
//   fuzz_<name>_replay --write-seeds <folder>    (a starting corpus for libFuzzer)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/target.hpp"

namespace {

using orvel::fuzz::Bytes;
using orvel::fuzz::kTarget;

bool Run(const Bytes& b, const std::string& what) {
    if (kTarget.one(b.data(), b.size())) return true;
    std::fprintf(stderr, "%s: invariant broken: %s (%zu bytes)\n", kTarget.name, what.c_str(), b.size());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (kTarget.setUp) kTarget.setUp();
    const auto seeds = kTarget.seeds();

    if (argc > 2 && std::strcmp(argv[1], "--write-seeds") == 0) {
        std::filesystem::create_directories(argv[2]);
        for (const auto& [name, seed] : seeds)
            if (!orvel::fuzz::WriteBytes(std::string(argv[2]) + "/seed-" + name, seed.data(), seed.size())) return 1;
        return 0;
    }

    int failures = 0, runs = 0;
    if (argc > 1) {
        for (const auto& [path, b] : orvel::fuzz::CorpusFiles(argv[1])) {
            failures += !Run(b, path);
            ++runs;
        }
    }
    const int mutations = argc > 2 ? std::atoi(argv[2]) : 500;
    orvel::fuzz::Random rng;
    for (const auto& [name, seed] : seeds) {
        // Every seed must pass as it is, or the mutations test nothing.
        if (seed.empty() || !Run(seed, "seed " + name)) {
            std::fprintf(stderr, "%s: seed %s is not accepted\n", kTarget.name, name.c_str());
            ++failures;
            continue;
        }
        for (int i = 0; i < mutations; ++i) {
            failures += !Run(orvel::fuzz::Mutate(seed, rng), name + " mutation " + std::to_string(i));
            ++runs;
        }
    }
    std::printf("%s replay: %d inputs, %d failures\n", kTarget.name, runs, failures);
    return failures == 0 ? 0 : 1;
}
