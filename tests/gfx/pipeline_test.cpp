// The device's whole pipeline: transform, lighting, fog, clipping, depth,
// stencil, texture sampling and stages, points, vertex blending, vertex
// input checks and threads. Expected values are worked out from the
// equations each test names, not from running the code.
//
// Most tests draw single points with identity matrices: clip space is then
// object space, and a point at (x, y) lands on pixel ((1 + x) 32, (1 - y) 32)
// of the 64 x 64 target with exactly its vertex's colour.

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/codec.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/pipeline.hpp"
#include "platform/window/window.hpp"

namespace orvel::gfx {
namespace {

constexpr float kPi = 3.14159265358979f;

Matrix Identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

Matrix Translation(float x, float y, float z) {
    Matrix m = Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Left-handed perspective: x and y scale 1 (a quarter turn of view), z from
// near to far onto 0..1, w = view z.
Matrix Perspective(float zn, float zf) {
    Matrix m{};
    m.m[0][0] = m.m[1][1] = 1.0f;
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -zn * zf / (zf - zn);
    return m;
}

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
};
constexpr uint32_t kLitFvf = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE;

struct ColourVertex {
    float x, y, z;
    uint32_t diffuse;
};
constexpr uint32_t kColourFvf = FVF_XYZ | FVF_DIFFUSE;

struct TexVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t kTexFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override { MakeDevice(64, 64); }
    void TearDown() override {
        for (Texture* t : textures_) t->Release();
        device_->Release();
        d3d_->Release();
    }
    void MakeDevice(uint32_t w, uint32_t h) {
        platform::RequestBackend("headless");
        d3d_ = CreateDirect3D(32);
        PresentParameters pp{};
        pp.backBufferWidth = w;
        pp.backBufferHeight = h;
        pp.backBufferFormat = FMT_X8R8G8B8;
        pp.windowed = 1;
        pp.enableAutoDepthStencil = 1;
        pp.autoDepthStencilFormat = FMT_D24S8;
        ASSERT_EQ(d3d_->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VP, &pp, &device_), kOk);
        device_->SetRenderState(RS_CULLMODE, CULL_NONE);
        device_->SetRenderState(RS_ZENABLE, 0);
        device_->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device_->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        device_->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
        device_->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
        device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    }
    uint32_t Pixel(int x, int y) {
        return reinterpret_cast<const uint32_t*>(device_->CurrentRenderTarget()->Row(y))[x] & 0xFFFFFF;
    }
    uint32_t Stencil(int x, int y) {
        return reinterpret_cast<const uint32_t*>(device_->CurrentDepthStencil()->Row(y))[x] & 0xFF;
    }
    std::vector<uint32_t> Screen() {
        Surface* bb = device_->CurrentRenderTarget();
        std::vector<uint32_t> pixels(bb->Width() * bb->Height());
        for (uint32_t y = 0; y < bb->Height(); ++y)
            std::memcpy(&pixels[y * bb->Width()], bb->Row(static_cast<int>(y)), bb->Width() * 4);
        return pixels;
    }
    // A lit point with a normal; its pixel's colour.
    uint32_t LitPoint(float x, float y, float z, float nx, float ny, float nz, uint32_t diffuse = 0xFFFFFFFF) {
        device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device_->SetFVF(kLitFvf);
        const LitVertex v{x, y, z, nx, ny, nz, diffuse};
        EXPECT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), kOk);
        return Pixel(static_cast<int>(std::lround((1 + x) * 32)), static_cast<int>(std::lround((1 - y) * 32)));
    }
    void Point(float x, float y, float z, uint32_t colour) {
        device_->SetFVF(kColourFvf);
        const ColourVertex v{x, y, z, colour};
        EXPECT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), kOk);
    }
    // A texture whose levels are filled by fill(level, x, y) (ARGB).
    template <typename Fill>
    Texture* MakeTexture(uint32_t w, uint32_t h, uint32_t levels, Fill fill) {
        Texture* t = nullptr;
        EXPECT_EQ(device_->CreateTexture(w, h, levels, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), kOk);
        for (uint32_t l = 0; l < t->LevelCount(); ++l) {
            LockedRect r;
            t->LockRect(l, &r, nullptr, 0);
            const Surface* s = t->Level(l);
            for (uint32_t y = 0; y < s->Height(); ++y)
                for (uint32_t x = 0; x < s->Width(); ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] = fill(l, x, y);
            t->UnlockRect(l);
        }
        textures_.push_back(t);
        return t;
    }
    void SampleTextureOnly() {
        device_->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device_->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    }
    // A screen rectangle [x0, x1) x [y0, y1) with texture coordinates from
    // (u0, v0) to (u1, v1) at its edges.
    void TexturedRect(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        device_->SetFVF(kTexFvf);
        const float l = x0 - 0.5f, t = y0 - 0.5f, r = x1 - 0.5f, b = y1 - 0.5f;
        const TexVertex q[4] = {{l, t, 0, 1, 0xFFFFFFFF, u0, v0}, {r, t, 0, 1, 0xFFFFFFFF, u1, v0},
                                {l, b, 0, 1, 0xFFFFFFFF, u0, v1}, {r, b, 0, 1, 0xFFFFFFFF, u1, v1}};
        EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, q, sizeof(TexVertex)), kOk);
    }

    Direct3D* d3d_ = nullptr;
    Device* device_ = nullptr;
    std::vector<Texture*> textures_;
};

Light MakeLight(LightType type) {
    Light l{};
    l.type = type;
    l.diffuse = {1, 1, 1, 1};
    l.range = 100.0f;
    l.attenuation0 = 1.0f;
    l.falloff = 1.0f;
    return l;
}

