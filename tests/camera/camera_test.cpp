// Cameras: numbers and errors, the defaults, the view matrix in both
// rotation orders and in free flight, the projection, pointing, the
// automatic camera, and the scene loop drawing through several cameras into
// the screen and into images.

#include <cmath>
#include <cstring>
#include <functional>

#include "core/core_internal.hpp"
#include "image/image.hpp"
#include "camera/camera_internal.hpp"
#include "maths/formulas.hpp"
#include "platform/input/input.hpp"
#include "support/engine_fixture.hpp"
#include "support/scene_hook.hpp"

#include <orvel/camera.hpp>
#include <orvel/core.hpp>
#include <orvel/display.hpp>
#include <orvel/frame.hpp>
#include <orvel/image.hpp>
#include <orvel/maths.hpp>

namespace orvel::test {
namespace {

constexpr uint32_t kNavy = 0xFF000080u, kGreen = 0xFF008000u, kRed = 0xFFFF0000u, kGrey = 0xFF404040u;

class CameraTest : public SceneTest {
protected:
    static const camera::CameraRecord& Record(int number) { return *camera::FindCamera(number); }
    // Where a world point lands in a camera's view space.
    static maths::Vec<3> InView(int number, float x, float y, float z) {
        return maths::TransformCoord(maths::Vec<3>{x, y, z}, camera::ToMaths(Record(number).view));
    }
    static gfx::Surface* Screen() { return core::gCoreData.screenSurface; }
    // Fill the back buffer, so that what a camera does not clear shows.
    static void FillScreen(uint32_t colour) { display::GetDevice()->ColorFill(Screen(), nullptr, colour); }
};

void ExpectNear3(const maths::Vec<3>& v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-3f);
    EXPECT_NEAR(v[1], y, 1e-3f);
    EXPECT_NEAR(v[2], z, 1e-3f);
}

//------------------------------------------------------------------------------
// Numbers and errors
//------------------------------------------------------------------------------
TEST_F(CameraTest, CommandsCheckTheNumberThenTheCamera) {
    struct Case {
        const char* what;
        std::function<void()> call;
        uint32_t error;
    };
    const Case cases[] = {
        {"make camera 0", [] { MakeCamera(0); }, 7205},
        {"delete camera 0", [] { DeleteCamera(0); }, 7205},
        {"make above the range", [] { MakeCamera(22000001); }, 7201},
        {"make negative", [] { MakeCamera(-1); }, 7201},
        {"make the last number", [] { MakeCamera(22000000); }, 0},
        {"make twice", [] { MakeCamera(22000000); }, 7202},
        {"position a missing camera", [] { PositionCamera(5, 1, 2, 3); }, 7203},
        {"read a number out of range", [] { CameraPositionX(22000001); }, 7201},
        {"current camera 0", [] { SetCurrentCamera(0); }, 0},
        {"current missing camera", [] { SetCurrentCamera(9); }, 7203},
        {"image number 0", [] { SetCameraToImage(0, 0, 64, 64, 2); }, 501},
        {"image of a missing camera", [] { SetCameraToImage(4, 0, 64, 64, 2); }, 7203},
        {"an object that does not exist", [] { PositionCameraAtObject(0, 1); }, 7801},
        {"the reverse", [] { RotateObjectAsCamera(0, 1); }, 7801},
        {"unsupported entry", [] { UnsupportedCameraCommand(); }, 116},
        {"unsupported entry with a value", [] { UnsupportedCameraCommand(3); }, 116},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.call), c.error);
    }
    // A failed command changes nothing.
    ErrorOf([] { PositionCamera(22000001, 1, 2, 3); });
    EXPECT_EQ(CameraPositionX(0), 0.0f);
    DeleteCamera(22000000);
    EXPECT_EQ(CameraExist(22000000), 0);
}

