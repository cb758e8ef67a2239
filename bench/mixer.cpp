// Mixer cost per voice: how many simultaneous 44.1 kHz voices one core mixes
// in real time.
//
// Voices are looping 16-bit buffers (half mono, half stereo) with their own
// volume, pan and a frequency off the output rate, so every voice is resampled.
// The mix is rendered by hand into a 44,100 Hz 16-bit stereo output (the
// conversion to the output format is included). Allocations made while
// rendering are counted by replacing the global allocator.
//
// Usage: bench_mixer [seconds of audio per voice count, default 4]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "platform/audio/audio.hpp"

// The replaced allocator pairs malloc with free; GCC cannot see that through
// inlined standard containers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace audio = orvel::platform::audio;

namespace {

constexpr uint32_t kOutputRate = 44100;
constexpr uint32_t kBlock = 512;          // frames per render call, as an output asks

struct Result {
    double nsPerVoiceFrame;
    double realTimeLoad;                  // render time / audio time
    long allocations;
};

Result Measure(audio::Device& device, int voices, double seconds, std::mt19937& random) {
    std::vector<std::unique_ptr<audio::Buffer>> buffers;
    std::uniform_int_distribution<int> volume(-3000, 0), pan(-10000, 10000), rate(39690, 48510);
    const uint32_t frames = 44100;   // one second of data per voice
    for (int i = 0; i < voices; ++i) {
        const uint16_t channels = i % 2 ? 2 : 1;
        const audio::WaveFormat format = audio::PcmFormat(44100, channels, 16);
        std::vector<int16_t> samples(std::size_t{frames} * channels);
        for (std::size_t s = 0; s < samples.size(); ++s) samples[s] = static_cast<int16_t>((s * 7919) % 4000 - 2000);
        std::unique_ptr<audio::Buffer> b;
        const uint32_t flags = audio::kBufferCtrlFrequency | audio::kBufferCtrlPan | audio::kBufferCtrlVolume;
        if (device.CreateBuffer(flags, format, static_cast<uint32_t>(samples.size() * 2), &b) != audio::Result::kOk) {
            std::fprintf(stderr, "buffer %d could not be made\n", i);
            std::exit(1);
        }
        b->Write(0, samples.data(), static_cast<uint32_t>(samples.size() * 2));
        b->SetVolume(volume(random));
        b->SetPan(pan(random));
        b->SetFrequency(static_cast<uint32_t>(rate(random)));
        b->Play(audio::kPlayLooping);
        buffers.push_back(std::move(b));
    }
    std::vector<int16_t> out(2 * kBlock);
    device.Render(out.data(), kBlock);   // the changes above reach the mixer

    const auto total = static_cast<uint64_t>(seconds * kOutputRate);
    gAllocations = 0;
    gCounting = true;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t done = 0; done < total; done += kBlock) device.Render(out.data(), kBlock);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gCounting = false;
    buffers.clear();
    device.Render(out.data(), kBlock);   // let the mixer drop the voices
    return {elapsed * 1e9 / (static_cast<double>(total) * voices), elapsed / seconds, gAllocations.load()};
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    std::unique_ptr<audio::Device> device = audio::Device::Open("manual");
    if (!device || device->SetPrimaryFormat(audio::PcmFormat(kOutputRate, 2, 16)) != audio::Result::kOk) {
        std::fprintf(stderr, "the manual output could not be opened\n");
        return 1;
    }
    std::mt19937 random(12345);
    std::printf("mixer: 44.1 kHz 16-bit voices (half mono, half stereo), volume, pan, resampled\n");
    std::printf("       into 44,100 Hz 16-bit stereo, %.1f s of audio per row, one core\n\n", seconds);
    std::printf("%8s %16s %16s %12s\n", "voices", "ns/voice/frame", "real-time load", "allocations");
    double best = 1e30;
    for (int voices : {16, 64, 256, 512}) {
        const Result r = Measure(*device, voices, seconds, random);
        std::printf("%8d %16.2f %15.1f%% %12ld\n", voices, r.nsPerVoiceFrame, 100.0 * r.realTimeLoad, r.allocations);
        if (voices >= 256 && r.nsPerVoiceFrame < best) best = r.nsPerVoiceFrame;
    }
    std::printf("\nvoices mixed in real time on one core: %.0f (target: at least 256)\n",
                1e9 / (best * kOutputRate));
    return 0;
}
