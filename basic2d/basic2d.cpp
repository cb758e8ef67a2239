// Orvel basic 2D — immediate drawing on the current drawing surface.
//
// Two ways to the surface: through the device (ClearScreen and Box clear
// rectangles, Line and GradientBox draw pre-transformed vertices) and
// through a CPU lock (Dot, Circle, Ellipse, PixelColour and pixel access).
// Nothing here raises an error: a missing device, surface or lock makes a
// command do nothing.
//
// Bytes per pixel are taken from the surface when it is locked, so a bitmap
// whose format differs from the back buffer's is written in its own format.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic2d/basic2d.hpp"
#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "platform/gfx/device.hpp"

#include <orvel/basic2d.hpp>

namespace orvel::basic2d {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
namespace {

struct LineVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};
static_assert(sizeof(LineVertex) == 20);

using GradientVertex = gfx::TexturedVertex;

constexpr uint32_t kLineFvf = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE;
constexpr uint32_t kGradientFvf = gfx::kTexturedVertexFvf;

struct Basic2DState {
    CoreData* core = nullptr;              // the core data record
    ErrorRecord* errors = nullptr;         // kept; this library raises no errors
    gfx::Device* device = nullptr;         // the display device
    gfx::VertexBuffer* lineBuffer = nullptr;   // two line vertices, reused by every Line
    uint64_t lineStates = 0;                    // the device's state serial after Line set its states
    int bytesPerPixel = 0;                 // of the surface being drawn on
    bool locked = false;                   // this library holds a lock
    bool lockHeld = false;                 // ... with a reference to the surface
    gfx::Surface* lockedSurface = nullptr; // the surface the lock was taken on
    int lockedPitch = 0;                   // bytes per row
    uint8_t* lockedPixels = nullptr;       // first byte of the locked surface
    int lockedWidth = 0, lockedHeight = 0;
};

Basic2DState S;

// Lock the current drawing surface (nothing when already locked). A lock
// kept between commands (LockPixels) holds a reference to the surface; one
// taken and given back inside a single command (a Dot) need not.
void LockSurface(bool held) {
    if (S.locked || !S.core) return;
    gfx::Surface* s = S.core->drawSurface;
    if (!s) return;
    gfx::LockedRect lr;
    if (s->LockRect(&lr, nullptr, 0) != gfx::kOk) return;
    if (held) s->AddRef();
    S.lockHeld = held;
    S.lockedSurface = s;
    S.lockedPitch = lr.pitch;
    S.lockedPixels = static_cast<uint8_t*>(lr.bits);
    S.lockedWidth = static_cast<int>(s->Width());
    S.lockedHeight = static_cast<int>(s->Height());
    S.bytesPerPixel = static_cast<int>(s->BytesPerPixel());
    S.locked = true;
}

void Lock() { LockSurface(true); }

void Unlock() {
    if (!S.locked) return;
    S.lockedSurface->UnlockRect();
    if (S.lockHeld) S.lockedSurface->Release();
    S.lockedSurface = nullptr;
    S.locked = false;
}

// The shared write step of Dot, Circle and Ellipse.
inline void WritePixel(int x, int y, uint32_t colour) {
    if (!S.locked || x < 0 || y < 0) return;
    if (S.core->currentBitmap == 0 && (x >= S.core->displayWidth || y >= S.core->displayHeight)) return;
    if (x >= S.lockedWidth || y >= S.lockedHeight) return;
    uint8_t* row = S.lockedPixels + static_cast<size_t>(y) * S.lockedPitch;
    if (S.bytesPerPixel == 4) {
        reinterpret_cast<uint32_t*>(row)[x] = colour;
    } else if (S.bytesPerPixel == 2) {
        uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
}

inline uint32_t ReadRaw(int x, int y) {
    if (!S.locked || x < 0 || y < 0) return 0;
    if (S.core->currentBitmap == 0 && (x >= S.core->displayWidth || y >= S.core->displayHeight)) return 0;
    if (x >= S.lockedWidth || y >= S.lockedHeight) return 0;
    const uint8_t* row = S.lockedPixels + static_cast<size_t>(y) * S.lockedPitch;
    if (S.bytesPerPixel == 4) return reinterpret_cast<const uint32_t*>(row)[x];
    if (S.bytesPerPixel == 2) return reinterpret_cast<const uint16_t*>(row)[x];
    return 0;
}

// A dot with no lock held: lock, write, unlock. Out of line, so that a dot
// under LockPixels pays nothing for it.
__attribute__((noinline)) void DotUnlocked(int x, int y, uint32_t colour) {
    LockSurface(false);
    WritePixel(x, y, colour);
    Unlock();
}

// Points of Circle and Ellipse: first dropped when negative or beyond the
// locked size, then the write step.
inline void Plot(int x, int y) {
    if (x < 0 || y < 0 || x > S.lockedWidth || y > S.lockedHeight) return;
    WritePixel(x, y, S.core->inkForeground);
}

// Circle's outline under a lock that is held: the eight symmetric points of
// each step of the decision-value walk.
void PlotCircle(int x, int y, int radius) {
    auto eight = [&](int a, int b) {
        Plot(x + a, y + b); Plot(x - a, y + b);
        Plot(x + a, y - b); Plot(x - a, y - b);
        Plot(x + b, y + a); Plot(x - b, y + a);
        Plot(x + b, y - a); Plot(x - b, y - a);
    };
    int a = 0, b = radius;
    eight(a, b);
    if (radius <= 0) return;
    int d = 1 - radius;
    do {
        if (d < 0) {
            d += 2 * a;
        } else {
            d += 2 * (a - b);
            --b;
        }
        ++a;
        eight(a, b);
    } while (b > a);
}

bool CreateDeviceObjects() {
    S.device = display::GetDevice();
    if (!S.device) return false;
    S.device->CreateVertexBuffer(sizeof(LineVertex) * 2, gfx::USAGE_WRITEONLY, kLineFvf, gfx::POOL_DEFAULT,
                                 &S.lineBuffer);
    return true;
}

void ReleaseDeviceObjects() {
    if (S.lineBuffer) S.lineBuffer->Release();
    S.lineBuffer = nullptr;
}

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
bool Constructor() {
    Unlock();
    S = Basic2DState{};
    CreateDeviceObjects();
    return true;
}

void Destructor() {
    Unlock();
    ReleaseDeviceObjects();
    if (S.core) S.core->basic2D = {};
    S = Basic2DState{};
}

void SetErrorHandler(ErrorRecord* record) { S.errors = record; }

void PassCoreData(CoreData* record) {
    S.core = record;
    record->basic2D = {&orvel::Dot, &orvel::Box, &orvel::Line, &orvel::Circle, &orvel::CopyArea, &Lock, &Unlock};
    RefreshBytesPerPixel();
}

void RefreshD3D(int mode) {
    if (mode == 0) {
        Unlock();
        ReleaseDeviceObjects();
    } else if (mode == 1) {
        CoreData* record = S.core;
        Constructor();
        if (record) PassCoreData(record);
    }
}

}  // namespace

int BytesPerPixelOf(uint32_t format) { return gfx::FormatBits(static_cast<gfx::Format>(format)) / 8; }

void RefreshBytesPerPixel() {
    S.bytesPerPixel = S.core && S.core->drawSurface ? BytesPerPixelOf(S.core->drawSurface->GetFormat()) : 0;
}

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, &RefreshD3D,
};

}  // namespace orvel::basic2d

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

