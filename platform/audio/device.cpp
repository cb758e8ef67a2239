// Orvel platform audio — the device and its objects on the engine thread:
// buffers, their 3D settings, the listener and streams.
//
// Every object keeps its settings here and turns them into what the mixer
// needs (left and right gains, a resampling step) whenever one changes. 3D
// buffers are heard through the listener: the usual inverse-distance
// attenuation from the minimum distance, panning by the side the sound is on
// and a Doppler shift from the velocities. Deferred 3D settings are kept
// apart until the listener commits them.

#include <algorithm>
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
constexpr double kSpeedOfSound = 343.3;     // metres per second
// Hear3D multiplies the sideways part of the direction (-1..1) by this value. A sound straight to
// the right gets pan 3000, so PanGains gives the left channel GainOf(-3000) = 10^-1.5, about
// 0.032.
constexpr float kSidePan3D = 3000.0f;       // far-channel attenuation of a sound fully to one side
                                            // (hundredths of a dB)
constexpr float kMinDopplerFactor = 0.1f;   // limits of the Doppler frequency factor
// Hear3D clamps the Doppler ratio to 0.1..10, so a 3D buffer's effective rate stays between a
// tenth of and ten times its set frequency.
constexpr float kMaxDopplerFactor = 10.0f;
constexpr uint32_t kMinPrimaryRate = 8000;
constexpr uint32_t kMaxPrimaryRate = 192000;

//------------------------------------------------------------------------------
// Output table, in order of preference
//------------------------------------------------------------------------------
const OutputEntry kOutputs[] = {
    {"sdl", &CreateSdlOutput, false},
    {"manual", &CreateManualOutput, true},
};

//------------------------------------------------------------------------------
// Vector helpers
//------------------------------------------------------------------------------
Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Scaling by a negative value flips the vector. Hear3D uses this with Dot to remove the front
// component from the listener's top.
Vector3 Scale(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The operand order matters. With top (0,1,0) and front (0,0,1), Cross(top, front) gives (1,0,0),
// the same +x "right" that head-relative mode assumes.
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vector3& a) { return std::sqrt(Dot(a, a)); }
// If the length is 1e-12 or less, the fallback is returned instead of dividing. A zero front or a
// top parallel to front therefore yields a usable axis and no NaN.
Vector3 Normalised(const Vector3& a, const Vector3& fallback) {
    const float l = Length(a);
    return l > 1e-12f ? Scale(a, 1.0f / l) : fallback;
}

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct DeviceState {
    // The weak_ptr does not keep the device alive. When the last shared_ptr from
    // AcquireSharedDevice is dropped, lock() returns null and the next call opens a new device.
    std::weak_ptr<Device> shared;   // the shared device while any hold on it is alive
    // Device::Open sets this field on every call and OutputError returns it.
    std::string openError;          // why the last Open found no output ("" once one opened)
};

// This is the single module-wide instance. Only Device::Open, AcquireSharedDevice and OutputError
// read or write it.
DeviceState gDevices;

// avgBytesPerSec is not compared. For formats built by PcmFormat it always equals the rate times
// blockAlign.
bool SameShape(const WaveFormat& a, const WaveFormat& b) {
    return a.formatTag == b.formatTag && a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
           a.bitsPerSample == b.bitsPerSample && a.blockAlign == b.blockAlign;
}

}  // namespace

//------------------------------------------------------------------------------
// Formats and levels
//------------------------------------------------------------------------------
WaveFormat PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    // blockAlign and avgBytesPerSec are derived from the arguments. For (22050, 2, 16), blockAlign
    // is 2 * 2 = 4 and avgBytesPerSec is 88200. bits/8 is integer division.
    WaveFormat f;
    f.formatTag = kFormatPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

// blockAlign must exactly match channels times bytes per sample, for example 4 for 16-bit stereo.
// Otherwise frame counts taken from blockAlign would not line up with samples.
bool IsPlayablePcm(const WaveFormat& f) {
    return f.formatTag == kFormatPcm && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.blockAlign == f.channels * (f.bitsPerSample / 8) &&
           f.samplesPerSec >= 100 && f.samplesPerSec <= 200000;
}

// Hundredths of a dB become amplitude as 10^(h/2000), which is 10^(dB/20). For example, -600 gives
// about 0.501. Levels at or above 0 give 1, so nothing is amplified.
float GainOf(int32_t hundredthsOfDb) {
    if (hundredthsOfDb <= kVolumeMin) return 0.0f;
    if (hundredthsOfDb >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0));
}

// Only the far channel is attenuated and the near one stays at 1. Pan -1000 gives left 1 and right
// GainOf(-1000), about 0.316. Pan 0 gives 1 on both.
void PanGains(int32_t pan, float* left, float* right) {
    *left = pan > 0 ? GainOf(-pan) : 1.0f;
    *right = pan < 0 ? GainOf(pan) : 1.0f;
}

