// Music tests: file makers, the fake disc, fixtures and output analysis.

#include "music_fixture.hpp"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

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

std::vector<int16_t> ReadStereo(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(bytes.size() / 4 * 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

media::Piece* PieceOf(int number) {
    music::MusicEntry* e = music::gMusic.entries.Find(number);
    return e ? e->piece.get() : nullptr;
}

bool UpdateUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        music::Update();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void UpdateFor(int ms) { UpdateUntil([] { return false; }, ms); }

uint32_t ErrorOf(const std::function<void()>& call) {
    ClearRuntimeError();
    call();
    return GetRuntimeError();
}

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
    // The sound library (when built) opens its output at start-up, the music
    // output opens with the first piece: each gets its own file.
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

std::vector<Span> SoundSpans(const std::vector<int16_t>& stereo, std::size_t gap) {
    std::vector<Span> spans;
    const std::size_t frames = stereo.size() / 2;
    std::size_t silent = gap;   // silent frames since the last sound
    for (std::size_t i = 0; i < frames; ++i) {
        if (stereo[2 * i] == 0 && stereo[2 * i + 1] == 0) {
            ++silent;
            continue;
        }
        if (silent >= gap || spans.empty()) spans.push_back({i, i + 1});
        else spans.back().end = i + 1;
        silent = 0;
    }
    return spans;
}

double Rms(const std::vector<int16_t>& stereo, const Span& span, int channel) {
    double sum = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        const double s = stereo[2 * i + channel];
        sum += s * s;
    }
    return span.Length() ? std::sqrt(sum / static_cast<double>(span.Length())) : 0.0;
}

}  // namespace orvel::test
