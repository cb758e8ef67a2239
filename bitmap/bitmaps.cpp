// Orvel bitmaps — numbered off-screen drawing surfaces: making them,
// selecting where drawing goes, copying between them, and mirroring,
// flipping, fading and blurring their pixels in place.
//
// Bitmaps take the screen's format, so basic 2D, text and image grabbing
// draw into them exactly as into the back buffer. The pixel operations work
// on 2- and 4-byte pixels under a lock; a surface that cannot be locked is
// left alone.

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.hpp"
#include "display/display.hpp"

#include <orvel/bitmap.hpp>

namespace orvel::bitmap {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr gfx::Format kDepthProbe[] = {gfx::FMT_D24S8, gfx::FMT_D16_LOCKABLE, gfx::FMT_D32, gfx::FMT_D15S1,
                                       gfx::FMT_D16,   gfx::FMT_D24X8,        gfx::FMT_D24X4S4};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
BitmapState S;

namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
void FreeRecord(BitmapRecord* r) {
    // Accepts null, so callers can pass the result of Remove straight in, as PassCoreData does.
    // The screen's entry at 0 holds no surfaces, so for it only the record is deleted.
    if (!r) return;
    if (r->surface) r->surface->Release();
    if (r->depthSurface) r->depthSurface->Release();
    delete r;
}

// Send drawing back to the screen (the device's target and the core's
// drawing surface).
void SelectScreen() {
    // Without a core record nothing changes. The device is switched only when there is both a
    // device and a screen surface, but the core's drawing surface and current number are reset to
    // the screen either way.
    if (!S.core) return;
    if (S.device && S.core->screenSurface) {
        S.device->SetRenderTarget(0, S.core->screenSurface);
        S.device->SetDepthStencilSurface(S.core->screenDepthSurface);
    }
    S.core->drawSurface = S.core->screenSurface;
    S.core->currentBitmap = 0;
}

// Drawing goes back to the screen first, so the device and the core stop pointing at surfaces that
// are about to be released. Every record is freed, entry 0 included; PassCoreData puts entry 0
// back.
void ReleaseAll() {
    if (S.core && S.core->currentBitmap != 0) SelectScreen();
    S.bitmaps.ForEach([](int32_t, BitmapRecord* r) { FreeRecord(r); });
    S.bitmaps.Clear();
}

// Range (1001) and existence (1002) checks; 0 is the screen's entry.
BitmapRecord* Checked(int bitmap) {
    // Only the upper bound is checked. A negative number reaches Find and gets 1002 unless such an
    // entry exists. Number 0 passes whenever the screen's entry is present.
    if (bitmap > kMaxNumber) {
        core::SetError(1001);
        return nullptr;
    }
    BitmapRecord* r = S.bitmaps.Find(bitmap);
    if (!r) core::SetError(1002);
    return r;
}

// Tries kDepthProbe in order and takes the first format the factory accepts both as a
// depth-stencil for the screen format and as a match for a target of that format. It returns
// FMT_UNKNOWN if none fits or there is no factory, and MakeBitmap then makes targets without depth
// surfaces.
gfx::Format ProbeDepthFormat() {
    if (!S.d3d) return gfx::FMT_UNKNOWN;
    for (gfx::Format f : kDepthProbe) {
        if (S.d3d->CheckDeviceFormat(0, gfx::DEVTYPE_HAL, S.format, gfx::USAGE_DEPTHSTENCIL, 1, f) != gfx::kOk) continue;
        if (S.d3d->CheckDepthStencilMatch(0, gfx::DEVTYPE_HAL, S.format, S.format, f) != gfx::kOk) continue;
        return f;
    }
    return gfx::FMT_UNKNOWN;
}

// A lock on a bitmap's pixels for the pixel operations.
struct PixelLock {
    gfx::Surface* surface = nullptr;
    uint8_t* bits = nullptr;
    int pitch = 0, width = 0, height = 0, bytes = 0;
    // Locks the whole surface. The lock tests false if locking fails or pixels are not 2 or 4
    // bytes; in the second case the surface is unlocked before returning. The destructor unlocks
    // only when surface was set, so the lock lasts for the object's scope.
    explicit PixelLock(gfx::Surface* s) {
        gfx::LockedRect lr;
        if (!s || s->LockRect(&lr, nullptr, 0) != gfx::kOk) return;
        bytes = static_cast<int>(s->BytesPerPixel());
        if (bytes != 2 && bytes != 4) {
            s->UnlockRect();
            return;
        }
        surface = s;
        bits = static_cast<uint8_t*>(lr.bits);
        pitch = lr.pitch;
        width = static_cast<int>(s->Width());
        height = static_cast<int>(s->Height());
    }
    ~PixelLock() {
        if (surface) surface->UnlockRect();
    }
    explicit operator bool() const { return surface != nullptr; }
    // Rows are stepped by the locked pitch, which can exceed width times bytes.
    uint8_t* Row(int y) const { return bits + static_cast<size_t>(y) * pitch; }
};

// Channels of a pixel: 5-6-5 fields for 2-byte pixels, bytes for 4-byte ones.
struct Channels {
    // Per-channel shift and mask. count is 3 for 5-6-5 and 4 for 8888, where the fourth is alpha.
    // Example: 5-6-5 red is (v >> 11) & 31.
    int shift[4], mask[4], count;
};
constexpr Channels k565{{11, 5, 0, 0}, {31, 63, 31, 0}, 3};
constexpr Channels k8888{{16, 8, 0, 24}, {255, 255, 255, 255}, 4};

// memcpy reads exactly 2 or 4 bytes with no alignment needed; Store keeps only the low 16 bits for
// 2-byte pixels.
inline uint32_t Load(const uint8_t* p, int bytes) {
    if (bytes == 2) { uint16_t v; std::memcpy(&v, p, 2); return v; }
    uint32_t v; std::memcpy(&v, p, 4); return v;
}
inline void Store(uint8_t* p, int bytes, uint32_t v) {
    if (bytes == 2) { uint16_t s = static_cast<uint16_t>(v); std::memcpy(p, &s, 2); }
    else std::memcpy(p, &v, 4);
}

}  // namespace

