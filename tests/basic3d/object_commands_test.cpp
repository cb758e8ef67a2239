// 3D objects: files and copies, deletion and its callbacks, drawing states,
// texturing, limb and mesh commands and the memory-block exchange.

#include <cstring>

#include "basic3d/basic3d.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic3d.hpp>
#include <orvel/core.hpp>
#include <orvel/image.hpp>
#include <orvel/memblock.hpp>

namespace orvel::test {
namespace {

using basic3d::FindObject;
using basic3d::Mesh;

class ObjectCommandsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
    }
    // This is the mesh on the object's root frame. The caller must pass an object that exists and
    // has a root mesh.
    static Mesh& RootMesh(int object) { return *FindObject(object)->root->mesh; }
};

TEST_F(ObjectCommandsTest, SaveAndLoad) {
    TempDir dir;
    MakeObjectBox(1, 2, 4, 6);
    MakeMeshFromObject(1, 1);
    AddLimb(1, 1, 1);
    OffsetLimb(1, 1, 5, 0, 0);
    SetObjectWireframe(1, 1);
    // Only the .ovx extension is accepted. Saving again over the existing file is refused, and the
    // upper-case name does not find the saved file.
    EXPECT_EQ(ErrorOf([&] { SaveObject(dir / "box.obj", 1); }), 7030u);
    EXPECT_EQ(ErrorOf([&] { SaveObject(dir / "box.ovx", 1); }), 0u);
    EXPECT_EQ(ErrorOf([&] { SaveObject(dir / "box.ovx", 1); }), 106u);
    EXPECT_EQ(ErrorOf([&] { LoadObject(dir / "box.OVX", 2); }), 105u) << "file names keep their case";
    EXPECT_EQ(ErrorOf([&] { LoadObject(dir / "box.ovx", 2); }), 0u);
    EXPECT_EQ(LimbCount(2), 2);
    // 24 vertices are 4 per face times 6 faces, and 36 indices are 12 triangles of 3.
    EXPECT_EQ(LimbVertexCount(2, 0), 24);
    EXPECT_EQ(LimbIndexCount(2, 1), 36);
    EXPECT_EQ(LimbName(2, 1), "new limb");
    EXPECT_FLOAT_EQ(LimbOffsetX(2, 1), 5);
    EXPECT_FLOAT_EQ(LimbPositionX(2, 1), 5) << "the limb stands where it was saved";
    EXPECT_FLOAT_EQ(ObjectSizeY(2), 4);
    EXPECT_EQ(RootMesh(2).wireframe, 1);
    EXPECT_FLOAT_EQ(ObjectPositionX(2), 0) << "a loaded object starts at the origin";
    // Loading into a number that is already in use raises an error instead of replacing the
    // object.
    EXPECT_EQ(ErrorOf([&] { LoadObject(dir / "box.ovx", 2); }), 7007u);

    SaveMesh(dir / "mesh.ovx", 1);
    LoadMesh(dir / "mesh.ovx", 2);
    EXPECT_EQ(MeshExist(2), 1);
    DeleteMesh(2);
    EXPECT_EQ(MeshExist(2), 0);
}

int gDeleted[4];
// The value given when the callback is registered picks the slot, and the slot records the deleted
// object's number.
void Remember(int object, int value) { gDeleted[value] = object; }

