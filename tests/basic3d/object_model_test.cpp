// 3D objects: the object table and its checks, the world matrix in both
// rotation orders, angle wrapping, scaling and the life of instances.

#include <cmath>

#include "basic3d/basic3d.hpp"
#include "common/angles.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic3d.hpp>
#include <orvel/core.hpp>

namespace orvel::test {
namespace {

using basic3d::FindObject;
using basic3d::Matrix;

class ObjectModelTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
    }
    // Where a point of the object lands in the world.
    static maths::Vec<3> World(int object, float x, float y, float z) {
        basic3d::Object& o = *FindObject(object);
        basic3d::RefreshObject(o);
        return maths::TransformCoord(maths::Vec<3>{x, y, z}, o.world);
    }
};

void ExpectNear(const maths::Vec<3>& v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-4f);
    EXPECT_NEAR(v[1], y, 1e-4f);
    EXPECT_NEAR(v[2], z, 1e-4f);
}

TEST_F(ObjectModelTest, NumberChecks) {
    struct Case {
        int number;
        uint32_t error;
    };
    for (const Case& c : {Case{0, 7006}, Case{-1, 7006}, Case{22000001, 7006}, Case{22000000, 0}}) {
        EXPECT_EQ(ErrorOf([&] { MakeObjectBox(c.number, 1, 1, 1); }), c.error) << c.number;
    }
    EXPECT_EQ(ObjectExist(22000000), 1);
    EXPECT_EQ(ErrorOf([] { MakeObjectBox(22000000, 1, 1, 1); }), 7007u) << "a taken number";
    EXPECT_EQ(ErrorOf([] { PositionObject(5, 0, 0, 0); }), 7008u);
    EXPECT_EQ(ErrorOf([] { OffsetLimb(22000000, 1, 0, 0, 0); }), 7023u);
    EXPECT_EQ(ErrorOf([] { OffsetLimb(22000000, -1, 0, 0, 0); }), 7021u);
    EXPECT_EQ(ErrorOf([] { DeleteMesh(0); }), 7001u);
    EXPECT_EQ(ErrorOf([] { DeleteMesh(3); }), 7003u);
}

TEST_F(ObjectModelTest, TableGrowsByFiftyOrToTheNumberPlusFive) {
    EXPECT_EQ(basic3d::ObjectCapacity(), 0);
    MakeObjectBox(10, 1, 1, 1);
    EXPECT_EQ(basic3d::ObjectCapacity(), 50);
    MakeObjectBox(60, 1, 1, 1);
    EXPECT_EQ(basic3d::ObjectCapacity(), 100);
    MakeObjectBox(500, 1, 1, 1);
    EXPECT_EQ(basic3d::ObjectCapacity(), 505);
    // The draw list keeps creation order and closes gaps.
    DeleteObject(60);
    EXPECT_EQ(basic3d::S.drawList, (std::vector<int32_t>{10, 500}));
}

TEST_F(ObjectModelTest, RotationOrdersComposeInTheirOrder) {
    MakeObjectBox(1, 1, 1, 1);
    MakeObjectBox(2, 1, 1, 1);
    SetObjectRotationZYX(2);
    RotateObject(1, 90, 90, 0);
    RotateObject(2, 90, 90, 0);
    // x first, then y: (0,1,0) -> x turns it to (0,0,1) -> y turns that to (1,0,0).
    ExpectNear(World(1, 0, 1, 0), 1, 0, 0);
    // y first (no effect on (0,1,0)), then x: to (0,0,1).
    ExpectNear(World(2, 0, 1, 0), 0, 0, 1);
    // Direction vectors follow the turn: look after y 90 alone is +x.
    RotateObject(1, 0, 90, 0);
    MoveObject(1, 10);
    EXPECT_NEAR(ObjectPositionX(1), 10.0f, 1e-4f);
    EXPECT_NEAR(ObjectPositionZ(1), 0.0f, 1e-4f);
}