//------------------------------------------------------------------------------
// Services
//------------------------------------------------------------------------------
bool MakeBitmap(int bitmap, int width, int height) {
    // An existing bitmap of that number is removed and freed before the new one is tried. If it
    // was the drawing target, drawing returns to the screen first. A failed make therefore leaves
    // the number with no bitmap.
    if (BitmapRecord* old = S.bitmaps.Remove(bitmap)) {
        if (S.core && S.core->currentBitmap == bitmap) SelectScreen();
        FreeRecord(old);
    }
    auto* r = new BitmapRecord;
    bool made = false;
    // With no device, or a width or height of zero or less, made stays false and the message is
    // raised.
    if (S.device && width > 0 && height > 0) {
        const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
        if (S.systemMemory) {
            made = S.device->CreateOffscreenPlainSurface(w, h, S.format, gfx::POOL_SYSTEMMEM, &r->surface) == gfx::kOk;
        } else {
            made = S.device->CreateRenderTarget(w, h, S.format, 0, 0, true, &r->surface) == gfx::kOk;
            // A depth surface is added only when a depth format was probed; the target counts as
            // made either way.
            if (made && S.depthFormat != gfx::FMT_UNKNOWN)
                S.device->CreateDepthStencilSurface(w, h, S.depthFormat, 0, 0, false, &r->depthSurface);
        }
    }
    if (!made) {
        core::ErrorMessage("Failed to create new bitmap");
        FreeRecord(r);
        return false;
    }
    r->width = width;
    r->height = height;
    // Depth is the bits of the screen format that PassCoreData took.
    r->depth = S.bits;
    S.bitmaps.Add(bitmap, r);
    return true;
}

// Applies to bitmaps made from then on; Destructor turns it back off.
void SetSystemMemory(bool on) { S.systemMemory = on; }

