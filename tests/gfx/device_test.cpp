// The software device: coverage rules of triangles, clears and copies,
// state blocks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/device.hpp"
#include "platform/window/window.hpp"

namespace orvel::gfx {
namespace {

struct Vertex {
    float x, y, z, rhw;
    uint32_t colour;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RequestBackend("headless");
        d3d_ = CreateDirect3D(32);
        PresentParameters pp{};
        pp.backBufferWidth = 64;
        pp.backBufferHeight = 64;
        pp.backBufferFormat = FMT_X8R8G8B8;
        pp.windowed = 1;
        ASSERT_EQ(d3d_->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VP, &pp, &device_), kOk);
        device_->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
        device_->SetRenderState(RS_CULLMODE, CULL_NONE);
        device_->SetRenderState(RS_ZENABLE, 0);
        // Additive blending: a pixel drawn twice shows twice the colour.
        device_->SetRenderState(RS_ALPHABLENDENABLE, 1);
        device_->SetRenderState(RS_SRCBLEND, BLEND_ONE);
        device_->SetRenderState(RS_DESTBLEND, BLEND_ONE);
        device_->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device_->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        device_->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
        device_->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
        device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }
    void TearDown() override {
        device_->Release();
        d3d_->Release();
    }
    uint32_t Pixel(int x, int y) {
        Surface* bb = device_->CurrentRenderTarget();
        return reinterpret_cast<const uint32_t*>(bb->Row(y))[x] & 0xFFFFFF;
    }
    // The back buffer's 64 x 64 pixels as stored.
    std::vector<uint32_t> Screen() {
        Surface* bb = device_->CurrentRenderTarget();
        std::vector<uint32_t> pixels(64 * 64);
        for (int y = 0; y < 64; ++y) std::memcpy(&pixels[y * 64], bb->Row(y), 64 * 4);
        return pixels;
    }
    void Triangles(const std::vector<Vertex>& v) {
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, static_cast<uint32_t>(v.size() / 3), v.data(), sizeof(Vertex)), kOk);
    }
    Direct3D* d3d_ = nullptr;
    Device* device_ = nullptr;
};

TEST_F(DeviceTest, SharedEdgesAreCoveredExactlyOnce) {
    // A fan of triangles around a centre off the pixel grid, and a quad split
    // along its diagonal: every covered pixel is drawn once.
    const uint32_t c = 0xFF202020;
    std::vector<Vertex> v;
    const float cx = 31.3f, cy = 30.7f;
    const int n = 13;
    for (int i = 0; i < n; ++i) {
        float a0 = 2.0f * 3.14159265f * i / n, a1 = 2.0f * 3.14159265f * (i + 1) / n;
        v.push_back({cx, cy, 0, 1, c});
        v.push_back({cx + 25 * std::cos(a0), cy + 25 * std::sin(a0), 0, 1, c});
        v.push_back({cx + 25 * std::cos(a1), cy + 25 * std::sin(a1), 0, 1, c});
    }
    Triangles(v);
    int covered = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t p = Pixel(x, y);
            ASSERT_TRUE(p == 0 || p == 0x202020) << x << "," << y << " drawn more than once";
            covered += p != 0;
        }
    // The polygon's area, within its outline's pixels.
    const double area = 0.5 * n * 25 * 25 * std::sin(2 * 3.14159265 / n);
    EXPECT_NEAR(covered, area, 2 * 3.14159265 * 25);
}

TEST_F(DeviceTest, TopLeftRuleOnPixelCentres) {
    // A square from (2, 2) to (6, 6) in pixel-centre coordinates covers the
    // centres 2..5 in both directions: its top and left edges are in, its
    // bottom and right edges are out.
    const uint32_t c = 0xFF404040;
    Triangles({{2, 2, 0, 1, c}, {6, 2, 0, 1, c}, {2, 6, 0, 1, c}, {6, 2, 0, 1, c}, {6, 6, 0, 1, c}, {2, 6, 0, 1, c}});
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            EXPECT_EQ(Pixel(x, y), inside ? 0x404040u : 0u) << x << "," << y;
        }
}

