// 3D objects: animation playback — key sampling (positions, quaternion
// slerp, tracks that keep the loaded matrix), a skinned two-bone mesh,
// looping, ranges and speeds, per-object playback of shared key data and
// appending another file's animation.

#include <cmath>
#include <cstring>

#include "basic3d/basic3d.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic3d.hpp>
#include <orvel/core.hpp>
#include <orvel/object_animation.hpp>

namespace orvel::test {
namespace {

using basic3d::Animation;
using basic3d::AnimationSet;
using basic3d::FindObject;
using basic3d::Frame;
using basic3d::Mesh;

// Single-precision pi, used to turn degrees into radians in RotationAbout and radians back into
// degrees in Angle.
constexpr float kPi = 3.14159265f;

// Builds a rotation key as a unit quaternion stored w first, using half the angle: 170 degrees
// about y gives w = cos 85 degrees, about 0.087, and y = sin 85 degrees. The axis must already
// have unit length for the result to be a unit quaternion.
basic3d::RotationKey RotationAbout(int time, float ax, float ay, float az, float degrees) {
    const float half = degrees * kPi / 360.0f;
    return {time, {std::cos(half), ax * std::sin(half), ay * std::sin(half), az * std::sin(half)}};
}

class AnimationTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Starts each test with no runtime error recorded.
        ClearRuntimeError();
    }
    // Give an object an animation set driving its frames.
    static std::shared_ptr<AnimationSet> Animate(int object, int length, std::vector<Animation> animations) {
        auto set = std::make_shared<AnimationSet>();
        set->length = length;
        set->animations = std::move(animations);
        // The set is attached before MapAnimationsToFrames, which works on the object and can only
        // match the set's frame names against its frames once the set is in place.
        FindObject(object)->animation = set;
        basic3d::MapAnimationsToFrames(*FindObject(object));
        return set;
    }
    // A box whose root frame moves from (0, 0, 0) at frame 0 to (10, 20, 0) at frame 10.
    static void MovingBox(int object) {
        MakeObjectBox(object, 1, 1, 1);
        Animation a;
        a.frameName = "box";
        // Each key holds a time, a position and an empty third field. Halfway, at time 5, the
        // blend gives (5, 10, 0).
        a.positions = {{0, {0, 0, 0}, {}}, {10, {10, 20, 0}, {}}};
        Animate(object, 10, {a});
    }
    static float Angle(const Frame& f) {   // about y, degrees
        // Reads the turn about y from the first row of the animated matrix, where m[0][0] holds
        // the cosine and m[0][2] minus the sine. The result is only meaningful while the matrix
        // turns about y alone.
        return std::atan2(-f.animation.m[0][2], f.animation.m[0][0]) * 180.0f / kPi;
    }
};

TEST_F(AnimationTest, PositionKeysInterpolateAndHoldAtTheEnds) {
    MovingBox(1);
    // The object's own place is added to the limb's world x, so each expected x is 100 plus the
    // key value, while y is the key value alone.
    PositionObject(1, 100, 0, 0);
    // Frames between keys blend linearly, so 2.5 gives (2.5, 5). Frame 14, past the last key at
    // 10, holds that key's place, and ObjectFrame still reports 14.
    const struct { float frame, x, y; } cases[] = {
        {0, 0, 0}, {2.5f, 2.5f, 5}, {5, 5, 10}, {10, 10, 20}, {14, 10, 20},
    };
    for (const auto& c : cases) {
        SetObjectFrame(1, c.frame);
        EXPECT_NEAR(LimbPositionX(1, 0), 100 + c.x, 1e-4) << "frame " << c.frame;
        EXPECT_NEAR(LimbPositionY(1, 0), c.y, 1e-4) << "frame " << c.frame;
        EXPECT_FLOAT_EQ(ObjectFrame(1), c.frame);
    }
}

