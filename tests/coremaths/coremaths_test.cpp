// Core maths and other general commands: the random generator, angle
// wrapping and easing, offsets, degree trigonometry, the command line, date,
// time, last character and counter.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include <orvel/coremaths.hpp>

#include "core/core_internal.hpp"

namespace orvel {
namespace {

// "dd?dd?dd" with sep in both gaps; the three numbers go to parts.
bool TwoDigitTriple(const std::string& s, char sep, int parts[3]) {
    if (s.size() != 8 || s[2] != sep || s[5] != sep) return false;
    for (int i = 0; i < 3; ++i) {
        char hi = s[i * 3], lo = s[i * 3 + 1];
        if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return false;
        parts[i] = (hi - '0') * 10 + (lo - '0');
    }
    return true;
}

// The first values of the run-time generator seeded with 1
// (x = x * 214013 + 2531011, value = (x >> 16) & 0x7FFF).
constexpr int kSeed1[] = {41, 18467, 6334, 26500, 19169, 15724, 11478};

TEST(CoreRandom, BoundsAndNonPositiveRanges) {
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    bool seen[2] = {false, false};
    for (int i = 0; i < 200; ++i) {
        int r = Random(1);
        ASSERT_TRUE(r == 0 || r == 1) << r;
        seen[r] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    for (int range : {10, 99, 1000, 5000, 2147483647}) {
        for (int i = 0; i < 200; ++i) {
            int r = Random(range);
            ASSERT_GE(r, 0) << range;
            ASSERT_LE(r, range) << range;
        }
    }
}

// Each range draws 1 to 4 values, the widest first, scaled by 1000, 100, 10, 1.
TEST(CoreRandom, SequenceAfterRandomizeIsFixed) {
    for (int round = 0; round < 2; ++round) {
        Randomize(1);
        EXPECT_EQ(Random(10), kSeed1[0] % 11);
        EXPECT_EQ(Random(100), (kSeed1[1] * 10 + kSeed1[2]) % 101);
        EXPECT_EQ(Random(1000000),
                  (kSeed1[3] * 1000 + kSeed1[4] * 100 + kSeed1[5] * 10 + kSeed1[6]) % 1000001);
    }
}

// A program that never calls Randomize starts from seed 1. The check runs in
// a fresh process so that earlier tests have not moved the generator.
TEST(CoreRandomDeathTest, UnseededGeneratorStartsAtOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int want =
        (kSeed1[0] * 1000 + kSeed1[1] * 100 + kSeed1[2] * 10 + kSeed1[3]) % 1000001;
    EXPECT_EXIT(std::exit(Random(1000000) == want ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(CoreAngles, WrapAngle) {
    struct { float in, want; } cases[] = {
        {-30, 330}, {725, 5}, {360, 0}, {0, 0}, {-360, 0}, {-720.5f, 359.5f},
        {359.5f, 359.5f}, {-1e-10f, 0},  // rounds to 360, which wraps to 0
        {3600000256.0f, 256},            // beyond the 32-bit integers
    };
    for (auto c : cases) {
        float got = WrapAngle(c.in);
        EXPECT_FLOAT_EQ(got, c.want) << c.in;
        EXPECT_FALSE(std::signbit(got)) << c.in;
    }
    EXPECT_EQ(WrapAngle(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(WrapAngle(std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(CoreAngles, ApproachValueAndAngle) {
    struct { float target, current, steps, value, angle; } cases[] = {
        // steps below 1 count as 1
        {10, 0, 0, 10, 10},
        {10, 0, 0.5f, 10, 10},
        {10, 0, 4, 2.5f, 2.5f},
        {-4, 4, 2, 0, 0},
        // the short way across 0, both ways
        {10, 350, 2, 180, 0},
        {350, 10, 2, 180, 0},
        {270, 0, 2, 135, 315},
        {730, -10, 1, 730, 10},
    };
    for (auto c : cases) {
        EXPECT_FLOAT_EQ(ApproachValue(c.target, c.current, c.steps), c.value)
            << c.target << " " << c.current << " " << c.steps;
        EXPECT_NEAR(ApproachAngle(c.target, c.current, c.steps), c.angle, 1e-4)
            << c.target << " " << c.current << " " << c.steps;
    }
}

TEST(CoreAngles, OffsetsAndDegreeTrigonometry) {
    EXPECT_FLOAT_EQ(OffsetX(0, 90, 10), 10);
    EXPECT_FLOAT_EQ(OffsetZ(0, 0, 10), 10);
    EXPECT_FLOAT_EQ(OffsetY(0, 90, 10), -10);
    EXPECT_NEAR(OffsetX(5, 30, 2), 6, 1e-5);
    EXPECT_NEAR(OffsetZ(5, 180, 2), 3, 1e-5);
    EXPECT_NEAR(OffsetY(1, -90, 3), 4, 1e-5);

    EXPECT_NEAR(Cos(60), 0.5f, 1e-6);
    EXPECT_NEAR(Tan(45), 1.0f, 1e-6);
    EXPECT_NEAR(Acos(0.5f), 60, 1e-4);
    EXPECT_NEAR(Asin(-1), -90, 1e-4);
    EXPECT_NEAR(Atan(1), 45, 1e-4);
    EXPECT_NEAR(Atan2(-1, -1), -135, 1e-4);  // full circle: third quadrant
    EXPECT_NEAR(Sinh(57.2957763672f), std::sinh(1.0f), 1e-5);  // argument scaled as degrees
}

TEST(CoreMaths, IntTruncatesAndSaturates) {
    EXPECT_EQ(Int(2.7f), 2);
    EXPECT_EQ(Int(-2.7f), -2);
    EXPECT_EQ(Int(3e9f), 3000000000LL);
    EXPECT_EQ(Int(1e20f), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Int(-1e20f), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Int(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(CoreCommands, CommandLineDateTimeCharacterCounter) {
    char program[] = "/bin/app", a[] = "-w", b[] = "level 2";
    char* argv[] = {program, a, b, nullptr};
    core::SetCommandLine(3, argv);
    EXPECT_EQ(CommandLine(), "-w level 2");
    core::SetCommandLine(1, argv);
    EXPECT_EQ(CommandLine(), "");

    int d[3];
    std::string date = DateString();
    ASSERT_TRUE(TwoDigitTriple(date, '/', d)) << date;
    EXPECT_TRUE(d[0] >= 1 && d[0] <= 12) << date;  // month
    EXPECT_TRUE(d[1] >= 1 && d[1] <= 31) << date;  // day
    std::string time = TimeString();
    ASSERT_TRUE(TwoDigitTriple(time, ':', d)) << time;
    EXPECT_TRUE(d[0] <= 23 && d[1] <= 59 && d[2] <= 60) << time;

    core::gCore.lastCharacter = 'k';
    EXPECT_EQ(LastCharacter(), "k");
    core::gCore.lastCharacter = 0;
    EXPECT_EQ(LastCharacter(), "");

    int64_t before = PerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(PerformanceCounter(), before);
}

}  // namespace
}  // namespace orvel