// Two triangles that make a screen-aligned textured rectangle are drawn as
// one rectangle with four pixels at a time; the pixels must be those, and
// the colours exactly those, of the same triangles drawn one at a time.
TEST_F(DeviceTest, RectanglePairsDrawAsTheirTwoTriangles) {
    struct TexVertex {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    Texture* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex), kOk);
    LockedRect lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), kOk);
    // Alphas from 0 to 255 over twelve rows, then two transparent rows and
    // two opaque ones (whole groups of four that the drawing may skip or
    // copy); colours varied.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t alpha = y < 12 ? static_cast<uint32_t>((y * 16 + x) * 255 / 191) : y < 14 ? 0u : 255u;
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                (alpha << 24) | (static_cast<uint32_t>(x * 17) << 16) |
                (static_cast<uint32_t>(255 - y * 13) << 8) | static_cast<uint32_t>((x * y) & 0xFF);
        }
    tex->UnlockRect(0);
    device_->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
    device_->SetTexture(0, tex);
    device_->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device_->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    device_->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device_->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device_->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    device_->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    device_->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    device_->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    device_->SetSamplerState(0, SAMP_MAGFILTER, FILTER_POINT);
    device_->SetSamplerState(0, SAMP_MINFILTER, FILTER_POINT);
    struct Case {
        float left, top, width, height;
        uint32_t colour;
        float u0 = 0, u1 = 1, v1 = 1, v0 = 0;   // the texture coordinates across
        float rhwBottomRight = 1;
    };
    const Case cases[] = {
        {3.0f, 5.0f, 16.0f, 16.0f, 0xFFFFFFFF},    // texel for pixel
        {2.5f, 4.5f, 16.0f, 16.0f, 0xFFFFFFFF},    // edges on pixel centres
        {1.3f, 2.7f, 13.0f, 11.0f, 0xC0FF8040},    // fractional, scaled down, tinted
        {-6.2f, -3.9f, 40.0f, 24.0f, 0x80FFFFFF},  // scaled up, clipped at the top-left
        // Texel for pixel and narrower than 16 (glyphs): a group and one
        // more pixel; one group, tinted; ending at the texture's right edge.
        {4.0f, 6.0f, 9.0f, 16.0f, 0xFFFFFFFF, 0.0f, 9.0f / 16, 1.0f},
        {4.0f, 6.0f, 5.0f, 7.0f, 0xC0FF8040, 0.0f, 5.0f / 16, 7.0f / 16},
        {4.0f, 6.0f, 9.0f, 16.0f, 0xFFFFFFFF, 7.0f / 16, 1.0f, 1.0f},
        {4.0f, 6.0f, 9.0f, 16.0f, 0xFFFFFFFF, 0.0f, 9.0f / 16, 0.75f, -0.25f},   // top rows above the texture
        {3.0f, 5.0f, 16.0f, 16.0f, 0xFFFFFFFF, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f},  // in perspective: not a rectangle
    };
    Surface* bb = device_->CurrentRenderTarget();
    auto background = [&] {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                reinterpret_cast<uint32_t*>(bb->Row(y))[x] = 0x10000000u * static_cast<uint32_t>((x + y) & 15) |
                                                              static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 4);
    };
    for (const Case& c : cases) {
        const float l = c.left, t = c.top, r = c.left + c.width, b = c.top + c.height;
        const float u0 = c.u0, u1 = c.u1, v0 = c.v0, v1 = c.v1, w = c.rhwBottomRight;
        const TexVertex quad[6] = {{l, b, 0, 1, c.colour, u0, v1}, {l, t, 0, 1, c.colour, u0, v0}, {r, b, 0, w, c.colour, u1, v1},
                                   {r, t, 0, 1, c.colour, u1, v0}, {r, b, 0, w, c.colour, u1, v1}, {l, t, 0, 1, c.colour, u0, v0}};
        background();
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 2, quad, sizeof(TexVertex)), kOk);
        const std::vector<uint32_t> together = Screen();
        background();
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, sizeof(TexVertex)), kOk);
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad + 3, sizeof(TexVertex)), kOk);
        int differing = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                differing += together[y * 64 + x] != reinterpret_cast<const uint32_t*>(bb->Row(y))[x];
        EXPECT_EQ(differing, 0) << "rectangle at " << c.left << "," << c.top;
    }
    // Texel for pixel, opaque white: each pixel is its texel blended over the
    // background by the texel's alpha, every channel alike (alpha: a * a +
    // d * (1 - a), as any other blend of this state).
    auto mul = [](uint32_t a, uint32_t b) { uint32_t t = a * b + 128; return (t + (t >> 8)) >> 8; };
    const TexVertex quad[6] = {{3, 21, 0, 1, 0xFFFFFFFF, 0, 1}, {3, 5, 0, 1, 0xFFFFFFFF, 0, 0}, {19, 21, 0, 1, 0xFFFFFFFF, 1, 1},
                               {19, 5, 0, 1, 0xFFFFFFFF, 1, 0}, {19, 21, 0, 1, 0xFFFFFFFF, 1, 1}, {3, 5, 0, 1, 0xFFFFFFFF, 0, 0}};
    background();
    const std::vector<uint32_t> before = Screen();
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 2, quad, sizeof(TexVertex)), kOk);
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), kOk);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t t = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x];
            const uint32_t d = before[(y + 5) * 64 + x + 3], a = t >> 24;
            uint32_t want = 0;
            for (int shift = 0; shift < 24; shift += 8)
                want |= (mul((t >> shift) & 0xFF, a) + mul((d >> shift) & 0xFF, 255 - a)) << shift;
            want |= (mul(a, a) + mul(d >> 24, 255 - a)) << 24;
            wrong += reinterpret_cast<const uint32_t*>(bb->Row(y + 5))[x + 3] != want;
        }
    tex->UnlockRect(0);
    EXPECT_EQ(wrong, 0);
    device_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(DeviceTest, StateBlocksApplyOnlyWhatTheyRecorded) {
    device_->BeginStateBlock();
    device_->SetRenderState(RS_FOGENABLE, 1);
    StateBlock* block = nullptr;
    ASSERT_EQ(device_->EndStateBlock(&block), kOk);
    device_->SetRenderState(RS_FOGENABLE, 0);
    device_->SetRenderState(RS_LIGHTING, 0);
    Viewport vp{8, 8, 16, 16, 0, 1};
    ASSERT_EQ(device_->SetViewport(vp), kOk);
    block->Apply();
    uint32_t fog = 0, lighting = 1;
    device_->GetRenderState(RS_FOGENABLE, &fog);
    device_->GetRenderState(RS_LIGHTING, &lighting);
    EXPECT_EQ(fog, 1u);
    EXPECT_EQ(lighting, 0u);        // not recorded: untouched
    Viewport now;
    device_->GetViewport(&now);
    EXPECT_EQ(now.x, 8u);           // not recorded: untouched
    block->Release();
}

