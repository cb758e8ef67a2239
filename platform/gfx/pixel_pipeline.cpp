// Orvel platform/gfx — the fixed-function pixel routine: texture stages,
// specular, fog, alpha test, stencil, depth, blending and the write.
//
// Colours are floats in [0, 1]. Each stage combines up to three arguments
// (diffuse, current, texture, texture factor, specular, temp, constant,
// each optionally alpha-replicated and then complemented) by its
// operation, and clamps the result into current or temp. Stage 0's
// "current" is the diffuse colour.
//
// Order per pixel: stages, specular add, fog, alpha test, stencil test,
// depth test, stencil update, blend, colour mask, write. Without an alpha
// test the stencil and depth tests run first, so hidden pixels are never
// shaded; what they write is the same either way.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/pipeline.hpp"

namespace orvel::gfx::pipe {

// Bit layout of each depth format: bytes per pixel, depth shift and width, stencil shift and
// width. For D24S8 the depth is bits 8..31 and the stencil bits 0..7, so a stored 0xAABBCCDD holds
// depth 0xAABBCC and stencil 0xDD. Formats not listed return bytes 0, which Valid reports as
// false.
DepthFormatInfo DepthFormatOf(Format f) {
    DepthFormatInfo d;
    switch (f) {
    case FMT_D16: case FMT_D16_LOCKABLE: d = {2, 0, 16, 0, 0}; break;
    case FMT_D15S1: d = {2, 1, 15, 0, 1}; break;
    case FMT_D24S8: d = {4, 8, 24, 0, 8}; break;
    case FMT_D24X8: d = {4, 8, 24, 0, 0}; break;
    case FMT_D24X4S4: d = {4, 8, 24, 0, 4}; break;
    case FMT_D32: d = {4, 0, 32, 0, 0}; break;
    default: break;
    }
    return d;
}

namespace {

// A working colour in the pixel routine, with channels in [0, 1] and the same r, g, b, a order as
// the attributes.
struct Colour4 {
    float c[4];   // r, g, b, a
};


inline uint32_t PackArgb(const Colour4& k) {
    return (ToByte(k.c[3]) << 24) | (ToByte(k.c[0]) << 16) | (ToByte(k.c[1]) << 8) | ToByte(k.c[2]);
}

// The inverse of PackArgb, used here for the destination pixel read before blending.
inline Colour4 UnpackArgb(uint32_t c) {
    return {{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f}};
}

// The colours a stage argument can select, held by pointer so each stage sees current and temp as
// they stand after the previous stage. factor and constant point to four floats.
struct StageInputs {
    const Colour4* diffuse;
    const Colour4* current;
    const Colour4* texture;
    const Colour4* specular;
    const Colour4* temp;
    const float* factor;
    const float* constant;
};

// The select bits choose the source, and an unknown select falls back to current. Alpha
// replication is applied before the complement, so an alpha of 0.25 with both flags gives 0.75 in
// all four channels.
inline Colour4 Argument(uint32_t arg, const StageInputs& in) {
    Colour4 v;
    switch (arg & TA_SELECTMASK) {
    case TA_DIFFUSE: v = *in.diffuse; break;
    case TA_CURRENT: v = *in.current; break;
    case TA_TEXTURE: v = *in.texture; break;
    case TA_TFACTOR: std::memcpy(v.c, in.factor, 16); break;
    case TA_SPECULAR: v = *in.specular; break;
    case TA_TEMP: v = *in.temp; break;
    case TA_CONSTANT: std::memcpy(v.c, in.constant, 16); break;
    default: v = *in.current; break;
    }
    if (arg & TA_ALPHAREPLICATE) v.c[0] = v.c[1] = v.c[2] = v.c[3];
    if (arg & TA_COMPLEMENT)
        for (float& c : v.c) c = 1.0f - c;
    return v;
}

// One operation on channels [from, to) (colour 0..3, alpha 3..4).
void Operate(uint32_t op, const Colour4& a0, const Colour4& a1, const Colour4& a2, const StageInputs& in,
             float blendAlpha, int from, int to, Colour4& out) {
    // Only channels [from, to) of out are written, so the colour call and the alpha call each
    // leave the other part untouched. Every result is saturated.
    for (int i = from; i < to; ++i) {
        const float x = a1.c[i], y = a2.c[i];
        float r;
        switch (op) {
        case TOP_SELECTARG1: r = x; break;
        case TOP_SELECTARG2: r = y; break;
        case TOP_MODULATE: r = x * y; break;
        case TOP_MODULATE2X: r = 2.0f * x * y; break;
        case TOP_MODULATE4X: r = 4.0f * x * y; break;
        case TOP_ADD: r = x + y; break;
        case TOP_ADDSIGNED: r = x + y - 0.5f; break;
        case TOP_ADDSIGNED2X: r = 2.0f * (x + y - 0.5f); break;
        case TOP_SUBTRACT: r = x - y; break;
        case TOP_ADDSMOOTH: r = x + y - x * y; break;
        case TOP_BLENDDIFFUSEALPHA: case TOP_BLENDTEXTUREALPHA: case TOP_BLENDFACTORALPHA:
        case TOP_BLENDCURRENTALPHA:
            // blendAlpha is taken once per operation by BlendAlphaOf, so each of these four ops
            // blends by a different alpha with the same formula.
            r = x * blendAlpha + y * (1.0f - blendAlpha);
            break;
        case TOP_BLENDTEXTUREALPHAPM: r = x + y * (1.0f - in.texture->c[3]); break;
        // These four ops change only the colour channels. On the alpha channel they pass arg1
        // through.
        case TOP_MODULATEALPHA_ADDCOLOR: r = i < 3 ? x + a1.c[3] * y : x; break;
        case TOP_MODULATECOLOR_ADDALPHA: r = i < 3 ? x * y + a1.c[3] : x; break;
        case TOP_MODULATEINVALPHA_ADDCOLOR: r = i < 3 ? (1.0f - a1.c[3]) * y + x : x; break;
        case TOP_MODULATEINVCOLOR_ADDALPHA: r = i < 3 ? (1.0f - x) * y + a1.c[3] : x; break;
        case TOP_DOTPRODUCT3: {
            // Both arguments are read as signed vectors centred on 0.5. Two (1, 0.5, 0.5)
            // arguments give 4 * 0.25 = 1. A negative result saturates to 0.
            const float d = 4.0f * ((a1.c[0] - 0.5f) * (a2.c[0] - 0.5f) + (a1.c[1] - 0.5f) * (a2.c[1] - 0.5f) +
                                    (a1.c[2] - 0.5f) * (a2.c[2] - 0.5f));
            r = d;
            break;
        }
        // MULTIPLYADD and LERP are the only ops here that read arg0.
        case TOP_MULTIPLYADD: r = a0.c[i] + x * y; break;
        case TOP_LERP: r = a0.c[i] * x + (1.0f - a0.c[i]) * y; break;
        default: r = x; break;
        }
        out.c[i] = Saturate(r);
    }
}

// The alpha the BLEND* stage ops mix by. Any other op gets 0, which none of them reads.
float BlendAlphaOf(uint32_t op, const StageInputs& in) {
    switch (op) {
    case TOP_BLENDDIFFUSEALPHA: return in.diffuse->c[3];
    case TOP_BLENDTEXTUREALPHA: return in.texture->c[3];
    case TOP_BLENDFACTORALPHA: return in.factor[3];
    case TOP_BLENDCURRENTALPHA: return in.current->c[3];
    default: return 0.0f;
    }
}

// One factor for one channel of the framebuffer blend. SRCALPHASAT is 1 on alpha and min(src
// alpha, 1 - dest alpha) on colour: a source alpha of 0.8 over a destination alpha of 0.5 gives
// 0.5.
float BlendFactor(uint32_t f, int channel, const Colour4& src, const Colour4& dst, const float* factor) {
    switch (f) {
    case BLEND_ZERO: return 0.0f;
    case BLEND_ONE: return 1.0f;
    case BLEND_SRCCOLOR: return src.c[channel];
    case BLEND_INVSRCCOLOR: return 1.0f - src.c[channel];
    case BLEND_SRCALPHA: return src.c[3];
    case BLEND_INVSRCALPHA: return 1.0f - src.c[3];
    case BLEND_DESTALPHA: return dst.c[3];
    case BLEND_INVDESTALPHA: return 1.0f - dst.c[3];
    case BLEND_DESTCOLOR: return dst.c[channel];
    case BLEND_INVDESTCOLOR: return 1.0f - dst.c[channel];
    case BLEND_SRCALPHASAT: return channel == 3 ? 1.0f : std::min(src.c[3], 1.0f - dst.c[3]);
    case BLEND_BLENDFACTOR: return factor[channel];
    case BLEND_INVBLENDFACTOR: return 1.0f - factor[channel];
    default: return 1.0f;
    }
}

// MIN and MAX compare the raw source and destination and ignore both factors.
float BlendOne(uint32_t op, float s, float d, float sf, float df) {
    switch (op) {
    case BLENDOP_SUBTRACT: return s * sf - d * df;
    case BLENDOP_REVSUBTRACT: return d * df - s * sf;
    case BLENDOP_MIN: return std::min(s, d);
    case BLENDOP_MAX: return std::max(s, d);
    default: return s * sf + d * df;
    }
}

// max is the all-ones value of the stencil bits. The saturating ops stop at 0 and max, while INCR
// and DECR wrap through the mask: with 8 bits, INCR of 255 gives 0 and DECR of 0 gives 255.
uint32_t StencilOperate(uint32_t op, uint32_t value, uint32_t ref, uint32_t max) {
    switch (op) {
    case STENCILOP_ZERO: return 0;
    case STENCILOP_REPLACE: return ref & max;
    case STENCILOP_INCRSAT: return value < max ? value + 1 : max;
    case STENCILOP_DECRSAT: return value > 0 ? value - 1 : 0;
    case STENCILOP_INVERT: return ~value & max;
    case STENCILOP_INCR: return (value + 1) & max;
    case STENCILOP_DECR: return (value - 1) & max;
    default: return value;
    }
}

// The depth and stencil part of a pixel: tests, then the stencil update and
// the depth write. False when the pixel is rejected.
struct DepthStencil {
    uint8_t* at = nullptr;      // the pixel in the depth surface, null without one
    uint32_t raw = 0;
};

// With no depth row the pixel always passes. Otherwise one read of the packed depth/stencil value
// feeds both tests, and the updated value is written back only if some bit changed.
bool DepthStencilTest(const PixelState& ps, const PixelIn& in, uint8_t* depthRow, int x) {
    if (!depthRow) return true;
    const DepthFormatInfo& d = ps.depthInfo;
    uint8_t* p = depthRow + static_cast<size_t>(x) * d.bytes;
    uint32_t raw;
    if (d.bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        raw = v;
    } else {
        std::memcpy(&raw, p, 4);
    }
    // 32 bits are handled on their own because shifting 1u by 32 is undefined.
    const uint32_t depthMask = d.depthBits == 32 ? 0xFFFFFFFFu : ((1u << d.depthBits) - 1);
    const uint32_t stored = (raw >> d.depthShift) & depthMask;
    const uint32_t z = DepthValue(d, in.z);
    bool stencilPass = true;
    uint32_t stencil = 0, stencilMax = 0;
    const StencilSide& side = ps.twoSided && in.backFacing ? ps.back : ps.front;
    const bool doStencil = ps.stencil && d.stencilBits > 0;
    if (doStencil) {
        stencilMax = (1u << d.stencilBits) - 1;
        stencil = (raw >> d.stencilShift) & stencilMax;
        // The reference and the stored value are both masked, the reference on the left.
        stencilPass = ComparePasses(side.func, ps.stencilRef & ps.stencilMask & stencilMax, stencil & ps.stencilMask);
    }
    // When the stencil test fails the depth result is forced to true. This makes the operation
    // choice below pick fail rather than zfail, and the pixel is still rejected through
    // stencilPass.
    const bool depthPass = !stencilPass || !ps.depthTest || ComparePasses(ps.depthFunc, z, stored);
    uint32_t out = raw;
    if (doStencil) {
        // The order is stencil fail, then depth fail, then pass. Only bits in the write mask
        // change: with write mask 0x0F, stored 0x30 and new 0x31 the result is 0x31, while stored
        // 0x3F and new 0x40 keeps 0x30.
        const uint32_t op = !stencilPass ? side.fail : !depthPass ? side.zfail : side.pass;
        const uint32_t next = StencilOperate(op, stencil, ps.stencilRef, stencilMax);
        const uint32_t writeMask = ps.stencilWriteMask & stencilMax;
        const uint32_t merged = (stencil & ~writeMask) | (next & writeMask);
        out = (out & ~(stencilMax << d.stencilShift)) | (merged << d.stencilShift);
    }
    const bool pass = stencilPass && depthPass;
    // Depth is written only for a pixel that passed both tests and only with depth writes on. The
    // stencil bits can change even when the pixel fails.
    if (pass && ps.depthWrite) out = (out & ~(depthMask << d.depthShift)) | ((z & depthMask) << d.depthShift);
    if (out != raw) {
        if (d.bytes == 2) {
            const uint16_t v = static_cast<uint16_t>(out);
            std::memcpy(p, &v, 2);
        } else {
            std::memcpy(p, &out, 4);
        }
    }
    return pass;
}

// Table fog uses eye depth for perspective projections and the 0..1 depth otherwise, with the same
// curves as vertex fog.
float TableFog(const PixelState& ps, const PixelIn& in) {
    return FogFactor(ps.fogMode, ps.fogFromW ? in.w : in.z, ps.fogStart, ps.fogEnd, ps.fogDensity);
}

}  // namespace

void FixedFunctionPixel(const PixelState& ps, const PixelIn& in, int x, int y, uint8_t* colourRow, uint8_t* depthRow) {
    (void)y;
    // Without an alpha test nothing between here and the write can reject the pixel, so depth and
    // stencil run first and a hidden pixel skips all shading. With an alpha test they must wait,
    // because an alpha-rejected pixel must not update depth or stencil.
    const bool early = !ps.alphaTest;
    if (early && !DepthStencilTest(ps, in, depthRow, x)) return;

    // temp starts black with alpha 0, and texture starts white for stages with no sampler.
    Colour4 diffuse, specular, current, temp{{0, 0, 0, 0}}, texture{{1, 1, 1, 1}};
    std::memcpy(diffuse.c, in.attr + kDiffuse, 16);
    std::memcpy(specular.c, in.attr + kSpecular, 16);
    current = diffuse;
    float bump[2] = {0, 0};
    float luminance = 1.0f;
    bool bumped = false, lumApplied = false;
    for (int s = 0; s < ps.stageCount; ++s) {
        const StageSetup3& st = ps.stages[s];
        // The stage's coordinates, projected and perturbed as asked.
        float c[3] = {in.attr[kTex + 4 * s], in.attr[kTex + 4 * s + 1], in.attr[kTex + 4 * s + 2]};
        if (st.projected) {
            // The divisor is component coordCount - 1, held to 1..3: with 3 coordinates it is
            // component 2. A zero divisor leaves the coordinates undivided.
            const float q = in.attr[kTex + 4 * s + std::clamp(st.coordCount - 1, 1, 3)];
            if (q != 0.0f)
                for (float& v : c) v /= q;
        }
        // A bump offset from the previous stage moves this stage's u and v. Such samples get no
        // rates, so they read the first level.
        if (bumped) {
            c[0] += bump[0];
            c[1] += bump[1];
        }
        if (st.sampler.texture) {
            const bool lodRates = st.needsLod && !bumped;
            Sample(st.sampler, c, lodRates ? in.dx[s] : nullptr, lodRates ? in.dy[s] : nullptr, texture.c);
        } else {
            texture = {{1, 1, 1, 1}};
        }
        if (lumApplied) {
            for (int i = 0; i < 3; ++i) texture.c[i] = Saturate(texture.c[i] * luminance);
        }
        // Bump and luminance reach only the stage right after the bump stage. Clearing them here
        // stops them from carrying further.
        bumped = lumApplied = false;
        const StageInputs inputs{&diffuse, &current, &texture, &specular, &temp, ps.textureFactor, st.constant};
        Colour4 out = current;
        if (st.colorOp == TOP_BUMPENVMAP || st.colorOp == TOP_BUMPENVMAPLUMINANCE) {
            // The texel is a (du, dv) offset for the next stage's coordinates.
            const float du = texture.c[0], dv = texture.c[1];
            // The texel's (du, dv) is multiplied by the stage's 2x2 bump matrix, and the result is
            // kept as the next stage's offset.
            bump[0] = st.bump[0] * du + st.bump[2] * dv;
            bump[1] = st.bump[1] * du + st.bump[3] * dv;
            bumped = true;
            if (st.colorOp == TOP_BUMPENVMAPLUMINANCE) {
                luminance = Saturate(texture.c[2] * st.lumScale + st.lumOffset);
                lumApplied = true;
            }
            continue;   // the stage itself passes current on
        }
        // The next stage's texture is sampled here with its own unperturbed coordinates and no
        // rates. Without a next textured stage, arg1 passes through alone.
        if (st.colorOp == TOP_PREMODULATE) {
            // This stage's arg1 times the next stage's texture.
            Colour4 a1 = Argument(st.colorArg1, inputs);
            if (s + 1 < ps.stageCount && ps.stages[s + 1].sampler.texture) {
                Colour4 next;
                const float nc[3] = {in.attr[kTex + 4 * (s + 1)], in.attr[kTex + 4 * (s + 1) + 1],
                                     in.attr[kTex + 4 * (s + 1) + 2]};
                Sample(ps.stages[s + 1].sampler, nc, nullptr, nullptr, next.c);
                for (int i = 0; i < 4; ++i) a1.c[i] *= next.c[i];
            }
            for (int i = 0; i < 4; ++i) out.c[i] = Saturate(a1.c[i]);
        } else {
            const Colour4 a0 = Argument(st.colorArg0, inputs), a1 = Argument(st.colorArg1, inputs),
                          a2 = Argument(st.colorArg2, inputs);
            Operate(st.colorOp, a0, a1, a2, inputs, BlendAlphaOf(st.colorOp, inputs), 0, 3, out);
            // The dot product fills all four channels, so a DOTPRODUCT3 stage's alpha op is never
            // run.
            if (st.colorOp == TOP_DOTPRODUCT3) {
                out.c[3] = out.c[0];   // the dot product goes to every channel
            } else if (st.alphaOp != TOP_DISABLE) {
                const Colour4 b0 = Argument(st.alphaArg0, inputs), b1 = Argument(st.alphaArg1, inputs),
                              b2 = Argument(st.alphaArg2, inputs);
                Operate(st.alphaOp, b0, b1, b2, inputs, BlendAlphaOf(st.alphaOp, inputs), 3, 4, out);
            }
        }
        // The result goes to temp only when the result argument selects temp; every other value
        // updates current.
        if ((st.resultArg & TA_SELECTMASK) == TA_TEMP) temp = out;
        else current = out;
    }
    if (ps.specularAdd)
        for (int i = 0; i < 3; ++i) current.c[i] = Saturate(current.c[i] + specular.c[i]);
    if (ps.fog) {
        // f = 1 keeps the colour and f = 0 gives pure fog colour. Alpha is not fogged.
        const float f = ps.tableFog ? TableFog(ps, in) : Saturate(in.attr[kFog]);
        for (int i = 0; i < 3; ++i) current.c[i] = f * current.c[i] + (1.0f - f) * ps.fogColour[i];
    }
    // The test compares bytes: an alpha of 0.5 is 128, checked against the low byte of the
    // reference.
    if (ps.alphaTest && !ComparePasses(ps.alphaFunc, ToByte(current.c[3]), ps.alphaRef & 0xFF)) return;
    if (!early && !DepthStencilTest(ps, in, depthRow, x)) return;
    // A zero write mask still lets depth and stencil be updated above, but the colour surface is
    // never touched.
    if (ps.colourWriteMask == 0) return;

    uint8_t* p = colourRow + static_cast<size_t>(x) * ps.targetBytes;
    // The destination is read only when blending or a partial mask needs its old bits.
    const bool needsDest = ps.blend || ps.colourWriteMask != 0xF;
    const uint32_t old = needsDest ? ReadPixel(ps.targetFormat, p) : 0;
    Colour4 result = current;
    if (ps.blend) {
        const Colour4 dst = UnpackArgb(old);
        uint32_t src = ps.srcBlend, dest = ps.destBlend;
        for (int i = 0; i < 4; ++i) {
            const bool alpha = i == 3 && ps.separateAlpha;
            uint32_t sf = alpha ? ps.srcBlendAlpha : src, df = alpha ? ps.destBlendAlpha : dest;
            const uint32_t op = alpha ? ps.blendOpAlpha : ps.blendOp;
            float fs, fd;
            // The BOTH modes set both factors from the source alpha and ignore the destination
            // factor. Otherwise, with SRCALPHA and INVSRCALPHA, a source alpha of 0.25 blends red
            // 1 over red 0 to 0.25.
            if (sf == BLEND_BOTHSRCALPHA) { fs = current.c[3]; fd = 1.0f - current.c[3]; }
            else if (sf == BLEND_BOTHINVSRCALPHA) { fs = 1.0f - current.c[3]; fd = current.c[3]; }
            else {
                fs = BlendFactor(sf, i, current, dst, ps.blendFactor);
                fd = BlendFactor(df, i, current, dst, ps.blendFactor);
            }
            result.c[i] = Saturate(BlendOne(op, current.c[i], dst.c[i], fs, fd));
        }
    }
    uint32_t value = PackArgb(result);
    if (ps.colourWriteMask != 0xF) {
        uint32_t mask = 0;
        // Mask bits 1, 2, 4 and 8 select the red, green, blue and alpha bytes of the ARGB value.
        // Disabled channels keep the old pixel's bytes.
        if (ps.colourWriteMask & 1) mask |= 0x00FF0000;
        if (ps.colourWriteMask & 2) mask |= 0x0000FF00;
        if (ps.colourWriteMask & 4) mask |= 0x000000FF;
        if (ps.colourWriteMask & 8) mask |= 0xFF000000;
        value = (value & mask) | (old & ~mask);
    }
    // A 4-byte target that holds ARGB unchanged takes the value directly. Every other format
    // converts through WritePixel.
    if (ps.targetBytes == 4 && StoresArgbAsIs(ps.targetFormat)) std::memcpy(p, &value, 4);
    else WritePixel(ps.targetFormat, p, value);
}

}  // namespace orvel::gfx::pipe
