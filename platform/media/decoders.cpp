// Orvel platform media — the decoders: sound files through libsndfile (WAV,
// FLAC, Ogg Vorbis, Opus, MP3 and the other formats it reads) and MIDI files
// rendered by FluidSynth with a General MIDI sound font.
//
// Both decode on demand, a block at a time, so a long piece never sits in
// memory whole. Files with more than two channels are heard through their
// first two. A MIDI piece ends when its player has played the last event and
// the last note has died away (at most two seconds later).

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/media/media_internal.hpp"
#include "platform/system/regular_file.hpp"

#ifdef ORVEL_HAVE_SNDFILE
#include <sndfile.h>
#endif
#ifdef ORVEL_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace orvel::platform::media {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr uint32_t kMidiRate = 44100;          // frames per second rendered for MIDI
constexpr double kMidiGain = 0.8;              // synthesiser output gain
constexpr uint64_t kMaxMidiBytes = 16u << 20;  // larger MIDI files are refused
constexpr uint32_t kMidiTailFrames = 2 * kMidiRate;   // longest release after the last event

// Where a General MIDI sound font is looked for when ORVEL_SOUNDFONT names none.
const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf3/MuseScore_General.sf3",
};

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
bool IsRegularFile(const std::string& path) { return IsReadableRegularFile(path); }

#ifdef ORVEL_HAVE_SNDFILE
// A sound file opened through the platform's file opener (regular files only).
SNDFILE* OpenSndFile(const std::string& path, SF_INFO* info) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return nullptr;
    SNDFILE* file = sf_open_fd(fd, SFM_READ, info, SF_TRUE);
    if (!file) close(fd);
    return file;
}
#endif

#ifdef ORVEL_HAVE_SNDFILE
//------------------------------------------------------------------------------
// Sound files
//------------------------------------------------------------------------------
class SoundFileDecoder final : public Decoder {
public:
    ~SoundFileDecoder() override {
        if (file_) sf_close(file_);
    }

    bool Open(const std::string& path) {
        path_ = path;
        info_ = {};
        file_ = OpenSndFile(path, &info_);
        return file_ && info_.channels >= 1 && info_.samplerate > 0;
    }

    uint32_t SampleRate() const override { return static_cast<uint32_t>(info_.samplerate); }
    uint16_t Channels() const override { return info_.channels >= 2 ? 2 : 1; }

    uint32_t Read(int16_t* out, uint32_t frames) override {
        if (!file_ || frames == 0) return 0;
        if (info_.channels <= 2) {
            const sf_count_t got = sf_readf_short(file_, out, frames);
            return got > 0 ? static_cast<uint32_t>(got) : 0;
        }
        // More than two channels: keep the first two of each frame.
        const std::size_t channels = static_cast<std::size_t>(info_.channels);
        wide_.resize(std::size_t{frames} * channels);
        const sf_count_t got = sf_readf_short(file_, wide_.data(), frames);
        if (got <= 0) return 0;
        for (sf_count_t i = 0; i < got; ++i) {
            out[2 * i] = wide_[static_cast<std::size_t>(i) * channels];
            out[2 * i + 1] = wide_[static_cast<std::size_t>(i) * channels + 1];
        }
        return static_cast<uint32_t>(got);
    }

    bool Rewind() override {
        if (file_ && sf_seek(file_, 0, SEEK_SET) == 0) return true;
        // Not seekable: open the file again.
        if (file_) sf_close(file_);
        file_ = nullptr;
        SF_INFO info{};
        file_ = OpenSndFile(path_, &info);
        return file_ && info.channels == info_.channels && info.samplerate == info_.samplerate;
    }

private:
    std::string path_;            // reopened when seeking fails
    SNDFILE* file_ = nullptr;     // the open file
    SF_INFO info_{};              // its rate and channels
    std::vector<int16_t> wide_;   // frames of more than two channels
};
#endif

#ifdef ORVEL_HAVE_FLUIDSYNTH
//------------------------------------------------------------------------------
// MIDI files
//------------------------------------------------------------------------------
// FluidSynth writes warnings and errors to standard error; a file that cannot
// be rendered is reported by the load failing instead.
void QuietenSynthesiser() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

