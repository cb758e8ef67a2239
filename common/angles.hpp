// Orvel common — the angle rules shared by the 3D libraries (cameras,
// objects, lights): wrapping degrees and the angles that face a point.
#pragma once

#include <cmath>

namespace orvel {

// Degrees brought into [0, 360) by adding or subtracting 360 at most 100
// times; 0 when still outside (a huge or non-number angle).
inline float WrapDegrees(float degrees) {
    for (int i = 0; i < 100 && degrees < 0.0f; ++i) degrees += 360.0f;
    for (int i = 0; i < 100 && degrees >= 360.0f; ++i) degrees -= 360.0f;
    return degrees >= 0.0f && degrees < 360.0f ? degrees : 0.0f;
}

// The angles (degrees, each in [0, 360), z always 0) that turn something at
// `from` with rotation order x, y, z to look at `to`: yaw about y first,
// then pitch about x. Any output pointer may be null.
inline void AnglesToFacePoint(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float* ax,
                              float* ay, float* az) {
    constexpr float kTwoPi = 6.2831853f;
    constexpr float kRadiansToDegrees = 57.2958f;
    const float dx = toX - fromX, dy = toY - fromY, dz = toZ - fromZ;
    float yaw = std::atan2(dx, dz);
    if (yaw < 0.0f) yaw += kTwoPi;
    // Turned back by the yaw, the direction lies in the y-z plane.
    const float forward = dx * std::sin(yaw) + dz * std::cos(yaw);
    float pitch = -std::atan2(dy, forward);
    if (pitch < 0.0f) pitch += kTwoPi;
    if (ax) *ax = WrapDegrees(pitch * kRadiansToDegrees);
    if (ay) *ay = WrapDegrees(yaw * kRadiansToDegrees);
    if (az) *az = 0.0f;
}

}  // namespace orvel
