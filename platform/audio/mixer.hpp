// Orvel platform audio — the mixer: voices, the hand-over queues and the
// mixing loop.
//
// The engine thread owns every voice's settings and sends changes as fixed-
// size commands through a single-producer, single-consumer ring. The audio
// thread applies them at the start of each Render, mixes the voices that play
// and publishes each voice's cursor and status in one atomic word, tagged
// with the serial number of the last command it applied: a reader on the
// engine thread that sees an older serial knows its own last change has not
// been heard yet. Voices the engine releases go back through a second ring
// and are freed on the engine thread. When the command ring is full the
// engine keeps the rest in order on its side and hands them over later, so
// neither thread ever waits and the audio thread never allocates.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_set>

namespace orvel::platform::audio {

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
// Sample bytes shared by a buffer and its duplicates (or a stream's ring).
struct SampleData {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;           // bytes
    bool sealed = false;         // engine thread: played once, writes refused
};

enum class VoiceKind : uint8_t { kBuffer, kStream };

// Status bits in the published word.
constexpr uint32_t kVoicePlaying = 0x1, kVoiceLooping = 0x4;

// One sound source of the mixer.
struct Voice {
    // Fixed at creation by the engine thread, read by the audio thread.
    VoiceKind kind = VoiceKind::kBuffer;
    const uint8_t* data = nullptr;   // sample bytes (a stream's ring)
    uint32_t frames = 0;             // whole frames in the data
    uint16_t channels = 1;           // 1 or 2
    uint16_t bits = 16;              // 8 (unsigned) or 16 (signed)
    uint16_t blockAlign = 2;         // bytes per frame

    // Audio thread.
    uint64_t position = 0;           // buffers: frames in 32.32 fixed point;
                                     // streams: the fraction of the next frame
    uint64_t step = 1ull << 32;      // frames per output frame, 32.32
    float gainL = 1.0f, gainR = 1.0f;
    bool playing = false;
    bool looping = false;
    int32_t activeIndex = -1;        // place in the active list; -1 outside it
    uint32_t appliedSerial = 0;      // serial of the last command applied
    uint64_t streamRead = 0;         // streams: frames consumed

    // Shared between the threads.
    std::atomic<uint64_t> published{0};      // buffers: see Publish()
    std::atomic<uint64_t> streamWritten{0};  // streams: frames written (engine)
    std::atomic<uint64_t> streamPlayed{0};   // streams: frames consumed (audio)

    // Engine thread.
    std::shared_ptr<SampleData> keep;        // the data lives until the voice is freed
};

// Layout of Voice::published: cursor in bytes (bits 0-31), status bits
// (32-35), serial of the last command applied (36-63, wrapping).
constexpr uint32_t kSerialMask = (1u << 28) - 1;
inline uint32_t PublishedCursor(uint64_t word) { return static_cast<uint32_t>(word); }
inline uint32_t PublishedStatus(uint64_t word) { return static_cast<uint32_t>(word >> 32) & 0xF; }
inline uint32_t PublishedSerial(uint64_t word) { return static_cast<uint32_t>(word >> 36) & kSerialMask; }

// A change handed to the audio thread.
struct Command {
    enum Type : uint8_t { kPlay, kStop, kSetPosition, kSetMix, kRelease, kGrow, kStreamFlush };
    Type type = kPlay;
    uint32_t serial = 0;        // the voice's serial for this change
    Voice* voice = nullptr;
    uint32_t value = 0;         // kPlay: looping; kSetPosition: frame
    float gainL = 0, gainR = 0; // kSetMix
    uint64_t step = 0;          // kSetMix; kStreamFlush: the frame to read from
    Voice** array = nullptr;    // kGrow: the new active list
    uint32_t capacity = 0;      // kGrow: its size
};

// What the audio thread hands back to be freed.
struct Retired {
    Voice* voice;               // a released voice, or null
    Voice** array;              // an outgrown active list, or null
};

// A single-producer, single-consumer ring of fixed capacity (a power of 2).
template <typename T>
class SpscRing {
public:
    explicit SpscRing(uint32_t capacity) : items_(new T[capacity]), mask_(capacity - 1) {}
    bool Push(const T& item) {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) > mask_) return false;
        items_[tail & mask_] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    bool Pop(T& item) {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        item = items_[head & mask_];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    std::unique_ptr<T[]> items_;
    uint32_t mask_;
    alignas(64) std::atomic<uint32_t> head_{0};   // next to pop (consumer)
    alignas(64) std::atomic<uint32_t> tail_{0};   // next to push (producer)
};

//------------------------------------------------------------------------------
// Mixer
//------------------------------------------------------------------------------
class Mixer {
public:
    static constexpr uint32_t kQueueCapacity = 4096;

    Mixer();
    // The audio thread must have stopped.
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Engine thread.
    Voice* NewVoice();
    void ReleaseVoice(Voice* voice);
    void Submit(const Command& command);
    // Free what the audio thread has handed back.
    void Collect();
    uint32_t LiveVoices() const { return static_cast<uint32_t>(live_.size()); }

    // Audio thread: apply the changes, then mix `frames` stereo frames into
    // `out` (overwritten, 2 floats per frame, full scale +-1).
    void Render(float* out, uint32_t frames);

private:
    void Apply(const Command& c);
    void AddActive(Voice* v);
    void RemoveActive(Voice* v);
    static void Publish(Voice* v);

    SpscRing<Command> commands_{kQueueCapacity};
    SpscRing<Retired> retired_{2 * kQueueCapacity};

    // Engine thread.
    std::deque<Command> overflow_;            // changes waiting for ring space, in order
    std::unordered_set<Voice*> live_;         // voices not yet freed
    uint32_t capacitySent_;                   // size of the newest active list handed over

    // Audio thread.
    Voice** active_;                          // voices that play
    uint32_t activeCount_ = 0;
    uint32_t activeCapacity_;
};

// Mix one voice into a stereo float buffer (frames output frames); exposed
// for the benchmark.
void MixVoice(Voice& v, float* out, uint32_t frames);

}  // namespace orvel::platform::audio
