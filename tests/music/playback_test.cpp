// Playing pieces: every file format to its end, completion and looping seen
// by the update, paused entries, playing without an output, and what comes
// out of the mixer (SDL's disk audio driver).

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "music_fixture.hpp"

#include <orvel/frame.hpp>

namespace orvel::test {
namespace {

using Clock = std::chrono::steady_clock;

// Plays real pieces through the music library and checks them by elapsed time, by each piece's
// frame position, and by the samples the mixer writes to the disk audio file. Most fixtures start
// the core through MusicTest and drive music::Update with UpdateUntil or UpdateFor.
// SilentPlaybackTest starts with an unknown audio driver, so pieces have no output, and
// ProgramTest starts the full engine and relies only on Wait. FinishOutput or CloseEngine runs
// before the raw file is read, and SoundSpans splits that file at silences of a given length.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class PlaybackTest : public MusicTest {
protected:
    // A WAV tone of `seconds` at 44,100 Hz loaded under the number.
    void LoadTone(int number, double seconds, const char* name = "tone.wav") {
        const std::string path = dir_ / name;
        // Frames are seconds times 44,100, truncated: 0.2 gives 8820 and 1.0 gives 44100.
        ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, static_cast<int>(seconds * 44100)));
        LoadMusic(path.c_str(), number);
        ASSERT_EQ(MusicExist(number), 1);
        // Requires a real output, so each test here exercises the mixer rather than the silent
        // path.
        ASSERT_TRUE(PieceOf(number)->Audible());
    }
};