gfx::Surface* SurfaceOf(int bitmap) {
    // Number 0 maps to the core's screen surface rather than to entry 0, which has no surface.
    if (bitmap == 0) return S.core ? S.core->screenSurface : nullptr;
    BitmapRecord* r = S.bitmaps.Find(bitmap);
    return r ? r->surface : nullptr;
}

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
bool Constructor() {
    // Frees any bitmaps left from before taking the device; RefreshD3D calls this again after the
    // device returns.
    ReleaseAll();
    S.device = display::GetDevice();
    S.d3d = display::GetDirect3D();
    return true;
}

void Destructor() {
    ReleaseAll();
    S.device = nullptr;
    S.d3d = nullptr;
    S.systemMemory = false;
}

void SetErrorHandler(ErrorRecord* record) { S.errors = record; }

// The format comes from the screen surface, or X8R8G8B8 without one. Bytes is bits / 8, so 32
// gives 4 and 16 gives 2. The depth probe runs after this because it tests against S.format.
void PassCoreData(CoreData* record) {
    S.core = record;
    const gfx::Surface* screen = record->screenSurface;
    S.format = screen ? screen->GetFormat() : gfx::FMT_X8R8G8B8;
    S.bits = gfx::FormatBits(S.format);
    S.bytes = S.bits / 8;
    S.depthFormat = ProbeDepthFormat();
    // The screen's entry: its size, the drawing surface's depth, no surfaces.
    auto* screenEntry = new BitmapRecord;
    screenEntry->width = record->displayWidth;
    screenEntry->height = record->displayHeight;
    screenEntry->depth = record->drawSurface ? gfx::FormatBits(record->drawSurface->GetFormat()) : S.bits;
    // Remove may return null, which FreeRecord ignores; any earlier entry 0 is replaced.
    FreeRecord(S.bitmaps.Remove(0));
    S.bitmaps.Add(0, screenEntry);
}

// Mode 0 frees every bitmap, entry 0 too. Mode 1 rebuilds the state through Constructor and passes
// the same core record again, which probes the format and adds entry 0 back. Bitmaps are not
// remade, so each number must be created again. Other modes do nothing.
void RefreshD3D(int mode) {
    if (mode == 0) {
        // Bitmaps are lost with the device.
        ReleaseAll();
    } else if (mode == 1) {
        CoreData* record = S.core;
        Constructor();
        if (record) PassCoreData(record);
    }
}

// The slots follow the order of core::LibraryEntries; the fifth is left null.
extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, &RefreshD3D,
};

}  // namespace orvel::bitmap

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

using bitmap::BitmapRecord;
using bitmap::S;

void CreateBitmap(int bitmap, int width, int height) {
    // Rejects 0 and negatives, so the command cannot replace the screen's entry; MakeBitmap itself
    // checks no range.
    if (bitmap < 1 || bitmap > bitmap::kMaxNumber) {
        core::SetError(1001);
        return;
    }
    bitmap::MakeBitmap(bitmap, width, height);
}

void DeleteBitmap(int bitmap) {
    if (bitmap < 1 || bitmap > bitmap::kMaxNumber) {
        core::SetError(1001);
        return;
    }
    // The record is taken out first, drawing moves to the screen, and only then are its surfaces
    // released, so the device never targets a freed surface.
    BitmapRecord* r = S.bitmaps.Remove(bitmap);
    if (!r) {
        core::SetError(1002);
        return;
    }
    if (S.core && S.core->currentBitmap == bitmap) bitmap::SelectScreen();
    bitmap::FreeRecord(r);
}

void SetCurrentBitmap(int bitmap) {
    if (bitmap > bitmap::kMaxNumber) {
        core::SetError(1001);
        return;
    }
    // Number 0 always selects the screen. Any other number needs an entry with a surface. Its
    // depth surface, possibly null, replaces the device's depth-stencil along with the target.
    if (bitmap == 0) {
        bitmap::SelectScreen();
        return;
    }
    BitmapRecord* r = S.bitmaps.Find(bitmap);
    if (!r || !r->surface) {
        core::SetError(1002);
        return;
    }
    if (!S.core || !S.device) return;
    S.device->SetRenderTarget(0, r->surface);
    S.device->SetDepthStencilSurface(r->depthSurface);
    S.core->drawSurface = r->surface;
    S.core->currentBitmap = bitmap;
}

