// The device in three dimensions, at 640 x 480, with 1 and 2 rasterising
// threads: 1,000 lit cubes (one draw each, a directional and a point light,
// moving every frame), one lit, textured sphere of 100,000 triangles
// (bilinear, mipmapped, z-tested), and the fill rate of full-screen
// textured, z-tested, bilinear quads.
//
//   bench_device3d [cubes|sphere|fill] [--threads N]

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/bench_util.hpp"
#include "platform/gfx/device.hpp"
#include "platform/window/window.hpp"

using namespace orvel;
using namespace orvel::gfx;

namespace {

Matrix Identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Left-handed perspective for row vectors. m[2][3] = 1 copies view z into w, and after the divide,
// depth runs from 0 at zn to 1 at zf. With zn 1 and zf 200, z = 1 gives (200/199 - 200/199) / 1 =
// 0.
Matrix Perspective(float fovY, float aspect, float zn, float zf) {
    Matrix m{};
    // ys is the cotangent of half the vertical field of view. Dividing by the aspect keeps pixels
    // square: at 640/480, xs = ys * 0.75.
    const float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
    m.m[0][0] = xs;
    m.m[1][1] = ys;
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -zn * zf / (zf - zn);
    return m;
}

// Rotation about y then x, then a translation.
Matrix Placement(float ax, float ay, float x, float y, float z) {
    // The upper 3x3 below is the product Rx * Ry written out by hand, and the last row holds the
    // translation.
    const float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
    Matrix m = Identity();
    m.m[0][0] = cy;      m.m[0][1] = 0;   m.m[0][2] = -sy;
    m.m[1][0] = sx * sy; m.m[1][1] = cx;  m.m[1][2] = sx * cy;
    m.m[2][0] = cx * sy; m.m[2][1] = -sx; m.m[2][2] = cx * cy;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Matches kFvf: position, normal and one texture pair, with the struct size used as the stream
// stride.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t kFvf = FVF_XYZ | FVF_NORMAL | FVF_TEX1;

template <typename T>
VertexBuffer* MakeVertices(Device* d, const std::vector<T>& v) {
    VertexBuffer* vb = nullptr;
    // The format is fixed to kFvf, so T must have the Vertex layout whatever type is passed.
    d->CreateVertexBuffer(static_cast<uint32_t>(v.size() * sizeof(T)), 0, kFvf, POOL_MANAGED, &vb);
    void* p;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v.data(), v.size() * sizeof(T));
    return vb;
}

IndexBuffer* MakeIndices(Device* d, const std::vector<uint32_t>& idx) {
    IndexBuffer* ib = nullptr;
    // Four bytes per index, matching FMT_INDEX32.
    d->CreateIndexBuffer(static_cast<uint32_t>(idx.size() * 4), 0, FMT_INDEX32, POOL_MANAGED, &ib);
    void* p;
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, idx.data(), idx.size() * 4);
    return ib;
}

Texture* Checker(Device* d) {
    Texture* t = nullptr;
    d->CreateTexture(256, 256, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
    // Fills every mip level the texture was created with.
    for (uint32_t l = 0; l < t->LevelCount(); ++l) {
        LockedRect r;
        t->LockRect(l, &r, nullptr, 0);
        const uint32_t w = t->Level(l)->Width(), h = t->Level(l)->Height();
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] =
                    (((x << l) / 32 + (y << l) / 32) & 1) ? 0xFFE0E0E0 : 0xFF4060A0;
        t->UnlockRect(l);
    }
    return t;
}

void Bilinear(Device* d) {
    d->SetSamplerState(0, SAMP_MINFILTER, FILTER_LINEAR);
    d->SetSamplerState(0, SAMP_MAGFILTER, FILTER_LINEAR);
    d->SetSamplerState(0, SAMP_MIPFILTER, FILTER_POINT);   // bilinear within the nearest level
}