//------------------------------------------------------------------------------
// Lighting
//------------------------------------------------------------------------------
// Each case: one light, a material, a point facing the viewer (normal -z)
// at (x, 0, 0.5); the expected colour from the lighting equations.
TEST_F(PipelineTest, LightsFollowTheLightingEquations) {
    struct Case {
        const char* what;
        Light light;
        float x;
        uint32_t ambient;
        bool specular, localViewer;
        uint32_t expected;
    };
    Light directional = MakeLight(LIGHT_DIRECTIONAL);
    directional.diffuse = {1.0f, 0.5f, 0.25f, 1};
    directional.direction = {0, 0, 1};                 // L = (0, 0, -1): N.L = 1
    Light tilted = directional;
    tilted.diffuse = {1, 1, 1, 1};
    tilted.direction = {1, 0, 1};                      // N.L = cos 45 = 0.7071 -> 180
    Light point = MakeLight(LIGHT_POINT);
    point.position = {0, 0, -1};
    point.attenuation0 = 0;
    point.attenuation1 = 1;                            // d = 1.5: 1 / 1.5 -> 170
    Light outOfRange = point;
    outOfRange.range = 1.4f;
    outOfRange.ambient = {1, 1, 1, 1};                 // beyond the range: not even ambient
    Light quadratic = point;
    quadratic.attenuation1 = 0;
    quadratic.attenuation2 = 1;                        // 1 / 2.25 -> 113
    // Spot at (0, 0, -1) along +z, theta 0.4, phi 0.8. At x = 0.5:
    // rho = 1.5 / sqrt(2.5) = 0.948683, between cos 0.2 = 0.980067 and
    // cos 0.4 = 0.921061: spot = 0.468116; N.L = 0.948683 -> 0.444094 -> 113.
    Light spot = MakeLight(LIGHT_SPOT);
    spot.position = {0, 0, -1};
    spot.direction = {0, 0, 1};
    spot.theta = 0.4f;
    spot.phi = 0.8f;
    Light narrowSpot = spot;
    narrowSpot.phi = 0.6f;                             // cos 0.3 = 0.955336 > rho: outside -> 0
    narrowSpot.theta = 0.5f;
    Light spotFalloff = spot;
    spotFalloff.falloff = 2.0f;                        // 0.468116^2 0.948683 = 0.207888 -> 53
    // Specular: light specular red, material specular white, power 10.
    // Without a local viewer H = norm(L + (0, 0, -1)) = (0, 0, -1): N.H = 1.
    // With one, at (0.5, 0, 0.5): V = (-0.7071, 0, -0.7071),
    // H = norm(-0.7071, 0, -1.7071), N.H = 0.92388, ^10 = 0.453 -> 116.
    Light shiny = directional;
    shiny.diffuse = {0, 0, 0, 1};
    shiny.specular = {1, 0, 0, 1};
    const Case cases[] = {
        {"directional", directional, 0.0f, 0, false, false, 0xFF8040},
        {"directional at 45 degrees", tilted, 0.0f, 0, false, false, 0xB4B4B4},
        {"point, linear attenuation", point, 0.0f, 0, false, false, 0xAAAAAA},
        {"point beyond its range", outOfRange, 0.0f, 0, false, false, 0x000000},
        {"point, quadratic attenuation", quadratic, 0.0f, 0, false, false, 0x717171},
        {"spot, inside the inner cone", spot, 0.0f, 0, false, false, 0xFFFFFF},
        {"spot, between the cones", spot, 0.5f, 0, false, false, 0x717171},
        {"spot, outside the outer cone", narrowSpot, 0.5f, 0, false, false, 0x000000},
        {"spot, falloff 2", spotFalloff, 0.5f, 0, false, false, 0x353535},
        {"global ambient only", outOfRange, 0.0f, 0xFF404040, false, false, 0x404040},
        {"specular, no local viewer", shiny, 0.5f, 0, true, false, 0xFF0000},
        {"specular, local viewer", shiny, 0.5f, 0, true, true, 0x740000},
        {"specular off", shiny, 0.5f, 0, false, true, 0x000000},
    };
    Material m{};
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {1, 1, 1, 1};
    m.specular = {1, 1, 1, 1};
    m.power = 10.0f;
    device_->SetMaterial(m);
    device_->SetRenderState(RS_COLORVERTEX, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(device_->SetLight(0, c.light), kOk);
        device_->LightEnable(0, true);
        device_->SetRenderState(RS_AMBIENT, c.ambient);
        device_->SetRenderState(RS_SPECULARENABLE, c.specular);
        device_->SetRenderState(RS_LOCALVIEWER, c.localViewer);
        EXPECT_EQ(LitPoint(c.x, 0, 0.5f, 0, 0, -1), c.expected);
    }
}

TEST_F(PipelineTest, MaterialSourcesTakeTheVertexColours) {
    Light l = MakeLight(LIGHT_DIRECTIONAL);
    l.direction = {0, 0, 1};
    l.ambient = {1, 1, 1, 1};
    device_->SetLight(0, l);
    device_->LightEnable(0, true);
    Material m{};
    m.diffuse = {0, 0, 1, 1};      // blue
    m.emissive = {0, 0.25f, 0, 1};
    device_->SetMaterial(m);
    // The material's own colours: blue diffuse plus the emissive green.
    device_->SetRenderState(RS_COLORVERTEX, 0);
    EXPECT_EQ(LitPoint(0, 0, 0.5f, 0, 0, -1, 0xFFFF0000), 0x0040FFu);
    // Diffuse from the vertex (red): red + emissive green.
    device_->SetRenderState(RS_COLORVERTEX, 1);
    device_->SetRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
    EXPECT_EQ(LitPoint(0, 0, 0.5f, 0, 0, -1, 0xFFFF0000), 0xFF4000u);
    // Ambient from the vertex as well: the light's ambient 1 times red.
    device_->SetRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_MATERIAL);
    device_->SetRenderState(RS_AMBIENTMATERIALSOURCE, MCS_COLOR1);
    EXPECT_EQ(LitPoint(0, 0, 0.5f, 0, 0, -1, 0xFFFF0000), 0xFF40FFu);
    // A normal facing away: ambient and emissive only.
    EXPECT_EQ(LitPoint(0, 0, 0.5f, 0, 0, 1, 0xFFFF0000), 0xFF4000u);
    // Lighting off: the vertex colour as it is.
    device_->SetRenderState(RS_LIGHTING, 0);
    EXPECT_EQ(LitPoint(0, 0, 0.5f, 0, 0, 1, 0xFF123456), 0x123456u);
}

//------------------------------------------------------------------------------
// Fog
//------------------------------------------------------------------------------
TEST_F(PipelineTest, FogModesAtKnownDepths) {
    // A white point at eye depth 0.5 (identity matrices: z is both the eye
    // depth and the depth-buffer depth), black fog.
    struct Case {
        const char* what;
        uint32_t vertexMode, tableMode;
        float density;
        uint32_t expected;
    };
    const Case cases[] = {
        {"vertex linear, start 0.2 end 0.8", FOG_LINEAR, FOG_NONE, 1, 0x808080},   // f = 0.5
        {"table linear", FOG_NONE, FOG_LINEAR, 1, 0x808080},
        {"vertex exp, density 2", FOG_EXP, FOG_NONE, 2, 0x5E5E5E},                 // e^-1 = 0.3679
        {"table exp, density 2", FOG_NONE, FOG_EXP, 2, 0x5E5E5E},
        {"table exp2, density 1", FOG_NONE, FOG_EXP2, 1, 0xC7C7C7},               // e^-0.25 = 0.7788
    };
    device_->SetRenderState(RS_LIGHTING, 0);
    device_->SetRenderState(RS_FOGENABLE, 1);
    device_->SetRenderState(RS_FOGCOLOR, 0xFF000000);
    device_->SetRenderState(RS_FOGSTART, FloatBits(0.2f));
    device_->SetRenderState(RS_FOGEND, FloatBits(0.8f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device_->SetRenderState(RS_FOGVERTEXMODE, c.vertexMode);
        device_->SetRenderState(RS_FOGTABLEMODE, c.tableMode);
        device_->SetRenderState(RS_FOGDENSITY, FloatBits(c.density));
        device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        Point(0, 0, 0.5f, 0xFFFFFFFF);
        EXPECT_EQ(Pixel(32, 32), c.expected);
    }
    // With neither mode the specular alpha is the fog factor (pre-lit
    // vertices): alpha 0x40 keeps a quarter of the colour.
    struct PreLit { float x, y, z; uint32_t diffuse, specular; } v{0, 0, 0.5f, 0xFFFFFFFF, 0x40000000};
    device_->SetRenderState(RS_FOGVERTEXMODE, FOG_NONE);
    device_->SetRenderState(RS_FOGTABLEMODE, FOG_NONE);
    device_->SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_SPECULAR);
    device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), kOk);
    EXPECT_EQ(Pixel(32, 32), 0x404040u);
}

