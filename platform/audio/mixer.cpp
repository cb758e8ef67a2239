// Orvel platform audio — the mixer: command hand-over, the active list and
// the mixing loops.
//
// Each voice is mixed by a loop specialised for its sample width and channel
// count, chosen once per voice and Render. Resampling is linear: the voice's
// position advances by its step (source frames per output frame, 32.32 fixed
// point) and each output frame blends the two source frames around it. A
// buffer's loop runs without boundary tests up to its last frame; the last
// frame blends towards frame 0 when looping and holds otherwise.

#include "platform/audio/mixer.hpp"

#include <cstring>

namespace orvel::platform::audio {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr uint32_t kInitialActive = 64;       // first size of the active list
constexpr uint64_t kFractionMask = 0xFFFFFFFFull;

//------------------------------------------------------------------------------
// Sample access
//------------------------------------------------------------------------------
template <int Bits>
inline float SampleAt(const uint8_t* p);

template <>
inline float SampleAt<8>(const uint8_t* p) {
    return (static_cast<float>(*p) - 128.0f) * (1.0f / 128.0f);
}

template <>
inline float SampleAt<16>(const uint8_t* p) {
    int16_t s;
    std::memcpy(&s, p, 2);
    return static_cast<float>(s) * (1.0f / 32768.0f);
}

// The fraction of a 32.32 position as a float in [0, 1).
inline float Fraction(uint64_t position) {
    return static_cast<float>(static_cast<uint32_t>(position & kFractionMask) >> 8) * (1.0f / 16777216.0f);
}

// Blend frames a and b by t and add them, with the gains, to out[0..1].
template <int Bits, int Channels>
inline void AddFrame(const uint8_t* a, const uint8_t* b, float t, float gl, float gr, float* out) {
    if constexpr (Channels == 1) {
        const float sa = SampleAt<Bits>(a);
        const float s = sa + (SampleAt<Bits>(b) - sa) * t;
        out[0] += s * gl;
        out[1] += s * gr;
    } else {
        constexpr int kWidth = Bits / 8;
        const float la = SampleAt<Bits>(a), ra = SampleAt<Bits>(a + kWidth);
        out[0] += (la + (SampleAt<Bits>(b) - la) * t) * gl;
        out[1] += (ra + (SampleAt<Bits>(b + kWidth) - ra) * t) * gr;
    }
}

//------------------------------------------------------------------------------
// Mixing loops
//------------------------------------------------------------------------------
template <int Bits, int Channels>
void MixBuffer(Voice& v, float* out, uint32_t frames) {
    constexpr uint32_t kFrame = Bits / 8 * Channels;
    const uint8_t* data = v.data;
    const uint32_t count = v.frames;
    if (count == 0 || !data) {
        v.playing = false;
        v.position = 0;
        return;
    }
    const uint64_t end = uint64_t{count} << 32;
    const uint64_t last = uint64_t{count - 1} << 32;   // below it, frame i + 1 exists
    const uint64_t step = v.step;
    const float gl = v.gainL, gr = v.gainR;
    uint64_t pos = v.position;
    uint32_t n = 0;
    while (n < frames) {
        if (pos >= end) {
            if (!v.looping) break;
            pos %= end;
        }
        if (pos < last) {
            // Frames until the position reaches the last frame.
            uint64_t run = step ? (last - pos + step - 1) / step : frames - n;
            if (run > frames - n) run = frames - n;
            float* o = out + 2 * n;
            for (uint64_t k = 0; k < run; ++k, o += 2) {
                const uint8_t* a = data + (pos >> 32) * kFrame;
                AddFrame<Bits, Channels>(a, a + kFrame, Fraction(pos), gl, gr, o);
                pos += step;
            }
            n += static_cast<uint32_t>(run);
        } else {
            const uint8_t* a = data + uint64_t{count - 1} * kFrame;
            AddFrame<Bits, Channels>(a, v.looping ? data : a, Fraction(pos), gl, gr, out + 2 * n);
            pos += step;
            ++n;
        }
    }
    if (pos >= end && !v.looping) {
        // A one-shot voice that reached the end stops, its cursor wrapped to 0.
        v.playing = false;
        pos = 0;
    }
    v.position = pos;
}

template <int Bits, int Channels>
void MixStream(Voice& v, float* out, uint32_t frames) {
    constexpr uint32_t kFrame = Bits / 8 * Channels;
    const uint32_t count = v.frames;
    if (count == 0 || !v.data) return;
    const uint64_t written = v.streamWritten.load(std::memory_order_acquire);
    uint64_t read = v.streamRead;
    uint64_t fraction = v.position & kFractionMask;
    for (uint32_t n = 0; n < frames; ++n) {
        const uint64_t available = written - read;
        if (available == 0) break;
        const uint32_t i = static_cast<uint32_t>(read % count);
        const uint32_t j = available > 1 ? (i + 1 == count ? 0 : i + 1) : i;
        AddFrame<Bits, Channels>(v.data + uint64_t{i} * kFrame, v.data + uint64_t{j} * kFrame,
                                 Fraction(fraction), v.gainL, v.gainR, out + 2 * n);
        fraction += v.step;
        read += fraction >> 32;
        fraction &= kFractionMask;
        if (read > written) read = written;
    }
    v.streamRead = read;
    v.position = fraction;
    v.streamPlayed.store(read, std::memory_order_release);
}

}  // namespace