TEST_F(AnimationTest, RotationKeysSlerpAndKeepTheLoadedPlace) {
    // A limb loaded 3 units along x, turned from 0 to 170 degrees about y.
    MakeObjectBox(1, 1, 1, 1);
    MakeMeshFromObject(1, 1);
    // Limb 1 is made from mesh 1, giving a second frame to name and drive.
    AddLimb(1, 1, 1);
    Frame& limb = *FindObject(1)->frames[1];
    limb.name = "arm";
    limb.transform = maths::Translation(3, 0, 0);
    Animation a;
    a.frameName = "arm";
    a.rotations = {RotationAbout(0, 0, 1, 0, 0), RotationAbout(10, 0, 1, 0, 170)};
    Animate(1, 10, {a});
    // Slerp turns at an even rate: a quarter of the time, a quarter of the
    // angle (a normalised straight blend would give about 35.8 degrees here).
    const struct { float frame, degrees; } cases[] = {{0, 0}, {2.5f, 42.5f}, {5, 85}, {10, 170}};
    for (const auto& c : cases) {
        SetObjectFrame(1, c.frame);
        EXPECT_NEAR(Angle(limb), c.degrees, 0.01) << "frame " << c.frame;
        EXPECT_NEAR(LimbPositionX(1, 1), 3, 1e-4) << "no position keys: the loaded place stays";
    }
}

TEST_F(AnimationTest, MatrixKeysAndBakedTablesDriveFrames) {
    MakeObjectBox(1, 1, 1, 1);
    Animation keys;
    keys.frameName = "box";
    // Matrix keys at frames 0 and 4 move y from 0 to 8, so frame 1, a quarter of the way, gives y
    // = 2.
    keys.matrices = {{0, maths::Translation(0, 0, 0), maths::Identity()}, {4, maths::Translation(0, 8, 0), maths::Identity()}};
    Animate(1, 4, {keys});
    SetObjectFrame(1, 1);
    EXPECT_NEAR(LimbPositionY(1, 0), 2, 1e-4);

    MakeObjectBox(2, 1, 1, 1);
    Animation baked;
    baked.frameName = "box";
    baked.baked = true;
    // Row r of the table belongs to frame bakedStart + r, so the three rows cover frames 2, 3 and
    // 4 with x = 1, 2 and 4. bakedFrames assigns the single column to frame 0.
    baked.bakedStart = 2;
    baked.rows = 3;
    baked.columns = 1;
    baked.bakedFrames = {0};
    baked.bakedMatrices = {maths::Translation(1, 0, 0), maths::Translation(2, 0, 0), maths::Translation(4, 0, 0)};
    Animate(2, 4, {baked});
    // Frame 3.5 blends the rows for frames 3 and 4 to x = 3. Frames before 2 hold the first row
    // and frames after 4 hold the last.
    const struct { float frame, x; } cases[] = {{0, 1}, {2, 1}, {3, 2}, {3.5f, 3}, {4, 4}, {9, 4}};
    for (const auto& c : cases) {
        SetObjectFrame(2, c.frame);
        EXPECT_NEAR(LimbPositionX(2, 0), c.x, 1e-4) << "frame " << c.frame;
    }
}