//------------------------------------------------------------------------------
// Depth and stencil
//------------------------------------------------------------------------------
TEST_F(PipelineTest, DepthCompareFunctions) {
    // Depth buffer at 0.5; points at 0.25, 0.5 and 0.75 (x = -0.5, 0, 0.5).
    const struct { uint32_t func; bool nearer, equal, farther; } cases[] = {
        {CMP_NEVER, false, false, false},  {CMP_LESS, true, false, false},
        {CMP_EQUAL, false, true, false},   {CMP_LESSEQUAL, true, true, false},
        {CMP_GREATER, false, false, true}, {CMP_NOTEQUAL, true, false, true},
        {CMP_GREATEREQUAL, false, true, true}, {CMP_ALWAYS, true, true, true},
    };
    device_->SetRenderState(RS_LIGHTING, 0);
    device_->SetRenderState(RS_ZENABLE, 1);
    device_->SetRenderState(RS_ZWRITEENABLE, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
        device_->SetRenderState(RS_ZFUNC, c.func);
        Point(-0.5f, 0, 0.25f, 0xFFFFFFFF);
        Point(0.0f, 0, 0.5f, 0xFFFFFFFF);
        Point(0.5f, 0, 0.75f, 0xFFFFFFFF);
        EXPECT_EQ(Pixel(16, 32) != 0, c.nearer);
        EXPECT_EQ(Pixel(32, 32) != 0, c.equal);
        EXPECT_EQ(Pixel(48, 32) != 0, c.farther);
    }
    // A depth of 1 against a buffer cleared to 1 passes "less or equal",
    // on both paths (pre-transformed and not): 1 is the largest value a
    // format stores, not one past it.
    device_->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    Point(0, 0, 1.0f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(32, 32), 0xFFFFFFu);
    struct T { float x, y, z, rhw; uint32_t c; };
    const T far[3] = {{0, 0, 1, 1, ~0u}, {20, 0, 1, 1, ~0u}, {0, 20, 1, 1, ~0u}};
    device_->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, far, sizeof(T)), kOk);
    EXPECT_EQ(Pixel(3, 3), 0xFFFFFFu);
}

TEST_F(PipelineTest, StencilOperationsAndTwoSidedStencil) {
    // Stencil 5, reference 7, write mask 0xFF: the value each operation
    // leaves when the stencil test and the depth test pass.
    const struct { uint32_t op; uint32_t expected; } ops[] = {
        {STENCILOP_KEEP, 5}, {STENCILOP_ZERO, 0}, {STENCILOP_REPLACE, 7}, {STENCILOP_INCRSAT, 6},
        {STENCILOP_DECRSAT, 4}, {STENCILOP_INVERT, 0xFA}, {STENCILOP_INCR, 6}, {STENCILOP_DECR, 4},
    };
    device_->SetRenderState(RS_LIGHTING, 0);
    device_->SetRenderState(RS_STENCILENABLE, 1);
    device_->SetRenderState(RS_STENCILREF, 7);
    for (const auto& c : ops) {
        SCOPED_TRACE(c.op);
        device_->Clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 5);
        device_->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
        device_->SetRenderState(RS_STENCILPASS, c.op);
        Point(0, 0, 0.5f, 0xFFFFFFFF);
        EXPECT_EQ(Stencil(32, 32), c.expected);
    }
    // Saturation and wrapping at the ends of the range.
    device_->Clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 255);
    device_->SetRenderState(RS_STENCILPASS, STENCILOP_INCRSAT);
    Point(0, 0, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Stencil(32, 32), 255u);
    device_->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
    Point(0, 0, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Stencil(32, 32), 0u);
    // The test: (ref & mask) func (stencil & mask); a failing pixel is not
    // drawn and takes the fail operation. 7 & 3 = 3 < 5 & 3 = 1 fails.
    device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_STENCIL, 0xFF000000, 1.0f, 5);
    device_->SetRenderState(RS_STENCILMASK, 3);
    device_->SetRenderState(RS_STENCILFUNC, CMP_LESS);
    device_->SetRenderState(RS_STENCILFAIL, STENCILOP_ZERO);
    Point(0, 0, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(32, 32), 0u);
    EXPECT_EQ(Stencil(32, 32), 0u);
    // The depth-fail operation, with the write mask keeping the high bits.
    device_->Clear(0, nullptr, CLEAR_STENCIL | CLEAR_ZBUFFER, 0, 0.25f, 0xF5);
    device_->SetRenderState(RS_ZENABLE, 1);
    device_->SetRenderState(RS_STENCILMASK, 0xFF);
    device_->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
    device_->SetRenderState(RS_STENCILZFAIL, STENCILOP_REPLACE);
    device_->SetRenderState(RS_STENCILWRITEMASK, 0x0F);
    Point(0, 0, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Stencil(32, 32), 0xF7u);

    // Two-sided: a clockwise triangle increments, a counter-clockwise one
    // decrements, as a shadow volume's faces count.
    device_->SetRenderState(RS_ZENABLE, 0);
    device_->SetRenderState(RS_STENCILWRITEMASK, 0xFF);
    device_->SetRenderState(RS_TWOSIDEDSTENCILMODE, 1);
    device_->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
    device_->SetRenderState(RS_CCW_STENCILPASS, STENCILOP_DECR);
    device_->SetRenderState(RS_CCW_STENCILFUNC, CMP_ALWAYS);
    device_->Clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 10);
    device_->SetFVF(kColourFvf);
    const ColourVertex clockwise[3] = {{-1, 1, 0.5f, ~0u}, {1, 1, 0.5f, ~0u}, {-1, -1, 0.5f, ~0u}};
    const ColourVertex counter[3] = {{-1, 1, 0.5f, ~0u}, {-1, -1, 0.5f, ~0u}, {1, 1, 0.5f, ~0u}};
    device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, clockwise, sizeof(ColourVertex));
    device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, clockwise, sizeof(ColourVertex));
    device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, counter, sizeof(ColourVertex));
    EXPECT_EQ(Stencil(10, 10), 11u);
    EXPECT_EQ(Stencil(60, 60), 10u);   // outside both
}

