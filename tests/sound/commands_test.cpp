// Sound commands on SDL's dummy audio driver: number checks and their order,
// loads that fail, volume, pan and speed as the buffers receive them, 3D
// positions and deferred commits, the loop window, pause and resume, clones,
// and a machine without sound output.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sound_fixture.hpp"
#include "support/hostile_files.hpp"

#include "platform/window/window.hpp"

#include <orvel/frame.hpp>

namespace orvel::test {
namespace {

// Fixture for the command tests; each test writes its wave files into dir_ and then drives the
// sound commands directly.
class SoundCommandsTest : public SoundTest {
protected:
    // A square-wave PCM wave file in the test folder.
    std::string Wave(const std::string& name, uint16_t channels, uint32_t frames, uint16_t bits = 16) {
        const audio::WaveFormat f = audio::PcmFormat(22050, channels, bits);
        const std::string path = dir_ / name;
        // Samples go through SquareWave at 22,050 Hz, with amplitude 100 for 8-bit files and 8000
        // for wider ones; 2205 frames, as used below, is 0.1 s.
        WriteFile(path, WaveFile(f, SquareWave(f, frames, bits == 8 ? 100 : 8000)));
        return path;
    }
};

//------------------------------------------------------------------------------
// Numbers
//------------------------------------------------------------------------------
TEST_F(SoundCommandsTest, NumbersAreCheckedBeforeExistence) {
    const std::string mono = Wave("mono.wav", 1, 2205);
    const char* file = mono.c_str();
    struct Row {
        const char* what;
        std::function<void()> call;
        uint32_t error;
    };
    // Rows run in order against shared state, so later rows see earlier loads. "load 1" lets the
    // play rows find sound 1, and "load 22000000" takes that number, so the clone to it gives
    // 3003. The rows show a range error (3001) wins over a missing sound (3004), which wins over a
    // bad position (3000). 22000000 is the highest accepted number.
    const Row rows[] = {
        {"load 0", [=] { LoadSound(file, 0); }, 3001},
        {"load 22000001", [=] { Load3DSound(file, 22000001); }, 3001},
        {"load 22000000", [=] { LoadSound(file, 22000000); }, 0},
        {"load 1", [=] { LoadSound(file, 1); }, 0},
        {"play 0", [] { PlaySound(0); }, 3001},
        {"play missing", [] { PlaySound(5); }, 3004},
        {"range before position", [] { PlaySound(-3, -1); }, 3001},
        {"missing before position", [] { PlaySound(5, -1); }, 3004},
        {"position above 22000000", [] { PlaySound(1, 22000001); }, 3000},
        {"negative position", [] { PlaySound(1, -1); }, 3000},
        {"position 22000000", [] { PlaySound(1, 22000000); }, 0},
        {"exist out of range", [] { SoundExist(22000001); }, 3001},
        {"exist of a free number", [] { SoundExist(5); }, 0},
        {"volume of a missing sound", [] { SetSoundVolume(5, 500); }, 3004},
        {"delete missing", [] { DeleteSound(5); }, 3004},
        {"clone from missing", [] { CloneSound(6, 5); }, 3004},
        {"clone to out of range", [] { CloneSound(22000001, 1); }, 3001},
        {"clone to a used number", [] { CloneSound(22000000, 1); }, 3003},
        {"position query of 0 is not range-checked", [] { GetSoundPositionX(0); }, 0},
        {"query of a missing sound", [] { SoundPlaying(7); }, 3004},
    };
    // Each row's call goes through ErrorOf, and its reported error is compared with the row's
    // expected code, 0 meaning none.
    for (const Row& r : rows) EXPECT_EQ(ErrorOf(r.call), r.error) << r.what;
    EXPECT_EQ(SoundExist(1), 1);
    EXPECT_EQ(SoundExist(22000000), 1);
    // Sound 6 is still free, so the refused clone from missing sound 5 left nothing behind.
    EXPECT_EQ(SoundExist(6), 0);
}

//------------------------------------------------------------------------------
// Loading
//------------------------------------------------------------------------------
TEST_F(SoundCommandsTest, FailedLoadsLeaveTheNumberFree) {
    const std::string mono = Wave("mono.wav", 1, 2205);
    const std::string stereo = Wave("stereo.wav", 2, 2205);
    const audio::WaveFormat pcm = audio::PcmFormat(22050, 1, 16);
    const std::vector<uint8_t> samples = SquareWave(pcm, 100, 1000);
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        WriteFile(dir_ / name, bytes);
        return dir_ / name;
    };
    std::vector<uint8_t> notRiff = WaveFile(pcm, samples);
    // Offset 0 holds the RIFF tag; swapping it makes the file no longer a RIFF file.
    std::memcpy(notRiff.data(), "RIFX", 4);
    std::vector<uint8_t> notWave = WaveFile(pcm, samples);
    // Offset 8 holds the RIFF form type, which must read WAVE.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    std::vector<uint8_t> noData = WaveFile(pcm, samples);
    // With the default 16-byte fmt chunk, offset 36 is the data chunk's id, so renaming it leaves
    // no data chunk to find.
    std::memcpy(noData.data() + 36, "junk", 4);
    audio::WaveFormat adpcm = pcm;
    adpcm.formatTag = 2;
    adpcm.extra.assign(4, 0);
    // Tag 2 with 4 extra bytes gives a 22-byte fmt chunk. Offset 36 (12 RIFF header + 8 chunk
    // header + 16 fixed fields) is the extra-size word, so claiming 200 overruns the 4 bytes that
    // follow.
    std::vector<uint8_t> extraPastChunk = WaveFile(adpcm, samples, 22);
    extraPastChunk[36] = 200;   // extra size 200 in a 22-byte "fmt " chunk
    // WAV bytes under an .OGG name: both this row and the lower-case .ogg row fail with 3002, so
    // these loads fail on the name whatever its case.
    const std::string oggNamedWave = dir_ / "tone.OGG";
    WriteFile(oggNamedWave, ReadFile(mono));

