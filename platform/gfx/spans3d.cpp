// Orvel platform/gfx — specialised spans for the common 3D pixel states.
//
// ChooseSpan looks at a draw's pixel state once and picks a span routine
// made for it: a 32-bit colour target; no depth, or a 16- or 24-bit depth
// buffer without stencil; no stage, or one stage that selects or modulates
// the diffuse colour and a flat texture (point or linear, any mip filter,
// wrapping on power-of-two sizes or clamping); opaque or alpha-blended; no
// fog, specular, alpha test or colour mask. Each routine computes exactly
// what the general span and the fixed-function pixel routine compute for
// such a state (the same formulas in the same order, the same sampling
// code), without looking any state up per pixel. Everything else takes the
// general span.

#include <algorithm>
#include <cstring>

#include "platform/gfx/pipeline.hpp"
#include "platform/gfx/sampler_flat.hpp"

namespace orvel::gfx::pipe {

namespace {

// Where a channel's result comes from in the one stage.
enum Source : int { kFromDiffuse, kFromTexture, kFromProduct, kOne };

struct FastSetup {
    Source colour = kFromDiffuse, alpha = kFromDiffuse;
    bool blend = false;       // source alpha over inverse source alpha
    bool argbTarget = false;  // the target keeps alpha (A8R8G8B8); X8R8G8B8 reads back as 1
};

// The source a stage's operation gives for one channel group, or false.
bool SourceOf(uint32_t op, uint32_t arg1, uint32_t arg2, Source& out) {
    auto plain = [](uint32_t a, Source& s) {
        if (a == TA_TEXTURE) { s = kFromTexture; return true; }
        if (a == TA_DIFFUSE || a == TA_CURRENT) { s = kFromDiffuse; return true; }   // stage 0: current is diffuse
        return false;
    };
    switch (op) {
    case TOP_SELECTARG1: return plain(arg1, out);
    case TOP_SELECTARG2: return plain(arg2, out);
    case TOP_MODULATE: {
        Source a, b;
        if (!plain(arg1, a) || !plain(arg2, b)) return false;
        if (a == b) return false;   // a square: left to the general span
        out = kFromProduct;
        return true;
    }
    default: return false;
    }
}

template <int kDepth, bool kTextured, FlatAddress kAddress, bool kPerspective>
void FastSpanLoop(const PixelState& ps, const SpanPlanes& t, const Plane3* attr, int y, int lo, int hi,
                  uint8_t* colourRow, uint8_t* depthRow) {
    const FastSetup& f = *reinterpret_cast<const FastSetup*>(ps.spanData);
    const StageSetup3* stage = kTextured ? &ps.stages[0] : nullptr;
    const int ku = kTextured ? ps.coordPlane[0][0] : 0, kv = kTextured ? ps.coordPlane[0][1] : 0;
    const bool lod = kTextured && stage->needsLod;
    const float fy = static_cast<float>(y) - t.y0;
    const float fx0 = static_cast<float>(lo) - t.x0;
    float z = At(t.z, fx0, fy), rhw = At(t.rhw, fx0, fy);
    float d[4], dStep[4];
    for (int k = 0; k < 4; ++k) {
        d[k] = At(attr[k], fx0, fy);
        dStep[k] = attr[k].b;
    }
    float U = 0, V = 0, uStep = 0, vStep = 0;
    if constexpr (kTextured) {
        U = At(attr[ku], fx0, fy);
        V = At(attr[kv], fx0, fy);
        uStep = attr[ku].b;
        vStep = attr[kv].b;
    }
    // Without perspective the rates, and so the level of detail, hold over
    // the whole triangle.
    float spanLod = 0.0f;
    if constexpr (kTextured && !kPerspective) {
        const float ddx[2] = {attr[ku].b, attr[kv].b}, ddy[2] = {attr[ku].c, attr[kv].c};
        spanLod = lod ? FlatLevelOfDetail(stage->sampler, ddx, ddy) : stage->sampler.lodBias;
    }
    const uint32_t func = ps.depthFunc;
    const bool depthTest = ps.depthTest, depthWrite = ps.depthWrite;
    for (int x = lo; x < hi; ++x, z += t.z.b, rhw += t.rhw.b, U += uStep, V += vStep) {
        float w = 1.0f;
        if constexpr (kPerspective) w = rhw != 0.0f ? 1.0f / rhw : 1.0f;
        if constexpr (kDepth != 0) {
            if (depthRow) {
                const uint32_t value = DepthValue(ps.depthInfo, z);
                if constexpr (kDepth == 16) {
                    uint16_t& stored = reinterpret_cast<uint16_t*>(depthRow)[x];
                    if (depthTest && !ComparePasses(func, value, stored)) {
                        for (int k = 0; k < 4; ++k) d[k] += dStep[k];
                        continue;
                    }
                    if (depthWrite) stored = static_cast<uint16_t>(value);
                } else {
                    uint32_t& stored = reinterpret_cast<uint32_t*>(depthRow)[x];
                    if (depthTest && !ComparePasses(func, value, stored >> 8)) {
                        for (int k = 0; k < 4; ++k) d[k] += dStep[k];
                        continue;
                    }
                    if (depthWrite) stored = (value << 8) | (stored & 0xFF);
                }
            }
        }
        float diffuse[4], result[4];
        for (int k = 0; k < 4; ++k) {
            diffuse[k] = d[k] * w;
            d[k] += dStep[k];
        }
        if constexpr (kTextured) {
            const float u = U * w, v = V * w;
            float texel[4];
            if constexpr (kPerspective) {
                float pixelLod = stage->sampler.lodBias;
                if (lod) {
                    const float ddx[2] = {(attr[ku].b - u * t.rhw.b) * w, (attr[kv].b - v * t.rhw.b) * w};
                    const float ddy[2] = {(attr[ku].c - u * t.rhw.c) * w, (attr[kv].c - v * t.rhw.c) * w};
                    pixelLod = FlatLevelOfDetail(stage->sampler, ddx, ddy);
                }
                SampleFlatAt<kAddress>(stage->sampler, u, v, pixelLod, texel);
            } else {
                SampleFlatAt<kAddress>(stage->sampler, u, v, spanLod, texel);
            }
            for (int k = 0; k < 3; ++k)
                result[k] = Saturate(f.colour == kFromProduct ? texel[k] * diffuse[k]
                                     : f.colour == kFromTexture ? texel[k] : diffuse[k]);
            result[3] = Saturate(f.alpha == kFromProduct ? texel[3] * diffuse[3]
                                 : f.alpha == kFromTexture ? texel[3] : diffuse[3]);
        } else {
            // No texture: a stage samples white, so its texture is 1.
            for (int k = 0; k < 3; ++k) result[k] = f.colour == kOne ? 1.0f : diffuse[k];
            result[3] = f.alpha == kOne ? 1.0f : diffuse[3];
            if (ps.stageCount > 0)
                for (float& r : result) r = Saturate(r);
        }
        uint32_t* p = reinterpret_cast<uint32_t*>(colourRow) + x;
        if (f.blend) {
            const uint32_t old = *p;
            const float dst[4] = {((old >> 16) & 0xFF) / 255.0f, ((old >> 8) & 0xFF) / 255.0f, (old & 0xFF) / 255.0f,
                                  f.argbTarget ? (old >> 24) / 255.0f : 1.0f};
            const float a = result[3];
            for (int k = 0; k < 4; ++k) result[k] = Saturate(result[k] * a + dst[k] * (1.0f - a));
        }
        *p = (ToByte(result[3]) << 24) | (ToByte(result[0]) << 16) | (ToByte(result[1]) << 8) | ToByte(result[2]);
    }
}

template <int kDepth, bool kTextured, FlatAddress kAddress>
void FastSpan(const PixelState& ps, const SpanPlanes& t, const Plane3* attr, int y, int lo, int hi, uint8_t* colourRow,
              uint8_t* depthRow) {
    if (t.perspective) FastSpanLoop<kDepth, kTextured, kAddress, true>(ps, t, attr, y, lo, hi, colourRow, depthRow);
    else FastSpanLoop<kDepth, kTextured, kAddress, false>(ps, t, attr, y, lo, hi, colourRow, depthRow);
}

template <int kDepth>
SpanRoutine PickTexture(bool textured, FlatAddress address) {
    if (!textured) return &FastSpan<kDepth, false, FlatAddress::Clamp>;
    return address == FlatAddress::Pow2Wrap ? &FastSpan<kDepth, true, FlatAddress::Pow2Wrap>
                                            : &FastSpan<kDepth, true, FlatAddress::Clamp>;
}

}  // namespace

SpanRoutine ChooseSpan(PixelState& ps) {
    static_assert(sizeof(FastSetup) <= sizeof(PixelState::spanData), "the span's own set-up fits the state");
    FastSetup f;
    if (!StoresArgbAsIs(ps.targetFormat) || ps.routine != &FixedFunctionPixel) return &GeneralSpan;
    if (ps.fog || ps.specularAdd || ps.alphaTest || ps.stencil || ps.colourWriteMask != 0xF) return &GeneralSpan;
    if (ps.attrCount < 4 || ps.attrList[0] != kDiffuse) return &GeneralSpan;
    int depth = 0;
    if (ps.depth && (ps.depthTest || ps.depthWrite)) {
        const DepthFormatInfo& d = ps.depthInfo;
        if (d.bytes == 2 && d.depthBits == 16) depth = 16;
        else if (d.bytes == 4 && d.depthShift == 8 && d.depthBits == 24) depth = 24;
        else return &GeneralSpan;
    }
    if (ps.blend) {
        const bool over = ps.srcBlend == BLEND_SRCALPHA && ps.destBlend == BLEND_INVSRCALPHA && ps.blendOp == BLENDOP_ADD;
        if (!over || ps.separateAlpha) return &GeneralSpan;
        f.blend = true;
    }
    f.argbTarget = ps.targetFormat == FMT_A8R8G8B8;
    bool textured = false;
    FlatAddress address = FlatAddress::Clamp;
    if (ps.stageCount > 1) return &GeneralSpan;
    if (ps.stageCount == 1) {
        const StageSetup3& st = ps.stages[0];
        if ((st.resultArg & TA_SELECTMASK) != TA_CURRENT || st.projected) return &GeneralSpan;
        if (!SourceOf(st.colorOp, st.colorArg1, st.colorArg2, f.colour)) return &GeneralSpan;
        if (!SourceOf(st.alphaOp, st.alphaArg1, st.alphaArg2, f.alpha)) return &GeneralSpan;
        const bool usesTexture = f.colour != kFromDiffuse || f.alpha != kFromDiffuse;
        const SamplerSetup& s = st.sampler;
        if (usesTexture && !s.texture) {
            // White texels: the texture is 1, a product the diffuse colour.
            auto white = [](Source& k) { k = k == kFromTexture ? kOne : kFromDiffuse; };
            white(f.colour);
            white(f.alpha);
        } else if (usesTexture) {
            if (s.kind != TextureKind::Flat || s.signedTexels) return &GeneralSpan;
            if (ps.coordPlane[0][0] < 0 || ps.coordPlane[0][1] < 0) return &GeneralSpan;
            auto pow2 = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
            bool allPow2 = true;
            for (const SamplerSetup::Level& l : s.level[0]) allPow2 = allPow2 && pow2(l.width) && pow2(l.height);
            if (s.address[0] == ADDRESS_WRAP && s.address[1] == ADDRESS_WRAP && allPow2) address = FlatAddress::Pow2Wrap;
            else if (s.address[0] == ADDRESS_CLAMP && s.address[1] == ADDRESS_CLAMP) address = FlatAddress::Clamp;
            else return &GeneralSpan;
            textured = true;
        }
    }
    std::memcpy(ps.spanData, &f, sizeof f);
    switch (depth) {
    case 16: return PickTexture<16>(textured, address);
    case 24: return PickTexture<24>(textured, address);
    default: return PickTexture<0>(textured, address);
    }
}

}  // namespace orvel::gfx::pipe