// Each format loads under its own number and must end with a position within 2 frames of its
// length, so decoding neither drops nor adds frames.
TEST_F(PlaybackTest, EveryFormatPlaysToItsEnd) {
    const struct {
        const char* name;
        int format;
        int rate;
    } formats[] = {
        {"t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
        {"t.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
        {"t.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
        {"t.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
        {"t.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100},
    };
    int number = 1;
    for (const auto& f : formats) {
        // 44100 / 5 gives 8820 frames; for Opus, 48000 / 5 gives 9600.
        const int frames = f.rate / 5;   // 0.2 s
        const std::string path = dir_ / f.name;
        ASSERT_TRUE(WriteTone(path, f.format, f.rate, frames)) << f.name;
        EXPECT_EQ(ErrorOf([&] { LoadMusic(path.c_str(), number); }), 0u) << f.name;
        ASSERT_NE(PieceOf(number), nullptr) << f.name;
        EXPECT_TRUE(PieceOf(number)->Audible()) << f.name;
        EXPECT_EQ(PieceOf(number)->SampleRate(), static_cast<uint32_t>(f.rate)) << f.name;
        PlayMusic(number);
        // [=] copies number, so each predicate checks the entry of its own pass.
        EXPECT_TRUE(UpdateUntil([=] { return MusicPlaying(number) == 0; })) << f.name;
        EXPECT_NEAR(static_cast<double>(PieceOf(number)->Position()), frames, 2.0) << f.name;
        ++number;
    }
}

#ifdef ORVEL_HAVE_FLUIDSYNTH
// 240 ticks at 480 per quarter note, with 0.5 s per quarter, is 0.25 s. The end may come no sooner
// than 230 ms, and the position must cover the 11025-frame note but go no further than 2 s of
// release plus 4096 frames.
TEST_F(PlaybackTest, AMidiFileIsRenderedAndEnds) {
    const std::string path = dir_ / "note.mid";
    WriteMidi(path, 240);   // a quarter of a second
    ASSERT_EQ(ErrorOf([&] { LoadMusic(path.c_str(), 1); }), 0u) << "no General MIDI sound font installed?";
    const Clock::time_point start = Clock::now();
    PlayMusic(1);
    ASSERT_TRUE(UpdateUntil([] { return MusicPlaying(1) == 0; }, 5000));
    EXPECT_GE(MillisecondsSince(start), 230.0);
    EXPECT_GE(PieceOf(1)->Position(), 44100u / 4) << "the note and its release";
    EXPECT_LE(PieceOf(1)->Position(), 44100u / 4 + 2 * 44100u + 4096u);
}
#endif

TEST_F(PlaybackTest, AOneShotEndsAfterItIsHeardAndALoopStartsAgain) {
    LoadTone(1, 0.2, "one.wav");
    LoadTone(2, 0.2, "two.wav");
    const Clock::time_point start = Clock::now();
    PlayMusic(1);
    LoopMusic(2);
    ASSERT_TRUE(UpdateUntil([] { return MusicPlaying(1) == 0; }));
    // The one-shot is reported ended only after at least 180 ms of its 200, so completion follows
    // what the output played.
    EXPECT_GE(MillisecondsSince(start), 180.0) << "the end is seen only once the piece has been heard";

    // Two more lengths: the loop has come round at least twice.
    uint64_t last = PieceOf(2)->Position();
    int restarts = 0;
    UpdateUntil([&] {
        const uint64_t now = PieceOf(2)->Position();
        if (now < last) ++restarts;
        last = now;
        return restarts >= 2;
    });
    EXPECT_GE(restarts, 2);
    EXPECT_EQ(MusicPlaying(2), 1);
    EXPECT_EQ(MusicLooping(2), 1);

    // A finished piece stays at its end until it is stopped.
    PlayMusic(1);
    UpdateFor(300);
    EXPECT_EQ(MusicPlaying(1), 1);
    StopMusic(1);
    EXPECT_EQ(PieceOf(1)->Position(), 0u);
    PlayMusic(1);
    EXPECT_TRUE(UpdateUntil([] { return MusicPlaying(1) == 0; }));
}

// Entry 1 is paused before entry 2 ends; Update must still see entry 2's end, and entry 1 stays
// paused in both its flag and its piece state.
TEST_F(PlaybackTest, APausedEntryDoesNotHideTheEndOfTheNextOne) {
    LoadTone(1, 0.2, "one.wav");
    LoadTone(2, 0.2, "two.wav");
    PlayMusic(1);
    PauseMusic(1);
    PlayMusic(2);
    ASSERT_TRUE(UpdateUntil([] { return MusicPlaying(2) == 0; }));
    EXPECT_EQ(MusicPaused(1), 1);
    EXPECT_EQ(PieceOf(1)->State(), media::PieceState::kPaused);

    // Played again straight after a pause, its end is still noticed.
    PlayMusic(1);
    EXPECT_TRUE(UpdateUntil([] { return MusicPlaying(1) == 0; }));
}

TEST_F(PlaybackTest, APauseKeepsThePlace) {
    LoadTone(1, 1.0);
    PlayMusic(1);
    UpdateFor(300);
    PauseMusic(1);
    // The extra 100 ms lets the position settle before it is read and held as the paused value.
    UpdateFor(100);   // what the output had already taken
    const uint64_t paused = PieceOf(1)->Position();
    // More than 0.1 s (4410 frames) must have played before the pause.
    EXPECT_GT(paused, 44100u / 10);
    UpdateFor(300);
    EXPECT_EQ(PieceOf(1)->Position(), paused);
    ResumeMusic(1);
    UpdateFor(100);
    EXPECT_GT(PieceOf(1)->Position(), paused) << "it goes on from where it was";
    // In 100 ms after resuming, the position grows, by less than half a second of frames.
    EXPECT_LT(PieceOf(1)->Position(), paused + 44100u / 2);
}

// At speed 0 the entry is still playing after 400 ms, twice its 0.2 s length; back at 100 it ends
// normally.
TEST_F(PlaybackTest, SpeedZeroHoldsThePieceStill) {
    LoadTone(1, 0.2);
    PlayMusic(1);
    SetMusicSpeed(1, 0);
    UpdateFor(400);
    EXPECT_EQ(MusicPlaying(1), 1);
    SetMusicSpeed(1, 100);
    EXPECT_TRUE(UpdateUntil([] { return MusicPlaying(1) == 0; }));
}

// No sound output at all: pieces play silently and end on time.
class SilentPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With this driver name the piece reports it is not Audible, so it plays without an
        // output.
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        StartCoreOnly();
    }
    void TearDown() override {
        CloseCoreOnly();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    TempDir dir_;
};

// Without output the 8820-frame (200 ms) piece must end after 195 ms and before 600 ms, with its
// position exactly on the last frame.
TEST_F(SilentPlaybackTest, APieceWithoutOutputEndsOnTime) {
    const std::string path = dir_ / "tone.wav";
    ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 8820));
    LoadMusic(path.c_str(), 1);
    ASSERT_NE(PieceOf(1), nullptr);
    EXPECT_FALSE(PieceOf(1)->Audible());
    const Clock::time_point start = Clock::now();
    PlayMusic(1);
    ASSERT_TRUE(UpdateUntil([] { return MusicPlaying(1) == 0; }));
    EXPECT_GE(MillisecondsSince(start), 195.0);
    EXPECT_LE(MillisecondsSince(start), 600.0);
    EXPECT_EQ(PieceOf(1)->Position(), 8820u);
}

//------------------------------------------------------------------------------
// The mixed output
//------------------------------------------------------------------------------
class OutputTest : public MusicTest {
protected:
    // Play once from the start and wait for the end, then leave a gap.
    void PlayThrough(int number) {
        PlayMusic(number);
        ASSERT_TRUE(UpdateUntil([=] { return MusicPlaying(number) == 0; }, 5000));
        // 150 ms of updates after the end leaves silence in the file, so SoundSpans separates each
        // play; the stop rewinds for the next play.
        UpdateFor(150);
        StopMusic(number);
    }
    // Converts an amplitude ratio to decibels: 0.5 gives about -6.02.
    static double Db(double ratio) { return 20.0 * std::log10(ratio); }
};

constexpr int kToneFrames = 13230;   // 0.3 s at 44,100 Hz

// Three plays give three spans: full volume, volume 40 and speed 200. A sine of peak A has an RMS
// of A/√2, so full is about 11585. The second span must sit 15 dB below the first, and the third
// must last half as long at the same level.
TEST_F(OutputTest, AnOggPieceIsHeardAtItsVolumeAndSpeed) {
    const std::string path = dir_ / "tone.ogg";
    ASSERT_TRUE(WriteTone(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, kToneFrames));
    LoadMusic(path.c_str(), 1);
    ASSERT_EQ(MusicExist(1), 1);
    // Requires the SDL output, so the file holds what was actually mixed.
    ASSERT_STREQ(media::OutputName(), "sdl");
    PlayThrough(1);
    SetMusicVolume(1, 40);   // 15 dB down
    PlayThrough(1);
    SetMusicVolume(1, 100);
    SetMusicSpeed(1, 200);   // starts it at once, at twice the speed
    PlayThrough(1);

    const std::vector<int16_t> out = FinishOutput();
    const std::vector<Span> spans = SoundSpans(out);
    ASSERT_EQ(spans.size(), 3u);
    const double full = kToneAmplitude / std::sqrt(2.0);
    for (int channel : {0, 1}) {
        EXPECT_NEAR(Rms(out, spans[0], channel) / full, 1.0, 0.05);
        EXPECT_NEAR(Db(Rms(out, spans[1], channel) / Rms(out, spans[0], channel)), -15.0, 0.2);
        EXPECT_NEAR(Rms(out, spans[2], channel) / full, 1.0, 0.05);
    }
    EXPECT_NEAR(static_cast<double>(spans[0].Length()), kToneFrames, 60.0);
    EXPECT_NEAR(static_cast<double>(spans[1].Length()), kToneFrames, 60.0);
    EXPECT_NEAR(static_cast<double>(spans[2].Length()), kToneFrames / 2.0, 60.0);
}

// The main thread sleeps 3.5 s with no updates; the mixer must keep playing. The file must hold
// one span with no gap of 441 frames or more, within 100 frames of the 5 s length.
TEST_F(OutputTest, MusicPlaysOnWithoutFrames) {
    const std::string path = dir_ / "long.wav";
    const int frames = 5 * 44100;
    ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, frames));
    LoadMusic(path.c_str(), 1);
    PlayMusic(1);
    // A program busy for 3.5 s: no frame, no update, no wait of the engine.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    ASSERT_TRUE(UpdateUntil([] { return MusicPlaying(1) == 0; }, 5000));

    const std::vector<int16_t> out = FinishOutput();
    const std::vector<Span> spans = SoundSpans(out, 441);   // any silence of 10 ms or more
    ASSERT_EQ(spans.size(), 1u) << "the piece is heard without a gap";
    EXPECT_NEAR(static_cast<double>(spans[0].Length()), frames, 100.0);
}