// A clear repeated over an untouched depth buffer may be skipped; after any
// write to it (a draw on either path, a lock) the next clear is a real one.
TEST_F(PipelineTest, EveryWriteBetweenTwoClearsIsCleared) {
    device_->SetRenderState(RS_LIGHTING, 0);
    device_->SetRenderState(RS_ZENABLE, 1);
    device_->SetRenderState(RS_ZFUNC, CMP_ALWAYS);
    device_->SetRenderState(RS_STENCILENABLE, 1);
    device_->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
    device_->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
    Surface* depth = device_->CurrentDepthStencil();
    auto word = [&] { return reinterpret_cast<const uint32_t*>(depth->Row(32))[32]; };
    const struct { const char* writer; std::function<void()> write; } writers[] = {
        {"transformed point", [&] { Point(0, 0, 0.25f, 0xFFFFFFFF); }},
        {"pre-transformed triangle", [&] {
             struct T { float x, y, z, rhw; uint32_t c; };
             const T tri[3] = {{0, 0, 0.25f, 1, ~0u}, {128, 0, 0.25f, 1, ~0u}, {0, 128, 0.25f, 1, ~0u}};
             device_->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
             device_->SetRenderState(RS_STENCILENABLE, 0);   // the 2D fast path writes depth only
             ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(T)), kOk);
             device_->SetRenderState(RS_STENCILENABLE, 1);
         }},
        {"lock", [&] {
             LockedRect lr{};
             ASSERT_EQ(depth->LockRect(&lr, nullptr, 0), kOk);
             reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + 32 * lr.pitch)[32] = 0x12345678;
             depth->UnlockRect();
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        device_->Clear(0, nullptr, CLEAR_ZBUFFER | CLEAR_STENCIL, 0, 1.0f, 0);
        device_->Clear(0, nullptr, CLEAR_ZBUFFER | CLEAR_STENCIL, 0, 1.0f, 0);
        const uint32_t cleared = word();
        w.write();
        ASSERT_NE(word(), cleared) << "the write reached nothing";
        device_->Clear(0, nullptr, CLEAR_ZBUFFER | CLEAR_STENCIL, 0, 1.0f, 0);
        EXPECT_EQ(word(), cleared);
    }
    // The same clear to another value is a real one too.
    device_->Clear(0, nullptr, CLEAR_ZBUFFER | CLEAR_STENCIL, 0, 0.5f, 3);
    EXPECT_EQ(Stencil(32, 32), 3u);
}

//------------------------------------------------------------------------------
// Clipping
//------------------------------------------------------------------------------
TEST_F(PipelineTest, UserClipPlaneAndNearPlaneCut) {
    device_->SetRenderState(RS_LIGHTING, 0);
    device_->SetFVF(kColourFvf);
    const ColourVertex quad[4] = {{-1, 1, 0.5f, ~0u}, {1, 1, 0.5f, ~0u}, {-1, -1, 0.5f, ~0u}, {1, -1, 0.5f, ~0u}};
    // Keep x >= 0.25 (world space).
    const float plane[4] = {1, 0, 0, -0.25f};
    device_->SetClipPlane(0, plane);
    device_->SetRenderState(RS_CLIPPLANEENABLE, 1);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(ColourVertex)), kOk);
    EXPECT_EQ(Pixel(38, 32), 0u);          // x = 0.1875
    EXPECT_EQ(Pixel(42, 32), 0xFFFFFFu);   // x = 0.3125
    // The plane moves with the world matrix's positions: translate by 0.5
    // and the cut falls at x = 0.75 on screen.
    device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetTransform(TS_WORLD, Translation(0.5f, 0, 0));
    const ColourVertex half[4] = {{-1.5f, 1, 0.5f, ~0u}, {0.5f, 1, 0.5f, ~0u}, {-1.5f, -1, 0.5f, ~0u}, {0.5f, -1, 0.5f, ~0u}};
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, half, sizeof(ColourVertex)), kOk);
    EXPECT_EQ(Pixel(38, 32), 0u);
    EXPECT_EQ(Pixel(42, 32), 0xFFFFFFu);
    device_->SetRenderState(RS_CLIPPLANEENABLE, 0);
    device_->SetTransform(TS_WORLD, Identity());

    // A triangle whose apex lies behind the near plane (z < 0): it is cut
    // where z = 0, at y = 0.
    device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const ColourVertex tri[3] = {{-1, -1, 0.5f, ~0u}, {1, -1, 0.5f, ~0u}, {0, 1, -0.5f, ~0u}};
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(ColourVertex)), kOk);
    EXPECT_EQ(Pixel(32, 40), 0xFFFFFFu);   // y = -0.25
    EXPECT_EQ(Pixel(32, 28), 0u);          // y = 0.125
    EXPECT_GT(device_->Statistics().trianglesRasterised, 0u);
}

//------------------------------------------------------------------------------
// Textures
//------------------------------------------------------------------------------
TEST_F(PipelineTest, AddressModesPickTheTexelsTheirRulesGive) {
    // Four texels in a row, u from -1 to 2 across 48 pixels: pixel x samples
    // u = -1 + 3 (x + 0.5) / 48, texel floor(4 u) under each mode.
    const uint32_t colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    MakeTexture(4, 1, 1, [&](uint32_t, uint32_t x, uint32_t) { return colours[x]; });
    device_->SetTexture(0, textures_.back());
    SampleTextureOnly();
    device_->SetSamplerState(0, SAMP_BORDERCOLOR, 0xFF808080);
    auto expectedIndex = [](uint32_t mode, int i) {
        switch (mode) {
        case ADDRESS_WRAP: return ((i % 4) + 4) % 4;
        case ADDRESS_MIRROR: { const int k = ((i % 8) + 8) % 8; return k < 4 ? k : 7 - k; }
        case ADDRESS_CLAMP: return std::clamp(i, 0, 3);
        case ADDRESS_BORDER: return i < 0 || i > 3 ? -1 : i;
        default: return std::min(i < 0 ? -i - 1 : i, 3);   // mirror once
        }
    };
    for (uint32_t mode : {ADDRESS_WRAP, ADDRESS_MIRROR, ADDRESS_CLAMP, ADDRESS_BORDER, ADDRESS_MIRRORONCE}) {
        SCOPED_TRACE(mode);
        device_->SetSamplerState(0, SAMP_ADDRESSU, mode);
        device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        TexturedRect(0, 0, 48, 4, -1, 0, 2, 1);
        for (int x = 0; x < 48; ++x) {
            const float u = -1.0f + 3.0f * (x + 0.5f) / 48.0f;
            const int index = expectedIndex(mode, static_cast<int>(std::floor(u * 4)));
            EXPECT_EQ(Pixel(x, 1), (index < 0 ? 0xFF808080u : colours[index]) & 0xFFFFFF) << "x " << x;
        }
    }
}

