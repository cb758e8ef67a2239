// Test support — reading back an audio output's file, and waiting on an
// audio library's per-frame update.

#include "support/audio_capture.hpp"

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace orvel::test {

// The deadline is checked before each update, so timeoutMs <= 0 returns false without calling
// update. Otherwise done() is only checked after an update.
bool PollUntil(void (*update)(), const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        update();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Whole 4-byte frames only: 10 bytes give 2 frames, 4 samples, and the last 2 bytes are dropped.
// Bytes are copied in host order, and a file that cannot be opened gives an empty vector.
std::vector<int16_t> ReadStereo(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(bytes.size() / 4 * 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<Span> SoundSpans(const std::vector<int16_t>& stereo, std::size_t gap) {
    std::vector<Span> spans;
    const std::size_t frames = stereo.size() / 2;
    // Starting at gap lets the first sound open a span. A sound after fewer than gap silent frames
    // extends the last span instead; with gap 3, a pattern of sound, two silent frames, sound
    // makes one span.
    std::size_t silent = gap;   // silent frames since the last sound
    for (std::size_t i = 0; i < frames; ++i) {
        if (stereo[2 * i] == 0 && stereo[2 * i + 1] == 0) {
            ++silent;
            continue;
        }
        if (silent >= gap || spans.empty()) spans.push_back({i, i + 1});
        else spans.back().end = i + 1;
        silent = 0;
    }
    return spans;
}

double Rms(const std::vector<int16_t>& stereo, const Span& span, int channel) {
    double sum = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        const double s = stereo[2 * i + channel];
        sum += s * s;
    }
    // An empty span gives 0 rather than dividing by zero.
    return span.Length() ? std::sqrt(sum / static_cast<double>(span.Length())) : 0.0;
}

}  // namespace orvel::test