int CurrentBitmap() { return S.core ? S.core->currentBitmap : 0; }

// Both numbers are checked, so 0 works while the screen entry exists. The top-left overlap is
// copied without scaling: 640x480 into 100x200 copies a 100x200 rectangle at 0,0 of each. Copying
// a bitmap to itself does nothing.
void CopyBitmap(int source, int destination) {
    if (!bitmap::Checked(source) || !bitmap::Checked(destination)) return;
    if (source == destination || !S.device) return;
    gfx::Surface* from = bitmap::SurfaceOf(source);
    gfx::Surface* to = bitmap::SurfaceOf(destination);
    if (!from || !to) return;
    const int32_t w = static_cast<int32_t>(std::min(from->Width(), to->Width()));
    const int32_t h = static_cast<int32_t>(std::min(from->Height(), to->Height()));
    const gfx::RectL rect{0, 0, w, h};
    S.device->StretchRect(from, &rect, to, &rect, gfx::FILTER_NONE);
}

// Each row swaps pixel i with pixel width-1-i for width/2 pairs, so an odd width's middle column
// stays put. tmp holds one pixel of at most 4 bytes. The flag toggles only when the lock
// succeeded.
void MirrorBitmap(int bitmap) {
    BitmapRecord* r = bitmap::Checked(bitmap);
    if (!r) return;
    bitmap::PixelLock lock(r->surface);
    if (!lock) return;
    const int b = lock.bytes;
    for (int y = 0; y < lock.height; ++y) {
        uint8_t* row = lock.Row(y);
        for (int i = 0; i < lock.width / 2; ++i) {
            uint8_t tmp[4];
            std::memcpy(tmp, row + i * b, b);
            std::memcpy(row + i * b, row + (lock.width - 1 - i) * b, b);
            std::memcpy(row + (lock.width - 1 - i) * b, tmp, b);
        }
    }
    r->mirrored = r->mirrored ? 0 : 1;
}

// Rows are swapped top with bottom through a buffer of width times bytes, so bytes beyond the
// pixels in a padded pitch are left untouched. An odd height's middle row stays put.
void FlipBitmap(int bitmap) {
    BitmapRecord* r = bitmap::Checked(bitmap);
    if (!r) return;
    bitmap::PixelLock lock(r->surface);
    if (!lock) return;
    const size_t rowBytes = static_cast<size_t>(lock.width) * lock.bytes;
    std::vector<uint8_t> buffer(rowBytes);
    for (int i = 0; i < lock.height / 2; ++i) {
        uint8_t* a = lock.Row(i);
        uint8_t* z = lock.Row(lock.height - 1 - i);
        std::memcpy(buffer.data(), a, rowBytes);
        std::memcpy(a, z, rowBytes);
        std::memcpy(z, buffer.data(), rowBytes);
    }
    r->flipped = r->flipped ? 0 : 1;
}

// Each colour field is scaled by percent/100, truncating: 8-bit red 200 at 50 becomes 100, and
// 5-6-5 green 63 at 50 becomes 31. Alpha survives only for 4-byte pixels. fade records the last
// percent, not a total: fading 50 twice leaves a quarter of the brightness but reports 50.
void FadeBitmap(int bitmap, int percent) {
    BitmapRecord* r = bitmap::Checked(bitmap);
    if (!r || percent < 0 || percent > 100) return;
    bitmap::PixelLock lock(r->surface);
    if (!lock) return;
    const bitmap::Channels& ch = lock.bytes == 2 ? bitmap::k565 : bitmap::k8888;
    const uint32_t p = static_cast<uint32_t>(percent);
    for (int y = 0; y < lock.height; ++y) {
        uint8_t* row = lock.Row(y);
        for (int x = 0; x < lock.width; ++x) {
            uint8_t* px = row + x * lock.bytes;
            const uint32_t v = bitmap::Load(px, lock.bytes);
            uint32_t out = lock.bytes == 4 ? v & 0xFF000000u : 0;   // alpha kept
            for (int c = 0; c < 3; ++c) {
                const uint32_t value = (v >> ch.shift[c]) & static_cast<uint32_t>(ch.mask[c]);
                out |= (value * p / 100) << ch.shift[c];
            }
            bitmap::Store(px, lock.bytes, out);
        }
    }
    r->fade = percent;
}