using basic2d::S;

uint32_t RGB(int red, int green, int blue) {
    return 0xFF000000u | ((static_cast<uint32_t>(red) & 0xFF) << 16) | ((static_cast<uint32_t>(green) & 0xFF) << 8) |
           (static_cast<uint32_t>(blue) & 0xFF);
}
int RGBRed(uint32_t colour) { return static_cast<int>((colour >> 16) & 0xFF); }
int RGBGreen(uint32_t colour) { return static_cast<int>((colour >> 8) & 0xFF); }
int RGBBlue(uint32_t colour) { return static_cast<int>(colour & 0xFF); }

void ClearScreen(uint32_t colour) {
    if (!S.core) return;
    S.core->printX = S.core->printY = 0;
    if (S.device) S.device->Clear(0, nullptr, gfx::CLEAR_TARGET, colour, 0.0f, 0);
}

void SetInk(uint32_t foreground, uint32_t background) {
    if (!S.core) return;
    S.core->inkForeground = foreground;
    S.core->inkBackground = background;
}

void Box(int left, int top, int right, int bottom) {
    if (!S.device || !S.core) return;
    if (right <= left || bottom <= top) return;
    gfx::RectL r{left, top, right, bottom};
    S.device->Clear(1, &r, gfx::CLEAR_TARGET, S.core->inkForeground, 0.0f, 0);
}

