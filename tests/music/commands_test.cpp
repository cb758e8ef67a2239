// Music commands: number and existence checks, loading, the volume and speed
// rules, and the state flags.

#include <sndfile.h>

#include "music_fixture.hpp"
#include "support/hostile_files.hpp"

namespace orvel::test {
namespace {

// Checks the music commands' number and existence rules, load failures, how volume and speed
// become the piece's level and rate, and the playing, looping and paused flags. Each test starts
// on the MusicTest core and loads a short WAV tone with LoadTone. It then reads error codes
// through ErrorOf and inspects the piece through PieceOf, which looks it up in the music library's
// entry table.
class MusicCommandsTest : public MusicTest {
protected:
    // A 0.2 s WAV tone loaded under the number.
    void LoadTone(int number) {
        // Each call rewrites the same file; an ASSERT failing here returns only from LoadTone, not
        // from the test.
        const std::string path = dir_ / "tone.wav";
        ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 8820));
        LoadMusic(path.c_str(), number);
        ASSERT_EQ(MusicExist(number), 1);
    }
};

// Run in order against entry 1: numbers 0, -1 and 22000001 give 3501, and CD tracks 0 and 22000001
// give 3508. A missing entry gives 3504 for every command, including number 22000000, which lies
// within range. Loading over a used number gives 3503, a negative speed gives 3506, and MusicExist
// on a free number sets no error.
TEST_F(MusicCommandsTest, NumbersTracksAndExistenceAreChecked) {
    LoadTone(1);
    const struct {
        const char* what;
        std::function<void()> call;
        uint32_t error;
    } cases[] = {
        {"LoadMusic 0", [] { LoadMusic("x.wav", 0); }, 3501},
        {"LoadMusic 22000001", [] { LoadMusic("x.wav", 22000001); }, 3501},
        {"LoadCDMusic number 0", [] { LoadCDMusic(3, 0); }, 3501},
        {"LoadCDMusic track 0", [] { LoadCDMusic(0, 2); }, 3508},
        {"LoadCDMusic track 22000001", [] { LoadCDMusic(22000001, 2); }, 3508},
        {"PlayMusic -1", [] { PlayMusic(-1); }, 3501},
        {"MusicExist 0", [] { MusicExist(0); }, 3501},
        {"LoadCDMusic over a file", [] { LoadCDMusic(3, 1); }, 3503},
        {"PlayMusic missing", [] { PlayMusic(2); }, 3504},
        {"LoopMusic missing", [] { LoopMusic(2); }, 3504},
        {"StopMusic missing", [] { StopMusic(2); }, 3504},
        {"PauseMusic missing", [] { PauseMusic(2); }, 3504},
        {"ResumeMusic missing", [] { ResumeMusic(2); }, 3504},
        {"DeleteMusic missing", [] { DeleteMusic(2); }, 3504},
        {"SetMusicVolume missing", [] { SetMusicVolume(2, 50); }, 3504},
        {"SetMusicSpeed missing", [] { SetMusicSpeed(2, 50); }, 3504},
        {"MusicPlaying missing", [] { MusicPlaying(2); }, 3504},
        {"MusicSpeed 22000000 missing", [] { MusicSpeed(22000000); }, 3504},
        {"SetMusicSpeed -1", [] { SetMusicSpeed(1, -1); }, 3506},
        {"MusicExist free", [] { MusicExist(22000000); }, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;
    // The -1 speed in the table was refused, so the default of 100 is still reported.
    EXPECT_EQ(MusicSpeed(1), 100) << "a refused speed is not stored";
    EXPECT_EQ(MusicExist(2), 0);
}

// The piece pointer is the same before and after, so a refused load neither replaces nor rebuilds
// the existing piece.
TEST_F(MusicCommandsTest, LoadingOverAnInUseNumberKeepsTheOldPiece) {
    LoadTone(1);
    media::Piece* before = PieceOf(1);
    const std::string path = dir_ / "tone.wav";
    EXPECT_EQ(ErrorOf([&] { LoadMusic(path.c_str(), 1); }), 3503u);
    EXPECT_EQ(PieceOf(1), before);
    DeleteMusic(1);
    EXPECT_EQ(MusicExist(1), 0);
    EXPECT_EQ(ErrorOf([&] { LoadMusic(path.c_str(), 1); }), 0u) << "a deleted number is free again";
}

// A missing file, plain text, a zero-byte file, a directory, an empty name, each special file from
// NotRegularFiles and a null name must all fail with 3502 and leave number 4 free, so the next
// case can reuse it.
TEST_F(MusicCommandsTest, FilesThatCannotBeRenderedFailWith3502AndLeaveNoEntry) {
    WriteText(dir_ / "notes.txt", "not a sound file at all");
    std::string empty = dir_ / "empty.wav";
    WriteText(empty, "");
    const std::string names[] = {dir_ / "missing.ogg", dir_ / "notes.txt", empty, dir_.path(), ""};
    for (const std::string& name : names) {
        EXPECT_EQ(ErrorOf([&] { LoadMusic(name.c_str(), 4); }), 3502u) << name;
        EXPECT_EQ(MusicExist(4), 0) << name;
    }
    for (const auto& [what, path] : NotRegularFiles(dir_.path())) {
        EXPECT_EQ(ErrorOf([&] { LoadMusic(path.c_str(), 4); }), 3502u) << what;
        EXPECT_EQ(MusicExist(4), 0) << what;
    }
    EXPECT_EQ(ErrorOf([] { LoadMusic(nullptr, 4); }), 3502u);
}

// The level is 25 times (volume minus 100): 40 gives -1500, 1 gives -2475, 50 gives -1250, and 0
// or less gives -10000. The cases run in order, so a refused positive level (101 gives +25,
// 2000000000 overflows upward) leaves the previous case's level, while MusicVolume still returns
// the value given.
TEST_F(MusicCommandsTest, VolumeBecomesAQuarterDecibelPerStepAndPositiveLevelsAreRefused) {
    LoadTone(1);
    const struct {
        int volume;
        int32_t level;   // what the piece plays at afterwards
    } cases[] = {
        {100, 0}, {40, -1500}, {0, -10000}, {-5, -10000}, {1, -2475},
        {101, -2475},    // +25 is refused: the level stays as it was
        {50, -1250},
        {2000000000, -1250},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { SetMusicVolume(1, c.volume); }), 0u) << c.volume;
        EXPECT_EQ(MusicVolume(1), c.volume) << "the value given is stored";
        EXPECT_EQ(PieceOf(1)->Volume(), c.level) << c.volume;
    }
}

