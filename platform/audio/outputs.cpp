// Orvel platform audio — the outputs (SDL2 audio, manual rendering) and wave
// input through SDL2 capture.
//
// The SDL output opens the default device in exactly the primary format (SDL
// converts when the hardware wants another) and mixes in SDL's audio callback.
// The engine never locks the SDL device, so the callback never waits. SDL's
// disk driver (SDL_AUDIODRIVER=disk) writes what is mixed to the file named by
// SDL_DISKAUDIOFILE and records from SDL_DISKAUDIOFILEIN: a real output for
// tests. ALSA's diagnostics are caught before SDL's audio part starts (see
// system_messages.cpp); a failed Start keeps SDL's reason and ALSA's latest.

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "platform/audio/audio_internal.hpp"

namespace orvel::platform::audio {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr uint32_t kBlockFrames = 256;     // frames mixed at a time
constexpr Uint16 kDeviceFrames = 512;      // SDL buffer size in frames

// What SDL is asked for: exactly the format (SDL converts when the hardware
// wants another), in buffers of kDeviceFrames, through the callback.
SDL_AudioSpec SdlRequestFor(const WaveFormat& format, SDL_AudioCallback callback, void* userdata) {
    SDL_AudioSpec request{};
    request.freq = static_cast<int>(format.samplesPerSec);
    request.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    request.channels = static_cast<Uint8>(format.channels);
    request.samples = kDeviceFrames;
    request.callback = callback;
    request.userdata = userdata;
    return request;
}

//------------------------------------------------------------------------------
// SDL output
//------------------------------------------------------------------------------
class SdlOutput final : public Output {
public:
    ~SdlOutput() override {
        Close();
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    const char* Name() const override { return "sdl"; }

    bool Start(const WaveFormat& format, Mixer* mixer) override {
        Close();
        error_.clear();
        CatchSystemAudioMessages();
        TakeSystemAudioMessage();   // only what this start brings
        if (!subsystem_) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Failed();
            subsystem_ = true;
        }
        format_ = format;
        mixer_ = mixer;
        SDL_AudioSpec want = SdlRequestFor(format, &SdlOutput::Callback, this);
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) return Failed();
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    std::string Error() const override { return error_; }

    void Close() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);   // waits for the audio thread to end
        device_ = 0;
    }

private:
    bool Failed() {
        error_ = SDL_GetError();
        const std::string system = TakeSystemAudioMessage();
        if (!system.empty()) error_ += " (ALSA: " + system + ")";
        return false;
    }

    static void SDLCALL Callback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<SdlOutput*>(user);
        const uint32_t frameBytes = self->format_.blockAlign;
        const uint32_t frames = static_cast<uint32_t>(length) / frameBytes;
        RenderInto(*self->mixer_, self->format_, stream, frames);
        const uint32_t rest = static_cast<uint32_t>(length) - frames * frameBytes;
        if (rest) std::memset(stream + frames * frameBytes, self->format_.bitsPerSample == 8 ? 128 : 0, rest);
    }

    bool subsystem_ = false;          // SDL's audio part started by us
    SDL_AudioDeviceID device_ = 0;    // the open device, 0 when closed
    WaveFormat format_;               // what the device takes
    Mixer* mixer_ = nullptr;          // what the callback mixes
    std::string error_;               // why the last Start failed
};

//------------------------------------------------------------------------------
// Manual output: the caller renders
//------------------------------------------------------------------------------
class ManualOutput final : public Output {
public:
    const char* Name() const override { return "manual"; }
    bool Start(const WaveFormat& format, Mixer* mixer) override {
        format_ = format;
        mixer_ = mixer;
        return true;
    }
    void Close() override { mixer_ = nullptr; }
    bool Render(void* out, uint32_t frames) override {
        if (!mixer_ || !out) return false;
        RenderInto(*mixer_, format_, out, frames);
        return true;
    }

private:
    WaveFormat format_;
    Mixer* mixer_ = nullptr;
};

}  // namespace