void Lights(Device* d) {
    Light sun{};
    // A directional and a point light, so each lit vertex pays for both a plain and an attenuated
    // term.
    sun.type = LIGHT_DIRECTIONAL;
    sun.diffuse = {0.8f, 0.8f, 0.7f, 1};
    sun.direction = {0.3f, -0.8f, 0.5f};
    d->SetLight(0, sun);
    d->LightEnable(0, true);
    Light lamp{};
    lamp.type = LIGHT_POINT;
    lamp.diffuse = {0.6f, 0.5f, 0.3f, 1};
    lamp.position = {0, 5, 10};
    lamp.range = 100;
    // Linear distance falloff for the point light.
    lamp.attenuation1 = 0.1f;
    d->SetLight(1, lamp);
    d->LightEnable(1, true);
    Material m{};
    m.diffuse = m.ambient = {1, 1, 1, 1};
    d->SetMaterial(m);
    d->SetRenderState(RS_AMBIENT, 0xFF202020);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Selection want(argc, argv);
    // Headless backend: no window is opened, so only rendering work is measured.
    platform::RequestBackend("headless");
    Direct3D* d3d = CreateDirect3D(32);
    PresentParameters pp{};
    pp.backBufferWidth = 640;
    pp.backBufferHeight = 480;
    pp.backBufferFormat = FMT_X8R8G8B8;
    pp.windowed = 1;
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = FMT_D24S8;
    Device* d = nullptr;
    // If the device cannot be created, the benchmark exits with status 1 before any figures are
    // printed.
    if (d3d->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VP, &pp, &d) != kOk) return 1;
    // The projection is set once; each measurement changes only the world transform.
    d->SetTransform(TS_PROJECTION, Perspective(0.8f, 640.0f / 480.0f, 1.0f, 200.0f));
    d->SetRenderState(RS_ZENABLE, 1);
    Lights(d);

    std::vector<uint32_t> threadCounts = {1, 2};
    // --threads N anywhere after the name replaces the pair with that single count.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--threads") == 0) threadCounts = {static_cast<uint32_t>(std::atoi(argv[i + 1]))};

    // A unit cube: 24 vertices (a normal per face), 36 indices.
    std::vector<Vertex> cube;
    std::vector<uint32_t> cubeIndices;
    const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f) {
        const float* N = n[f];
        // Two axes across the face.
        const float a[3] = {N[1] != 0 ? 1.0f : 0.0f, N[1] != 0 ? 0.0f : 1.0f, 0.0f};
        // b = N × a, the second axis across the face. For N = (0, 0, -1) and a = (0, 1, 0), this
        // gives b = (1, 0, 0).
        const float b[3] = {N[1] * a[2] - N[2] * a[1], N[2] * a[0] - N[0] * a[2], N[0] * a[1] - N[1] * a[0]};
        const uint32_t base = static_cast<uint32_t>(cube.size());
        for (int k = 0; k < 4; ++k) {
            // Bit 0 of k picks the side along a and bit 1 the side along b, so corners 0..3 are
            // (-,-), (+,-), (-,+), (+,+), and u, v run 0..1.
            const float s = (k & 1) ? 0.5f : -0.5f, t = (k & 2) ? 0.5f : -0.5f;
            cube.push_back({N[0] * 0.5f + a[0] * s + b[0] * t, N[1] * 0.5f + a[1] * s + b[1] * t,
                            N[2] * 0.5f + a[2] * s + b[2] * t, N[0], N[1], N[2], s + 0.5f, t + 0.5f});
        }
        // Two triangles per face, 0-1-2 and 2-1-3, sharing the 1-2 diagonal.
        for (uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) cubeIndices.push_back(base + i);
    }
    Texture* checker = Checker(d);

    for (uint32_t threads : threadCounts) {
        d->SetThreadCount(threads);
        std::printf("-- %u rasterising thread%s\n", threads, threads == 1 ? "" : "s");
        if (want("cubes")) {
            VertexBuffer* vb = MakeVertices(d, cube);
            IndexBuffer* ib = MakeIndices(d, cubeIndices);
            d->SetFVF(kFvf);
            d->SetStreamSource(0, vb, 0, sizeof(Vertex));
            d->SetIndices(ib);
            d->SetTexture(0, nullptr);
            // Back faces are culled, so only part of each cube reaches the rasteriser, while the
            // printed figure counts all 12 triangles.
            d->SetRenderState(RS_CULLMODE, CULL_CCW);
            int frame = 0;
            // Each call draws one whole frame of 1,000 cubes, so calls per second times 12,000
            // gives triangles per second.
            const double frames = bench::Rate([&] {
                d->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
                for (int c = 0; c < 1000; ++c) {
                    // Adding c gives each cube its own phase, and frame changes every world matrix
                    // from one frame to the next.
                    const float t = frame * 0.02f + c;
                    // Lays the cubes on a 40 x 25 grid, 1.6 apart, around the origin. For example,
                    // c = 41 gives x = (1 - 20) * 1.6 = -30.4, y = (1 - 12) * 1.6 = -17.6 and z =
                    // 40 + 41 % 7 = 46.
                    d->SetTransform(TS_WORLD, Placement(t, t * 0.7f, static_cast<float>(c % 40 - 20) * 1.6f,
                                                        static_cast<float>(c / 40 % 25 - 12) * 1.6f, 40.0f + (c % 7)));
                    // 24 vertices from base 0, and 12 triangles starting at index 0.
                    d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 24, 0, 12);
                }
                ++frame;
            }, 2.0);
            // The target is printed only for the two-thread run.
            bench::Print("lit cubes: triangles per second", frames * 12000, "triangles/s", threads == 2 ? 6e6 : 0);
            d->SetStreamSource(0, nullptr, 0, 0);
            d->SetIndices(nullptr);
            vb->Release();
            ib->Release();
        }
        if (want("sphere")) {
            // 100,000 triangles: 250 rings of 200 segments.
            const int rings = 250, segments = 200;
            std::vector<Vertex> v;
            std::vector<uint32_t> idx;
            for (int r = 0; r <= rings; ++r)
                for (int s = 0; s <= segments; ++s) {
                    // th runs 0..pi from pole to pole and ph runs 0..2pi around. The extra s =
                    // segments column repeats s = 0 so u can reach 4 at the seam without jumping
                    // back.
                    const float th = 3.14159265f * r / rings, ph = 2 * 3.14159265f * s / segments;
                    const float x = std::sin(th) * std::cos(ph), y = std::cos(th), z = std::sin(th) * std::sin(ph);
                    // On a unit sphere the position is also the unit normal. u repeats the texture
                    // 4 times around and v twice from pole to pole.
                    v.push_back({x, y, z, x, y, z, 4.0f * s / segments, 2.0f * r / rings});
                }
            for (int r = 0; r < rings; ++r)
                for (int s = 0; s < segments; ++s) {
                    // a and b are the same segment on neighbouring rings; each ring row is
                    // segments + 1 wide because of the seam column.
                    const uint32_t a = r * (segments + 1) + s, b = a + segments + 1;
                    // Two triangles per cell: 250 * 200 * 2 = 100,000.
                    for (uint32_t i : {a, b, a + 1, a + 1, b, b + 1}) idx.push_back(i);
                }
            VertexBuffer* vb = MakeVertices(d, v);
            IndexBuffer* ib = MakeIndices(d, idx);
            d->SetFVF(kFvf);
            d->SetStreamSource(0, vb, 0, sizeof(Vertex));
            d->SetIndices(ib);
            d->SetTexture(0, checker);
            Bilinear(d);
            d->SetRenderState(RS_CULLMODE, CULL_NONE);   // every triangle reaches the rasteriser
            int frame = 0;
            const double frames = bench::Rate([&] {
                d->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
                d->SetTransform(TS_WORLD, Placement(0.3f, frame * 0.05f, 0, 0, 3.2f));
                // 251 * 201 = 50,451 vertices.
                d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, static_cast<uint32_t>(v.size()), 0, rings * segments * 2);
                ++frame;
            }, 3.0);
            bench::Print("textured sphere: triangles per second", frames * rings * segments * 2, "triangles/s",
                         threads == 2 ? 15e6 : 0);
            d->SetStreamSource(0, nullptr, 0, 0);
            d->SetIndices(nullptr);
            vb->Release();
            ib->Release();
        }
        if (want("fill")) {
            // Full-screen quads one behind the other (nearest first would
            // fail the z test; these pass it), textured and bilinear.
            struct Q { float x, y, z, rhw; uint32_t c; float u, v; };
            // XYZRHW vertices are already in screen pixels, so the transform stage is not involved
            // in this fill test.
            d->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
            d->SetTexture(0, checker);
            Bilinear(d);
            d->SetRenderState(RS_CULLMODE, CULL_NONE);
            d->SetRenderState(RS_LIGHTING, 0);
            d->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
            d->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
            d->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
            int k = 0;
            const double quads = bench::Rate([&] {
                // The depth buffer is cleared once every 16 quads. In between, z falls by 0.05 per
                // quad, from 0.9 down to 0.15, so each quad is nearer than the last and passes.
                if (k % 16 == 0) d->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0);
                const float z = 0.9f - 0.05f * (k % 16), rhw = 1.0f / (1.0f + k % 16);
                // Corners at -0.5 and 639.5 / 479.5 line the quad's edges up with pixel edges, so
                // the two triangles cover the 640 x 480 target.
                const Q q[4] = {{-0.5f, -0.5f, z, rhw, 0xFFFFFFFF, 0, 0}, {639.5f, -0.5f, z, rhw, 0xFFFFFFFF, 2.3f, 0},
                                {-0.5f, 479.5f, z, rhw, 0xFFFFFFFF, 0, 1.7f}, {639.5f, 479.5f, z, rhw, 0xFFFFFFFF, 2.3f, 1.7f}};
                d->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, q, sizeof(Q));
                ++k;
            }, 2.0);
            // Each call fills the full screen, so quads per second times 307,200 gives pixels per
            // second.
            bench::Print("textured z-tested bilinear fill: pixels per second", quads * 640 * 480, "pixels/s",
                         threads == 2 ? 150e6 : 0);
            // Lighting goes back on for the next thread count's cubes and sphere.
            d->SetRenderState(RS_LIGHTING, 1);
        }
    }
    checker->Release();
    d->Release();
    d3d->Release();
    return 0;
}
