// Orvel platform media — the decoders behind a piece.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvel::platform::media {

// Turns a file into 16-bit PCM, a block at a time.
class Decoder {
public:
    virtual ~Decoder() = default;
    virtual uint32_t SampleRate() const = 0;   // frames per second
    virtual uint16_t Channels() const = 0;     // 1 or 2
    // Up to `frames` interleaved frames into `out`; 0 at the end (a damaged
    // stretch of data ends the piece there).
    virtual uint32_t Read(int16_t* out, uint32_t frames) = 0;
    // Back to the first frame.
    virtual bool Rewind() = 0;
};

// True when the file starts as a standard MIDI file ("MThd").
bool IsMidiFile(const std::string& path);
// Null when the file cannot be decoded (or the decoder was not built in).
std::unique_ptr<Decoder> OpenSoundFile(const std::string& path);
std::unique_ptr<Decoder> OpenMidiFile(const std::string& path);

}  // namespace orvel::platform::media