// Loops a 300 ms tone for 800 ms. The file must hold one span with no gap of 4410 frames, longer
// than 2.5 lengths (33075 frames), shorter than 0.95 s, and at full level.
TEST_F(OutputTest, ALoopIsHeardOverAndOver) {
    const std::string path = dir_ / "tone.wav";
    ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, kToneFrames));
    LoadMusic(path.c_str(), 1);
    LoopMusic(1);
    UpdateFor(800);   // more than two and a half lengths
    StopMusic(1);
    UpdateFor(100);

    const std::vector<int16_t> out = FinishOutput();
    // The end is noticed at the next update: the restart may leave a few
    // milliseconds of silence, never 100.
    const std::vector<Span> spans = SoundSpans(out, 4410);
    ASSERT_EQ(spans.size(), 1u) << "no silence of 100 ms or more where the piece starts again";
    EXPECT_GT(spans[0].Length(), 2.5 * kToneFrames);
    EXPECT_LT(spans[0].Length(), 0.95 * 44100);
    EXPECT_NEAR(Rms(out, spans[0], 0) / (kToneAmplitude / std::sqrt(2.0)), 1.0, 0.05);
}

#ifdef ORVEL_HAVE_FLUIDSYNTH
TEST_F(OutputTest, AMidiPieceIsHeard) {
    const std::string path = dir_ / "note.mid";
    WriteMidi(path, 240);
    LoadMusic(path.c_str(), 1);
    ASSERT_EQ(MusicExist(1), 1);
    PlayThrough(1);
    const std::vector<int16_t> out = FinishOutput();
    const std::vector<Span> spans = SoundSpans(out);
    ASSERT_EQ(spans.size(), 1u);
    ASSERT_GE(spans[0].Length(), 44100u / 4);
    // Only the first 11025 frames, the held note, are measured, so the release does not lower the
    // RMS.
    const Span note{spans[0].begin, spans[0].begin + 44100 / 4};
    for (int channel : {0, 1}) EXPECT_GT(Rms(out, note, channel), 500.0) << "the note is held for 0.25 s";
}
#endif

