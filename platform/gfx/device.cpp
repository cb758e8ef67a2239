// Orvel platform/gfx — the device: swap chain, states, state blocks, clears,
// copies and presentation.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx/device.hpp"
#include "platform/gfx/pipeline.hpp"
#include "platform/window/window.hpp"

namespace orvel::gfx {

namespace {

// A ramp entry of 255 x i stands for output level i (the identity ramp is
// i x 255); larger entries saturate.
uint8_t GammaLevel(uint16_t v) { return static_cast<uint8_t>(std::min(255, (v + 127) / 255)); }

// What LightEnable gives an index that was never set: a white directional
// light pointing down z.
Light DefaultLight() {
    // Light l{} zeroes every field not set below, so the default light has no ambient or specular
    // part, a zero range and zero attenuation, and its diffuse alpha is 0.
    Light l{};
    l.type = LIGHT_DIRECTIONAL;
    l.diffuse = {1, 1, 1, 0};
    l.direction = {0, 0, 1};
    return l;
}

// m{} zeroes all sixteen entries; the loop then sets only the diagonal to 1.
Matrix Identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Float render states are kept as raw bit patterns in the uint32_t state array; memcpy copies the
// bits without aliasing through pointer casts, so 1.0f is stored as 0x3F800000.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Clip a rectangle to a surface; false when nothing is left.
bool ClipRect(RectL& r, int32_t w, int32_t h) {
    // Rectangles are half-open: right and bottom are exclusive, so a rectangle with right equal to
    // left is empty. For example, {-5, 10, 20, 8} on a 16x16 surface becomes {0, 10, 16, 8} and is
    // rejected because top 10 is not below bottom 8.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w);
    r.bottom = std::min(r.bottom, h);
    return r.left < r.right && r.top < r.bottom;
}

// A row of 32-bit pixels, sixteen bytes a store where the processor has them.
void FillRow32(uint32_t* row, int count, uint32_t value) {
    // x carries from the vector loops into the scalar tail. For count 13 the first loop writes 8
    // pixels, the second writes 4, and the tail writes the last one. A count of zero or less
    // writes nothing.
    int x = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    for (; x + 8 <= count; x += 8) {
        // The stores are unaligned because a row that starts at r.left has no 16-byte alignment.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4), v);
    }
    for (; x + 4 <= count; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
#endif
    for (; x < count; ++x) row[x] = value;
}

// Fill a rectangle of a surface with a raw value of its pixel size.
void FillRaw(Surface* s, const RectL& r, uint32_t raw) {
    s->Touch();
    // raw is already packed for the surface format with its low byte first, and the pixel size
    // chooses how it is written.
    const uint32_t bpp = s->BytesPerPixel();
    const int w = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* row = s->Row(y) + static_cast<size_t>(r.left) * bpp;
        switch (bpp) {
        case 4: FillRow32(reinterpret_cast<uint32_t*>(row), w, raw); break;
        case 2: {
            // Two 16-bit pixels a word once the row is aligned to one.
            uint16_t* p = reinterpret_cast<uint16_t*>(row);
            int n = w;
            // Bit 1 of the address is set when the row starts halfway through a 32-bit word. One
            // pixel is then written alone so the word fill starts on a 4-byte boundary. For
            // example, w = 5 at such an address: one single pixel, then n = 4, which is two words
            // and no tail.
            if ((reinterpret_cast<uintptr_t>(p) & 2) && n > 0) { *p++ = static_cast<uint16_t>(raw); --n; }
            // Multiplying by 0x10001 copies the 16-bit value into both halves of a word, so 0x1234
            // becomes 0x12341234. n / 2 words cover the even part of the row.
            FillRow32(reinterpret_cast<uint32_t*>(p), n / 2, (raw & 0xFFFF) * 0x10001u);
            // An odd n leaves its last pixel past the word fill. For n = 5 the words cover p[0] to
            // p[3], and p[4] is written here.
            if (n & 1) p[n - 1] = static_cast<uint16_t>(raw);
            break;
        }
        case 1: std::memset(row, static_cast<int>(raw & 0xFF), w); break;
        // Pixels of 3 bytes cross word boundaries, so each one is written byte by byte from the
        // low byte of raw upward.
        case 3:
            for (int x = 0; x < w; ++x) {
                row[x * 3] = static_cast<uint8_t>(raw);
                row[x * 3 + 1] = static_cast<uint8_t>(raw >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(raw >> 16);
            }
            break;
        default: break;
        }
    }
}

// Depth and stencil as stored in a depth surface.
void ClearDepthStencil(Surface* s, const RectL& r, bool depth, bool stencil, float z, uint32_t st) {
    // A format with no known depth layout returns before anything is written.
    const pipe::DepthFormatInfo d = pipe::DepthFormatOf(s->GetFormat());
    if (!d.Valid()) return;
    // 32 is a special case because 1u << 32 is undefined in C++. For 24 depth bits the mask is
    // 0xFFFFFF.
    const uint32_t depthMask = d.depthBits == 32 ? ~0u : (1u << d.depthBits) - 1;
    // A format with no stencil bits gets a zero mask, so a stencil clear asked of it is skipped
    // below.
    const uint32_t stencilMask = d.stencilBits ? (1u << d.stencilBits) - 1 : 0;
    // keep holds the bits each pixel preserves and set holds the bits it receives, so a pixel
    // becomes (old & keep) | set. For a layout of 24 depth bits at shift 0 and 8 stencil bits at
    // shift 24, clearing only depth gives keep = 0xFF000000.
    uint32_t keep = ~0u, set = 0;
    if (depth) {
        keep &= ~(depthMask << d.depthShift);
        // DepthValue turns z into the stored integer. The mask stops that integer from spilling
        // into the stencil bits before it is shifted into place.
        set |= (pipe::DepthValue(d, z) & depthMask) << d.depthShift;
    }
    if (stencil && stencilMask) {
        keep &= ~(stencilMask << d.stencilShift);
        set |= (st & stencilMask) << d.stencilShift;
    }
    const int w = r.right - r.left;
    // Whole: every bit the format uses rewritten over the whole surface.
    const uint32_t used = depthMask << d.depthShift | stencilMask << d.stencilShift;
    // The whole flag is true only when no bit the format uses is kept and the rectangle is the
    // entire surface. After such a clear every pixel equals set.
    const bool whole = (keep & used) == 0 && r.left == 0 && r.top == 0 && w == static_cast<int>(s->Width()) &&
                       r.bottom == static_cast<int>(s->Height());
    // A whole clear that HoldsFill accepts for this value returns before Touch, so nothing is
    // written. NoteFill is called only after a whole clear, so a partial clear never records a
    // fill.
    if (whole && s->HoldsFill(set)) return;
    s->Touch();
    if (whole) s->NoteFill(set);
    for (int y = r.top; y < r.bottom; ++y) {
        // A 4-byte layout takes the 32-bit path; every other size is written as 16-bit words.
        if (d.bytes == 4) {
            uint32_t* row = reinterpret_cast<uint32_t*>(s->Row(y)) + r.left;
            // keep is zero only when the clear rewrites every bit of the word, and then a plain
            // fill is enough. Otherwise each pixel is read and merged, so the field that is not
            // cleared survives.
            if (keep == 0) FillRow32(row, w, set);
            else for (int x = 0; x < w; ++x) row[x] = (row[x] & keep) | set;
        } else {
            uint16_t* row = reinterpret_cast<uint16_t*>(s->Row(y)) + r.left;
            for (int x = 0; x < w; ++x) row[x] = static_cast<uint16_t>((row[x] & keep) | set);
        }
    }
}

}  // namespace

//------------------------------------------------------------------------------
// Life cycle
//------------------------------------------------------------------------------
// One count for every device of the process: a serial seen on one device
// never turns up on another made after it.
uint64_t Device::NextStateSerial() {
    // The counter is static, so every Device draws from the same sequence. fetch_add makes each
    // value unique even across threads, and because it starts at 1 no serial is ever 0.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Device::Device(const PresentParameters& pp, uint32_t behaviourFlags) : pp_(pp), behaviour_(behaviourFlags) {
    // Entry i * 255 is what SetGammaRamp treats as the identity, so a new device starts with a
    // ramp that leaves colours unchanged.
    for (int i = 0; i < 256; ++i)
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = static_cast<uint16_t>(i * 255);
    // The swap chain comes first; SetDefaultStates then reads pp_ for the viewport size and the
    // default z enable.
    CreateSwapChain();
    SetDefaultStates();
}

Device::~Device() {
    // Each bound texture, stream buffer, declaration and index buffer holds a reference taken
    // through Assign, and each one is released here.
    for (auto& t : state_.textures) {
        if (t) t->Release();
        t = nullptr;
    }
    for (StreamBinding& b : state_.streams)
        if (b.buffer) b.buffer->Release();
    if (state_.declaration) state_.declaration->Release();
    if (state_.indices) state_.indices->Release();
    // A block still being recorded is released too; its constructor took a reference on this
    // device.
    if (recording_) recording_->Release();
    ReleaseSwapChain();
}

void Device::CreateSwapChain() {
    // lastPresent_ is cleared because Present matches the last image by surface pointer, and a new
    // back buffer could be given the old one's address.
    lastPresent_ = {};
    // A count of zero is stored as one, but only one back buffer surface is created whatever the
    // count.
    if (pp_.backBufferCount == 0) pp_.backBufferCount = 1;
    backBuffer_ = new Surface(pp_.backBufferWidth, pp_.backBufferHeight, pp_.backBufferFormat,
                              USAGE_RENDERTARGET, POOL_DEFAULT);
    // Without an auto depth format, autoDepth_ is left as it is, which is null after
    // ReleaseSwapChain, and so no depth surface is bound.
    if (pp_.enableAutoDepthStencil && pp_.autoDepthStencilFormat != FMT_UNKNOWN)
        autoDepth_ = new Surface(pp_.backBufferWidth, pp_.backBufferHeight, pp_.autoDepthStencilFormat,
                                 USAGE_DEPTHSTENCIL, POOL_DEFAULT);
    // The back buffer now has two references from this device, one through backBuffer_ and one
    // through renderTarget_. ReleaseSwapChain drops both.
    renderTarget_ = backBuffer_;
    renderTarget_->AddRef();
    depthStencil_ = autoDepth_;
    if (depthStencil_) depthStencil_->AddRef();
    StateChanged();
}

void Device::ReleaseSwapChain() {
    // The bound targets are released before the swap chain's own surfaces. A target set through
    // SetRenderTarget goes too, so after Reset rendering goes back to the back buffer.
    if (renderTarget_) renderTarget_->Release();
    if (depthStencil_) depthStencil_->Release();
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    renderTarget_ = depthStencil_ = backBuffer_ = autoDepth_ = nullptr;
}

void Device::SetDefaultStates() {
    DeviceState& s = state_;
    // Every render state starts at zero; only the states whose default is not zero are set after
    // this.
    std::memset(s.renderStates, 0, sizeof(s.renderStates));
    uint32_t* rs = s.renderStates;
    // The depth test is on by default only when the swap chain asked for an auto depth surface.
    rs[RS_ZENABLE] = pp_.enableAutoDepthStencil ? 1 : 0;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = SHADE_GOURAUD;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_LASTPIXEL] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    rs[RS_FOGEND] = FloatBits(1.0f);
    rs[RS_FOGDENSITY] = FloatBits(1.0f);
    rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[RS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[RS_CLIPPING] = 1;
    rs[RS_LIGHTING] = 1;
    rs[RS_COLORVERTEX] = 1;
    rs[RS_LOCALVIEWER] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = 1;
    rs[RS_SPECULARMATERIALSOURCE] = 2;
    rs[RS_POINTSIZE] = FloatBits(1.0f);
    rs[RS_MULTISAMPLEANTIALIAS] = 1;
    rs[RS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[RS_COLORWRITEENABLE] = 0xF;
    rs[RS_BLENDOP] = BLENDOP_ADD;
    rs[RS_BLENDFACTOR] = 0xFFFFFFFF;
    rs[RS_SRCBLENDALPHA] = BLEND_ONE;
    rs[RS_DESTBLENDALPHA] = BLEND_ZERO;
    rs[RS_BLENDOPALPHA] = BLENDOP_ADD;
    rs[RS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[RS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[RS_POINTSCALE_A] = FloatBits(1.0f);
    rs[RS_CCW_STENCILFAIL] = rs[RS_CCW_STENCILZFAIL] = rs[RS_CCW_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_CCW_STENCILFUNC] = CMP_ALWAYS;
    // Stage 0 modulates colour and passes texture alpha; every later stage starts disabled. Each
    // stage reads the texture coordinate set with its own index.
    for (int i = 0; i < kStages; ++i) {
        uint32_t* ss = s.samplerStates[i];
        std::memset(ss, 0, sizeof(s.samplerStates[i]));
        ss[SAMP_ADDRESSU] = ss[SAMP_ADDRESSV] = ss[SAMP_ADDRESSW] = ADDRESS_WRAP;
        ss[SAMP_MAGFILTER] = ss[SAMP_MINFILTER] = FILTER_POINT;
        ss[SAMP_MIPFILTER] = FILTER_NONE;
        ss[SAMP_MAXANISOTROPY] = 1;
        uint32_t* ts = s.stageStates[i];
        std::memset(ts, 0, sizeof(s.stageStates[i]));
        ts[TSS_COLOROP] = i == 0 ? TOP_MODULATE : TOP_DISABLE;
        ts[TSS_COLORARG1] = TA_TEXTURE;
        ts[TSS_COLORARG2] = TA_CURRENT;
        ts[TSS_ALPHAOP] = i == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        ts[TSS_ALPHAARG1] = TA_TEXTURE;
        ts[TSS_ALPHAARG2] = TA_CURRENT;
        ts[TSS_TEXCOORDINDEX] = static_cast<uint32_t>(i);
        ts[TSS_COLORARG0] = ts[TSS_ALPHAARG0] = TA_CURRENT;
        ts[TSS_RESULTARG] = TA_CURRENT;
        s.textures[i] = nullptr;
        s.textureTransform[i] = Identity();
    }
    s.fvf = 0;
    s.declaration = nullptr;
    for (StreamBinding& b : s.streams) b = {};
    s.indices = nullptr;
    // The default viewport covers the whole back buffer with depth from 0 to 1.
    s.viewport = {0, 0, pp_.backBufferWidth, pp_.backBufferHeight, 0.0f, 1.0f};
    for (Matrix& m : s.worlds) m = Identity();
    s.view = s.projection = Identity();
    for (int i = 0; i < kLightSlots; ++i) {
        // Each slot gets the default light but is marked unset and disabled, so GetLight and
        // GetLightEnable fail on it until SetLight or LightEnable is called.
        s.lights[i] = DefaultLight();
        s.lightSet[i] = s.lightEnabled[i] = false;
    }
    s.material = {};
    std::memset(s.clipPlanes, 0, sizeof(s.clipPlanes));
    StateChanged();
}

// Both checks run before anything is released, so a rejected Reset leaves the old swap chain and
// states in place.
Result Device::Reset(PresentParameters* pp) {
    if (!pp) return kErrInvalidCall;
    if (pp->backBufferWidth == 0 || pp->backBufferHeight == 0) return kErrInvalidCall;
    ReleaseSwapChain();
    pp_ = *pp;
    CreateSwapChain();
    SetDefaultStates();
    // Reset is the only way out of a loss, whichever stage it had reached.
    lossStage_ = 0;
    inScene_ = false;
    return kOk;
}

// lossStage_ runs 0 → 1 here, then 1 → 2 on the next TestCooperativeLevel, and back to 0 only in
// Reset.
void Device::SimulateLoss() { lossStage_ = 1; }

// The sequence is: SimulateLoss, then one call that returns kErrDeviceLost, then
// kErrDeviceNotReset on every call until Reset.
Result Device::TestCooperativeLevel() {
    if (lossStage_ == 1) {
        lossStage_ = 2;   // the next ask finds the device ready to be reset
        return kErrDeviceLost;
    }
    if (lossStage_ == 2) return kErrDeviceNotReset;
    return kOk;
}

// Scenes only toggle a flag: a nested BeginScene, or an EndScene without a BeginScene, is
// rejected.
Result Device::BeginScene() {
    if (inScene_) return kErrInvalidCall;
    inScene_ = true;
    return kOk;
}

Result Device::EndScene() {
    if (!inScene_) return kErrInvalidCall;
    inScene_ = false;
    return kOk;
}

// Bumping gammaVersion_ makes Present's check for an unchanged image fail, so a frame shown again
// is redrawn with the new ramp.
Result Device::SetGammaRamp(const GammaRamp& ramp) {
    gamma_ = ramp;
    ++gammaVersion_;
    gammaIdentity_ = true;
    // The loop stops at the first entry, in any channel, that differs from i * 255.
    for (int i = 0; i < 256 && gammaIdentity_; ++i)
        gammaIdentity_ = gamma_.red[i] == i * 255 && gamma_.green[i] == i * 255 && gamma_.blue[i] == i * 255;
    // The levels are precomputed for Present. 255 * i maps back to i, an entry of 300 gives (300 +
    // 127) / 255 = 1, and 65535 gives 257, which saturates to 255.
    for (int i = 0; i < 256; ++i) {
        gammaLevels_[0][i] = GammaLevel(gamma_.red[i]);
        gammaLevels_[1][i] = GammaLevel(gamma_.green[i]);
        gammaLevels_[2][i] = GammaLevel(gamma_.blue[i]);
    }
    return kOk;
}

Result Device::GetDeviceCaps(Caps* caps) const {
    // The caps come from a temporary Direct3D object queried for adapter 0 and the HAL device
    // type; nothing from this device's settings enters the answer.
    Direct3D d3d;
    Result r = d3d.GetDeviceCaps(0, DEVTYPE_HAL, caps);
    return r;
}

//------------------------------------------------------------------------------
// Presentation
//------------------------------------------------------------------------------
Result Device::Present(const RectL* source, const RectL* dest, platform::Window* window) {
    // Present fails at both loss stages, not only at the first one.
    if (lossStage_) return kErrDeviceLost;
    // The window passed in overrides pp_.deviceWindow. With neither window nor back buffer the
    // call succeeds and shows nothing.
    platform::Window* w = window ? window : static_cast<platform::Window*>(pp_.deviceWindow);
    if (!w || !backBuffer_) return kOk;
    const int bw = static_cast<int>(backBuffer_->Width()), bh = static_cast<int>(backBuffer_->Height());
    platform::IntRect client = w->ClientRect();
    // A null source means the whole back buffer, and a null dest means the window's client
    // rectangle.
    platform::IntRect src = source ? platform::IntRect{source->left, source->top, source->right, source->bottom}
                                   : platform::IntRect{0, 0, bw, bh};
    platform::IntRect dst = dest ? platform::IntRect{dest->left, dest->top, dest->right, dest->bottom} : client;

    // An unchanged image presented again to a window that keeps it: only
    // the presentation is reported, nothing is copied.
    const RectL srcKey{src.left, src.top, src.right, src.bottom}, dstKey{dst.left, dst.top, dst.right, dst.bottom};
    auto same = [](const RectL& a, const RectL& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    // Every key must match: the same buffer pointer and version, the same window, the same gamma
    // version and the same two rectangles, and the window must say it keeps its last image.
    const bool unchanged = w->KeepsLastPresent() && lastPresent_.buffer == backBuffer_ &&
                           lastPresent_.version == backBuffer_->Version() && lastPresent_.window == w &&
                           lastPresent_.gammaVersion == gammaVersion_ && same(lastPresent_.source, srcKey) &&
                           same(lastPresent_.dest, dstKey);
    // The record is updated before either path runs, so the next call compares against this
    // presentation.
    lastPresent_ = {backBuffer_, backBuffer_->Version(), w, srcKey, dstKey, gammaVersion_};
    if (unchanged) {
        // Null pixels tell the window to reuse the image it already holds.
        w->Present(nullptr, bw, bh, backBuffer_->Pitch(), src, dst);
        return kOk;
    }

    // The window takes 32-bit XRGB; other formats and the gamma ramp go
    // through a staging copy of the presented rectangle.
    const bool direct = gammaIdentity_ && FormatBytes(backBuffer_->GetFormat()) == 4 &&
                        backBuffer_->GetFormat() != FMT_A8B8G8R8 && backBuffer_->GetFormat() != FMT_X8B8G8R8;
    // On the direct path the back buffer's own memory and pitch go to the window, and the source
    // rectangle is passed unclipped.
    if (direct) {
        w->Present(reinterpret_cast<const uint32_t*>(backBuffer_->Bits()), bw, bh, backBuffer_->Pitch(), src, dst);
        return kOk;
    }
    // The staging path clips the source to the back buffer, and an empty result succeeds without
    // presenting anything.
    platform::IntRect clipped{std::max(src.left, 0), std::max(src.top, 0), std::min(src.right, bw),
                              std::min(src.bottom, bh)};
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return kOk;
    // Staging is sized to the whole back buffer with a pitch of bw * 4, so the same src rectangle
    // addresses it. Only the clipped rectangle is refreshed; the rest keeps earlier contents.
    presentStaging_.resize(static_cast<size_t>(bw) * bh);
    const Format f = backBuffer_->GetFormat();
    const uint32_t bpp = FormatBytes(f);
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        const uint8_t* row = backBuffer_->Row(y);
        uint32_t* out = presentStaging_.data() + static_cast<size_t>(y) * bw;
        for (int x = clipped.left; x < clipped.right; ++x) {
            // The colour read is taken as red in bits 16 to 23, green in bits 8 to 15 and blue in
            // bits 0 to 7; the gamma lookup indexes it that way.
            uint32_t c = ReadPixel(f, row + static_cast<size_t>(x) * bpp);
            if (!gammaIdentity_)
                c = (static_cast<uint32_t>(gammaLevels_[0][(c >> 16) & 0xFF]) << 16) |
                    (static_cast<uint32_t>(gammaLevels_[1][(c >> 8) & 0xFF]) << 8) |
                    static_cast<uint32_t>(gammaLevels_[2][c & 0xFF]);
            // The top byte is cleared because the window takes XRGB.
            out[x] = c & 0x00FFFFFF;
        }
    }
    w->Present(presentStaging_.data(), bw, bh, bw * 4, src, dst);
    return kOk;
}

//------------------------------------------------------------------------------
// Surfaces
//------------------------------------------------------------------------------
Result Device::GetBackBuffer(uint32_t index, Surface** out) {
    // Only back buffer 0 exists. The caller receives an added reference and must release it.
    if (index != 0 || !out || !backBuffer_) return kErrInvalidCall;
    backBuffer_->AddRef();
    *out = backBuffer_;
    return kOk;
}

Result Device::GetRenderTarget(uint32_t index, Surface** out) {
    if (index != 0 || !out || !renderTarget_) return kErrInvalidCall;
    renderTarget_->AddRef();
    *out = renderTarget_;
    return kOk;
}

Result Device::SetRenderTarget(uint32_t index, Surface* surface) {
    // The new target is referenced before the old one is released, so setting the current target
    // again cannot drop its count to zero on the way.
    if (index != 0 || !surface) return kErrInvalidCall;
    surface->AddRef();
    if (renderTarget_) renderTarget_->Release();
    renderTarget_ = surface;
    // Setting a render target resets the viewport to the whole target.
    state_.viewport = {0, 0, surface->Width(), surface->Height(), 0.0f, 1.0f};
    StateChanged();
    return kOk;
}

// *out is written before the check, so with no depth surface the caller gets null together with
// kErrNotAvailable.
Result Device::GetDepthStencilSurface(Surface** out) {
    if (!out) return kErrInvalidCall;
    *out = depthStencil_;
    if (!depthStencil_) return kErrNotAvailable;
    depthStencil_->AddRef();
    return kOk;
}

// Null unbinds the depth surface. The order of AddRef before Release makes re-setting the same
// surface harmless.
Result Device::SetDepthStencilSurface(Surface* surface) {
    if (surface) surface->AddRef();
    if (depthStencil_) depthStencil_->Release();
    depthStencil_ = surface;
    StateChanged();
    return kOk;
}

// The two counts and the bool are ignored. A format with no byte size is rejected, and a surface
// that fails Valid is released before the error is returned.
Result Device::CreateRenderTarget(uint32_t w, uint32_t h, Format f, uint32_t, uint32_t, bool, Surface** out) {
    if (!out || w == 0 || h == 0 || FormatBytes(f) == 0) return kErrInvalidCall;
    auto* s = new Surface(w, h, f, USAGE_RENDERTARGET, POOL_DEFAULT);
    if (!s->Valid()) { s->Release(); return kErrOutOfVideoMemory; }
    *out = s;
    return kOk;
}

Result Device::CreateDepthStencilSurface(uint32_t w, uint32_t h, Format f, uint32_t, uint32_t, bool, Surface** out) {
    if (!out || w == 0 || h == 0 || FormatBytes(f) == 0) return kErrInvalidCall;
    auto* s = new Surface(w, h, f, USAGE_DEPTHSTENCIL, POOL_DEFAULT);
    if (!s->Valid()) { s->Release(); return kErrOutOfVideoMemory; }
    *out = s;
    return kOk;
}

Result Device::CreateOffscreenPlainSurface(uint32_t w, uint32_t h, Format f, Pool pool, Surface** out) {
    if (!out || w == 0 || h == 0 || FormatBytes(f) == 0) return kErrInvalidCall;
    auto* s = new Surface(w, h, f, 0, pool);
    if (!s->Valid()) { s->Release(); return kErrOutOfMemory; }
    *out = s;
    return kOk;
}

Result Device::CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, Format f, Pool pool,
                             Texture** out, bool clear) {
    // Textures are limited to 8192 on each side, cube edges likewise, and volumes to 2048 on each
    // axis.
    if (!out || w == 0 || h == 0 || w > 8192 || h > 8192) return kErrInvalidCall;
    auto* t = new Texture(w, h, levels, f, usage, pool, clear);
    if (!t->Valid()) { t->Release(); return kErrOutOfVideoMemory; }
    *out = t;
    return kOk;
}

Result Device::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format f, Pool pool, Texture** out) {
    if (!out || edge == 0 || edge > 8192) return kErrInvalidCall;
    auto* t = new Texture(TextureKind::Cube, edge, edge, 1, levels, f, usage, pool);
    if (!t->Valid()) { t->Release(); return kErrOutOfVideoMemory; }
    *out = t;
    return kOk;
}

Result Device::CreateVolumeTexture(uint32_t w, uint32_t h, uint32_t d, uint32_t levels, uint32_t usage, Format f,
                                   Pool pool, Texture** out) {
    if (!out || w == 0 || h == 0 || d == 0 || w > 2048 || h > 2048 || d > 2048) return kErrInvalidCall;
    auto* t = new Texture(TextureKind::Volume, w, h, d, levels, f, usage, pool);
    if (!t->Valid()) { t->Release(); return kErrOutOfVideoMemory; }
    *out = t;
    return kOk;
}

Result Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool, VertexBuffer** out) {
    // 256u << 20 is 268435456 bytes, so a buffer can be at most 256 MiB.
    if (!out || length == 0 || length > (256u << 20)) return kErrInvalidCall;
    *out = new VertexBuffer(length, usage, fvf, pool);
    return kOk;
}

Result Device::CreateIndexBuffer(uint32_t length, uint32_t usage, Format f, Pool pool, IndexBuffer** out) {
    if (!out || length == 0 || length > (256u << 20)) return kErrInvalidCall;
    *out = new IndexBuffer(length, usage, f, pool);
    return kOk;
}

//------------------------------------------------------------------------------
// Copies
//------------------------------------------------------------------------------
Result Device::StretchRect(Surface* src, const RectL* srcRect, Surface* dst, const RectL* dstRect, Filter filter) {
    // Null rectangles mean whole surfaces. Unlike ColorFill there is no clipping: a rectangle that
    // is empty or reaches outside its surface fails the call.
    if (!src || !dst) return kErrInvalidCall;
    RectL s = srcRect ? *srcRect : RectL{0, 0, static_cast<int32_t>(src->Width()), static_cast<int32_t>(src->Height())};
    RectL d = dstRect ? *dstRect : RectL{0, 0, static_cast<int32_t>(dst->Width()), static_cast<int32_t>(dst->Height())};
    if (s.left < 0 || s.top < 0 || s.right > static_cast<int32_t>(src->Width()) ||
        s.bottom > static_cast<int32_t>(src->Height()) || s.left >= s.right || s.top >= s.bottom)
        return kErrInvalidCall;
    if (d.left < 0 || d.top < 0 || d.right > static_cast<int32_t>(dst->Width()) ||
        d.bottom > static_cast<int32_t>(dst->Height()) || d.left >= d.right || d.top >= d.bottom)
        return kErrInvalidCall;
    const int sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    const Format sf = src->GetFormat(), df = dst->GetFormat();
    const uint32_t sb = FormatBytes(sf), db = FormatBytes(df);
    if (!sb || !db) return kErrInvalidCall;
    // Same format, same size: row copies (memmove: a surface may copy onto itself).
    dst->Touch();
    // The surface is touched and its container marked dirty only after every check has passed, so
    // a rejected copy changes nothing.
    if (dst->Container()) dst->Container()->MarkDirty();   // its decoded texels are stale now
    // Same size and same format copies rows directly, whatever filter is asked for.
    if (sw == dw && sh == dh && sf == df) {
        // When copying downward within one surface, rows go bottom-up so no source row is
        // overwritten before it is read. With s.top 0 and d.top 2, top-down order would overwrite
        // row 2 first; memmove handles overlap within a row.
        if (src == dst && d.top > s.top) {
            for (int y = sh - 1; y >= 0; --y)
                std::memmove(dst->Row(d.top + y) + d.left * db, src->Row(s.top + y) + s.left * sb, static_cast<size_t>(sw) * sb);
        } else {
            for (int y = 0; y < sh; ++y)
                std::memmove(dst->Row(d.top + y) + d.left * db, src->Row(s.top + y) + s.left * sb, static_cast<size_t>(sw) * sb);
        }
        return kOk;
    }
    // Every result is gathered into tmp before anything is written, so overlapping copies within
    // one surface are also correct here, and formats convert through 32-bit ReadPixel and
    // WritePixel values.
    std::vector<uint32_t> tmp(static_cast<size_t>(dw) * dh);
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            // Linear filtering applies only when the size changes. A format-only conversion goes
            // through the nearest branch, where x * sw / dw is just x.
            if (filter == FILTER_LINEAR && (sw != dw || sh != dh)) {
                // Destination pixel centres map to source centres. For sw 4 and dw 8, x 0 gives fx
                // -0.25, so x0 is -1 and ax is 0.75; x 3 gives 1.25, so x0 is 1 and ax is 0.25.
                float fx = (x + 0.5f) * sw / dw - 0.5f, fy = (y + 0.5f) * sh / dh - 0.5f;
                int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
                float ax = fx - x0, ay = fy - y0;
                auto at = [&](int px, int py) {
                    // Clamping repeats the edge texels for the neighbours past the rectangle, such
                    // as x0 = -1 or x0 + 1 = sw.
                    px = std::clamp(px, 0, sw - 1);
                    py = std::clamp(py, 0, sh - 1);
                    return ReadPixel(sf, src->Row(s.top + py) + static_cast<size_t>(s.left + px) * sb);
                };
                uint32_t c00 = at(x0, y0), c10 = at(x0 + 1, y0), c01 = at(x0, y0 + 1), c11 = at(x0 + 1, y0 + 1);
                uint32_t out = 0;
                // Each of the four 8-bit channels is blended on its own. The four weights add up
                // to 1, so the rounded value stays within 0 to 255.
                for (int sh8 = 0; sh8 < 32; sh8 += 8) {
                    float v = ((c00 >> sh8) & 0xFF) * (1 - ax) * (1 - ay) + ((c10 >> sh8) & 0xFF) * ax * (1 - ay) +
                              ((c01 >> sh8) & 0xFF) * (1 - ax) * ay + ((c11 >> sh8) & 0xFF) * ax * ay;
                    out |= static_cast<uint32_t>(std::lround(v)) << sh8;
                }
                tmp[static_cast<size_t>(y) * dw + x] = out;
            } else {
                // Integer division picks the source pixel; for sw 3 and dw 2, x 0 reads column 0
                // and x 1 reads column 1.
                int sx = s.left + x * sw / dw, sy = s.top + y * sh / dh;
                tmp[static_cast<size_t>(y) * dw + x] = ReadPixel(sf, src->Row(sy) + static_cast<size_t>(sx) * sb);
            }
        }
    }
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            WritePixel(df, dst->Row(d.top + y) + static_cast<size_t>(d.left + x) * db, tmp[static_cast<size_t>(y) * dw + x]);
    return kOk;
}