// The result starts at full level, centred and unshifted. The stages below only replace those
// defaults when they apply.
Heard3D Hear3D(const Buffer3DParams& s, const ListenerParams& l) {
    Heard3D h{1.0f, 0, 1.0f};
    // SendMix still takes the 3D path for a disabled buffer. Such a buffer is therefore heard
    // centred and unattenuated, and its own pan_ is not used.
    if (s.mode == kMode3DDisable) return h;
    // The source relative to the listener, and the listener's right.
    Vector3 rel, right, listenerVelocity;
    // In head-relative mode the position is already in the listener's frame, with +x to the right.
    // The listener's position and orientation are not used.
    if (s.mode == kMode3DHeadRelative) {
        rel = s.position;
        right = {1, 0, 0};
    } else {
        // In world mode the listener's axes are rebuilt. Front is normalised, top is made
        // perpendicular to it by subtracting its front component, and right is top × front.
        rel = Sub(s.position, l.position);
        const Vector3 front = Normalised(l.front, {0, 0, 1});
        Vector3 top = Sub(l.top, Scale(front, Dot(l.top, front)));
        top = Normalised(top, {0, 1, 0});
        right = Normalised(Cross(top, front), {1, 0, 0});
        listenerVelocity = l.velocity;
    }
    // This distance drives both the attenuation and the direction used for panning and Doppler.
    const float distance = Length(rel);
    // The minimum distance is floored at 1e-6 so the attenuation formula never divides by zero.
    const float minDistance = std::max(s.minDistance, 1e-6f);
    // Within the minimum distance the sound stays at full level.
    if (distance > minDistance) {
        // The distance is capped at the maximum, so attenuation stops falling beyond it. A maximum
        // below the minimum is raised to the minimum, which leaves attenuation at 1.
        const float d = std::min(distance, std::max(s.maxDistance, minDistance));
        // With min 1, rolloff 1 and d 4, attenuation is 1 / (1 + 3) = 0.25. A rolloff of 0 keeps
        // it at 1.
        h.attenuation = minDistance / (minDistance + l.rolloffFactor * (d - minDistance));
        h.attenuation = std::clamp(h.attenuation, 0.0f, 1.0f);
    }
    // A source exactly at the listener has no direction, so pan and Doppler keep their defaults.
    if (distance > 1e-9f) {
        const Vector3 toSource = Scale(rel, 1.0f / distance);
        // This is the cosine between the direction to the source and the listener's right. It is
        // clamped because rounding can push it just past ±1.
        const float side = std::clamp(Dot(toSource, right), -1.0f, 1.0f);
        // A source 45° to the right gives side ≈ 0.707, so pan = lround(0.707 * 3000) = 2121.
        h.pan = static_cast<int32_t>(std::lround(side * kSidePan3D));
        // A Doppler factor of 0 turns the shift off. The distance-factor test guards the division
        // below.
        if (l.dopplerFactor > 0.0f && l.distanceFactor > 0.0f) {
            // This is the speed of sound in world units. With distanceFactor 1 it is 343.3
            // units/s, and with 0.5 it is 686.6.
            const double c = kSpeedOfSound / l.distanceFactor;              // units per second
            // towards is the listener's velocity along the line to the source, positive when
            // moving toward it. away is the source's velocity along the same line, positive when
            // receding. Both are scaled by dopplerFactor, and the ratio is (c + towards) / (c +
            // away).
            const double towards = l.dopplerFactor * Dot(listenerVelocity, toSource);
            const double away = l.dopplerFactor * Dot(s.velocity, toSource);
            // The denominator is floored at 1% of c, so a source approaching at or above the speed
            // of sound gives a finite ratio. Example: a still listener and a source approaching at
            // 171.65 give 343.3 / 171.65 = 2.0.
            const double factor = (c + towards) / std::max(c + away, c * 0.01);
            // The ratio is clamped to the Doppler limits before SendMix multiplies it into the
            // frequency.
            h.doppler = std::clamp(static_cast<float>(factor), kMinDopplerFactor, kMaxDopplerFactor);
        }
    }
    return h;
}

//------------------------------------------------------------------------------
// Device state
//------------------------------------------------------------------------------
uint64_t DeviceCore::StepFor(double hz) const {
    // A zero output rate falls back to 22050. The step is hz/rate scaled by 2^32. For example,
    // 11025 Hz at 22050 gives 0.5, or 2147483648, and equal rates give exactly one frame per
    // output frame.
    const double rate = primary.samplesPerSec ? primary.samplesPerSec : 22050;
    return static_cast<uint64_t>(hz / rate * 4294967296.0);
}

