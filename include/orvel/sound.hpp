// Orvel — sounds: numbered sounds loaded from wave files or recorded from the
// wave input, played, looped, panned and placed around one 3D listener.
//
// Sounds are numbered 1 to 22,000,000. Wave files may hold PCM data (8 or 16
// bits, mono or stereo, any rate) or compressed data (ADPCM, mu-law, A-law,
// GSM 6.10, float ...), which is turned into 16-bit PCM when loaded. Ogg files
// are not loaded. A name that is not a file may name a wave linked into the
// program (RegisterWaveResource). File names are looked up in the program's
// media/ folder first.
//
// 3D sounds must be mono. Positions are in hundredths of the device's units;
// 3D changes take effect at most two frames later. Pan is in hundredths of a
// decibel of attenuation of the far channel (-10000 left to 10000 right),
// speed in Hz (100 to 100,000), volume in percent (100 full, 0 is 96 dB down).
//
// When no sound output can be opened every command does nothing and returns
// 0. Otherwise a failing command stores a runtime error number:
//   3000 PlaySound position above 22,000,000
//   3001 sound number outside 1 to 22,000,000
//   3002 load failed (empty name, unreadable or invalid wave data, stereo
//        data for a 3D sound, an Ogg file)
//   3003 the number is already in use        3004 the sound does not exist
//   3005 volume outside 0 to 100              3006 speed outside 100 to 100,000
//   3007 pan outside -10000 to 10000
//   3008 SaveSound of a sound that is not a kept recording
//   3021 the clone could not be made          116  UnsupportedSoundCommand
#pragma once

#include <cstddef>
#include <orvel/string_arg.hpp>

namespace orvel {

//------------------------------------------------------------------------------
// Loading and deleting
//------------------------------------------------------------------------------
void LoadSound(StringArg fileName, int number);
void Load3DSound(StringArg fileName, int number);
// A new sound sharing the source's wave data, with its own cursor and the
// source's settings. The source is stopped.
void CloneSound(int destination, int source);
void DeleteSound(int number);

//------------------------------------------------------------------------------
// Playing
//------------------------------------------------------------------------------
// Play once, from byte 0 or from a byte offset (0 to 22,000,000).
void PlaySound(int number);
void PlaySound(int number, int position);
// Loop the whole sound, or keep it inside a byte window: each frame a cursor
// below `start` or past `end` is moved to `start`. `initialPosition` is where
// it starts playing (byte 0 when not given).
void LoopSound(int number);
void LoopSound(int number, int start);
void LoopSound(int number, int start, int end);
void LoopSound(int number, int start, int end, int initialPosition);
void StopSound(int number);      // stop and rewind
void PauseSound(int number);     // stop where it is
void ResumeSound(int number);    // play on from there (looping sounds loop on)

void SetSoundPan(int number, int pan);
void SetSoundSpeed(int number, int frequency);
void SetSoundVolume(int number, int percent);
// The level in hundredths of a decibel (-10000 to 0), as the device takes it.
void SetSoundVolumeDirect(int number, int value);

//------------------------------------------------------------------------------
// Recording
//------------------------------------------------------------------------------
// Record from the wave input for 5000 ms or `duration` ms into the number
// (any sound with that number is deleted).
void RecordSound(int number);
void RecordSound(int number, int duration);
// Stop the recording and make it the sound of the number.
void StopRecordingSound();
// Copy a recorded sound's wave file to the name.
void SaveSound(StringArg fileName, int number);

//------------------------------------------------------------------------------
// 3D sound
//------------------------------------------------------------------------------
void PositionSound(int number, float x, float y, float z);
void PositionListener(float x, float y, float z);
void RotateListener(float x, float y, float z);   // degrees
// Minimum distance `scale` and maximum distance scale x 3000 for every 3D sound.
void ScaleListener(float scale);

void UnsupportedSoundCommand();

//------------------------------------------------------------------------------
// Queries
//------------------------------------------------------------------------------
int SoundExist(int number);
int SoundType(int number);        // 1 for a 3D sound
int SoundPlaying(int number);
int SoundLooping(int number);
int SoundPaused(int number);
int SoundPan(int number);         // 0 for a 3D sound
int SoundSpeed(int number);       // Hz
int SoundVolume(int number);      // the last value given to a volume command
float SoundPositionX(int number); // command units
float SoundPositionY(int number);
float SoundPositionZ(int number);
float ListenerPositionX();
float ListenerPositionY();
float ListenerPositionZ();
float ListenerAngleX();
float ListenerAngleY();
float ListenerAngleZ();
// Device units. A missing sound shows "GetSoundPositionX - sound does not
// exist" (Y, Z likewise) and returns 0.
float GetSoundPositionX(int number);
float GetSoundPositionY(int number);
float GetSoundPositionZ(int number);
// Reserved queries: always 0.
float SoundReservedValue1();
float SoundReservedValue2();
float SoundReservedValue3();
float SoundReservedValue4();
float SoundReservedValue5();
float SoundReservedValue6();

//------------------------------------------------------------------------------
// Memory blocks
//------------------------------------------------------------------------------
// A block of 28 header bytes (format tag, channels, samples per second,
// average bytes per second, block align, bits per sample, extra size, each
// 32 bits) and the sound's samples; and a 2D sound made back from such a
// block (any sound with that number is replaced).
void MakeMemblockFromSound(int memblock, int sound);
void MakeSoundFromMemblock(int sound, int memblock);

//------------------------------------------------------------------------------
// Waves linked into the program
//------------------------------------------------------------------------------
// Make `data` (a whole wave file, valid while registered) loadable under
// `name`, for names that are not files. Names compare without case.
void RegisterWaveResource(StringArg name, const void* data, std::size_t size, StringArg type = "WAVE");
void UnregisterWaveResource(StringArg name, StringArg type = "WAVE");

// Registers a wave before the program starts:
//   static const orvel::WaveResource kBeep("beep.wav", beep_wav, sizeof beep_wav);
struct WaveResource {
    WaveResource(const char* name, const void* data, std::size_t size, const char* type = "WAVE") {
        RegisterWaveResource(name, data, size, type);
    }
};

}  // namespace orvel