TEST_F(ObjectCommandsTest, CopiesAndDeletion) {
    MakeObjectSphere(1, 10, 6, 6);
    auto set = std::make_shared<basic3d::AnimationSet>();
    set->length = 30;
    set->animations.emplace_back();
    set->animations[0].frameName = "sphere";
    FindObject(1)->animation = set;
    SetObjectCull(1, 3);
    // A third argument of 1 shares the animation set with the source. 0 gives the clone its own
    // copy, which is still 30 frames long.
    CloneObject(2, 1, 1);
    CloneObject(3, 1, 0);
    EXPECT_EQ(FindObject(2)->animation, set) << "shared key data";
    ASSERT_TRUE(FindObject(3)->animation);
    EXPECT_NE(FindObject(3)->animation, set);
    EXPECT_EQ(TotalObjectFrames(3), 30);
    EXPECT_EQ(RootMesh(3).cullDirection, 3);
    EXPECT_EQ(RootMesh(3).vertexCount, RootMesh(1).vertexCount);
    InstanceObject(4, 1);
    EXPECT_EQ(LimbCount(4), 1);
    HideLimb(4, 0);
    EXPECT_EQ(LimbVisible(4, 0), 0);
    EXPECT_EQ(LimbVisible(1, 0), 1) << "an instance hides its own copy of a limb";

    AddObjectDeleteCallback(2, &Remember, 1);
    AddObjectDeleteCallback(3, &Remember, 2);
    // This range is empty and deletes nothing. The next call starting at 0 also leaves object 3 in
    // place.
    DeleteObjects(5, 3);
    EXPECT_EQ(ObjectExist(3), 1) << "last below first: nothing";
    DeleteObjects(0, 3);
    EXPECT_EQ(ObjectExist(3), 1);
    // Deleting 2..3 runs both callbacks, and each stores its object under its own value.
    DeleteObjects(2, 3);
    EXPECT_EQ(gDeleted[1], 2);
    EXPECT_EQ(gDeleted[2], 3);
    EXPECT_EQ(ObjectExist(2) + ObjectExist(3), 0);
    EXPECT_EQ(ObjectExist(4), 1);
}

TEST_F(ObjectCommandsTest, DrawingStates) {
    MakeObjectBox(1, 1, 1, 1);
    basic3d::Object& o = *FindObject(1);
    struct Case {
        int type;
        uint8_t transparency;
        int32_t alphaTest;
        uint8_t sorted, water;
    };
    // Each row maps a transparency type to the mesh flags and the object flags. An object is drawn
    // late exactly when it is sorted.
    for (const Case& c : {Case{0, 0, 0, 0, 0}, Case{1, 1, 0, 0, 0}, Case{2, 1, 0, 1, 0}, Case{4, 1, 207, 0, 0},
                          Case{5, 1, 0, 1, 1}, Case{6, 1, 207, 1, 0}}) {
        SetObjectTransparency(1, c.type);
        EXPECT_EQ(RootMesh(1).transparency, c.transparency) << c.type;
        EXPECT_EQ(RootMesh(1).alphaTestMode, c.alphaTest) << c.type;
        EXPECT_EQ(o.sortedTransparency, c.sorted) << c.type;
        EXPECT_EQ(o.waterTransparency, c.water) << c.type;
        EXPECT_EQ(o.drawnLate, c.sorted) << c.type;
    }
    SetObjectTransparency(1, 0);
    // Locking an object, or ghosting it, also marks it drawn late. Turning ghosting off clears
    // that again.
    LockObjectOn(1);
    EXPECT_EQ(o.drawnLate, 1);
    LockObjectOff(1);
    GhostObjectOn(1, 3);
    EXPECT_EQ(RootMesh(1).ghostMode, 3);
    EXPECT_EQ(o.drawnLate, 1);
    GhostObjectOff(1);
    EXPECT_EQ(o.drawnLate, 0);
    SetObjectCull(1, 0);
    EXPECT_EQ(RootMesh(1).cull, 0);
    SetObject(1, 0, 0, 1, 1, 0);
    EXPECT_EQ(RootMesh(1).wireframe, 1);
    EXPECT_EQ(RootMesh(1).cull, 1);
    EXPECT_EQ(RootMesh(1).light, 0);
    EXPECT_EQ(RootMesh(1).fog, 1) << "an omitted value stays";
    EXPECT_EQ(RootMesh(1).textures[0].magFilter, 2);

    // Texturing: an image modulates the diffuse colour and names the file.
    EXPECT_EQ(ErrorOf([] { TextureObject(1, 7); }), 501u);
    MakeImage(7, 4, 4);
    TextureObject(1, 7);
    EXPECT_EQ(RootMesh(1).textures[0].image, 7);
    EXPECT_EQ(RootMesh(1).textures[0].colourOp, 4);
    ScrollObjectTexture(1, 0.5f, 0.25f);
    ScaleObjectTexture(1, 2, 2);
    const basic3d::VertexLayout l = basic3d::LayoutOf(0x112);
    float uv[2];
    // Vertices are 32 bytes apart, and the layout gives the float index of the first texture
    // coordinate. Vertex 2 started at (1, 1): scrolling then scaling gives u = (1 + 0.5) × 2 = 3
    // and v = (1 + 0.25) × 2 = 2.5.
    std::memcpy(uv, RootMesh(1).vertices.data() + 2 * 32 + l.texture[0][0] * 4, 8);   // vertex 2: u 1, v 1
    EXPECT_FLOAT_EQ(uv[0], 3.0f);
    EXPECT_FLOAT_EQ(uv[1], 2.5f);

    MakeObjectPyramid(2, 2);
    FadeObject(2, 50);
    uint32_t colour;
    std::memcpy(&colour, RootMesh(2).vertices.data() + basic3d::LayoutOf(0x152).diffuse * 4, 4);
    // A fade of 50 scales each 255 colour byte to 127, which is 0x7F.
    EXPECT_EQ(colour, 0x7F7F7F7Fu) << "vertex colours take the level";
    FadeObject(1, 50);
    EXPECT_FLOAT_EQ(RootMesh(1).material[0], 0.5f) << "others the material";
}

