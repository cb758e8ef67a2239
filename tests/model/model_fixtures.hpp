// Test fixtures of the model importer: one small scene written in every
// format the tests read (through Assimp's exporter), and MD2 and MD3 files
// written byte by byte from their published layouts.
//
// The scene, as its right-handed author made it:
//   "root" -> "body" (translated by (1, 2, 3)) -> "wheel" (no translation)
//   "body" holds a box x -1..1, y 0..2, z 1..3 (24 vertices, 12 triangles,
//   normals and texture coordinates), material diffuse (0.8, 0.2, 0.1) and
//   diffuse texture "textures/brick.png"; "wheel" holds a smaller box.
//   Animation "turn" at 25 ticks a second, 10 ticks long: "wheel" moves from
//   (0, 0, 0) to (0, 0, 4) and turns 90 degrees about y.
// In the engine's left-handed convention the body's box spans x 0..2, y 2..4,
// z -6..-4 in world space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_files.hpp"

namespace orvel::test {

struct ModelFormat {
    const char* extension;   // of the file written
    const char* exporter;    // Assimp's exporter id
    bool frames;             // keeps the frame names
    bool placed;             // keeps the boxes' places through Assimp's writer and reader
    bool texture;            // keeps the diffuse texture name
    bool animation;          // keeps the animation
};

// The formats the scene is written in.
const std::vector<ModelFormat>& SceneFormats();

// Writes the scene as `format` to `path`; false when the exporter failed.
// `texture` replaces the texture name (e.g. one that climbs out of the folder).
bool WriteScene(const ModelFormat& format, const std::string& path, const std::string& texture = "textures/brick.png");
// The scene with the body's box skinned to the bone "wheel": its 12 vertices
// at z = 3 (the author's) with weight 1, the wheel's offset matrix a
// translation by (-1, -2, -3) (the inverse of where the wheel sits).
bool WriteSkinnedScene(const ModelFormat& format, const std::string& path);

// A tetrahedron (4 vertices, 4 triangles) in two keyframes: the second is the
// first scaled by 2. Vertices (0,0,0), (10,0,0), (0,10,0), (0,0,10).
std::vector<uint8_t> Md2Bytes();
std::vector<uint8_t> Md3Bytes();
std::vector<uint8_t> MdlBytes();

}  // namespace orvel::test
