// Orvel platform — model files of other formats, in and out.
//
// ImportModel reads a model file of a foreign format (X, MD2, MD3, 3DS, MDL,
// OBJ, glTF, FBX, Collada, PLY, STL ...) and produces the engine's object
// stream in memory: the same bytes an .ovx file holds, which the 3D object
// library reads as it reads its own files. The conversion happens here, once:
//   - frames keep their names; matrices are in the engine's row-vector,
//     left-handed form (right-handed formats are mirrored in z, triangles
//     turned and texture v flipped, so models look as their authors saw them);
//   - every mesh is a triangle list with 16-bit indices; a mesh of more than
//     65,535 vertices is split, and every mesh gets its own frame (a node with
//     several meshes keeps the first and gets a child frame per further one);
//   - vertices carry position and normal (made when the file has none),
//     a diffuse colour when the file has one, and the file's texture sets (0 to 2):
//     vertex formats 0x012, 0x112, 0x212, 0x052, 0x152, 0x252;
//   - one material per mesh (diffuse, ambient, specular, emissive, power) and
//     the diffuse texture as a texture record holding a path relative to the
//     model's folder: never absolute and never with "..", a name that would
//     leave the folder is reduced to its file name;
//   - bones with their vertices, weights and offset matrices; the file's first
//     animation as position, rotation (w, x, y, z) and scale keys per frame,
//     times and length in the file's ticks.
//   - vertex-animated formats (MD2, MD3, MDL) become one child frame per
//     keyframe under the model's frame, all at the same place, driven by scale
//     keys: keyframe k's frame has scale 1 at time k and 0 at the keyframes
//     before and after it, so at whole times exactly one keyframe shows and
//     between two the one shrinks as the next grows. The length is the
//     keyframe count less one. (MDL files of the later formats by that name
//     give their first keyframe only.)
//
// Files are read through a file system confined to the model's folder: a
// model that names another file (material library, external buffer, texture)
// by an absolute path or by ".." past its folder gets "not found". The
// reading runs in a child process with capped memory and time, so a file
// that crashes or exhausts the parser only fails its import.
//
// ExportTextX writes an object stream as a text X file.
//
// Nothing throws; failures return false with a reason in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvel::model {

// Caps on what one import may produce; a file beyond them is refused with a
// reason. The defaults allow large models; a program may raise them.
struct ImportLimits {
    uint64_t vertices = 8'000'000;        // all meshes together
    uint64_t indices = 24'000'000;        // all meshes together
    uint64_t bones = 65'536;              // all meshes together
    uint64_t keys = 4'000'000;            // all animation keys together (and keyframes of vertex animation)
    uint64_t bytes = 1ull << 30;          // files read and the stream made, each
    uint32_t milliseconds = 60'000;       // time to read the file
};

// The object stream of the file (header "MAGICOVX", root frame chunk 1,
// animation set chunk 2 when the file has animation), or false with a reason.
bool ImportModel(const char* path, std::vector<uint8_t>* stream, std::string* reason,
                 const ImportLimits& limits = {});

// Whether ImportModel takes files with this extension (with or without the
// leading dot, any case).
bool IsModelExtension(const char* extension);

// A text X file from an object stream, or false with a reason.
bool ExportTextX(const uint8_t* stream, size_t size, const char* path, std::string* reason);

}  // namespace orvel::model