// Every step depends on primary.samplesPerSec. Each voice must therefore be resent after the
// output rate changes.
void DeviceCore::RemixAll() {
    for (Buffer* b : buffers) b->SendMix();
    for (Stream* s : streams) s->SendMix();
}

// Pending values are copied to current for the listener and for each dirty 3D buffer. A buffer is
// resent only if its own settings or the listener's changed. Buffers without 3D are skipped.
void DeviceCore::Commit() {
    const bool listenerChanged = listener.dirty_;
    if (listenerChanged) {
        listener.current_ = listener.pending_;
        listener.dirty_ = false;
    }
    for (Buffer* b : buffers) {
        Buffer3D* b3 = b->buffer3d_.get();
        if (!b3) continue;
        const bool changed = b3->dirty_;
        if (changed) {
            b3->current_ = b3->pending_;
            b3->dirty_ = false;
        }
        if (changed || listenerChanged) b->SendMix();
    }
}

// The destructors call these remove-erase helpers, so RemixAll and Commit never reach a destroyed
// object. Removing a pointer that is absent does nothing.
void DeviceCore::Forget(Buffer* b) { buffers.erase(std::remove(buffers.begin(), buffers.end(), b), buffers.end()); }
void DeviceCore::Forget(Stream* s) { streams.erase(std::remove(streams.begin(), streams.end(), s), streams.end()); }

//------------------------------------------------------------------------------
// Device
//------------------------------------------------------------------------------
std::unique_ptr<Device> Device::Open(const char* backend) {
    // The core is shared because each Buffer and Stream also holds it, so it can outlive the
    // Device.
    auto core = std::make_shared<DeviceCore>();
    // Every device starts at 22050 Hz, 16-bit stereo. AcquireSharedDevice then applies the wanted
    // format through SetPrimaryFormat.
    core->primary = PcmFormat(22050, 2, 16);
    // The listener keeps a raw back pointer. It is valid because the core owns the listener.
    core->listener.core_ = core.get();
    std::string errors;
    for (const OutputEntry& entry : kOutputs) {
        // With a name given, only the entry with that name is tried. Without one, every entry not
        // marked onlyWhenNamed is tried in table order, so "manual" is reached only by name.
        if (backend ? std::strcmp(backend, entry.name) != 0 : entry.onlyWhenNamed) continue;
        std::unique_ptr<Output> output = entry.create();
        // The first output that starts wins and the rest are not tried.
        if (output && output->Start(core->primary, &core->mixer)) {
            core->output = std::move(output);
            break;
        }
        // Each failure adds "name: backend error", joined by "; ". A create that returns null adds
        // just the name with empty text.
        errors += (errors.empty() ? "" : "; ") + std::string(entry.name) + ": " + (output ? output->Error() : "");
    }
    // errors stays empty only when no entry was tried, which happens when the requested name
    // matches nothing.
    gDevices.openError = core->output ? "" : errors.empty() ? "no such output" : errors;
    if (!core->output) return nullptr;
    std::unique_ptr<Device> device(new Device);
    device->core_ = std::move(core);
    return device;
}

Device::~Device() {
    // Buffers that are still alive keep the state; nothing mixes them now.
    if (core_->output) core_->output->Close();
    core_->output.reset();
}

const char* Device::BackendName() const { return core_->output ? core_->output->Name() : ""; }

const WaveFormat& Device::PrimaryFormat() const { return core_->primary; }

// The output is reopened in the new format and every voice is retuned to it. The device must still
// have an output.
Result Device::SetPrimaryFormat(const WaveFormat& format) {
    if (!core_->output) return Result::kFailed;
    // The same PCM checks as IsPlayablePcm apply here, but with the narrower output-rate range.
    if (format.formatTag != kFormatPcm || format.channels < 1 || format.channels > 2 ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
        format.blockAlign != format.channels * (format.bitsPerSample / 8) || format.samplesPerSec < kMinPrimaryRate ||
        format.samplesPerSec > kMaxPrimaryRate)
        return Result::kBadFormat;
    // Asking for the current shape returns kOk without reopening the output.
    if (SameShape(format, core_->primary)) return Result::kOk;
    // The format is rebuilt through PcmFormat, so avgBytesPerSec is recomputed rather than taken
    // from the caller.
    const WaveFormat shape = PcmFormat(format.samplesPerSec, format.channels, format.bitsPerSample);
    core_->output->Close();
    if (!core_->output->Start(shape, &core_->mixer)) {
        // If the new format fails to start, the output is started again at the previous format.
        // primary is left unchanged.
        core_->output->Start(core_->primary, &core_->mixer);
        return Result::kFailed;
    }
    // primary is updated before RemixAll because StepFor reads its rate when recomputing each
    // voice's step.
    core_->primary = shape;
    core_->RemixAll();
    return Result::kOk;
}

Listener* Device::GetListener() { return &core_->listener; }