TEST_F(PipelineTest, CheckerboardOnAFloorIsSampledPerspectiveCorrectly) {
    // A floor at y = -1 from z = 1 to 21, x from -10 to 10, seen through a
    // perspective with x and y scale 1: pixel (px, py) looks along
    // (px / 32 - 1, 1 - py / 32, 1) and meets the floor at t = -1 / ny.
    MakeTexture(8, 8, 1, [](uint32_t, uint32_t x, uint32_t y) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u; });
    device_->SetTexture(0, textures_.back());
    SampleTextureOnly();
    device_->SetRenderState(RS_LIGHTING, 0);
    device_->SetTransform(TS_PROJECTION, Perspective(0.5f, 100.0f));
    struct V { float x, y, z; uint32_t c; float u, v; };
    const V floor[4] = {{-10, -1, 1, ~0u, 0, 0}, {10, -1, 1, ~0u, 1, 0}, {-10, -1, 21, ~0u, 0, 1}, {10, -1, 21, ~0u, 1, 1}};
    device_->SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, floor, sizeof(V)), kOk);
    int checked = 0;
    for (int py = 34; py < 64; ++py)
        for (int px = 0; px < 64; ++px) {
            const float nx = px / 32.0f - 1.0f, ny = 1.0f - py / 32.0f;
            const float t = -1.0f / ny;
            const float x = nx * t, z = t;
            if (z < 1 || z > 21 || x < -10 || x > 10) continue;
            const float u = (x + 10) / 20 * 8, v = (z - 1) / 20 * 8;
            // Skip pixels within a little of a texel edge.
            if (std::fabs(u - std::round(u)) < 0.05f || std::fabs(v - std::round(v)) < 0.05f) continue;
            const bool white = ((static_cast<int>(u) + static_cast<int>(v)) & 1) != 0;
            EXPECT_EQ(Pixel(px, py), white ? 0xFFFFFFu : 0u) << px << ", " << py;
            ++checked;
        }
    EXPECT_GT(checked, 500);
}

TEST_F(PipelineTest, MipLevelsFollowTheTexelRate) {
    // A 64 x 64 texture whose levels are red, green, blue, white ...
    const uint32_t levelColour[7] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF808080, 0xFF404040, 0xFF202020};
    MakeTexture(64, 64, 0, [&](uint32_t l, uint32_t, uint32_t) { return levelColour[l]; });
    device_->SetTexture(0, textures_.back());
    SampleTextureOnly();
    device_->SetSamplerState(0, SAMP_MIPFILTER, FILTER_POINT);
    // 64 texels over 16 pixels: 4 a pixel, lod 2.
    TexturedRect(0, 0, 16, 16, 0, 0, 1, 1);
    EXPECT_EQ(Pixel(8, 8), 0x0000FFu);
    // Over 32 pixels: lod 1. Over 64: lod 0 (magnification takes level 0).
    TexturedRect(16, 0, 48, 32, 0, 0, 1, 1);
    EXPECT_EQ(Pixel(30, 20), 0x00FF00u);
    // The first level allowed: level 1 at most detail.
    device_->SetSamplerState(0, SAMP_MAXMIPLEVEL, 1);
    TexturedRect(0, 32, 64, 64, 0, 0, 1, 1);
    EXPECT_EQ(Pixel(30, 50), 0x00FF00u);
    device_->SetSamplerState(0, SAMP_MAXMIPLEVEL, 0);
    // A linear mip filter over 24 pixels: lod log2(64 / 24) = 1.415, a
    // blend of green and blue with 0.415 of blue.
    device_->SetSamplerState(0, SAMP_MIPFILTER, FILTER_LINEAR);
    TexturedRect(0, 40, 24, 64, 0, 0, 1, 1);
    const uint32_t c = Pixel(12, 52);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 149, 2);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 106, 2);
    // A bias of +1 moves each level down one.
    device_->SetSamplerState(0, SAMP_MIPFILTER, FILTER_POINT);
    device_->SetSamplerState(0, SAMP_MIPMAPLODBIAS, FloatBits(1.0f));
    TexturedRect(0, 0, 16, 16, 0, 0, 1, 1);
    EXPECT_EQ(Pixel(8, 8), 0xFFFFFFu);
}

TEST_F(PipelineTest, CubeMapLookupAlongEachAxis) {
    const uint32_t faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    Texture* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &cube), kOk);
    textures_.push_back(cube);
    for (uint32_t f = 0; f < 6; ++f) {
        LockedRect r;
        ASSERT_EQ(cube->LockRect(f, 0, &r, nullptr, 0), kOk);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] = faces[f];
        cube->UnlockRect(f, 0);
    }
    device_->SetTexture(0, cube);
    SampleTextureOnly();
    device_->SetRenderState(RS_LIGHTING, 0);
    struct V { float x, y, z; float u, v, w; };
    device_->SetFVF(FVF_XYZ | FVF_TEX1 | (1u << 16));   // one set of three coordinates
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const V v{0, 0, 0.5f, axes[f][0], axes[f][1], axes[f][2]};
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), kOk);
        EXPECT_EQ(Pixel(32, 32), faces[f] & 0xFFFFFF);
    }
}

// A DDS cube map loaded from a file is one texture the device samples by
// direction.
TEST_F(PipelineTest, CubeMapFilesLoadAsCubeTextures) {
    const uint32_t faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    // 4 x 4 faces of A8R8G8B8, one level each.
    std::vector<uint8_t> file(128 + 6 * 64, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    std::memcpy(file.data(), "DDS ", 4);
    put(4, 124);                 // header size
    put(8, 0x1 | 0x2 | 0x4 | 0x1000);
    put(12, 4);                  // height
    put(16, 4);                  // width
    put(76, 32);                 // pixel format size
    put(80, 0x41);               // RGB with alpha
    put(88, 32);
    put(92, 0x00FF0000);
    put(96, 0x0000FF00);
    put(100, 0x000000FF);
    put(104, 0xFF000000);
    put(108, 0x1008);
    put(112, 0x200 | 0xFC00);    // a cube map with all six faces
    for (int f = 0; f < 6; ++f)
        for (int t = 0; t < 16; ++t) put(128 + f * 64 + t * 4, faces[f]);
    const std::string path = ::testing::TempDir() + "cube.dds";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    Texture* cube = nullptr;
    ASSERT_EQ(codec::CreateCubeTextureFromFile(device_, path, codec::kDefault, 1, 0, FMT_UNKNOWN, POOL_MANAGED,
                                               codec::kDefault, codec::kDefault, 0, nullptr, &cube), kOk);
    textures_.push_back(cube);
    EXPECT_EQ(cube->Kind(), TextureKind::Cube);
    device_->SetTexture(0, cube);
    SampleTextureOnly();
    device_->SetRenderState(RS_LIGHTING, 0);
    struct V { float x, y, z; float u, v, w; };
    device_->SetFVF(FVF_XYZ | FVF_TEX1 | (1u << 16));
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        const V v{0, 0, 0.5f, axes[f][0], axes[f][1], axes[f][2]};
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), kOk);
        EXPECT_EQ(Pixel(32, 32), faces[f] & 0xFFFFFF) << f;
    }
    std::remove(path.c_str());
}