// Pairs of triangles that do not make one rectangle of one colour (or whose
// corners disagree) must draw as their two triangles, not as a rectangle.
TEST_F(DeviceTest, PairsThatAreNotRectanglesDrawAsTheirTriangles) {
    device_->SetRenderState(RS_ALPHABLENDENABLE, 0);
    const uint32_t r = 0xFFC00000, g = 0xFF00C000, b = 0xFF0000C0;
    struct Case {
        const char* what;
        Vertex v[6];
    };
    const Case cases[] = {
        {"a rectangle (drawn as one)", {{4, 4, 0, 1, r}, {20, 4, 0, 1, r}, {4, 20, 0, 1, r},
                                        {20, 4, 0, 1, r}, {20, 20, 0, 1, r}, {4, 20, 0, 1, r}}},
        {"a parallelogram", {{4, 4, 0, 1, r}, {20, 4, 0, 1, r}, {8, 20, 0, 1, r},
                             {20, 4, 0, 1, r}, {24, 20, 0, 1, r}, {8, 20, 0, 1, r}}},
        {"halves on different diagonals", {{4, 4, 0, 1, r}, {20, 4, 0, 1, r}, {4, 20, 0, 1, r},
                                           {20, 4, 0, 1, r}, {20, 20, 0, 1, r}, {4, 4, 0, 1, r}}},
        {"four corner colours", {{4, 4, 0, 1, r}, {20, 4, 0, 1, g}, {4, 20, 0, 1, b},
                                 {20, 4, 0, 1, g}, {20, 20, 0, 1, r}, {4, 20, 0, 1, b}}},
        {"a shared corner of two colours", {{4, 4, 0, 1, r}, {20, 4, 0, 1, r}, {4, 20, 0, 1, r},
                                            {20, 4, 0, 1, g}, {20, 20, 0, 1, r}, {4, 20, 0, 1, r}}},
        {"1/w differing", {{4, 4, 0, 1, r}, {20, 4, 0, 1, r}, {4, 20, 0, 1, r},
                           {20, 4, 0, 1, r}, {20, 20, 0, 0.5f, r}, {4, 20, 0, 1, r}}},
        {"a vertex inside the box", {{4, 4, 0, 1, r}, {20, 4, 0, 1, r}, {4, 20, 0, 1, r},
                                     {20, 4, 0, 1, r}, {12, 12, 0, 1, r}, {4, 20, 0, 1, r}}},
        {"a vertex off its corner", {{4, 4, 0, 1, r}, {20, 4, 0, 1, r}, {4, 20, 0, 1, r},
                                     {20, 4, 0, 1, r}, {20, 20, 0, 1, r}, {10, 20, 0, 1, r}}},
        {"two vertices of the second on one corner", {{4, 4, 0, 1, r}, {20, 4, 0, 1, r}, {4, 20, 0, 1, r},
                                                      {20, 4, 0, 1, r}, {20, 20, 0, 1, r}, {20, 20, 0, 1, r}}},
    };
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 2, c.v, sizeof(Vertex)), kOk);
        const std::vector<uint32_t> together = Screen();
        device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, c.v, sizeof(Vertex)), kOk);
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, c.v + 3, sizeof(Vertex)), kOk);
        EXPECT_EQ(together, Screen()) << c.what;
    }
}

