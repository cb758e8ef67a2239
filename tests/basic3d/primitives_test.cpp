// 3D objects: the shapes' vertex and index tables, bounds, texturing and
// culling, objects from meshes and limbs, and adding, removing and linking
// limbs.

#include <cstring>

#include "basic3d/basic3d.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic3d.hpp>
#include <orvel/core.hpp>

namespace orvel::test {
namespace {

using basic3d::FindObject;
using basic3d::Mesh;

// Each test runs the engine fixture's setup and then clears the runtime error, so no error code is
// already pending when the test starts.
class PrimitivesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
    }
    // Dereferences the object and its root mesh with no check, so callers pass only numbers of
    // objects that exist and have a root mesh.
    static Mesh& RootMesh(int object) { return *FindObject(object)->root->mesh; }
    // Position, normal and u, v of a 0x112 vertex.
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    // Copies vertexSize bytes of vertex i into a 32-float buffer and picks fields by the float
    // offsets LayoutOf gives for the mesh's fvf, reading texture set 0 only; vertexSize must stay
    // within 128 bytes. With 36-byte vertices, vertex 4 starts at byte 144.
    static V Vertex(const Mesh& m, int i) {
        const basic3d::VertexLayout l = basic3d::LayoutOf(m.fvf);
        float f[32];
        std::memcpy(f, m.vertices.data() + static_cast<size_t>(i) * m.vertexSize, m.vertexSize);
        return {f[l.position], f[l.position + 1], f[l.position + 2], f[l.normal], f[l.normal + 1], f[l.normal + 2],
                f[l.texture[0][0]], f[l.texture[0][1]]};
    }
};

// Objects are numbered 1 to 7 in table order, so the checks after the loop on objects 6, 7, 2 and
// 1 mean plane, triangle, box and sphere.
TEST_F(PrimitivesTest, ShapeCounts) {
    struct Case {
        const char* name;
        void (*make)(int);
        uint32_t fvf, vertices, indices, primitives, type;
    };
    // Type 4 rows draw a third as many primitives as indices (box 36 / 3 = 12, cone 33 / 3 = 11),
    // or as vertices when unindexed (plane 6 / 3 = 2). Type 5 rows draw two fewer than they list
    // (sphere 144 indices to 142, cylinder 62 vertices to 60).
    const Case cases[] = {
        {"sphere", [](int n) { MakeObjectSphere(n, 10, 8, 8); }, 0x112, 81, 144, 142, 5},
        {"box", [](int n) { MakeObjectBox(n, 10, 20, 30); }, 0x112, 24, 36, 12, 4},
        {"pyramid", [](int n) { MakeObjectPyramid(n, 10); }, 0x152, 24, 36, 12, 4},
        {"cylinder", [](int n) { MakeObjectCylinder(n, 10); }, 0x112, 62, 0, 60, 5},
        {"cone", [](int n) { MakeObjectCone(n, 10); }, 0x112, 23, 33, 11, 4},
        {"plane", [](int n) { MakeObjectPlane(n, 10, 20); }, 0x112, 6, 0, 2, 4},
        {"triangle", [](int n) { MakeObjectTriangle(n, 0, 0, 0, 4, 0, 0, 4, 4, 0); }, 0x112, 3, 0, 1, 4},
    };
    int n = 1;
    for (const Case& c : cases) {
        c.make(n);
        ASSERT_EQ(ObjectExist(n), 1) << c.name;
        const Mesh& m = RootMesh(n);
        // Limb 0 takes the shape's name, so each case's name must match what its maker gives.
        EXPECT_EQ(LimbName(n, 0), c.name);
        EXPECT_EQ(m.fvf, c.fvf) << c.name;
        EXPECT_EQ(m.vertexCount, c.vertices) << c.name;
        EXPECT_EQ(m.indexCount, c.indices) << c.name;
        EXPECT_EQ(m.drawPrimitiveCount, c.primitives) << c.name;
        EXPECT_EQ(m.primitiveType, c.type) << c.name;
        ASSERT_EQ(m.textures.size(), 1u) << c.name;
        EXPECT_EQ(m.textures[0].colourOp, 2) << "no image: the diffuse colour";
        ++n;
    }
    EXPECT_EQ(RootMesh(6).cull, 0) << "planes are seen from both sides";
    EXPECT_EQ(RootMesh(7).cull, 0);
    EXPECT_EQ(RootMesh(2).cull, 1);
    EXPECT_EQ(FindObject(2)->bounds.shapeCode, 2);
    EXPECT_EQ(FindObject(1)->bounds.shapeCode, 0) << "spheres are no boxed shape";
}