TEST_F(PipelineTest, StageOperationsOnOnePixel) {
    // Diffuse (0.8, 0.4, 0.2, 0.5), texture (0.5, 0.5, 1, 0.25), factor
    // (0.2, 0.6, 1, 0.75); each row's expected red, green, blue from the
    // operation's formula (results clamped to [0, 1]).
    struct Case {
        const char* what;
        uint32_t op, arg0, arg1, arg2;
        float r, g, b;
    };
    const Case cases[] = {
        {"modulate", TOP_MODULATE, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 0.4f, 0.2f, 0.2f},
        {"modulate 2x", TOP_MODULATE2X, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 0.8f, 0.4f, 0.4f},
        {"modulate 4x", TOP_MODULATE4X, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 1.0f, 0.8f, 0.8f},
        {"add", TOP_ADD, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 1.0f, 0.9f, 1.0f},
        {"add signed", TOP_ADDSIGNED, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 0.8f, 0.4f, 0.7f},
        {"add signed 2x", TOP_ADDSIGNED2X, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 1.0f, 0.8f, 1.0f},
        {"subtract", TOP_SUBTRACT, TA_CURRENT, TA_DIFFUSE, TA_TEXTURE, 0.3f, 0.0f, 0.0f},
        {"add smooth", TOP_ADDSMOOTH, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 0.9f, 0.7f, 1.0f},
        {"blend diffuse alpha", TOP_BLENDDIFFUSEALPHA, TA_CURRENT, TA_TEXTURE, TA_TFACTOR, 0.35f, 0.55f, 1.0f},
        {"blend texture alpha", TOP_BLENDTEXTUREALPHA, TA_CURRENT, TA_TEXTURE, TA_TFACTOR, 0.275f, 0.575f, 1.0f},
        {"blend factor alpha", TOP_BLENDFACTORALPHA, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 0.575f, 0.475f, 0.8f},
        {"blend texture alpha premultiplied", TOP_BLENDTEXTUREALPHAPM, TA_CURRENT, TA_TEXTURE, TA_TFACTOR, 0.65f, 0.95f, 1.0f},
        {"modulate alpha add colour", TOP_MODULATEALPHA_ADDCOLOR, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 0.7f, 0.6f, 1.0f},
        {"modulate colour add alpha", TOP_MODULATECOLOR_ADDALPHA, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 0.65f, 0.45f, 0.45f},
        {"modulate inverse alpha add colour", TOP_MODULATEINVALPHA_ADDCOLOR, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 1.0f, 0.8f, 1.0f},
        {"modulate inverse colour add alpha", TOP_MODULATEINVCOLOR_ADDALPHA, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 0.65f, 0.45f, 0.25f},
        // 4 ((0.5-0.5)(0.8-0.5) + 0 + (1-0.5)(0.2-0.5)) = -0.6: clamped to 0.
        {"dot product", TOP_DOTPRODUCT3, TA_CURRENT, TA_TEXTURE, TA_DIFFUSE, 0.0f, 0.0f, 0.0f},
        // 4 ((0.2-0.5)(0.8-0.5) + (0.6-0.5)(0.4-0.5) + (1-0.5)(0.2-0.5)) = -1 -> 0; with the complement of diffuse:
        {"dot product, complemented", TOP_DOTPRODUCT3, TA_CURRENT, TA_TFACTOR, TA_DIFFUSE | TA_COMPLEMENT, 1.0f, 1.0f, 1.0f},
        {"multiply add", TOP_MULTIPLYADD, TA_TFACTOR, TA_TEXTURE, TA_DIFFUSE, 0.6f, 0.8f, 1.0f},
        {"lerp", TOP_LERP, TA_TFACTOR, TA_TEXTURE, TA_DIFFUSE, 0.74f, 0.46f, 1.0f},
        {"select with alpha replicate", TOP_SELECTARG1, TA_CURRENT, TA_TEXTURE | TA_ALPHAREPLICATE, TA_DIFFUSE, 0.25f, 0.25f, 0.25f},
        {"select the complement", TOP_SELECTARG1, TA_CURRENT, TA_TEXTURE | TA_COMPLEMENT, TA_DIFFUSE, 0.5f, 0.5f, 0.0f},
    };
    MakeTexture(1, 1, 1, [](uint32_t, uint32_t, uint32_t) { return 0x408080FFu; });   // a 0.25, r 0.5, g 0.5, b 1
    device_->SetTexture(0, textures_.back());
    device_->SetRenderState(RS_LIGHTING, 0);
    device_->SetRenderState(RS_TEXTUREFACTOR, 0xBF3399FF);   // a 0.75, r 0.2, g 0.6, b 1
    struct V { float x, y, z; uint32_t c; float u, v; };
    const V v{0, 0, 0.5f, 0x80CC6633, 0.5f, 0.5f};            // a 0.5, r 0.8, g 0.4, b 0.2
    device_->SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device_->SetTextureStageState(0, TSS_COLOROP, c.op);
        device_->SetTextureStageState(0, TSS_COLORARG0, c.arg0);
        device_->SetTextureStageState(0, TSS_COLORARG1, c.arg1);
        device_->SetTextureStageState(0, TSS_COLORARG2, c.arg2);
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), kOk);
        const uint32_t p = Pixel(32, 32);
        EXPECT_NEAR(static_cast<int>(p >> 16), c.r * 255, 1.5);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), c.g * 255, 1.5);
        EXPECT_NEAR(static_cast<int>(p & 0xFF), c.b * 255, 1.5);
    }
    // The temp register: stage 0 writes texture into temp, stage 1 adds
    // temp to diffuse: (1.3, 0.9, 1.2) clamped.
    device_->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device_->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device_->SetTextureStageState(0, TSS_RESULTARG, TA_TEMP);
    device_->SetTextureStageState(1, TSS_COLOROP, TOP_ADD);
    device_->SetTextureStageState(1, TSS_COLORARG1, TA_TEMP);
    device_->SetTextureStageState(1, TSS_COLORARG2, TA_CURRENT);
    device_->SetTextureStageState(1, TSS_ALPHAOP, TOP_SELECTARG1);
    device_->SetTextureStageState(1, TSS_ALPHAARG1, TA_CURRENT);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), kOk);
    EXPECT_EQ(Pixel(32, 32), 0xFFE6FFu);
}