// A draw reuses the pixel set-up of the draw before while no state
// changes: each kind of change between two draws must still be seen.
TEST_F(DeviceTest, EachDrawSeesEveryChangeMadeSinceTheLast) {
    auto square = [&](uint32_t colour) {
        const Vertex v[6] = {{0, 0, 0, 1, colour}, {4, 0, 0, 1, colour}, {0, 4, 0, 1, colour},
                             {4, 0, 0, 1, colour}, {4, 4, 0, 1, colour}, {0, 4, 0, 1, colour}};
        Triangles(std::vector<Vertex>(v, v + 6));
    };
    square(0x10);
    square(0x10);
    EXPECT_EQ(Pixel(1, 1), 0x20u);   // additive
    device_->SetRenderState(RS_DESTBLEND, BLEND_ZERO);
    square(0x10);
    EXPECT_EQ(Pixel(1, 1), 0x10u);   // a render state

    device_->BeginStateBlock();
    device_->SetRenderState(RS_DESTBLEND, BLEND_ONE);
    StateBlock* additive = nullptr;
    ASSERT_EQ(device_->EndStateBlock(&additive), kOk);
    device_->SetRenderState(RS_DESTBLEND, BLEND_ZERO);   // recording changed it too
    square(0x10);
    additive->Apply();
    square(0x10);
    EXPECT_EQ(Pixel(1, 1), 0x20u);   // a state block
    additive->Release();

    Viewport vp{2, 2, 8, 8, 0, 1};
    ASSERT_EQ(device_->SetViewport(vp), kOk);
    square(0x01);
    EXPECT_EQ(Pixel(1, 1), 0x20u);   // the viewport: outside now
    EXPECT_EQ(Pixel(2, 2), 0x21u);

    // The same texture bound, its texels changed under a lock.
    Texture* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, FMT_X8R8G8B8, POOL_MANAGED, &tex), kOk);
    auto setTexel = [&](uint32_t colour) {
        LockedRect lr;
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), kOk);
        *static_cast<uint32_t*>(lr.bits) = colour;
        tex->UnlockRect(0);
    };
    setTexel(0x00AA00);
    device_->SetRenderState(RS_DESTBLEND, BLEND_ZERO);
    device_->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
    device_->SetTexture(0, tex);
    device_->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    struct TexVertex {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    const TexVertex quad[4] = {{2, 2, 0, 1, 0, 0, 0}, {6, 2, 0, 1, 0, 1, 0}, {2, 6, 0, 1, 0, 0, 1}, {6, 6, 0, 1, 0, 1, 1}};
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex)), kOk);
    EXPECT_EQ(Pixel(3, 3), 0x00AA00u);
    setTexel(0x0000BB);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex)), kOk);
    EXPECT_EQ(Pixel(3, 3), 0x0000BBu);
    device_->SetTexture(0, nullptr);
    tex->Release();
}