// A strip along y skinned to two bones: "upper" at the origin and "lower"
// 5 units up, which bends 90 degrees about z.
class SkinnedTest : public AnimationTest {
protected:
    struct Place { float x, y, z; };
    void SetUp() override {
        AnimationTest::SetUp();
        // Builds three chained frames: the root holding the mesh, then upper, then lower as
        // upper's child. Lower's transform therefore sets it 5 up in upper's space.
        basic3d::Object* o = basic3d::CreateObjectChain(1, "root", 3);
        ASSERT_TRUE(o);
        Frame* upper = o->root->child.get();
        Frame* lower = upper->child.get();
        upper->name = "upper";
        lower->name = "lower";
        lower->transform = maths::Translation(0, 5, 0);
        Mesh& m = *o->root->mesh;
        ASSERT_TRUE(basic3d::MakeMesh(m, 0x112, 5, 0));
        const basic3d::VertexLayout layout = basic3d::LayoutOf(0x112);
        const Place rest[5] = {{0, 0, 0}, {1, 2, 0}, {0, 10, 0}, {1, 8, 0}, {2, 6, 0}};
        // Every vertex gets the normal (1, 0, 0), which the bend test reads back after the turn.
        for (uint32_t i = 0; i < 5; ++i) basic3d::SetVertex(m, layout, i, rest[i].x, rest[i].y, rest[i].z, 1, 0, 0, 0, 0, 0);
        basic3d::Bone top{"upper", {0, 1, 4}, {1, 1, 0.5f}, maths::Identity()};
        // Vertex 4 takes half of each bone. Lower's offset matrix moves rest positions down to its
        // joint before its turn is applied.
        basic3d::Bone bottom{"lower", {2, 3, 4}, {1, 1, 0.5f}, maths::Translation(0, -5, 0)};
        m.bones = {top, bottom};
        auto set = std::make_shared<AnimationSet>();
        set->length = 10;
        Animation bend;
        bend.frameName = "lower";
        bend.rotations = {RotationAbout(0, 0, 0, 1, 0), RotationAbout(10, 0, 0, 1, 90)};
        set->animations = {bend};
        o->animation = set;
        ASSERT_TRUE(basic3d::FinishNewObject(1, -1));
    }
    static Place Vertex(uint32_t i, int offset = 0) {
        const Mesh& m = *FindObject(1)->root->mesh;
        float p[3];
        // Copies three floats from vertex i at the mesh's vertex stride. An offset of 12 skips the
        // position and reaches the normal.
        std::memcpy(p, m.vertices.data() + i * m.vertexSize + static_cast<std::size_t>(offset), 12);
        return {p[0], p[1], p[2]};
    }
};

TEST_F(SkinnedTest, BonesBendTheMeshWhereTheirMatricesPutIt) {
    PositionObject(1, 50, 0, 0);   // skinning works in the mesh's own space
    SetObjectFrame(1, 10);
    // The lower bone turns (x, y) about its joint at (0, 5) into (-(y - 5), 5 + x).
    const Place bent[5] = {{0, 0, 0}, {1, 2, 0}, {-5, 5, 0}, {-3, 6, 0}, {0.5f, 6.5f, 0}};
    for (uint32_t i = 0; i < 5; ++i) {
        const Place p = Vertex(i);
        EXPECT_NEAR(p.x, bent[i].x, 1e-4) << "vertex " << i;
        EXPECT_NEAR(p.y, bent[i].y, 1e-4) << "vertex " << i;
        EXPECT_NEAR(p.z, bent[i].z, 1e-4) << "vertex " << i;
    }
    const Place normal = Vertex(2, 12);
    EXPECT_NEAR(normal.x, 0, 1e-5);
    EXPECT_NEAR(normal.y, 1, 1e-5) << "normals turn with their bone";
    // Skinning writes the vertices in place and sets the mesh's changed flag to 1.
    EXPECT_EQ(FindObject(1)->root->mesh->changed, 1);

    SetObjectFrame(1, 0);
    EXPECT_NEAR(Vertex(2).x, 0, 1e-5);
    EXPECT_NEAR(Vertex(2).y, 10, 1e-5) << "back at the rest pose";
}

TEST_F(SkinnedTest, PlaybackSkinsOnEachUpdate) {
    PlayObject(1);
    // At the default speed each update advances one frame. Five updates reach frame 5, half of the
    // 0 to 90 degree bend.
    for (int i = 0; i < 5; ++i) basic3d::UpdateAnimations();
    EXPECT_FLOAT_EQ(ObjectFrame(1), 5);
    // Half-way: 45 degrees.
    const float c = std::cos(kPi / 4), s = std::sin(kPi / 4);
    // Vertex 2 sits 5 above the joint, so a 45 degree turn moves it to (-5 sin 45, 5 + 5 cos 45).
    EXPECT_NEAR(Vertex(2).x, -5 * s, 1e-4);
    EXPECT_NEAR(Vertex(2).y, 5 + 5 * c, 1e-4);
}

