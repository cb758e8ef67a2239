// Orvel sounds — the exchange with memory blocks.
//
// A sound block holds the seven words of the sound's wave format (format tag,
// channels, samples per second, average bytes per second, block align, bits
// per sample, extra size) and then the sound's buffer as it is stored. A sound
// is made from a block by writing a wave file "tempfile.wav" in the private
// temporary folder and loading it as a 2D sound; the file is removed again
// when the load succeeds.

#include <unistd.h>

#include "memblock/memblock.hpp"
#include "sound/sound_internal.hpp"

#include <orvel/sound.hpp>

namespace orvel::sound {
namespace {

uint32_t GetSoundData(int number, bool get, memblock::ObjectData* data) {
    if (!get) return 0;   // the payload is the buffer itself: nothing to free
    const SoundEntry* e = Ready() ? gSound.sounds.Find(number) : nullptr;
    if (!e) return kErrorMissing;
    const CSound* sound = e->buffers;
    const audio::Buffer* b = sound ? sound->Get(0) : nullptr;
    const audio::WaveFormat& f = b ? b->Format() : (sound ? sound->format : audio::WaveFormat{});
    data->header[0] = f.formatTag;
    data->header[1] = f.channels;
    data->header[2] = f.samplesPerSec;
    data->header[3] = f.avgBytesPerSec;
    data->header[4] = f.blockAlign;
    data->header[5] = f.bitsPerSample;
    data->header[6] = static_cast<uint32_t>(f.extra.size());
    // The mixer only reads the data, so it can be handed out as it is.
    data->payload = b ? const_cast<uint8_t*>(b->Data()) : nullptr;
    data->payloadSize = b ? b->Size() : 0;
    return 0;
}

uint32_t MakeSound(int number, const memblock::ObjectData& data) {
    if (!Ready()) return 0;
    FreeEntry(number);
    const std::string folder = TempFolder();
    if (folder.empty()) return kErrorLoad;
    const std::string file = folder + "/tempfile.wav";
    ::unlink(file.c_str());
    // The header words go into the 16-byte PCM record at its field widths.
    audio::WaveFormat f;
    f.formatTag = static_cast<uint16_t>(data.header[0]);
    f.channels = static_cast<uint16_t>(data.header[1]);
    f.samplesPerSec = data.header[2];
    f.avgBytesPerSec = data.header[3];
    f.blockAlign = static_cast<uint16_t>(data.header[4]);
    f.bitsPerSample = static_cast<uint16_t>(data.header[5]);
    if (!audio::WriteWaveFile(file, f, data.payload, data.payloadSize)) return kErrorLoad;
    Load(file.c_str(), number, false);
    ::unlink(file.c_str());   // loaded into the buffer, or failed: not needed either way
    return 0;
}

}  // namespace

extern const memblock::ObjectExchange kMemblockExchange = {&GetSoundData, &MakeSound};

}  // namespace orvel::sound

namespace orvel {

void MakeMemblockFromSound(int memblock, int sound) {
    memblock::BlockFromObject(memblock::ObjectKind::kSound, memblock, sound);
}

void MakeSoundFromMemblock(int sound, int memblock) {
    memblock::ObjectFromBlock(memblock::ObjectKind::kSound, sound, memblock);
}

}  // namespace orvel