// The box is centred on the origin, so each bound is half its size on that axis: 10, 20, 30 give
// ±5, ±10, ±15.
TEST_F(PrimitivesTest, BoxTableAndBounds) {
    MakeObjectBox(1, 10, 20, 30);
    const basic3d::Bounds& b = FindObject(1)->bounds;
    EXPECT_FLOAT_EQ(b.min.x, -5);
    EXPECT_FLOAT_EQ(b.min.y, -10);
    EXPECT_FLOAT_EQ(b.min.z, -15);
    EXPECT_FLOAT_EQ(b.max.x, 5);
    EXPECT_FLOAT_EQ(b.max.y, 10);
    EXPECT_FLOAT_EQ(b.max.z, 15);
    const Mesh& m = RootMesh(1);
    // Back face, first corner: (min, max, max), u 1, v 0, normal +z.
    const V back = Vertex(m, 4);
    EXPECT_FLOAT_EQ(back.x, -5);
    EXPECT_FLOAT_EQ(back.y, 10);
    EXPECT_FLOAT_EQ(back.z, 15);
    EXPECT_FLOAT_EQ(back.nz, 1);
    EXPECT_FLOAT_EQ(back.u, 1);
    // Left face, last corner: (min, max, max), u 0, v 0.
    const V left = Vertex(m, 23);
    EXPECT_FLOAT_EQ(left.x, -5);
    EXPECT_FLOAT_EQ(left.nx, -1);
    EXPECT_FLOAT_EQ(left.u, 0);
    // Each face owns four vertices, so face 2 uses vertices 8 to 11, and its two triangles are
    // indices 12 to 17, sharing 10 and 8.
    const std::vector<uint16_t> face2 = {m.indices.begin() + 12, m.indices.begin() + 18};
    EXPECT_EQ(face2, (std::vector<uint16_t>{8, 9, 10, 10, 11, 8}));
    // sqrt(25 + 100 + 225) = sqrt(350), about 18.71.
    EXPECT_FLOAT_EQ(b.radius, std::sqrt(5.f * 5 + 10 * 10 + 15 * 15)) << "the radius reaches the corners";
}

TEST_F(PrimitivesTest, ShapeGeometry) {
    MakeObjectCone(1, 10);
    const Mesh& cone = RootMesh(1);
    // A cone of size 10 spans y 5 at vertex 0 down to y -5 at vertex 11.
    EXPECT_FLOAT_EQ(Vertex(cone, 0).y, 5);
    EXPECT_FLOAT_EQ(Vertex(cone, 11).y, -5);
    EXPECT_EQ((std::vector<uint16_t>{cone.indices.end() - 3, cone.indices.end()}), (std::vector<uint16_t>{10, 21, 22}));

    MakeObjectPyramid(2, 10);
    const Mesh& pyramid = RootMesh(2);
    EXPECT_FLOAT_EQ(Vertex(pyramid, 2).y, -5) << "front face's lower corners are on the base";
    EXPECT_FLOAT_EQ(Vertex(pyramid, 2).x, 5);
    const V apex = Vertex(pyramid, 8);   // top face, all corners at the apex
    EXPECT_FLOAT_EQ(apex.x, 0);
    EXPECT_FLOAT_EQ(apex.y, 5);
    EXPECT_FLOAT_EQ(apex.z, 0);

    // Eight by eight gives 9 rings of 9 vertices, 81 in all: vertex 0 is the top and 80 the
    // bottom, and a vertex's partner one ring down is 9 further on.
    MakeObjectSphere(3, 10, 8, 8);
    const Mesh& sphere = RootMesh(3);
    const V top = Vertex(sphere, 0), bottom = Vertex(sphere, 80);
    EXPECT_FLOAT_EQ(top.y, 5);
    EXPECT_FLOAT_EQ(bottom.y, -5);
    EXPECT_FLOAT_EQ(top.u, 1);
    EXPECT_EQ(sphere.indices[1], 9) << "each vertex pairs with the one a ring below";

    // The turned plane gets a y angle of 180 while its first vertex keeps normal +z.
    MakeObjectPlaneTurned(4, 10, 10);
    EXPECT_FLOAT_EQ(ObjectAngleY(4), 180.0f);
    EXPECT_FLOAT_EQ(Vertex(RootMesh(4), 0).nz, 1);
    MakeObjectTriangle(5, 1, 0, 0, 4, 0, 0, 4, 4, 0);
    EXPECT_FLOAT_EQ(basic3d::FindObject(5)->bounds.cullRadius, 0.001f);
}

