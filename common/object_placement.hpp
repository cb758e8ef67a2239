// Orvel common — what the camera and light libraries read and set of a 3D
// object.
//
// The object library defines these routines; the camera and light libraries
// reach them through weak references, so either side builds without the
// other (a missing object library reads as "no such object").
#pragma once

#include <cstdint>

#include "core/core.hpp"
#include "platform/gfx/gfx_types.hpp"

namespace orvel::basic3d {

struct ObjectPlacement {
    float position[3];
    float angles[3];               // degrees
    float look[3], up[3], right[3];
    gfx::Matrix freeFlight;        // accumulated rotation of the free-flight commands
    uint8_t freeFlightOn;          // 1: the rotation comes from freeFlight
    int32_t rotationOrder;         // 0: x, y, z; 1: z, y, x
};

// The placement of an object (instances included); false when it does not exist.
bool GetObjectPlacement(int object, ObjectPlacement* out) __attribute__((weak));
// Move or turn an object as PositionObject and RotateObject do.
void SetObjectPosition(int object, float x, float y, float z) __attribute__((weak));
void SetObjectAngles(int object, float ax, float ay, float az) __attribute__((weak));

// The placement of an object a command names; runtime error 7801 when it
// does not exist (or there is no object library).
inline bool PlacementOf(int object, ObjectPlacement* out) {
    if (GetObjectPlacement && GetObjectPlacement(object, out)) return true;
    core::SetError(7801);
    return false;
}

}  // namespace orvel::basic3d
