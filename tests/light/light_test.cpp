// Lights: numbers and errors, the start-up state, the three kinds rewritten
// from zero, ranges, values kept for the next send, ambient light, fog, and
// a lit square drawn through camera 0.

#include <bit>
#include <cmath>
#include <functional>

#include "core/core_internal.hpp"
#include "support/engine_fixture.hpp"
#include "support/scene_hook.hpp"

#include <orvel/camera.hpp>
#include <orvel/core.hpp>
#include <orvel/frame.hpp>
#include <orvel/light.hpp>

namespace orvel::test {
namespace {

// Helpers that read back what the device itself holds. The tests check the state the light
// commands sent, not only what the commands' own getters return.
class LightTest : public SceneTest {
protected:
    static gfx::Device* Device() { return display::GetDevice(); }
    // Starts from a value-initialised light, so the result is zeros apart from what GetLight
    // writes.
    static gfx::Light DeviceLight(int n) {
        gfx::Light l{};
        Device()->GetLight(static_cast<uint32_t>(n), &l);
        return l;
    }
    static bool DeviceLightOn(int n) {
        bool on = false;
        Device()->GetLightEnable(static_cast<uint32_t>(n), &on);
        return on;
    }
    // Reads a render state as its raw 32 bits. FloatState reinterprets the same bits as a float,
    // which is how fog start and end are read below.
    static uint32_t State(uint32_t state) {
        uint32_t v = 0;
        Device()->GetRenderState(state, &v);
        return v;
    }
    static float FloatState(uint32_t state) { return std::bit_cast<float>(State(state)); }
};

//------------------------------------------------------------------------------
// Numbers and errors
//------------------------------------------------------------------------------
TEST_F(LightTest, CommandsCheckTheNumberThenTheLight) {
    // A label, the command to run, and the error number ErrorOf must report for it, with 0 meaning
    // no error.
    struct Case {
        const char* what;
        std::function<void()> call;
        uint32_t error;
    };
    // The rows run in order and build on each other. "make twice" fails only because the "make"
    // row just created light 1, and light 1 is still there for the checks after the loop. In the
    // last two rows light 1 exists and object 4 does not.
    const Case cases[] = {
        {"make light 0", [] { MakeLight(0); }, 7305},
        {"make above the range", [] { MakeLight(22000001); }, 7301},
        {"make", [] { MakeLight(1); }, 0},
        {"make twice", [] { MakeLight(1); }, 7302},
        {"delete light 0", [] { DeleteLight(0); }, 7305},
        {"delete a missing light", [] { DeleteLight(3); }, 7303},
        {"position a negative number", [] { PositionLight(-1, 0, 0, 0); }, 7301},
        {"colour a missing light", [] { ColorLight(8, 0xFFFFFFFF); }, 7303},
        {"light 0 takes commands", [] { SetLightRange(0, 50); }, 0},
        {"exist out of range", [] { LightExist(22000001); }, 7301},
        {"an object that does not exist", [] { PositionLightAtObject(1, 4); }, 7801},
        {"the reverse", [] { RotateObjectAsLight(1, 4); }, 7801},
    };
    // SCOPED_TRACE labels any failure with the row's name, since all rows share one EXPECT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.call), c.error);
    }
    // Light 0 exists from start-up, light 1 comes from the "make" row, and light 2 was never made.
    EXPECT_EQ(LightExist(0), 1);
    EXPECT_EQ(LightExist(1), 1);
    EXPECT_EQ(LightExist(2), 0);
    // Deleting a light also switches it off on the device, so the device slot does not keep
    // lighting.
    DeleteLight(1);
    EXPECT_EQ(LightExist(1), 0);
    EXPECT_FALSE(DeviceLightOn(1));
}

//------------------------------------------------------------------------------
// Start-up and kinds
//------------------------------------------------------------------------------
TEST_F(LightTest, StartsWithTheSceneLightAmbientAndFogOff) {
    // Light 0 is the scene light set up at start-up. Its diffuse alpha is 0 although red is 1.
    const gfx::Light l = DeviceLight(0);
    EXPECT_EQ(l.type, gfx::LIGHT_DIRECTIONAL);
    EXPECT_EQ(l.diffuse.r, 1.0f);
    EXPECT_EQ(l.diffuse.a, 0.0f);
    EXPECT_EQ(l.direction.x, 0.1f);
    EXPECT_EQ(l.direction.y, -0.7f);
    EXPECT_EQ(l.direction.z, 0.2f);
    EXPECT_EQ(l.range, 5000.0f);
    EXPECT_EQ(l.attenuation0, 1.0f);
    EXPECT_TRUE(DeviceLightOn(0));
    // LightType reports 1 for a directional light; the next test shows 3 for a spot light.
    EXPECT_EQ(LightType(0), 1);
    EXPECT_EQ(LightVisible(0), 1);
    // 0x3F per channel is the same value the on-screen test expects when only ambient light
    // reaches the square.
    EXPECT_EQ(State(gfx::RS_AMBIENT), 0xFF3F3F3Fu);
    EXPECT_EQ(State(gfx::RS_FOGENABLE), 0u);
    EXPECT_EQ(State(gfx::RS_FOGCOLOR), 0u);
    EXPECT_EQ(State(gfx::RS_FOGVERTEXMODE), gfx::FOG_LINEAR);
    // Float render states are compared through their bit pattern, via FloatState.
    EXPECT_EQ(FloatState(gfx::RS_FOGSTART), 0.0f);
    EXPECT_EQ(FloatState(gfx::RS_FOGEND), 50000.0f);
}

// Each switch of kind rebuilds the device light from zeros, so fields set earlier, such as
// attenuation1 here, are dropped. The user's range is kept apart from the device light.
TEST_F(LightTest, EachKindIsRewrittenFromZeroWithTheStoredRange) {
    MakeLight(1);
    gfx::Light l = DeviceLight(1);
    EXPECT_EQ(l.type, gfx::LIGHT_POINT);
    EXPECT_EQ(l.range, 1000.0f);
    // Attenuation2 is 9 / range squared: 9 / 1000² = 9e-6 here, and 9 / 300² = 1 / 10000 after the
    // range change below.
    EXPECT_FLOAT_EQ(l.attenuation2, 9.0f / 1000000.0f);
    EXPECT_TRUE(DeviceLightOn(1));

    SetLightRange(1, 300);
    l = DeviceLight(1);
    EXPECT_EQ(l.range, 300.0f);
    EXPECT_EQ(l.attenuation0, 1.0f);
    EXPECT_FLOAT_EQ(l.attenuation2, 1.0f / 10000.0f);
    EXPECT_EQ(LightRange(1), 300.0f);

    SetLightAttenuation1(1, 0.5f);
    // The cone angles are given in degrees and sent in radians: 20 × π / 180 = 0.349066 and 40 × π
    // / 180 = 0.698132.
    SetSpotLight(1, 20, 40);
    l = DeviceLight(1);
    EXPECT_EQ(LightType(1), 3);
    EXPECT_EQ(l.type, gfx::LIGHT_SPOT);
    EXPECT_EQ(l.range, 300.0f);
    EXPECT_EQ(l.attenuation1, 0.0f);   // not carried over
    EXPECT_EQ(l.falloff, 1.0f);
    EXPECT_EQ(l.direction.y, -1.0f);
    EXPECT_NEAR(l.theta, 0.349066f, 1e-5f);
    EXPECT_NEAR(l.phi, 0.698132f, 1e-5f);

    SetDirectionalLight(1, 0, 0, 1);
    l = DeviceLight(1);
    EXPECT_EQ(LightType(1), 1);
    EXPECT_EQ(l.type, gfx::LIGHT_DIRECTIONAL);
    // A directional light always goes out with range 5000, while LightRange still reports the
    // stored 300.
    EXPECT_EQ(l.range, 5000.0f);
    EXPECT_EQ(l.specular.r, 0.0f);
    EXPECT_EQ(LightRange(1), 300.0f);   // the user's range stays for the next point light

    // Switching back to a point light sends the stored 300 again.
    SetPointLight(1, 1, 2, 3);
    EXPECT_EQ(DeviceLight(1).range, 300.0f);
    EXPECT_EQ(LightPositionZ(1), 3.0f);
}

TEST_F(LightTest, DirectionsFromAnglesAndPoints) {
    struct Case {
        float ax, ay, az, x, y, z;
    };
    // RotateLight sets absolute angles rather than adding to the last ones. Each case turns a base
    // direction of +z: after the y rotation gives (1,0,0), a z rotation still gives (0,0,1), which
    // chaining the rotations would not.
    for (const Case& c : {Case{90, 0, 0, 0, -1, 0}, Case{0, 90, 0, 1, 0, 0}, Case{0, 0, 90, 0, 0, 1},
                          Case{0, 180, 0, 0, 0, -1}}) {
        RotateLight(0, c.ax, c.ay, c.az);
        EXPECT_NEAR(LightDirectionX(0), c.x, 1e-5f);
        EXPECT_NEAR(LightDirectionY(0), c.y, 1e-5f);
        EXPECT_NEAR(LightDirectionZ(0), c.z, 1e-5f);
    }
    PositionLight(0, 0, 10, 0);
    // PointLight aims from the light's position (0,10,0) at (3,6,0). The difference is (3,-4,0)
    // with length 5, which normalises to (0.6,-0.8,0).
    PointLight(0, 3, 6, 0);
    EXPECT_NEAR(DeviceLight(0).direction.x, 0.6f, 1e-5f);
    EXPECT_NEAR(DeviceLight(0).direction.y, -0.8f, 1e-5f);
}

TEST_F(LightTest, StoredValuesWaitForTheNextSend) {
    MakeLight(2);
    // These three setters only store their values. The device keeps the make-time specular 1 and
    // ambient 0 until UpdateLight sends the stored values.
    SetLightSpecular(2, 0.5f, 0.25f, 0, 1);
    SetLightAmbient(2, 0.1f, 0.1f, 0.1f, 1);
    SetLightFalloff(2, 3);
    EXPECT_EQ(DeviceLight(2).specular.r, 1.0f);
    EXPECT_EQ(DeviceLight(2).ambient.r, 0.0f);
    UpdateLight(2);
    EXPECT_EQ(DeviceLight(2).specular.r, 0.5f);
    EXPECT_EQ(DeviceLight(2).ambient.r, 0.1f);
    EXPECT_EQ(DeviceLight(2).falloff, 3.0f);

    // A colour goes out at once. Green byte 0x66 / 255 becomes the diffuse green, and diffuse
    // alpha stays 0 even though the colour's top byte is 0xFF.
    ColorLight(2, 0xFF336699u);
    EXPECT_FLOAT_EQ(DeviceLight(2).diffuse.g, 0x66 / 255.0f);
    EXPECT_EQ(DeviceLight(2).diffuse.a, 0.0f);
    // Byte 51 becomes 51 / 255 = 0.2.
    ColorLightRGB(2, 255, 0, 51);
    EXPECT_FLOAT_EQ(DeviceLight(2).diffuse.b, 0.2f);

    // Hiding and showing take effect on the device at once, with no UpdateLight needed.
    HideLight(2);
    EXPECT_FALSE(DeviceLightOn(2));
    EXPECT_EQ(LightVisible(2), 0);
    ShowLight(2);
    EXPECT_TRUE(DeviceLightOn(2));
}

//------------------------------------------------------------------------------
// Ambient light and fog
//------------------------------------------------------------------------------
// Shares above 100 percent stop at full, below 0 at nothing.
TEST_F(LightTest, AmbientColourIsTheShareOfEachByteTruncated) {
    struct Case {
        int percent;
        uint32_t colour, expected;
    };
    // Each byte is multiplied by the percentage and divided by 100, truncated and clamped to
    // 0..255, and alpha always ends as 0xFF. For example, 0xFF × 50 / 100 = 127.5 gives 0x7F; 0x80
    // × 25 / 100 = 0x20; 0x80 × 200 / 100 = 256 clamps to 0xFF, while 0x01 becomes 0x02. With 0
    // percent the colour's alpha of 0x00 still gives 0xFF.
    for (const Case& c : {Case{50, 0xFFFFFFFF, 0xFF7F7F7F}, Case{25, 0xFF804020, 0xFF201008},
                          Case{100, 0x00123456, 0xFF123456}, Case{0, 0xFFFFFFFF, 0xFF000000},
                          Case{200, 0xFF80FF01, 0xFFFFFF02}, Case{-50, 0xFFFFFFFF, 0xFF000000}}) {
        ColorAmbientLight(c.colour);
        SetAmbientLight(c.percent);
        EXPECT_EQ(State(gfx::RS_AMBIENT), c.expected) << c.percent;
    }
}

TEST_F(LightTest, FogColourRangeAndSwitch) {
    FogColour(255, 128, 0);
    // The three bytes are packed with a zero alpha byte.
    EXPECT_EQ(State(gfx::RS_FOGCOLOR), 0x00FF8000u);
    FogOff();
    EXPECT_EQ(State(gfx::RS_FOGENABLE), 0u);
    EXPECT_EQ(core::gCoreData.fogAvailable, 0);
    // FogColourValue writes its raw value at once, but FogOn sends the colour stored by FogColour
    // again and overwrites it.
    FogColourValue(0xFF112233u);
    EXPECT_EQ(State(gfx::RS_FOGCOLOR), 0xFF112233u);
    FogOn();
    EXPECT_EQ(State(gfx::RS_FOGENABLE), 1u);
    EXPECT_EQ(core::gCoreData.fogAvailable, 1);
    EXPECT_EQ(State(gfx::RS_FOGCOLOR), 0x00FF8000u);   // the stored colour, not the value
    EXPECT_EQ(State(gfx::RS_FOGVERTEXMODE), gfx::FOG_LINEAR);

    FogRange(10, 20);
    EXPECT_EQ(FloatState(gfx::RS_FOGSTART), 10.0f);
    EXPECT_EQ(FloatState(gfx::RS_FOGEND), 20.0f);
    // FogDistance moves only the end and leaves the start at 10.
    FogDistance(200);
    EXPECT_EQ(FloatState(gfx::RS_FOGSTART), 10.0f);
    EXPECT_EQ(FloatState(gfx::RS_FOGEND), 200.0f);

    SetNormalizationOn();
    EXPECT_EQ(State(gfx::RS_NORMALIZENORMALS), 1u);
    SetNormalizationOff();
    EXPECT_EQ(State(gfx::RS_NORMALIZENORMALS), 0u);
}

//------------------------------------------------------------------------------
// On screen
//------------------------------------------------------------------------------
// A white square facing camera 0 at z = 10: lit head-on by light 0 it is
// white; with light 0 hidden only the ambient quarter remains; fog at the
// square's depth turns it into the fog colour.
TEST_F(LightTest, ALitSquareSeenThroughCameraZero) {
    // The square is drawn lit, so its colour depends on the lights and ambient level set below.
    gScene.lighting = true;
    AddSquare(0, 0, 10, 2, 0xFFFFFFFF);
    BackdropOn(0);
    SetDirectionalLight(0, 0, 0, 1);
    // Sync draws a frame, then the pixel at 320, 240, where the square lies, is read from the
    // screen surface.
    auto centre = [] {
        Sync();
        return PixelAt(core::gCoreData.screenSurface, 320, 240);
    };
    EXPECT_EQ(centre(), 0xFFFFFFFFu);
    HideLight(0);
    EXPECT_EQ(centre(), 0xFF3F3F3Fu);
    ShowLight(0);
    SetDirectionalLight(0, 0, 0, -1);   // from behind: unlit
    EXPECT_EQ(centre(), 0xFF3F3F3Fu);
    SetDirectionalLight(0, 0, 0, 1);
    FogColour(0, 0, 255);
    // The square at z 10 lies past the fog end of 5, so it shows only the fog colour.
    FogRange(1, 5);
    FogOn();
    EXPECT_EQ(centre(), 0xFF0000FFu);
}

}  // namespace
}  // namespace orvel::test
