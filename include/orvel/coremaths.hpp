// Orvel — core maths and other general commands.
//
// Maths in single precision with angles in degrees, the run-time random
// generator, and the command line, date, time, last typed character and the
// high-resolution counter.
#pragma once

#include <cstdint>
#include <string>

namespace orvel {

//------------------------------------------------------------------------------
// Maths
//------------------------------------------------------------------------------
float Abs(float x);
// x truncated toward zero; values beyond the 64-bit range give the nearest
// limit, and not-a-number gives 0.
int64_t Int(float x);
float Sqrt(float x);
float Exp(float x);
float Ceil(float x);
float Floor(float x);

// Trigonometry in degrees.
float Cos(float degrees);
float Sin(float degrees);
float Tan(float degrees);
// Hyperbolic functions of the argument scaled as degrees to radians.
float Cosh(float degrees);
float Sinh(float degrees);
float Tanh(float degrees);
// Inverse functions, results in degrees.
float Acos(float x);
float Asin(float x);
float Atan(float x);
// The full-circle arc tangent of y / x, in degrees.
float Atan2(float y, float x);

//------------------------------------------------------------------------------
// Random numbers
//------------------------------------------------------------------------------
// An integer from 0 to range; 0 when range <= 0.
int Random(int range);
// Seeds the run-time generator; a given seed gives the same numbers on every
// machine.
void Randomize(int seed);

//------------------------------------------------------------------------------
// Angles and movement
//------------------------------------------------------------------------------
// The angle reduced into [0, 360); 0 for a value that is not a number.
float WrapAngle(float degrees);
// current moved toward target by 1/steps of the distance (steps < 1 count as 1).
float ApproachValue(float target, float current, float steps);
// As ApproachValue for angles, the short way round; the result is wrapped.
float ApproachAngle(float target, float current, float steps);
// value + sin(angle) * distance, value - sin(angle) * distance,
// value + cos(angle) * distance.
float OffsetX(float value, float angle, float distance);
float OffsetY(float value, float angle, float distance);
float OffsetZ(float value, float angle, float distance);

//------------------------------------------------------------------------------
// Other commands
//------------------------------------------------------------------------------
// The program's arguments as stored at start, joined with spaces; empty when
// none were stored.
std::string CommandLine();
// Today's date as "MM/DD/YY" and the time as "HH:MM:SS" (local time).
std::string DateString();
std::string TimeString();
// The last character typed, or the empty string when none since the last key
// release.
std::string LastCharacter();
// The high-resolution counter in nanoseconds (monotonic).
int64_t PerformanceCounter();

}  // namespace orvel
