// Sounds and memory blocks: the 28-byte header, the samples as the buffer
// holds them, and a sound made back from a block.

#include <cstring>

#include "sound_fixture.hpp"

#include <orvel/memblock.hpp>

namespace orvel::test {
namespace {

TEST_F(SoundTest, SoundBlocksCarryTheFormatAndTheSamples) {
    const audio::WaveFormat f = audio::PcmFormat(44100, 2, 16);
    const std::vector<uint8_t> samples = SquareWave(f, 1000, 5000);
    WriteFile(dir_ / "stereo.wav", WaveFile(f, samples));
    LoadSound((dir_ / "stereo.wav").c_str(), 1);
    MakeMemblock(1, 10);   // replaced without an error

    EXPECT_EQ(ErrorOf([] { MakeMemblockFromSound(1, 1); }), 0u);
    ASSERT_EQ(GetMemblockSize(1), 28 + 4000);
    const uint32_t words[7] = {1, 2, 44100, 176400, 4, 16, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(MemblockDword(1, 4 * i), words[i]) << "word " << i;
    EXPECT_EQ(std::memcmp(GetMemblockPtr(1) + 28, samples.data(), samples.size()), 0);

    // And back: a 2D sound with the same format and samples, replacing one
    // that had the number; the temporary wave file is gone afterwards.
    LoadSound((dir_ / "stereo.wav").c_str(), 5);
    SetSoundVolume(5, 20);
    EXPECT_EQ(ErrorOf([] { MakeSoundFromMemblock(5, 1); }), 0u);
    ASSERT_EQ(SoundExist(5), 1);
    EXPECT_EQ(SoundVolume(5), 100);
    EXPECT_EQ(SoundType(5), 0);
    const audio::WaveFormat& back = BufferOf(5)->Format();
    EXPECT_EQ(back.formatTag, 1);
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.samplesPerSec, 44100u);
    EXPECT_EQ(back.avgBytesPerSec, 176400u);
    EXPECT_EQ(back.blockAlign, 4);
    EXPECT_EQ(back.bitsPerSample, 16);
    ASSERT_EQ(BufferOf(5)->Size(), 4000u);
    EXPECT_EQ(std::memcmp(BufferOf(5)->Data(), samples.data(), samples.size()), 0);
    EXPECT_FALSE(sound::FileExists(sound::TempFolder() + "/tempfile.wav"));

    // A header the sound library cannot load leaves the number free.
    WriteMemblockDword(1, 4, 0u);
    EXPECT_EQ(ErrorOf([] { MakeSoundFromMemblock(6, 1); }), 3002u);
    EXPECT_EQ(SoundExist(6), 0);

    EXPECT_EQ(ErrorOf([] { MakeMemblockFromSound(2, 9); }), 3004u);
    EXPECT_EQ(ErrorOf([] { MakeMemblockFromSound(2, 0); }), 3001u);
    EXPECT_EQ(MemblockExist(2), 0);
}

}  // namespace
}  // namespace orvel::test