// Equal size and format are required, so the copy always takes StretchRect's row-copy path.
Result Device::GetRenderTargetData(Surface* renderTarget, Surface* dest) {
    if (!renderTarget || !dest || renderTarget->Width() != dest->Width() ||
        renderTarget->Height() != dest->Height() || renderTarget->GetFormat() != dest->GetFormat())
        return kErrInvalidCall;
    return StretchRect(renderTarget, nullptr, dest, nullptr, FILTER_NONE);
}

// The destination rectangle has the source's size, so with matching formats this is a row copy. A
// point that puts it outside dst is rejected by StretchRect, not clipped.
Result Device::UpdateSurface(Surface* src, const RectL* srcRect, Surface* dst, const int32_t* dstPoint) {
    if (!src || !dst || src->GetFormat() != dst->GetFormat()) return kErrInvalidCall;
    RectL s = srcRect ? *srcRect : RectL{0, 0, static_cast<int32_t>(src->Width()), static_cast<int32_t>(src->Height())};
    int32_t dx = dstPoint ? dstPoint[0] : 0, dy = dstPoint ? dstPoint[1] : 0;
    RectL d{dx, dy, dx + (s.right - s.left), dy + (s.bottom - s.top)};
    return StretchRect(src, &s, dst, &d, FILTER_NONE);
}

