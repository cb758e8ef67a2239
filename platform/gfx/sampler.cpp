// Orvel platform/gfx — texture sampling: address modes, point and linear
// filters, mipmaps, cube and volume textures.
//
// Texel centres sit at half-texel positions: a point filter takes texel
// floor(u * width), a linear filter blends the four (eight for volumes)
// around u * width - 1/2. The level of detail is log2 of the larger screen
// rate of texels along x or y, plus the bias; at or below 0 the
// magnification filter applies to the first level, above it the
// minification filter to the level the mip filter picks (nearest:
// round(lod), linear: a blend of floor(lod) and the next).
// Textures are sampled from their decoded ARGB levels, decoded once and
// again only after a write (block-compressed ones included).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/pipeline.hpp"
#include "platform/gfx/sampler_flat.hpp"

namespace orvel::gfx::pipe {

namespace {

}  // namespace

// A texel index along one axis under an address mode; -1 for the border.
int Address(int i, int n, uint32_t mode) {
    switch (mode) {
    case ADDRESS_CLAMP: return std::clamp(i, 0, n - 1);
    case ADDRESS_BORDER: return i < 0 || i >= n ? -1 : i;
    case ADDRESS_MIRROR: {
        const int period = 2 * n;
        int k = i % period;
        if (k < 0) k += period;
        return k < n ? k : period - 1 - k;
    }
    case ADDRESS_MIRRORONCE: {
        const int k = i < 0 ? -i - 1 : i;   // mirrored once about 0, then clamped
        return std::min(k, n - 1);
    }
    default: {   // wrap
        int k = i % n;
        return k < 0 ? k + n : k;
    }
    }
}

namespace {

void Texel(const SamplerSetup& s, const SamplerSetup::Level& l, int x, int y, int z, float out[4]) {
    x = Address(x, l.width, s.address[0]);
    y = Address(y, l.height, s.address[1]);
    z = l.depth > 1 ? Address(z, l.depth, s.address[2]) : 0;
    if (x < 0 || y < 0 || z < 0) {
        std::memcpy(out, s.border, 16);
        return;
    }
    Unpack(l.texels[(static_cast<size_t>(z) * l.height + y) * l.width + x], out);
}

void SampleLevel(const SamplerSetup& s, const SamplerSetup::Level& l, bool linear, const float c[3], float out[4]) {
    const float tu = c[0] * l.width, tv = c[1] * l.height, tw = c[2] * l.depth;
    const bool volume = l.depth > 1 || s.kind == TextureKind::Volume;
    if (!linear) {
        Texel(s, l, FloorIndex(tu), FloorIndex(tv), volume ? FloorIndex(tw) : 0, out);
        return;
    }
    const float fu = tu - 0.5f, fv = tv - 0.5f, fw = tw - 0.5f;
    const int x0 = FloorIndex(fu), y0 = FloorIndex(fv), z0 = volume ? FloorIndex(fw) : 0;
    const float au = fu - std::floor(fu), av = fv - std::floor(fv), aw = volume ? fw - std::floor(fw) : 0.0f;
    float acc[4] = {0, 0, 0, 0};
    const int slices = volume ? 2 : 1;
    for (int k = 0; k < slices; ++k) {
        const float wz = volume ? (k ? aw : 1.0f - aw) : 1.0f;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const float wgt = wz * (j ? av : 1.0f - av) * (i ? au : 1.0f - au);
                float t[4];
                Texel(s, l, x0 + i, y0 + j, z0 + k, t);
                for (int ch = 0; ch < 4; ++ch) acc[ch] += wgt * t[ch];
            }
    }
    std::memcpy(out, acc, 16);
}

// The face and face coordinates of a cube lookup along direction d.
int CubeFace(const float d[3], float st[2]) {
    const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    int face;
    float sc, tc, ma;
    if (ax >= ay && ax >= az) {
        ma = ax;
        if (d[0] >= 0) { face = CUBE_POSITIVE_X; sc = -d[2]; tc = -d[1]; }
        else { face = CUBE_NEGATIVE_X; sc = d[2]; tc = -d[1]; }
    } else if (ay >= az) {
        ma = ay;
        if (d[1] >= 0) { face = CUBE_POSITIVE_Y; sc = d[0]; tc = d[2]; }
        else { face = CUBE_NEGATIVE_Y; sc = d[0]; tc = -d[2]; }
    } else {
        ma = az;
        if (d[2] >= 0) { face = CUBE_POSITIVE_Z; sc = d[0]; tc = -d[1]; }
        else { face = CUBE_NEGATIVE_Z; sc = -d[0]; tc = -d[1]; }
    }
    const float inv = ma > 0.0f ? 0.5f / ma : 0.0f;
    st[0] = sc * inv + 0.5f;
    st[1] = tc * inv + 0.5f;
    return face;
}

}  // namespace