std::unique_ptr<Output> CreateSdlOutput() { return std::make_unique<SdlOutput>(); }
std::unique_ptr<Output> CreateManualOutput() { return std::make_unique<ManualOutput>(); }

//------------------------------------------------------------------------------
// Conversion of the mix to the output format
//------------------------------------------------------------------------------
void RenderInto(Mixer& mixer, const WaveFormat& format, void* out, uint32_t frames) {
    float mix[2 * kBlockFrames];
    auto* bytes = static_cast<uint8_t*>(out);
    const bool wide = format.bitsPerSample == 16;
    const bool stereo = format.channels == 2;
    while (frames > 0) {
        const uint32_t n = std::min(frames, kBlockFrames);
        mixer.Render(mix, n);
        for (uint32_t i = 0; i < n; ++i) {
            const float l = std::clamp(mix[2 * i], -1.0f, 1.0f);
            const float r = std::clamp(mix[2 * i + 1], -1.0f, 1.0f);
            const float values[2] = {stereo ? l : 0.5f * (l + r), r};
            for (int c = 0; c < (stereo ? 2 : 1); ++c) {
                if (wide) {
                    const auto s = static_cast<int16_t>(std::lrint(values[c] * 32767.0f));
                    std::memcpy(bytes, &s, 2);
                    bytes += 2;
                } else {
                    *bytes++ = static_cast<uint8_t>(std::lrint(128.0f + values[c] * 127.0f));
                }
            }
        }
        frames -= n;
    }
}

//------------------------------------------------------------------------------
// Wave input
//------------------------------------------------------------------------------
struct Recorder::Impl {
    bool subsystem = false;                  // SDL's audio part started by us
    SDL_AudioDeviceID device = 0;            // the capture device
    std::unique_ptr<uint8_t[]> data;         // reserved on the engine thread
    uint32_t capacity = 0;                   // bytes reserved (whole frames)
    uint16_t frameBytes = 1;
    std::atomic<uint32_t> filled{0};         // bytes written by the capture thread
    std::atomic<bool> taking{false};         // the capture thread may write

    static void SDLCALL Callback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<Impl*>(user);
        if (!self->taking.load(std::memory_order_acquire)) return;
        const uint32_t filled = self->filled.load(std::memory_order_relaxed);
        uint32_t n = std::min(static_cast<uint32_t>(length), self->capacity - filled);
        n -= n % self->frameBytes;
        if (n == 0) return;
        std::memcpy(self->data.get() + filled, stream, n);
        self->filled.store(filled + n, std::memory_order_release);
    }
};

std::unique_ptr<Recorder> Recorder::Open(const WaveFormat& format, uint32_t maxBytes) {
    if (!IsPlayablePcm(format) || maxBytes > kMaxBufferBytes) return nullptr;
    std::unique_ptr<Recorder> r(new Recorder);
    r->format_ = format;
    r->impl_ = std::make_unique<Impl>();
    Impl& impl = *r->impl_;
    impl.frameBytes = format.blockAlign;
    impl.capacity = maxBytes - maxBytes % format.blockAlign;
    impl.data.reset(new (std::nothrow) uint8_t[impl.capacity ? impl.capacity : 1]);
    if (!impl.data) return nullptr;
    CatchSystemAudioMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    impl.subsystem = true;
    SDL_AudioSpec want = SdlRequestFor(format, &Impl::Callback, &impl);
    SDL_AudioSpec have{};
    impl.device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (impl.device == 0) return nullptr;
    return r;
}

Recorder::~Recorder() {
    if (!impl_) return;
    if (impl_->device != 0) SDL_CloseAudioDevice(impl_->device);
    if (impl_->subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Recorder::Start() {
    impl_->taking.store(true, std::memory_order_release);
    SDL_PauseAudioDevice(impl_->device, 0);
}

void Recorder::Stop() { impl_->taking.store(false, std::memory_order_release); }

uint32_t Recorder::RecordedBytes() const { return impl_->filled.load(std::memory_order_acquire); }

const uint8_t* Recorder::Data() const { return impl_->data.get(); }

}  // namespace orvel::platform::audio
