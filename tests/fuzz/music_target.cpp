// Fuzz target of music files: what the decoders (libsndfile's formats and
// MIDI) make of a damaged file, read through to its end, rewound and read
// again.

#include <cstring>
#include <vector>

#include "fuzz/sound_files.hpp"
#include "fuzz/target.hpp"
#include "platform/media/media_internal.hpp"

namespace orvel::fuzz {
namespace {

namespace media = platform::media;

constexpr uint32_t kBlock = 1024;              // frames per read
constexpr uint32_t kMaxFrames = 1u << 17;      // a damaged file may claim hours

std::string Path() { return ScratchFolder() + "/music.input"; }

bool MusicOne(const uint8_t* data, size_t size) {
    if (!WriteBytes(Path(), data, size)) return false;
    const bool midi = media::IsMidiFile(Path());
    if (midi != (size >= 4 && std::memcmp(data, "MThd", 4) == 0)) return false;
    std::unique_ptr<media::Decoder> decoder = midi ? media::OpenMidiFile(Path()) : media::OpenSoundFile(Path());
    if (!decoder) return true;
    if (decoder->Channels() < 1 || decoder->Channels() > 2 || decoder->SampleRate() == 0) return false;
    std::vector<int16_t> out(kBlock * 2);
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t frames = 0; frames < kMaxFrames;) {
            const uint32_t got = decoder->Read(out.data(), kBlock);
            if (got == 0) break;
            if (got > kBlock) return false;
            frames += got;
        }
        if (pass == 0 && !decoder->Rewind()) break;
    }
    return true;
}

// A one-track MIDI file: a few notes on and off.
Bytes MidiSeed() {
    const uint8_t track[] = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0x90, 64, 100, 0x60, 0x80, 64, 0,
                             0x00, 0xC0, 5, 0x00, 0xFF, 0x2F, 0x00};
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, sizeof track};
    b.insert(b.end(), track, track + sizeof track);
    return b;
}

std::vector<std::pair<std::string, Bytes>> MusicSeeds() {
    auto seeds = SoundFileSeeds({"wav16", "flac", "ogg"});
    seeds.push_back({"midi", MidiSeed()});
    return seeds;
}

}  // namespace

const Target kTarget = {"music", nullptr, &MusicOne, &MusicSeeds};

}  // namespace orvel::fuzz
