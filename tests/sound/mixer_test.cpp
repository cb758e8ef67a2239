// The mixer rendered by hand (the "manual" output, 22,050 Hz 16-bit stereo):
// sample-exact resampling, loops and duplicates, streams, and 3D settings
// that wait for their commit.

#include <cmath>

#include "sound_fixture.hpp"

namespace orvel::test {
namespace {

// Fixture on the "manual" device, which produces output only when Render is called, so every frame
// can be checked.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = audio::Device::Open("manual");
        ASSERT_NE(device_, nullptr);
    }
    // A buffer of 16-bit samples.
    std::unique_ptr<audio::Buffer> Buffer(const std::vector<int16_t>& samples, uint16_t channels = 1,
                                          uint32_t flags = audio::kBufferCtrlFrequency | audio::kBufferCtrlPan |
                                                           audio::kBufferCtrlVolume) {
        std::unique_ptr<audio::Buffer> b;
        // Two bytes per 16-bit sample; samples are written only if the buffer was created.
        const auto bytes = static_cast<uint32_t>(2 * samples.size());
        EXPECT_EQ(device_->CreateBuffer(flags, audio::PcmFormat(22050, channels, 16), bytes, &b), audio::Result::kOk);
        if (b) b->Write(0, samples.data(), bytes);
        return b;
    }
    // Render frames; the left channel (and the right in `right`).
    std::vector<int16_t> Render(uint32_t frames, std::vector<int16_t>* right = nullptr) {
        // Output is interleaved stereo, left then right, for each frame.
        std::vector<int16_t> out(2 * frames);
        EXPECT_TRUE(device_->Render(out.data(), frames));
        std::vector<int16_t> left;
        for (uint32_t i = 0; i < frames; ++i) {
            left.push_back(out[2 * i]);
            if (right) right->push_back(out[2 * i + 1]);
        }
        return left;
    }
    std::unique_ptr<audio::Device> device_;
};

TEST_F(MixerTest, HalfSpeedInterpolatesAndAOneShotStopsAtTheEnd) {
    auto b = Buffer({1000, 2000, 3000, 4000});
    b->SetFrequency(11025);
    b->Play(0);
    std::vector<int16_t> right;
    // At 11,025 Hz on a 22,050 Hz output, each source frame lasts two output frames and the second
    // is the midpoint to the next one. The last frame has nothing after it, so 4000 repeats, and
    // then the buffer is silent.
    const std::vector<int16_t> expected{1000, 1500, 2000, 2500, 3000, 3500, 4000, 4000, 0, 0};
    EXPECT_EQ(Render(10, &right), expected);
    EXPECT_EQ(right, expected);
    uint32_t status = 1, cursor = 1;
    b->GetStatus(&status);
    b->GetCurrentPosition(&cursor);
    EXPECT_EQ(status, 0u);
    // A one-shot that finishes clears its status and rewinds to 0.
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(b->Write(0, "xx", 2), audio::Result::kFailed);   // played data is not rewritten
}

TEST_F(MixerTest, LoopsWrapAndDuplicatesKeepTheirOwnCursor) {
    auto b = Buffer({100, 200, 300, 400});
    std::unique_ptr<audio::Buffer> twin;
    ASSERT_EQ(device_->DuplicateBuffer(*b, &twin), audio::Result::kOk);
    EXPECT_EQ(twin->Data(), b->Data());
    b->Play(audio::kPlayLooping);
    EXPECT_EQ(Render(10), (std::vector<int16_t>{100, 200, 300, 400, 100, 200, 300, 400, 100, 200}));
    uint32_t cursor = 0, status = 0;
    b->GetCurrentPosition(&cursor);
    b->GetStatus(&status);
    // 10 frames looped over 4 land on frame 2, which is 4 bytes in.
    EXPECT_EQ(cursor, 4u);   // frame 2
    EXPECT_EQ(status, audio::kStatusPlaying | audio::kStatusLooping);

    b->Stop();
    twin->SetCurrentPosition(5);   // inside frame 2
    // At −600 the 300 and 400 of frames 2 and 3 come out as about 150 and 200, followed by silence
    // at the end.
    twin->SetVolume(-600);         // half the level
    twin->Play(0);
    const std::vector<int16_t> out = Render(4);
    EXPECT_NEAR(out[0], 150, 1);
    EXPECT_NEAR(out[1], 200, 1);
    EXPECT_EQ(out[2], 0);
    b->GetCurrentPosition(&cursor);
    EXPECT_EQ(cursor, 4u);   // the original stayed where it stopped
    // 8 bytes equals the buffer size, so this cursor is out of range.
    EXPECT_EQ(twin->SetCurrentPosition(8), audio::Result::kInvalidParam);
}

