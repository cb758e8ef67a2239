// Mesh helpers: bounds, normals, tangents and format conversion on small
// meshes whose answers are known.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/gfx/mesh_helpers.hpp"

namespace orvel::gfx {
namespace {

struct V {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t kFvf = FVF_XYZ | FVF_NORMAL | FVF_TEX1;

// A unit quad in the plane z = 0, clockwise seen from -z, u along x and v
// down y.
const V kQuad[4] = {{0, 1, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 1, 1}};
const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

TEST(MeshHelpers, BoundsOfAVertexArray) {
    const V v[3] = {{-5, 2, 1, 0, 0, 0, 0, 0}, {5, -10, 3, 0, 0, 0, 0, 0}, {0, 10, -15, 0, 0, 0, 0, 0}};
    Vector3 lo, hi, centre;
    float radius;
    ASSERT_TRUE(ComputeBoundingBox(v, 3, sizeof(V), &lo, &hi));
    EXPECT_EQ(lo.x, -5);
    EXPECT_EQ(lo.y, -10);
    EXPECT_EQ(lo.z, -15);
    EXPECT_EQ(hi.x, 5);
    EXPECT_EQ(hi.y, 10);
    EXPECT_EQ(hi.z, 3);
    // Centre at the mean (0, 2/3, -11/3); the farthest vertex is the third.
    ASSERT_TRUE(ComputeBoundingSphere(v, 3, sizeof(V), &centre, &radius));
    EXPECT_NEAR(centre.y, 2.0f / 3, 1e-5);
    EXPECT_NEAR(centre.z, -11.0f / 3, 1e-5);
    EXPECT_NEAR(radius, std::sqrt(0 + (10 - 2.0f / 3) * (10 - 2.0f / 3) + (15 - 11.0f / 3) * (15 - 11.0f / 3)), 1e-4);
    EXPECT_FALSE(ComputeBoundingBox(v, 0, sizeof(V), &lo, &hi));
}

TEST(MeshHelpers, NormalsAndTangentsOfAQuad) {
    V quad[4];
    std::memcpy(quad, kQuad, sizeof quad);
    const IndexList list{kQuadIndices, false, 2};
    ASSERT_EQ(ComputeNormals(quad, 4, kFvf, list), kOk);
    for (const V& v : quad) {   // facing the viewer at -z
        EXPECT_FLOAT_EQ(v.nz, -1.0f);
        EXPECT_FLOAT_EQ(v.nx, 0.0f);
    }
    Vector3 t[4], b[4];
    ASSERT_EQ(ComputeTangents(quad, 4, kFvf, list, 0, t, b), kOk);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(t[i].x, 1.0f, 1e-6);   // u grows along +x
        EXPECT_NEAR(b[i].y, -1.0f, 1e-6);  // v grows down
    }
    // An index past the vertices is refused, and nothing is written.
    const uint16_t bad[3] = {0, 1, 4};
    EXPECT_EQ(ComputeNormals(quad, 4, kFvf, IndexList{bad, false, 1}), kErrInvalidCall);
    EXPECT_EQ(ComputeTangents(quad, 4, kFvf, list, 1, t, b), kErrInvalidCall);   // no second set
}

TEST(MeshHelpers, ConvertingVerticesKeepsWhatBothFormatsHave) {
    // To position, diffuse and two sets: the position and first set copied,
    // diffuse white, the second set zero. And to pre-transformed: 1/w is 1.
    struct Out { float x, y, z; uint32_t diffuse; float u0, v0, u1, v1; };
    ASSERT_EQ(FvfVertexSize(FVF_XYZ | FVF_DIFFUSE | FVF_TEX2), sizeof(Out));
    Out out[4];
    ASSERT_EQ(ConvertVertices(kQuad, kFvf, out, FVF_XYZ | FVF_DIFFUSE | FVF_TEX2, 4), kOk);
    EXPECT_EQ(out[3].x, 1);
    EXPECT_EQ(out[3].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(out[3].u0, 1);
    EXPECT_EQ(out[3].v0, 1);
    EXPECT_EQ(out[3].u1, 0);
    struct T { float x, y, z, rhw; };
    T screen[4];
    ASSERT_EQ(ConvertVertices(kQuad, kFvf, screen, FVF_XYZRHW, 4), kOk);
    EXPECT_EQ(screen[1].x, 1);
    EXPECT_EQ(screen[1].rhw, 1);
    EXPECT_EQ(ConvertVertices(kQuad, 0x400E | 1, screen, FVF_XYZRHW, 4), kErrInvalidCall);
}

}  // namespace
}  // namespace orvel::gfx
