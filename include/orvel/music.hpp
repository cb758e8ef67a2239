// Orvel — music: numbered pieces of music from files (WAV, FLAC, Ogg Vorbis,
// Opus, MP3, MIDI) or audio CD tracks, played, looped, paused, resumed and
// stopped, with their volume and speed.
//
// Music is numbered 1 to 22,000,000. File names are looked up in the
// program's media/ folder first. A piece plays on while the program runs its
// frames and waits; once per frame the engine notices that a piece has ended
// (MusicPlaying turns 0) or starts a looping one again. A piece that has
// played to its end plays again only after StopMusic, which rewinds it.
//
// Volume is 0 to 100 (100 full level, each step below a quarter of a decibel
// quieter, 0 silent); values above 100 are stored but not heard. For a CD
// track the volume sets the system's master volume. Speed is a percentage of
// the normal speed (pitch follows); 0 holds a piece still. CD tracks have no
// speed.
//
// A failing command stores a runtime error number:
//   3501 music number outside 1 to 22,000,000
//   3502 the file could not be loaded     3503 the number is already in use
//   3504 the music does not exist          3506 negative speed
//   3508 CD track outside 1 to 22,000,000
#pragma once

#include <orvel/string_arg.hpp>

namespace orvel {

//------------------------------------------------------------------------------
// Loading and deleting
//------------------------------------------------------------------------------
void LoadMusic(StringArg fileName, int number);
// A track of the audio CD (the CD device is opened).
void LoadCDMusic(int track, int number);
void DeleteMusic(int number);

//------------------------------------------------------------------------------
// Playing
//------------------------------------------------------------------------------
void PlayMusic(int number);      // once
void LoopMusic(int number);      // starting again at the end
void StopMusic(int number);      // files rewind to the start
void PauseMusic(int number);
void ResumeMusic(int number);
void SetMusicVolume(int number, int volume);
void SetMusicSpeed(int number, int speed);

//------------------------------------------------------------------------------
// Queries
//------------------------------------------------------------------------------
int MusicExist(int number);      // 1 or 0, no error for a free number
int MusicPlaying(int number);
int MusicLooping(int number);
int MusicPaused(int number);
int MusicVolume(int number);
int MusicSpeed(int number);
// Tracks on the CD in the drive (0 with no disc, or before any LoadCDMusic).
int GetNumberOfCDTracks();

}  // namespace orvel
