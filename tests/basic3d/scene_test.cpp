// 3D objects through the cameras and the frame loop: objects drawn by
// Sync() through camera 0 and a second camera, screen positions, picking,
// orientation from the camera, and the camera and light commands that
// follow objects.

#include "basic3d/basic3d.hpp"
#include "core/core_internal.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic3d.hpp>
#include <orvel/camera.hpp>
#include <orvel/core.hpp>
#include <orvel/frame.hpp>
#include <orvel/light.hpp>
#include <orvel/sprite.hpp>

namespace orvel::test {
namespace {

class SceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
        AutoCamOff();
        PositionCamera(0, 0, 0, 0);
        RotateCamera(0, 0, 0, 0);
        BackdropOn(0);
        BackdropColour(0, 0xFF000000);
    }
    // The frame routine presents before the cameras draw: a scene is on
    // screen one Sync after it was drawn.
    void Frame() {
        Sync();
        Sync();
        frame_ = platform::LastFrame(width_, height_);
    }
    uint32_t At(int x, int y) const { return frame_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF; }

    std::vector<uint32_t> frame_;
    int width_ = 0, height_ = 0;
};

TEST_F(SceneTest, ObjectsAreDrawnByEveryCameraThatSeesThem) {
    MakeObjectBox(1, 2, 2, 2);
    PositionObject(1, 0, 0, 10);
    Frame();
    ASSERT_GT(width_, 0);
    EXPECT_NE(At(width_ / 2, height_ / 2), 0u) << "the box in the middle";
    EXPECT_EQ(At(2, 2), 0u);
    EXPECT_NEAR(ObjectScreenX(1), width_ / 2.0f, 1.0f);
    EXPECT_NEAR(ObjectScreenY(1), height_ / 2.0f, 1.0f);
    EXPECT_EQ(ObjectInScreen(1), 1);
    PositionObject(1, 0, 0, -10);
    EXPECT_EQ(ObjectInScreen(1), 0) << "behind the camera";
    PositionObject(1, 0, 0, 10);

    // A second camera into the left half, looking away: the box only on the right.
    MakeCamera(1);
    SetCameraView(0, width_ / 2, 0, width_, height_);
    SetCameraView(1, 0, 0, width_ / 2, height_);
    RotateCamera(1, 0, 180, 0);
    BackdropColour(1, 0xFF000000);
    Frame();
    EXPECT_EQ(At(width_ / 4, height_ / 2), 0u) << "camera 1 looks away";
    EXPECT_NE(At(3 * width_ / 4, height_ / 2), 0u);
    // Masked from camera 0, shown by camera 1 when it turns round.
    SetObjectMask(1, 0x2);
    RotateCamera(1, 0, 0, 0);
    Frame();
    EXPECT_NE(At(width_ / 4, height_ / 2), 0u);
    EXPECT_EQ(At(3 * width_ / 4, height_ / 2), 0u);
}

TEST_F(SceneTest, ACameraPictureInAnImageShowsAsASprite) {
    MakeObjectBox(1, 2, 2, 2);
    PositionObject(1, 0, 0, 10);
    MakeCamera(1);
    SetCameraToImage(1, 5, 64, 64, 0);
    BackdropColour(1, 0xFFFF0000);
    Sprite(1, 0, 0, 5);
    SetSprite(1, 0, 0);
    Frame();
    EXPECT_EQ(At(2, 2), 0xFF0000u) << "camera 1's backdrop, through the sprite";
    EXPECT_NE(At(32, 32), 0xFF0000u) << "and the box it sees";
    // Every new picture, not the first one kept.
    BackdropColour(1, 0xFF00FF00);
    Frame();
    EXPECT_EQ(At(2, 2), 0x00FF00u);
}

TEST_F(SceneTest, PickingFindsTheNearestObjectUnderAPoint) {
    MakeObjectBox(1, 2, 2, 2);
    PositionObject(1, 0, 0, 10);
    MakeObjectBox(2, 2, 2, 2);
    PositionObject(2, 0, 0, 20);
    MakeObjectSphere(3, 2);
    PositionObject(3, 4, 0, 10);
    Frame();
    EXPECT_EQ(PickObject(width_ / 2, height_ / 2, 1, 3), 1);
    EXPECT_NEAR(PickDistance(), 9.0f, 0.01f) << "the box's near face";
    EXPECT_EQ(PickObject(width_ / 2, height_ / 2, 2, 3), 2) << "only the numbers asked for";
    HideObject(1);
    EXPECT_EQ(PickObject(width_ / 2, height_ / 2, 1, 3), 2);
    EXPECT_EQ(PickObject(static_cast<int>(ObjectScreenX(3)), static_cast<int>(ObjectScreenY(3)), 1, 3), 3);
    EXPECT_EQ(PickObject(2, 2, 1, 3), 0);
}

TEST_F(SceneTest, CamerasAndLightsFollowObjects) {
    MakeObjectBox(1, 1, 1, 1);
    PositionObject(1, 3, 4, 5);
    RotateObject(1, 0, 90, 0);
    PositionCameraAtObject(0, 1);
    EXPECT_FLOAT_EQ(CameraPositionX(0), 3);
    EXPECT_FLOAT_EQ(CameraPositionZ(0), 5);
    RotateCameraAsObject(0, 1);
    EXPECT_FLOAT_EQ(CameraAngleY(0), 90);
    PositionCamera(0, -1, -2, -3);
    PositionObjectAtCamera(0, 1);
    EXPECT_FLOAT_EQ(ObjectPositionY(1), -2);
    EXPECT_EQ(ErrorOf([] { PositionCameraAtObject(0, 9); }), 7801u);

    YRotateCamera(0, 45);
    MakeObjectBox(2, 1, 1, 1);
    SetObjectToCameraOrientation(2);
    EXPECT_FLOAT_EQ(ObjectAngleY(2), 45);
    MoveObject(2, 1);
    EXPECT_NEAR(ObjectPositionX(2), 0.7071f, 1e-3f) << "moves along the camera's look";

    // The automatic camera looks at every new object.
    AutoCamOn();
    MakeObjectBox(3, 2, 2, 2);
    EXPECT_GT(CameraPositionY(0), 0.0f);
    EXPECT_LT(CameraPositionZ(0), -2.0f);
}

}  // namespace
}  // namespace orvel::test
