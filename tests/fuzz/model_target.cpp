// Fuzz target of the model importer and the text X writer. The first byte of
// an input picks what the rest is: a model file of one of the importer's
// formats (written to the scratch folder under that extension and imported),
// or an object stream handed to the X writer. Whatever the file, an import
// either fails with a reason or gives a stream that reads back whole.

#include <algorithm>

#include "fuzz/target.hpp"
#include "model/model_fixtures.hpp"
#include "model/stream_summary.hpp"
#include "platform/model/model.hpp"

namespace orvel::fuzz {
namespace {

// Kinds of input by first byte; the last is an object stream.
constexpr const char* kExtensions[] = {"x", "obj", "3ds", "gltf", "glb", "dae", "ply", "stl", "md2", "md3", "mdl", "fbx"};
constexpr int kFormats = sizeof kExtensions / sizeof kExtensions[0];
constexpr int kStream = kFormats;

// Small limits, so that a forged count fails fast rather than allocating.
model::ImportLimits Limits() {
    model::ImportLimits limits;
    limits.vertices = 200'000;
    limits.indices = 600'000;
    limits.keys = 100'000;
    limits.bytes = 16u << 20;
    limits.milliseconds = 5'000;   // a parser caught in a loop is stopped sooner
    return limits;
}

bool ModelOne(const uint8_t* data, size_t size) {
    if (size < 1) return true;
    const int kind = data[0] % (kFormats + 1);
    const std::string x = ScratchFolder() + "/written.x";
    if (kind == kStream) {
        std::string reason;
        if (!model::ExportTextX(data + 1, size - 1, x.c_str(), &reason)) return !reason.empty();
        return true;
    }
    const std::string path = ScratchFolder() + "/input." + kExtensions[kind];
    if (!WriteBytes(path, data + 1, size - 1)) return false;
    std::vector<uint8_t> stream;
    std::string reason;
    if (!model::ImportModel(path.c_str(), &stream, &reason, Limits())) return !reason.empty() && stream.empty();
    if (!test::Summarise(stream).ok) return false;
    // What was imported can be written out again (or is refused with a reason).
    if (!model::ExportTextX(stream.data(), stream.size(), x.c_str(), &reason)) return !reason.empty();
    return true;
}

Bytes Tagged(int kind, const std::vector<uint8_t>& file) {
    Bytes b(file.size() + 1);
    b[0] = static_cast<uint8_t>(kind);
    std::copy(file.begin(), file.end(), b.begin() + 1);
    return b;
}

std::vector<std::pair<std::string, Bytes>> ModelSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto kindOf = [](const std::string& extension) {
        for (int k = 0; k < kFormats; ++k)
            if (extension == kExtensions[k]) return k;
        return -1;
    };
    for (const auto& format : test::SceneFormats()) {
        const std::string path = ScratchFolder() + "/seed." + format.extension;
        // glTF's buffers live in a second file; the self-contained forms are seeds.
        if (std::string(format.extension) == "gltf" || !test::WriteScene(format, path)) continue;
        seeds.emplace_back(format.extension, Tagged(kindOf(format.extension), test::ReadBytes(path)));
    }
    seeds.emplace_back("md2", Tagged(kindOf("md2"), test::Md2Bytes()));
    seeds.emplace_back("md3", Tagged(kindOf("md3"), test::Md3Bytes()));
    seeds.emplace_back("mdl", Tagged(kindOf("mdl"), test::MdlBytes()));
    // An object stream (what the importer made of the X seed), for the writer.
    std::vector<uint8_t> stream;
    std::string reason;
    const std::string x = ScratchFolder() + "/seed.x";
    if (model::ImportModel(x.c_str(), &stream, &reason)) seeds.emplace_back("stream", Tagged(kStream, stream));
    // Seeds must import as they are (an empty seed is reported as bad).
    for (auto& [name, bytes] : seeds) {
        if (bytes[0] == kStream) continue;
        const std::string path = ScratchFolder() + "/check." + kExtensions[bytes[0]];
        std::vector<uint8_t> out;
        if (!WriteBytes(path, bytes.data() + 1, bytes.size() - 1) || !model::ImportModel(path.c_str(), &out, &reason))
            bytes.clear();
    }
    return seeds;
}

}  // namespace

const Target kTarget = {"model", nullptr, &ModelOne, &ModelSeeds};

}  // namespace orvel::fuzz