//------------------------------------------------------------------------------
// A whole program: the engine's waits keep the music going
//------------------------------------------------------------------------------
class ProgramTest : public ::testing::Test {
protected:
    // The same two-file switch as MusicTest::SetUp: the engine's start-up output writes sound.raw,
    // and outputs opened later write music.raw.
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir_ / "sound.raw").c_str(), 1);
        StartEngine();
        started_ = true;
        setenv("SDL_DISKAUDIOFILE", (dir_ / "music.raw").c_str(), 1);
    }
    void TearDown() override {
        // A test that closes the engine itself clears started_, so it is not closed twice.
        if (started_) CloseEngine();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    TempDir dir_;
    bool started_ = false;
};

#ifdef ORVEL_HAVE_FLUIDSYNTH
// Only the engine's Wait calls run the update here.
TEST_F(ProgramTest, OggAndMidiPlayLoopPauseResumeAndChangeSpeed) {
    const std::string ogg = dir_ / "tune.ogg";
    const std::string midi = dir_ / "tune.mid";
    ASSERT_TRUE(WriteTone(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, kToneFrames));
    WriteMidi(midi, 240);
    LoadMusic(ogg.c_str(), 1);
    LoadMusic(midi.c_str(), 2);
    ASSERT_EQ(MusicExist(1) + MusicExist(2), 2);

    LoopMusic(1);
    Wait(700);
    EXPECT_EQ(MusicPlaying(1), 1) << "the loop goes on";
    PauseMusic(1);
    Wait(200);
    ResumeMusic(1);
    SetMusicSpeed(1, 150);
    Wait(300);
    StopMusic(1);
    Wait(200);
    PlayMusic(2);
    Wait(2500);
    EXPECT_EQ(MusicPlaying(2), 0) << "the end of the MIDI piece was noticed in the waits";

    CloseEngine();
    started_ = false;
    const std::vector<int16_t> out = ReadStereo(dir_ / "music.raw");
    const std::vector<Span> spans = SoundSpans(out, 4410);
    // Gaps of 100 ms split the file: the 200 ms pause ends the first span, and the 200 ms after
    // the stop ends the second; the first loop lasted 700 ms, more than two lengths.
    ASSERT_EQ(spans.size(), 3u) << "the loop, the loop after the pause, the MIDI note";
    EXPECT_GT(spans[0].Length(), std::size_t{2 * kToneFrames}) << "it came round more than once";
    EXPECT_GT(spans[1].Length(), 44100u / 10);
    EXPECT_GE(spans[2].Length(), 44100u / 4);
}
#endif

}  // namespace
}  // namespace orvel::test
