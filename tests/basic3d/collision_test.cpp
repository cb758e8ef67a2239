// 3D objects: collision — the table of sphere, box and polygon cases,
// shapes as drawn (limbs, animation), first contacts, the broad phase
// against every pair, rays against turned boxes and sliding along walls.

#include <cmath>
#include <limits>

#include "basic3d/basic3d.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic3d.hpp>
#include <orvel/collision.hpp>
#include <orvel/core.hpp>
#include <orvel/object_animation.hpp>

namespace orvel::test {
namespace {

// Each test starts from a cleared runtime error, so the ErrorOf checks below see only the error
// raised by their own call and nothing left over from an earlier test.
class CollisionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
    }
};

enum Shape { kCube2, kCube10, kBall2, kPlane };   // sides or diameters 2, 10, 2; a 10 x 10 plane facing z
enum Kind { kSphere, kBox, kPolygons };

// The object is built first and the collision kind is set afterwards, because setting a kind on a
// number with no object raises an error (see the check on object 98 further down).
void Make(int object, Shape shape, Kind kind) {
    switch (shape) {
        case kCube2: MakeObjectBox(object, 2, 2, 2); break;
        case kCube10: MakeObjectBox(object, 10, 10, 10); break;
        case kBall2: MakeObjectSphere(object, 2, 24, 24); break;
        case kPlane: MakeObjectPlane(object, 10, 10); break;
    }
    if (kind == kSphere) SetObjectCollisionToSpheres(object);
    if (kind == kBox) SetObjectCollisionToBoxes(object);
    if (kind == kPolygons) SetObjectCollisionToPolygons(object);
}

TEST_F(CollisionTest, TableOfShapes) {
    // Object a always sits at the origin. Only b is moved, and each of them may be turned about y
    // before the test.
    struct Case {
        const char* what;
        Shape a;
        Kind ak;
        Shape b;
        Kind bk;
        float x, y, z, turnA, turnB;   // b's position; turns about y in degrees
        int expected;
    };
    // Worked edges for the 2-unit cubes. Centres 2 apart share the face x = 1, and touching counts
    // as a hit, while 2.1 leaves a 0.1 gap. At 45 degrees the face normals lie along the x–z
    // diagonal, so (2.2, 0, 2.2) puts the centres 2.2·√2 ≈ 3.11 apart against 2 needed, even
    // though their world boxes, each ±√2 wide, overlap. At 1.4 the gap is 1.98, so they meet. A
    // turned corner reaches √2 ≈ 1.414 from its centre: 2.3 − 1.414 < 1 hits the face, and 2.5 −
    // 1.414 > 1 does not.
    const Case cases[] = {
        {"boxes touching", kCube2, kBox, kCube2, kBox, 2, 0, 0, 0, 0, 1},
        {"boxes apart", kCube2, kBox, kCube2, kBox, 2.1f, 0, 0, 0, 0, 0},
        {"box inside a box", kCube10, kBox, kCube2, kBox, 1, 1, 1, 0, 0, 1},
        {"turned boxes apart, their world boxes meet", kCube2, kBox, kCube2, kBox, 2.2f, 0, 2.2f, 45, 45, 0},
        {"turned boxes overlapping", kCube2, kBox, kCube2, kBox, 1.4f, 0, 1.4f, 45, 45, 1},
        {"turned box corner into a face", kCube2, kBox, kCube2, kBox, 2.3f, 0, 0, 0, 45, 1},
        {"turned box corner short of a face", kCube2, kBox, kCube2, kBox, 2.5f, 0, 0, 0, 45, 0},
        {"spheres touching", kBall2, kSphere, kBall2, kSphere, 0, 2, 0, 0, 0, 1},
        {"spheres apart", kBall2, kSphere, kBall2, kSphere, 0, 2.1f, 0, 0, 0, 0},
        {"sphere touching a box face", kCube2, kBox, kBall2, kSphere, 2, 0, 0, 0, 0, 1},
        {"sphere beside a box corner", kCube2, kBox, kBall2, kSphere, 1.8f, 1.8f, 0, 0, 0, 0},
        {"sphere at a turned box's corner", kCube2, kBox, kBall2, kSphere, 2.3f, 0, 0, 45, 0, 1},
        {"polygon boxes touching", kCube2, kPolygons, kCube2, kPolygons, 2, 0, 0, 0, 0, 1},
        {"polygon boxes apart", kCube2, kPolygons, kCube2, kPolygons, 2.1f, 0, 0, 0, 0, 0},
        {"polygon box inside a polygon box", kCube10, kPolygons, kCube2, kPolygons, 1, 1, 1, 0, 0, 1},
        {"turned polygon boxes apart", kCube2, kPolygons, kCube2, kPolygons, 2.2f, 0, 2.2f, 45, 45, 0},
        {"turned polygon boxes overlapping", kCube2, kPolygons, kCube2, kPolygons, 1.4f, 0, 1.4f, 45, 45, 1},
        {"sphere inside a polygon box", kCube10, kPolygons, kBall2, kSphere, 0, 0, 0, 0, 0, 1},
        {"sphere against polygons of a ball", kBall2, kPolygons, kBall2, kSphere, 1.9f, 0, 0, 0, 0, 1},
        {"box inside a polygon box", kCube10, kPolygons, kCube2, kBox, 0, 2, 0, 0, 0, 1},
        {"box apart from a polygon box", kCube10, kPolygons, kCube2, kBox, 0, 6.5f, 0, 0, 0, 0},
        {"polygon box inside a box", kCube10, kBox, kCube2, kPolygons, 0, 2, 0, 0, 0, 1},
        {"sphere touching a plane", kPlane, kPolygons, kBall2, kSphere, 2, 2, 0.9f, 0, 0, 1},
        {"sphere in front of a plane", kPlane, kPolygons, kBall2, kSphere, 2, 2, -1.5f, 0, 0, 0},
        {"a plane has no inside", kPlane, kPolygons, kBall2, kSphere, 2, 2, 3, 0, 0, 0},
    };
    // Every case reuses object numbers 1 and 2, which are made fresh here and deleted at the end
    // of the loop body.
    for (const Case& c : cases) {
        Make(1, c.a, c.ak);
        Make(2, c.b, c.bk);
        YRotateObject(1, c.turnA);
        YRotateObject(2, c.turnB);
        PositionObject(2, c.x, c.y, c.z);
        // Collision must come out the same both ways round. Against 0 the call returns the number
        // of the object hit, here 2, and 0 when nothing is touched.
        EXPECT_EQ(ObjectCollision(1, 2), c.expected) << c.what;
        EXPECT_EQ(ObjectCollision(2, 1), c.expected) << c.what << " (the other way round)";
        EXPECT_EQ(ObjectCollision(1, 0), c.expected ? 2 : 0) << c.what << " (against any)";
        DeleteObject(1);
        DeleteObject(2);
    }
}