TEST_F(AnimationTest, LoopsRangesAndSpeeds) {
    MovingBox(1);
    FindObject(1)->animation->length = 20;
    auto run = [](int updates) {
        for (int i = 0; i < updates; ++i) basic3d::UpdateAnimations();
    };
    EXPECT_EQ(ObjectPlaying(1), 0);
    EXPECT_EQ(TotalObjectFrames(1), 20);

    LoopObject(1, 5, 10);
    EXPECT_FLOAT_EQ(ObjectFrame(1), 5);
    run(5);
    EXPECT_FLOAT_EQ(ObjectFrame(1), 10);
    // A loop wraps by subtracting its range length. Frame 10 plus one is 11, minus 5 gives 6, and
    // the next update gives 7.
    run(2);
    EXPECT_FLOAT_EQ(ObjectFrame(1), 7) << "a loop wraps inside its range";
    EXPECT_EQ(ObjectPlaying(1), 1);
    EXPECT_EQ(ObjectLooping(1), 1);

    PlayObject(1, 10, 5);   // ends given the wrong way round
    EXPECT_FLOAT_EQ(ObjectFrame(1), 5);
    // Nine updates from frame 5 would pass 10. A single play stops at 10 and clears both the
    // playing and looping flags.
    run(9);
    EXPECT_FLOAT_EQ(ObjectFrame(1), 10) << "a single play stops at its end";
    EXPECT_EQ(ObjectPlaying(1), 0);
    EXPECT_EQ(ObjectLooping(1), 0);

    // Speed is a percentage of one frame per update, so 250 moves 2.5 frames. Three updates from
    // frame 0 reach 7.5, and the box's x follows the key blend to 7.5.
    SetObjectSpeed(1, 250);
    EXPECT_FLOAT_EQ(ObjectSpeed(1), 250);
    PlayObject(1);
    run(3);
    EXPECT_FLOAT_EQ(ObjectFrame(1), 7.5f);
    EXPECT_NEAR(LimbPositionX(1, 0), 7.5f, 1e-4) << "the pose follows playback";
    StopObject(1);
    run(3);
    EXPECT_FLOAT_EQ(ObjectFrame(1), 7.5f);
    EXPECT_EQ(ObjectPlaying(1), 0);

    SetObjectSpeed(1, -100);
    LoopObject(1, 0, 4);
    EXPECT_FLOAT_EQ(ObjectFrame(1), 4) << "backwards starts at the end";
    // Running backwards from 4 gives 3, 2, 1 and 0; the next step, -1, wraps by the range length 4
    // to 3.
    run(5);
    EXPECT_FLOAT_EQ(ObjectFrame(1), 3);

    SetObjectSpeed(1, std::nanf(""));
    EXPECT_FLOAT_EQ(ObjectSpeed(1), -100) << "no number is no speed";
    SetObjectFrame(1, std::nanf(""));
    // A frame that is not a number is stored as 0.
    EXPECT_FLOAT_EQ(ObjectFrame(1), 0);

    EXPECT_EQ(ErrorOf([] { PlayObject(0); }), 7006u);
    EXPECT_EQ(ErrorOf([] { LoopObject(9); }), 7008u);
    EXPECT_EQ(ErrorOf([] { SetObjectFrame(22000001, 1); }), 7006u);
}