TEST_F(ObjectCommandsTest, MeshesThroughMemoryBlocks) {
    MakeObjectCone(1, 4);
    MakeMeshFromObject(1, 1);
    MakeMemblockFromMesh(1, 1);
    ASSERT_EQ(MemblockExist(1), 1);
    // The block starts with three dwords: the format at 0, the vertex size at 4 and the vertex
    // count at 8. The vertices follow, so the size is 12 + 33 × 32 = 1068 bytes.
    EXPECT_EQ(MemblockDword(1, 0), 0x112u);
    EXPECT_EQ(MemblockDword(1, 4), 32u);
    EXPECT_EQ(MemblockDword(1, 8), 33u) << "the indexed list expanded: 11 triangles of 3";
    EXPECT_EQ(GetMemblockSize(1), 12 + 33 * 32);
    MakeMeshFromMemblock(2, 1);
    MakeObjectFromMesh(2, 2, 0);
    EXPECT_EQ(LimbVertexCount(2, 0), 33);
    // 33 expanded vertices make 33 / 3 = 11 triangles.
    EXPECT_EQ(RootMesh(2).drawPrimitiveCount, 11u);
    EXPECT_FLOAT_EQ(ObjectSizeY(2), 4.0f);

    // A header whose vertex size is larger than its format's: each vertex's
    // leading bytes at the format's stride, nothing past either buffer.
    MakeMemblock(3, 12 + 3 * 40);
    WriteMemblockDword(3, 0, 0x002);
    WriteMemblockDword(3, 4, 40);
    WriteMemblockDword(3, 8, 3);
    // The float goes to vertex 1's second float in a block of 40-byte vertices: 12 header bytes,
    // plus 40, plus 4.
    WriteMemblockFloat(3, 12 + 40 + 4, 7.0f);
    ChangeMeshFromMemblock(3, 3);
    ASSERT_EQ(MeshExist(3), 1);
    float y;
    // The same value is read back at 12 + 4 in the mesh, meaning vertex 1 at a 12-byte stride.
    // Only each vertex's leading bytes are kept.
    std::memcpy(&y, basic3d::S.meshes[3]->vertices.data() + 12 + 4, 4);
    EXPECT_FLOAT_EQ(y, 7.0f);
    // Asking for a memblock from mesh 9, which does not exist, raises an error.
    EXPECT_EQ(ErrorOf([] { MakeMemblockFromMesh(1, 9); }), 7003u);
}

}  // namespace
}  // namespace orvel::test