// The rectangle is clipped to the surface, and one that is empty after clipping succeeds with
// nothing written. PackColour converts the 32-bit colour into the surface's raw pixel value.
Result Device::ColorFill(Surface* surface, const RectL* rect, uint32_t colour) {
    if (!surface) return kErrInvalidCall;
    RectL r = rect ? *rect : RectL{0, 0, static_cast<int32_t>(surface->Width()), static_cast<int32_t>(surface->Height())};
    if (!ClipRect(r, static_cast<int32_t>(surface->Width()), static_cast<int32_t>(surface->Height()))) return kOk;
    FillRaw(surface, r, PackColour(surface->GetFormat(), colour));
    return kOk;
}

//------------------------------------------------------------------------------
// Clear
//------------------------------------------------------------------------------
Result Device::Clear(uint32_t count, const RectL* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    // A depth or stencil clear without a depth surface fails before any part of the clear is done.
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !depthStencil_) return kErrInvalidCall;
    const Viewport& vp = state_.viewport;
    RectL view{static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y), static_cast<int32_t>(vp.x + vp.width),
               static_cast<int32_t>(vp.y + vp.height)};
    // Each rectangle is clipped first to the viewport and then to each surface separately, since
    // the target and the depth surface can differ in size.
    auto clearOne = [&](RectL r) {
        r.left = std::max(r.left, view.left);
        r.top = std::max(r.top, view.top);
        r.right = std::min(r.right, view.right);
        r.bottom = std::min(r.bottom, view.bottom);
        if ((flags & CLEAR_TARGET) && renderTarget_) {
            RectL t = r;
            if (ClipRect(t, static_cast<int32_t>(renderTarget_->Width()), static_cast<int32_t>(renderTarget_->Height())))
                FillRaw(renderTarget_, t, PackColour(renderTarget_->GetFormat(), colour));
        }
        if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && depthStencil_) {
            RectL t = r;
            if (ClipRect(t, static_cast<int32_t>(depthStencil_->Width()), static_cast<int32_t>(depthStencil_->Height())))
                ClearDepthStencil(depthStencil_, t, flags & CLEAR_ZBUFFER, flags & CLEAR_STENCIL, z, stencil);
        }
    };
    // A zero count or null rectangles means the whole viewport.
    if (count == 0 || !rects) {
        clearOne(view);
    } else {
        for (uint32_t i = 0; i < count; ++i) clearOne(rects[i]);
    }
    return kOk;
}