bool PrepareSampler(Texture* texture, const uint32_t ss[kSamplerStateCount], SamplerSetup& s) {
    s.texture = texture;
    for (auto& l : s.level) l.clear();
    if (!texture || texture->LevelCount() == 0) {
        s.texture = nullptr;
        return false;
    }
    s.kind = texture->Kind();
    s.levels = texture->LevelCount();
    s.firstLevel = std::min<uint32_t>(ss[SAMP_MAXMIPLEVEL], s.levels - 1);
    for (int i = 0; i < 3; ++i) s.address[i] = ss[SAMP_ADDRESSU + i];
    Unpack(ss[SAMP_BORDERCOLOR], s.border);
    // Anisotropic filtering samples as linear.
    s.magFilter = ss[SAMP_MAGFILTER] >= FILTER_LINEAR ? FILTER_LINEAR : FILTER_POINT;
    s.minFilter = ss[SAMP_MINFILTER] >= FILTER_LINEAR ? FILTER_LINEAR : FILTER_POINT;
    s.mipFilter = ss[SAMP_MIPFILTER] >= FILTER_LINEAR ? FILTER_LINEAR : ss[SAMP_MIPFILTER];
    std::memcpy(&s.lodBias, &ss[SAMP_MIPMAPLODBIAS], 4);
    const Format f = texture->GetFormat();
    s.format = f;
    s.signedTexels = f == FMT_V8U8 || f == FMT_X8L8V8U8 || f == FMT_Q8W8V8U8;
    for (uint32_t face = 0; face < texture->Faces(); ++face)
        for (uint32_t level = 0; level < s.levels; ++level) {
            const Surface* surface = texture->Level(face, level);
            const uint32_t depth = texture->Depth(level);
            const uint32_t* texels = texture->Decoded(face, level);
            if (!surface || !texels) return false;
            s.level[face].push_back({texels, static_cast<int>(surface->Width()),
                                     static_cast<int>(surface->Height() / depth), static_cast<int>(depth)});
        }
    return true;
}

void Sample(const SamplerSetup& s, const float coord[3], const float* ddx, const float* ddy, float out[4]) {
    if (!s.texture) {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
        return;
    }
    if (s.kind == TextureKind::Flat && !s.signedTexels) {
        SampleFlat<FlatAddress::Any>(s, coord[0], coord[1], ddx, ddy, out);
        return;
    }
    int face = 0;
    float c[3] = {coord[0], coord[1], coord[2]};
    float scale = 1.0f;   // rates of face coordinates per rate of direction
    if (s.kind == TextureKind::Cube) {
        float st[2];
        face = CubeFace(coord, st);
        const float ma = std::max({std::fabs(coord[0]), std::fabs(coord[1]), std::fabs(coord[2])});
        scale = ma > 0.0f ? 0.5f / ma : 0.0f;
        c[0] = st[0];
        c[1] = st[1];
        c[2] = 0.0f;
    }
    const std::vector<SamplerSetup::Level>& levels = s.level[face];
    const SamplerSetup::Level& base = levels[s.firstLevel];
    // Level of detail from the larger of the two screen rates, in texels.
    float lod = 0.0f;
    if (ddx && ddy) {
        auto rate = [&](const float* d) {
            float sum;
            if (s.kind == TextureKind::Cube) {
                const float a = d[0] * scale * base.width, b = d[1] * scale * base.height, e = d[2] * scale * base.width;
                sum = a * a + b * b + e * e;
            } else {
                const float a = d[0] * base.width, b = d[1] * base.height, e = d[2] * base.depth;
                sum = a * a + b * b + (s.kind == TextureKind::Volume ? e * e : 0.0f);
            }
            return sum;
        };
        lod = LevelOfDetail(std::max(rate(ddx), rate(ddy)), s.lodBias);
    } else {
        lod = s.lodBias;
    }
    lod = std::min(lod, 64.0f);   // past the smallest level in any case (and no infinity to round)
    if (!(lod > 0.0f)) {
        SampleLevel(s, base, s.magFilter == FILTER_LINEAR, c, out);
    } else {
        const bool linear = s.minFilter == FILTER_LINEAR;
        const uint32_t last = s.levels - 1;
        if (s.mipFilter == FILTER_NONE || s.levels == 1) {
            SampleLevel(s, base, linear, c, out);
        } else if (s.mipFilter == FILTER_POINT) {
            const uint32_t level = std::min<uint32_t>(last, s.firstLevel + static_cast<uint32_t>(std::floor(lod + 0.5f)));
            SampleLevel(s, levels[level], linear, c, out);
        } else {
            const float whole = std::floor(lod);
            const uint32_t l0 = std::min<uint32_t>(last, s.firstLevel + static_cast<uint32_t>(whole));
            const uint32_t l1 = std::min(last, l0 + 1);
            const float t = lod - whole;
            SampleLevel(s, levels[l0], linear, c, out);
            if (l1 != l0 && t > 0.0f) {
                float o1[4];
                SampleLevel(s, levels[l1], linear, c, o1);
                for (int ch = 0; ch < 4; ++ch) out[ch] += (o1[ch] - out[ch]) * t;
            }
        }
    }
    if (s.signedTexels) {
        // Offset by 128 in the decoded texels: back to [-1, 1]. Luminance
        // (blue of X8L8V8U8) is unsigned.
        auto toSigned = [](float v) { return std::max(-1.0f, (v * 255.0f - 128.0f) / 127.0f); };
        out[0] = toSigned(out[0]);
        out[1] = toSigned(out[1]);
        if (s.format == FMT_Q8W8V8U8) {
            out[2] = toSigned(out[2]);
            out[3] = toSigned(out[3]);
        } else if (s.format == FMT_V8U8) {
            out[2] = out[3] = 1.0f;
        }
    }
}

}  // namespace orvel::gfx::pipe