// The first caller opens the device at its wanted format. Later callers share the same device and
// can only raise its format.
std::shared_ptr<Device> AcquireSharedDevice(const WaveFormat& wanted) {
    if (std::shared_ptr<Device> device = gDevices.shared.lock()) {
        // Raised only: a holder that asked for less is mixed at the better format.
        const WaveFormat& now = device->PrimaryFormat();
        // The format is raised field by field. If the device runs at 22050 mono 8-bit and the
        // caller wants 11025 stereo 16-bit, the request becomes 22050 stereo 16-bit.
        const WaveFormat both = PcmFormat(std::max(now.samplesPerSec, wanted.samplesPerSec),
                                          std::max(now.channels, wanted.channels),
                                          std::max(now.bitsPerSample, wanted.bitsPerSample));
        // A refused raise leaves the output as it was, still playing (the
        // mixer resamples every voice to it).
        if (!SameShape(both, now)) device->SetPrimaryFormat(both);
        return device;
    }
    // When no shared device is alive, a new one is opened. If it refuses the wanted format,
    // nullptr is returned and the opened device is dropped.
    std::shared_ptr<Device> device = Device::Open();
    if (!device || !Succeeded(device->SetPrimaryFormat(wanted))) return nullptr;
    // The device is recorded only after it has opened and taken the format.
    gDevices.shared = device;
    return device;
}

std::string OutputError() { return gDevices.openError; }

// The base Output::Render returns false. Only an output that overrides it, such as the manual one,
// produces frames here.
bool Device::Render(void* out, uint32_t frames) { return core_->output && core_->output->Render(out, frames); }

// On success *out holds a silent, stopped buffer that is already registered with the device.
Result Device::CreateBuffer(uint32_t flags, const WaveFormat& format, uint32_t bytes, std::unique_ptr<Buffer>* out) {
    if (!out) return Result::kInvalidParam;
    // *out is cleared first, so every failure path leaves it null.
    out->reset();
    if (!core_->output) return Result::kFailed;
    if (flags & kBufferPrimary) return Result::kInvalidParam;
    if (!IsPlayablePcm(format)) return Result::kBadFormat;
    // 3D buffers must be mono, because Hear3D produces the stereo placement itself.
    if ((flags & kBufferCtrl3D) && format.channels != 1) return Result::kInvalidParam;
    // The buffer must hold at least one whole frame and no more than kMaxBufferBytes.
    if (bytes < format.blockAlign || bytes > kMaxBufferBytes) return Result::kInvalidParam;

    auto data = std::make_shared<SampleData>();
    // The nothrow new turns an allocation failure into kOutOfMemory instead of an exception.
    data->bytes.reset(new (std::nothrow) uint8_t[bytes]);
    if (!data->bytes) return Result::kOutOfMemory;
    data->size = bytes;
    // The data is filled with silence: 128 is the midpoint for unsigned 8-bit and 0 for signed
    // 16-bit.
    std::memset(data->bytes.get(), format.bitsPerSample == 8 ? 128 : 0, bytes);

    std::unique_ptr<Buffer> b(new Buffer);
    b->core_ = core_;
    b->data_ = data;
    b->format_ = format;
    b->flags_ = flags;
    b->frequency_ = format.samplesPerSec;
    Voice* v = core_->mixer.NewVoice();
    v->kind = VoiceKind::kBuffer;
    v->data = data->bytes.get();
    // A trailing partial frame is never played. For example, 1001 bytes with blockAlign 4 gives
    // 250 frames.
    v->frames = bytes / format.blockAlign;
    v->channels = format.channels;
    v->bits = format.bitsPerSample;
    v->blockAlign = format.blockAlign;
    // The voice shares ownership of the samples, so its data pointer stays valid even after the
    // Buffer is gone.
    v->keep = data;
    b->voice_ = v;
    // The 3D part is created before SendMix so the first mix already goes through Hear3D.
    if (flags & kBufferCtrl3D) b->buffer3d_.reset(new Buffer3D(b.get()));
    // Registration lets RemixAll and Commit reach this buffer.
    core_->buffers.push_back(b.get());
    b->SendMix();
    *out = std::move(b);
    return Result::kOk;
}