//------------------------------------------------------------------------------
// States
//------------------------------------------------------------------------------
Result Device::SetViewport(const Viewport& vp) {
    // The viewport must be non-empty and lie inside the current render target, and there must be a
    // target.
    if (!renderTarget_ || vp.width == 0 || vp.height == 0 || vp.x + vp.width > renderTarget_->Width() ||
        vp.y + vp.height > renderTarget_->Height())
        return kErrInvalidCall;
    state_.viewport = vp;
    StateChanged();
    if (recording_) { recording_->state.viewport = vp; recording_->mask.viewport = true; }
    return kOk;
}

Result Device::SetRenderState(uint32_t state, uint32_t value) {
    if (state >= kRenderStateCount) return kErrInvalidCall;
    // StateChanged runs only on a real change, but the recording below runs regardless, so a block
    // records a set even when the value was already current.
    if (state_.renderStates[state] != value) {
        state_.renderStates[state] = value;
        StateChanged();
    }
    if (recording_) { recording_->state.renderStates[state] = value; recording_->mask.renderStates[state] = true; }
    return kOk;
}

Result Device::GetRenderState(uint32_t state, uint32_t* value) const {
    if (state >= kRenderStateCount || !value) return kErrInvalidCall;
    *value = state_.renderStates[state];
    return kOk;
}