//------------------------------------------------------------------------------
// Voices
//------------------------------------------------------------------------------
void MixVoice(Voice& v, float* out, uint32_t frames) {
    const bool wide = v.bits == 16;
    const bool stereo = v.channels == 2;
    if (v.kind == VoiceKind::kStream) {
        if (wide) stereo ? MixStream<16, 2>(v, out, frames) : MixStream<16, 1>(v, out, frames);
        else stereo ? MixStream<8, 2>(v, out, frames) : MixStream<8, 1>(v, out, frames);
    } else {
        if (wide) stereo ? MixBuffer<16, 2>(v, out, frames) : MixBuffer<16, 1>(v, out, frames);
        else stereo ? MixBuffer<8, 2>(v, out, frames) : MixBuffer<8, 1>(v, out, frames);
    }
}

Mixer::Mixer() : capacitySent_(kInitialActive), active_(new Voice*[kInitialActive]), activeCapacity_(kInitialActive) {}

Mixer::~Mixer() {
    Collect();
    // Changes never heard: free the active lists they carried.
    Command c;
    while (commands_.Pop(c))
        if (c.type == Command::kGrow) delete[] c.array;
    for (const Command& o : overflow_)
        if (o.type == Command::kGrow) delete[] o.array;
    for (Voice* v : live_) delete v;
    delete[] active_;
}

Voice* Mixer::NewVoice() {
    Collect();
    auto* v = new Voice;
    live_.insert(v);
    // The active list must hold every voice that is not yet freed, so that
    // the audio thread never runs out of room.
    if (live_.size() > capacitySent_) {
        const uint32_t capacity = capacitySent_ * 2;
        Command grow;
        grow.type = Command::kGrow;
        grow.array = new Voice*[capacity];
        grow.capacity = capacity;
        capacitySent_ = capacity;
        Submit(grow);
    }
    return v;
}

void Mixer::ReleaseVoice(Voice* voice) {
    if (!voice) return;
    Command c;
    c.type = Command::kRelease;
    c.voice = voice;
    Submit(c);
}

void Mixer::Submit(const Command& command) {
    Collect();
    while (!overflow_.empty() && commands_.Push(overflow_.front())) overflow_.pop_front();
    if (!overflow_.empty() || !commands_.Push(command)) overflow_.push_back(command);
}

void Mixer::Collect() {
    Retired r;
    while (retired_.Pop(r)) {
        if (r.voice) {
            live_.erase(r.voice);
            delete r.voice;
        }
        delete[] r.array;
    }
}

//------------------------------------------------------------------------------
// Audio thread
//------------------------------------------------------------------------------
void Mixer::Publish(Voice* v) {
    if (v->kind != VoiceKind::kBuffer) return;
    const uint64_t cursor = (v->position >> 32) * v->blockAlign;
    const uint64_t status = v->playing ? (kVoicePlaying | (v->looping ? kVoiceLooping : 0u)) : 0u;
    const uint64_t word = (cursor & 0xFFFFFFFFull) | status << 32 | uint64_t{v->appliedSerial & kSerialMask} << 36;
    v->published.store(word, std::memory_order_release);
}

void Mixer::AddActive(Voice* v) {
    if (v->activeIndex >= 0 || activeCount_ >= activeCapacity_) return;
    v->activeIndex = static_cast<int32_t>(activeCount_);
    active_[activeCount_++] = v;
}

void Mixer::RemoveActive(Voice* v) {
    if (v->activeIndex < 0) return;
    const uint32_t i = static_cast<uint32_t>(v->activeIndex);
    Voice* moved = active_[--activeCount_];
    active_[i] = moved;
    moved->activeIndex = static_cast<int32_t>(i);
    v->activeIndex = -1;
}

void Mixer::Apply(const Command& c) {
    Voice* v = c.voice;
    switch (c.type) {
    case Command::kPlay:
        v->playing = true;
        v->looping = c.value != 0;
        AddActive(v);
        break;
    case Command::kStop:
        v->playing = false;
        RemoveActive(v);
        break;
    case Command::kSetPosition:
        v->position = uint64_t{c.value} << 32;
        break;
    case Command::kSetMix:
        v->gainL = c.gainL;
        v->gainR = c.gainR;
        v->step = c.step;
        break;
    case Command::kStreamFlush:
        v->streamRead = c.step;
        v->position = 0;
        v->streamPlayed.store(c.step, std::memory_order_release);
        break;
    case Command::kRelease:
        RemoveActive(v);
        retired_.Push({v, nullptr});
        return;
    case Command::kGrow: {
        for (uint32_t i = 0; i < activeCount_; ++i) c.array[i] = active_[i];
        retired_.Push({nullptr, active_});
        active_ = c.array;
        activeCapacity_ = c.capacity;
        return;
    }
    }
    v->appliedSerial = c.serial;
    Publish(v);
}

void Mixer::Render(float* out, uint32_t frames) {
    Command c;
    while (commands_.Pop(c)) Apply(c);
    std::memset(out, 0, sizeof(float) * 2 * frames);
    for (uint32_t i = 0; i < activeCount_;) {
        Voice* v = active_[i];
        MixVoice(*v, out, frames);
        Publish(v);
        if (!v->playing) {
            RemoveActive(v);   // the last voice moves into place i: mix it next
            continue;
        }
        ++i;
    }
}

}  // namespace orvel::platform::audio
