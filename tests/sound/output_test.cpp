// What comes out of the mixer, read back from SDL's disk audio driver
// (22,050 Hz 16-bit stereo): levels, pan, speed, 3D placement; a
// recording from the driver's input file saved with SaveSound; and a missing
// sound card told without noise.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "sound_fixture.hpp"

namespace orvel::test {
namespace {

constexpr uint32_t kToneFrames = 4410;   // 0.2 s at 22,050 Hz
constexpr int kAmplitude = 16000;

class MixedOutputTest : public DiskOutputTest {
protected:
    // A mono square wave of 0.2 s at 22,050 Hz, loaded under the number.
    void LoadTone(int number, bool is3d = false) {
        const audio::WaveFormat f = audio::PcmFormat(22050, 1, 16);
        const std::string path = dir_ / "tone.wav";
        WriteFile(path, WaveFile(f, SquareWave(f, kToneFrames, kAmplitude)));
        is3d ? Load3DSound(path.c_str(), number) : LoadSound(path.c_str(), number);
        ASSERT_EQ(SoundExist(number), 1);
    }
    // Play once, wait for the end, then leave a gap of silence.
    void PlayThrough(int number) {
        PlaySound(number);
        ASSERT_TRUE(UpdateUntil([=] { return SoundPlaying(number) == 0; }));
        UpdateFor(150);
    }
    static double Db(double ratio) { return 20.0 * std::log10(ratio); }
};

TEST_F(MixedOutputTest, VolumeFiftyComesOut48DbDown) {
    LoadTone(1);
    PlayThrough(1);
    SetSoundVolume(1, 50);
    PlayThrough(1);
    const std::vector<int16_t> out = FinishOutput();
    const std::vector<Span> spans = SoundSpans(out);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(Rms(out, spans[0], 0), kAmplitude, 2.0);
    for (int channel : {0, 1}) EXPECT_NEAR(Db(Rms(out, spans[1], channel) / Rms(out, spans[0], channel)), -48.0, 0.2);
}

TEST_F(MixedOutputTest, FullPanSilencesTheFarChannel) {
    LoadTone(1);
    SetSoundPan(1, -10000);
    PlayThrough(1);
    SetSoundPan(1, 10000);
    PlayThrough(1);
    const std::vector<int16_t> out = FinishOutput();
    const std::vector<Span> spans = SoundSpans(out);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(Rms(out, spans[0], 0), kAmplitude, 2.0);
    EXPECT_EQ(Rms(out, spans[0], 1), 0.0);
    EXPECT_EQ(Rms(out, spans[1], 0), 0.0);
    EXPECT_NEAR(Rms(out, spans[1], 1), kAmplitude, 2.0);
}

TEST_F(MixedOutputTest, HalfTheFrequencyDoublesTheDuration) {
    LoadTone(1);
    PlayThrough(1);
    SetSoundSpeed(1, 11025);
    PlayThrough(1);
    const std::vector<int16_t> out = FinishOutput();
    const std::vector<Span> spans = SoundSpans(out);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(static_cast<double>(spans[0].Length()), kToneFrames, 1.0);
    EXPECT_NEAR(static_cast<double>(spans[1].Length()), 2.0 * kToneFrames, 2.0);
}

TEST_F(MixedOutputTest, A3DSoundIsLouderOnItsSideAndFallsOffWithDistance) {
    LoadTone(1, true);
    // Five units to the listener's right (minimum distance 1): a fifth of the
    // level, mostly on the right; then five units to the left.
    for (float x : {500.0f, -500.0f}) {
        PositionSound(1, x, 0, 0);
        sound::Update();
        sound::Update();
        PlayThrough(1);
    }
    const std::vector<int16_t> out = FinishOutput();
    const std::vector<Span> spans = SoundSpans(out);
    ASSERT_EQ(spans.size(), 2u);
    const double rightOfRight = Rms(out, spans[0], 1), leftOfRight = Rms(out, spans[0], 0);
    EXPECT_NEAR(rightOfRight, kAmplitude / 5.0, 2.0);
    EXPECT_GT(rightOfRight, 10.0 * leftOfRight);
    EXPECT_GT(leftOfRight, 0.0);
    EXPECT_NEAR(Rms(out, spans[1], 0), kAmplitude / 5.0, 2.0);
    EXPECT_GT(Rms(out, spans[1], 0), 10.0 * Rms(out, spans[1], 1));
}

TEST_F(DiskOutputTest, ARecordingRoundTripsThroughSaveSound) {
    // The driver records from the input file: 16-bit mono at 22,050 Hz.
    std::vector<uint8_t> input;
    for (int i = 0; i < 22050; ++i) {
        const auto v = static_cast<int16_t>((i * 37) % 20000 - 10000);
        input.push_back(static_cast<uint8_t>(v));
        input.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    // The fixture opened the output already; recording opens the input now.
    WriteFile(inputFile(), input);

    RecordSound(1, 300);
    UpdateFor(700);
    StopRecordingSound();
    ASSERT_EQ(SoundExist(1), 1);
    EXPECT_EQ(sound::gSound.sounds.Find(1)->recorded, 1);

    // The temporary file is in a folder only this user can enter.
    const std::string temp = sound::RecordingFile(1);
    struct stat st {};
    ASSERT_EQ(::lstat(temp.substr(0, temp.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ClearRuntimeError();
    SaveSound((dir_ / "saved.wav").c_str(), 1);
    EXPECT_EQ(GetRuntimeError(), 0u);
    const std::vector<uint8_t> saved = ReadFile(dir_ / "saved.wav");
    const uint32_t bytes = 300 * 44100 / 1000;
    ASSERT_EQ(saved.size(), 44u + bytes);
    const std::vector<uint8_t> header = WaveFile(audio::PcmFormat(22050, 1, 16), std::vector<uint8_t>(bytes));
    EXPECT_TRUE(std::equal(header.begin(), header.begin() + 44, saved.begin()));
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + bytes, saved.begin() + 44));

    // The recording plays like any loaded sound.
    EXPECT_EQ(BufferOf(1)->Size(), bytes);
    EXPECT_EQ(std::memcmp(BufferOf(1)->Data(), input.data(), bytes), 0);
}

TEST_F(DiskOutputTest, TemporaryFilesGoWithTheirSoundsAndTheFolderAtTheEnd) {
    // A temporary folder of this test's own; the environment is put back.
    struct KeepVariable {
        explicit KeepVariable(const char* n) : name(n), had(std::getenv(n) != nullptr), value(had ? std::getenv(n) : "") {}
        ~KeepVariable() { had ? setenv(name, value.c_str(), 1) : unsetenv(name); }
        const char* name;
        bool had;
        std::string value;
    } keepRuntime("XDG_RUNTIME_DIR"), keepTmp("TMPDIR");
    TempDir base;
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", base.path().c_str(), 1);
    const std::string folder = sound::TempFolder();
    ASSERT_EQ(folder, base / ("orvel-" + std::to_string(::geteuid())) + "/orvdata");
    auto files = [&folder] {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    for (int number : {1, 2}) {
        RecordSound(number, 100);
        UpdateFor(200);
        StopRecordingSound();
        ASSERT_EQ(SoundExist(number), 1);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"tempfile1.wav", "tempfile2.wav"}));
    // A sound made from a block leaves no file; a deleted recording takes its
    // file with it, and so does a recording made again under its number.
    MakeMemblockFromSound(1, 1);
    MakeSoundFromMemblock(3, 1);
    ASSERT_EQ(SoundExist(3), 1);
    DeleteSound(1);
    EXPECT_EQ(files(), (std::vector<std::string>{"tempfile2.wav"}));
    ClearRuntimeError();
    SaveSound((dir_ / "kept.wav").c_str(), 2);   // still there for saving
    EXPECT_EQ(GetRuntimeError(), 0u);
    EXPECT_FALSE(ReadFile(dir_ / "kept.wav").empty());

    // Shut-down removes what is left, and the folder.
    FinishOutput();
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

#ifdef ORVEL_HAVE_ALSA
// SDL's ALSA driver on a machine without a sound card: ALSA's lines are kept
// off standard error, and the reason no output opened is still there to read.
TEST(SystemMessagesTest, AMissingCardIsToldByOutputErrorNotOnStandardError) {
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    ::testing::internal::CaptureStderr();
    std::unique_ptr<audio::Device> device = audio::Device::Open();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const bool opened = device != nullptr;
    device.reset();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (opened) GTEST_SKIP() << "this machine has a sound card";
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    const std::string error = audio::OutputError();
    EXPECT_EQ(error.rfind("sdl: ", 0), 0u) << error;
    EXPECT_NE(error.find("(ALSA: "), std::string::npos) << error;
}
#endif

}  // namespace
}  // namespace orvel::test