Result Device::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    if (sampler >= kStages || type >= kSamplerStateCount) return kErrInvalidCall;
    if (state_.samplerStates[sampler][type] != value) {
        state_.samplerStates[sampler][type] = value;
        StateChanged();
    }
    if (recording_) { recording_->state.samplerStates[sampler][type] = value; recording_->mask.samplerStates[sampler][type] = true; }
    return kOk;
}

Result Device::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) const {
    if (sampler >= kStages || type >= kSamplerStateCount || !value) return kErrInvalidCall;
    *value = state_.samplerStates[sampler][type];
    return kOk;
}

Result Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    if (stage >= kStages || type >= kTextureStageStateCount) return kErrInvalidCall;
    if (state_.stageStates[stage][type] != value) {
        state_.stageStates[stage][type] = value;
        StateChanged();
    }
    if (recording_) { recording_->state.stageStates[stage][type] = value; recording_->mask.stageStates[stage][type] = true; }
    return kOk;
}

Result Device::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const {
    if (stage >= kStages || type >= kTextureStageStateCount || !value) return kErrInvalidCall;
    *value = state_.stageStates[stage][type];
    return kOk;
}

// Replace a referenced pointer, keeping the counts right.
template <typename T>
static void Assign(T*& slot, T* value) {
    // A null value unbinds. Otherwise the new object is referenced before the old one is released,
    // and the slot owns one reference to whatever it holds.
    if (slot == value) return;   // the same binding again: no references to count
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}

