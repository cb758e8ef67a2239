// Orvel 3D maths — what the engine's other libraries use of the maths library.
//
// Vectors and matrices live in one number space. Other libraries (effects,
// terrain) take copies of them by number; a number that holds another kind or
// nothing is reported as the commands report it and yields all zeros.
#pragma once

#include <cstdint>

#include "core/core.hpp"

namespace orvel::maths {

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
struct Vector2 { float x, y; };
struct Vector3 { float x, y, z; };
struct Vector4 { float x, y, z, w; };

// 4x4 matrix of row vectors (a point is transformed as v' = v * M), stored row
// by row: m[3][0..2] hold a translation.
struct Matrix { float m[4][4]; };

// The viewport that projection maps into: origin and size in pixels, depth
// range.
struct Viewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

//------------------------------------------------------------------------------
// Objects by number
//------------------------------------------------------------------------------
Vector2 GetVector2(int number);
Vector3 GetVector3(int number);
Vector4 GetVector4(int number);
Matrix GetMatrix(int number);

// The device's current viewport. Until the device keeps one it is the whole
// display: (0, 0, display width, display height, 0, 1).
Viewport CurrentViewport();

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
void RefreshD3D(int mode);

extern const core::LibraryEntries kEntries;

}  // namespace orvel::maths
