// Orvel platform — the sound device: secondary buffers, 3D sound around one
// listener, streams, wave input.
//
// The engine's sound library was designed against a device of secondary
// buffers, each a block of PCM data with its own play cursor, volume, pan and
// frequency, mixed into one output. This part is our own mixer of such
// buffers. It keeps that vocabulary and its numbers (capability flags, status
// bits, hundredths of a decibel for volume and pan, 100 to 100,000 Hz) because
// the library relies on them.
//
// Threads: every call here is made on the engine thread. The mixer runs on the
// output's audio thread; changes reach it through a lock-free queue and it
// publishes cursors and status through atomics, so no call waits for the audio
// thread and the audio thread neither waits nor allocates.
//
// Output backends, in order of preference: "sdl" (SDL2 audio; SDL_AUDIODRIVER
// picks SDL's driver, e.g. "disk" writes the mixed output to a file), then
// "manual" (no audio thread: the caller renders, for tests and benchmarks;
// started only when named). When no output can be opened there is no device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvel::platform::audio {

//------------------------------------------------------------------------------
// Results, flags and limits
//------------------------------------------------------------------------------
enum class Result : int {
    kOk = 0,
    kFailed,              // generic failure (no device, closed buffer ...)
    kInvalidParam,        // a value outside its range
    kControlUnavailable,  // the buffer was made without that control
    kOutOfMemory,
    kBadFormat,           // a format the mixer cannot play
};
inline bool Succeeded(Result r) { return r == Result::kOk; }

// Buffer capability flags (values as the engine stores them).
constexpr uint32_t kBufferPrimary = 0x01;
constexpr uint32_t kBufferCtrl3D = 0x10;
constexpr uint32_t kBufferCtrlFrequency = 0x20;
constexpr uint32_t kBufferCtrlPan = 0x40;
constexpr uint32_t kBufferCtrlVolume = 0x80;

// Buffer status bits.
constexpr uint32_t kStatusPlaying = 0x1;
constexpr uint32_t kStatusLooping = 0x4;
// Play flags.
constexpr uint32_t kPlayLooping = 0x1;

constexpr int32_t kVolumeMin = -10000;       // hundredths of a decibel: silence
constexpr int32_t kVolumeMax = 0;            // full level
constexpr int32_t kPanLeft = -10000;         // right channel silent
constexpr int32_t kPanRight = 10000;         // left channel silent
constexpr uint32_t kFrequencyMin = 100;      // Hz
constexpr uint32_t kFrequencyMax = 100000;   // Hz
constexpr uint32_t kFrequencyOriginal = 0;   // SetFrequency: back to the data's rate
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;  // largest buffer

//------------------------------------------------------------------------------
// Wave format record
//------------------------------------------------------------------------------
constexpr uint16_t kFormatPcm = 1;

struct WaveFormat {
    uint16_t formatTag = 0;        // 1 PCM; anything else is compressed or float
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;       // bytes per sample frame
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> extra;    // format bytes after the 18-byte record (non-PCM)
};

// A PCM format of the given shape, with its derived fields filled in.
WaveFormat PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits);
// True for what buffers hold: PCM, 1 or 2 channels, 8 or 16 bits, a matching
// block align and a rate of 100 to 200,000 Hz.
bool IsPlayablePcm(const WaveFormat& format);

//------------------------------------------------------------------------------
// 3D
//------------------------------------------------------------------------------
struct Vector3 {
    float x = 0, y = 0, z = 0;
};

// When a 3D setting takes effect: at once, or at the next commit.
enum class Apply { kImmediate, kDeferred };

constexpr uint32_t kMode3DNormal = 0, kMode3DHeadRelative = 1, kMode3DDisable = 2;

// The 3D settings of one buffer. Distances are in the device's units (the
// listener's distance factor says how many metres one unit is).
struct Buffer3DParams {
    Vector3 position;             // world position (listener space when head-relative)
    Vector3 velocity;             // units per second, for Doppler
    float minDistance = 1.0f;     // full level up to here
    float maxDistance = 1.0e9f;   // no further attenuation beyond here
    uint32_t mode = kMode3DNormal;
};