Result Device::SetTexture(uint32_t stage, Texture* texture) {
    if (stage >= kStages) return kErrInvalidCall;
    if (state_.textures[stage] != texture) {
        // The device binding and the recorded block each hold their own reference to the texture.
        Assign(state_.textures[stage], texture);
        StateChanged();
    }
    if (recording_) {
        Assign(recording_->state.textures[stage], texture);
        recording_->mask.textures[stage] = true;
    }
    return kOk;
}

Result Device::SetFVF(uint32_t fvf) {
    if (state_.fvf != fvf) {
        state_.fvf = fvf;
        StateChanged();
    }
    if (recording_) { recording_->state.fvf = fvf; recording_->mask.fvf = true; }
    return kOk;
}

Result Device::SetStreamSource(uint32_t stream, VertexBuffer* vb, uint32_t offset, uint32_t stride) {
    // The stream's buffer reference is kept through Assign, and a block being recorded keeps its
    // own reference to it.
    if (stream >= kStreams) return kErrInvalidCall;
    StreamBinding& b = state_.streams[stream];
    Assign(b.buffer, vb);
    b.offset = offset;
    b.stride = stride;
    if (recording_) {
        StreamBinding& r = recording_->state.streams[stream];
        Assign(r.buffer, vb);
        r.offset = offset;
        r.stride = stride;
        recording_->mask.streams = true;
    }
    return kOk;
}

