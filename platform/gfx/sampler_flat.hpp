// Orvel platform/gfx — sampling flat (2D) textures, inlined.
//
// The general sampler (sampler.cpp) and the specialised spans
// (spans3d.cpp) both sample flat textures with these templates, so a
// specialised span gives exactly the texels the general path gives; only
// the address rule is fixed at compile time in the spans.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/pipeline.hpp"

namespace orvel::gfx::pipe {

// A texel index along one axis under an address mode; -1 for the border.
int Address(int i, int n, uint32_t mode);

inline void Unpack(uint32_t c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) * (1.0f / 255.0f);
    out[1] = static_cast<float>((c >> 8) & 0xFF) * (1.0f / 255.0f);
    out[2] = static_cast<float>(c & 0xFF) * (1.0f / 255.0f);
    out[3] = static_cast<float>(c >> 24) * (1.0f / 255.0f);
}

// A whole-texel index that fits an int: coordinates far out of range wrap
// or clamp the same as ones a period or more nearer.
inline int FloorIndex(float t) {
    if (!(t > -1e8f && t < 1e8f)) return t > 0 ? 100000000 : -100000000;   // NaN: the low end
    const int i = static_cast<int>(t);   // toward zero; one less below zero unless whole
    return i - (static_cast<float>(i) > t);
}

// The fraction of t past its floor (FloorIndex(t) given as whole).
inline float Fraction(float t, int whole) {
    return t > -1e8f && t < 1e8f ? t - static_cast<float>(whole) : t - std::floor(t);
}

// log2 for the level of detail: exponent plus a polynomial in the
// mantissa, within 1e-5 of the exact value (a least-squares fit).
inline float FastLog2(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const float exponent = static_cast<float>(static_cast<int>((bits >> 23) & 0xFF) - 127);
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;   // mantissa in [1, 2)
    float m;
    std::memcpy(&m, &bits, 4);
    const float t = m - 1.0f;
    // log2(1 + t) on [0, 1): a fifth-degree fit.
    const float p = t * (1.4425169f + t * (-0.7178959f + t * (0.4568818f + t * (-0.2773377f + t * (0.1218868f - t * 0.0260562f)))));
    return exponent + p;
}

// The level of detail from the squared larger screen rate in texels.
inline float LevelOfDetail(float rho2, float bias) { return rho2 > 0.0f ? 0.5f * FastLog2(rho2) + bias : -1000.0f; }

enum class FlatAddress { Any, Pow2Wrap, Clamp };

// The texel at (x, y) of a level, or null for the border colour.
template <FlatAddress kAddress>
[[gnu::always_inline]] inline bool FlatTexel(const SamplerSetup& s, const SamplerSetup::Level& l, int x, int y, float out[4]) {
    if constexpr (kAddress == FlatAddress::Pow2Wrap) {
        x &= l.width - 1;
        y &= l.height - 1;
    } else if constexpr (kAddress == FlatAddress::Clamp) {
        x = std::clamp(x, 0, l.width - 1);
        y = std::clamp(y, 0, l.height - 1);
    } else {
        x = Address(x, l.width, s.address[0]);
        y = Address(y, l.height, s.address[1]);
        if (x < 0 || y < 0) {
            std::memcpy(out, s.border, 16);
            return false;
        }
    }
    Unpack(l.texels[static_cast<size_t>(y) * l.width + x], out);
    return true;
}

template <FlatAddress kAddress>
[[gnu::always_inline]] inline void SampleFlatLevel(const SamplerSetup& s, const SamplerSetup::Level& l, bool linear, float u, float v,
                            float out[4]) {
    const float tu = u * l.width, tv = v * l.height;
    if (!linear) {
        FlatTexel<kAddress>(s, l, FloorIndex(tu), FloorIndex(tv), out);
        return;
    }
    const float fu = tu - 0.5f, fv = tv - 0.5f;
    const int x0 = FloorIndex(fu), y0 = FloorIndex(fv);
    const float au = Fraction(fu, x0), av = Fraction(fv, y0);
    float acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const float wgt = (j ? av : 1.0f - av) * (i ? au : 1.0f - au);
            float t[4];
            FlatTexel<kAddress>(s, l, x0 + i, y0 + j, t);
            for (int ch = 0; ch < 4; ++ch) acc[ch] += wgt * t[ch];
        }
    std::memcpy(out, acc, 16);
}

// The level of detail of a flat texture from the screen rates of (u, v)
// (null: none, the bias alone).
inline float FlatLevelOfDetail(const SamplerSetup& s, const float* ddx, const float* ddy) {
    if (!ddx || !ddy) return s.lodBias;
    const SamplerSetup::Level& base = s.level[0][s.firstLevel];
    const float ax = ddx[0] * base.width, bx = ddx[1] * base.height;
    const float ay = ddy[0] * base.width, by = ddy[1] * base.height;
    return LevelOfDetail(std::max(ax * ax + bx * bx, ay * ay + by * by), s.lodBias);
}

// A flat texture at (u, v) at a level of detail.
template <FlatAddress kAddress>
[[gnu::always_inline]] inline void SampleFlatAt(const SamplerSetup& s, float u, float v, float lod, float out[4]) {
    const SamplerSetup::Level* levels = s.level[0].data();
    const SamplerSetup::Level& base = levels[s.firstLevel];
    lod = std::min(lod, 64.0f);   // past the smallest level in any case (and no infinity to round)
    if (!(lod > 0.0f)) {
        SampleFlatLevel<kAddress>(s, base, s.magFilter == FILTER_LINEAR, u, v, out);
        return;
    }
    const bool linear = s.minFilter == FILTER_LINEAR;
    const uint32_t last = s.levels - 1;
    if (s.mipFilter == FILTER_NONE || s.levels == 1) {
        SampleFlatLevel<kAddress>(s, base, linear, u, v, out);
    } else if (s.mipFilter == FILTER_POINT) {
        const uint32_t level = std::min<uint32_t>(last, s.firstLevel + static_cast<uint32_t>(std::floor(lod + 0.5f)));
        SampleFlatLevel<kAddress>(s, levels[level], linear, u, v, out);
    } else {
        const float whole = std::floor(lod);
        const uint32_t l0 = std::min<uint32_t>(last, s.firstLevel + static_cast<uint32_t>(whole));
        const uint32_t l1 = std::min(last, l0 + 1);
        const float t = lod - whole;
        SampleFlatLevel<kAddress>(s, levels[l0], linear, u, v, out);
        if (l1 != l0 && t > 0.0f) {
            float o1[4];
            SampleFlatLevel<kAddress>(s, levels[l1], linear, u, v, o1);
            for (int ch = 0; ch < 4; ++ch) out[ch] += (o1[ch] - out[ch]) * t;
        }
    }
}

template <FlatAddress kAddress>
inline void SampleFlat(const SamplerSetup& s, float u, float v, const float* ddx, const float* ddy, float out[4]) {
    SampleFlatAt<kAddress>(s, u, v, FlatLevelOfDetail(s, ddx, ddy), out);
}

}  // namespace orvel::gfx::pipe