std::string FindSoundFont() {
    const char* chosen = std::getenv("ORVEL_SOUNDFONT");
    if (chosen && *chosen) return IsRegularFile(chosen) ? chosen : "";
    for (const char* path : kSoundFonts)
        if (IsRegularFile(path)) return path;
    return "";
}

class MidiDecoder final : public Decoder {
public:
    ~MidiDecoder() override {
        if (player_) delete_fluid_player(player_);
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    bool Open(const std::string& path) {
        QuietenSynthesiser();
        // The whole file is kept: the player reads it again at every rewind.
        if (!ReadRegularFile(path, bytes_, kMaxMidiBytes) || bytes_.size() < 4 || std::memcmp(bytes_.data(), "MThd", 4) != 0)
            return false;
        const std::string font = FindSoundFont();
        if (font.empty()) return false;
        settings_ = new_fluid_settings();
        if (!settings_) return false;
        fluid_settings_setnum(settings_, "synth.sample-rate", kMidiRate);
        fluid_settings_setnum(settings_, "synth.gain", kMidiGain);
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        // The player advances with the frames rendered, not with the clock.
        fluid_settings_setstr(settings_, "player.timing-source", "sample");
        synth_ = new_fluid_synth(settings_);
        if (!synth_ || fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED) return false;
        return StartPlayer();
    }

    uint32_t SampleRate() const override { return kMidiRate; }
    uint16_t Channels() const override { return 2; }

    uint32_t Read(int16_t* out, uint32_t frames) override {
        if (!player_ || frames == 0) return 0;
        if (EventsDone()) {
            // After the last event: let the notes die away, then end.
            if (tail_ >= kMidiTailFrames || fluid_synth_get_active_voice_count(synth_) == 0) return 0;
            frames = std::min(frames, kMidiTailFrames - tail_);
            tail_ += frames;
        }
        if (fluid_synth_write_s16(synth_, static_cast<int>(frames), out, 0, 2, out, 1, 2) != FLUID_OK) return 0;
        return frames;
    }

    bool Rewind() override {
        if (player_) delete_fluid_player(player_);
        player_ = nullptr;
        fluid_synth_all_sounds_off(synth_, -1);
        fluid_synth_system_reset(synth_);
        return StartPlayer();
    }

private:
    // Every event of the file has been played (or the file did not parse).
    bool EventsDone() {
        if (fluid_player_get_status(player_) == FLUID_PLAYER_DONE) return true;
        const int total = fluid_player_get_total_ticks(player_);
        return total > 0 && fluid_player_get_current_tick(player_) >= total;
    }

    bool StartPlayer() {
        tail_ = 0;
        player_ = new_fluid_player(synth_);
        return player_ && fluid_player_add_mem(player_, bytes_.data(), bytes_.size()) == FLUID_OK && fluid_player_play(player_) == FLUID_OK;
    }

    std::vector<uint8_t> bytes_;             // the MIDI file
    fluid_settings_t* settings_ = nullptr;   // the synthesiser's settings
    fluid_synth_t* synth_ = nullptr;         // with the sound font loaded
    fluid_player_t* player_ = nullptr;       // plays the file into the synthesiser
    uint32_t tail_ = 0;                      // frames rendered after the last event
};
#endif

}  // namespace

//------------------------------------------------------------------------------
// Opening
//------------------------------------------------------------------------------
bool IsMidiFile(const std::string& path) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    char magic[4] = {};
    const bool midi = read(fd, magic, 4) == 4 && std::memcmp(magic, "MThd", 4) == 0;
    close(fd);
    return midi;
}

std::unique_ptr<Decoder> OpenSoundFile(const std::string& path) {
#ifdef ORVEL_HAVE_SNDFILE
    if (!IsRegularFile(path)) return nullptr;
    auto decoder = std::make_unique<SoundFileDecoder>();
    if (decoder->Open(path)) return decoder;
#endif
    return nullptr;
}

std::unique_ptr<Decoder> OpenMidiFile(const std::string& path) {
#ifdef ORVEL_HAVE_FLUIDSYNTH
    if (!IsRegularFile(path)) return nullptr;
    auto decoder = std::make_unique<MidiDecoder>();
    if (decoder->Open(path)) return decoder;
#endif
    return nullptr;
}

}  // namespace orvel::platform::media
