// Orvel music — playing, looping, stopping, pausing and resuming music, its
// volume and speed, and the queries.
//
// Files act on their media piece; CD tracks send the CD device's string
// commands. A file's volume goes to its piece in hundredths of a decibel; a CD
// track's volume sets the system's master volume.

#include <algorithm>
#include <cstdint>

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
// The piece of a file entry; shows "<command> - invalid media control
// interface" when there is none.
media::Piece* ControlOf(const MusicEntry* e, const char* message) {
    if (!e->piece) core::ErrorMessage(message);
    return e->piece.get();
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
void PlayMusic(int number) {
    MusicEntry* e = CheckedEntry(number);
    if (!e) return;
    if (e->kind == kKindCd) {
        PlayCdTrack(e);
    } else {
        media::Piece* piece = ControlOf(e, "PlayMusic - invalid media control interface");
        if (!piece) return;
        piece->Run();   // from where it is: a finished piece must be stopped first
    }
    e->playing = 1;
    e->looping = 0;
    e->paused = 0;      // it runs now; a paused flag left set would hide its end from Update
}

void LoopMusic(int number) {
    MusicEntry* e = CheckedEntry(number);
    if (!e) return;
    if (e->kind == kKindCd) {
        PlayCdTrack(e);
    } else {
        media::Piece* piece = ControlOf(e, "PlayMusic - invalid media control interface");
        if (!piece) return;
        piece->Run();
    }
    e->playing = 1;
    e->looping = 1;
    e->paused = 0;
}

void StopMusic(int number) {
    MusicEntry* e = CheckedEntry(number);
    if (!e) return;
    e->playing = 0;
    e->looping = 0;
    if (e->kind == kKindCd) {
        SendCd("stop cdaudio");
        return;
    }
    media::Piece* piece = ControlOf(e, "StopMusic - invalid media control interface");
    if (!piece) return;
    // Stopped before it is rewound, so that nothing of the start is heard.
    piece->Stop();
    piece->SeekToStart();
}

void PauseMusic(int number) {
    MusicEntry* e = CheckedEntry(number);
    if (!e) return;
    e->playing = 0;
    e->paused = 1;
    if (e->kind == kKindCd) {
        SendCd("pause cdaudio");
        return;
    }
    if (media::Piece* piece = ControlOf(e, "PauseMusic - invalid media control interface")) piece->Pause();
}

void ResumeMusic(int number) {
    MusicEntry* e = CheckedEntry(number);
    if (!e) return;
    e->playing = 1;
    e->paused = 0;
    if (e->kind == kKindCd) {
        SendCd("resume cdaudio");
        return;
    }
    if (media::Piece* piece = ControlOf(e, "ResumeMusic - invalid media control interface")) piece->Run();
}

//------------------------------------------------------------------------------
// Commands: volume and speed
//------------------------------------------------------------------------------
void SetMusicVolume(int number, int volume) {
    MusicEntry* e = CheckedEntry(number);
    if (!e) return;
    e->volume = volume;
    if (e->kind == kKindCd) {
        media::SetMasterVolume(volume);   // no mixer: nothing happens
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