TEST_F(CollisionTest, ShapesAsDrawn) {
    // A limb 10 units out: its triangles collide there, and the box grows
    // to hold it.
    MakeObjectBox(1, 2, 2, 2);
    // Object 1's geometry becomes mesh 1, and AddLimb then attaches that mesh as limb 1. Moved 10
    // along x, the limb spans x 9..11 beside the root cube at −1..1.
    MakeMeshFromObject(1, 1);
    AddLimb(1, 1, 1);
    OffsetLimb(1, 1, 10, 0, 0);
    SetObjectCollisionToPolygons(1);
    MakeObjectBox(2, 2, 2, 2);
    // Box 2 at y 1.5 spans y 0.5..2.5 and x 9..11, so it overlaps the limb's upper part.
    PositionObject(2, 10, 1.5f, 0);
    EXPECT_EQ(ObjectCollision(1, 2), 1);
    // At x 5 box 2 spans 4..6, which lies in the gap between the root cube (up to 1) and the limb
    // (from 9). No triangle is met.
    PositionObject(2, 5, 0, 0);
    EXPECT_EQ(ObjectCollision(1, 2), 0) << "between the limbs";
    // The box model encloses both limbs, x −1..11, so its size is 12 and its centre 5. This covers
    // the gap that the polygons left empty.
    SetObjectCollisionToBoxes(1);
    EXPECT_EQ(ObjectCollision(1, 2), 1) << "inside the box round both limbs";
    EXPECT_NEAR(ObjectCollisionSizeX(1), 12, 1e-4);
    EXPECT_NEAR(ObjectCollisionCenterX(1), 5, 1e-4);

    // Scaled and turned with the object.
    ScaleObject(1, 50, 100, 100);
    YRotateObject(1, 90);
    // A 50 percent scale in x halves 12 to 6. The expectation holds after the 90-degree turn, so
    // the reported size is not the turned world extent.
    EXPECT_NEAR(ObjectCollisionSizeX(1), 6, 1e-4);
    // The limb centre, 10 × 0.5 = 5 out, now lies on −z after the turn, where box 2 is placed.
    PositionObject(2, 0, 0, -5);
    EXPECT_EQ(ObjectCollision(1, 2), 1) << "the limb now lies along -z";

    // An animated frame collides where its pose puts it.
    MakeObjectBox(3, 2, 2, 2);
    SetObjectCollisionToPolygons(3);
    auto set = std::make_shared<basic3d::AnimationSet>();
    set->length = 10;
    basic3d::Animation walk;
    // The key is bound by frame name. MapAnimationsToFrames has to run after the set is attached
    // so that binding happens.
    walk.frameName = "box";
    walk.positions = {{0, {0, 0, 0}, {}}, {10, {0, 20, 0}, {}}};
    set->animations = {walk};
    basic3d::FindObject(3)->animation = set;
    basic3d::MapAnimationsToFrames(*basic3d::FindObject(3));
    PositionObject(2, 0, 10, 0);
    // Frame 0 leaves the cube at the origin, 10 below box 2. Frame 5 is halfway between the keys
    // at y 0 and y 20, which puts the cube about y 10, inside box 2.
    SetObjectFrame(3, 0);
    EXPECT_EQ(ObjectCollision(3, 2), 0);
    SetObjectFrame(3, 5);
    EXPECT_EQ(ObjectCollision(3, 2), 1);

    SetObjectRadius(2, 3);
    SetObjectCollisionToSpheres(2);
    EXPECT_NEAR(ObjectCollisionRadius(2), 3, 1e-5);
    // A negative radius drops the override of 3. The radius returns to the 2-cube's own half
    // diagonal, √(1 + 1 + 1) = √3.
    SetObjectRadius(2, -1);
    EXPECT_NEAR(ObjectCollisionRadius(2), std::sqrt(3.0f), 1e-4) << "back to the box's own";
}