// Radius 0 or 1 locks and returns unchanged. Each output is the mean over a square of side radius:
// radius 2 gives offsets -1..0 (2x2), and radius 3 gives -1..1 (3x3). Near edges only in-bounds
// pixels count, and since low <= 0 <= high the pixel itself always counts, so n is never zero. For
// 4-byte pixels alpha is averaged too.
void BlurBitmap(int bitmap, int radius) {
    BitmapRecord* r = bitmap::Checked(bitmap);
    if (!r || radius < 0 || radius > 9) return;
    bitmap::PixelLock lock(r->surface);
    if (!lock || radius <= 1) return;
    const bitmap::Channels& ch = lock.bytes == 2 ? bitmap::k565 : bitmap::k8888;
    const int w = lock.width, h = lock.height, b = lock.bytes;
    // A copy to read from while the surface is written.
    std::vector<uint32_t> work(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) work[static_cast<size_t>(y) * w + x] = bitmap::Load(lock.Row(y) + x * b, b);
    const int low = -(radius / 2), high = (radius - 1) / 2;   // a square of side `radius`
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
            for (int dy = low; dy <= high; ++dy) {
                const int sy = y + dy;
                if (sy < 0 || sy >= h) continue;
                for (int dx = low; dx <= high; ++dx) {
                    const int sx = x + dx;
                    if (sx < 0 || sx >= w) continue;
                    const uint32_t v = work[static_cast<size_t>(sy) * w + sx];
                    for (int c = 0; c < ch.count; ++c) sum[c] += (v >> ch.shift[c]) & static_cast<uint32_t>(ch.mask[c]);
                    ++n;
                }
            }
            uint32_t out = 0;
            for (int c = 0; c < ch.count; ++c) out |= (sum[c] / n) << ch.shift[c];
            bitmap::Store(lock.Row(y) + x * b, b, out);
        }
    }
}

// Number 0 reports 1 while the screen's entry exists; negatives are looked up as they are.
int BitmapExist(int bitmap) {
    if (bitmap > bitmap::kMaxNumber) {
        core::SetError(1001);
        return 0;
    }
    return S.bitmaps.Contains(bitmap) ? 1 : 0;
}

// Each field gets two overloads. The numbered one returns 0 after Checked's error when the bitmap
// is missing. The bare one reads the current bitmap, which is entry 0 while drawing goes to the
// screen.
#define ORVEL_BITMAP_FIELD(Name, field)                                    \
    int Name(int bitmap) {                                                  \
        const BitmapRecord* r = bitmap::Checked(bitmap);                    \
        return r ? r->field : 0;                                            \
    }                                                                       \
    int Name() { return Name(CurrentBitmap()); }
ORVEL_BITMAP_FIELD(BitmapWidth, width)
ORVEL_BITMAP_FIELD(BitmapHeight, height)
ORVEL_BITMAP_FIELD(BitmapDepth, depth)
ORVEL_BITMAP_FIELD(BitmapMirrored, mirrored)
ORVEL_BITMAP_FIELD(BitmapFlipped, flipped)
ORVEL_BITMAP_FIELD(BitmapFaded, fade)
#undef ORVEL_BITMAP_FIELD

void UnsupportedBitmapCommand() { core::SetError(116); }
// Both overloads only raise error 116.
void UnsupportedBitmapCommand(int) { core::SetError(116); }

}  // namespace orvel
