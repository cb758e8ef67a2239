// CD audio: the strings the music commands send, what a disc in the drive
// hears, the update's end-of-track handling, and the interpreter's answers.

#include "music_fixture.hpp"
#include "platform/window/window.hpp"

namespace orvel::test {
namespace {

using Strings = std::vector<std::string>;

// Checks CD music against a fake drive in three ways. The media layer captures the strings each
// music command sends, and the FakeDisc log records what the disc was asked to do. music::Update
// is driven by writing the log's mode, and SendCdString is probed directly. InsertDisc gives the
// drive a pointer to disc_, and the fixture's TearDown removes the drive, so the log outlives
// every call into it.
class CdMusicTest : public MusicTest {
protected:
    // A 12-track disc in the drive.
    void InsertDisc(int tracks = 12) { media::SetCdDrive(std::make_unique<FakeDisc>(tracks, &disc_)); }
    // Reads and clears in one step, so a later call returns only what was sent in between; a bare
    // Sent() discards setup traffic before the part under test.
    Strings Sent() {
        Strings s = media::SentCdStrings();
        media::ClearSentCdStrings();
        return s;
    }
    // Written by the FakeDisc through a pointer: plays by track, the current mode, and each volume
    // given to the drive's output.
    FakeDiscLog disc_;
};

// Each load opens the device and sets the tmsf time format again, so three loads send six strings.
TEST_F(CdMusicTest, TracksPlayToTheNextTrackOrToTheEndOfTheDisc) {
    InsertDisc();
    LoadCDMusic(5, 1);
    LoadCDMusic(12, 2);
    LoadCDMusic(22000000, 3);
    EXPECT_EQ(Sent(), (Strings{"open cdaudio", "set cdaudio time format tmsf", "open cdaudio",
                               "set cdaudio time format tmsf", "open cdaudio", "set cdaudio time format tmsf"}));
    EXPECT_EQ(GetNumberOfCDTracks(), 12);
    // Discards whatever GetNumberOfCDTracks sent, so the play checks below start from an empty
    // list.
    Sent();

    PlayMusic(1);
    PlayMusic(2);
    PlayMusic(3);   // no such track: the whole number is sent, the drive refuses it
    // Every play asks for the track count first; track 5 of 12 plays to track 6, while track 12 is
    // the last and is sent with no end position.
    EXPECT_EQ(Sent(), (Strings{"status cdaudio number of tracks", "play cdaudio from 5 to 6",
                               "status cdaudio number of tracks", "play cdaudio from 12",
                               "status cdaudio number of tracks", "play cdaudio from 22000000"}));
    // Only two plays reached the disc, yet MusicPlaying(3) is 1: the playing flag follows the
    // command, not what the drive accepted.
    EXPECT_EQ(disc_.plays, (Strings{"5 to 6", "12 to end"}));
    EXPECT_EQ(MusicPlaying(3), 1);
}

// The strings from LoopMusic are discarded, so only pause, resume and stop are compared.
TEST_F(CdMusicTest, PauseResumeStopAndCloseSendTheirStrings) {
    InsertDisc();
    LoadCDMusic(3, 1);
    LoopMusic(1);
    Sent();
    PauseMusic(1);
    EXPECT_EQ(disc_.mode, "paused");
    ResumeMusic(1);
    StopMusic(1);
    EXPECT_EQ(Sent(), (Strings{"pause cdaudio", "resume cdaudio", "stop cdaudio"}));
    EXPECT_EQ(disc_.mode, "stopped");
    DeleteMusic(1);
    EXPECT_TRUE(Sent().empty()) << "deleting a track sends nothing";
    // Closing the core still stops and closes the device after the entry was deleted;
    // StartCoreOnly restarts it so TearDown, with started_ still true, has a core to close.
    CloseCoreOnly();
    EXPECT_EQ(Sent(), (Strings{"stop cdaudio", "close cdaudio"}));
    StartCoreOnly();
}

// Update queries the mode; only when the drive reports stopped does the looping entry play its
// track again.
TEST_F(CdMusicTest, UpdatePlaysALoopingTrackAgainAndEndsAOneShot) {
    InsertDisc();
    LoadCDMusic(5, 1);
    LoadCDMusic(7, 2);
    LoopMusic(1);
    music::Update();
    EXPECT_EQ(disc_.plays.size(), 1u) << "nothing happens while the disc plays";
    Sent();

    // Mode() returns this string, so the next Update sees the disc as stopped.
    disc_.mode = "stopped";   // the track has ended
    music::Update();
    // Expected order: one mode query, the looping entry's replay of track 5 to 6 with its
    // track-count query, then one more mode query.
    EXPECT_EQ(Sent(), (Strings{"status cdaudio mode", "status cdaudio number of tracks", "play cdaudio from 5 to 6",
                               "status cdaudio mode"}));
    EXPECT_EQ(disc_.plays, (Strings{"5 to 6", "5 to 6"}));
    EXPECT_EQ(MusicPlaying(1), 1);
    EXPECT_EQ(MusicLooping(1), 1);

    // Entry 2 is a one-shot playing while entry 1 is paused; when the drive stops, Update ends
    // entry 2 and leaves entry 1 untouched, sending a single mode query.
    PlayMusic(2);
    PauseMusic(1);
    disc_.mode = "stopped";
    Sent();
    music::Update();
    EXPECT_EQ(Sent(), (Strings{"status cdaudio mode"})) << "the paused entry is skipped";
    EXPECT_EQ(MusicPlaying(2), 0);
    EXPECT_EQ(MusicPaused(1), 1);
}

// The drive's output receives the volume capped at 100, while MusicVolume returns the value as
// given: 250 reaches the drive as 100.
TEST_F(CdMusicTest, VolumeGoesToTheDrivesOwnOutput) {
    InsertDisc();
    LoadCDMusic(3, 1);
    PlayMusic(1);
    SetMusicVolume(1, 40);
    SetMusicVolume(1, 250);   // kept as given, the drive's output is 0 to 100
    EXPECT_EQ(disc_.volumes, (std::vector<int>{40, 100}));
    EXPECT_EQ(MusicVolume(1), 250);
}

// With no drive inserted the track count is 0, and PlayMusic still sets the playing flag; the
// first Update clears it.
TEST_F(CdMusicTest, AnEmptyDriveHasNoTracksAndAlwaysStopped) {
    EXPECT_EQ(GetNumberOfCDTracks(), 0) << "device not open";
    LoadCDMusic(2, 1);
    EXPECT_EQ(GetNumberOfCDTracks(), 0);
    PlayMusic(1);
    EXPECT_EQ(MusicPlaying(1), 1);
    music::Update();
    EXPECT_EQ(MusicPlaying(1), 0);
}

// A CD entry has no media position: SetMusicSpeed sets no error code but shows one message box,
// and the speed keeps its default of 100.
TEST_F(CdMusicTest, CdTracksHaveNoSpeed) {
    LoadCDMusic(2, 1);
    platform::ClearRecordedMessageBoxes();
    EXPECT_EQ(ErrorOf([] { SetMusicSpeed(1, 50); }), 0u);
    EXPECT_EQ(MusicSpeed(1), 100);
    ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
    EXPECT_NE(platform::RecordedMessageBoxes()[0].find("SetMusicSpeed - invalid pMediaPosition interface"),
              std::string::npos);
}

// Commands are matched without regard to case, and a trailing "wait" is accepted; before "open" a
// status query returns kCdNotOpen and leaves an empty reply, and plays are refused until the tmsf
// format is set.
TEST_F(CdMusicTest, TheInterpreterAnswersOnlyWhatItKnows) {
    InsertDisc(12);
    char reply[8];
    auto send = [&](const char* command) { return media::SendCdString(command, reply, sizeof(reply)); };
    EXPECT_EQ(send("status cdaudio mode"), media::kCdNotOpen);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(send("open cdaudio"), media::kCdOk);
    EXPECT_EQ(send("OPEN CDAUDIO"), media::kCdAlreadyOpen);
    EXPECT_EQ(send("play cdaudio from 2"), media::kCdBadPosition) << "before the time format is set";
    EXPECT_EQ(send("Set CDAudio Time Format TMSF wait"), media::kCdOk);
    EXPECT_EQ(send("status waveaudio mode"), media::kCdUnknownDevice);
    EXPECT_EQ(send("eject cdaudio"), media::kCdUnknownCommand);
    // Run in order on the 12-track disc: tracks outside 1 to 12 fail, an end before the start
    // fails, an out-of-range field such as 60 fails, and trailing junk or an overflowing number
    // fails. Without "from" the command is unknown; a four-field position is accepted.
    const struct {
        const char* command;
        uint32_t result;
    } plays[] = {
        {"play cdaudio from 13", media::kCdBadPosition},
        {"play cdaudio from 0", media::kCdBadPosition},
        {"play cdaudio from 5 to 4", media::kCdBadPosition},
        {"play cdaudio from 2:00:60", media::kCdBadPosition},
        {"play cdaudio from 2x", media::kCdBadPosition},
        {"play cdaudio from 99999999999999999999", media::kCdBadPosition},
        {"play cdaudio 5", media::kCdUnknownCommand},
        {"play cdaudio from 3:01:02:03 to 4", media::kCdOk},
    };
    for (const auto& p : plays) EXPECT_EQ(send(p.command), p.result) << p.command;
    // Only the last, accepted play reached the disc, logged by its tracks.
    EXPECT_EQ(disc_.plays, (Strings{"3 to 4"}));
    EXPECT_EQ(send("status cdaudio mode"), media::kCdOk);
    EXPECT_STREQ(reply, "playing");
    // A 4-byte buffer keeps three characters plus the terminator.
    char small[4];
    EXPECT_EQ(media::SendCdString("status cdaudio mode", small, sizeof(small)), media::kCdOk);
    EXPECT_STREQ(small, "pla") << "replies are cut to the room given";
    EXPECT_EQ(send("close cdaudio"), media::kCdOk);
    // Once closed, the device answers queries with kCdNotOpen again.
    EXPECT_EQ(send("status cdaudio number of tracks"), media::kCdNotOpen);
}

}  // namespace
}  // namespace orvel::test