// An instance draws its source's limbs, so it collides where they are now,
// though only the source was changed.
TEST_F(CollisionTest, InstancesFollowTheirSourcesLimbs) {
    MakeObjectBox(1, 2, 2, 2);
    MakeMeshFromObject(1, 1);
    AddLimb(1, 1, 1);
    // The source is kept 60 units away from the instance, so only the instance can reach box 2 at
    // z 30.
    PositionObject(1, 0, 0, -30);
    InstanceObject(4, 1);
    PositionObject(4, 0, 0, 30);
    SetObjectCollisionToBoxes(4);
    MakeObjectBox(2, 2, 2, 2);
    // Box 2 spans x 9..11. The instance's limb still sits on its root at −1..1, so there is no
    // contact.
    PositionObject(2, 10, 0, 30);
    EXPECT_EQ(ObjectCollision(4, 2), 0);
    EXPECT_EQ(ObjectCollision(2, 0), 0);
    // Only the source's limb is offset. The instance's box model then covers x −1..11 and reaches
    // box 2, and the any query names 4 because the source at z −30 touches nothing.
    OffsetLimb(1, 1, 10, 0, 0);
    EXPECT_EQ(ObjectCollision(4, 2), 1);
    EXPECT_EQ(ObjectCollision(2, 0), 4);
}

TEST_F(CollisionTest, AnyOtherObjectHitsAndSwitches) {
    MakeObjectBox(1, 2, 2, 2);
    MakeObjectBox(5, 2, 2, 2);
    MakeObjectBox(3, 2, 2, 2);
    // Boxes 5 and 3 each overlap box 1 by 1 unit on either side.
    PositionObject(5, 1, 0, 0);
    PositionObject(3, -1, 0, 0);
    // Both 3 and 5 touch box 1, and the any query reports the lower number, 3.
    EXPECT_EQ(ObjectCollision(1, 0), 3) << "the lowest number";
    // With collision off, object 3 is skipped by the any query and by a direct check alike.
    SetObjectCollisionOff(3);
    EXPECT_EQ(ObjectCollision(1, 0), 5);
    EXPECT_EQ(ObjectCollision(1, 3), 0);
    SetObjectCollisionOn(3);

    // A hit is reported once, when the contact begins.
    EXPECT_EQ(ObjectHit(1, 0), 3);
    // The check that reported 3 has also recorded the ongoing contact with 5, so neither is
    // reported again.
    EXPECT_EQ(ObjectHit(1, 0), 0);
    EXPECT_EQ(ObjectHit(1, 5), 0) << "seen by the last check already";
    // Moving 5 away ends the contact. Putting it back starts a new one, which ObjectHit reports
    // exactly once.
    PositionObject(5, 10, 0, 0);
    EXPECT_EQ(ObjectHit(1, 5), 0);
    PositionObject(5, 1, 0, 0);
    EXPECT_EQ(ObjectHit(1, 5), 1) << "a new contact";
    EXPECT_EQ(ObjectHit(1, 5), 0);
    EXPECT_EQ(ObjectHit(1, 0), 0);
    EXPECT_EQ(ObjectCollision(1, 5), 1) << "collision itself goes on";

    // A first number of 0 is refused with one error code, and a second number with no object
    // behind it with another.
    EXPECT_EQ(ErrorOf([] { ObjectCollision(0, 1); }), 7006u);
    EXPECT_EQ(ErrorOf([] { ObjectCollision(1, 99); }), 7008u);
    // An out-of-range first number gives the same code as 0.
    EXPECT_EQ(ErrorOf([] { ObjectHit(22000001, 0); }), 7006u);
    EXPECT_EQ(ErrorOf([] { SetObjectCollisionToSpheres(98); }), 7008u);
}

