// Music tests: sound and MIDI files made on the spot, a CD drive with a disc
// in it, the engine started without a display, and the music output read back
// from SDL's disk audio driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "music/music_internal.hpp"
#include "platform/media/media.hpp"
#include "support/audio_capture.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/core.hpp>
#include <orvel/music.hpp>

namespace orvel::test {

namespace media = platform::media;

//------------------------------------------------------------------------------
// Files
//------------------------------------------------------------------------------
constexpr int kToneAmplitude = 16384;   // peak of the test tones
constexpr double kToneHz = 441.0;

// A stereo sine tone of `frames` frames written through libsndfile in the
// given major/minor format (e.g. SF_FORMAT_OGG | SF_FORMAT_VORBIS); false
// when the format cannot be written.
bool WriteTone(const std::string& path, int format, int rate, int frames);
// A standard MIDI file: one note (middle C) held for `ticks` of 480 per
// quarter note at 120 beats a minute (a quarter note is 0.5 s).
void WriteMidi(const std::string& path, int ticks);
void WriteText(const std::string& path, const std::string& text);

// The piece of a loaded file (null when there is none).
media::Piece* PieceOf(int number);

// Run the music library's per-frame update every few milliseconds until
// done() or the timeout; false on timeout.
bool UpdateUntil(const std::function<bool()>& done, int timeoutMs = 4000);
void UpdateFor(int ms);

//------------------------------------------------------------------------------
// A CD drive with a disc of `tracks` tracks
//------------------------------------------------------------------------------
// Plays are recorded; a play keeps the drive "playing" until Finish().
struct FakeDiscLog {
    std::vector<std::string> plays;   // "5 to 6", "12 to end"
    std::string mode = "stopped";
    std::vector<int> volumes;         // each volume the drive's output was given
};

class FakeDisc : public media::CdDrive {
public:
    FakeDisc(int tracks, FakeDiscLog* log) : tracks_(tracks), log_(log) {}
    int Tracks() override { return tracks_; }
    bool Play(const media::CdPosition& from, const media::CdPosition* to) override;
    bool Stop() override;
    bool Pause() override;
    bool Resume() override;
    const char* Mode() override { return log_->mode.c_str(); }
    void SetVolume(int percent) override { log_->volumes.push_back(percent); }

private:
    int tracks_;
    FakeDiscLog* log_;
};

//------------------------------------------------------------------------------
// Fixtures
//------------------------------------------------------------------------------
// The core with every library that needs no display, on SDL's disk audio
// driver: an output that plays in real time. Once the first piece is loaded,
// the shared output (44,100 Hz 16-bit stereo, the sound library's sounds
// mixed in too) goes to music.raw in the test's folder.
class MusicTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Close the engine (which closes the file) and read the music output.
    std::vector<int16_t> FinishOutput();

    TempDir dir_;
    bool started_ = false;
};

// Spans of sound separated by at least 2000 frames of silence (45 ms).
inline std::vector<Span> SoundSpans(const std::vector<int16_t>& stereo) { return SoundSpans(stereo, 2000); }

}  // namespace orvel::test