    struct Row {
        const char* what;
        std::string name;
        bool is3d;
    };
    const Row rows[] = {
        {"stereo 3D", stereo, true},
        {"empty name", "", false},
        {"missing file", dir_ / "none.wav", false},
        {"fmt chunk of 14 bytes", write("old.wav", WaveFile(pcm, samples, 14)), false},
        {"not RIFF", write("rifx.wav", notRiff), false},
        {"not WAVE", write("avi.wav", notWave), false},
        {"no data chunk", write("nodata.wav", noData), false},
        {"no samples", write("empty.wav", WaveFile(pcm, {})), false},
        {"extra bytes past the chunk", write("extra.wav", extraPastChunk), false},
        {"Ogg, upper case", oggNamedWave, false},
        {"Ogg", write("music.ogg", ReadFile(mono)), false},
    };
    for (const Row& r : rows) {
        // Every row loads into number 2. The stereo row goes through Load3DSound, which refuses
        // two channels.
        auto load = [&] { r.is3d ? Load3DSound(r.name.c_str(), 2) : LoadSound(r.name.c_str(), 2); };
        EXPECT_EQ(ErrorOf(load), 3002u) << r.what;
        EXPECT_EQ(SoundExist(2), 0) << r.what;
    }
    EXPECT_EQ(ErrorOf([] { LoadSound(nullptr, 2); }), 3002u);
    EXPECT_EQ(SoundExist(2), 0);
    // Each non-regular path NotRegularFiles produces must fail the same way and leave the number
    // free.
    for (const auto& [what, path] : NotRegularFiles(dir_.path())) {
        EXPECT_EQ(ErrorOf([&] { LoadSound(path.c_str(), 2); }), 3002u) << what;
        EXPECT_EQ(SoundExist(2), 0) << what;
    }