TEST_F(PipelineTest, PointSpritesCoverTheirSizeWithTheWholeTexture) {
    const uint32_t quadrant[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    MakeTexture(2, 2, 1, [&](uint32_t, uint32_t x, uint32_t y) { return quadrant[y * 2 + x]; });
    device_->SetTexture(0, textures_.back());
    SampleTextureOnly();
    device_->SetRenderState(RS_LIGHTING, 0);
    device_->SetRenderState(RS_POINTSPRITEENABLE, 1);
    device_->SetRenderState(RS_POINTSIZE, FloatBits(8.0f));
    struct V { float x, y, z; uint32_t c; float u, v; };
    const V v{0, 0, 0.5f, ~0u, 0, 0};
    device_->SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), kOk);
    // An 8 x 8 square centred on (32, 32): pixel centres 28 .. 35.
    EXPECT_EQ(Pixel(29, 29), 0xFF0000u);
    EXPECT_EQ(Pixel(34, 29), 0x00FF00u);
    EXPECT_EQ(Pixel(29, 34), 0x0000FFu);
    EXPECT_EQ(Pixel(34, 34), 0xFFFFFFu);
    EXPECT_EQ(Pixel(27, 32), 0u);
    EXPECT_EQ(Pixel(36, 32), 0u);
    // Scaled with distance: size 8 at eye distance 0.5, A = 0, C = 1:
    // 64 (viewport height) 8 sqrt(1 / 0.25) = 1024, held to the maximum 4.
    device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(RS_POINTSCALEENABLE, 1);
    device_->SetRenderState(RS_POINTSCALE_A, FloatBits(0.0f));
    device_->SetRenderState(RS_POINTSCALE_C, FloatBits(1.0f));
    device_->SetRenderState(RS_POINTSIZE_MAX, FloatBits(4.0f));
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), kOk);
    EXPECT_NE(Pixel(30, 30), 0u);
    EXPECT_EQ(Pixel(29, 29), 0u);
}

//------------------------------------------------------------------------------
// Vertex blending
//------------------------------------------------------------------------------
TEST_F(PipelineTest, VertexBlendingMixesTheWorldMatrices) {
    device_->SetRenderState(RS_LIGHTING, 0);
    // One weight: 0.25 of world 0 (x + 0.5) and 0.75 of world 1 (x - 0.5):
    // a point at x = 0 lands at -0.25, pixel 24.
    device_->SetTransform(TS_WORLD, Translation(0.5f, 0, 0));
    device_->SetTransform(TS_WORLD + 1, Translation(-0.5f, 0, 0));
    device_->SetRenderState(RS_VERTEXBLEND, VBF_1WEIGHTS);
    struct B1 { float x, y, z, w0; uint32_t c; } b1{0, 0, 0.5f, 0.25f, ~0u};
    device_->SetFVF(FVF_XYZB1 | FVF_DIFFUSE);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &b1, sizeof b1), kOk);
    EXPECT_EQ(Pixel(24, 32), 0xFFFFFFu);
    // Indexed: matrices 3 (y + 0.5) and 7 (x + 0.5), weights 0.5 and 0.5:
    // (0.25, 0.25), pixel (40, 24).
    device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetTransform(TS_WORLD + 3, Translation(0, 0.5f, 0));
    device_->SetTransform(TS_WORLD + 7, Translation(0.5f, 0, 0));
    device_->SetRenderState(RS_INDEXEDVERTEXBLENDENABLE, 1);
    struct B2 { float x, y, z, w0; uint8_t index[4]; uint32_t c; } b2{0, 0, 0.5f, 0.5f, {3, 7, 0, 0}, ~0u};
    device_->SetFVF(FVF_XYZB2 | FVF_LASTBETA_UBYTE4 | FVF_DIFFUSE);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, &b2, sizeof b2), kOk);
    EXPECT_EQ(Pixel(40, 24), 0xFFFFFFu);
}

//------------------------------------------------------------------------------
// Vertex input
//------------------------------------------------------------------------------
TEST_F(PipelineTest, DeclarationsReadStreamsAndTypes) {
    // Positions in stream 0, colours in stream 1 as D3DCOLOR, drawn indexed.
    const VertexElement elements[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                                      {1, 0, DECLTYPE_D3DCOLOR, 0, DECLUSAGE_COLOR, 0}, kDeclEnd};
    VertexDeclaration* decl = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &decl), kOk);
    const float positions[3][3] = {{-0.5f, 0, 0.5f}, {0, 0, 0.5f}, {0.5f, 0, 0.5f}};
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    VertexBuffer *vb0 = nullptr, *vb1 = nullptr;
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof positions, 0, 0, POOL_DEFAULT, &vb0), kOk);
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof colours, 0, 0, POOL_DEFAULT, &vb1), kOk);
    ASSERT_EQ(device_->CreateIndexBuffer(6, 0, FMT_INDEX16, POOL_DEFAULT, &ib), kOk);
    void* p;
    vb0->Lock(0, 0, &p, 0);
    std::memcpy(p, positions, sizeof positions);
    vb1->Lock(0, 0, &p, 0);
    std::memcpy(p, colours, sizeof colours);
    const uint16_t indices[3] = {2, 1, 0};
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, indices, sizeof indices);
    device_->SetRenderState(RS_LIGHTING, 0);
    device_->SetFVF(0);
    device_->SetVertexDeclaration(decl);
    device_->SetStreamSource(0, vb0, 0, 12);
    device_->SetStreamSource(1, vb1, 0, 4);
    device_->SetIndices(ib);
    ASSERT_EQ(device_->DrawIndexedPrimitive(PT_POINTLIST, 0, 0, 3, 0, 3), kOk);
    EXPECT_EQ(Pixel(16, 32), 0xFF0000u);
    EXPECT_EQ(Pixel(32, 32), 0x00FF00u);
    EXPECT_EQ(Pixel(48, 32), 0x0000FFu);

    // Refused, with nothing drawn: an index past the vertices, a base
    // vertex that moves them past, a stride shorter than the elements,
    // more indices than the buffer holds, a primitive count past the buffer.
    device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const uint16_t bad[3] = {0, 1, 3};
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, bad, sizeof bad);
    EXPECT_EQ(device_->DrawIndexedPrimitive(PT_POINTLIST, 0, 0, 4, 0, 3), kErrInvalidCall);
    std::memcpy(p, indices, sizeof indices);
    EXPECT_EQ(device_->DrawIndexedPrimitive(PT_POINTLIST, 1, 0, 3, 0, 3), kErrInvalidCall);
    EXPECT_EQ(device_->DrawIndexedPrimitive(PT_POINTLIST, 0, 0, 3, 1, 3), kErrInvalidCall);
    device_->SetStreamSource(0, vb0, 0, 8);
    EXPECT_EQ(device_->DrawPrimitive(PT_POINTLIST, 0, 1), kErrInvalidCall);
    device_->SetStreamSource(0, vb0, 0, 12);
    EXPECT_EQ(device_->DrawPrimitive(PT_POINTLIST, 1, 3), kErrInvalidCall);
    device_->SetStreamSource(1, nullptr, 0, 0);
    EXPECT_EQ(device_->DrawPrimitive(PT_POINTLIST, 0, 1), kErrInvalidCall);
    EXPECT_EQ(Screen(), std::vector<uint32_t>(64 * 64, 0xFF000000u));

    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    device_->SetVertexDeclaration(nullptr);
    vb0->Release();
    vb1->Release();
    ib->Release();
    decl->Release();
    // A declaration with an unknown type is refused.
    const VertexElement wrong[] = {{0, 0, 40, 0, DECLUSAGE_POSITION, 0}, kDeclEnd};
    EXPECT_EQ(device_->CreateVertexDeclaration(wrong, &decl), kErrInvalidCall);
}

