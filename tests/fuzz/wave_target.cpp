// Fuzz target of the wave reader and its conversion of compressed and float
// data to 16-bit PCM. The input is read as a wave linked into the program,
// so no file is written per input.

#include "fuzz/sound_files.hpp"
#include "fuzz/target.hpp"
#include "platform/audio/audio.hpp"

namespace orvel::fuzz {
namespace {

namespace audio = platform::audio;

constexpr const char* kName = "fuzz-input.wav";   // no such file: the resource is read

bool WaveOne(const uint8_t* data, size_t size) {
    audio::RegisterResource(kName, "WAVE", data, size);
    bool ok = true;
    audio::WaveReader reader;
    if (reader.Open(kName)) {
        // Never more sample data than the bytes present.
        ok = reader.DataSize() <= size;
        if (ok && reader.Format().formatTag != 1 && reader.ConvertToPcm()) {
            // Decoded PCM: 16-bit, and no more than the densest format makes
            // of the bytes it came from (GSM: 65 bytes to 640).
            ok = reader.Format().formatTag == 1 && reader.Format().bitsPerSample == 16 &&
                 reader.DataSize() <= 16 * size + 65536;
        }
        std::vector<uint8_t> out(4096);
        for (uint32_t at = 0; ok && at < reader.DataSize();) {
            const uint32_t got = reader.Read(at, out.data(), static_cast<uint32_t>(out.size()));
            if (got == 0) break;
            at += got;
        }
    }
    audio::UnregisterResource(kName, "WAVE");
    return ok;
}

std::vector<std::pair<std::string, Bytes>> WaveSeeds() {
    auto seeds = SoundFileSeeds({"wav16", "wav8", "ima-adpcm", "ms-adpcm", "ulaw", "float", "gsm"});
    for (auto& [name, bytes] : seeds) {
        audio::RegisterResource(kName, "WAVE", bytes.data(), bytes.size());
        audio::WaveReader reader;
        if (!reader.Open(kName) || reader.DataSize() == 0) bytes.clear();   // reported as a bad seed
        audio::UnregisterResource(kName, "WAVE");
    }
    return seeds;
}

}  // namespace

const Target kTarget = {"wave", nullptr, &WaveOne, &WaveSeeds};

}  // namespace orvel::fuzz