    // Loading over a used number keeps the old sound.
    Load3DSound(mono.c_str(), 3);
    EXPECT_EQ(ErrorOf([&] { LoadSound(stereo.c_str(), 3); }), 3003u);
    // Type 1, one channel and full volume show sound 3 is still the mono 3D sound loaded first.
    EXPECT_EQ(SoundType(3), 1);
    EXPECT_EQ(BufferOf(3)->Format().channels, 1);
    EXPECT_EQ(SoundVolume(3), 100);
}

TEST_F(SoundCommandsTest, DataTheFileLacksIsLeftOut) {
    // 8-bit data whose chunk claims 100 bytes more than the file holds: the
    // sound ends with the file.
    const audio::WaveFormat f = audio::PcmFormat(22050, 1, 8);
    std::vector<uint8_t> file = WaveFile(f, SquareWave(f, 300, 100, 1000));
    // The data size at offset 40 becomes 400 (low byte 0x90, high byte 0x01), while only 300
    // sample bytes follow.
    file[40] = static_cast<uint8_t>(400);
    file[41] = static_cast<uint8_t>(400 >> 8);
    WriteFile(dir_ / "short.wav", file);
    LoadSound((dir_ / "short.wav").c_str(), 1);
    ASSERT_EQ(SoundExist(1), 1);
    const audio::Buffer* b = BufferOf(1);
    ASSERT_EQ(b->Size(), 300u);
    // 8-bit WAV samples are unsigned around 128, so 228 is 128 plus the amplitude of 100: the last
    // byte in the file is kept intact.
    EXPECT_EQ(b->Data()[299], 228);
}

//------------------------------------------------------------------------------
// Volume, pan, speed
//------------------------------------------------------------------------------
TEST_F(SoundCommandsTest, VolumePanAndSpeedReachTheBuffer) {
    const std::string mono = Wave("mono.wav", 1, 2205);
    LoadSound(mono.c_str(), 1);
    Load3DSound(mono.c_str(), 2);
    audio::Buffer* b = BufferOf(1);
    ASSERT_NE(b, nullptr);
    // Starts at 1 so a GetVolume that wrote nothing cannot pass for the expected 0.
    auto level = [&] {
        int32_t v = 1;
        b->GetVolume(&v);
        return v;
    };

    struct Volume {
        int percent;
        int32_t level;
    };
    // The level is (percent − 100) × 96: 75 gives −2400, and 33 gives −67 × 96 = −6432.
    for (const Volume& v : {Volume{100, 0}, Volume{75, -2400}, Volume{50, -4800}, Volume{33, -6432}, Volume{0, -9600}}) {
        EXPECT_EQ(ErrorOf([&] { SetSoundVolume(1, v.percent); }), 0u);
        EXPECT_EQ(SoundVolume(1), v.percent);
        EXPECT_EQ(level(), v.level) << v.percent;
    }
    for (int bad : {101, -1}) {
        EXPECT_EQ(ErrorOf([&] { SetSoundVolume(1, bad); }), 3005u) << bad;
        // A rejected volume keeps the last good setting, 0 percent at −9600.
        EXPECT_EQ(SoundVolume(1), 0);
        EXPECT_EQ(level(), -9600);
    }
    // The direct form stores the raw level, and SoundVolume then reports that raw value instead of
    // a percentage.
    SetSoundVolumeDirect(1, -2000);
    EXPECT_EQ(SoundVolume(1), -2000);
    EXPECT_EQ(level(), -2000);

    EXPECT_EQ(ErrorOf([] { SetSoundPan(1, -10000); }), 0u);
    EXPECT_EQ(SoundPan(1), -10000);
    EXPECT_EQ(ErrorOf([] { SetSoundPan(1, 10001); }), 3007u);
    EXPECT_EQ(ErrorOf([] { SetSoundPan(1, -10001); }), 3007u);
    EXPECT_EQ(SoundPan(1), -10000);
    // A 3D sound has no pan of its own.
    EXPECT_EQ(ErrorOf([] { SetSoundPan(2, 5000); }), 0u);
    EXPECT_EQ(SoundPan(2), 0);

    // An unset speed reads back as the file's own 22,050 Hz rate.
    EXPECT_EQ(SoundSpeed(2), 22050);
    // Accepted speeds run from 100 to 100000 inclusive; anything outside gives 3006.
    for (int bad : {99, 100001, -5}) EXPECT_EQ(ErrorOf([&] { SetSoundSpeed(1, bad); }), 3006u) << bad;
    for (int good : {100, 100000, 11025}) {
        EXPECT_EQ(ErrorOf([&] { SetSoundSpeed(1, good); }), 0u);
        EXPECT_EQ(SoundSpeed(1), good);
    }
}

//------------------------------------------------------------------------------
// 3D
//------------------------------------------------------------------------------
TEST_F(SoundCommandsTest, SmallMovesAreKeptButNotSentAndSettingsWaitForACommit) {
    const std::string mono = Wave("mono.wav", 1, 2205);
    Load3DSound(mono.c_str(), 1);
    LoadSound(mono.c_str(), 2);
    audio::Buffer3D* b3 = BufferOf(1)->Query3D();
    ASSERT_NE(b3, nullptr);
    // Reads what the buffer was last sent. Current() below holds only values already committed.
    auto sent = [&] {
        audio::Vector3 p;
        b3->GetPosition(&p);
        return p.x;
    };

    PositionSound(1, 5, 0, 0);   // 0.05 units: below the threshold
    EXPECT_EQ(SoundPositionX(1), 5.0f);
    // The stored value stays in command units, while GetSoundPositionX reports it divided by 100.
    EXPECT_EQ(GetSoundPositionX(1), 0.05f);
    EXPECT_EQ(sent(), 0.0f);
    PositionSound(1, 10, 0, 0);   // 0.1 units from what was sent
    EXPECT_EQ(sent(), 0.1f);
    EXPECT_EQ(b3->Current().position.x, 0.0f);   // deferred
    sound::Update();
    sound::Update();
    // Sent positions are deferred, so the buffer only takes them after the update's commit.
    EXPECT_EQ(b3->Current().position.x, 0.1f);   // committed within two frames
    PositionSound(1, 18, 0, 0);   // 0.08 from the last sent position
    EXPECT_EQ(sent(), 0.1f);
    EXPECT_EQ(SoundPositionX(1), 18.0f);

    PositionSound(2, 500, 0, 0);   // a 2D sound has no 3D position
    EXPECT_EQ(SoundPositionX(2), 0.0f);

    PositionListener(100, -200, 300);
    RotateListener(0, 90, 0);
    ScaleListener(2.0f);
    EXPECT_EQ(ListenerPositionX(), 100.0f);
    EXPECT_EQ(ListenerPositionY(), -200.0f);
    EXPECT_EQ(ListenerAngleY(), 90.0f);
    sound::Update();
    sound::Update();
    const audio::ListenerParams& l = sound::gSound.listener->Current();
    // The listener position is scaled by 1/100 as well: z of 300 becomes 3.
    EXPECT_FLOAT_EQ(l.position.z, 3.0f);
    EXPECT_NEAR(l.front.x, 1.0f, 1e-6);   // turned right: looking along +x
    EXPECT_NEAR(l.front.z, 0.0f, 1e-6);
    EXPECT_NEAR(l.top.y, 1.0f, 1e-6);
    // After ScaleListener(2) the 3D buffer's distances are 2 and 6000.
    EXPECT_EQ(b3->Current().minDistance, 2.0f);
    EXPECT_EQ(b3->Current().maxDistance, 6000.0f);

    platform::ClearRecordedMessageBoxes();
    // A query on a missing sound sets no error code. It shows a message box naming the command and
    // returns 0.
    EXPECT_EQ(ErrorOf([] { EXPECT_EQ(GetSoundPositionY(9), 0.0f); }), 0u);
    ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
    EXPECT_NE(platform::RecordedMessageBoxes()[0].find("GetSoundPositionY - sound does not exist"), std::string::npos);
}

//------------------------------------------------------------------------------
// Playing
//------------------------------------------------------------------------------
TEST_F(SoundCommandsTest, UpdateKeepsTheLoopWindow) {
    // 44,100 frames of 16-bit mono hold 88,200 bytes, and cursors here count bytes.
    const std::string long2s = Wave("long.wav", 1, 44100);   // 88,200 bytes
    LoadSound(long2s.c_str(), 1);
    audio::Buffer* b = BufferOf(1);
    auto cursor = [&] {
        uint32_t c = 0;
        b->GetCurrentPosition(&c);
        return c;
    };
    // Half a second is 22,050 bytes at 44,100 bytes per second.
    const uint32_t slack = 22050;   // half a second of playing

    LoopSound(1, 40000);
    EXPECT_LT(cursor(), 40000u);   // starts at byte 0
    sound::Update();
    EXPECT_GE(cursor(), 40000u);
    EXPECT_LT(cursor(), 40000u + slack);
    // Moving the cursor below the loop start by hand checks that the next Update pulls it back
    // into the window.
    b->SetCurrentPosition(2000);   // seen below the start: back to it
    sound::Update();
    EXPECT_GE(cursor(), 40000u);
    EXPECT_LT(cursor(), 40000u + slack);

    // Loop window from 40000 to 50000, starting at 60000. The first Update brings the cursor back
    // inside the window.
    LoopSound(1, 40000, 50000, 60000);   // starts past the end of the window
    EXPECT_GE(cursor(), 60000u);
    sound::Update();
    EXPECT_GE(cursor(), 40000u);
    EXPECT_LT(cursor(), 50000u);
    EXPECT_EQ(SoundLooping(1), 1);
    EXPECT_EQ(SoundPlaying(1), 1);
}

TEST_F(SoundCommandsTest, PauseResumeAndStop) {
    const std::string short100ms = Wave("short.wav", 1, 2205);
    LoadSound(short100ms.c_str(), 1);
    audio::Buffer* b = BufferOf(1);
    auto status = [&] {
        uint32_t s = 0;
        b->GetStatus(&s);
        return s;
    };

    LoopSound(1);
    UpdateFor(50);
    PauseSound(1);
    EXPECT_EQ(SoundPaused(1), 1);
    // A paused buffer reports no status flags at all.
    EXPECT_EQ(status(), 0u);
    // A paused looping sound, resumed, loops on.
    ResumeSound(1);
    EXPECT_EQ(SoundPaused(1), 0);
    // The sound lasts 0.1 s, so 400 ms of updates pass several wraps.
    UpdateFor(400);   // four times its length
    EXPECT_EQ(status(), audio::kStatusPlaying | audio::kStatusLooping);
    EXPECT_EQ(SoundLooping(1), 1);
    EXPECT_EQ(SoundPlaying(1), 1);

    StopSound(1);
    EXPECT_EQ(SoundPlaying(1) + SoundLooping(1) + SoundPaused(1), 0);
    uint32_t c = 1;
    b->GetCurrentPosition(&c);
    // Stopping also rewinds the cursor to byte 0.
    EXPECT_EQ(c, 0u);

    // A one-shot sound that ends is noticed by Update.
    PlaySound(1);
    EXPECT_EQ(SoundPlaying(1), 1);
    // Limited to 2000 ms; the 0.1 s sound should end well before that.
    EXPECT_TRUE(UpdateUntil([] { return SoundPlaying(1) == 0; }, 2000));
}

TEST_F(SoundCommandsTest, FlagsSayWhatTheOutputDoes) {
    const std::string second = Wave("second.wav", 1, 22050);
    LoadSound(second.c_str(), 1);
    // Reads what the output really does, through the buffer's playing flag, apart from the
    // library's own flags.
    auto sounding = [](int number) {
        uint32_t s = 0;
        BufferOf(number)->GetStatus(&s);
        return (s & audio::kStatusPlaying) ? 1 : 0;
    };
    // A one-shot sound paused across updates, then resumed, plays and says so.
    PlaySound(1);
    PauseSound(1);
    UpdateFor(50);
    EXPECT_EQ(sounding(1), 0);
    EXPECT_EQ(SoundPlaying(1), 1) << "paused, not finished";
    ResumeSound(1);
    UpdateFor(50);
    EXPECT_EQ(sounding(1), 1);
    EXPECT_EQ(SoundPlaying(1), 1);
    EXPECT_EQ(SoundPaused(1), 0);
    StopSound(1);
    ResumeSound(1);   // a stopped sound resumed plays from its cursor
    // The library's playing flag must agree with the buffer after resuming a stopped sound.
    EXPECT_EQ(SoundPlaying(1), sounding(1));
    StopSound(1);

    // Cloning stops the source; neither the source nor the clone sounds, and
    // neither says it does.
    LoopSound(1);
    CloneSound(2, 1);
    UpdateFor(50);
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(sounding(number), 0);
        EXPECT_EQ(SoundPlaying(number), 0);
        EXPECT_EQ(SoundLooping(number), 0);
    }
}

