// Orvel sounds — state and helpers shared by the sound library's files.
//
// The sound table keeps one SoundEntry per number, in creation order. A
// SoundEntry owns a CSound: the device buffers that hold one wave's data (one
// buffer, or the duplicates made by cloning). The SoundDevice wraps the
// platform's sound device and knows whether it started; when it did not,
// every command is silent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/number_check.hpp"
#include "core/core.hpp"
#include "platform/audio/audio.hpp"

namespace orvel::sound {

namespace audio = platform::audio;

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
enum : uint32_t {
    kErrorPosition = 3000,      // PlaySound position above 22,000,000
    kErrorRange = 3001,         // sound number outside 1 to 22,000,000
    kErrorLoad = 3002,          // load failed
    kErrorInUse = 3003,         // number (or clone destination) in use
    kErrorMissing = 3004,       // the sound does not exist
    kErrorVolume = 3005,        // volume percentage outside 0 to 100
    kErrorSpeed = 3006,         // frequency outside 100 to 100,000
    kErrorPan = 3007,           // pan outside -10000 to 10000
    kErrorNotRecorded = 3008,   // SaveSound of a sound that is not a kept recording
    kErrorClone = 3021,         // the clone's entry was not made
    kErrorUnsupported = 116,    // UnsupportedSoundCommand
};

constexpr int kMaxNumber = 22000000;
constexpr NumberRange kNumbers{kMaxNumber, kErrorRange, kErrorMissing};   // the table's numbers
constexpr uint32_t kMaxPlayPosition = 22000000;
constexpr uint32_t kNotSet = 0xFFFFFFFF;          // loop window bound not given
constexpr double kCommandUnits = 100.0;           // command units per device unit
constexpr float kMoveThreshold = 0.09f;           // device units; smaller moves are not sent
constexpr uint32_t kDefaultRecordMs = 5000;

// Progress codes stored in the core record while loading.
enum : int32_t {
    kProgressEntry = 15001, kProgressBeforeAdd = 15002, kProgressAdded = 15003, kProgressNameTest = 15004,
    kProgressFreeBuffers = 15005, kProgressOpenFile = 15006, kProgressFormatRead = 15007,
    kProgressCreateBuffers = 15008, kProgressBuffersMade = 15022, kProgress3DQuery = 15023,
    kProgressParameterCopy = 15024, kProgressWaveDone = 15031,
};

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
// Device buffers holding the same wave data.
class CSound {
public:
    std::vector<std::unique_ptr<audio::Buffer>> buffers;   // one, or none after a failed clone
    uint32_t bufferSize = 0;                               // bytes per buffer
    audio::WaveFormat format;                              // the data's format
    bool duplicate = false;                                // made by cloning

    void Stop();
    void Reset();                                          // every cursor to byte 0
    audio::Buffer* Get(std::size_t i) const { return i < buffers.size() ? buffers[i].get() : nullptr; }
    audio::Buffer3D* Get3D(std::size_t i) const;
    // Play the first buffer that is not playing (else one at random).
    void Play(uint32_t priority, uint32_t flags);
};

struct SoundEntry {
    CSound* buffers = nullptr;             // owned
    audio::Buffer3D* buffer3d = nullptr;   // 3D interface of buffer 0; null for 2D sounds
    uint8_t is3d = 0;                      // loaded as a 3D sound
    uint8_t playing = 0, looping = 0, paused = 0;
    int32_t volume = 0;                    // last value given to a volume command; 100 after load
    uint8_t recorded = 0;                  // made by StopRecordingSound, temporary file kept
    std::string recordingFile;             // that file; removed with the sound
    uint32_t loopStart = 0, loopEnd = 0;   // byte window kept by Update; kNotSet when not given
    float x = 0, y = 0, z = 0;             // position, device units
    float committedX = 0, committedY = 0, committedZ = 0;  // position last sent to buffer3d
};

// The platform device and whether it started.
class SoundDevice {
public:
    std::shared_ptr<audio::Device> device;   // our hold on the shared device; null when none opened
    bool initialised = false;                // opened and the output format set

    // Take a hold on the shared device, asking for an output of 22,050 Hz
    // 16-bit stereo (music may have raised it higher).
    bool Initialise();
    // Drop the hold (the output closes unless music still holds it).
    void Release();
    // One buffer (and count - 1 duplicates) filled from a wave file.
    audio::Result Create(const std::string& fileName, uint32_t flags, int count, std::unique_ptr<CSound>* out);
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct SoundState {
    std::unique_ptr<SoundDevice> device;               // created by the Constructor
    audio::Listener* listener = nullptr;               // the device's listener, when it started
    float listenerX = 0, listenerY = 0, listenerZ = 0; // device units
    float angleX = 0, angleY = 0, angleZ = 0;          // degrees, as given
    int frameCounter = 0;                              // frames since deferred settings were committed
    std::unique_ptr<audio::Recorder> recorder;         // the recording in progress (or stopped, unsaved)
    int recordingNumber = 0;                           // the sound number being recorded
    NumberedList<SoundEntry> sounds;                   // the sound table
    std::string tempFolder;                            // the temporary folder once used; removed at the end when empty
};

extern SoundState gSound;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// The device started (commands act only then).
bool Ready();
// Number in range, else error 3001.
bool CheckNumber(int number);
// In range (3001) and present (3004).
SoundEntry* CheckedEntry(int number);
// Free a sound: its buffers, its record, its node and its recording's
// temporary file (no stop first).
void FreeEntry(int number);
// The whole load path: checks, the entry, the file, the buffers.
void Load(const char* fileName, int number, bool is3d);

// The private temporary folder (created when missing); empty when no safe
// folder can be had.
std::string TempFolder();
// "<temporary folder>/tempfile<number>.wav"; empty without a folder.
std::string RecordingFile(int number);
bool FileExists(const std::string& path);

// Library entry points.
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
void Update();

}  // namespace orvel::sound