TEST_F(MixerTest, StreamsPlayWhatIsWrittenThenWaitForMore) {
    std::unique_ptr<audio::Stream> s;
    ASSERT_EQ(device_->CreateStream(audio::PcmFormat(22050, 1, 16), 8, &s), audio::Result::kOk);
    const int16_t first[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Of 20 bytes offered, only 16 fit in the 8-frame ring.
    EXPECT_EQ(s->Write(first, sizeof first), 16u);   // the ring holds 8 frames
    EXPECT_EQ(s->Writable(), 0u);
    s->Play();
    EXPECT_EQ(Render(10), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0}));
    EXPECT_EQ(s->FramesPlayed(), 8u);
    EXPECT_EQ(s->Write(first + 8, 4), 4u);
    EXPECT_EQ(Render(3), (std::vector<int16_t>{9, 10, 0}));
    s->Pause();
    s->Write(first, 4);
    // Paused streams output silence and hold what was written.
    EXPECT_EQ(Render(2), (std::vector<int16_t>{0, 0}));
    s->Flush();
    s->Play();
    // Flush drops the held frames, so playing again gives silence and played catches up with
    // written.
    EXPECT_EQ(Render(2), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(s->FramesPlayed(), s->FramesWritten());
}

TEST_F(MixerTest, DeferredSettingsWaitForTheCommit) {
    auto b = Buffer(std::vector<int16_t>(64, 16000), 1,
                    audio::kBufferCtrl3D | audio::kBufferCtrlFrequency | audio::kBufferCtrlVolume);
    ASSERT_NE(b->Query3D(), nullptr);
    // Without the pan control flag, SetPan is refused.
    EXPECT_EQ(b->SetPan(100), audio::Result::kControlUnavailable);
    b->Query3D()->SetPosition({0, 0, 5}, audio::Apply::kDeferred);   // ahead, 5 units away
    b->Play(audio::kPlayLooping);
    std::vector<int16_t> right;
    EXPECT_EQ(Render(1, &right)[0], 16000);
    device_->GetListener()->CommitDeferredSettings();
    // 16000 at distance 5 with minimum distance 1 gives 16000 / 5 = 3200.
    EXPECT_EQ(Render(1, &right)[0], 3200);   // a fifth beyond the minimum distance of 1
    EXPECT_EQ(right.back(), 3200);

    // Turning the listener to face -x puts the sound on its right.
    device_->GetListener()->SetOrientation({-1, 0, 0}, {0, 1, 0}, audio::Apply::kImmediate);
    right.clear();
    const int16_t left = Render(1, &right)[0];
    EXPECT_EQ(right[0], 3200);
    // The left channel drops to 10^−1.5 of the right.
    EXPECT_NEAR(left, 3200 * std::pow(10.0, -1.5), 1.0);

    std::unique_ptr<audio::Buffer> stereo;
    // 3D buffers must be mono; a stereo one is refused.
    EXPECT_EQ(device_->CreateBuffer(audio::kBufferCtrl3D, audio::PcmFormat(22050, 2, 16), 64, &stereo),
              audio::Result::kInvalidParam);
}

}  // namespace
}  // namespace orvel::test