TEST_F(SoundCommandsTest, ClonesShareTheDataAndKeepTheirOwnCursor) {
    const std::string mono = Wave("mono.wav", 1, 22050);
    LoadSound(mono.c_str(), 1);
    SetSoundVolume(1, 50);
    Load3DSound(mono.c_str(), 3);
    // The clone copies the source's volume of 50, seen as a level of −4800 below.
    EXPECT_EQ(ErrorOf([] { CloneSound(2, 1); }), 0u);
    EXPECT_EQ(ErrorOf([] { CloneSound(4, 3); }), 0u);
    // Number 2 is already taken by the first clone, so this gives 3003.
    EXPECT_EQ(ErrorOf([] { CloneSound(2, 3); }), 3003u);
    EXPECT_EQ(SoundVolume(2), 50);
    EXPECT_EQ(SoundType(4), 1);
    // A clone of a 3D sound gets a 3D buffer of its own.
    EXPECT_NE(sound::gSound.sounds.Find(4)->buffer3d, nullptr);
    // Both buffers point at the same sample bytes.
    EXPECT_EQ(BufferOf(2)->Data(), BufferOf(1)->Data());
    int32_t level = 0;
    BufferOf(2)->GetVolume(&level);
    EXPECT_EQ(level, -4800);

    PlaySound(2, 20000);
    uint32_t c1 = 1, c2 = 0;
    BufferOf(1)->GetCurrentPosition(&c1);
    BufferOf(2)->GetCurrentPosition(&c2);
    EXPECT_EQ(c1, 0u);
    // Each buffer keeps its own cursor: playing the clone from 20000 leaves the source at 0.
    EXPECT_GE(c2, 20000u);

    DeleteSound(1);   // the clone keeps the data
    EXPECT_EQ(SoundExist(1), 0);
    // 8000 & 0xFF is the low byte of the first little-endian 16-bit sample, still readable after
    // the source is deleted.
    EXPECT_EQ(BufferOf(2)->Data()[0], 8000 & 0xFF);
    EXPECT_EQ(SoundPlaying(2), 1);
}

