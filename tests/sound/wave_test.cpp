// Wave files: compressed and float data loaded as 16-bit PCM, waves linked
// into the program, and the private temporary folder.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#if ORVEL_HAVE_SNDFILE
#include <sndfile.h>
#endif

#include "sound_fixture.hpp"

namespace orvel::test {
namespace {

#if ORVEL_HAVE_SNDFILE
// Checks that the wave loader turns compressed, float and 24/32-bit PCM into 16-bit PCM, and keeps
// only the bytes present when a data chunk claims more than the file holds. It also checks that
// waves registered in memory load by name and type, and that the temporary folder for recordings
// is private. Files are written with libsndfile or WaveFile, loaded with LoadSound, and the
// resulting buffer is inspected through BufferOf, with ErrorOf giving the error code of each call.
// EnvironmentGuard puts TMPDIR and XDG_RUNTIME_DIR back when the folder test ends.
TEST_F(SoundTest, CompressedWaveDataLoadsAs16BitPcm) {
    struct Row {
        const char* what;
        int subtype;
        uint16_t tag;          // the format tag written into the file
        int rate;
        // A negative tolerance skips the sample comparison, which GSM 6.10 uses; the format is
        // still checked.
        double tolerance;      // RMS error over the amplitude; < 0: lossy beyond comparison
    };
    const Row rows[] = {
        {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 0x11, 22050, 0.05},
        {"MS ADPCM", SF_FORMAT_MS_ADPCM, 0x02, 22050, 0.05},
        {"mu-law", SF_FORMAT_ULAW, 0x07, 22050, 0.03},
        {"A-law", SF_FORMAT_ALAW, 0x06, 22050, 0.03},
        {"IEEE float", SF_FORMAT_FLOAT, 0x03, 22050, 0.001},
        {"GSM 6.10", SF_FORMAT_GSM610, 0x31, 8000, -1},
    };
    int number = 1;
    for (const Row& r : rows) {
        // Half a second of audio: 11,025 frames at 22,050 Hz, 4,000 at 8,000 Hz.
        const int frames = r.rate / 2;
        const double amplitude = 12000.0;
        std::vector<short> tone(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            tone[static_cast<std::size_t>(i)] = static_cast<short>(amplitude * std::sin(2 * M_PI * 440.0 * i / r.rate));
        const std::string path = dir_ / (std::to_string(number) + ".wav");
        SF_INFO info{};
        info.samplerate = r.rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | r.subtype;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr) << r.what << ": " << sf_strerror(nullptr);
        sf_writef_short(out, tone.data(), frames);
        sf_close(out);
        const std::vector<uint8_t> file = ReadFile(path);
        ASSERT_GT(file.size(), 22u);
        // Bytes 20–21 are the fmt chunk's format tag (12-byte RIFF header plus 8-byte chunk
        // header), so this confirms the file really holds the intended encoding before the loader
        // sees it.
        EXPECT_EQ(file[20] | file[21] << 8, r.tag) << r.what;

        EXPECT_EQ(ErrorOf([&] { LoadSound(path.c_str(), number); }), 0u) << r.what;
        const audio::Buffer* b = BufferOf(number);
        ASSERT_NE(b, nullptr) << r.what;
        const audio::WaveFormat& f = b->Format();
        EXPECT_EQ(f.formatTag, 1) << r.what;
        EXPECT_EQ(f.bitsPerSample, 16) << r.what;
        EXPECT_EQ(f.channels, 1) << r.what;
        EXPECT_EQ(f.samplesPerSec, static_cast<uint32_t>(r.rate)) << r.what;
        EXPECT_EQ(f.blockAlign, 2) << r.what;
        // Only the first `frames` samples are compared below, so the decoded buffer may be longer
        // than the written tone.
        ASSERT_GE(b->Size(), static_cast<uint32_t>(2 * frames)) << r.what;
        if (r.tolerance > 0) {
            const auto* pcm = reinterpret_cast<const int16_t*>(b->Data());
            double error = 0;
            for (int i = 0; i < frames; ++i) {
                const double d = pcm[i] - tone[static_cast<std::size_t>(i)];
                error += d * d;
            }
            // The RMS error relative to the amplitude must stay under the row's tolerance: 0.05 of
            // 12,000 allows an RMS error of 600.
            EXPECT_LT(std::sqrt(error / frames) / amplitude, r.tolerance) << r.what;
        }
        ++number;
    }
}
#endif

TEST_F(SoundTest, WideIntegerPcmLoadsAs16Bit) {
    // Stereo frames of known 16-bit values, widened to 24 and 32 bits with
    // low bytes that must be dropped.
    const std::vector<int16_t> samples = {0x1234, -0x1234, 32767, -32768, 0, -1};
    for (uint16_t bits : {uint16_t{24}, uint16_t{32}}) {
        SCOPED_TRACE(bits);
        audio::WaveFormat f = audio::PcmFormat(44100, 2, bits);
        std::vector<uint8_t> data;
        for (int16_t v : samples) {
            // 24-bit samples get one 0xA5 low byte and 32-bit samples two; the 16-bit value
            // follows little-endian as the high bytes, so keeping the top 16 bits gives back the
            // original samples.
            for (int low = 0; low < bits / 8 - 2; ++low) data.push_back(0xA5);
            data.push_back(static_cast<uint8_t>(v));
            data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
        const std::string path = dir_ / ("wide" + std::to_string(bits) + ".wav");
        WriteFile(path, WaveFile(f, data));
        // The bit depth doubles as the sound number, so the two passes load sounds 24 and 32.
        EXPECT_EQ(ErrorOf([&] { LoadSound(path.c_str(), bits); }), 0u);
        ASSERT_EQ(SoundExist(bits), 1);
        audio::Buffer* b = BufferOf(bits);
        EXPECT_EQ(b->Format().bitsPerSample, 16);
        EXPECT_EQ(b->Format().channels, 2);
        EXPECT_EQ(b->Format().samplesPerSec, 44100u);
        // Six 16-bit samples (three stereo frames) make 12 bytes.
        ASSERT_EQ(b->Size(), samples.size() * 2);
        std::vector<int16_t> got(samples.size());
        std::memcpy(got.data(), b->Data(), b->Size());
        EXPECT_EQ(got, samples);
    }
}

TEST_F(SoundTest, ADataChunkClaimingMoreThanTheFileHoldsEndsWithTheFile) {
    // 60 bytes: the 44-byte header and 16 bytes of samples, but the data
    // chunk (and the RIFF chunk) claim 256 MB.
    std::vector<uint8_t> file = WaveFile(audio::PcmFormat(22050, 1, 16), std::vector<uint8_t>(16, 0x11));
    // 44 header bytes plus 16 sample bytes.
    ASSERT_EQ(file.size(), 60u);
    const uint32_t claimed = 256u << 20;
    for (int i = 0; i < 4; ++i) {
        // Offset 40 is the data chunk size and offset 4 the RIFF size, which is the data size plus
        // 36 (4 + 8 + 16 + 8).
        file[40 + i] = static_cast<uint8_t>(claimed >> (8 * i));
        file[4 + i] = static_cast<uint8_t>((claimed + 36) >> (8 * i));
    }
    const std::string path = dir_ / "claims.wav";
    WriteFile(path, file);
    EXPECT_EQ(ErrorOf([&] { LoadSound(path.c_str(), 1); }), 0u);
    const audio::Buffer* b = BufferOf(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Size(), 16u) << "the buffer holds the bytes present, no more";
    EXPECT_EQ(b->Data()[15], 0x11);
}

TEST_F(SoundTest, WavesLinkedIntoTheProgramLoadByName) {
    const audio::WaveFormat f = audio::PcmFormat(11025, 1, 8);
    static std::vector<uint8_t> beep;
    // 8-bit mono at 11,025 Hz, so 500 frames make 500 bytes (values 188 and 68).
    beep = WaveFile(f, SquareWave(f, 500, 60));
    RegisterWaveResource("Orvel-Test-Beep.WAV", beep.data(), beep.size());
    RegisterWaveResource("orvel-test-click", beep.data(), beep.size(), "WAV");
    RegisterWaveResource("orvel-test-other", beep.data(), beep.size(), "BITMAP");

    // Registered with capitals and loaded in lower case, so name lookup here ignores case.
    EXPECT_EQ(ErrorOf([] { LoadSound("orvel-test-beep.wav", 1); }), 0u);
    EXPECT_EQ(ErrorOf([] { LoadSound("orvel-test-click", 2); }), 0u);
    // A resource of type "BITMAP" is not a wave, so loading it fails with 3002.
    EXPECT_EQ(ErrorOf([] { LoadSound("orvel-test-other", 3); }), 3002u);
    ASSERT_NE(BufferOf(1), nullptr);
    EXPECT_EQ(BufferOf(1)->Size(), 500u);
    // The speed of a loaded sound is its sample rate, 11,025 Hz here.
    EXPECT_EQ(SoundSpeed(2), 11025);

    UnregisterWaveResource("orvel-test-beep.wav");
    UnregisterWaveResource("orvel-test-click", "WAV");
    UnregisterWaveResource("orvel-test-other", "BITMAP");
    // Once unregistered, the name fails with the same 3002.
    EXPECT_EQ(ErrorOf([] { LoadSound("orvel-test-beep.wav", 4); }), 3002u);
}

//------------------------------------------------------------------------------
// The temporary folder
//------------------------------------------------------------------------------
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name) : name_(name) {
        // Whether the variable was set is recorded, so the destructor can either restore the value
        // or unset it.
        if (const char* v = std::getenv(name)) saved_ = v, had_ = true;
    }
    ~EnvironmentGuard() { had_ ? setenv(name_, saved_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

TEST(SoundTempFolder, IsPrivateAndRefusesWhatOthersControl) {
    EnvironmentGuard runtime("XDG_RUNTIME_DIR"), tmp("TMPDIR");
    // With XDG_RUNTIME_DIR unset the folder is made under TMPDIR, as the assertions below expect.
    unsetenv("XDG_RUNTIME_DIR");
    const std::string base = "orvel-" + std::to_string(::geteuid());
    auto mode = [](const std::string& path) {
        struct stat st {};
        // 01000 lies outside every possible `mode & 0777`, so it marks a path that lstat could not
        // find.
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000u;
    };

    TempDir fresh;
    setenv("TMPDIR", fresh.path().c_str(), 1);
    // The folder is TMPDIR/orvel-<euid>/orvdata, and both levels are checked to be mode 0700.
    EXPECT_EQ(sound::TempFolder(), fresh / base + "/orvdata");
    EXPECT_EQ(mode(fresh / base), 0700u);
    EXPECT_EQ(mode(fresh / base + "/orvdata"), 0700u);
    EXPECT_EQ(sound::RecordingFile(12), fresh / base + "/orvdata/tempfile12.wav");

    // A folder others may write to, or a link in place of a folder, is not used.
    TempDir open;
    ASSERT_EQ(::mkdir((open / base).c_str(), 0700), 0);
    // chmod after mkdir sets 0777 whatever the umask did, leaving a folder others may write to,
    // which TempFolder must refuse with an empty path.
    ASSERT_EQ(::chmod((open / base).c_str(), 0777), 0);
    setenv("TMPDIR", open.path().c_str(), 1);
    EXPECT_EQ(sound::TempFolder(), "");

    TempDir linked;
    // The link points at the good 0700 folder made above, so it is refused for being a link, not
    // for its target.
    ASSERT_EQ(::symlink((fresh / base).c_str(), (linked / base).c_str()), 0);
    setenv("TMPDIR", linked.path().c_str(), 1);
    EXPECT_EQ(sound::TempFolder(), "");
    EXPECT_EQ(sound::RecordingFile(1), "");

    // Wave files are not written through a planted link.
    const std::string target = fresh / "target";
    WriteFile(target, {1, 2, 3});
    ASSERT_EQ(::symlink(target.c_str(), (fresh / "planted.wav").c_str()), 0);
    const uint8_t data[4] = {};
    // Writing through the planted link must fail and leave the three target bytes as they were.
    EXPECT_FALSE(audio::WriteWaveFile(fresh / "planted.wav", audio::PcmFormat(22050, 1, 16), data, 4));
    EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace orvel::test