// AddLimb with mesh 2 fails because only mesh 1 exists; mesh 1 was made from the 2 x 2 x 2 box
// just before.
TEST_F(PrimitivesTest, MeshesAndLimbs) {
    MakeObjectBox(1, 2, 2, 2);
    MakeMeshFromObject(1, 1);
    EXPECT_EQ(MeshExist(1), 1);
    EXPECT_EQ(ErrorOf([] { AddLimb(1, 2, 1); }), 7026u);
    EXPECT_EQ(ErrorOf([] { AddLimb(1, 1, 1); }), 0u);
    EXPECT_EQ(LimbCount(1), 2);
    EXPECT_EQ(LimbName(1, 1), "new limb");
    OffsetLimb(1, 1, 10, 0, 0);
    PositionObject(1, 0, 5, 0);
    // Limb positions are reported in the world: limb 1's own x offset of 10 plus the object's y of
    // 5.
    EXPECT_FLOAT_EQ(LimbPositionX(1, 1), 10);
    EXPECT_FLOAT_EQ(LimbPositionY(1, 1), 5);
    AddLimb(1, 2, 1);
    // Limb 2 becomes a child of limb 1, so its world x is limb 1's 10 plus its own 0, and its z is
    // its own 3.
    LinkLimb(1, 1, 2);
    EXPECT_EQ(FindObject(1)->frames[2]->parent, FindObject(1)->frames[1]);
    OffsetLimb(1, 2, 0, 0, 3);
    EXPECT_FLOAT_EQ(LimbPositionX(1, 2), 10) << "a child moves with its parent";
    EXPECT_FLOAT_EQ(LimbPositionZ(1, 2), 3);
    EXPECT_EQ(ErrorOf([] { LinkLimb(1, 2, 1); }), 7023u) << "a limb cannot go below its own child";
    EXPECT_EQ(ErrorOf([] { LinkLimb(1, 1, 0); }), 7021u);

    // Copies limb 1 together with its child limb 2 into a new object 2, whose root is named
    // "limbmesh".
    MakeObjectFromLimb(2, 1, 1);
    EXPECT_EQ(LimbCount(2), 2) << "the limb and the limb below it";
    EXPECT_EQ(LimbName(2, 0), "limbmesh");

    EXPECT_EQ(ErrorOf([] { RemoveLimb(1, 0); }), 7021u);
    // Limb 2 hangs below limb 1, so both go and only the root remains.
    RemoveLimb(1, 1);
    EXPECT_EQ(LimbCount(1), 1) << "the limb goes with the limbs below it";

    // Object 2 already exists and ends with a single limb; 60 indices make 60 / 3 = 20 primitives.
    MakeObjectNewMesh(2, 0x152, 30, 60);
    EXPECT_EQ(LimbCount(2), 1);
    EXPECT_EQ(RootMesh(2).vertexSize, 36u);
    EXPECT_EQ(RootMesh(2).drawPrimitiveCount, 20u);
    // Mesh 1 came from the box, so the new object has the box's 24 vertices and 36 indices.
    MakeObjectFromMesh(3, 1, 0);
    EXPECT_EQ(RootMesh(3).vertexCount, 24u);
    EXPECT_EQ(RootMesh(3).indexCount, 36u);
    EXPECT_EQ(ErrorOf([] { MakeObjectFromMesh(4, 9, 0); }), 7003u);
}

}  // namespace
}  // namespace orvel::test