TEST_F(SoundCommandsTest, SaveSoundWantsARecordingAndUnsupportedCommandsSay116) {
    const std::string mono = Wave("mono.wav", 1, 2205);
    LoadSound(mono.c_str(), 1);
    // A sound loaded from a file cannot be saved (3008). Neither call creates the file.
    EXPECT_EQ(ErrorOf([&] { SaveSound((dir_ / "copy.wav").c_str(), 1); }), 3008u);
    EXPECT_EQ(ErrorOf([&] { SaveSound((dir_ / "copy.wav").c_str(), 2); }), 3004u);
    EXPECT_TRUE(ReadFile(dir_ / "copy.wav").empty());
    EXPECT_EQ(ErrorOf([] { UnsupportedSoundCommand(); }), 116u);
    // Both reserved values read 0.
    EXPECT_EQ(SoundReservedValue1() + SoundReservedValue6(), 0.0f);
}

//------------------------------------------------------------------------------
// In the whole engine
//------------------------------------------------------------------------------
class SoundInEngineTest : public EngineTest {
protected:
    void SetUp() override {
        // Set before the engine starts so the sound library opens SDL's dummy driver.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        EngineTest::SetUp();
    }
};

TEST_F(SoundInEngineTest, TheFrameLoopRunsTheUpdate) {
    ASSERT_TRUE(sound::Ready());
    TempDir dir;
    const audio::WaveFormat f = audio::PcmFormat(22050, 1, 16);
    WriteFile(dir / "mono.wav", WaveFile(f, SquareWave(f, 22050, 1000)));
    Load3DSound((dir / "mono.wav").c_str(), 1);
    LoopSound(1, 30000);
    PositionSound(1, 0, 0, 1000);
    audio::Buffer* b = BufferOf(1);
    ASSERT_NE(b, nullptr);
    // Two frames of the loop run the update twice, which is what the deferred position needed
    // above.
    for (int i = 0; i < 2; ++i) Sync();
    // The z of 1000 arrives scaled by 1/100.
    EXPECT_EQ(b->Query3D()->Current().position.z, 10.0f);
    uint32_t cursor = 0;
    b->GetCurrentPosition(&cursor);
    // The frame loop's update moved the cursor to the loop start at 30000.
    EXPECT_GE(cursor, 30000u);
}

//------------------------------------------------------------------------------
// No sound output
//------------------------------------------------------------------------------
TEST(SoundWithoutOutput, EveryCommandIsSilent) {
    TempDir dir;
    const audio::WaveFormat f = audio::PcmFormat(22050, 1, 16);
    WriteFile(dir / "mono.wav", WaveFile(f, SquareWave(f, 100, 1000)));
    // A driver name SDL cannot open leaves the sound library without output.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    StartCoreOnly();
    EXPECT_FALSE(sound::Ready());
    // Without output every command returns no error and stores nothing, as the zero count below
    // confirms.
    EXPECT_EQ(ErrorOf([&] { LoadSound((dir / "mono.wav").c_str(), 1); }), 0u);
    EXPECT_EQ(ErrorOf([] { EXPECT_EQ(SoundExist(1), 0); }), 0u);
    EXPECT_EQ(ErrorOf([] { PlaySound(0); }), 0u);
    EXPECT_EQ(ErrorOf([] { UnsupportedSoundCommand(); }), 0u);
    EXPECT_EQ(sound::gSound.sounds.Count(), 0u);
    CloseCoreOnly();
    // Restores the dummy driver so later tests in the process get sound again.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace orvel::test