TEST_F(ObjectModelTest, AnglesWrapWithinAHundredTurns) {
    struct Case {
        float in, out;
    };
    for (const Case& c : {Case{720, 0}, Case{-360, 0}, Case{370, 10}, Case{-10, 350}, Case{359.5f, 359.5f},
                          Case{36000.0f * 2, 0}}) {
        EXPECT_FLOAT_EQ(WrapDegrees(c.in), c.out) << c.in;
    }
    MakeObjectBox(1, 1, 1, 1);
    TurnObjectRight(1, 450);
    EXPECT_NEAR(ObjectAngleY(1), 90.0f, 1e-3f);
}

TEST_F(ObjectModelTest, ScalingScalesTheRadiusByTheLargestFactor) {
    MakeObjectBox(1, 10, 10, 10);
    const float radius = ObjectSize(1);
    ScaleObject(1, 100, 200, 50);
    EXPECT_FLOAT_EQ(ObjectSize(1), radius * 2);
    EXPECT_FLOAT_EQ(ObjectSizeY(1), 20.0f);
    ExpectNear(World(1, 1, 1, 1), 1, 2, 0.5f);
}

TEST_F(ObjectModelTest, DeletingAnObjectDeletesItsInstancesFirst) {
    MakeObjectBox(1, 1, 1, 1);
    InstanceObject(2, 1);
    InstanceObject(3, 1);
    EXPECT_EQ(ObjectExist(2), 1);
    DeleteObject(1);
    EXPECT_EQ(ObjectExist(1), 0);
    EXPECT_EQ(ObjectExist(2), 0);
    EXPECT_EQ(ObjectExist(3), 0);
    EXPECT_TRUE(basic3d::S.drawList.empty());
    EXPECT_EQ(ErrorOf([] { InstanceObject(4, 1); }), 7008u);
    // An instance is no full object: commands that do not take instances refuse it.
    MakeObjectBox(1, 1, 1, 1);
    InstanceObject(2, 1);
    EXPECT_EQ(ErrorOf([] { SetObjectWireframe(2, 1); }), 7008u);
    EXPECT_EQ(ErrorOf([] { PositionObject(2, 5, 0, 0); }), 0u);
    EXPECT_EQ(ErrorOf([] { MakeObjectBox(2, 1, 1, 1); }), 7007u) << "an instance's number is taken";
}

TEST_F(ObjectModelTest, PivotGlueAndFreeFlight) {
    MakeObjectBox(1, 1, 1, 1);
    RotateObject(1, 0, 90, 0);
    FixObjectPivot(1);
    EXPECT_FLOAT_EQ(ObjectAngleY(1), 0.0f);
    ExpectNear(World(1, 0, 0, 1), 1, 0, 0);  // the pivot keeps the turn
    RotateObject(1, 0, 90, 0);
    ExpectNear(World(1, 0, 0, 1), 0, 0, -1);  // the angles turn on top of the pivot

    MakeObjectBox(2, 1, 1, 1);
    MakeObjectBox(3, 1, 1, 1);
    PositionObject(2, 10, 0, 0);
    PositionObject(3, 1, 2, 3);
    GlueObjectToLimb(3, 2, 0, 2);
    EXPECT_FLOAT_EQ(ObjectPositionX(3), 0.0f) << "mode 2 resets the position";
    ExpectNear(World(3, 0, 0, 0), 10, 0, 0);
    PositionObject(2, 20, 0, 0);
    ExpectNear(World(3, 0, 0, 0), 20, 0, 0);  // the glued object follows
    UnglueObject(3);
    EXPECT_FLOAT_EQ(ObjectPositionX(3), 20.0f);

    MakeObjectBox(4, 1, 1, 1);
    PitchObjectDown(4, 90);   // look turns from +z to -y
    MoveObject(4, 5);
    EXPECT_NEAR(ObjectPositionY(4), -5.0f, 1e-4f);
}

}  // namespace
}  // namespace orvel::test