// The copy shares the source's SampleData rather than copying it. It gets its own voice, so it
// plays independently, and any sealing applies to both.
Result Device::DuplicateBuffer(const Buffer& source, std::unique_ptr<Buffer>* out) {
    if (!out) return Result::kInvalidParam;
    out->reset();
    // Only a buffer made by this same device can be duplicated.
    if (!core_->output || source.core_ != core_ || !source.data_) return Result::kFailed;
    std::unique_ptr<Buffer> b(new Buffer);
    b->core_ = core_;
    b->data_ = source.data_;
    b->format_ = source.format_;
    b->flags_ = source.flags_;
    b->volume_ = source.volume_;
    b->pan_ = source.pan_;
    b->frequency_ = source.frequency_;
    Voice* v = core_->mixer.NewVoice();
    v->kind = VoiceKind::kBuffer;
    v->data = source.data_->bytes.get();
    v->frames = source.data_->size / source.format_.blockAlign;
    v->channels = source.format_.channels;
    v->bits = source.format_.bitsPerSample;
    v->blockAlign = source.format_.blockAlign;
    v->keep = source.data_;
    b->voice_ = v;
    // All three 3D states are copied, including the dirty flag, so pending changes on the source
    // also commit on the duplicate.
    if (source.buffer3d_) {
        b->buffer3d_.reset(new Buffer3D(b.get()));
        b->buffer3d_->pending_ = source.buffer3d_->pending_;
        b->buffer3d_->current_ = source.buffer3d_->current_;
        b->buffer3d_->dirty_ = source.buffer3d_->dirty_;
    }
    core_->buffers.push_back(b.get());
    b->SendMix();
    *out = std::move(b);
    return Result::kOk;
}

// The ring is sized in frames. Its frame count is also the most that can be queued ahead of
// playback.
Result Device::CreateStream(const WaveFormat& format, uint32_t frames, std::unique_ptr<Stream>* out) {
    if (!out) return Result::kInvalidParam;
    out->reset();
    if (!core_->output) return Result::kFailed;
    if (!IsPlayablePcm(format)) return Result::kBadFormat;
    // The upper bound is checked by division so the bytes computed below cannot overflow. At least
    // 2 frames are required.
    if (frames < 2 || frames > kMaxBufferBytes / format.blockAlign) return Result::kInvalidParam;
    const uint32_t bytes = frames * format.blockAlign;
    auto ring = std::make_shared<SampleData>();
    ring->bytes.reset(new (std::nothrow) uint8_t[bytes]);
    if (!ring->bytes) return Result::kOutOfMemory;
    ring->size = bytes;
    std::unique_ptr<Stream> s(new Stream);
    s->core_ = core_;
    s->ring_ = ring;
    s->format_ = format;
    s->ringFrames_ = frames;
    s->frequency_ = format.samplesPerSec;
    Voice* v = core_->mixer.NewVoice();
    v->kind = VoiceKind::kStream;
    v->data = ring->bytes.get();
    v->frames = frames;
    v->channels = format.channels;
    v->bits = format.bitsPerSample;
    v->blockAlign = format.blockAlign;
    v->keep = ring;
    s->voice_ = v;
    core_->streams.push_back(s.get());
    s->SendMix();
    *out = std::move(s);
    return Result::kOk;
}

//------------------------------------------------------------------------------
// Buffers
//------------------------------------------------------------------------------
Buffer::~Buffer() {
    // Without a core, the buffer was never registered and has no voice to release.
    if (!core_) return;
    // The buffer is unregistered before its voice is released, so no later RemixAll or Commit
    // sends to a freed voice.
    core_->Forget(this);
    core_->mixer.ReleaseVoice(voice_);
}

uint32_t Buffer::Size() const { return data_ ? data_->size : 0; }

const uint8_t* Buffer::Data() const { return data_ ? data_->bytes.get() : nullptr; }

// Each command carries a serial that wraps under kSerialMask. RefreshShadow compares it with the
// mixer's published serial to tell whether the mixer has processed the latest command.
void Buffer::Send(Command& c) {
    serialSent_ = (serialSent_ + 1) & kSerialMask;
    c.serial = serialSent_;
    c.voice = voice_;
    core_->mixer.Submit(c);
}

// Until the mixer has published the serial of the last command, the locally set shadow values are
// kept. GetStatus right after Play therefore already reports playing.
void Buffer::RefreshShadow() const {
    const uint64_t word = voice_->published.load(std::memory_order_acquire);
    if (PublishedSerial(word) != serialSent_) return;   // our last change is not heard yet
    shadowCursor_ = PublishedCursor(word);
    shadowStatus_ = PublishedStatus(word);
}

// Volume, pan or 3D placement, and frequency are folded into one kSetMix command. Example: volume
// -600 at pan 0 gives gains of about 0.501 on both sides.
void Buffer::SendMix() {
    float left, right;
    double hz = frequency_;
    const float level = GainOf(volume_);
    // For 3D buffers pan_ is not used. The 3D attenuation scales both gains and the Doppler ratio
    // scales the rate, so 22050 Hz with Doppler 1.1 plays at 24255.
    if (buffer3d_) {
        const Heard3D h = Hear3D(buffer3d_->current_, core_->listener.Current());
        PanGains(h.pan, &left, &right);
        left *= level * h.attenuation;
        right *= level * h.attenuation;
        hz *= h.doppler;
    } else {
        PanGains(pan_, &left, &right);
        left *= level;
        right *= level;
    }
    Command c;
    c.type = Command::kSetMix;
    c.gainL = left;
    c.gainR = right;
    c.step = core_->StepFor(hz);
    Send(c);
}