// A primitive count whose vertices no array can hold (past 2^32) is refused,
// not wrapped round to a smaller count read from the caller's array.
TEST_F(DeviceTest, DrawingFromMemoryRefusesCountsPastTheVertexRange) {
    const Vertex v[3] = {{0, 0, 0, 1, 0xFF101010}, {4, 0, 0, 1, 0xFF101010}, {0, 4, 0, 1, 0xFF101010}};
    EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 0x60000000u, v, sizeof(Vertex)), kErrInvalidCall);
    EXPECT_EQ(device_->DrawPrimitiveUP(PT_LINELIST, 0x80000000u, v, sizeof(Vertex)), kErrInvalidCall);
    EXPECT_EQ(Pixel(1, 1), 0u);
    EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(Vertex)), kOk);
    EXPECT_EQ(Pixel(1, 1), 0x101010u);
}

// A draw asking for more vertices than its buffer holds, or an index past
// them, is refused and draws nothing: not even the triangles it holds.
TEST_F(DeviceTest, DrawingPastTheBufferDrawsNothing) {
    device_->SetRenderState(RS_ALPHABLENDENABLE, 0);
    const uint32_t c = 0xFF306090;
    const Vertex v[9] = {{4, 4, 0, 1, c},   {20, 4, 0, 1, c},  {4, 20, 0, 1, c},
                         {20, 4, 0, 1, c},  {20, 20, 0, 1, c}, {4, 20, 0, 1, c},
                         {30, 30, 0, 1, c}, {50, 30, 0, 1, c}, {30, 50, 0, 1, c}};
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof(v), 0, FVF_XYZRHW | FVF_DIFFUSE, POOL_DEFAULT, &vb), kOk);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), kOk);
    std::memcpy(p, v, sizeof(v));
    vb->Unlock();
    device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
    const std::vector<uint32_t> blank = Screen();
    EXPECT_EQ(device_->DrawPrimitive(PT_TRIANGLELIST, 0, 4), kErrInvalidCall);
    EXPECT_EQ(device_->DrawPrimitive(PT_TRIANGLELIST, 1, 3), kErrInvalidCall);
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(12, 0, FMT_INDEX16, POOL_DEFAULT, &ib), kOk);
    const uint16_t indices[6] = {0, 1, 2, 6, 7, 9};
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), kOk);
    std::memcpy(p, indices, sizeof(indices));
    device_->SetIndices(ib);
    EXPECT_EQ(device_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 10, 0, 2), kErrInvalidCall);
    EXPECT_EQ(device_->DrawIndexedPrimitive(PT_TRIANGLELIST, 7, 0, 9, 0, 1), kErrInvalidCall);   // 2 + 7: past the nine
    EXPECT_EQ(Screen(), blank);
    // What the buffers hold draws.
    EXPECT_EQ(device_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 9, 0, 1), kOk);
    EXPECT_EQ(device_->DrawPrimitive(PT_TRIANGLELIST, 0, 3), kOk);
    EXPECT_EQ(Pixel(35, 35), 0x306090u);
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

TEST_F(DeviceTest, ClearsAreClippedToTheViewportAndRectangles) {
    Viewport vp{10, 10, 20, 20, 0, 1};
    ASSERT_EQ(device_->SetViewport(vp), kOk);
    RectL r{0, 0, 15, 15};
    device_->Clear(1, &r, CLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    EXPECT_EQ(Pixel(9, 9), 0u);
    EXPECT_EQ(Pixel(10, 10), 0xFFFFFFu);
    EXPECT_EQ(Pixel(14, 14), 0xFFFFFFu);
    EXPECT_EQ(Pixel(15, 14), 0u);
    // A clear of the depth buffer without one is refused.
    EXPECT_EQ(device_->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0), kErrInvalidCall);
}

}  // namespace
}  // namespace orvel::gfx