//------------------------------------------------------------------------------
// Defaults and projection
//------------------------------------------------------------------------------
TEST_F(CameraTest, NewCamerasTakeTheDefaults) {
    MakeCamera(1);
    const camera::CameraRecord& zero = Record(0);
    const camera::CameraRecord& one = Record(1);
    uint32_t fovBits;
    std::memcpy(&fovBits, &one.fieldOfView, sizeof fovBits);
    EXPECT_EQ(fovBits, 0x4277D93Au);
    EXPECT_EQ(one.nearRange, 1.0f);
    EXPECT_EQ(one.farRange, 3000.0f);
    EXPECT_EQ(zero.backdropOn, 0);
    EXPECT_EQ(zero.backdropColour, kNavy);
    EXPECT_EQ(one.backdropOn, 1);
    EXPECT_EQ(one.backdropColour, kGreen);
    EXPECT_EQ(core::gCoreData.backdropColour, kNavy);
    for (const gfx::Viewport& v : {one.fullViewport, one.cameraView}) {
        EXPECT_EQ(v.width, 640u);
        EXPECT_EQ(v.height, 480u);
        EXPECT_EQ(v.maxZ, 1.0f);
    }
    // Left-handed perspective: y scale 1 / tan(fov / 2), x scale that over
    // the aspect 640 / 480.
    const double yScale = 1.0 / std::tan(61.962135 * 3.14159265358979 / 360.0);
    const gfx::Matrix& p = one.projection;
    EXPECT_NEAR(p.m[0][0], yScale * 0.75, 1e-5);
    EXPECT_NEAR(p.m[1][1], yScale, 1e-5);
    EXPECT_NEAR(p.m[2][2], 3000.0f / 2999.0f, 1e-6f);
    EXPECT_NEAR(p.m[3][2], -3000.0f / 2999.0f, 1e-6f);
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);

    SetCameraRange(0, 2, 102);
    SetCameraFOV(0, 90);
    SetCameraAspect(0, 2);
    const gfx::Matrix& q = Record(0).projection;
    EXPECT_NEAR(q.m[1][1], 1.0f, 1e-5f);
    EXPECT_NEAR(q.m[0][0], 0.5f, 1e-5f);
    EXPECT_NEAR(q.m[2][2], 1.02f, 1e-5f);
    EXPECT_NEAR(q.m[3][2], -2.04f, 1e-5f);

    // The maths library reads camera 0's matrices.
    MakeMatrix(1);
    GetProjectionMatrix(1);
    EXPECT_NEAR(maths::GetMatrix(1).m[0][0], 0.5f, 1e-5f);
    PositionCamera(0, 0, 0, -7);
    GetViewMatrix(1);
    EXPECT_NEAR(maths::GetMatrix(1).m[3][2], 7.0f, 1e-5f);
}