Result Device::GetStreamSource(uint32_t stream, VertexBuffer** vb, uint32_t* offset, uint32_t* stride) const {
    // A non-null buffer is handed out with an added reference that the caller must release.
    if (stream >= kStreams || !vb || !offset || !stride) return kErrInvalidCall;
    const StreamBinding& b = state_.streams[stream];
    *vb = b.buffer;
    if (b.buffer) b.buffer->AddRef();
    *offset = b.offset;
    *stride = b.stride;
    return kOk;
}

Result Device::SetVertexDeclaration(VertexDeclaration* declaration) {
    if (state_.declaration != declaration) {
        Assign(state_.declaration, declaration);
        StateChanged();
    }
    if (recording_) {
        Assign(recording_->state.declaration, declaration);
        // The declaration is recorded under the fvf flag, and CopyMasked copies the fvf and the
        // declaration together.
        recording_->mask.fvf = true;
    }
    return kOk;
}

Result Device::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) {
    if (!elements || !out) return kErrInvalidCall;
    std::vector<VertexElement> list;
    // The list ends at an element whose stream is 0xFF. The end is tested before the limit, so at
    // most 64 elements are accepted before it.
    for (int i = 0;; ++i) {
        const VertexElement& e = elements[i];
        if (e.stream == 0xFF) break;
        if (i >= 64 || e.stream >= kStreams || e.type >= DECLTYPE_UNUSED || e.usage > DECLUSAGE_SAMPLE)
            return kErrInvalidCall;
        list.push_back(e);
    }
    *out = new VertexDeclaration(std::move(list));
    return kOk;
}

Result Device::SetIndices(IndexBuffer* ib) {
    Assign(state_.indices, ib);
    if (recording_) {
        Assign(recording_->state.indices, ib);
        recording_->mask.indices = true;
    }
    return kOk;
}

// The matrix a transform-state number names, or null (const for a const state).
template <typename State>
static auto TransformSlot(State& s, uint32_t which) -> decltype(&s.view) {
    // The return type follows the state passed in, so a const state yields a const Matrix pointer
    // and a non-const state a writable one.
    if (which >= TS_WORLD && which < TS_WORLD + kWorldMatrices) return &s.worlds[which - TS_WORLD];
    if (which == TS_VIEW) return &s.view;
    if (which == TS_PROJECTION) return &s.projection;
    if (which >= TS_TEXTURE0 && which < TS_TEXTURE0 + kStages) return &s.textureTransform[which - TS_TEXTURE0];
    return nullptr;
}

Result Device::SetTransform(uint32_t which, const Matrix& m) {
    // An unknown transform number is rejected before anything is stored.
    Matrix* target = TransformSlot(state_, which);
    if (!target) return kErrInvalidCall;
    *target = m;
    // World and view matrices change draw after draw and touch only the
    // vertex stage; the others can change what the pixels do.
    if (which >= TS_WORLD && which < TS_WORLD + kWorldMatrices) transformSerial_ = NextStateSerial();
    else if (which == TS_VIEW) transformSerial_ = viewSerial_ = NextStateSerial();
    else StateChanged();
    // Recording marks the whole transform group, so applying the block copies every matrix the
    // block holds, not only this one.
    if (recording_) {
        recording_->mask.transforms = true;
        *TransformSlot(recording_->state, which) = m;
    }
    return kOk;
}

Result Device::GetTransform(uint32_t which, Matrix* m) const {
    if (!m) return kErrInvalidCall;
    const Matrix* source = TransformSlot(state_, which);
    if (!source) return kErrInvalidCall;
    *m = *source;
    return kOk;
}

Result Device::SetLight(uint32_t index, const Light& light) {
    // The type must lie between point and directional.
    if (index >= kLightSlots || light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL) return kErrInvalidCall;
    // A point or spot light's range must be positive and finite; a spot's cone
    // must open no wider than a half turn, its inner angle no wider than outer.
    if (light.type != LIGHT_DIRECTIONAL && !(light.range >= 0.0f && std::isfinite(light.range))) return kErrInvalidCall;
    // Written as negated comparisons so that a NaN range, theta or phi fails the test, because
    // every comparison with NaN is false.
    if (light.type == LIGHT_SPOT && !(light.theta >= 0.0f && light.phi <= 3.14159266f && light.theta <= light.phi))
        return kErrInvalidCall;
    state_.lights[index] = light;
    // A successful SetLight marks the slot as set, which lets GetLight and GetLightEnable answer
    // for it.
    state_.lightSet[index] = true;
    StateChanged();
    if (recording_) {
        recording_->state.lights[index] = light;
        recording_->state.lightSet[index] = true;
        recording_->mask.lights = true;
    }
    return kOk;
}

Result Device::GetLight(uint32_t index, Light* light) const {
    if (index >= kLightSlots || !light || !state_.lightSet[index]) return kErrInvalidCall;
    *light = state_.lights[index];
    return kOk;
}

Result Device::LightEnable(uint32_t index, bool enable) {
    if (index >= kLightSlots) return kErrInvalidCall;
    // The current light is recorded with the enable flag, so applying the block gives the slot a
    // light that matches its flag.
    state_.lightSet[index] = true;   // an index enabled unset keeps its default light
    state_.lightEnabled[index] = enable;
    StateChanged();
    if (recording_) {
        recording_->state.lights[index] = state_.lights[index];
        recording_->state.lightSet[index] = true;
        recording_->state.lightEnabled[index] = enable;
        recording_->mask.lights = true;
    }
    return kOk;
}

Result Device::GetLightEnable(uint32_t index, bool* enabled) const {
    if (index >= kLightSlots || !enabled || !state_.lightSet[index]) return kErrInvalidCall;
    *enabled = state_.lightEnabled[index];
    return kOk;
}

Result Device::SetMaterial(const Material& material) {
    // Objects set their material every draw; an unchanged one keeps the
    // prepared state.
    if (std::memcmp(&state_.material, &material, sizeof material) != 0) {
        state_.material = material;
        StateChanged();
    }
    if (recording_) { recording_->state.material = material; recording_->mask.material = true; }
    return kOk;
}

Result Device::GetMaterial(Material* material) const {
    if (!material) return kErrInvalidCall;
    *material = state_.material;
    return kOk;
}

Result Device::SetClipPlane(uint32_t index, const float plane[4]) {
    if (index >= kClipPlanes || !plane) return kErrInvalidCall;
    std::memcpy(state_.clipPlanes[index], plane, sizeof(float) * 4);
    StateChanged();
    if (recording_) {
        std::memcpy(recording_->state.clipPlanes[index], plane, sizeof(float) * 4);
        recording_->mask.clipPlanes = true;
    }
    return kOk;
}