TEST_F(CollisionTest, BroadPhaseAgreesWithEveryPair) {
    // 120 boxes of several sizes moved about in steps; each query through
    // the sorted list must find what testing every pair finds.
    constexpr int kCount = 120;
    // A fixed seed keeps the scene identical from run to run.
    uint32_t seed = 12345;
    auto next = [&seed](float range) {
        // Each call steps the generator, takes 16 bits starting at bit 8 and maps them onto
        // −range/2..range/2. With range 60, for example, positions fall within ±30.
        seed = seed * 1103515245u + 12345u;
        return (static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * range;
    };
    for (int i = 1; i <= kCount; ++i) {
        // Sizes cycle through 1..4 in x and 1..3 in z, so neighbouring boxes differ in extent.
        MakeObjectBox(i, 1 + (i % 4), 1, 1 + (i % 3));
        PositionObject(i, next(60), next(6), next(60));
        YRotateObject(i, next(180));
    }
    int contacts = 0;
    for (int round = 0; round < 6; ++round) {
        // The stride is 1, 2 or 3 depending on the round, so a different subset of objects moves
        // each round.
        for (int i = 1; i <= kCount; i += 1 + round % 3)
            PositionObject(i, ObjectPositionX(i) + next(8), ObjectPositionY(i), ObjectPositionZ(i) + next(8));
        // Halfway through, object 7's number is deleted and reused for a sphere. The sorted list
        // then has to follow a removal and a new shape under an old number.
        if (round == 3) {
            DeleteObject(7);
            MakeObjectSphere(7, 4);
        }
        for (int i = 1; i <= kCount; ++i) {
            // This is the reference answer: the lowest-numbered other object found by testing
            // every pair, which matches the lowest-number rule of the any query.
            int first = 0;
            for (int j = 1; j <= kCount && !first; ++j)
                if (j != i && ObjectCollision(i, j)) first = j;
            ASSERT_EQ(ObjectCollision(i, 0), first) << "object " << i << ", round " << round;
            contacts += first != 0;
        }
    }
    // The lower bound keeps the test from passing on an empty scene. The upper bound, 6 × 120 / 2
    // = 360, keeps it from passing when nearly everything touches.
    EXPECT_GT(contacts, 20) << "the scene must hold contacts to check";
    EXPECT_LT(contacts, 6 * kCount / 2);
}

TEST_F(CollisionTest, RayAgainstATurnedBox) {
    MakeObjectBox(1, 2, 2, 2);
    YRotateObject(1, 45);
    PositionObject(1, 0, 0, 0);
    // Its corner points along -x, sqrt(2) from the centre.
    EXPECT_NEAR(IntersectObject(1, -10, 0, 0, 10, 0, 0), 10 - std::sqrt(2.0f), 1e-4);
    // Starting at y 10 and going down, the ray meets the top face at y 1 after 9 units.
    EXPECT_NEAR(IntersectObject(1, 0, 10, 0, 0, -10, 0), 9, 1e-4) << "down onto the top";
    // Starting at x 0.2 inside the box, the distance is to the exit corner at +√2: 1.414 − 0.2 ≈
    // 1.214.
    EXPECT_NEAR(IntersectObject(1, 0.2f, 0, 0, 10, 0, 0), std::sqrt(2.0f) - 0.2f, 1e-4) << "from inside, the surface it leaves by";
    EXPECT_EQ(IntersectObject(1, -10, 5, 0, 10, 5, 0), 0) << "above it";
    // The segment ends at x −5, before the corner at −1.414, so it reports 0.
    EXPECT_EQ(IntersectObject(1, -10, 0, 0, -5, 0, 0), 0) << "stops short";
    PositionObject(1, 0, 0, 20);
    EXPECT_EQ(IntersectObject(1, -10, 0, 0, 10, 0, 0), 0) << "moved away";
    // The same ray shifted to the box's new z hits again at the same distance, so the test follows
    // the object's position.
    EXPECT_NEAR(IntersectObject(1, -10, 0, 20, 10, 0, 20), 10 - std::sqrt(2.0f), 1e-4);
}

TEST_F(CollisionTest, SlidingAlongAWall) {
    // A wall 20 wide and 1 deep whose face is at z = 4.5; a ball of radius 1
    // pushed diagonally through it in one large move.
    MakeObjectBox(1, 20, 10, 1);
    PositionObject(1, 0, 0, 5);
    MakeObjectSphere(2, 2);
    // Radius 1, with sliding on. The move made by the next PositionObject is only resolved when
    // UpdateAnimations runs.
    AutomaticObjectCollision(2, 1, 1);
    PositionObject(2, 6, 0, 12);
    basic3d::UpdateAnimations();
    // The wall's face is at z 4.5, so the centre of a radius-1 ball can come no closer than 3.5.
    EXPECT_LE(ObjectPositionZ(2), 3.5f + 1e-3f) << "not through the wall";
    EXPECT_NEAR(ObjectPositionZ(2), 3.5f, 0.01);
    EXPECT_NEAR(ObjectPositionX(2), 6, 0.01) << "slid along it";

    // Without sliding it stops before the wall.
    MakeObjectSphere(3, 2);
    PositionObject(3, -6, 0, 0);
    AutomaticObjectCollision(3, 1, 0);
    // The path from (−6, 0, 0) to (0, 0, 12) reaches z 3.5 at t = 3.5 / 12 ≈ 0.29. There x ≈ −6 +
    // 6 × 0.29 ≈ −4.25, below −2.
    PositionObject(3, 0, 0, 12);
    basic3d::UpdateAnimations();
    EXPECT_LE(ObjectPositionZ(3), 3.5f + 1e-3f);
    EXPECT_LT(ObjectPositionX(3), -2) << "stopped, not slid";
    // One left pressing into the wall may still move away from it.
    MakeObjectSphere(6, 2);
    // At z 3.8 the ball's front reaches 4.8, already past the face at 4.5. The move to z 0 leads
    // away from the wall and is taken in full.
    PositionObject(6, -8, 0, 3.8f);
    AutomaticObjectCollision(6, 1, 0);
    PositionObject(6, -8, 0, 0);
    basic3d::UpdateAnimations();
    EXPECT_NEAR(ObjectPositionZ(6), 0, 1e-4);

    // A wall of no thickness is not passed either, however large the move.
    MakeObjectPlane(4, 40, 40);
    PositionObject(4, 0, 0, -20);
    MakeObjectSphere(5, 2);
    PositionObject(5, 0, 0, -10);
    AutomaticObjectCollision(5, 1, 1);
    // The ball starts at z −10 and the plane is at −20. It must stop one radius short, at −19,
    // while x slides to 3.
    PositionObject(5, 3, 0, -300);
    basic3d::UpdateAnimations();
    EXPECT_NEAR(ObjectPositionZ(5), -19, 0.01);
    EXPECT_NEAR(ObjectPositionX(5), 3, 0.01);

    // A first value of 0 switches the automatic response off, so the same move goes through
    // unchanged.
    AutomaticObjectCollision(5, 0, 1);
    PositionObject(5, 3, 0, -300);
    basic3d::UpdateAnimations();
    EXPECT_FLOAT_EQ(ObjectPositionZ(5), -300) << "switched off";
}

TEST_F(CollisionTest, PlacesThatAreNoNumbersCollideWithNothing) {
    const float nan = std::nanf("");
    for (int i = 1; i <= 4; ++i) MakeObjectBox(i, 2, 2, 2);
    // Box 2's place is NaN. Box 3 at x 0.5 overlaps box 1.
    PositionObject(2, nan, 0, 0);
    PositionObject(3, 0.5f, 0, 0);
    AutomaticObjectCollision(4, 1, 1);
    PositionObject(4, std::numeric_limits<float>::infinity(), 0, 0);
    basic3d::UpdateAnimations();
    EXPECT_EQ(ObjectCollision(1, 2), 0);
    EXPECT_EQ(ObjectCollision(2, 0), 0);
    // Box 3 is the lowest number still touching box 1, so box 2's NaN place must count as no
    // contact.
    EXPECT_EQ(ObjectCollision(1, 0), 3) << "the others still meet";
    EXPECT_EQ(IntersectObject(2, -10, 0, 0, 10, 0, 0), 0);
}

}  // namespace
}  // namespace orvel::test