struct ListenerParams {
    Vector3 position;
    Vector3 velocity;                  // units per second
    Vector3 front{0, 0, 1};            // where the listener looks
    Vector3 top{0, 1, 0};              // up from the listener's head
    float distanceFactor = 1.0f;       // metres per unit
    float rolloffFactor = 1.0f;        // 0 no distance attenuation, 1 the natural one
    float dopplerFactor = 1.0f;        // 0 no Doppler shift, 1 the natural one
};

//------------------------------------------------------------------------------
// Objects
//------------------------------------------------------------------------------
struct DeviceCore;
struct Voice;
struct SampleData;
struct Command;
class Buffer3D;

// A secondary buffer: PCM data with its own cursor and settings. Duplicates
// share the data. Destroying a buffer stops it.
class Buffer {
public:
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    uint32_t Size() const;                  // bytes
    uint32_t Flags() const { return flags_; }
    const WaveFormat& Format() const { return format_; }
    // The sample data (Size() bytes), shared with duplicates.
    const uint8_t* Data() const;

    // Write sample data at a byte offset. Allowed until the data is first
    // played (by this buffer or a duplicate): kFailed afterwards.
    Result Write(uint32_t offset, const void* bytes, uint32_t count);

    Result Play(uint32_t flags);            // kPlayLooping or 0; from the cursor
    Result Stop();                          // the cursor stays
    Result GetStatus(uint32_t* status) const;
    Result GetCurrentPosition(uint32_t* play) const;   // bytes
    // Moves the play cursor (rounded down to a whole frame); kInvalidParam at
    // or past the end.
    Result SetCurrentPosition(uint32_t position);

    Result SetVolume(int32_t volume);       // -10000 to 0
    Result GetVolume(int32_t* volume) const;
    Result SetPan(int32_t pan);             // -10000 to 10000
    Result GetPan(int32_t* pan) const;
    Result SetFrequency(uint32_t hz);       // 100 to 100,000, or 0 for the original
    Result GetFrequency(uint32_t* hz) const;

    // The 3D interface of a buffer made with kBufferCtrl3D; null otherwise.
    Buffer3D* Query3D();

private:
    friend class Device;
    friend class Buffer3D;
    friend class Listener;
    friend struct DeviceCore;
    Buffer() = default;
    void SendMix();                          // gains and rate to the mixer
    void Send(Command& command);
    void RefreshShadow() const;

    std::shared_ptr<DeviceCore> core_;       // the device (outlives it if needed)
    Voice* voice_ = nullptr;                 // the mixer's voice (owned by core_)
    std::shared_ptr<SampleData> data_;       // shared with duplicates
    WaveFormat format_;
    uint32_t flags_ = 0;
    int32_t volume_ = 0;                     // hundredths of a dB
    int32_t pan_ = 0;                        // hundredths of a dB
    uint32_t frequency_ = 0;                 // Hz
    std::unique_ptr<Buffer3D> buffer3d_;     // with kBufferCtrl3D
    uint32_t serialSent_ = 0;                // changes handed to the mixer
    mutable uint32_t shadowCursor_ = 0;      // the cursor as of the last change
    mutable uint32_t shadowStatus_ = 0;      // the status as of the last change
};

// The 3D settings of a buffer. Deferred changes wait for the listener's
// CommitDeferredSettings.
class Buffer3D {
public:
    Result SetPosition(const Vector3& position, Apply apply);
    Result GetPosition(Vector3* position) const;      // the pending value
    Result SetVelocity(const Vector3& velocity, Apply apply);
    Result SetMinDistance(float distance, Apply apply);
    Result GetMinDistance(float* distance) const;
    Result SetMaxDistance(float distance, Apply apply);
    Result GetMaxDistance(float* distance) const;
    Result SetMode(uint32_t mode, Apply apply);
    Result GetAllParameters(Buffer3DParams* params) const;
    Result SetAllParameters(const Buffer3DParams& params, Apply apply);
    // The settings in effect (what the mixer hears).
    const Buffer3DParams& Current() const { return current_; }

private:
    friend class Buffer;
    friend class Device;
    friend struct DeviceCore;
    explicit Buffer3D(Buffer* owner) : owner_(owner) {}
    Result Changed(Apply apply);

    Buffer* owner_;
    Buffer3DParams pending_;     // settings as last set
    Buffer3DParams current_;     // settings in effect
    bool dirty_ = false;         // pending differs from current
};