TEST_F(AnimationTest, InterpolationBlendsTowardsANewFrame) {
    MovingBox(1);
    SetObjectInterpolation(1, 50);
    SetObjectFrame(1, 0);
    FindObject(1)->playback.frame = 10;   // a jump, as a changed range makes
    // Marks the pose to be rebuilt on the next update. That update then moves the pose only part
    // of the way towards frame 10.
    FindObject(1)->playback.poseDirty = 1;
    basic3d::UpdateAnimations();
    // At 50 percent each update closes half the remaining gap to x = 10: from 0 to 5, then from 5
    // to 7.5.
    EXPECT_NEAR(LimbPositionX(1, 0), 5, 1e-4) << "half the way";
    basic3d::UpdateAnimations();
    EXPECT_NEAR(LimbPositionX(1, 0), 7.5f, 1e-4);
}

TEST_F(AnimationTest, ClonesShareKeysButPlayOnTheirOwn) {
    MovingBox(1);
    CloneObject(2, 1, 1);
    // The clone holds the same animation set, but playback is kept per object, so only object 1
    // advances.
    ASSERT_EQ(FindObject(2)->animation, FindObject(1)->animation);
    LoopObject(1);
    for (int i = 0; i < 3; ++i) basic3d::UpdateAnimations();
    EXPECT_FLOAT_EQ(ObjectFrame(1), 3);
    EXPECT_FLOAT_EQ(ObjectFrame(2), 0);
    EXPECT_NEAR(LimbPositionX(1, 0), 3, 1e-4);
    EXPECT_NEAR(LimbPositionX(2, 0), 0, 1e-4);
    // An instance draws its source's frames and reports its playback.
    InstanceObject(3, 1);
    EXPECT_FLOAT_EQ(ObjectFrame(3), 3);
    EXPECT_EQ(ErrorOf([] { PlayObject(3); }), 7008u);
}

TEST_F(AnimationTest, AppendObjectAddsAnotherFilesKeys) {
    TempDir dir;
    MovingBox(1);
    SaveObject(dir / "walk.ovx", 1);
    MakeObjectBox(2, 1, 1, 1);
    Animation a;
    a.frameName = "box";
    a.positions = {{0, {0, 0, 0}, {}}, {4, {0, 0, 4}, {}}, {8, {0, 0, 8}, {}}};
    Animate(2, 8, {a});
    CloneObject(3, 2, 1);

    // Appending at frame 8 places the other file's ten frames after it. The total becomes 8 + 10 =
    // 18, and frame 13 shows that file's frame 5, (5, 10, 0).
    EXPECT_EQ(ErrorOf([&] { AppendObject(dir / "walk.ovx", 2, 8); }), 0u);
    EXPECT_EQ(TotalObjectFrames(2), 18);
    SetObjectFrame(2, 2);
    EXPECT_NEAR(LimbPositionZ(2, 0), 2, 1e-4) << "keys before the start frame stay";
    SetObjectFrame(2, 13);
    EXPECT_NEAR(LimbPositionX(2, 0), 5, 1e-4) << "the other file's frame 5";
    EXPECT_NEAR(LimbPositionY(2, 0), 10, 1e-4);
    EXPECT_NEAR(LimbPositionZ(2, 0), 0, 1e-4) << "its keys replace those from the start frame on";
    EXPECT_EQ(TotalObjectFrames(3), 8) << "a clone sharing the keys keeps its own";

    AppendObject(dir / "walk.ovx", 2);
    EXPECT_EQ(TotalObjectFrames(2), 28) << "-1 appends after the last frame";

    MakeObjectBox(4, 1, 1, 1);
    SaveObject(dir / "still.ovx", 4);
    // A file saved without animation, a file that does not exist and an object number with no
    // object each give a distinct error code.
    EXPECT_EQ(ErrorOf([&] { AppendObject(dir / "still.ovx", 2); }), 7018u);
    EXPECT_EQ(ErrorOf([&] { AppendObject(dir / "none.ovx", 2); }), 105u);
    EXPECT_EQ(ErrorOf([&] { AppendObject(dir / "walk.ovx", 9); }), 7008u);
}

}  // namespace
}  // namespace orvel::test