Result Device::GetClipPlane(uint32_t index, float plane[4]) const {
    if (index >= kClipPlanes || !plane) return kErrInvalidCall;
    std::memcpy(plane, state_.clipPlanes[index], sizeof(float) * 4);
    return kOk;
}

//------------------------------------------------------------------------------
// State blocks
//------------------------------------------------------------------------------
void StateMask::SetAll(bool on) {
    // all makes CopyMasked copy the three state arrays whole instead of walking the index lists.
    std::fill(&renderStates[0], &renderStates[0] + kRenderStateCount, on);
    std::fill(&samplerStates[0][0], &samplerStates[0][0] + kStages * kSamplerStateCount, on);
    std::fill(&stageStates[0][0], &stageStates[0][0] + kStages * kTextureStageStateCount, on);
    std::fill(&textures[0], &textures[0] + kStages, on);
    fvf = streams = indices = viewport = transforms = lights = material = clipPlanes = on;
    all = on;
}

// The lists store flat indices, stage * count + type; for example, sampler 2, type 5 is stored as
// 2 * kSamplerStateCount + 5. They are built once, so copying walks only the recorded entries.
void StateMask::List() {
    renderList.clear();
    samplerList.clear();
    stageList.clear();
    for (int i = 0; i < kRenderStateCount; ++i)
        if (renderStates[i]) renderList.push_back(static_cast<uint16_t>(i));
    for (int i = 0; i < kStages * kSamplerStateCount; ++i)
        if (samplerStates[i / kSamplerStateCount][i % kSamplerStateCount]) samplerList.push_back(static_cast<uint16_t>(i));
    for (int i = 0; i < kStages * kTextureStageStateCount; ++i)
        if (stageStates[i / kTextureStageStateCount][i % kTextureStageStateCount]) stageList.push_back(static_cast<uint16_t>(i));
}

// The block holds a device reference; the destructor releases it after Drop has released the
// block's own bindings.
StateBlock::StateBlock(Device* device) : device_(device) {
    device_->AddRef();
}

StateBlock::~StateBlock() {
    Drop();
    device_->Release();
}

void StateBlock::Drop() {
    // Drop nulls each slot after releasing it, so a second Drop releases nothing twice.
    for (Texture*& t : state.textures) { if (t) t->Release(); t = nullptr; }
    for (StreamBinding& b : state.streams) {
        if (b.buffer) b.buffer->Release();
        b.buffer = nullptr;
    }
    if (state.declaration) state.declaration->Release();
    if (state.indices) state.indices->Release();
    state.declaration = nullptr;
    state.indices = nullptr;
}

// Copy the masked parts of one state onto another, keeping references right.
static void CopyMasked(const StateMask& m, const DeviceState& from, DeviceState& to) {
    // A block without all depends on the lists filled by List, which EndStateBlock builds before
    // handing the block out.
    if (m.all) {
        std::memcpy(to.renderStates, from.renderStates, sizeof(to.renderStates));
        std::memcpy(to.samplerStates, from.samplerStates, sizeof(to.samplerStates));
        std::memcpy(to.stageStates, from.stageStates, sizeof(to.stageStates));
    } else {
        for (uint16_t i : m.renderList) to.renderStates[i] = from.renderStates[i];
        for (uint16_t i : m.samplerList) {
            const int st = i / kSamplerStateCount, k = i % kSamplerStateCount;
            to.samplerStates[st][k] = from.samplerStates[st][k];
        }
        for (uint16_t i : m.stageList) {
            const int st = i / kTextureStageStateCount, k = i % kTextureStageStateCount;
            to.stageStates[st][k] = from.stageStates[st][k];
        }
    }
    // Assign lets the receiving state release its old binding and take a reference to the new one.
    for (int st = 0; st < kStages; ++st)
        if (m.textures[st]) Assign(to.textures[st], from.textures[st]);
    if (m.fvf) {
        to.fvf = from.fvf;
        Assign(to.declaration, from.declaration);
    }
    if (m.streams)
        for (int i = 0; i < kStreams; ++i) {
            Assign(to.streams[i].buffer, from.streams[i].buffer);
            to.streams[i].offset = from.streams[i].offset;
            to.streams[i].stride = from.streams[i].stride;
        }
    if (m.indices) Assign(to.indices, from.indices);
    if (m.viewport) to.viewport = from.viewport;
    // The transform flag copies every world, view, projection and texture matrix as one group.
    if (m.transforms) {
        std::memcpy(to.worlds, from.worlds, sizeof(to.worlds));
        to.view = from.view;
        to.projection = from.projection;
        std::memcpy(to.textureTransform, from.textureTransform, sizeof(to.textureTransform));
    }
    // Lights copy their set and enabled flags with them, so GetLight answers the same after the
    // copy.
    if (m.lights) {
        std::memcpy(to.lights, from.lights, sizeof(to.lights));
        std::memcpy(to.lightSet, from.lightSet, sizeof(to.lightSet));
        std::memcpy(to.lightEnabled, from.lightEnabled, sizeof(to.lightEnabled));
    }
    if (m.material) to.material = from.material;
    if (m.clipPlanes) std::memcpy(to.clipPlanes, from.clipPlanes, sizeof(to.clipPlanes));
}

Result Device::BeginStateBlock() {
    // Only one block can be recorded at a time.
    if (recording_) return kErrInvalidCall;
    recording_ = new StateBlock(this);
    return kOk;
}

Result Device::EndStateBlock(StateBlock** out) {
    if (!recording_ || !out) return kErrInvalidCall;
    // The index lists must exist before Capture or Apply use a recorded block.
    recording_->mask.List();
    *out = recording_;
    // The caller now owns the reference created in BeginStateBlock.
    recording_ = nullptr;
    return kOk;
}

Result Device::CreateStateBlock(uint32_t, StateBlock** out) {
    if (!out) return kErrInvalidCall;
    auto* b = new StateBlock(this);
    // The type argument is ignored, and every state is captured.
    b->mask.SetAll(true);
    b->Capture();
    *out = b;
    return kOk;
}

Result StateBlock::Capture() {
    // Capture uses the block's own mask, so a recorded block refreshes only the entries it
    // recorded.
    CopyMasked(mask, device_->state_, state);
    return kOk;
}

Result StateBlock::Apply() {
    // The block's state is copied straight into the device without going through the Set methods,
    // followed by one StateChanged call.
    CopyMasked(mask, state, device_->state_);
    device_->StateChanged();
    return kOk;
}

void ModulateTextureByColour(Device* device) {
    // Stage 0 multiplies texture by diffuse colour, for both colour and alpha. The calls go
    // through SetTextureStageState, so a block being recorded captures them.
    device->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    device->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    device->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    device->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
}

}  // namespace orvel::gfx
