// Test support — reading back what an audio output wrote: SDL's disk audio
// driver writes every mixed frame to a file, 16-bit stereo, and these helpers
// find the stretches of sound in it and measure them. Also the loop that
// keeps an audio library's per-frame update running while a test waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvel::test {

// Call a library's per-frame update every few milliseconds until done() or
// the timeout; false on timeout.
bool PollUntil(void (*update)(), const std::function<bool()>& done, int timeoutMs);

// A file of 16-bit stereo frames, as interleaved samples (a partial frame at
// the end is dropped).
std::vector<int16_t> ReadStereo(const std::string& path);

// Spans of sound in 16-bit stereo output: [begin, end) frames, separated by
// at least `gap` frames of exact silence.
struct Span {
    std::size_t begin, end;
    std::size_t Length() const { return end - begin; }
};
std::vector<Span> SoundSpans(const std::vector<int16_t>& stereo, std::size_t gap);
// Root mean square of one channel (0 left, 1 right) over a span.
double Rms(const std::vector<int16_t>& stereo, const Span& span, int channel);

}  // namespace orvel::test