// Writes are refused once Play has sealed the shared data.
Result Buffer::Write(uint32_t offset, const void* bytes, uint32_t count) {
    if (!data_ || data_->sealed) return Result::kFailed;
    // The check is written as size - offset so offset + count cannot overflow. Example: size 100,
    // offset 90, count 20 is rejected because 20 > 10.
    if (offset > data_->size || count > data_->size - offset || (!bytes && count)) return Result::kInvalidParam;
    if (count) std::memcpy(data_->bytes.get() + offset, bytes, count);
    return Result::kOk;
}

Result Buffer::Play(uint32_t flags) {
    if (!voice_) return Result::kFailed;
    // Sealing blocks Write on this buffer and on every duplicate that shares the data.
    data_->sealed = true;
    // The shadow is refreshed before the status is overwritten, so the cursor is taken from the
    // mixer if it is current.
    RefreshShadow();
    const bool looping = (flags & kPlayLooping) != 0;
    shadowStatus_ = kStatusPlaying | (looping ? kStatusLooping : 0u);
    Command c;
    c.type = Command::kPlay;
    c.value = looping ? 1 : 0;
    Send(c);
    return Result::kOk;
}

Result Buffer::Stop() {
    if (!voice_) return Result::kFailed;
    RefreshShadow();
    shadowStatus_ = 0;
    Command c;
    c.type = Command::kStop;
    Send(c);
    return Result::kOk;
}

Result Buffer::GetStatus(uint32_t* status) const {
    if (!status || !voice_) return Result::kInvalidParam;
    RefreshShadow();
    *status = shadowStatus_;
    return Result::kOk;
}

Result Buffer::GetCurrentPosition(uint32_t* play) const {
    if (!play || !voice_) return Result::kInvalidParam;
    RefreshShadow();
    *play = shadowCursor_;
    return Result::kOk;
}

Result Buffer::SetCurrentPosition(uint32_t position) {
    if (!voice_) return Result::kFailed;
    // The position must lie inside the data and is rounded down to a frame start. With blockAlign
    // 4, position 10 becomes frame 2, byte 8.
    if (position >= Size()) return Result::kInvalidParam;
    const uint32_t frame = position / format_.blockAlign;
    RefreshShadow();
    shadowCursor_ = frame * format_.blockAlign;
    Command c;
    c.type = Command::kSetPosition;
    c.value = frame;
    Send(c);
    return Result::kOk;
}

Result Buffer::SetVolume(int32_t volume) {
    // Each control works only if its flag was given when the buffer was created.
    if (!(flags_ & kBufferCtrlVolume)) return Result::kControlUnavailable;
    if (volume < kVolumeMin || volume > kVolumeMax) return Result::kInvalidParam;
    volume_ = volume;
    SendMix();
    return Result::kOk;
}

Result Buffer::GetVolume(int32_t* volume) const {
    if (!(flags_ & kBufferCtrlVolume)) return Result::kControlUnavailable;
    if (!volume) return Result::kInvalidParam;
    *volume = volume_;
    return Result::kOk;
}

Result Buffer::SetPan(int32_t pan) {
    if (!(flags_ & kBufferCtrlPan)) return Result::kControlUnavailable;
    if (pan < kPanLeft || pan > kPanRight) return Result::kInvalidParam;
    pan_ = pan;
    SendMix();
    return Result::kOk;
}

Result Buffer::GetPan(int32_t* pan) const {
    if (!(flags_ & kBufferCtrlPan)) return Result::kControlUnavailable;
    if (!pan) return Result::kInvalidParam;
    *pan = pan_;
    return Result::kOk;
}

Result Buffer::SetFrequency(uint32_t hz) {
    if (!(flags_ & kBufferCtrlFrequency)) return Result::kControlUnavailable;
    // kFrequencyOriginal restores the data's own rate. Any other value must lie in the allowed
    // range.
    if (hz == kFrequencyOriginal) hz = format_.samplesPerSec;
    else if (hz < kFrequencyMin || hz > kFrequencyMax) return Result::kInvalidParam;
    frequency_ = hz;
    SendMix();
    return Result::kOk;
}

Result Buffer::GetFrequency(uint32_t* hz) const {
    if (!(flags_ & kBufferCtrlFrequency)) return Result::kControlUnavailable;
    if (!hz) return Result::kInvalidParam;
    *hz = frequency_;
    return Result::kOk;
}

// The result is null for buffers created without kBufferCtrl3D.
Buffer3D* Buffer::Query3D() { return buffer3d_.get(); }

