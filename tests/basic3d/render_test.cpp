// 3D objects on screen: the render manager's passes run as the frame loop
// runs them for one camera, with the camera's view and projection set on
// the device by the test; pixels are read from the back buffer.

#include <cmath>
#include <cstring>

#include "basic3d/render.hpp"
#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic3d.hpp>
#include <orvel/core.hpp>
#include <orvel/image.hpp>

namespace orvel::test {
namespace {

using namespace basic3d;

class RenderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
        device_ = display::GetDevice();
        core_ = core::GetCoreData();
        width_ = core_->displayWidth;
        height_ = core_->displayHeight;
    }
    // The camera at the origin looking along +z, 60 degrees high.
    void Camera(float eyeY = 0.0f) {
        const Matrix view = maths::LookAtLH({0, eyeY, 0}, {0, eyeY, 1}, {0, 1, 0});
        const Matrix projection = maths::PerspectiveFovLH(3.14159265f / 3, float(width_) / float(height_), 1, 1000);
        gfx::Matrix v, p;
        std::memcpy(&v, &view, sizeof v);
        std::memcpy(&p, &projection, sizeof p);
        device_->SetTransform(gfx::TS_VIEW, v);
        device_->SetTransform(gfx::TS_PROJECTION, p);
    }
    // One camera's passes as the frame loop runs them.
    void Frame(int camera = 0) {
        core_->cameraCurrent = camera;
        device_->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL, 0xFF000000, 1.0f, 0);
        const core::FrameEntries& f = kFrameEntries;
        for (core_->passCounter = 0; core_->passCounter < core_->passCount; ++core_->passCounter) {
            f.objectsStencilStart();
            f.objectsDraw();
            f.objectsDrawSorted();
            f.objectsStencilEnd();
            f.objectsDrawLate();
        }
    }
    uint32_t Pixel(int x, int y) {
        gfx::LockedRect lr;
        gfx::Surface* s = core_->screenSurface;
        EXPECT_EQ(s->LockRect(&lr, nullptr, gfx::LOCK_READONLY), gfx::kOk);
        uint32_t c;
        std::memcpy(&c, static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, 4);
        s->UnlockRect();
        return c & 0xFFFFFF;
    }
    // Where a world point lands on the screen.
    std::pair<int, int> Screen(float x, float y, float z) {
        const float t = std::tan(3.14159265f / 6);
        const float aspect = float(width_) / float(height_);
        return {int(std::lround(width_ / 2.0f * (1 + x / (z * t * aspect)))), int(std::lround(height_ / 2.0f * (1 - y / (z * t))))};
    }
    static int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
    static int Green(uint32_t c) { return int(c >> 8 & 0xFF); }

    gfx::Device* device_ = nullptr;
    CoreData* core_ = nullptr;
    int width_ = 0, height_ = 0;
};