void GradientBox(int left, int top, int right, int bottom, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
    using namespace gfx;
    if (!S.device) return;
    VertexBuffer* vb = nullptr;
    if (S.device->CreateVertexBuffer(sizeof(basic2d::GradientVertex) * 4, 0, basic2d::kGradientFvf, POOL_DEFAULT, &vb) != kOk)
        return;
    void* p = nullptr;
    if (vb->Lock(0, 0, &p, 0) == kOk) {
        auto* v = static_cast<basic2d::GradientVertex*>(p);
        float l = static_cast<float>(left), t = static_cast<float>(top), r = static_cast<float>(right),
              b = static_cast<float>(bottom);
        v[0] = {l, b, 10.0f, 1.0f, c1, 0, 0};
        v[1] = {l, t, 10.0f, 1.0f, c2, 0, 0};
        v[2] = {r, b, 10.0f, 1.0f, c3, 0, 0};
        v[3] = {r, t, 10.0f, 1.0f, c4, 0, 0};
        vb->Unlock();
    }
    Device* d = S.device;
    d->SetRenderState(RS_CULLMODE, CULL_NONE);
    d->SetRenderState(RS_FILLMODE, FILL_SOLID);
    d->SetRenderState(RS_ALPHABLENDENABLE, 1);
    d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    d->SetRenderState(RS_ZENABLE, 0);
    d->SetRenderState(RS_DITHERENABLE, 0);
    d->SetRenderState(RS_LIGHTING, 0);
    d->SetRenderState(RS_COLORVERTEX, 1);
    d->SetRenderState(RS_DIFFUSEMATERIALSOURCE, 1);
    d->SetRenderState(RS_SPECULARENABLE, 0);
    d->SetRenderState(RS_FOGENABLE, 0);
    d->SetRenderState(RS_ZWRITEENABLE, 0);
    d->SetRenderState(RS_MULTISAMPLEANTIALIAS, 0);
    d->SetVertexShader(nullptr);
    d->SetFVF(basic2d::kGradientFvf);
    d->SetStreamSource(0, vb, 0, sizeof(basic2d::GradientVertex));
    d->SetSamplerState(0, SAMP_ADDRESSU, ADDRESS_CLAMP);
    d->SetSamplerState(0, SAMP_ADDRESSV, ADDRESS_CLAMP);
    d->SetSamplerState(0, SAMP_MAGFILTER, FILTER_POINT);
    d->SetSamplerState(0, SAMP_MINFILTER, FILTER_POINT);
    d->SetSamplerState(0, SAMP_MIPFILTER, FILTER_NONE);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    d->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    d->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    d->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    d->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
    d->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

void Line(int x1, int y1, int x2, int y2) {
    using namespace gfx;
    if (!S.lineBuffer || !S.core) return;
    void* p = nullptr;
    if (S.lineBuffer->Lock(0, 0, &p, 0) != kOk) return;
    auto* v = static_cast<basic2d::LineVertex*>(p);
    const uint32_t ink = S.core->inkForeground;
    v[0] = {static_cast<float>(x1), static_cast<float>(y1), 0.0f, 1.0f, ink};
    v[1] = {static_cast<float>(x2), static_cast<float>(y2), 0.0f, 1.0f, ink};
    S.lineBuffer->Unlock();
    Device* d = S.device;
    // Lines drawn one after another find the states as the last one left
    // them: they are set only when something has changed the device since.
    if (d->StateSerial() != S.lineStates || d->Recording()) {
        d->SetTexture(0, nullptr);
        d->SetTexture(1, nullptr);
        d->SetVertexShader(nullptr);
        d->SetFVF(basic2d::kLineFvf);
        d->SetRenderState(RS_FOGENABLE, 0);
        d->SetRenderState(RS_ALPHABLENDENABLE, 0);
        d->SetRenderState(RS_ALPHATESTENABLE, 0);
        S.lineStates = d->StateSerial();
    }
    // The stream source moves no serial: it is compared as it stands.
    const DeviceState& now = d->State();
    if (now.streams[0].buffer != S.lineBuffer || now.streams[0].offset != 0 ||
        now.streams[0].stride != sizeof(basic2d::LineVertex) ||
        d->Recording())
        d->SetStreamSource(0, S.lineBuffer, 0, sizeof(basic2d::LineVertex));
    d->DrawPrimitive(PT_LINELIST, 0, 1);
}

void Dot(int x, int y) {
    // The common case first: under LockPixels, on a 32-bit surface, inside.
    if (S.locked && S.bytesPerPixel == 4) {
        const CoreData* c = S.core;
        const int w = c->currentBitmap == 0 ? std::min(c->displayWidth, S.lockedWidth) : S.lockedWidth;
        const int h = c->currentBitmap == 0 ? std::min(c->displayHeight, S.lockedHeight) : S.lockedHeight;
        if (static_cast<unsigned>(x) < static_cast<unsigned>(w) && static_cast<unsigned>(y) < static_cast<unsigned>(h)) {
            reinterpret_cast<uint32_t*>(S.lockedPixels + static_cast<size_t>(y) * S.lockedPitch)[x] = c->inkForeground;
            return;
        }
    }
    if (!S.core || x < 0 || y < 0) return;
    if (S.core->currentBitmap == 0 && (x > S.core->displayWidth || y > S.core->displayHeight)) return;
    if (S.locked) {
        basic2d::WritePixel(x, y, S.core->inkForeground);
        return;
    }
    basic2d::DotUnlocked(x, y, S.core->inkForeground);
}

void Dot(int x, int y, uint32_t colour) {
    if (!S.core) return;
    if (S.locked) {
        basic2d::WritePixel(x, y, colour);
        return;
    }
    basic2d::DotUnlocked(x, y, colour);
}

void Circle(int x, int y, int radius) {
    if (!S.core) return;
    basic2d::Lock();
    if (S.locked) basic2d::PlotCircle(x, y, radius);
    basic2d::Unlock();
}

// The outline walks from target to target around the first quarter one pixel
// at a time, so no pixel is skipped. Targets are rounded, so the walk reaches
// both radii; a round ellipse is plotted as Circle plots it, so the two match.
void Ellipse(int x, int y, int xRadius, int yRadius) {
    if (!S.core) return;
    basic2d::Lock();
    if (S.locked && xRadius == yRadius) {
        basic2d::PlotCircle(x, y, xRadius);
    } else if (S.locked) {
        int p = 0, q = yRadius;
        basic2d::Plot(x, y + q);   // the ends of the vertical axis, which the walk leaves
        basic2d::Plot(x, y - q);
        for (double t = 0.0; t < 2.0; t += 0.001) {
            int tx = static_cast<int>(std::lround(std::sin(t) * xRadius));
            int ty = static_cast<int>(std::lround(std::cos(t) * yRadius));
            while (p != tx || q != ty) {
                if (p != tx) p += tx > p ? 1 : -1;
                if (q != ty) q += ty > q ? 1 : -1;
                basic2d::Plot(x + p, y + q);
                basic2d::Plot(x + p, y - q);
                basic2d::Plot(x - p, y - q);
                basic2d::Plot(x - p, y + q);
            }
        }
    }
    basic2d::Unlock();
}

uint32_t PixelColour(int x, int y) {
    if (!S.core) return 0;
    const bool wasLocked = S.locked;
    if (!wasLocked) basic2d::Lock();
    uint32_t raw = basic2d::ReadRaw(x, y);
    int bpp = S.bytesPerPixel;
    if (!wasLocked) basic2d::Unlock();
    if (bpp == 4) return raw;
    if (bpp == 2) {
        auto channel = [](uint32_t v, float scale) {
            int c = static_cast<int>(static_cast<float>(v) * scale);
            return static_cast<uint32_t>(c > 255 ? 255 : c);
        };
        uint32_t r = channel((raw >> 11) & 31, 8.3f), g = channel((raw >> 5) & 63, 4.1f), b = channel(raw & 31, 8.3f);
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    return 0;
}

void CopyArea(int destX, int destY, int width, int height, int sourceX, int sourceY) {
    using namespace gfx;
    if (!S.core || !S.core->drawSurface) return;
    Surface* surface = S.core->drawSurface;
    const int64_t W = surface->Width(), H = surface->Height();
    // Clip the two rectangles together: a part cut off either one, on any
    // side, is cut off both.
    int64_t sx = sourceX, sy = sourceY, dx = destX, dy = destY, w = width, h = height;
    const int64_t cutLeft = std::max({int64_t{0}, -sx, -dx}), cutTop = std::max({int64_t{0}, -sy, -dy});
    sx += cutLeft, dx += cutLeft, w -= cutLeft;
    sy += cutTop, dy += cutTop, h -= cutTop;
    w = std::min({w, W - sx, W - dx});
    h = std::min({h, H - sy, H - dy});
    if (w <= 0 || h <= 0) return;
    auto rect = [](int64_t x, int64_t y, int64_t rw, int64_t rh) {
        return RectL{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + rw),
                     static_cast<int32_t>(y + rh)};
    };
    const RectL src = rect(sx, sy, w, h), dst = rect(dx, dy, w, h);
    if (!S.device) return;
    Surface* temp = nullptr;
    if (S.device->CreateRenderTarget(static_cast<uint32_t>(W), static_cast<uint32_t>(H), surface->GetFormat(), 0, 0,
                                     true, &temp) != kOk)
        return;
    S.device->StretchRect(surface, nullptr, temp, nullptr, FILTER_NONE);
    S.device->StretchRect(temp, &src, surface, &dst, FILTER_NONE);
    temp->Release();
}

void LockPixels() { basic2d::Lock(); }
void UnlockPixels() { basic2d::Unlock(); }
void* GetPixelsPointer() { return S.lockedPixels; }
int GetPixelsPitch() { return S.lockedPitch; }

}  // namespace orvel