//------------------------------------------------------------------------------
// 3D buffers
//------------------------------------------------------------------------------
Result Buffer3D::Changed(Apply apply) {
    // At this point ORVEL_SET_3D has copied only the field just set into current_. The immediate
    // resend therefore hears that field plus the values last committed.
    if (apply == Apply::kImmediate) {
        // Only the value just set takes effect; other deferred changes wait.
        owner_->SendMix();
    } else {
        // A deferred change only marks the buffer. DeviceCore::Commit later copies pending_ and
        // resends it.
        dirty_ = true;
    }
    return Result::kOk;
}

// pending_ is always updated and current_ only for immediate changes. The return leaves the
// enclosing setter.
#define ORVEL_SET_3D(field, value)                         \
    do {                                                   \
        pending_.field = (value);                          \
        if (apply == Apply::kImmediate) current_.field = (value); \
        return Changed(apply);                             \
    } while (0)

Result Buffer3D::SetPosition(const Vector3& position, Apply apply) { ORVEL_SET_3D(position, position); }
Result Buffer3D::SetVelocity(const Vector3& velocity, Apply apply) { ORVEL_SET_3D(velocity, velocity); }

Result Buffer3D::SetMinDistance(float distance, Apply apply) {
    // This form also rejects NaN, which a plain distance <= 0 test would let through.
    if (!(distance > 0.0f)) return Result::kInvalidParam;
    ORVEL_SET_3D(minDistance, distance);
}

Result Buffer3D::SetMaxDistance(float distance, Apply apply) {
    if (!(distance > 0.0f)) return Result::kInvalidParam;
    ORVEL_SET_3D(maxDistance, distance);
}

Result Buffer3D::SetMode(uint32_t mode, Apply apply) {
    // Modes above kMode3DDisable are rejected.
    if (mode > kMode3DDisable) return Result::kInvalidParam;
    ORVEL_SET_3D(mode, mode);
}

#undef ORVEL_SET_3D

// The getters report pending values, so a deferred setting reads back before it is committed.
Result Buffer3D::GetPosition(Vector3* position) const {
    if (!position) return Result::kInvalidParam;
    *position = pending_.position;
    return Result::kOk;
}

Result Buffer3D::GetMinDistance(float* distance) const {
    if (!distance) return Result::kInvalidParam;
    *distance = pending_.minDistance;
    return Result::kOk;
}

Result Buffer3D::GetMaxDistance(float* distance) const {
    if (!distance) return Result::kInvalidParam;
    *distance = pending_.maxDistance;
    return Result::kOk;
}

Result Buffer3D::GetAllParameters(Buffer3DParams* params) const {
    if (!params) return Result::kInvalidParam;
    *params = pending_;
    return Result::kOk;
}

// The whole set is validated first, so nothing is stored on failure. An immediate apply replaces
// all of current_.
Result Buffer3D::SetAllParameters(const Buffer3DParams& params, Apply apply) {
    if (!(params.minDistance > 0.0f) || !(params.maxDistance > 0.0f) || params.mode > kMode3DDisable)
        return Result::kInvalidParam;
    pending_ = params;
    if (apply == Apply::kImmediate) current_ = params;
    return Changed(apply);
}

//------------------------------------------------------------------------------
// Listener
//------------------------------------------------------------------------------
Result Listener::Changed(Apply apply) {
    // An immediate listener change resends every 3D buffer, since each one's gains and rate depend
    // on the listener.
    if (apply == Apply::kImmediate) {
        for (Buffer* b : core_->buffers)
            if (b->buffer3d_) b->SendMix();
    } else {
        dirty_ = true;
    }
    return Result::kOk;
}

#define ORVEL_SET_LISTENER(field, value)                   \
    do {                                                   \
        pending_.field = (value);                          \
        if (apply == Apply::kImmediate) current_.field = (value); \
        return Changed(apply);                             \
    } while (0)

Result Listener::SetPosition(const Vector3& position, Apply apply) { ORVEL_SET_LISTENER(position, position); }
Result Listener::SetVelocity(const Vector3& velocity, Apply apply) { ORVEL_SET_LISTENER(velocity, velocity); }

// The vectors are stored as given. Hear3D normalises them and repairs a degenerate pair.
Result Listener::SetOrientation(const Vector3& front, const Vector3& top, Apply apply) {
    pending_.front = front;
    pending_.top = top;
    if (apply == Apply::kImmediate) {
        current_.front = front;
        current_.top = top;
    }
    return Changed(apply);
}

Result Listener::SetDistanceFactor(float factor, Apply apply) {
    // The distance factor must be positive because Hear3D divides the speed of sound by it. NaN is
    // rejected too.
    if (!(factor > 0.0f)) return Result::kInvalidParam;
    ORVEL_SET_LISTENER(distanceFactor, factor);
}

