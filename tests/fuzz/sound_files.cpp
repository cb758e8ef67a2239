// Seed sound files for the fuzz targets (see sound_files.hpp).

#include "fuzz/sound_files.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/audio/audio.hpp"

#if ORVEL_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace orvel::fuzz {
namespace {

// Sample rate given to both the wave writer and libsndfile, so every seed carries the same tone.
constexpr int kRate = 8000;
constexpr int kFrames = 400;   // a twentieth of a second: small seeds, quick mutations

// A mono sine at 0.35 radians per frame (about 446 Hz at 8000 Hz) with a peak of 9000, well inside
// the 16-bit range, so no format clips it.
std::vector<short> Tone() {
    std::vector<short> tone(kFrames);
    for (int i = 0; i < kFrames; ++i) tone[i] = static_cast<short>(9000 * std::sin(i * 0.35));
    return tone;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> SoundFileSeeds(const std::vector<std::string>& formats) {
    std::vector<std::pair<std::string, Bytes>> seeds;
    const std::vector<short> tone = Tone();
    // Every format is written to this one scratch path and read back before the next one
    // overwrites it; the file is removed once all are done.
    const std::string path = ScratchFolder() + "/seed.sound";
    for (const std::string& name : formats) {
        if (name == "wav16" || name == "wav8") {
            const uint16_t bits = name == "wav16" ? 16 : 8;
            std::vector<uint8_t> data;
            for (short s : tone) {
                // Eight-bit wave data is unsigned, and s / 256 truncates toward zero, so -9000
                // becomes 128 - 35 = 93 and 9000 becomes 163.
                if (bits == 8) data.push_back(static_cast<uint8_t>(128 + s / 256));
                else data.insert(data.end(), {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)});
            }
            // A failed write only leaves the format out, and the continue below keeps the wave
            // names away from the libsndfile table.
            if (platform::audio::WriteWaveFile(path, platform::audio::PcmFormat(kRate, 1, bits), data.data(),
                                               static_cast<uint32_t>(data.size())))
                seeds.push_back({name, ReadAll(path)});
            continue;
        }
#if ORVEL_HAVE_SNDFILE
        const std::pair<const char*, int> kinds[] = {
            {"ima-adpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM}, {"ms-adpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM},
            {"ulaw", SF_FORMAT_WAV | SF_FORMAT_ULAW},           {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
            {"gsm", SF_FORMAT_WAV | SF_FORMAT_GSM610},          {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
            {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        };
        for (const auto& [kind, format] : kinds) {
            if (name != kind) continue;
            SF_INFO info{};
            info.samplerate = kRate;
            info.channels = 1;
            info.format = format;
            SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
            // A format this libsndfile cannot write yields no seed, and a name that matches
            // neither branch is dropped the same way.
            if (!out) continue;
            sf_writef_short(out, tone.data(), kFrames);
            sf_close(out);
            seeds.push_back({name, ReadAll(path)});
        }
#endif
    }
    std::remove(path.c_str());
    return seeds;
}

}  // namespace orvel::fuzz
