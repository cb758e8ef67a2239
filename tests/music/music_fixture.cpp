// Music tests: file makers, the fake disc and fixtures.

#include "music_fixture.hpp"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace orvel::test {

//------------------------------------------------------------------------------
// Files
//------------------------------------------------------------------------------
bool WriteTone(const std::string& path, int format, int rate, int frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double v = kToneAmplitude * std::sin(2.0 * M_PI * kToneHz * i / rate);
        samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(std::lround(v));
    }
    const bool written = sf_writef_short(file, samples.data(), frames) == frames;
    sf_close(file);
    return written;
}

void WriteMidi(const std::string& path, int ticks) {
    const uint8_t delta[2] = {static_cast<uint8_t>(0x80 | ((ticks >> 7) & 0x7F)), static_cast<uint8_t>(ticks & 0x7F)};
    const std::vector<uint8_t> track = {
        0x00, 0xC0, 0x00,               // piano
        0x00, 0x90, 60, 100,            // middle C on
        delta[0], delta[1], 0x80, 60, 0,   // off after `ticks`
        0x00, 0xFF, 0x2F, 0x00,         // end of track
    };
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

media::Piece* PieceOf(int number) {
    music::MusicEntry* e = music::gMusic.entries.Find(number);
    return e ? e->piece.get() : nullptr;
}

bool UpdateUntil(const std::function<bool()>& done, int timeoutMs) {
    return PollUntil(&music::Update, done, timeoutMs);
}

void UpdateFor(int ms) { UpdateUntil([] { return false; }, ms); }

//------------------------------------------------------------------------------
// The fake disc
//------------------------------------------------------------------------------
bool FakeDisc::Play(const media::CdPosition& from, const media::CdPosition* to) {
    log_->plays.push_back(std::to_string(from.track) + " to " + (to ? std::to_string(to->track) : "end"));
    log_->mode = "playing";
    return true;
}

bool FakeDisc::Stop() {
    log_->mode = "stopped";
    return true;
}

bool FakeDisc::Pause() {
    log_->mode = "paused";
    return true;
}

bool FakeDisc::Resume() {
    log_->mode = "playing";
    return true;
}

//------------------------------------------------------------------------------
// Fixtures
//------------------------------------------------------------------------------
void MusicTest::SetUp() {
    // The sound library (when built) opens the shared output at start-up at
    // 22,050 Hz; the first piece raises it to 44,100 Hz, which reopens it on
    // the second file. From then on everything mixed, music and sounds alike,
    // goes to music.raw (the first piece opens it there when no sound library
    // holds it).
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir_ / "sound.raw").c_str(), 1);
    StartCoreOnly();
    started_ = true;
    setenv("SDL_DISKAUDIOFILE", (dir_ / "music.raw").c_str(), 1);
    media::ClearSentCdStrings();
}

void MusicTest::TearDown() {
    if (started_) CloseCoreOnly();
    started_ = false;
    media::SetCdDrive(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

std::vector<int16_t> MusicTest::FinishOutput() {
    CloseCoreOnly();
    started_ = false;
    return ReadStereo(dir_ / "music.raw");
}

}  // namespace orvel::test