// One colour through the material: lit by a white ambient light, a mesh
// shows its material's colour (without lighting it would be white).
void Coloured(int object, float r, float g, float b) {
    for (Mesh* m : FindObject(object)->meshes) m->material = {r, g, b, 1, r, g, b, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

TEST_F(RenderTest, ObjectsAppearLitWhereTheCameraSeesThem) {
    Camera();
    device_->SetRenderState(gfx::RS_AMBIENT, 0xFF404040);
    MakeObjectBox(1, 2, 2, 2);
    PositionObject(1, 0, 0, 10);
    RotateObject(1, 0, 0, 0);
    Coloured(1, 1, 0, 0);
    core_->frameStatisticsA = core_->frameStatisticsB = 0;
    Frame();
    const uint32_t centre = Pixel(width_ / 2, height_ / 2);
    // The front face faces the camera; light 0 points down and away, so
    // the face is lit by the ambient part (0x40) and a little diffuse.
    EXPECT_GE(Red(centre), 0x40);
    EXPECT_EQ(Green(centre), 0);
    EXPECT_EQ(Pixel(5, 5), 0u) << "the backdrop around it";
    EXPECT_EQ(core_->frameStatisticsA, 12) << "primitives counted";
    EXPECT_EQ(core_->frameStatisticsB, 1) << "one draw call";

    // Hidden from camera 1 by its mask, still seen by camera 0.
    SetObjectMask(1, 0x1);
    Frame(1);
    EXPECT_EQ(Pixel(width_ / 2, height_ / 2), 0u);
    Frame(0);
    EXPECT_NE(Pixel(width_ / 2, height_ / 2), 0u);
    HideObject(1);
    Frame(0);
    EXPECT_EQ(Pixel(width_ / 2, height_ / 2), 0u);
}

TEST_F(RenderTest, TexturesModulateTheLitColour) {
    Camera();
    device_->SetRenderState(gfx::RS_AMBIENT, 0xFFFFFFFF);
    MakeImage(1, 4, 4);
    LockImagePixels(1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) WriteImagePixel(1, y, x, 255, 0, 200, 0);
    UnlockImagePixels(1);
    MakeObjectBox(1, 2, 2, 2);
    PositionObject(1, 0, 0, 10);
    TextureObject(1, 1);
    SetObjectFilter(1, 1, 0);   // a second stage without an image passes the colour on
    Frame();
    const uint32_t c = Pixel(width_ / 2, height_ / 2);
    EXPECT_EQ(Red(c), 0);
    EXPECT_GE(Green(c), 190);
    EXPECT_LE(Green(c), 200);
}

TEST_F(RenderTest, SortedObjectsDrawFarthestFirstAndLateObjectsLast) {
    Camera();
    MakeObjectPlane(1, 4, 4);
    MakeObjectPlane(2, 4, 4);
    PositionObject(1, 0, 0, 10);
    PositionObject(2, 0, 0, 50);
    SetObjectTransparency(1, 2);
    SetObjectTransparency(2, 2);
    Frame();
    ASSERT_EQ(R.sorted.size(), 2u);
    EXPECT_EQ(R.sorted[0]->number, 2) << "50 units away first";
    EXPECT_EQ(R.sorted[1]->number, 1);

    // An object without depth is drawn over a nearer one.
    device_->SetRenderState(gfx::RS_AMBIENT, 0xFFFFFFFF);
    SetObjectTransparency(1, 0);
    SetObjectTransparency(2, 0);
    Coloured(1, 1, 0, 0);
    Coloured(2, 0, 1, 0);
    MakeObjectPyramid(3, 1);
    DeleteObject(3);
    Frame();
    EXPECT_GT(Red(Pixel(width_ / 2, height_ / 2)), 0) << "the nearer plane hides the farther";
    DisableObjectZDepth(2);
    Frame();
    EXPECT_GT(Green(Pixel(width_ / 2, height_ / 2)), 0);
    EXPECT_EQ(Red(Pixel(width_ / 2, height_ / 2)), 0);
}

TEST_F(RenderTest, APassLeftOpenDoesNotKeepDeletedObjects) {
    Camera();
    MakeObjectBox(1, 1, 1, 1);
    SetObjectShadowOn(1);
    kFrameEntries.objectsDrawSorted();   // a pass opened and never closed
    DeleteObject(1);
    MakeObjectBox(2, 1, 1, 1);
    PositionObject(2, 0, 0, 10);
    SetShadowsOn();
    Frame();
    EXPECT_NE(Pixel(width_ / 2, height_ / 2), 0u);
    ASSERT_EQ(R.objects.size(), 1u);
    EXPECT_EQ(R.objects[0]->number, 2);
    SetShadowsOff();
}

TEST_F(RenderTest, PointListsDrawWithTheDefaultSize) {
    Camera();
    MakeObjectBox(1, 1, 1, 1);
    MakeObjectNewMesh(1, 0x042, 1, 0);  // one point: position and colour
    Mesh& m = *FindObject(1)->root->mesh;
    const float p[3] = {0, 0, 10};
    const uint32_t white = 0xFFFFFFFF;
    std::memcpy(m.vertices.data(), p, 12);
    std::memcpy(m.vertices.data() + 12, &white, 4);
    m.primitiveType = gfx::PT_POINTLIST;
    m.drawPrimitiveCount = 1;
    device_->SetRenderState(gfx::RS_POINTSIZE, 0);
    Frame();
    // (The pass puts the device's states back; the value it sent is the cache's.)
    const uint32_t bits = R.values[gfx::RS_POINTSIZE];
    float size;
    std::memcpy(&size, &bits, 4);
    EXPECT_FLOAT_EQ(size, 0.5f) << "size 0 draws as 50, sent as 50 / 100";
}

TEST_F(RenderTest, ShadowsDarkenWhatLiesBehindACaster) {
    Camera(5);
    device_->SetRenderState(gfx::RS_AMBIENT, 0xFF808080);
    gfx::Light light{};
    light.type = gfx::LIGHT_DIRECTIONAL;
    light.diffuse = {0.5f, 0.5f, 0.5f, 1};
    light.direction = {0, -1, 0};
    device_->SetLight(0, light);
    // A floor below the camera, a box above its middle casting straight down.
    MakeObjectBox(1, 40, 1, 40);
    PositionObject(1, 0, 0, 20);
    MakeObjectBox(2, 4, 1, 4);
    PositionObject(2, 0, 3, 20);
    SetObjectShadowOn(2);
    SetShadowColour(0, 0, 0, 200);
    Frame();
    const auto [sx, sy] = Screen(0, 0.5f - 5, 20);   // the floor's top under the box
    const auto [lx, ly] = Screen(8, 0.5f - 5, 20);   // the floor's top away from it
    const uint32_t unshadowed = Pixel(sx, sy);
    EXPECT_EQ(unshadowed, Pixel(lx, ly)) << "shadows off: the floor is even";
    SetShadowsOn();
    Frame();
    EXPECT_LT(Red(Pixel(sx, sy)), Red(unshadowed) / 2) << "under the box";
    EXPECT_EQ(Pixel(lx, ly), unshadowed) << "away from the box";
    SetShadowsOff();
}

TEST_F(RenderTest, AMirrorShowsWhatIsInFrontOfIt) {
    Camera();
    device_->SetRenderState(gfx::RS_AMBIENT, 0xFFFFFFFF);
    // A mirror across the view 20 ahead, facing the camera; a red box above
    // the camera's view, seen only in the mirror.
    MakeObjectPlane(1, 100, 100);
    PositionObject(1, 0, 0, 20);
    RotateObject(1, 0, 180, 0);   // look along -z, at the camera
    MakeObjectBox(2, 2, 2, 2);
    PositionObject(2, 0, 4, 2);
    Coloured(2, 1, 0, 0);
    Coloured(1, 0, 0, 1);
    SetReflectionColour(0);
    const auto [x, y] = Screen(0, 4, 38);   // the box's image behind the mirror
    Frame();
    EXPECT_EQ(Red(Pixel(x, y)), 0) << "without a mirror the plane is seen";
    EXPECT_GT(Pixel(x, y) & 0xFF, 0u);
    SetReflectionOn(1);
    EXPECT_EQ(core_->passCount, 2);
    Frame();
    EXPECT_GT(Red(Pixel(x, y)), 200) << "the box in the mirror";
    SetReflectionOff(1);
    EXPECT_EQ(core_->passCount, 1);
    EXPECT_EQ(core_->stencilMode, 0);
}

}  // namespace
}  // namespace orvel::test
