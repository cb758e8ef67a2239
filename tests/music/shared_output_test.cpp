// Sounds and music share one output: both mixed into the same file of SDL's
// disk audio driver, and either library may stop and start again without
// cutting the other off.

#include <sndfile.h>

#include <cmath>

#include "music_fixture.hpp"
#include "platform/audio/audio.hpp"
#include "sound/sound_internal.hpp"

#include <orvel/sound.hpp>

namespace orvel::test {
namespace {

namespace audio = platform::audio;

constexpr int kMusicFrames = 66150;       // 1.5 s at 44,100 Hz
constexpr uint32_t kSoundFrames = 4410;   // 0.2 s at 22,050 Hz: 8,820 frames of the output
constexpr int kSoundAmplitude = 8000;

class SharedOutputTest : public MusicTest {
protected:
    // A mono square wave at 22,050 Hz, loaded as sound 1 and panned fully
    // left: the right channel of the output then carries the music alone.
    void LoadLeftSound() {
        const audio::WaveFormat f = audio::PcmFormat(22050, 1, 16);
        std::vector<int16_t> wave(kSoundFrames);
        for (uint32_t i = 0; i < kSoundFrames; ++i)
            wave[i] = static_cast<int16_t>((i / 25) % 2 ? -kSoundAmplitude : kSoundAmplitude);
        const std::string path = dir_ / "sound.wav";
        ASSERT_TRUE(audio::WriteWaveFile(path, f, reinterpret_cast<const uint8_t*>(wave.data()), kSoundFrames * 2));
        LoadSound(path.c_str(), 1);
        ASSERT_EQ(SoundExist(1), 1);
        SetSoundPan(1, -10000);
    }
    // Play sound 1 to its end, keeping the music fed.
    void PlaySoundThrough() {
        PlaySound(1);
        ASSERT_TRUE(UpdateUntil([] {
            sound::Update();
            return SoundPlaying(1) == 0;
        }));
    }
};

TEST_F(SharedOutputTest, ASoundAndAPieceAreMixedIntoTheOneOutput) {
    ASSERT_TRUE(sound::Ready());
    const std::string tune = dir_ / "tune.wav";
    ASSERT_TRUE(WriteTone(tune, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, kMusicFrames));
    LoadMusic(tune.c_str(), 1);
    ASSERT_TRUE(PieceOf(1)->Audible());
    LoadLeftSound();

    // The sound in the middle of the piece.
    PlayMusic(1);
    UpdateFor(200);
    PlaySoundThrough();
    // The sound library stops and starts again: the piece plays on.
    sound::Destructor();
    UpdateFor(200);
    ASSERT_TRUE(sound::Constructor());
    ASSERT_TRUE(sound::Ready());
    LoadLeftSound();
    ASSERT_TRUE(UpdateUntil([] { return MusicPlaying(1) == 0; }));
    // The music library stops: a sound is still heard.
    music::Destructor();
    UpdateFor(100);
    PlaySoundThrough();

    // Right: the music alone. Left minus right: the sound alone.
    const std::vector<int16_t> out = FinishOutput();
    std::vector<int16_t> musicPart(out.size()), soundPart(out.size());
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        musicPart[i] = musicPart[i + 1] = out[i + 1];
        soundPart[i] = soundPart[i + 1] = static_cast<int16_t>(out[i] - out[i + 1]);
    }
    const std::vector<Span> music = SoundSpans(musicPart, 4410);
    ASSERT_EQ(music.size(), 1u) << "the piece is heard without a break";
    EXPECT_NEAR(static_cast<double>(music[0].Length()), kMusicFrames, 60.0);
    EXPECT_NEAR(Rms(musicPart, music[0], 0) / (kToneAmplitude / std::sqrt(2.0)), 1.0, 0.05);

    const std::vector<Span> sounds = SoundSpans(soundPart);
    ASSERT_EQ(sounds.size(), 2u) << "the sound with the piece, the sound after it";
    for (const Span& s : sounds) {
        EXPECT_NEAR(static_cast<double>(s.Length()), 2.0 * kSoundFrames, 4.0) << "resampled to the output's rate";
        EXPECT_NEAR(Rms(soundPart, s, 0) / kSoundAmplitude, 1.0, 0.03);
    }
    EXPECT_GT(sounds[0].begin, music[0].begin);
    EXPECT_LT(sounds[0].end, music[0].end) << "heard at the same time as the piece";
    EXPECT_GT(sounds[1].begin, music[0].end);
}

}  // namespace
}  // namespace orvel::test
