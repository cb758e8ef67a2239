// Orvel platform/gfx — mesh helpers for the 3D libraries: bounds of a
// vertex array, normals from triangles, tangents and binormals, and
// converting vertices from one format to another.
//
// Vertices are bytes with a stride whose position (three floats) comes
// first, as every untransformed vertex format keeps it. Indices are 16- or
// 32-bit; a triangle naming a vertex past the count is refused.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_types.hpp"

namespace orvel::gfx {

// Bytes of one vertex of a format (0 for a format the device cannot draw).
uint32_t FvfVertexSize(uint32_t fvf);

// The smallest box holding every position; false for no vertices.
bool ComputeBoundingBox(const void* vertices, uint32_t count, uint32_t stride, Vector3* min, Vector3* max);
// A sphere around the positions' mean holding them all; false for none.
bool ComputeBoundingSphere(const void* vertices, uint32_t count, uint32_t stride, Vector3* centre, float* radius);

// Which index size a call reads.
struct IndexList {
    const void* data;
    bool index32;
    uint32_t triangleCount;   // a triangle list
};

// Vertex normals (the format must have FVF_NORMAL): each the normalised sum
// of the faces around it, weighted by their areas. Vertices no triangle
// touches keep a zero normal.
Result ComputeNormals(void* vertices, uint32_t count, uint32_t fvf, const IndexList& indices);

// Per-vertex tangent (along increasing u of texture set `set`) and
// binormal (along increasing v), orthogonal to the normal when the format
// has one, normalised. Either output may be null.
Result ComputeTangents(const void* vertices, uint32_t count, uint32_t fvf, const IndexList& indices, int set,
                       Vector3* tangents, Vector3* binormals);

// Copy vertices into another format: elements both formats have are
// copied (texture sets up to the smaller count, each set's components up to
// the smaller size, the rest 0), the others take their defaults (normal 0,
// diffuse white, specular 0, weights 0, point size 1).
Result ConvertVertices(const void* source, uint32_t sourceFvf, void* dest, uint32_t destFvf, uint32_t count);

}  // namespace orvel::gfx
