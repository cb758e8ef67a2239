// Sound tests: wave data makers, the engine started without a display, and
// the mixed output read back from SDL's disk audio driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio.hpp"
#include "sound/sound_internal.hpp"
#include "support/audio_capture.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/core.hpp>
#include <orvel/sound.hpp>

namespace orvel::test {

namespace audio = platform::audio;

//------------------------------------------------------------------------------
// Wave data
//------------------------------------------------------------------------------
// A square wave of `frames` frames: +amplitude and -amplitude in turns of
// `half` frames, the same on every channel (no sample is 0).
std::vector<uint8_t> SquareWave(const audio::WaveFormat& f, uint32_t frames, int amplitude, uint32_t half = 25);
// A whole RIFF WAVE file: "RIFF", "WAVE", a "fmt " chunk of fmtSize bytes
// (16 for PCM) holding the format, and a "data" chunk with the bytes.
std::vector<uint8_t> WaveFile(const audio::WaveFormat& f, const std::vector<uint8_t>& data, uint32_t fmtSize = 16);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// The first buffer of a loaded sound (null when it has none).
audio::Buffer* BufferOf(int number);

// Call the sound library's per-frame update every few milliseconds until
// done() or the timeout; false on timeout.
bool UpdateUntil(const std::function<bool()>& done, int timeoutMs = 3000);
// Keep updating for a while.
void UpdateFor(int ms);

//------------------------------------------------------------------------------
// Fixtures
//------------------------------------------------------------------------------
// The core with every library that needs no display (sound included) on
// SDL's dummy audio driver.
class SoundTest : public CoreTest {
protected:
    void SetUp() override;
    TempDir dir_;
};

// As SoundTest, on SDL's disk audio driver: everything mixed goes to a file
// (22,050 Hz 16-bit stereo) and recording reads from a file.
class DiskOutputTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Close the engine (which closes the file) and read the output.
    std::vector<int16_t> FinishOutput();
    std::string inputFile() const { return dir_ / "in.raw"; }

    TempDir dir_;
    bool started_ = false;
};

// Spans of sound separated by at least 1000 frames of silence (45 ms).
inline std::vector<Span> SoundSpans(const std::vector<int16_t>& stereo) { return SoundSpans(stereo, 1000); }

}  // namespace orvel::test