// The one listener of a device.
class Listener {
public:
    Result SetPosition(const Vector3& position, Apply apply);
    Result SetVelocity(const Vector3& velocity, Apply apply);
    Result SetOrientation(const Vector3& front, const Vector3& top, Apply apply);
    Result SetDistanceFactor(float factor, Apply apply);
    Result SetRolloffFactor(float factor, Apply apply);
    Result SetDopplerFactor(float factor, Apply apply);
    Result GetAllParameters(ListenerParams* params) const;   // pending values
    const ListenerParams& Current() const { return current_; }
    // Every deferred listener and buffer setting takes effect.
    Result CommitDeferredSettings();

private:
    friend class Device;
    friend struct DeviceCore;
    Result Changed(Apply apply);

    DeviceCore* core_ = nullptr;
    ListenerParams pending_;
    ListenerParams current_;
    bool dirty_ = false;
};

// A stream of PCM data the engine thread keeps writing (music): a ring the
// mixer plays from, with volume, pan and rate like a buffer.
class Stream {
public:
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    const WaveFormat& Format() const { return format_; }
    // Copy up to count bytes (whole frames) into the ring; returns the bytes
    // taken.
    uint32_t Write(const void* bytes, uint32_t count);
    uint32_t Writable() const;               // bytes that fit now
    uint64_t FramesWritten() const { return written_; }
    uint64_t FramesPlayed() const;           // frames the mixer has consumed
    Result Play();
    Result Pause();                          // keeps what is queued
    Result Flush();                          // stops and drops what is queued
    Result SetVolume(int32_t volume);
    Result SetPan(int32_t pan);
    Result SetFrequency(uint32_t hz);        // playback rate (speed); 0 original

private:
    friend class Device;
    friend struct DeviceCore;
    Stream() = default;
    void SendMix();
    void Send(Command& command);

    std::shared_ptr<DeviceCore> core_;
    Voice* voice_ = nullptr;
    std::shared_ptr<SampleData> ring_;
    WaveFormat format_;
    uint32_t ringFrames_ = 0;
    uint64_t written_ = 0;                   // frames written since creation
    int32_t volume_ = 0, pan_ = 0;
    uint32_t frequency_ = 0;
    uint32_t serialSent_ = 0;
};

// The device: one output, its mixer, the listener. A program has one shared
// device (AcquireSharedDevice), which the libraries mix into together; Open
// makes a device of its own (tests, benchmarks).
class Device {
public:
    // Opens an output: the named backend ("sdl", "manual"), or the first that
    // opens. Null when none can be opened. The output starts as 22,050 Hz
    // 16-bit stereo.
    static std::unique_ptr<Device> Open(const char* backend = nullptr);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const char* BackendName() const;
    // The output format (what the mix is converted to): PCM, 1 or 2 channels,
    // 8 or 16 bits, 8,000 to 192,000 Hz. Reopens the output when it changes.
    Result SetPrimaryFormat(const WaveFormat& format);
    const WaveFormat& PrimaryFormat() const;

    // A stopped buffer of `bytes` bytes of silence in the format, cursor 0.
    // kBufferCtrl3D needs mono data.
    Result CreateBuffer(uint32_t flags, const WaveFormat& format, uint32_t bytes,
                        std::unique_ptr<Buffer>* out);
    // A stopped buffer sharing the source's data, with its settings, cursor 0.
    Result DuplicateBuffer(const Buffer& source, std::unique_ptr<Buffer>* out);
    // A stream holding up to `frames` frames of PCM data.
    Result CreateStream(const WaveFormat& format, uint32_t frames, std::unique_ptr<Stream>* out);

    Listener* GetListener();

    // "manual" backend only: mix `frames` frames of the output format into
    // `out` (interleaved, 8-bit unsigned or 16-bit signed). False otherwise.
    bool Render(void* out, uint32_t frames);

private:
    Device() = default;
    std::shared_ptr<DeviceCore> core_;
};

