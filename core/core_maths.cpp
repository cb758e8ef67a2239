// Orvel core — maths and other general commands.
//
// Single-precision maths with angles in degrees, the engine's own random
// generator (so a seeded program draws the same numbers on every machine),
// angle wrapping and easing, and the command line, date, time, last typed
// character and high-resolution counter.

#include <orvel/coremaths.hpp>

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "core/core_internal.hpp"

namespace orvel::core {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
// Degrees to radians and back, as single-precision values.
constexpr float kDegreesToRadians = 0.0174532923847f;
constexpr float kRadiansToDegrees = 57.2957763672f;

// WrapAngle gives up (result 0) after this many steps of 360.
constexpr int kWrapAngleSteps = 10000;

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
namespace {

struct CoreMathsState {
    uint32_t randomState = 1;   // linear congruential state; Randomize sets it
};

CoreMathsState gMaths;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// The next value of the run-time generator, 0 to 32767.
int NextRandom() {
    gMaths.randomState = gMaths.randomState * 214013u + 2531011u;
    return static_cast<int>((gMaths.randomState >> 16) & 0x7FFF);
}

std::string FormatNow(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return {};
    char text[64];
    std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

}  // namespace

}  // namespace orvel::core

namespace orvel {

using core::kDegreesToRadians;
using core::kRadiansToDegrees;
using core::kWrapAngleSteps;

//------------------------------------------------------------------------------
// Maths
//------------------------------------------------------------------------------
float Abs(float x) { return std::fabs(x); }

int64_t Int(float x) {
    // Converting a value outside the 64-bit range is undefined; saturate.
    constexpr float kLimit = 9223372036854775808.0f;  // 2^63
    if (std::isnan(x)) return 0;
    if (x >= kLimit) return std::numeric_limits<int64_t>::max();
    if (x < -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

float Sqrt(float x) { return std::sqrt(x); }
float Exp(float x) { return std::exp(x); }
float Ceil(float x) { return std::ceil(x); }
float Floor(float x) { return std::floor(x); }

float Cos(float degrees) { return std::cos(degrees * kDegreesToRadians); }
float Sin(float degrees) { return std::sin(degrees * kDegreesToRadians); }
float Tan(float degrees) { return std::tan(degrees * kDegreesToRadians); }

float Cosh(float degrees) { return std::cosh(degrees * kDegreesToRadians); }
float Sinh(float degrees) { return std::sinh(degrees * kDegreesToRadians); }
float Tanh(float degrees) { return std::tanh(degrees * kDegreesToRadians); }

float Acos(float x) { return std::acos(x) * kRadiansToDegrees; }
float Asin(float x) { return std::asin(x) * kRadiansToDegrees; }
float Atan(float x) { return std::atan(x) * kRadiansToDegrees; }
float Atan2(float y, float x) { return std::atan2(y, x) * kRadiansToDegrees; }

//------------------------------------------------------------------------------
// Random numbers
//------------------------------------------------------------------------------
int Random(int range) {
    if (range <= 0) return 0;
    // Wider ranges add more draws, each scaled by a power of ten; the draws
    // happen in this order. 64-bit so that range + 1 cannot overflow.
    int64_t b = 0;
    if (range > 1000) b = int64_t{core::NextRandom()} * 1000;
    if (range > 100) b += int64_t{core::NextRandom()} * 100;
    if (range > 10) b += int64_t{core::NextRandom()} * 10;
    b += core::NextRandom();
    return static_cast<int>(b % (int64_t{range} + 1));
}

void Randomize(int seed) { core::gMaths.randomState = static_cast<uint32_t>(seed); }

//------------------------------------------------------------------------------
// Angles and movement
//------------------------------------------------------------------------------
float WrapAngle(float degrees) {
    // The remainder after whole turns, with the sign of the angle (exact for
    // every float, however large); then at most kWrapAngleSteps corrections
    // bring it into [0, 360). A value that is not a number never gets there.
    // Adding 0 turns the -0 of whole negative turns into 0.
    float v = static_cast<float>(std::fmod(static_cast<double>(degrees), 360.0)) + 0.0f;
    for (int i = 0; i < kWrapAngleSteps; ++i) {
        if (v < 0.0f) v += 360.0f;
        if (v >= 360.0f) v -= 360.0f;
        if (v >= 0.0f && v < 360.0f) return v;
    }
    return 0.0f;
}

float ApproachValue(float target, float current, float steps) {
    const float s = steps < 1.0f ? 1.0f : steps;
    return current + (target - current) / s;
}

float ApproachAngle(float target, float current, float steps) {
    const float s = steps < 1.0f ? 1.0f : steps;
    const float t = WrapAngle(target);
    const float c = WrapAngle(current);
    float d = t - c;
    if (d < -180.0f) d += 360.0f;
    if (d > 180.0f) d = t - (c + 360.0f);
    return WrapAngle(c + d / s);
}

float OffsetX(float value, float angle, float distance) { return value + Sin(angle) * distance; }
float OffsetY(float value, float angle, float distance) { return value - Sin(angle) * distance; }
float OffsetZ(float value, float angle, float distance) { return value + Cos(angle) * distance; }

//------------------------------------------------------------------------------
// Other commands
//------------------------------------------------------------------------------
std::string CommandLine() { return core::CommandLineText(); }

std::string DateString() { return core::FormatNow("%m/%d/%y"); }
std::string TimeString() { return core::FormatNow("%H:%M:%S"); }

std::string LastCharacter() {
    const char c = static_cast<char>(core::gCore.lastCharacter);
    return c ? std::string(1, c) : std::string();
}

int64_t PerformanceCounter() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace orvel