//------------------------------------------------------------------------------
// The view matrix
//------------------------------------------------------------------------------
TEST_F(CameraTest, ViewMatrixFollowsPositionAnglesAndRotationOrder) {
    struct Case {
        const char* what;
        float position[3], angles[3];
        bool zyx;
        float world[3], expected[3];
    };
    const Case cases[] = {
        {"moved back", {0, 0, -10}, {0, 0, 0}, false, {0, 0, 0}, {0, 0, 10}},
        {"turned right", {0, 0, 0}, {0, 90, 0}, false, {5, 0, 0}, {0, 0, 5}},
        {"looking down", {0, 0, 0}, {90, 0, 0}, false, {0, -5, 0}, {0, 0, 5}},
        {"rolled", {0, 0, 0}, {0, 0, 90}, false, {0, 5, 0}, {5, 0, 0}},
        // x then y: looks down; z, y, x: turns to +x first and then pitches
        // about the world's x, which leaves it looking along +x.
        {"x then y", {0, 0, 0}, {90, 90, 0}, false, {0, -5, 0}, {0, 0, 5}},
        {"z, y, x", {0, 0, 0}, {90, 90, 0}, true, {5, 0, 0}, {0, 0, 5}},
        {"moved and turned", {3, 0, 0}, {0, 180, 0}, false, {3, 1, -4}, {0, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.zyx) SetCameraRotationZYX(0); else SetCameraRotationXYZ(0);
        PositionCamera(0, c.position[0], c.position[1], c.position[2]);
        RotateCamera(0, c.angles[0], c.angles[1], c.angles[2]);
        ExpectNear3(InView(0, c.world[0], c.world[1], c.world[2]), c.expected[0], c.expected[1], c.expected[2]);
    }
    // Moving follows the axes: looking down, forward is -y and right is +x.
    SetCameraRotationXYZ(0);
    PositionCamera(0, 0, 0, 0);
    RotateCamera(0, 90, 0, 0);
    MoveCamera(0, 2);
    MoveCameraRight(0, 3);
    MoveCameraUp(0, 4);
    EXPECT_NEAR(CameraPositionX(0), 3.0f, 1e-5f);
    EXPECT_NEAR(CameraPositionY(0), -2.0f, 1e-5f);
    EXPECT_NEAR(CameraPositionZ(0), 4.0f, 1e-5f);
}

TEST_F(CameraTest, FreeFlightTurnsAboutTheCamerasOwnAxes) {
    // Turning right 30 and then pitching down 20 about the turned x axis is
    // the rotation x 20 then y 30.
    TurnCameraRight(0, 30);
    PitchCameraDown(0, 20);
    EXPECT_NEAR(CameraAngleX(0), 20.0f, 1e-3f);
    EXPECT_NEAR(CameraAngleY(0), 30.0f, 1e-3f);
    EXPECT_NEAR(CameraAngleZ(0), 0.0f, 1e-3f);
    PositionCamera(0, 1, 2, 3);
    const gfx::Matrix flown = Record(0).view;
    RotateCamera(0, 20, 30, 0);
    const gfx::Matrix turned = Record(0).view;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(flown.m[i][j], turned.m[i][j], 1e-5f) << i << "," << j;

    // A new camera: a quarter turn left faces -x, then pitching up a
    // quarter faces +y; rolling back and forth changes nothing.
    MakeCamera(3);
    TurnCameraLeft(3, 90);
    EXPECT_NEAR(CameraAngleY(3), 270.0f, 1e-3f);
    MoveCamera(3, 1);
    EXPECT_NEAR(CameraPositionX(3), -1.0f, 1e-4f);
    PitchCameraUp(3, 90);
    MoveCamera(3, 1);
    EXPECT_NEAR(CameraPositionY(3), 1.0f, 1e-4f);
    RollCameraLeft(3, 45);
    RollCameraRight(3, 45);
    MoveCamera(3, 1);
    EXPECT_NEAR(CameraPositionX(3), -1.0f, 1e-4f);
    EXPECT_NEAR(CameraPositionY(3), 2.0f, 1e-4f);
}

TEST_F(CameraTest, PointCameraFacesPointsOnEachAxis) {
    struct Case {
        float x, y, z, ax, ay;
    };
    const Case cases[] = {
        {0, 0, 10, 0, 0}, {10, 0, 0, 0, 90}, {0, 0, -10, 0, 180}, {-10, 0, 0, 0, 270},
        {0, 10, 0, 270, 0}, {0, -10, 0, 90, 0}, {10, 0, 10, 0, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        PointCamera(0, c.x, c.y, c.z);
        EXPECT_NEAR(CameraAngleX(0), c.ax, 1e-3f);
        EXPECT_NEAR(CameraAngleY(0), c.ay, 1e-3f);
        EXPECT_EQ(CameraAngleZ(0), 0.0f);
        // The point is straight ahead.
        const maths::Vec<3> v = InView(0, c.x, c.y, c.z);
        EXPECT_NEAR(v[0], 0.0f, 1e-3f);
        EXPECT_NEAR(v[1], 0.0f, 1e-3f);
        EXPECT_GT(v[2], 0.0f);
    }
}

TEST_F(CameraTest, AutomaticCameraBacksAwayFromEachNewObject) {
    EXPECT_EQ(Record(0).backdropOn, 0);
    camera::AutoCamSetCamera(0, 0, 0, 10);
    EXPECT_EQ(Record(0).backdropOn, 1);   // the first object switches the backdrop on
    EXPECT_EQ(CameraPositionX(0), 0.0f);
    EXPECT_EQ(CameraPositionY(0), 5.0f);
    EXPECT_EQ(CameraPositionZ(0), -30.0f);
    ExpectNear3(InView(0, 0, 0, 0), 0, 0, std::sqrt(925.0f));

    camera::AutoCamSetCamera(0, 0, 0, 0.1f);
    EXPECT_EQ(CameraPositionZ(0), -2.0f);

    BackdropOff(0);
    AutoCamOff();
    camera::AutoCamSetCamera(4, 4, 4, 1);
    EXPECT_EQ(CameraPositionX(0), 0.0f);
    EXPECT_EQ(Record(0).backdropOn, 0);   // only the first call switches it on
    AutoCamOn();
    MakeCamera(2);
    SetCurrentCamera(2);
    EXPECT_EQ(core::gCoreData.cameraCurrent, 2);
    camera::AutoCamSetCamera(4, 4, 4, 2);
    EXPECT_EQ(CameraPositionX(2), 4.0f);
    EXPECT_EQ(CameraPositionX(0), 0.0f);
}

TEST_F(CameraTest, ArrowKeysMoveAlongTheViewAndTurnTheCameraLevel) {
    static uint8_t held[256];
    std::memset(held, 0, sizeof held);
    platform::SetKeyboardSource([](uint8_t keys[256]) {
        std::memcpy(keys, held, 256);
        return true;
    });
    RotateCamera(0, 0, 90, 0);   // looking along +x
    held[200] = held[205] = 0x80;   // up and right arrows
    ControlCameraUsingArrowKeys(0, 2, 5);
    EXPECT_NEAR(CameraPositionX(0), 2.0f, 1e-5f);
    EXPECT_NEAR(CameraAngleY(0), 95.0f, 1e-4f);
    held[200] = held[205] = 0;
    held[208] = held[203] = 0x80;   // down and left arrows
    RotateCamera(0, 30, 0, 10);
    ControlCameraUsingArrowKeys(0, 1, 5);
    // Backwards from a camera pitched down 30 degrees, its look then turned
    // 10 degrees about the world's z: up by sin 30 cos 10.
    EXPECT_NEAR(CameraPositionY(0), 0.5f * std::cos(10.0f * 0.01745329f), 1e-5f);
    EXPECT_EQ(CameraAngleX(0), 0.0f);
    EXPECT_EQ(CameraAngleY(0), 355.0f);
    EXPECT_EQ(CameraAngleZ(0), 0.0f);
    platform::SetKeyboardSource(nullptr);
}

//------------------------------------------------------------------------------
// The scene loop
//------------------------------------------------------------------------------
TEST_F(CameraTest, EachCameraDrawsIntoItsViewAndTheFrameEndsWithTheFullViewport) {
    MakeCamera(1);
    SetCameraView(1, 320, 0, 640, 240);
    gScene.passes.clear();
    Sync();
    ASSERT_EQ(gScene.passes.size(), 2u);
    EXPECT_EQ(gScene.passes[0].camera, 0);
    EXPECT_EQ(gScene.passes[0].viewport.width, 640u);
    EXPECT_EQ(gScene.passes[1].camera, 1);
    EXPECT_EQ(gScene.passes[1].viewport.x, 320u);
    EXPECT_EQ(gScene.passes[1].viewport.width, 320u);
    EXPECT_EQ(gScene.passes[1].viewport.height, 240u);
    gfx::Viewport after{};
    display::GetDevice()->GetViewport(&after);
    EXPECT_EQ(after.x, 0u);
    EXPECT_EQ(after.width, 640u);
    EXPECT_EQ(after.height, 480u);
    EXPECT_EQ(core::gCoreData.cameraDrawn, -1);

    // The camera mask leaves camera 1 out.
    SetCameraMask(0x1);
    gScene.passes.clear();
    Sync();
    ASSERT_EQ(gScene.passes.size(), 1u);
    EXPECT_EQ(gScene.passes[0].camera, 0);
}

TEST_F(CameraTest, NewCameraClearsToGreenWhileCameraZeroWaitsForBackdropOn) {
    // A red square 10 units ahead fills the middle of every view.
    AddSquare(0, 0, 10, 2, kRed);
    MakeCamera(1);
    SetCameraView(1, 0, 0, 160, 120);
    FillScreen(kGrey);
    Sync();
    EXPECT_EQ(PixelAt(Screen(), 10, 10), kGreen);      // camera 1's corner
    EXPECT_EQ(PixelAt(Screen(), 80, 60), kRed);        // camera 1's middle
    EXPECT_EQ(PixelAt(Screen(), 600, 400), kGrey);     // camera 0 kept the picture
    EXPECT_EQ(PixelAt(Screen(), 320, 240), kRed);      // camera 0 drew
    BackdropOn(0);
    Sync();
    EXPECT_EQ(PixelAt(Screen(), 600, 400), kNavy);
    EXPECT_EQ(PixelAt(Screen(), 10, 10), kGreen);
    BackdropColour(0, 0xFF102030u);
    EXPECT_EQ(core::gCoreData.backdropColour, 0xFF102030u);
    Sync();
    EXPECT_EQ(PixelAt(Screen(), 600, 400), 0xFF102030u);
}

TEST_F(CameraTest, CameraToImageGivesAnImageHoldingThePicture) {
    AddSquare(0, 0, 10, 2, kRed);
    for (int type : {2, 0, 1}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        MakeCamera(1);
        SetCameraToImage(1, 5, 128, 64, type);
        ASSERT_EQ(image::GetWidth(5), 128);
        ASSERT_EQ(image::GetHeight(5), 64);
        EXPECT_EQ(Record(1).cameraView.width, 128u);
        FillScreen(kGrey);
        Sync();
        gfx::Surface* picture = image::GetTexture(5)->Level(0);
        EXPECT_EQ(PixelAt(picture, 64, 32), kRed);
        EXPECT_EQ(PixelAt(picture, 2, 2), kGreen);
        // The screen is the target again, and camera 0 did not clear it.
        EXPECT_EQ(display::GetDevice()->CurrentRenderTarget(), Screen());
        EXPECT_EQ(PixelAt(Screen(), 5, 5), kGrey);
        ASSERT_EQ(gScene.passes.empty(), false);
        EXPECT_NE(gScene.passes.back().target, Screen());
        gScene.passes.clear();
        DeleteCamera(1);
    }
}

// A new display mode re-creates the device: the image camera draws into a
// new image again, and full-display views take the new size.
TEST_F(CameraTest, ImageTargetsAndViewsSurviveANewDisplayMode) {
    AddSquare(0, 0, 10, 2, kRed);
    MakeCamera(1);
    SetCameraToImage(1, 5, 64, 64, 2);
    SetDisplayMode(800, 600, 32);
    ASSERT_EQ(image::GetWidth(5), 64);
    Sync();
    EXPECT_EQ(PixelAt(image::GetTexture(5)->Level(0), 32, 32), kRed);
    EXPECT_EQ(PixelAt(image::GetTexture(5)->Level(0), 1, 1), kGreen);
    EXPECT_EQ(Record(0).cameraView.width, 800u);
    EXPECT_EQ(Record(0).fullViewport.height, 600u);
    EXPECT_EQ(Record(1).cameraView.width, 64u);
    gfx::Viewport after{};
    display::GetDevice()->GetViewport(&after);
    EXPECT_EQ(after.width, 800u);
}

}  // namespace
}  // namespace orvel::test