Result Listener::SetRolloffFactor(float factor, Apply apply) {
    // The accepted range is 0..10. A rolloff of 0 means no attenuation with distance.
    if (!(factor >= 0.0f) || factor > 10.0f) return Result::kInvalidParam;
    ORVEL_SET_LISTENER(rolloffFactor, factor);
}

Result Listener::SetDopplerFactor(float factor, Apply apply) {
    // A Doppler factor of 0 turns the Doppler shift off in Hear3D.
    if (!(factor >= 0.0f) || factor > 10.0f) return Result::kInvalidParam;
    ORVEL_SET_LISTENER(dopplerFactor, factor);
}

#undef ORVEL_SET_LISTENER

Result Listener::GetAllParameters(ListenerParams* params) const {
    if (!params) return Result::kInvalidParam;
    *params = pending_;
    return Result::kOk;
}

Result Listener::CommitDeferredSettings() {
    core_->Commit();
    return Result::kOk;
}

//------------------------------------------------------------------------------
// Streams
//------------------------------------------------------------------------------
Stream::~Stream() {
    if (!core_) return;
    core_->Forget(this);
    core_->mixer.ReleaseVoice(voice_);
}

void Stream::Send(Command& c) {
    serialSent_ = (serialSent_ + 1) & kSerialMask;
    c.serial = serialSent_;
    c.voice = voice_;
    core_->mixer.Submit(c);
}

// Streams have no 3D part, so only pan, volume and frequency are folded into the command.
void Stream::SendMix() {
    float left, right;
    PanGains(pan_, &left, &right);
    const float level = GainOf(volume_);
    Command c;
    c.type = Command::kSetMix;
    c.gainL = left * level;
    c.gainR = right * level;
    c.step = core_->StepFor(frequency_);
    Send(c);
}

// This is the mixer's count of frames consumed from the ring, read with acquire ordering.
uint64_t Stream::FramesPlayed() const { return voice_->streamPlayed.load(std::memory_order_acquire); }

uint32_t Stream::Writable() const {
    // Example: ringFrames 1024, written 1000 and played 200 leave 800 queued. That gives 224
    // frames free, or 896 bytes at blockAlign 4.
    const uint64_t queued = written_ - FramesPlayed();
    return queued >= ringFrames_ ? 0 : static_cast<uint32_t>(ringFrames_ - queued) * format_.blockAlign;
}

// The byte count is cut to whole frames that fit in the free space. The return value is the number
// of bytes taken, which is 0 when the ring is full or bytes is null.
uint32_t Stream::Write(const void* bytes, uint32_t count) {
    if (!bytes) return 0;
    const uint32_t frameBytes = format_.blockAlign;
    uint32_t frames = std::min(count, Writable()) / frameBytes;
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint32_t taken = 0;
    while (frames > 0) {
        // Copies run up to the end of the ring and then wrap. With ringFrames 1024 and written_
        // 1000, 100 frames go as 24 at frame 1000 and then 76 at frame 0.
        const uint32_t at = static_cast<uint32_t>(written_ % ringFrames_);
        const uint32_t run = std::min(frames, ringFrames_ - at);
        std::memcpy(ring_->bytes.get() + uint64_t{at} * frameBytes, in + uint64_t{taken} * frameBytes,
                    uint64_t{run} * frameBytes);
        written_ += run;
        taken += run;
        frames -= run;
    }
    // The new count is published with release ordering after the copies, so the mixer sees the
    // frames before it sees them counted.
    voice_->streamWritten.store(written_, std::memory_order_release);
    return taken * frameBytes;
}

Result Stream::Play() {
    Command c;
    c.type = Command::kPlay;
    Send(c);
    return Result::kOk;
}

Result Stream::Pause() {
    Command c;
    c.type = Command::kStop;
    Send(c);
    return Result::kOk;
}

// Flush pauses playback first. The flush command then carries the written_ frame count in its step
// field.
Result Stream::Flush() {
    Pause();
    Command c;
    c.type = Command::kStreamFlush;
    c.step = written_;
    Send(c);
    return Result::kOk;
}

// Streams have no control flags, so volume, pan and frequency are always available.
Result Stream::SetVolume(int32_t volume) {
    if (volume < kVolumeMin || volume > kVolumeMax) return Result::kInvalidParam;
    volume_ = volume;
    SendMix();
    return Result::kOk;
}

Result Stream::SetPan(int32_t pan) {
    if (pan < kPanLeft || pan > kPanRight) return Result::kInvalidParam;
    pan_ = pan;
    SendMix();
    return Result::kOk;
}

Result Stream::SetFrequency(uint32_t hz) {
    if (hz == kFrequencyOriginal) hz = format_.samplesPerSec;
    else if (hz < kFrequencyMin || hz > kFrequencyMax) return Result::kInvalidParam;
    frequency_ = hz;
    SendMix();
    return Result::kOk;
}

}  // namespace orvel::platform::audio