// A hold on the shared device, the one output the sound library and music
// both mix into. The first hold opens it (the preferred backend, as Open)
// in the format asked for; later holds share it, and the output takes the
// highest rate, the most channels and the most bits any holder has asked
// for (so each library hears its own sounds at least as well as it asked).
// The output is never lowered while it is open: that would reopen it under
// the other holders. It closes when the last hold is dropped; buffers and
// streams still alive then are kept but no longer mixed. Null when no output
// opens (or a first open cannot take the format).
std::shared_ptr<Device> AcquireSharedDevice(const WaveFormat& wanted);

// Why the last device failed to open, in the outputs' and the system sound
// library's words ("" once one opened). Opening a device shows nothing of its
// own (without an output, sounds are silent and music keeps time): this is
// for a program or a test that wants to say why.
std::string OutputError();

// From now on the system sound library's diagnostics (ALSA's, printed on
// standard error by default) are caught instead. Outputs and inputs call
// this before they open; it is set once and stays set. Any thread.
void CatchSystemAudioMessages();
// The latest caught message, and forget it ("" when none came since).
std::string TakeSystemAudioMessage();

//------------------------------------------------------------------------------
// Wave input
//------------------------------------------------------------------------------
// Records from the default input in a PCM format until `maxBytes` are taken
// or Stop is called. The capture thread writes into memory reserved here.
class Recorder {
public:
    // Null when no input can be opened.
    static std::unique_ptr<Recorder> Open(const WaveFormat& format, uint32_t maxBytes);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Start();
    void Stop();                       // no more data is taken afterwards
    const WaveFormat& Format() const { return format_; }
    uint32_t RecordedBytes() const;    // whole frames
    const uint8_t* Data() const;

private:
    struct Impl;
    Recorder() = default;
    std::unique_ptr<Impl> impl_;
    WaveFormat format_;
};

//------------------------------------------------------------------------------
// Wave files
//------------------------------------------------------------------------------
// Reads a RIFF WAVE file, or a wave registered as a program resource of type
// "WAVE" or "WAV" under that name when no such file exists. Every length is
// checked against what is there.
class WaveReader {
public:
    WaveReader();
    ~WaveReader();
    WaveReader(const WaveReader&) = delete;
    WaveReader& operator=(const WaveReader&) = delete;

    // False when the name is neither a readable RIFF WAVE file with a "fmt "
    // chunk of at least 16 bytes and a "data" chunk, nor such a resource.
    bool Open(const std::string& name);
    const WaveFormat& Format() const { return format_; }
    // Bytes of sample data: what the "data" chunk declares, cut at the end
    // of the file when it claims more than the file holds.
    uint32_t DataSize() const { return dataSize_; }
    // Read sample data from the start of the chunk; returns the bytes read
    // (fewer at the end of the file or the chunk).
    uint32_t Read(uint32_t offset, uint8_t* out, uint32_t count) const;
    // Turn compressed, float, 24-bit or 32-bit data into 16-bit PCM in memory
    // (same rate and channels); 8- and 16-bit PCM stays as it is. False, with
    // a line on standard output for a decoder failure, when it cannot.
    bool ConvertToPcm();
    void Close();

    struct Source;                     // the bytes being read (wave_file.cpp)

private:
    bool NarrowPcm();                  // 24/32-bit integer PCM to 16-bit
    std::unique_ptr<Source> source_;   // the file or resource bytes
    WaveFormat format_;
    uint64_t dataOffset_ = 0;          // where the samples start in the source
    uint32_t dataSize_ = 0;
    std::vector<uint8_t> converted_;   // PCM after ConvertToPcm
    bool useConverted_ = false;
};

// Write a canonical PCM wave file: "RIFF", size + 36, "WAVE", a 16-byte
// "fmt " chunk, "data". The file is created (or truncated) with owner-only
// access and links are not followed. False on any failure.
bool WriteWaveFile(const std::string& path, const WaveFormat& format, const uint8_t* data, uint32_t size);

// Program resources: wave files linked into the program, found by name
// (case-insensitive, "\" and "/" alike) and type ("WAVE" or "WAV"). The data
// must stay valid while registered.
void RegisterResource(const std::string& name, const std::string& type, const void* data, std::size_t size);
void UnregisterResource(const std::string& name, const std::string& type);
// The resource's bytes, or false.
bool FindResource(const std::string& name, const std::string& type, const uint8_t** data, std::size_t* size);

}  // namespace orvel::platform::audio