// Non-finite values from a program (matrices, sizes, biases, depths) draw
// nothing or something, never undefined arithmetic (the sanitizer build
// runs this).
TEST_F(PipelineTest, NonFiniteValuesAreHarmless) {
    device_->SetRenderState(RS_LIGHTING, 0);
    device_->SetRenderState(RS_ZENABLE, 1);
    MakeTexture(4, 4, 0, [](uint32_t, uint32_t, uint32_t) { return 0xFF808080u; });
    device_->SetTexture(0, textures_.back());
    SampleTextureOnly();
    device_->SetSamplerState(0, SAMP_MIPFILTER, FILTER_POINT);
    device_->SetSamplerState(0, SAMP_MIPMAPLODBIAS, FloatBits(INFINITY));
    struct V { float x, y, z; uint32_t c; float u, v; };
    const V tri[3] = {{-1, -1, 0.5f, ~0u, 0, 0}, {1, -1, NAN, ~0u, 1, 0}, {0, 1, 0.5f, ~0u, INFINITY, 1}};
    device_->SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
    EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(V)), kOk);
    Matrix broken = Identity();
    broken.m[3][0] = NAN;
    device_->SetTransform(TS_WORLD, broken);
    EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(V)), kOk);
    device_->SetTransform(TS_WORLD, Identity());
    device_->SetRenderState(RS_POINTSPRITEENABLE, 1);
    device_->SetRenderState(RS_POINTSIZE, FloatBits(1e30f));
    device_->SetRenderState(RS_POINTSIZE_MAX, FloatBits(INFINITY));
    EXPECT_EQ(device_->DrawPrimitiveUP(PT_POINTLIST, 1, tri, sizeof(V)), kOk);
    struct P { float x, y, z, rhw; uint32_t c; float u, v; };
    const P screen[3] = {{1e30f, 0, 0, 1, ~0u, 0, 0}, {10, 10, NAN, NAN, ~0u, 0, 0}, {0, 10, 0, 1, ~0u, 0, 0}};
    device_->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
    EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, screen, sizeof(P)), kOk);
}

//------------------------------------------------------------------------------
// Threads
//------------------------------------------------------------------------------
// Every frame below is drawn three ways: on one thread, on two, and through
// the general span alone (the specialised spans must give the same bits).
TEST_F(PipelineTest, ThreadsAndSpecialisedSpansDrawTheSameFrames) {
    TearDown();
    textures_.clear();
    MakeDevice(256, 256);
    Texture* tex = MakeTexture(16, 16, 0, [](uint32_t l, uint32_t x, uint32_t y) {
        return 0x80000000u + (x * 9 << 24) + (x * 16 << 16) + (y * 16 << 8) + l * 40;
    });
    device_->SetTexture(0, tex);
    device_->SetRenderState(RS_ZENABLE, 1);
    Light l = MakeLight(LIGHT_POINT);
    l.position = {0, 0, 1};
    device_->SetLight(0, l);
    device_->LightEnable(0, true);
    Material m{};
    m.diffuse = {1, 1, 1, 0.7f};
    device_->SetMaterial(m);
    device_->SetTransform(TS_PROJECTION, Perspective(0.5f, 50.0f));
    struct V { float x, y, z, nx, ny, nz; float u, v; };
    std::vector<V> tris;
    for (int i = 0; i < 40; ++i) {
        const float a = i * 0.37f, zc = 3.0f + (i % 7);
        for (int k = 0; k < 3; ++k) {
            const float t = a + k * 2.1f;
            tris.push_back({3.0f * std::cos(t), 3.0f * std::sin(t), zc + k, 0, 0, -1, std::cos(t) * 2, std::sin(t) * 2});
        }
    }
    device_->SetFVF(FVF_XYZ | FVF_NORMAL | FVF_TEX1);
    auto frame = [&](uint32_t threads, bool specialised) {
        device_->SetThreadCount(threads);
        device_->UseSpecialisedSpans(specialised);
        device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 40, tris.data(), sizeof(V)), kOk);
        return Screen();
    };
    // Each case changes one more state from the one before.
    const struct { const char* what; void (*set)(Device*); } cases[] = {
        {"modulate, point sampling, 24-bit depth", [](Device*) {}},
        {"bilinear", [](Device* d) {
            d->SetSamplerState(0, SAMP_MINFILTER, FILTER_LINEAR);
            d->SetSamplerState(0, SAMP_MAGFILTER, FILTER_LINEAR);
        }},
        {"mipmapped", [](Device* d) { d->SetSamplerState(0, SAMP_MIPFILTER, FILTER_POINT); }},
        {"trilinear, clamped", [](Device* d) {
            d->SetSamplerState(0, SAMP_MIPFILTER, FILTER_LINEAR);
            d->SetSamplerState(0, SAMP_ADDRESSU, ADDRESS_CLAMP);
            d->SetSamplerState(0, SAMP_ADDRESSV, ADDRESS_CLAMP);
        }},
        {"blended over, texture alpha", [](Device* d) {
            d->SetRenderState(RS_ALPHABLENDENABLE, 1);
            d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
            d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
            d->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
            d->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
            d->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        }},
        {"no texture bound: white texels", [](Device* d) { d->SetTexture(0, nullptr); }},
        {"no stage", [](Device* d) { d->SetTextureStageState(0, TSS_COLOROP, TOP_DISABLE); }},
    };
    device_->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device_->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device_->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(device_);
        const std::vector<uint32_t> one = frame(1, true), two = frame(2, true), general = frame(1, false);
        EXPECT_EQ(one, two);
        EXPECT_EQ(one, general);
        int drawn = 0;
        for (uint32_t p : one) drawn += (p & 0xFFFFFF) != 0x203040;
        EXPECT_GT(drawn, 20000);
    }
}

}  // namespace
}  // namespace orvel::gfx
