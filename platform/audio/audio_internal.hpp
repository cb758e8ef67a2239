// Orvel platform audio — what the device, its outputs and its objects share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.hpp"
#include "platform/audio/mixer.hpp"

namespace orvel::platform::audio {

//------------------------------------------------------------------------------
// Outputs
//------------------------------------------------------------------------------
// Where the mix goes. Start opens (or reopens) the output in a format and
// makes it pull from the mixer; Close stops it, after which the mixer is not
// called any more.
class Output {
public:
    virtual ~Output() = default;
    virtual const char* Name() const = 0;
    virtual bool Start(const WaveFormat& format, Mixer* mixer) = 0;
    virtual void Close() = 0;
    // Synchronous rendering (the manual output only).
    virtual bool Render(void* out, uint32_t frames) { return false; }
    // Why the last Start failed, in the backend's words.
    virtual std::string Error() const { return {}; }
};

struct OutputEntry {
    const char* name;
    std::unique_ptr<Output> (*create)();
    bool onlyWhenNamed;     // test outputs start only when asked for by name
};

std::unique_ptr<Output> CreateSdlOutput();
std::unique_ptr<Output> CreateManualOutput();

// Mix `frames` frames and write them in the output format (8-bit unsigned or
// 16-bit signed, mono or stereo). Works in blocks, with no allocation.
void RenderInto(Mixer& mixer, const WaveFormat& format, void* out, uint32_t frames);

//------------------------------------------------------------------------------
// Device state
//------------------------------------------------------------------------------
struct DeviceCore {
    Mixer mixer;                          // its voices outlive the objects that made them
    std::unique_ptr<Output> output;       // null once the device is closed
    WaveFormat primary;                   // the output format
    Listener listener;                    // the one listener
    std::vector<Buffer*> buffers;         // every live buffer, for commits and rate changes
    std::vector<Stream*> streams;         // every live stream, for rate changes

    // 32.32 step that plays data of `hz` at the output rate.
    uint64_t StepFor(double hz) const;
    // Resend every buffer's and stream's gains and rate.
    void RemixAll();
    // Deferred 3D settings of the listener and every buffer take effect.
    void Commit();
    void Forget(Buffer* b);
    void Forget(Stream* s);
};

// Linear gain of a level in hundredths of a decibel (-10000 or less: 0).
float GainOf(int32_t hundredthsOfDb);
// Left and right gains of a pan in hundredths of a decibel of attenuation of
// the far channel.
void PanGains(int32_t pan, float* left, float* right);

// The gains and frequency factor of a 3D buffer heard by the listener:
// inverse-distance attenuation from the minimum distance (held beyond the
// maximum), panning by direction, Doppler shift. Exposed for tests.
struct Heard3D {
    float attenuation;   // 0..1
    int32_t pan;         // hundredths of a dB of the far channel
    float doppler;       // frequency factor
};
Heard3D Hear3D(const Buffer3DParams& source, const ListenerParams& listener);

}  // namespace orvel::platform::audio
