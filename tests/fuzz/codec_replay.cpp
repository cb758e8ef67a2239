// Replays damaged picture files through the picture readers: every file of
// a corpus folder, then deterministic mutations (bit flips, truncations,
// forged header fields, spliced bytes) of seed files of every format the
// codec reads. Run as a test, under the sanitizers in CI; it fails on a
// crash, a sanitizer report or a broken invariant.
//
//   fuzz_codec_replay [corpus folder] [mutations per seed]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/codec_target.hpp"
#include "fuzz/mutate.hpp"
#include "platform/codec/codec.hpp"

namespace {

using orvel::fuzz::Bytes;
using orvel::fuzz::Mutate;
using orvel::fuzz::Random;

Bytes Encode(orvel::codec::FileFormat format, orvel::gfx::Format pixelFormat) {
    auto* s = new orvel::gfx::Surface(37, 23, pixelFormat, 0, orvel::gfx::POOL_SYSTEMMEM);
    orvel::codec::Picture p;
    p.width = 37;
    p.height = 23;
    for (uint32_t y = 0; y < 23; ++y)
        for (uint32_t x = 0; x < 37; ++x) p.pixels.push_back(((x * 7) << 24) | ((x * 6) << 16) | ((y * 11) << 8) | (x ^ y));
    Bytes out;
    if (orvel::codec::WriteSurface(s, nullptr, p) == orvel::gfx::kOk) orvel::codec::EncodeSurface(format, s, nullptr, out);
    s->Release();
    return out;
}

// A DXT1 cube map of 4x4 faces with two levels each.
Bytes Cube() {
    auto* s = new orvel::gfx::Surface(4, 4, orvel::gfx::FMT_DXT1, 0, orvel::gfx::POOL_SYSTEMMEM);
    Bytes out;
    orvel::codec::EncodeDds(s, out);
    s->Release();
    if (out.size() < 128) return {};
    out[4 + 4 + 2] |= 0x02;    // flags: mip count
    out[4 + 24] = 2;           // two levels
    out[4 + 108 + 1] = 0xFE;   // caps2: cube map, all faces
    const Bytes level0(out.begin() + 128, out.end());
    out.resize(128);
    for (int face = 0; face < 6; ++face) {
        out.insert(out.end(), level0.begin(), level0.end());
        out.insert(out.end(), level0.begin(), level0.end());   // 2x2 level: one block too
    }
    return out;
}

bool Run(const Bytes& b, const std::string& what) {
    if (orvel::fuzz::CodecOne(b.data(), b.size())) return true;
    std::fprintf(stderr, "invariant broken: %s (%zu bytes)\n", what.c_str(), b.size());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using orvel::codec::FileFormat;
    namespace gfx = orvel::gfx;
    int failures = 0, runs = 0;

    if (argc > 1) {
        for (const auto& [path, b] : orvel::fuzz::CorpusFiles(argv[1])) {
            failures += !Run(b, path);
            ++runs;
        }
    }

    const std::vector<std::pair<const char*, Bytes>> seeds = {
        {"bmp", Encode(FileFormat::kBmp, gfx::FMT_A8R8G8B8)},
        {"png", Encode(FileFormat::kPng, gfx::FMT_A8R8G8B8)},
        {"jpg", Encode(FileFormat::kJpg, gfx::FMT_A8R8G8B8)},
        {"tga", Encode(FileFormat::kTga, gfx::FMT_A8R8G8B8)},
        {"dds argb", Encode(FileFormat::kDds, gfx::FMT_A8R8G8B8)},
        {"dds 565", Encode(FileFormat::kDds, gfx::FMT_R5G6B5)},
        {"dds rgb", Encode(FileFormat::kDds, gfx::FMT_R8G8B8)},
        {"dds l8", Encode(FileFormat::kDds, gfx::FMT_L8)},
        {"dds dxt1", Encode(FileFormat::kDds, gfx::FMT_DXT1)},
        {"dds dxt3", Encode(FileFormat::kDds, gfx::FMT_DXT3)},
        {"dds dxt5", Encode(FileFormat::kDds, gfx::FMT_DXT5)},
        {"dds cube", Cube()},
    };
    const int mutations = argc > 2 ? std::atoi(argv[2]) : 5000;
    Random rng;
    for (const auto& [name, seed] : seeds) {
        // Every seed must read as it is, or the mutations test nothing.
        orvel::codec::Picture p;
        if (seed.empty() || !orvel::codec::DecodeMemory(seed.data(), seed.size(), &p)) {
            std::fprintf(stderr, "seed %s does not decode\n", name);
            ++failures;
            continue;
        }
        failures += !Run(seed, name);
        for (int i = 0; i < mutations; ++i) {
            failures += !Run(Mutate(seed, rng), std::string(name) + " mutation " + std::to_string(i));
            ++runs;
        }
    }
    std::printf("codec replay: %d inputs, %d failures\n", runs, failures);
    return failures == 0 ? 0 : 1;
}
