// Orvel music — playing, looping, stopping, pausing and resuming music, its
// volume and speed, and the queries.
//
// Files act on their media piece; CD tracks send the CD device's string
// commands. A file's volume goes to its piece in hundredths of a decibel; a CD
// track's volume goes to the drive's own output (never the system's mixer).

#include <algorithm>
#include <cstdint>
#include <string>

#include "music/music_internal.hpp"

#include <orvel/music.hpp>

namespace orvel::music {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr int64_t kStepLevel = 25;    // hundredths of a decibel per volume step below 100

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// How a transport command leaves an entry's flags.
constexpr int kKeep = -1;   // the flag stays as it was
struct Flags {
    int playing, looping, paused;   // 0, 1 or kKeep
};

void SetFlag(uint8_t* flag, int value) {
    if (value != kKeep) *flag = static_cast<uint8_t>(value);
}

// What every transport command does: find the entry (range and existence
// errors), then send a CD track `cdString` (null: play its track) or act on a
// file's piece, then set the flags. A file entry without a piece shows
// "<command> - invalid media control interface" and keeps its flags.
template <typename F>
void Transport(int number, const char* command, Flags flags, const char* cdString, F onPiece) {
    MusicEntry* e = CheckedEntry(number);
    if (!e) return;
    if (e->kind == kKindCd) {
        if (cdString) SendCd(cdString);
        else PlayCdTrack(e);
    } else if (e->piece) {
        onPiece(e->piece.get());
    } else {
        core::ErrorMessage((std::string(command) + " - invalid media control interface").c_str());
        return;
    }
    SetFlag(&e->playing, flags.playing);
    SetFlag(&e->looping, flags.looping);
    SetFlag(&e->paused, flags.paused);
}

// Volume 0 to 100 as a level in hundredths of a decibel: 100 is 0, each step
// below a quarter of a decibel less, 0 or less silent. Above 100 the level is
// positive, which the piece refuses.
int32_t LevelOf(int volume) {
    if (volume <= 0) return media::kVolumeSilent;
    const int64_t level = (int64_t{volume} - 100) * kStepLevel;
    return static_cast<int32_t>(std::min<int64_t>(level, INT32_MAX));
}

// The value of a flag of an existing entry (0 after an error).
template <typename F>
int Query(int number, F field) {
    const MusicEntry* e = CheckedEntry(number);
    return e ? field(e) : 0;
}

}  // namespace
}  // namespace orvel::music

namespace orvel {

using namespace music;

//------------------------------------------------------------------------------
// Commands: playing
//------------------------------------------------------------------------------
// A piece runs from where it is: a finished piece must be stopped first. A
// paused flag left set would hide its end from Update, so playing clears it.
void PlayMusic(int number) {
    Transport(number, "PlayMusic", {1, 0, 0}, nullptr, [](media::Piece* p) { p->Run(); });
}

void LoopMusic(int number) {
    Transport(number, "PlayMusic", {1, 1, 0}, nullptr, [](media::Piece* p) { p->Run(); });
}

// Stopped before it is rewound, so that nothing of the start is heard.
void StopMusic(int number) {
    Transport(number, "StopMusic", {0, 0, kKeep}, "stop cdaudio", [](media::Piece* p) {
        p->Stop();
        p->SeekToStart();
    });
}

void PauseMusic(int number) {
    Transport(number, "PauseMusic", {0, kKeep, 1}, "pause cdaudio", [](media::Piece* p) { p->Pause(); });
}

void ResumeMusic(int number) {
    Transport(number, "ResumeMusic", {1, kKeep, 0}, "resume cdaudio", [](media::Piece* p) { p->Run(); });
}

//------------------------------------------------------------------------------
// Commands: volume and speed
//------------------------------------------------------------------------------
void SetMusicVolume(int number, int volume) {
    MusicEntry* e = CheckedEntry(number);
    if (!e) return;
    e->volume = volume;
    if (e->kind == kKindCd) {
        media::SetCdVolume(volume);
        return;
    }
    if (!e->piece) {
        core::ErrorMessage("SetMusicVolume - invalid basic audio interface");
        return;
    }
    e->piece->SetVolume(LevelOf(volume));
}

void SetMusicSpeed(int number, int speed) {
    MusicEntry* e = CheckedEntry(number);
    if (!e) return;
    if (speed < 0) {
        core::SetError(kErrorSpeed);
        return;
    }
    if (!e->piece) {
        core::ErrorMessage("SetMusicSpeed - invalid pMediaPosition interface");
        return;
    }
    e->speed = speed;
    // The piece is left running, whatever state it was in.
    e->piece->Pause();
    e->piece->SetRate(speed / 100.0);
    e->piece->Run();
}

//------------------------------------------------------------------------------
// Commands: queries
//------------------------------------------------------------------------------
int MusicExist(int number) {
    if (!CheckNumber(number)) return 0;
    return gMusic.entries.Contains(number) ? 1 : 0;
}

int MusicPlaying(int number) { return Query(number, [](const MusicEntry* e) { return int{e->playing}; }); }
int MusicLooping(int number) { return Query(number, [](const MusicEntry* e) { return int{e->looping}; }); }
int MusicPaused(int number) { return Query(number, [](const MusicEntry* e) { return int{e->paused}; }); }
int MusicVolume(int number) { return Query(number, [](const MusicEntry* e) { return e->volume; }); }
int MusicSpeed(int number) { return Query(number, [](const MusicEntry* e) { return e->speed; }); }

}  // namespace orvel
