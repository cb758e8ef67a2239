// Sound tests: wave data makers and fixtures.

#include "sound_fixture.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace orvel::test {
namespace {

// Builds little-endian wave data and whole RIFF WAVE files for the sound tests, reads and writes
// files, and starts the engine on SDL's dummy or disk audio driver. The Put helpers append bytes
// low byte first, and SquareWave and WaveFile are built on them. DiskOutputTest points the disk
// driver at files in its own temporary folder, so the environment must be set before
// StartCoreOnly. FinishOutput closes the core before reading, so the output file is complete, and
// clears started_ so TearDown does not close it again.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

void PutId(std::vector<uint8_t>& v, const char* id) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(id[i]));
}

void PutBytes(std::vector<uint8_t>& v, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) v.push_back(b);
}

}  // namespace

//------------------------------------------------------------------------------
// Wave data
//------------------------------------------------------------------------------
std::vector<uint8_t> SquareWave(const audio::WaveFormat& f, uint32_t frames, int amplitude, uint32_t half) {
    std::vector<uint8_t> out;
    out.reserve(std::size_t{frames} * f.blockAlign);
    for (uint32_t i = 0; i < frames; ++i) {
        // Each run of `half` frames flips the sign: with half 25, frames 0–24 are +amplitude,
        // 25–49 are -amplitude, 50–74 are + again.
        const int value = (i / half) % 2 ? -amplitude : amplitude;
        for (int c = 0; c < f.channels; ++c) {
            // 8-bit PCM is unsigned with 128 as silence, so amplitudes up to 127 fit: amplitude 60
            // gives the bytes 188 and 68.
            if (f.bitsPerSample == 8) out.push_back(static_cast<uint8_t>(128 + value));
            else Put16(out, static_cast<uint16_t>(static_cast<int16_t>(value)));
        }
    }
    return out;
}

std::vector<uint8_t> WaveFile(const audio::WaveFormat& f, const std::vector<uint8_t>& data, uint32_t fmtSize) {
    std::vector<uint8_t> fmt;
    Put16(fmt, f.formatTag);
    Put16(fmt, f.channels);
    Put32(fmt, f.samplesPerSec);
    Put32(fmt, f.avgBytesPerSec);
    Put16(fmt, f.blockAlign);
    Put16(fmt, f.bitsPerSample);
    // Only a fmt chunk longer than plain PCM's 16 bytes gets the extra-size field and extra bytes;
    // the resize then pads with zeros or cuts to exactly fmtSize.
    if (fmtSize > 16) {
        Put16(fmt, static_cast<uint16_t>(f.extra.size()));
        PutBytes(fmt, f.extra);
    }
    fmt.resize(fmtSize, 0);

    std::vector<uint8_t> file;
    PutId(file, "RIFF");
    // The RIFF size counts everything after its own field: "WAVE" (4), the fmt chunk header (8)
    // and body, the data chunk header (8) and body. A 16-byte fmt and 16 data bytes give 52, in a
    // 60-byte file.
    Put32(file, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
    PutId(file, "WAVE");
    PutId(file, "fmt ");
    Put32(file, static_cast<uint32_t>(fmt.size()));
    PutBytes(file, fmt);
    PutId(file, "data");
    Put32(file, static_cast<uint32_t>(data.size()));
    PutBytes(file, data);
    return file;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, which DiskOutputTest::SetUp uses to
    // tell that no input file exists yet.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

audio::Buffer* BufferOf(int number) {
    const sound::SoundEntry* e = sound::gSound.sounds.Find(number);
    // Null both for an unknown number and for an entry with no buffer list.
    return e && e->buffers ? e->buffers->Get(0) : nullptr;
}

bool UpdateUntil(const std::function<bool()>& done, int timeoutMs) {
    return PollUntil(&sound::Update, done, timeoutMs);
}

// done() never holds, so this always runs the full time and the timeout result is dropped.
void UpdateFor(int ms) { UpdateUntil([] { return false; }, ms); }

//------------------------------------------------------------------------------
// Fixtures
//------------------------------------------------------------------------------
void SoundTest::SetUp() {
    // The tests need an output that always opens and plays in real time.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CoreTest::SetUp();
    ASSERT_TRUE(sound::Ready()) << "the sound device did not start on SDL's dummy driver";
}

void DiskOutputTest::SetUp() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // The disk driver reads these when the core opens the device, so they must be set before
    // StartCoreOnly.
    setenv("SDL_DISKAUDIOFILE", (dir_ / "out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", inputFile().c_str(), 1);
    // Recording reads the input file: make sure one is there.
    if (ReadFile(inputFile()).empty()) WriteFile(inputFile(), std::vector<uint8_t>(2, 0));
    StartCoreOnly();
    // Set before the readiness check, so TearDown still closes the core when that assertion fails.
    started_ = true;
    ASSERT_TRUE(sound::Ready()) << "the sound device did not start on SDL's disk driver";
}

void DiskOutputTest::TearDown() {
    if (started_) CloseCoreOnly();
    started_ = false;
    // Later tests then start on the dummy driver and write no file.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

std::vector<int16_t> DiskOutputTest::FinishOutput() {
    CloseCoreOnly();
    started_ = false;
    return ReadStereo(dir_ / "out.raw");
}

}  // namespace orvel::test