// The rate is speed divided by 100, so 0 gives 0.0 and 150 gives 1.5; the piece is in kRunning
// after the call even though it was never played, while the entry's flags stay as they were.
TEST_F(MusicCommandsTest, SpeedSetsTheRateAndLeavesThePieceRunning) {
    LoadTone(1);
    SetMusicSpeed(1, 0);
    EXPECT_EQ(MusicSpeed(1), 0);
    EXPECT_EQ(PieceOf(1)->Rate(), 0.0);
    EXPECT_EQ(PieceOf(1)->State(), media::PieceState::kRunning);
    EXPECT_EQ(MusicPlaying(1), 0) << "the flags are not touched";

    SetMusicSpeed(1, 150);
    EXPECT_EQ(PieceOf(1)->Rate(), 1.5);
    EXPECT_EQ(ErrorOf([] { SetMusicSpeed(1, -1); }), 3506u);
    EXPECT_EQ(PieceOf(1)->Rate(), 1.5);
    EXPECT_EQ(MusicSpeed(1), 150);

    // 44,100 Hz times 3 is more than the output can play: the rate stays.
    SetMusicSpeed(1, 300);
    // Speed 300 would need 132,300 Hz; the call reports nothing checked here, and the previous
    // rate of 1.5 remains.
    EXPECT_EQ(PieceOf(1)->Rate(), 1.5);
}

TEST_F(MusicCommandsTest, StatesFollowTheCommands) {
    LoadTone(1);
    // In order: playing, looping, paused.
    auto flags = [] { return std::vector<int>{MusicPlaying(1), MusicLooping(1), MusicPaused(1)}; };
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(MusicVolume(1), 100);
    EXPECT_EQ(MusicSpeed(1), 100);
    EXPECT_EQ(PieceOf(1)->State(), media::PieceState::kStopped) << "loading does not start the piece";

    LoopMusic(1);
    EXPECT_EQ(flags(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(PieceOf(1)->State(), media::PieceState::kRunning);
    PauseMusic(1);
    EXPECT_EQ(flags(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(PieceOf(1)->State(), media::PieceState::kPaused);
    ResumeMusic(1);
    EXPECT_EQ(flags(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(PieceOf(1)->State(), media::PieceState::kRunning);
    // Stop clears playing and looping but keeps paused at 1; only the next PlayMusic clears it.
    PauseMusic(1);
    StopMusic(1);
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 1})) << "stopping leaves the paused flag";
    EXPECT_EQ(PieceOf(1)->State(), media::PieceState::kStopped);
    PlayMusic(1);
    EXPECT_EQ(flags(), (std::vector<int>{1, 0, 0})) << "a piece that runs again is not paused";
}

}  // namespace
}  // namespace orvel::test
