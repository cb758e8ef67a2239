// The device on its own, in a window or headless: a lit, textured cube
// spinning over a checkerboard floor, in fog, under a spot light, with its
// shadow cut out of the floor through the stencil buffer.
//
//   bench_device_demo [picture.png] [frames]
//
// Runs the frames (default 120; 0: until the window is closed), then saves
// the last picture when a path is given.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/codec/codec.hpp"
#include "platform/gfx/device.hpp"
#include "platform/window/window.hpp"

using namespace orvel;
using namespace orvel::gfx;

namespace {

struct Vec3 { float x, y, z; };
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Divides by the length, so a zero vector gives NaN components.
Vec3 Norm(Vec3 a) { const float l = std::sqrt(Dot(a, a)); return {a.x / l, a.y / l, a.z / l}; }

Matrix Identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// r = a * b. With row vectors, a point transformed by r goes through a first, then b.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Left-handed view from eye towards at.
Matrix LookAt(Vec3 eye, Vec3 at, Vec3 up) {
    // z is forward, x = up × z points right, and y = z × x is the true up, already unit length
    // because z and x are perpendicular unit vectors.
    const Vec3 z = Norm(Sub(at, eye)), x = Norm(Cross(up, z)), y = Cross(z, x);
    Matrix m = Identity();
    m.m[0][0] = x.x; m.m[1][0] = x.y; m.m[2][0] = x.z;
    m.m[0][1] = y.x; m.m[1][1] = y.y; m.m[2][1] = y.z;
    m.m[0][2] = z.x; m.m[1][2] = z.y; m.m[2][2] = z.z;
    // The translation is the eye's position on each camera axis, negated, so the eye maps to the
    // origin.
    m.m[3][0] = -Dot(x, eye);
    m.m[3][1] = -Dot(y, eye);
    m.m[3][2] = -Dot(z, eye);
    return m;
}

Matrix Perspective(float fovY, float aspect, float zn, float zf) {
    Matrix m{};
    const float ys = 1.0f / std::tan(fovY / 2);
    m.m[0][0] = ys / aspect;
    m.m[1][1] = ys;
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -zn * zf / (zf - zn);
    return m;
}

Matrix Spin(float a, float b, Vec3 at) {
    Matrix ry = Identity(), rx = Identity();
    // ry turns by a about y, and rx turns by b about x.
    ry.m[0][0] = std::cos(a); ry.m[0][2] = -std::sin(a); ry.m[2][0] = std::sin(a); ry.m[2][2] = std::cos(a);
    rx.m[1][1] = std::cos(b); rx.m[1][2] = std::sin(b); rx.m[2][1] = -std::sin(b); rx.m[2][2] = std::cos(b);
    // Under row vectors rx applies first, then ry, then the translation written into the last row.
    Matrix m = Multiply(rx, ry);
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    return m;
}

// Flattens points onto the plane y = 0 along the rays from a point light.
Matrix ShadowOnFloor(Vec3 light) {
    // Row-vector form of the planar projection P = (plane . L) I - L plane^T
    // for plane (0, 1, 0, 0) and L = (light, 1).
    Matrix m{};
    // Output x = (d*x - lx*y) / (d - y), and likewise for z, while y becomes 0. With the light at
    // (0.5, 6, -1), point (1.5, 3, -1) lands at x = (9 - 1.5) / 3 = 2.5, z = -1, which is where
    // the light's ray through it meets the floor.
    const float d = light.y;
    m.m[0][0] = d; m.m[1][0] = -light.x;
    m.m[1][1] = 0;
    m.m[2][2] = d; m.m[1][2] = -light.z;
    // w = d - y is positive only below the light's height. The spinning cube's corners stay well
    // under 6, so w stays positive here.
    m.m[1][3] = -1; m.m[3][3] = d;
    return m;
}

// Render states take a uint32, so float values such as the fog range and depth bias are passed as
// their bit patterns.
uint32_t Bits(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; }

struct Vertex { float x, y, z, nx, ny, nz, u, v; };
constexpr uint32_t kFvf = FVF_XYZ | FVF_NORMAL | FVF_TEX1;

// Only square textures: size sets both dimensions, and the loops use the width on both axes.
Texture* CheckerTexture(Device* d, uint32_t a, uint32_t b, uint32_t size, uint32_t cell) {
    Texture* t = nullptr;
    d->CreateTexture(size, size, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
    for (uint32_t l = 0; l < t->LevelCount(); ++l) {
        LockedRect r;
        t->LockRect(l, &r, nullptr, 0);
        const uint32_t w = t->Level(l)->Width();
        for (uint32_t y = 0; y < w; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Each level the average of the one above near its cells' edges.
                const uint32_t cx = (x << l) / cell, cy = (y << l) / cell;
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] =
                    (l >= 4 ? 0xFF808080 : (((cx + cy) & 1) ? a : b));
            }
        t->UnlockRect(l);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const char* picture = argc > 1 ? argv[1] : nullptr;
    // 0 frames runs until the window is closed.
    const int frames = argc > 2 ? std::atoi(argv[2]) : 120;
    platform::Backend& backend = platform::ActiveBackend();
    std::unique_ptr<platform::Window> window = backend.CreateWindow("Orvel device demo", 0x10CF0000u, 100, 100, 640, 480);
    if (!window) return 1;
    window->Show(1);
    Direct3D* d3d = CreateDirect3D(32);
    PresentParameters pp{};
    pp.backBufferWidth = 640;
    pp.backBufferHeight = 480;
    pp.backBufferFormat = FMT_X8R8G8B8;
    pp.windowed = 1;
    pp.deviceWindow = window.get();
    pp.enableAutoDepthStencil = 1;
    // D24S8 supplies the stencil bits the shadow pass needs.
    pp.autoDepthStencilFormat = FMT_D24S8;
    Device* d = nullptr;
    if (d3d->CreateDevice(0, DEVTYPE_HAL, window.get(), CREATE_HARDWARE_VP, &pp, &d) != kOk) return 1;

    // The floor: a 40 x 40 grid (the spot light is worked out per vertex).
    std::vector<Vertex> floor;
    std::vector<uint32_t> floorIndices;
    // A finer grid gives the per-vertex spot light enough vertices to draw a round pool: 41 x 41
    // vertices and 3,200 triangles.
    const int n = 40;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Spans -10..10 in steps of 0.5. u = x / 2.5 repeats the texture 8 times across the
            // floor.
            const float x = -10 + 20.0f * i / n, z = -10 + 20.0f * j / n;
            floor.push_back({x, 0, z, 0, 1, 0, x / 2.5f, z / 2.5f});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint32_t a = j * (n + 1) + i, b = a + n + 1;
            for (uint32_t k : {a, b, a + 1, a + 1, b, b + 1}) floorIndices.push_back(k);
        }
    // The cube: a normal per face.
    std::vector<Vertex> cube;
    const float fn[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const auto& N : fn) {
        const Vec3 nv{N[0], N[1], N[2]};
        // Picks an in-face axis that is never parallel to the normal.
        const Vec3 a = std::fabs(N[1]) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 b = Cross(nv, a);
        Vertex q[4];
        for (int k = 0; k < 4; ++k) {
            // The cube is 1.2 wide; each face sits 0.6 out along its normal.
            const float s = (k & 1) ? 0.6f : -0.6f, t = (k & 2) ? 0.6f : -0.6f;
            q[k] = {nv.x * 0.6f + a.x * s + b.x * t, nv.y * 0.6f + a.y * s + b.y * t, nv.z * 0.6f + a.z * s + b.z * t,
                    nv.x, nv.y, nv.z, s > 0 ? 1.0f : 0.0f, t > 0 ? 1.0f : 0.0f};
        }
        // Expanded to 36 vertices, because the cube is drawn unindexed with DrawPrimitiveUP as 12
        // triangles.
        for (int k : {0, 1, 2, 2, 1, 3}) cube.push_back(q[k]);
    }
    Texture* floorTexture = CheckerTexture(d, 0xFFE8E8E8, 0xFF303848, 128, 16);
    Texture* cubeTexture = CheckerTexture(d, 0xFFFFC040, 0xFFC03020, 64, 16);

    const Vec3 spot{0.5f, 6, -1};
    Light sun{};
    sun.type = LIGHT_DIRECTIONAL;
    sun.diffuse = {0.25f, 0.25f, 0.3f, 1};
    sun.direction = {0.4f, -1, 0.6f};
    d->SetLight(0, sun);
    d->LightEnable(0, true);
    Light lamp{};
    lamp.type = LIGHT_SPOT;
    lamp.diffuse = {1.0f, 0.95f, 0.8f, 1};
    lamp.position = {spot.x, spot.y, spot.z};
    // Aims the spot from its position at the origin.
    lamp.direction = {-spot.x, -spot.y, -spot.z};
    lamp.range = 50;
    lamp.attenuation0 = 1;
    lamp.theta = 0.5f;
    lamp.phi = 0.9f;
    lamp.falloff = 1;
    d->SetLight(1, lamp);
    d->LightEnable(1, true);
    Material m{};
    m.diffuse = m.ambient = {1, 1, 1, 1};
    m.specular = {0.6f, 0.6f, 0.6f, 1};
    m.power = 20;
    d->SetMaterial(m);
    d->SetRenderState(RS_AMBIENT, 0xFF303030);
    d->SetRenderState(RS_ZENABLE, 1);
    d->SetRenderState(RS_FOGENABLE, 1);
    d->SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
    d->SetRenderState(RS_FOGCOLOR, 0xFF8090A8);
    // Linear fog from 6 to 22 units, passed as float bit patterns.
    d->SetRenderState(RS_FOGSTART, Bits(6.0f));
    d->SetRenderState(RS_FOGEND, Bits(22.0f));
    d->SetSamplerState(0, SAMP_MINFILTER, FILTER_LINEAR);
    d->SetSamplerState(0, SAMP_MAGFILTER, FILTER_LINEAR);
    d->SetSamplerState(0, SAMP_MIPFILTER, FILTER_LINEAR);
    d->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    d->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    d->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    d->SetTransform(TS_VIEW, LookAt({0, 3.2f, -6.5f}, {0, 0.7f, 0}, {0, 1, 0}));
    d->SetTransform(TS_PROJECTION, Perspective(0.9f, 640.0f / 480.0f, 0.5f, 60.0f));
    d->SetFVF(kFvf);

    for (int frame = 0; frames == 0 || frame < frames; ++frame) {
        backend.PollEvents();
        platform::Message msg;
        bool quit = false;
        // Drains every queued message before deciding to quit, so the queue never backs up.
        while (platform::PeekMessage(msg))
            if (msg.message == platform::WM_CLOSE || msg.message == platform::WM_QUIT) quit = true;
        if (quit) break;
        const float t = frame * 0.04f;
        // The stencil is cleared to 0 each frame, so only this frame's shadow is marked.
        d->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF8090A8, 1.0f, 0);
        d->BeginScene();
        // Floor.
        d->SetTransform(TS_WORLD, Identity());
        d->SetTexture(0, floorTexture);
        d->SetRenderState(RS_SPECULARENABLE, 0);
        d->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, static_cast<uint32_t>(floor.size()),
                                  static_cast<uint32_t>(floorIndices.size() / 3), floorIndices.data(), FMT_INDEX32,
                                  floor.data(), sizeof(Vertex));
        // The cube's shadow, flattened onto the floor from the spot light,
        // marks the stencil only; a quad then darkens what it marked, once.
        const Matrix cubeWorld = Spin(t, t * 0.6f, {0, 1.3f, 0});
        // Cube vertices are first placed in the world, then pushed along the light's rays onto y =
        // 0.
        d->SetTransform(TS_WORLD, Multiply(cubeWorld, ShadowOnFloor(spot)));
        d->SetRenderState(RS_STENCILENABLE, 1);
        // Every shadow pixel that passes the depth test writes 1 into the stencil.
        d->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
        d->SetRenderState(RS_STENCILPASS, STENCILOP_REPLACE);
        d->SetRenderState(RS_STENCILREF, 1);
        // Colour and depth writes are off, so this pass changes only the stencil, not the floor's
        // picture or depth.
        d->SetRenderState(RS_COLORWRITEENABLE, 0);
        d->SetRenderState(RS_ZWRITEENABLE, 0);
        // The negative bias pulls the flattened cube slightly toward the viewer so it wins the
        // depth test against the floor it lies on.
        d->SetRenderState(RS_DEPTHBIAS, Bits(-0.0005f));
        // Flattening collapses the cube and scrambles its winding, so nothing is culled and every
        // covered pixel gets marked.
        d->SetRenderState(RS_CULLMODE, CULL_NONE);
        d->DrawPrimitiveUP(PT_TRIANGLELIST, 12, cube.data(), sizeof(Vertex));
        d->SetRenderState(RS_DEPTHBIAS, 0);
        d->SetRenderState(RS_CULLMODE, CULL_CCW);
        d->SetRenderState(RS_COLORWRITEENABLE, 0xF);
        // Draws only where the stencil holds 1, and KEEP leaves it at 1. Overlapping shadow
        // triangles therefore darken each pixel once, not twice.
        d->SetRenderState(RS_STENCILFUNC, CMP_EQUAL);
        d->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
        // Depth testing is off so the screen-wide quad at depth 0 is never rejected.
        d->SetRenderState(RS_ZENABLE, 0);
        d->SetRenderState(RS_ALPHABLENDENABLE, 1);
        d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        d->SetRenderState(RS_FOGENABLE, 0);
        d->SetTexture(0, nullptr);
        struct Q { float x, y, z, rhw; uint32_t c; float u, v; };
        // The quad's diffuse alpha controls how much the blend darkens. Its corners cover the
        // whole 640 x 480 target.
        const Q shade[4] = {{-0.5f, -0.5f, 0, 1, 0x80000010, 0, 0}, {639.5f, -0.5f, 0, 1, 0x80000010, 0, 0},
                            {-0.5f, 479.5f, 0, 1, 0x80000010, 0, 0}, {639.5f, 479.5f, 0, 1, 0x80000010, 0, 0}};
        d->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
        // No texture is bound, so alpha must come from the diffuse colour.
        d->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
        d->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
        d->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, shade, sizeof(Q));
        // Puts the alpha argument back to the texture for later draws.
        d->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
        // Restores the state the cube needs and that the next frame's floor expects.
        d->SetFVF(kFvf);
        d->SetRenderState(RS_ALPHABLENDENABLE, 0);
        d->SetRenderState(RS_STENCILENABLE, 0);
        d->SetRenderState(RS_ZENABLE, 1);
        d->SetRenderState(RS_ZWRITEENABLE, 1);
        d->SetRenderState(RS_FOGENABLE, 1);
        // The cube itself.
        d->SetTransform(TS_WORLD, cubeWorld);
        d->SetTexture(0, cubeTexture);
        d->SetRenderState(RS_SPECULARENABLE, 1);
        d->DrawPrimitiveUP(PT_TRIANGLELIST, 12, cube.data(), sizeof(Vertex));
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr);
    }
    int status = 0;
    if (picture) {
        Surface* back = nullptr;
        // The back buffer still holds the last frame presented.
        d->GetBackBuffer(0, &back);
        // A failed save makes the program return 1.
        if (codec::SaveSurfaceToFile(picture, codec::FileFormat::kPng, back, nullptr) != kOk) status = 1;
        else std::printf("saved %s\n", picture);
        back->Release();
    }
    floorTexture->Release();
    cubeTexture->Release();
    d->Release();
    d3d->Release();
    // The window is released after the device that draws into it.
    window.reset();
    return status;
}
