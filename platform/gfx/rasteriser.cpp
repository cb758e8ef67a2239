// Orvel platform/gfx — drawing: vertex fetch, primitive assembly, set-up,
// rasterisation and the pixel pipeline.
//
// Conventions: pixel centres at integer coordinates; a triangle covers a
// pixel whose centre lies inside it, and a centre on an edge only for top
// and left edges; a line covers the pixels it crosses on its major axis from
// the first vertex up to, but not including, the last.
//
// Set-up is fixed point with 8 sub-pixel bits. With positions limited to
// +-16384 pixels an edge function needs 2 * (15 + 8) + 1 = 47 bits: int64.
//
// Each draw chooses its span routine once from the pixel state (see
// ChooseSpan): a specialised routine for the common cases, a general one for
// the rest. Nothing in the inner loops looks state up per pixel in the
// specialised routines.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/gfx/device.hpp"
#include "platform/gfx/pipeline.hpp"

namespace orvel::gfx {
namespace {

//------------------------------------------------------------------------------
// Vertices after processing: screen position and attributes
//------------------------------------------------------------------------------
constexpr int kMaxCoords = 2;   // texture coordinate sets interpolated

struct ScreenVertex {
    float x, y, z, rhw;
    float diffuse[4];    // b, g, r, a in 0..255
    float specular[4];
    float uv[kMaxCoords][2];
};

// What the rectangle test reads of a vertex with one coordinate set: the
// position, 1/w, the packed colour and the coordinates. Batches of quads
// (text, sprites) are tested and set up on these, with no full vertex built.
// They carry no specular colour: quads are drawn this way only when the
// pixels do not add it.
struct QuadVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float uv[1][2];
};
static_assert(offsetof(QuadVertex, rhw) == 12, "x, y, z and 1/w are read as the vertex stores them");

inline bool SameColour(const ScreenVertex& a, const ScreenVertex& b) {
    return std::memcmp(a.diffuse, b.diffuse, sizeof(a.diffuse)) == 0;
}
inline bool SameColour(const QuadVertex& a, const QuadVertex& b) { return a.colour == b.colour; }
inline bool SameCoordinates(const ScreenVertex& a, const ScreenVertex& b) {
    return std::memcmp(a.uv, b.uv, sizeof(a.uv)) == 0;
}
inline bool SameCoordinates(const QuadVertex& a, const QuadVertex& b) {
    return std::memcmp(a.uv, b.uv, sizeof(a.uv)) == 0;
}
constexpr int CoordSetsOf(const ScreenVertex&) { return kMaxCoords; }
constexpr int CoordSetsOf(const QuadVertex&) { return 1; }

// A vertex's attributes as the triangle set-up reads them; a QuadVertex
// gives what its full vertex would hold (no specular, one coordinate set).
inline float DiffuseOf(const ScreenVertex& v, int i) { return v.diffuse[i]; }
inline float DiffuseOf(const QuadVertex& v, int i) { return static_cast<float>((v.colour >> (8 * i)) & 0xFF); }
inline float SpecularOf(const ScreenVertex& v, int i) { return v.specular[i]; }
inline float SpecularOf(const QuadVertex&, int) { return 0.0f; }
inline float CoordOf(const ScreenVertex& v, int set, int axis) { return v.uv[set][axis]; }
inline float CoordOf(const QuadVertex& v, int set, int axis) { return set == 0 ? v.uv[0][axis] : 0.0f; }

struct VertexLayout {
    uint32_t stride;
    int positionOffset;
    bool pretransformed;
    int diffuseOffset;   // -1 when absent
    int specularOffset;
    int texOffset[8];
    int texCount;
};

bool DecodeLayout(uint32_t fvf, uint32_t stride, VertexLayout& l) {
    l = {};
    l.stride = stride;
    uint32_t pos = fvf & FVF_POSITION_MASK;
    int offset = 0;
    if (pos == FVF_XYZRHW) { l.pretransformed = true; offset = 16; }
    else if (pos == FVF_XYZ) { l.pretransformed = false; offset = 12; }
    else if (pos >= 0x006 && pos <= 0x00E) { l.pretransformed = false; offset = 12 + 4 * ((pos - 0x006) / 2 + 1); }
    else return false;
    if (fvf & FVF_NORMAL) offset += 12;
    if (fvf & FVF_PSIZE) offset += 4;
    l.diffuseOffset = (fvf & FVF_DIFFUSE) ? offset : -1;
    if (fvf & FVF_DIFFUSE) offset += 4;
    l.specularOffset = (fvf & FVF_SPECULAR) ? offset : -1;
    if (fvf & FVF_SPECULAR) offset += 4;
    l.texCount = static_cast<int>((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);
    for (int i = 0; i < l.texCount && i < 8; ++i) {
        uint32_t sizeCode = (fvf >> (16 + i * 2)) & 3;   // 0: 2 floats, 1: 3, 2: 4, 3: 1
        int floats = sizeCode == 0 ? 2 : sizeCode == 1 ? 3 : sizeCode == 2 ? 4 : 1;
        l.texOffset[i] = offset;
        offset += floats * 4;
    }
    if (stride == 0) l.stride = static_cast<uint32_t>(offset);
    return static_cast<uint32_t>(offset) <= l.stride;
}

void UnpackColour(uint32_t c, float out[4]) {
    out[0] = static_cast<float>(c & 0xFF);
    out[1] = static_cast<float>((c >> 8) & 0xFF);
    out[2] = static_cast<float>((c >> 16) & 0xFF);
    out[3] = static_cast<float>(c >> 24);
}

//------------------------------------------------------------------------------
// Pixel state chosen once per draw
//------------------------------------------------------------------------------
struct StageSetup {
    uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    const uint32_t* texels;   // decoded ARGB level, null: no texture
    int width, height;        // of the level sampled
    uint32_t addressU, addressV;
    bool linear;
    bool pow2Wrap;            // both address modes wrap and both sizes are powers of two
    bool clampBoth;           // both address modes clamp
    int coordIndex;
    uint32_t borderColour;
};

// Only stages [0, stageCount) are set and read: a draw does not clear the
// rest (a few hundred bytes, on every draw).
struct PixelSetup {
    Surface* target = nullptr;
    Surface* depth = nullptr;
    Format targetFormat{};
    uint32_t targetBytes = 0;  // per pixel
    int stageCount = 0;        // stages before the first disabled one
    StageSetup stages[kStages];
    uint32_t textureFactor = 0;
    bool alphaTest = false;
    uint32_t alphaFunc = 0, alphaRef = 0;
    bool blend = false;
    uint32_t srcBlend = 0, destBlend = 0, blendOp = 0;
    bool depthTest = false, depthWrite = false;
    uint32_t depthFunc = 0;
    uint32_t colourWriteMask = 0;
    bool flatShade = false;
    bool specularAdd = false;
    bool fog = false;
    uint32_t fogColour = 0;
    int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;   // viewport, exclusive right/bottom
};

// Interpolation of one triangle's attributes: value = base + dx * X + dy * Y.
struct Plane {
    float base, dx, dy;
    float At(float x, float y) const { return base + dx * x + dy * y; }
};

struct Interpolants {
    Plane z, rhw;
    Plane diffuse[4];
    Plane specular[4];
    Plane uv[kMaxCoords][2];
    bool perspective;   // rhw differs between the vertices
    int coordSets;
};

using SpanFn = void (*)(const PixelSetup& ps, const Interpolants& in, int y, int x0, int x1);

//------------------------------------------------------------------------------
// Texture sampling
//------------------------------------------------------------------------------
inline int Wrap(int i, int n, uint32_t mode) {
    switch (mode) {
    case ADDRESS_CLAMP: case ADDRESS_BORDER: return i < 0 ? 0 : i >= n ? n - 1 : i;
    case ADDRESS_MIRROR: {
        int period = 2 * n;
        int m = ((i % period) + period) % period;
        return m < n ? m : period - 1 - m;
    }
    case ADDRESS_MIRRORONCE: {
        int m = i < 0 ? -i - 1 : i;
        return m >= n ? n - 1 : m;
    }
    default: return ((i % n) + n) % n;
    }
}

inline bool Outside(int i, int n) { return i < 0 || i >= n; }

// Inlined into every span routine: a call per texel costs more than the texel.
#define ORVEL_ALWAYS_INLINE inline __attribute__((always_inline))

// floor and round-half-away-from-zero (lround) to integers, exact for the
// magnitudes of texel positions, without the library calls.
ORVEL_ALWAYS_INLINE int64_t FloorToInt(double v) {
    const int64_t t = static_cast<int64_t>(v);
    return t - (static_cast<double>(t) > v);
}
ORVEL_ALWAYS_INLINE int64_t RoundToInt(double v) { return static_cast<int64_t>(v + std::copysign(0.5, v)); }

// A screen position in 1/256 pixel, rounded as lround rounds (the library
// call only for what RoundToInt cannot hold: huge values, NaN).
ORVEL_ALWAYS_INLINE int64_t ToSubpixels(float c) {
    const double t = static_cast<double>(c) * 256.0;
    return std::fabs(t) < 9.0e15 ? RoundToInt(t) : static_cast<int64_t>(std::lround(t));
}

// Division rounding down (toward minus infinity) by a positive divisor.
ORVEL_ALWAYS_INLINE int64_t FloorDiv(int64_t p, int64_t q) { return p >= 0 ? p / q : -((-p + q - 1) / q); }

// One step of a quotient kept exactly as quotient and remainder: r moves on
// by rStep (below den); returns the carry into the quotient. Branch-free: the
// carry pattern of an edge or a line is irregular.
ORVEL_ALWAYS_INLINE bool StepRemainder(int64_t& r, int64_t rStep, int64_t den) {
    r += rStep;
    const bool carry = r >= den;
    r -= carry ? den : 0;
    return carry;
}

// k steps of rStep (below den) taken as one, k a power of two: the
// remainder step below den and the carries into the quotient it makes.
struct RemainderSteps {
    int64_t step, carries;
};
ORVEL_ALWAYS_INLINE RemainderSteps StepsOf(int k, int64_t rStep, int64_t den) {
    RemainderSteps s{k * rStep, 0};   // below k * den: the carries are below k
    // Their binary digits from the top, with masks: a branch here would be
    // mispredicted as often as not.
#pragma GCC unroll 4
    for (int bit = k / 2; bit >= 1; bit /= 2) {
        const int64_t carry = -static_cast<int64_t>(s.step >= bit * den);   // all ones or zero
        s.step -= carry & (bit * den);
        s.carries += carry & bit;
    }
    return s;
}

ORVEL_ALWAYS_INLINE uint32_t Texel(const StageSetup& st, int x, int y) {
    // The common cases first: no division per texel.
    if (st.pow2Wrap) return st.texels[static_cast<size_t>(y & (st.height - 1)) * st.width + (x & (st.width - 1))];
    if (st.clampBoth) {
        x = x < 0 ? 0 : x >= st.width ? st.width - 1 : x;
        y = y < 0 ? 0 : y >= st.height ? st.height - 1 : y;
        return st.texels[static_cast<size_t>(y) * st.width + x];
    }
    if (st.addressU == ADDRESS_BORDER && Outside(x, st.width)) return st.borderColour;
    if (st.addressV == ADDRESS_BORDER && Outside(y, st.height)) return st.borderColour;
    x = Wrap(x, st.width, st.addressU);
    y = Wrap(y, st.height, st.addressV);
    return st.texels[static_cast<size_t>(y) * st.width + x];
}

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) {   // f in 0..256
    uint32_t rb = (((a & 0x00FF00FFu) * (256 - f) + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * (256 - f) + ((b >> 8) & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

inline uint32_t Sample(const StageSetup& st, float u, float v) {
    if (!st.texels) return 0xFFFFFFFFu;
    float fu = u * static_cast<float>(st.width), fv = v * static_cast<float>(st.height);
    if (!st.linear) {
        return Texel(st, static_cast<int>(std::floor(fu)), static_cast<int>(std::floor(fv)));
    }
    fu -= 0.5f;
    fv -= 0.5f;
    float flu = std::floor(fu), flv = std::floor(fv);
    int x0 = static_cast<int>(flu), y0 = static_cast<int>(flv);
    uint32_t fx = static_cast<uint32_t>((fu - flu) * 256.0f), fy = static_cast<uint32_t>((fv - flv) * 256.0f);
    uint32_t top = Lerp8(Texel(st, x0, y0), Texel(st, x0 + 1, y0), fx);
    uint32_t bottom = Lerp8(Texel(st, x0, y0 + 1), Texel(st, x0 + 1, y0 + 1), fx);
    return Lerp8(top, bottom, fy);
}

//------------------------------------------------------------------------------
// Colour arithmetic on 0..255 channels (b, g, r, a)
//------------------------------------------------------------------------------
struct Colour {
    int c[4];
};

inline Colour FromArgb(uint32_t v) {
    return {{static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
             static_cast<int>(v >> 24)}};
}
inline uint32_t ToArgb(const Colour& k) {
    auto cl = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return cl(k.c[0]) | (cl(k.c[1]) << 8) | (cl(k.c[2]) << 16) | (cl(k.c[3]) << 24);
}
inline int Mul255(int a, int b) { int t = a * b + 128; return (t + (t >> 8)) >> 8; }

Colour Argument(uint32_t arg, const Colour& diffuse, const Colour& current, const Colour& texture,
                const Colour& specular, uint32_t factor, bool alpha) {
    Colour v;
    switch (arg & TA_SELECTMASK) {
    case TA_DIFFUSE: v = diffuse; break;
    case TA_CURRENT: v = current; break;
    case TA_TEXTURE: v = texture; break;
    case TA_TFACTOR: v = FromArgb(factor); break;
    case TA_SPECULAR: v = specular; break;
    default: v = current; break;
    }
    if (arg & TA_COMPLEMENT)
        for (int& ch : v.c) ch = 255 - ch;
    if ((arg & TA_ALPHAREPLICATE) && !alpha) v.c[0] = v.c[1] = v.c[2] = v.c[3];
    return v;
}

// One texture operation on the channels [from, to).
void Operate(uint32_t op, const Colour& a1, const Colour& a2, Colour& out, int from, int to,
             const Colour& diffuse, const Colour& texture, const Colour& current, uint32_t factor) {
    for (int i = from; i < to; ++i) {
        int x = a1.c[i], y = a2.c[i], r;
        switch (op) {
        case TOP_SELECTARG1: r = x; break;
        case TOP_SELECTARG2: r = y; break;
        case TOP_MODULATE: r = Mul255(x, y); break;
        case TOP_MODULATE2X: r = Mul255(x, y) * 2; break;
        case TOP_MODULATE4X: r = Mul255(x, y) * 4; break;
        case TOP_ADD: r = x + y; break;
        case TOP_ADDSIGNED: r = x + y - 128; break;
        case TOP_ADDSIGNED2X: r = (x + y - 128) * 2; break;
        case TOP_SUBTRACT: r = x - y; break;
        case TOP_ADDSMOOTH: r = x + y - Mul255(x, y); break;
        case TOP_BLENDDIFFUSEALPHA: r = Mul255(x, diffuse.c[3]) + Mul255(y, 255 - diffuse.c[3]); break;
        case TOP_BLENDTEXTUREALPHA: r = Mul255(x, texture.c[3]) + Mul255(y, 255 - texture.c[3]); break;
        case TOP_BLENDFACTORALPHA: r = Mul255(x, static_cast<int>(factor >> 24)) + Mul255(y, 255 - static_cast<int>(factor >> 24)); break;
        case TOP_BLENDTEXTUREALPHAPM: r = x + Mul255(y, 255 - texture.c[3]); break;
        case TOP_BLENDCURRENTALPHA: r = Mul255(x, current.c[3]) + Mul255(y, 255 - current.c[3]); break;
        case TOP_MODULATEALPHA_ADDCOLOR: r = i == 3 ? x : x + Mul255(a1.c[3], y); break;
        case TOP_MODULATECOLOR_ADDALPHA: r = i == 3 ? x : Mul255(x, y) + a1.c[3]; break;
        case TOP_MODULATEINVALPHA_ADDCOLOR: r = i == 3 ? x : Mul255(255 - a1.c[3], y) + x; break;
        case TOP_MODULATEINVCOLOR_ADDALPHA: r = i == 3 ? x : Mul255(255 - x, y) + a1.c[3]; break;
        case TOP_DOTPRODUCT3: {
            int d = 0;
            for (int k = 0; k < 3; ++k) d += (a1.c[k] - 128) * (a2.c[k] - 128);
            r = d * 4 / 255;
            break;
        }
        default: r = x; break;
        }
        out.c[i] = r < 0 ? 0 : r > 255 ? 255 : r;
    }
}

int BlendFactor(uint32_t f, int channel, const Colour& src, const Colour& dst, uint32_t blendFactor) {
    switch (f) {
    case BLEND_ZERO: return 0;
    case BLEND_ONE: return 255;
    case BLEND_SRCCOLOR: return src.c[channel];
    case BLEND_INVSRCCOLOR: return 255 - src.c[channel];
    case BLEND_SRCALPHA: case BLEND_BOTHSRCALPHA: return src.c[3];
    case BLEND_INVSRCALPHA: case BLEND_BOTHINVSRCALPHA: return 255 - src.c[3];
    case BLEND_DESTALPHA: return dst.c[3];
    case BLEND_INVDESTALPHA: return 255 - dst.c[3];
    case BLEND_DESTCOLOR: return dst.c[channel];
    case BLEND_INVDESTCOLOR: return 255 - dst.c[channel];
    case BLEND_SRCALPHASAT: return channel == 3 ? 255 : std::min(src.c[3], 255 - dst.c[3]);
    case BLEND_BLENDFACTOR: return static_cast<int>((blendFactor >> (channel * 8)) & 0xFF);
    case BLEND_INVBLENDFACTOR: return 255 - static_cast<int>((blendFactor >> (channel * 8)) & 0xFF);
    default: return 255;
    }
}

//------------------------------------------------------------------------------
// The general span routine: every state, resolved per pixel.
//------------------------------------------------------------------------------
void GeneralSpan(const PixelSetup& ps, const Interpolants& in, int y, int x0, int x1) {
    Surface* t = ps.target;
    const uint32_t bpp = t->BytesPerPixel();
    uint8_t* row = t->Row(y);
    uint8_t* depthRow = ps.depth && (ps.depthTest || ps.depthWrite) && y < static_cast<int>(ps.depth->Height())
                            ? ps.depth->Row(y) : nullptr;
    const Format depthFormat = ps.depth ? ps.depth->GetFormat() : FMT_UNKNOWN;
    const float fy = static_cast<float>(y);
    for (int x = x0; x < x1; ++x) {
        const float fx = static_cast<float>(x);
        float w = 1.0f;
        if (in.perspective) {
            float rhw = in.rhw.At(fx, fy);
            w = rhw != 0.0f ? 1.0f / rhw : 0.0f;
        }
        // Depth test first: it needs nothing of the colour.
        uint32_t zValue = 0;
        if (depthRow) {
            float z = std::clamp(in.z.At(fx, fy), 0.0f, 1.0f);
            uint32_t stored;
            if (FormatBytes(depthFormat) == 2) {
                zValue = static_cast<uint32_t>(z * 65535.0f + 0.5f);
                stored = reinterpret_cast<uint16_t*>(depthRow)[x];
            } else {
                // In double: in float, 1 * (2^24 - 1) + 1/2 rounds up to 2^24.
                zValue = static_cast<uint32_t>(static_cast<double>(z) * 16777215.0 + 0.5);
                stored = reinterpret_cast<uint32_t*>(depthRow)[x] >> 8;
            }
            if (ps.depthTest && !ComparePasses(ps.depthFunc, zValue, stored)) continue;
        }
        Colour diffuse, specular{};
        for (int i = 0; i < 4; ++i) {
            float d = in.diffuse[i].At(fx, fy) * w;
            diffuse.c[i] = static_cast<int>(d + 0.5f);
        }
        if (ps.specularAdd)
            for (int i = 0; i < 4; ++i) specular.c[i] = static_cast<int>(in.specular[i].At(fx, fy) * w + 0.5f);
        Colour current = diffuse, texture{{255, 255, 255, 255}};
        for (int s = 0; s < ps.stageCount; ++s) {
            const StageSetup& st = ps.stages[s];
            int set = st.coordIndex < in.coordSets ? st.coordIndex : 0;
            float u = in.coordSets ? in.uv[set][0].At(fx, fy) * w : 0.0f;
            float v = in.coordSets ? in.uv[set][1].At(fx, fy) * w : 0.0f;
            texture = FromArgb(Sample(st, u, v));
            Colour out = current;
            Colour c1 = Argument(st.colorArg1, diffuse, current, texture, specular, ps.textureFactor, false);
            Colour c2 = Argument(st.colorArg2, diffuse, current, texture, specular, ps.textureFactor, false);
            Operate(st.colorOp, c1, c2, out, 0, 3, diffuse, texture, current, ps.textureFactor);
            if (st.alphaOp != TOP_DISABLE) {
                Colour a1 = Argument(st.alphaArg1, diffuse, current, texture, specular, ps.textureFactor, true);
                Colour a2 = Argument(st.alphaArg2, diffuse, current, texture, specular, ps.textureFactor, true);
                Operate(st.alphaOp, a1, a2, out, 3, 4, diffuse, texture, current, ps.textureFactor);
            }
            current = out;
        }
        if (ps.specularAdd)
            for (int i = 0; i < 3; ++i) current.c[i] = std::min(255, current.c[i] + specular.c[i]);
        if (ps.alphaTest && !ComparePasses(ps.alphaFunc, static_cast<uint32_t>(current.c[3]), ps.alphaRef & 0xFF)) continue;
        uint8_t* p = row + static_cast<size_t>(x) * bpp;
        uint32_t result;
        if (ps.blend) {
            Colour dst = FromArgb(ReadPixel(ps.targetFormat, p));
            Colour out;
            for (int i = 0; i < 4; ++i) {
                int sf = BlendFactor(ps.srcBlend, i, current, dst, 0xFFFFFFFF);
                int df = BlendFactor(ps.destBlend, i, current, dst, 0xFFFFFFFF);
                if (ps.srcBlend == BLEND_BOTHSRCALPHA) df = 255 - current.c[3];
                if (ps.srcBlend == BLEND_BOTHINVSRCALPHA) { sf = 255 - current.c[3]; df = current.c[3]; }
                int a = Mul255(current.c[i], sf), b = Mul255(dst.c[i], df), r;
                switch (ps.blendOp) {
                case BLENDOP_SUBTRACT: r = a - b; break;
                case BLENDOP_REVSUBTRACT: r = b - a; break;
                case BLENDOP_MIN: r = std::min(current.c[i], dst.c[i]); break;
                case BLENDOP_MAX: r = std::max(current.c[i], dst.c[i]); break;
                default: r = a + b; break;
                }
                out.c[i] = r;
            }
            result = ToArgb(out);
        } else {
            result = ToArgb(current);
        }
        if (ps.colourWriteMask != 0xF) {
            uint32_t old = ReadPixel(ps.targetFormat, p), mask = 0;
            if (ps.colourWriteMask & 1) mask |= 0x00FF0000;
            if (ps.colourWriteMask & 2) mask |= 0x0000FF00;
            if (ps.colourWriteMask & 4) mask |= 0x000000FF;
            if (ps.colourWriteMask & 8) mask |= 0xFF000000;
            result = (result & mask) | (old & ~mask);
        }
        WritePixel(ps.targetFormat, p, result);
        if (depthRow && ps.depthWrite) {
            if (FormatBytes(depthFormat) == 2) reinterpret_cast<uint16_t*>(depthRow)[x] = static_cast<uint16_t>(zValue);
            else {
                uint32_t& d = reinterpret_cast<uint32_t*>(depthRow)[x];
                d = (zValue << 8) | (d & 0xFF);
            }
        }
    }
}

//------------------------------------------------------------------------------
// Specialised spans for 32-bit targets without depth, alpha test or
// perspective (the 2D paths: lines, boxes, text, sprites).
//------------------------------------------------------------------------------
#if defined(__SSE2__)
// Mul255 on eight 16-bit lanes, exactly as the scalar Mul255: with
// t = a * b + 128 below 65536, (t + (t >> 8)) >> 8 equals (t * 257) >> 16,
// the high half of one multiplication.
ORVEL_ALWAYS_INLINE __m128i Mul255x8(__m128i a, __m128i b) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Two pixels in 16-bit b, g, r, a lanes: the texel times the flat colour,
// blended over the destination by its alpha as the scalar routine does:
// every channel, alpha too, src * a + dst * (1 - a). A transparent texel
// leaves the destination exactly as it was.
ORVEL_ALWAYS_INLINE __m128i BlendOverTwo(__m128i tex, __m128i dst, __m128i diffuse, bool white) {
    const __m128i src = white ? tex : Mul255x8(tex, diffuse);   // times 255 is the identity
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
    const __m128i dstFactor = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return _mm_add_epi16(Mul255x8(src, alpha), Mul255x8(dst, dstFactor));
}

// The same blend eight pixels at a time on processors with AVX2, chosen when
// the program runs.
__attribute__((target("avx2"))) inline __m256i Mul255x16(__m256i a, __m256i b) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

__attribute__((target("avx2"))) inline __m256i BlendOverFour(__m256i tex, __m256i dst, __m256i diffuse, bool white) {
    const __m256i src = white ? tex : Mul255x16(tex, diffuse);
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
    return _mm256_add_epi16(Mul255x16(src, alpha), Mul255x16(dst, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)));
}

// Eight texels blended over eight pixels at p. Transparent texels leave
// their pixels as they are, so a group of them is skipped; opaque ones under
// white are the texels. With a mask (a tail shorter than eight) only its
// lanes are read and written.
template <bool kMasked>
__attribute__((target("avx2"))) inline void BlendEight(uint32_t* p, __m256i tex, __m256i diffuse, bool white,
                                                       __m256i mask) {
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i alphas = _mm256_and_si256(tex, alphaMask);
    if (_mm256_testz_si256(alphas, alphas)) return;
    const __m256i opaque = _mm256_cmpeq_epi32(alphas, alphaMask);
    const __m256i zero = _mm256_setzero_si256();
    if (white) {
        if (!kMasked && _mm256_movemask_epi8(opaque) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), tex);
            return;
        }
        // Only opaque and transparent texels (text): under white an opaque
        // one gives the texel exactly and a transparent one the pixel, so
        // the opaque lanes are stored as they are, with no blend.
        if (_mm256_movemask_epi8(_mm256_or_si256(opaque, _mm256_cmpeq_epi32(alphas, zero))) == -1) {
            _mm256_maskstore_epi32(reinterpret_cast<int*>(p), kMasked ? _mm256_and_si256(opaque, mask) : opaque, tex);
            return;
        }
    }
    const __m256i dst = kMasked ? _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask)
                                : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i lo = BlendOverFour(_mm256_unpacklo_epi8(tex, zero), _mm256_unpacklo_epi8(dst, zero), diffuse, white);
    const __m256i hi = BlendOverFour(_mm256_unpackhi_epi8(tex, zero), _mm256_unpackhi_epi8(dst, zero), diffuse, white);
    const __m256i out = _mm256_packus_epi16(lo, hi);
    if (kMasked) _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, out);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
}

// Eight texels of a row from 16.16 position tu stepping dtu (count of them
// when fewer: the rest read as transparent).
__attribute__((target("avx2"))) inline __m256i TexelsEight(const uint32_t* texRow, int64_t tu, int64_t dtu, int count,
                                                           __m256i mask) {
    if (dtu == 65536)
        return count == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texRow + (tu >> 16)))
                          : _mm256_maskload_epi32(reinterpret_cast<const int*>(texRow + (tu >> 16)), mask);
    alignas(32) uint32_t t[8] = {};
    for (int i = 0; i < count; ++i) t[i] = texRow[(tu + i * dtu) >> 16];
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
}

// Returns the first pixel it left for the caller; tu moves on with it.
__attribute__((target("avx2"))) int BlendOverRowAvx2(uint32_t* row, int x, int x1, const uint32_t* texRow,
                                                     int64_t& tu, int64_t dtu, __m128i diffuse128, bool white) {
    const __m256i diffuse = _mm256_broadcastsi128_si256(diffuse128);
    for (; x + 8 <= x1; x += 8, tu += 8 * dtu)
        BlendEight<false>(row + x, TexelsEight(texRow, tu, dtu, 8, __m256i{}), diffuse, white, __m256i{});
    return x;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// Writes the count pixels of a solid line eight at a time: pixel i lies at
// byte offset first + i * mainStep from base, plus vStep for every carry of
// the remainder r0 + i * rStep past den. The eight offsets and remainders
// step together in 32-bit lanes, so the caller keeps den below 2^28 (eight
// remainder steps stay below 2^31) and the target below 2^31 bytes.
template <typename T>
__attribute__((target("avx2"))) void SolidLineEight(uint8_t* base, int64_t first, int64_t r0, int64_t rStep,
                                                    int64_t den, ptrdiff_t mainStep, ptrdiff_t vStep, int count,
                                                    T value) {
    // Lane j starts at r0 + j * rStep, below 8 * den < 2^31: its carries are
    // three binary digits, found in all lanes at once.
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i rem = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(r0)),
                                   _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int32_t>(rStep))));
    __m256i o = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(first)),
                                 _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int32_t>(mainStep))));
#pragma GCC unroll 3
    for (int bit = 4; bit >= 1; bit /= 2) {
        const __m256i carry = _mm256_cmpgt_epi32(rem, _mm256_set1_epi32(static_cast<int32_t>(bit * den - 1)));
        rem = _mm256_sub_epi32(rem, _mm256_and_si256(carry, _mm256_set1_epi32(static_cast<int32_t>(bit * den))));
        // (Wraps in 32 bits when bit * vStep does not fit; the offsets it
        // leaves are the right ones.)
        o = _mm256_add_epi32(o, _mm256_and_si256(carry, _mm256_set1_epi32(static_cast<int32_t>(bit * vStep))));
    }
    // Eight pixels along: eight main steps and the carries of 8 * rStep.
    const RemainderSteps eight = StepsOf(8, rStep, den);
    const __m256i mainStep8 = _mm256_set1_epi32(static_cast<int32_t>(8 * mainStep + eight.carries * vStep));
    const __m256i carryStep = _mm256_set1_epi32(static_cast<int32_t>(vStep));
    const __m256i denominator = _mm256_set1_epi32(static_cast<int32_t>(den));
    const __m256i belowDen = _mm256_set1_epi32(static_cast<int32_t>(den - 1));
    const __m256i remainderStep = _mm256_set1_epi32(static_cast<int32_t>(eight.step));
    alignas(32) int32_t offsets[8];
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), o);
        // Read the offsets back from memory: a load each is cheaper than
        // the lane extractions the compiler would otherwise choose.
        asm("" : "+m"(offsets));
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) *reinterpret_cast<T*>(base + offsets[j]) = value;
        rem = _mm256_add_epi32(rem, remainderStep);
        const __m256i carry = _mm256_cmpgt_epi32(rem, belowDen);
        rem = _mm256_sub_epi32(rem, _mm256_and_si256(carry, denominator));
        o = _mm256_add_epi32(_mm256_add_epi32(o, mainStep8), _mm256_and_si256(carry, carryStep));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), o);
    for (int j = 0; i + j < count; ++j) *reinterpret_cast<T*>(base + offsets[j]) = value;
}
#endif

enum class Shade2D { Flat, Gouraud };
enum class Tex2D { None, ModulatePoint, ModulateLinear };
enum class Blend2D { Off, SrcAlpha };

// What a row of a rectangle shares with the rows below when the colours and
// u do not change down the screen: all its starting values but v.
struct RowStart {
    float d[4];
    int64_t tu, dtu, dtv;
};

// A row's starting values at its first pixel centre: the colours (plus the
// half the spans round with), u in 16.16 texels, and the steps of u and v
// along the row. The linear filter samples half a texel up and left.
template <Tex2D kTex>
ORVEL_ALWAYS_INLINE RowStart RowStartAt(const PixelSetup& ps, const Interpolants& in, float fx0, float fy) {
    RowStart start{};
    for (int i = 0; i < 4; ++i) start.d[i] = in.diffuse[i].At(fx0, fy) + 0.5f;
    if constexpr (kTex != Tex2D::None) {
        const StageSetup& st = ps.stages[0];
        const double w = st.width, h = st.height;
        const double half = kTex == Tex2D::ModulateLinear ? 0.5 : 0.0;
        start.tu = FloorToInt((in.uv[0][0].At(fx0, fy) * w - half) * 65536.0);
        start.dtu = RoundToInt(in.uv[0][0].dx * w * 65536.0);
        start.dtv = RoundToInt(in.uv[0][1].dx * h * 65536.0);
    }
    return start;
}

// Does a point-sampled row of n pixels from u = tu (16.16), stepping dtu
// along and dtv down, keep to one texel row and inside the texture's width?
ORVEL_ALWAYS_INLINE bool StaysOnTexelRow(const StageSetup& st, int64_t tu, int64_t dtu, int64_t dtv, int n) {
    const int64_t uLast = tu + dtu * (n - 1);
    return dtv == 0 && tu >= 0 && uLast >= 0 && (tu >> 16) < st.width && (uLast >> 16) < st.width;
}

// Ask for a target row's pixels [x0, x1) ahead of their use: a rectangle's
// rows are a pitch apart, a stride the processor does not guess across pages.
ORVEL_ALWAYS_INLINE void FetchTargetRow(const PixelSetup& ps, int y, int x0, int x1) {
    const uint8_t* row = ps.target->Row(y);
    for (int x = x0; x < x1; x += 16) __builtin_prefetch(row + static_cast<size_t>(x) * 4, 1);
    __builtin_prefetch(row + static_cast<size_t>(x1 - 1) * 4, 1);
}

template <Shade2D kShade, Tex2D kTex, Blend2D kBlend>
ORVEL_ALWAYS_INLINE void Span2DRow(const PixelSetup& ps, const Interpolants& in, int y, int x0, int x1,
                                   const RowStart* shared = nullptr) {
    uint32_t* row = reinterpret_cast<uint32_t*>(ps.target->Row(y));
    const float fy = static_cast<float>(y);
    const float fx0 = static_cast<float>(x0);
    RowStart own;
    if (!shared) own = RowStartAt<kTex>(ps, in, fx0, fy);
    const RowStart& start = shared ? *shared : own;
    float d[4], dd[4];
    for (int i = 0; i < 4; ++i) {
        d[i] = start.d[i];
        dd[i] = kShade == Shade2D::Gouraud ? in.diffuse[i].dx : 0.0f;
    }
    const StageSetup& st = ps.stages[0];
    // Texel coordinates in 16.16 fixed point, stepped per pixel; v is the
    // one value a row does not share with the rows below.
    int64_t tu = start.tu, tv = 0, dtu = start.dtu, dtv = start.dtv;
    if constexpr (kTex != Tex2D::None) {
        const double h = st.height;
        const double half = kTex == Tex2D::ModulateLinear ? 0.5 : 0.0;
        tv = FloorToInt((in.uv[0][1].At(fx0, fy) * h - half) * 65536.0);
    }
    // A point-sampled span along one texel row that stays inside the
    // texture reads that row directly: every address mode gives the same.
    const uint32_t* texRow = nullptr;
    if constexpr (kTex == Tex2D::ModulatePoint) {
        const int64_t iy = tv >> 16;
        if (iy >= 0 && iy < st.height && StaysOnTexelRow(st, tu, dtu, dtv, x1 - x0))
            texRow = st.texels + static_cast<size_t>(iy) * st.width;
    }
    uint32_t fb = static_cast<uint32_t>(d[0]), fg = static_cast<uint32_t>(d[1]);
    uint32_t fr = static_cast<uint32_t>(d[2]), fa = static_cast<uint32_t>(d[3]);
    int x = x0;
#if defined(__SSE2__)
    // Text and sprites: four pixels at a time (eight with AVX2 on rows long
    // enough to repay the call), with the same arithmetic.
    if constexpr (kShade == Shade2D::Flat && kTex == Tex2D::ModulatePoint && kBlend == Blend2D::SrcAlpha) {
        if (texRow) {
            const __m128i diffuse = _mm_set_epi16(static_cast<short>(fa), static_cast<short>(fr), static_cast<short>(fg),
                                                  static_cast<short>(fb), static_cast<short>(fa), static_cast<short>(fr),
                                                  static_cast<short>(fg), static_cast<short>(fb));
            const bool white = fb == 255 && fg == 255 && fr == 255 && fa == 255;
            if (kHaveAvx2 && x1 - x >= 16) x = BlendOverRowAvx2(row, x, x1, texRow, tu, dtu, diffuse, white);
            for (; x + 4 <= x1; x += 4) {
                const uint32_t t0 = texRow[tu >> 16], t1 = texRow[(tu + dtu) >> 16];
                const uint32_t t2 = texRow[(tu + 2 * dtu) >> 16], t3 = texRow[(tu + 3 * dtu) >> 16];
                tu += 4 * dtu;
                // Four transparent texels leave the pixels as they are; four
                // opaque ones under an opaque white colour are the texels.
                const uint32_t alphaAnd = t0 & t1 & t2 & t3, alphaOr = t0 | t1 | t2 | t3;
                if ((alphaOr >> 24) == 0) continue;
                __m128i* p = reinterpret_cast<__m128i*>(row + x);
                const __m128i tex = _mm_set_epi32(static_cast<int>(t3), static_cast<int>(t2), static_cast<int>(t1),
                                                  static_cast<int>(t0));
                if (white && (alphaAnd >> 24) == 0xFF) {
                    _mm_storeu_si128(p, tex);
                    continue;
                }
                const __m128i dst = _mm_loadu_si128(p);
                const __m128i zero = _mm_setzero_si128();
                const __m128i lo = BlendOverTwo(_mm_unpacklo_epi8(tex, zero), _mm_unpacklo_epi8(dst, zero), diffuse, white);
                const __m128i hi = BlendOverTwo(_mm_unpackhi_epi8(tex, zero), _mm_unpackhi_epi8(dst, zero), diffuse, white);
                _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
            }
        }
    }
#endif
    for (; x < x1; ++x) {
        uint32_t b = fb, g = fg, r = fr, a = fa;
        if constexpr (kShade == Shade2D::Gouraud) {
            b = static_cast<uint32_t>(d[0]);
            g = static_cast<uint32_t>(d[1]);
            r = static_cast<uint32_t>(d[2]);
            a = static_cast<uint32_t>(d[3]);
            for (int i = 0; i < 4; ++i) d[i] += dd[i];
        }
        if constexpr (kTex != Tex2D::None) {
            const int ix = static_cast<int>(tu >> 16), iy = static_cast<int>(tv >> 16);
            uint32_t t;
            if constexpr (kTex == Tex2D::ModulatePoint) {
                t = texRow ? texRow[ix] : Texel(st, ix, iy);
            } else {
                const uint32_t fx = static_cast<uint32_t>((tu >> 8) & 0xFF), fyy = static_cast<uint32_t>((tv >> 8) & 0xFF);
                uint32_t top = Lerp8(Texel(st, ix, iy), Texel(st, ix + 1, iy), fx);
                uint32_t bottom = Lerp8(Texel(st, ix, iy + 1), Texel(st, ix + 1, iy + 1), fx);
                t = Lerp8(top, bottom, fyy);
            }
            tu += dtu;
            tv += dtv;
            if constexpr (kBlend == Blend2D::SrcAlpha) {
                if ((t >> 24) == 0 || a == 0) continue;   // nothing to blend
            }
            b = static_cast<uint32_t>(Mul255(static_cast<int>(b), static_cast<int>(t & 0xFF)));
            g = static_cast<uint32_t>(Mul255(static_cast<int>(g), static_cast<int>((t >> 8) & 0xFF)));
            r = static_cast<uint32_t>(Mul255(static_cast<int>(r), static_cast<int>((t >> 16) & 0xFF)));
            a = static_cast<uint32_t>(Mul255(static_cast<int>(a), static_cast<int>(t >> 24)));
        }
        if constexpr (kBlend == Blend2D::SrcAlpha) {
            if (a == 0) continue;
            if (a < 255) {
                const uint32_t dst = row[x];
                const int ia = 255 - static_cast<int>(a), ai = static_cast<int>(a);
                b = static_cast<uint32_t>(Mul255(static_cast<int>(b), ai) + Mul255(static_cast<int>(dst & 0xFF), ia));
                g = static_cast<uint32_t>(Mul255(static_cast<int>(g), ai) + Mul255(static_cast<int>((dst >> 8) & 0xFF), ia));
                r = static_cast<uint32_t>(Mul255(static_cast<int>(r), ai) + Mul255(static_cast<int>((dst >> 16) & 0xFF), ia));
                a = static_cast<uint32_t>(Mul255(ai, ai) + Mul255(static_cast<int>(dst >> 24), ia));
            }
        }
        row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

template <Shade2D kShade, Tex2D kTex, Blend2D kBlend>
void Span2D(const PixelSetup& ps, const Interpolants& in, int y, int x0, int x1) {
    Span2DRow<kShade, kTex, kBlend>(ps, in, y, x0, x1);
}

#if defined(__SSE2__)
// The eight texels from t in the mask's lanes, zero (transparent) in the
// others; whole: all eight may be read.
__attribute__((target("avx2"))) inline __m256i MaskedTexels(const uint32_t* t, __m256i mask, bool whole) {
    return whole ? _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t)), mask)
                 : _mm256_maskload_epi32(reinterpret_cast<const int*>(t), mask);
}

// One row of BlendNarrowRows from its texels t. With two groups the first
// is whole: its eight texels lie inside the texel row.
__attribute__((target("avx2"))) ORVEL_ALWAYS_INLINE void BlendNarrowRow(uint32_t* row, const uint32_t* t, __m256i diffuse,
                                                                       bool white, __m256i firstMask, __m256i secondMask,
                                                                       bool two, bool wholeLoads) {
    if (two) {
        BlendEight<false>(row, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t)), diffuse, white, firstMask);
        BlendEight<true>(row + 8, MaskedTexels(t + 8, secondMask, wholeLoads), diffuse, white, secondMask);
    } else {
        BlendEight<true>(row, MaskedTexels(t, firstMask, wholeLoads), diffuse, white, firstMask);
    }
}

// The rows of a rectangle at most 16 pixels wide reading texels side by side
// (a glyph): at most two groups of eight per row, with their masks, their
// texel loads and the target row found once for all rows. Each row's texel
// row is found as BlendRectAvx2 finds it.
__attribute__((target("avx2"))) void BlendNarrowRows(const PixelSetup& ps, const Interpolants& in, int y0, int y1,
                                                     int x0, int x1, const RowStart& start, __m256i diffuse, bool white) {
    const StageSetup& st = ps.stages[0];
    const int n = x1 - x0;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i firstMask = _mm256_cmpgt_epi32(_mm256_set1_epi32(std::min(n, 8)), lanes);
    const __m256i secondMask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 8), lanes);
    const bool two = n > 8;
    // Sixteen texels read from any row's first one stay inside the texture:
    // whole loads, the lanes past the rectangle cleared (transparent).
    const uint32_t* const firstTexel = st.texels + (start.tu >> 16);
    const bool wholeLoads = (start.tu >> 16) + 16 + static_cast<int64_t>(st.height - 1) * st.width <=
                            static_cast<int64_t>(st.width) * st.height;
    const float fx0 = static_cast<float>(x0);
    const double h = st.height;
    const ptrdiff_t pitch = ps.target->Pitch();
    // v at a row's first pixel centre as Plane::At sums it, the part along
    // x once: (base + dx * x) + dy * y.
    const Plane& pv = in.uv[0][1];
    const float vAlong = pv.base + pv.dx * fx0;
    auto vAt = [&](int y) { return static_cast<double>(vAlong + pv.dy * static_cast<float>(y)) * h; };
    uint32_t* row = reinterpret_cast<uint32_t*>(ps.target->Row(y0)) + x0;
    auto nextRow = [pitch](uint32_t* r) { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(r) + pitch); };
    // v is monotonic down the rectangle (each rounding step is): when its
    // first and last rows read inside the texture, every row does.
    const double vFirst = vAt(y0), vLast = vAt(y1 - 1);
    if (vFirst >= 0.0 && vFirst < h && vLast >= 0.0 && vLast < h) {
        for (int y = y0; y < y1; ++y, row = nextRow(row))
            BlendNarrowRow(row, firstTexel + static_cast<int64_t>(vAt(y)) * st.width, diffuse, white, firstMask,
                           secondMask, two, wholeLoads);
        return;
    }
    for (int y = y0; y < y1; ++y, row = nextRow(row)) {
        const double v = vAt(y);
        if (v >= 0.0 && v < h)
            BlendNarrowRow(row, firstTexel + static_cast<int64_t>(v) * st.width, diffuse, white, firstMask, secondMask,
                           two, wholeLoads);
        else Span2DRow<Shade2D::Flat, Tex2D::ModulatePoint, Blend2D::SrcAlpha>(ps, in, y, x0, x1, &start);
    }
}

// A whole rectangle of flat colour and point-sampled texels blended by their
// alpha (text, sprites), every row as Span2DRow draws it, in AVX2 with the
// tail of each row masked. Only what changes down the screen is worked out
// per row: the texel row. A row that does not read one texel row inside the
// texture goes to Span2DRow.
template <bool kWhite>
__attribute__((target("avx2"))) void BlendRectAvx2(const PixelSetup& ps, const Interpolants& in, int y0, int y1,
                                                   int x0, int x1, const RowStart& start) {
    const StageSetup& st = ps.stages[0];
    const int n = x1 - x0;
    const bool columnsInside = StaysOnTexelRow(st, start.tu, start.dtu, start.dtv, n);
    const auto fb = static_cast<short>(start.d[0]), fg = static_cast<short>(start.d[1]);
    const auto fr = static_cast<short>(start.d[2]), fa = static_cast<short>(start.d[3]);
    const __m256i diffuse = _mm256_setr_epi16(fb, fg, fr, fa, fb, fg, fr, fa, fb, fg, fr, fa, fb, fg, fr, fa);
    const bool white = kWhite;   // an opaque white colour: src is the texel
    const int tail = n & 7;
    const __m256i tailMask = _mm256_cmpgt_epi32(_mm256_set1_epi32(tail), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const float fx0 = static_cast<float>(x0);
    const double h = st.height;
    const uint32_t* const texelsEnd = st.texels + static_cast<size_t>(st.width) * st.height;
    if (n <= 16 && start.dtu == 65536 && columnsInside) {
        BlendNarrowRows(ps, in, y0, y1, x0, x1, start, diffuse, white);
        return;
    }
    // The target's rows are fetched `ahead` rows before they are blended (the
    // first ones at once): a row's blend is shorter than a fetch from memory.
    // Narrow rectangles (glyphs along a line of text) find their rows in the
    // cache already, left there by their neighbours.
    const int ahead = n >= 16 ? 8 : 0;
    for (int y = y0; y < std::min(y1, y0 + ahead); ++y) FetchTargetRow(ps, y, x0, x1);
    for (int y = y0; y < y1; ++y) {
        if (ahead && y + ahead < y1) FetchTargetRow(ps, y + ahead, x0, x1);
        // As Span2DRow: v at the row's first pixel centre in texels. Its
        // texel row there is floor(v * 65536) >> 16, which is floor(v): with
        // v in [0, height) that is v truncated.
        const double v = in.uv[0][1].At(fx0, static_cast<float>(y)) * h;
        if (!columnsInside || !(v >= 0.0 && v < h)) {
            Span2DRow<Shade2D::Flat, Tex2D::ModulatePoint, Blend2D::SrcAlpha>(ps, in, y, x0, x1, &start);
            continue;
        }
        const uint32_t* texRow = st.texels + static_cast<size_t>(v) * st.width;
        uint32_t* row = reinterpret_cast<uint32_t*>(ps.target->Row(y)) + x0;
        int64_t tu = start.tu;
        int i = 0;
        for (; i + 8 <= n; i += 8, tu += 8 * start.dtu)
            BlendEight<false>(row + i, TexelsEight(texRow, tu, start.dtu, 8, tailMask), diffuse, white, tailMask);
        if (!tail) continue;
        // A tail whose eight texels lie inside the texture reads them whole
        // and clears the lanes past it: cheaper than a masked load.
        const __m256i texels = start.dtu == 65536 && texRow + (tu >> 16) + 8 <= texelsEnd
            ? _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texRow + (tu >> 16))), tailMask)
            : TexelsEight(texRow, tu, start.dtu, tail, tailMask);
        BlendEight<true>(row + i, texels, diffuse, white, tailMask);
    }
}
#endif

// The rows [y0, y1) of a rectangle, each as Span2D draws it, the rows below
// fetched ahead.
using RectFn = void (*)(const PixelSetup& ps, const Interpolants& in, int y0, int y1, int x0, int x1);

template <Shade2D kShade, Tex2D kTex, Blend2D kBlend>
void Rect2D(const PixelSetup& ps, const Interpolants& in, int y0, int y1, int x0, int x1) {
    // With nothing but v changing down the screen (dy exactly zero), every
    // row starts from the first row's values: the same sums, computed once.
    const bool invariant = in.uv[0][0].dy == 0.0f && in.diffuse[0].dy == 0.0f && in.diffuse[1].dy == 0.0f &&
                           in.diffuse[2].dy == 0.0f && in.diffuse[3].dy == 0.0f;
    RowStart start{};
    if (invariant) start = RowStartAt<kTex>(ps, in, static_cast<float>(x0), static_cast<float>(y0));
#if defined(__SSE2__)
    if constexpr (kShade == Shade2D::Flat && kTex == Tex2D::ModulatePoint && kBlend == Blend2D::SrcAlpha) {
        if (invariant && kHaveAvx2) {
            const bool white = static_cast<int>(start.d[0]) == 255 && static_cast<int>(start.d[1]) == 255 &&
                               static_cast<int>(start.d[2]) == 255 && static_cast<int>(start.d[3]) == 255;
            if (white) BlendRectAvx2<true>(ps, in, y0, y1, x0, x1, start);
            else BlendRectAvx2<false>(ps, in, y0, y1, x0, x1, start);
            return;
        }
    }
#endif
    for (int y = y0; y < y1; ++y) {
        if (y + 2 < y1) FetchTargetRow(ps, y + 2, x0, x1);
        Span2DRow<kShade, kTex, kBlend>(ps, in, y, x0, x1, invariant ? &start : nullptr);
    }
}

// The rectangle routine of a specialised span routine, or null.
RectFn RectFor(SpanFn span) {
    struct Pair { SpanFn span; RectFn rect; };
#define ORVEL_RECT_PAIR(shade, tex, blend) \
    {&Span2D<Shade2D::shade, Tex2D::tex, Blend2D::blend>, &Rect2D<Shade2D::shade, Tex2D::tex, Blend2D::blend>}
    static const Pair pairs[] = {
        ORVEL_RECT_PAIR(Flat, None, Off), ORVEL_RECT_PAIR(Flat, None, SrcAlpha),
        ORVEL_RECT_PAIR(Flat, ModulatePoint, Off), ORVEL_RECT_PAIR(Flat, ModulatePoint, SrcAlpha),
        ORVEL_RECT_PAIR(Flat, ModulateLinear, Off), ORVEL_RECT_PAIR(Flat, ModulateLinear, SrcAlpha),
        ORVEL_RECT_PAIR(Gouraud, None, Off), ORVEL_RECT_PAIR(Gouraud, None, SrcAlpha),
        ORVEL_RECT_PAIR(Gouraud, ModulatePoint, Off), ORVEL_RECT_PAIR(Gouraud, ModulatePoint, SrcAlpha),
        ORVEL_RECT_PAIR(Gouraud, ModulateLinear, Off), ORVEL_RECT_PAIR(Gouraud, ModulateLinear, SrcAlpha),
    };
#undef ORVEL_RECT_PAIR
    for (const Pair& p : pairs)
        if (p.span == span) return p.rect;
    return nullptr;
}

// Is a stage a plain "texture times diffuse" (or diffuse alone)?
bool PlainModulate(const StageSetup& st) {
    bool colourOk = (st.colorOp == TOP_MODULATE &&
                     ((st.colorArg1 == TA_TEXTURE && (st.colorArg2 == TA_DIFFUSE || st.colorArg2 == TA_CURRENT)) ||
                      (st.colorArg2 == TA_TEXTURE && (st.colorArg1 == TA_DIFFUSE || st.colorArg1 == TA_CURRENT))));
    bool alphaOk = (st.alphaOp == TOP_MODULATE &&
                    ((st.alphaArg1 == TA_TEXTURE && (st.alphaArg2 == TA_DIFFUSE || st.alphaArg2 == TA_CURRENT)) ||
                     (st.alphaArg2 == TA_TEXTURE && (st.alphaArg1 == TA_DIFFUSE || st.alphaArg1 == TA_CURRENT))));
    return colourOk && alphaOk;
}

bool DiffuseOnly(const PixelSetup& ps) {
    if (ps.stageCount == 0) return true;
    if (ps.stageCount > 1) return false;
    const StageSetup& st = ps.stages[0];
    auto colourIsDiffuse = [&](uint32_t op, uint32_t a1, uint32_t a2) {
        if (op == TOP_SELECTARG1) return a1 == TA_DIFFUSE || a1 == TA_CURRENT || (a1 == TA_TEXTURE && !st.texels);
        if (op == TOP_SELECTARG2) return a2 == TA_DIFFUSE || a2 == TA_CURRENT || (a2 == TA_TEXTURE && !st.texels);
        if (op == TOP_MODULATE && !st.texels)
            return (a1 == TA_TEXTURE || a1 == TA_DIFFUSE || a1 == TA_CURRENT) &&
                   (a2 == TA_TEXTURE || a2 == TA_DIFFUSE || a2 == TA_CURRENT);
        return false;
    };
    return colourIsDiffuse(st.colorOp, st.colorArg1, st.colorArg2) &&
           colourIsDiffuse(st.alphaOp, st.alphaArg1, st.alphaArg2);
}

template <Shade2D S>
SpanFn Pick2D(Tex2D tex, Blend2D blend) {
    switch (tex) {
    case Tex2D::None: return blend == Blend2D::Off ? &Span2D<S, Tex2D::None, Blend2D::Off> : &Span2D<S, Tex2D::None, Blend2D::SrcAlpha>;
    case Tex2D::ModulatePoint: return blend == Blend2D::Off ? &Span2D<S, Tex2D::ModulatePoint, Blend2D::Off> : &Span2D<S, Tex2D::ModulatePoint, Blend2D::SrcAlpha>;
    default: return blend == Blend2D::Off ? &Span2D<S, Tex2D::ModulateLinear, Blend2D::Off> : &Span2D<S, Tex2D::ModulateLinear, Blend2D::SrcAlpha>;
    }
}

SpanFn ChooseSpan(const PixelSetup& ps, bool perspective) {
    const bool target32 = StoresArgbAsIs(ps.targetFormat);
    const bool simple = target32 && !perspective && !ps.depthTest && !ps.depthWrite && !ps.alphaTest &&
                        !ps.specularAdd && ps.colourWriteMask == 0xF && !ps.fog;
    if (!simple) return &GeneralSpan;
    Blend2D blend;
    if (!ps.blend || (ps.srcBlend == BLEND_ONE && ps.destBlend == BLEND_ZERO && ps.blendOp == BLENDOP_ADD))
        blend = Blend2D::Off;
    else if (ps.srcBlend == BLEND_SRCALPHA && ps.destBlend == BLEND_INVSRCALPHA && ps.blendOp == BLENDOP_ADD)
        blend = Blend2D::SrcAlpha;
    else
        return &GeneralSpan;
    Tex2D tex;
    if (DiffuseOnly(ps)) tex = Tex2D::None;
    else if (ps.stageCount == 1 && ps.stages[0].texels && PlainModulate(ps.stages[0]) && ps.stages[0].coordIndex == 0 &&
             ps.stages[0].addressU != ADDRESS_BORDER && ps.stages[0].addressV != ADDRESS_BORDER)
        tex = ps.stages[0].linear ? Tex2D::ModulateLinear : Tex2D::ModulatePoint;
    else
        return &GeneralSpan;
    return ps.flatShade ? Pick2D<Shade2D::Flat>(tex, blend) : Pick2D<Shade2D::Gouraud>(tex, blend);
}

//------------------------------------------------------------------------------
// Triangle set-up and rasterisation
//------------------------------------------------------------------------------
template <typename V>
Plane MakePlane(const V* v[3], float a0, float a1, float a2, float inverseArea) {
    // Gradients from the three vertices (screen positions in pixels).
    float x0 = v[0]->x, y0 = v[0]->y;
    float dx1 = v[1]->x - x0, dy1 = v[1]->y - y0, dx2 = v[2]->x - x0, dy2 = v[2]->y - y0;
    float da1 = a1 - a0, da2 = a2 - a0;
    Plane p;
    p.dx = (da1 * dy2 - da2 * dy1) * inverseArea;
    p.dy = (da2 * dx1 - da1 * dx2) * inverseArea;
    p.base = a0 - p.dx * x0 - p.dy * y0;
    return p;
}

// The bounds of a pair of triangles making a rectangle, and whether its four
// corners share one colour.
struct RectShape {
    float xl, xr, yt, yb;
    bool constant;
};

// The second half of the rectangle test, on the six vertices of a pair (the
// first triangle's three, then the second's) found each at a corner of
// the bounds: bit k of right (bottom) says vertex k lies on the right
// (bottom) edge. Each triangle must take three different corners, leaving
// out opposite ones (they share a diagonal); the first vertex met at a
// corner stands for it, and any other there must carry its values. The
// texture coordinates must run along the axes, and the colour be one, or
// flat-shaded with both triangles' first colours equal.
template <typename V>
ORVEL_ALWAYS_INLINE bool CornersMakeRectangle(const V* const v[6], int right, int bottom, bool flatShade,
                                              bool& constant) {
    int code[6];
    int seen[2] = {0, 0};
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k) {
        code[k] = ((right >> k) & 1) | (((bottom >> k) & 1) << 1);
        seen[k / 3] |= 1 << code[k];
    }
    // Three corners each: one missing (three vertices leave at least one),
    // and the two missing opposite.
    const int missing0 = ~seen[0] & 0xF, missing1 = ~seen[1] & 0xF;
    if ((missing0 & (missing0 - 1)) != 0 || (missing1 & (missing1 - 1)) != 0) return false;
    if ((__builtin_ctz(missing0) ^ __builtin_ctz(missing1)) != 3) return false;
    const V* corner[4];
#pragma GCC unroll 6
    for (int k = 5; k >= 0; --k) corner[code[k]] = v[k];   // the first met is written last
#pragma GCC unroll 3
    for (int k = 3; k < 6; ++k) {
        const V* first = corner[code[k]];
        if (first != v[k] && (!SameCoordinates(*first, *v[k]) || !SameColour(*first, *v[k]))) return false;
    }
    for (int s = 0; s < CoordSetsOf(*corner[0]); ++s)
        if (corner[0]->uv[s][0] != corner[2]->uv[s][0] || corner[1]->uv[s][0] != corner[3]->uv[s][0] ||
            corner[0]->uv[s][1] != corner[1]->uv[s][1] || corner[2]->uv[s][1] != corner[3]->uv[s][1])
            return false;
    constant = SameColour(*corner[0], *corner[1]) && SameColour(*corner[0], *corner[2]) &&
               SameColour(*corner[0], *corner[3]);
    return constant || (flatShade && SameColour(*v[0], *v[3]));
}

#if defined(__SSE2__)
// Every lane the least (greatest) of the eight.
__attribute__((target("avx2"))) inline __m256 LeastOfEight(__m256 v) {
    v = _mm256_min_ps(v, _mm256_permute2f128_ps(v, v, 1));
    v = _mm256_min_ps(v, _mm256_shuffle_ps(v, v, 0x4E));
    return _mm256_min_ps(v, _mm256_shuffle_ps(v, v, 0xB1));
}
__attribute__((target("avx2"))) inline __m256 GreatestOfEight(__m256 v) {
    v = _mm256_max_ps(v, _mm256_permute2f128_ps(v, v, 1));
    v = _mm256_max_ps(v, _mm256_shuffle_ps(v, v, 0x4E));
    return _mm256_max_ps(v, _mm256_shuffle_ps(v, v, 0xB1));
}

// Rasteriser::RectangleShape on the two triangles q[0..2] and q[3..5], with
// the same answer: the positions and 1/w tested in eight AVX lanes (the last
// two repeat the first vertex, which changes no minimum, maximum or match).
__attribute__((target("avx2"))) bool QuadPairShapeAvx2(const QuadVertex q[6], bool flatShade, RectShape& shape) {
    // x, y, z, 1/w of the vertices, one vertex to a lane.
    __m128 a0 = _mm_loadu_ps(&q[0].x), a1 = _mm_loadu_ps(&q[1].x), a2 = _mm_loadu_ps(&q[2].x), a3 = _mm_loadu_ps(&q[3].x);
    __m128 b0 = _mm_loadu_ps(&q[4].x), b1 = _mm_loadu_ps(&q[5].x), b2 = a0, b3 = a0;
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    const __m256 x = _mm256_set_m128(b0, a0), y = _mm256_set_m128(b1, a1), w = _mm256_set_m128(b3, a3);
    if (_mm256_movemask_ps(_mm256_cmp_ps(w, _mm256_set1_ps(q[0].rhw), _CMP_EQ_OQ)) != 0xFF) return false;
    const __m256 xl = LeastOfEight(x), xr = GreatestOfEight(x), yt = LeastOfEight(y), yb = GreatestOfEight(y);
    const float left = _mm256_cvtss_f32(xl), right = _mm256_cvtss_f32(xr);
    const float top = _mm256_cvtss_f32(yt), bottom = _mm256_cvtss_f32(yb);
    if (!(left < right && top < bottom)) return false;
    const __m256 atRight = _mm256_cmp_ps(x, xr, _CMP_EQ_OQ), atBottom = _mm256_cmp_ps(y, yb, _CMP_EQ_OQ);
    const __m256 onCorner = _mm256_and_ps(_mm256_or_ps(_mm256_cmp_ps(x, xl, _CMP_EQ_OQ), atRight),
                                          _mm256_or_ps(_mm256_cmp_ps(y, yt, _CMP_EQ_OQ), atBottom));
    if (_mm256_movemask_ps(onCorner) != 0xFF) return false;
    const QuadVertex* const v[6] = {&q[0], &q[1], &q[2], &q[3], &q[4], &q[5]};
    bool constant;
    if (!CornersMakeRectangle(v, _mm256_movemask_ps(atRight), _mm256_movemask_ps(atBottom), flatShade, constant))
        return false;
    shape = {left, right, top, bottom, constant};
    return true;
}
#endif

struct Rasteriser {
    const PixelSetup& ps;
    SpanFn span;
    SpanFn alignedSpan = nullptr;   // for triangles mapping texels 1:1 onto pixel centres
    SpanFn constantSpan = nullptr;  // for triangles of one colour (Gouraud shading gives the same)
    SpanFn constantAlignedSpan = nullptr;
    bool solidLines = false;        // lines of one colour go straight to the target
    SpanFn rectSpan = nullptr;      // the last span a rectangle used, and its rectangle routine
    RectFn rectFn = nullptr;

    // The attribute planes of a triangle (v clockwise on screen; flat: the
    // vertex whose colour a flat-shaded triangle takes). False when it has
    // no area in floating point.
    template <typename V>
    bool SetUp(const V* const v[3], const V& flat, Interpolants& in) const {
        float dx1 = v[1]->x - v[0]->x, dy1 = v[1]->y - v[0]->y, dx2 = v[2]->x - v[0]->x, dy2 = v[2]->y - v[0]->y;
        float farea = dx1 * dy2 - dx2 * dy1;
        if (farea == 0.0f) return false;
        float inv = 1.0f / farea;
        const V* pv[3] = {v[0], v[1], v[2]};
        in.perspective = !(v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw);
        // With finite positions (farea finite: so are its four differences)
        // MakePlane of one value at all three vertices is that value with
        // zero slopes: a flat colour needs none of its arithmetic.
        const bool finite = std::isfinite(farea) && std::isfinite(inv) && std::isfinite(v[0]->x) && std::isfinite(v[0]->y);
        auto attr = [&](auto get) {
            const float a0 = get(*v[0]), a1 = get(*v[1]), a2 = get(*v[2]);
            if (in.perspective) return MakePlane(pv, a0 * v[0]->rhw, a1 * v[1]->rhw, a2 * v[2]->rhw, inv);
            if (finite && a0 == a1 && a1 == a2) return Plane{a0, 0.0f, 0.0f};
            return MakePlane(pv, a0, a1, a2, inv);
        };
        // z only for the depth buffer, 1/w only for perspective: the spans
        // read them for nothing else.
        if (ps.depth && (ps.depthTest || ps.depthWrite)) in.z = MakePlane(pv, v[0]->z, v[1]->z, v[2]->z, inv);
        else in.z = {v[0]->z, 0, 0};
        if (in.perspective) in.rhw = MakePlane(pv, v[0]->rhw, v[1]->rhw, v[2]->rhw, inv);
        else in.rhw = {v[0]->rhw, 0, 0};
        // One packed colour (never NaN) at all three vertices: attr would
        // give each channel its constant plane.
        const bool onePackedColour = std::is_same_v<V, QuadVertex> && finite && !in.perspective &&
                                     SameColour(*v[0], *v[1]) && SameColour(*v[1], *v[2]);
        // Only what the pixel state reads: specular when it is added, the
        // coordinate sets the stages sample.
        for (int i = 0; i < 4; ++i) {
            if (ps.flatShade) {
                // The first vertex's colour over the whole triangle.
                float k = DiffuseOf(flat, i), sk = SpecularOf(flat, i);
                in.diffuse[i] = attr([k](const V&) { return k; });
                if (ps.specularAdd) in.specular[i] = attr([sk](const V&) { return sk; });
            } else if (onePackedColour) {
                in.diffuse[i] = {DiffuseOf(*v[0], i), 0.0f, 0.0f};
                if (ps.specularAdd) in.specular[i] = attr([i](const V& s) { return SpecularOf(s, i); });
            } else {
                in.diffuse[i] = attr([i](const V& s) { return DiffuseOf(s, i); });
                if (ps.specularAdd) in.specular[i] = attr([i](const V& s) { return SpecularOf(s, i); });
            }
        }
        in.coordSets = 1;
        for (int s = 0; s < ps.stageCount; ++s)
            if (ps.stages[s].coordIndex < kMaxCoords) in.coordSets = std::max(in.coordSets, ps.stages[s].coordIndex + 1);
        for (int s = 0; s < in.coordSets; ++s) {
            in.uv[s][0] = attr([s](const V& p) { return CoordOf(p, s, 0); });
            in.uv[s][1] = attr([s](const V& p) { return CoordOf(p, s, 1); });
        }
        return true;
    }

    // The span routine for a triangle's interpolants. A linear filter
    // sampling exactly at texel centres returns the texels themselves: such
    // triangles (text, unscaled sprites) take the point-sampling routine.
    SpanFn PickSpan(const Interpolants& in, bool constant) const {
        SpanFn useSpan = constant ? constantSpan : span;
        if (alignedSpan && !in.perspective && ps.stageCount > 0 && ps.stages[0].texels) {
            const StageSetup& st = ps.stages[0];
            const float w = static_cast<float>(st.width), h = static_cast<float>(st.height);
            auto whole = [](float v) { return std::fabs(v - std::round(v)) < 1e-3f; };
            const Plane& pu = in.uv[0][0];
            const Plane& pv = in.uv[0][1];
            // u * w at pixel centre x must be x + k + 0.5 for a whole k.
            if (std::fabs(pu.dx * w - 1.0f) < 1e-4f && std::fabs(pu.dy) < 1e-6f && std::fabs(pv.dy * h - 1.0f) < 1e-4f &&
                std::fabs(pv.dx) < 1e-6f && whole(pu.base * w - 0.5f) && whole(pv.base * h - 0.5f))
                useSpan = constant && constantAlignedSpan ? constantAlignedSpan : alignedSpan;
        }
        return useSpan;
    }

    // Two triangles that together make a screen-aligned rectangle with a
    // texture mapped along its axes (text, sprites, boxes) are drawn row by
    // row as one rectangle: the pixels are those the two triangles cover
    // under the top-left rule, the values those of the first triangle's
    // planes, which for such a pair are the second's too. False, with
    // nothing drawn, for any other pair. Only for the specialised span
    // routines (no depth, no perspective).
    bool Rectangle(const ScreenVertex* const t1[3], const ScreenVertex* const t2[3]) {
        RectShape shape;
        return span != &GeneralSpan && RectangleShape(t1, t2, shape) && DrawRectangle(t1, shape);
    }

    // The test of Rectangle, on full vertices or on QuadVertex.
    template <typename V>
    bool RectangleShape(const V* const t1[3], const V* const t2[3], RectShape& shape) const {
        const float rhw = t1[0]->rhw;
        float xl = t1[0]->x, xr = xl, yt = t1[0]->y, yb = yt;
        for (const V* const* t : {t1, t2})
            for (int i = 0; i < 3; ++i) {
                if (t[i]->rhw != rhw) return false;
                xl = std::min(xl, t[i]->x);
                xr = std::max(xr, t[i]->x);
                yt = std::min(yt, t[i]->y);
                yb = std::max(yb, t[i]->y);
            }
        if (!(xl < xr && yt < yb)) return false;
        const V* const v[6] = {t1[0], t1[1], t1[2], t2[0], t2[1], t2[2]};
        int right = 0, bottom = 0;
        for (int k = 0; k < 6; ++k) {
            if ((v[k]->x != xl && v[k]->x != xr) || (v[k]->y != yt && v[k]->y != yb)) return false;
            right |= (v[k]->x == xr) << k;
            bottom |= (v[k]->y == yb) << k;
        }
        bool constant;
        if (!CornersMakeRectangle(v, right, bottom, ps.flatShade, constant)) return false;
        shape = {xl, xr, yt, yb, constant};
        return true;
    }

    // Draw a pair that makes a rectangle from its first triangle's planes.
    // False, with nothing drawn, when that triangle has no area in floating
    // point.
    template <typename V>
    bool DrawRectangle(const V* const t1[3], const RectShape& shape) {
        // The first triangle's planes, its vertices clockwise on screen.
        const V* v[3] = {t1[0], t1[1], t1[2]};
        const float area = (v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - (v[2]->x - v[0]->x) * (v[1]->y - v[0]->y);
        if (area < 0) std::swap(v[1], v[2]);
        Interpolants in;
        if (!SetUp(v, *t1[0], in)) return false;
        const SpanFn useSpan = PickSpan(in, shape.constant && constantSpan);
        // Pixel centres in [left, right) x [top, bottom), positions in 1/256.
        // The first pixel centre at or after a position: ceil of it, in 1/256.
        auto firstAtOrAfter = [](float c) { return (ToSubpixels(c) + 255) >> 8; };   // (shifts floor)
        const int64_t left = std::max<int64_t>(firstAtOrAfter(shape.xl), ps.clipLeft);
        const int64_t right = std::min<int64_t>(firstAtOrAfter(shape.xr), ps.clipRight);
        const int64_t top = std::max<int64_t>(firstAtOrAfter(shape.yt), ps.clipTop);
        const int64_t bottom = std::min<int64_t>(firstAtOrAfter(shape.yb), ps.clipBottom);
        if (left >= right || top >= bottom) return true;
        if (useSpan != rectSpan) {   // the same span draw after draw: look its rectangle up once
            rectSpan = useSpan;
            rectFn = RectFor(useSpan);
        }
        if (const RectFn rect = rectFn)
            rect(ps, in, static_cast<int>(top), static_cast<int>(bottom), static_cast<int>(left), static_cast<int>(right));
        else
            for (int64_t y = top; y < bottom; ++y)
                useSpan(ps, in, static_cast<int>(y), static_cast<int>(left), static_cast<int>(right));
        return true;
    }

    void Triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, bool flatFirst) {
        const ScreenVertex* v[3] = {&a, &b, &c};
        int64_t X[3], Y[3];
        for (int i = 0; i < 3; ++i) {
            X[i] = ToSubpixels(v[i]->x);
            Y[i] = ToSubpixels(v[i]->y);
        }
        int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
        if (area == 0) return;
        if (area < 0) {   // keep the vertices clockwise on screen
            std::swap(v[1], v[2]);
            std::swap(X[1], X[2]);
            std::swap(Y[1], Y[2]);
            area = -area;
        }
        Interpolants in;
        if (!SetUp(v, *(flatFirst ? &a : v[0]), in)) return;
        const bool constant = constantSpan && std::memcmp(a.diffuse, b.diffuse, sizeof(a.diffuse)) == 0 &&
                              std::memcmp(a.diffuse, c.diffuse, sizeof(a.diffuse)) == 0;
        const SpanFn useSpan = PickSpan(in, constant);
        // Edges a->b with the top-left rule as a bias.
        struct Edge { int64_t xa, ya, dx, dy, bias; } e[3];
        for (int i = 0; i < 3; ++i) {
            int j = (i + 1) % 3;
            e[i] = {X[i], Y[i], X[j] - X[i], Y[j] - Y[i], 0};
            bool topLeft = (e[i].dy == 0 && e[i].dx > 0) || e[i].dy < 0;
            e[i].bias = topLeft ? 0 : 1;
        }
        int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
        int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
        int yStart = static_cast<int>(std::max<int64_t>((minY + 255) >> 8, ps.clipTop));
        int yEnd = static_cast<int>(std::min<int64_t>((maxY >> 8) + 1, ps.clipBottom));
        int xClipStart = static_cast<int>(std::max<int64_t>((minX + 255) >> 8, ps.clipLeft));
        int xClipEnd = static_cast<int>(std::min<int64_t>((maxX >> 8) + 1, ps.clipRight));
        // Each sloped edge bounds the row's pixel range from one side:
        // E(X * 256) = c(y) - dy * 256 * X >= 0, c(y) = dx * (y * 256 - ya) + dy * xa - bias.
        // The bound is floor(m(y) / den) with m linear in y, stepped per row
        // with a remainder instead of a division.
        struct Bound {
            bool lower;          // true: X >= q; false: X <= q
            int64_t q, r, den, qStep, rStep;
        } bounds[3];
        int boundCount = 0;
        struct Flat {
            int64_t c, step;     // horizontal edge: the row is inside while c >= 0
        } flats[3];
        int flatCount = 0;
        for (const Edge& ed : e) {
            const int64_t c0 = ed.dx * ((static_cast<int64_t>(yStart) << 8) - ed.ya) + ed.dy * ed.xa - ed.bias;
            const int64_t cStep = ed.dx * 256;
            if (ed.dy == 0) {
                flats[flatCount++] = {c0, cStep};
                continue;
            }
            Bound b;
            b.lower = ed.dy < 0;
            b.den = (b.lower ? -ed.dy : ed.dy) * 256;
            // Lower bound: ceil(-c / den) = floor((-c + den - 1) / den); upper: floor(c / den).
            const int64_t m0 = b.lower ? -c0 + b.den - 1 : c0;
            const int64_t mStep = b.lower ? -cStep : cStep;
            b.q = FloorDiv(m0, b.den);
            b.r = m0 - b.q * b.den;
            b.qStep = FloorDiv(mStep, b.den);
            b.rStep = mStep - b.qStep * b.den;
            bounds[boundCount++] = b;
        }
        for (int y = yStart; y < yEnd; ++y) {
            int64_t lo = xClipStart, hi = xClipEnd;   // pixel range [lo, hi)
            bool empty = false;
            for (int i = 0; i < flatCount; ++i) {
                if (flats[i].c < 0) empty = true;
                flats[i].c += flats[i].step;
            }
            for (int i = 0; i < boundCount; ++i) {
                Bound& b = bounds[i];
                if (b.lower) lo = std::max(lo, b.q);
                else hi = std::min(hi, b.q + 1);
                b.q += b.qStep + StepRemainder(b.r, b.rStep, b.den);
            }
            if (empty || lo >= hi) continue;
            useSpan(ps, in, y, static_cast<int>(lo), static_cast<int>(hi));
        }
    }

    // One pixel of a line or point: a span of one with the vertex's values.
    void Pixel(int x, int y, const ScreenVertex& a, const ScreenVertex& b, float t) {
        if (x < ps.clipLeft || x >= ps.clipRight || y < ps.clipTop || y >= ps.clipBottom) return;
        Interpolants in{};
        in.perspective = false;
        auto lerp = [t](float p, float q) { return p + (q - p) * t; };
        in.z = {lerp(a.z, b.z), 0, 0};
        in.rhw = {1, 0, 0};
        const ScreenVertex& flat = a;
        for (int i = 0; i < 4; ++i) {
            in.diffuse[i] = {ps.flatShade ? flat.diffuse[i] : lerp(a.diffuse[i], b.diffuse[i]), 0, 0};
            in.specular[i] = {ps.flatShade ? flat.specular[i] : lerp(a.specular[i], b.specular[i]), 0, 0};
        }
        in.coordSets = kMaxCoords;
        for (int s = 0; s < kMaxCoords; ++s) {
            in.uv[s][0] = {lerp(a.uv[s][0], b.uv[s][0]), 0, 0};
            in.uv[s][1] = {lerp(a.uv[s][1], b.uv[s][1]), 0, 0};
        }
        // Constant planes (dx = dy = 0): the span reads the values at any x.
        span(ps, in, y, x, x + 1);
    }

    // How a line steps over its pixels inside the clip rectangle. u runs
    // along the major axis one pixel a step; v across it is the quotient q,
    // stepped exactly as quotient and remainder. Pixel i of the n steps is
    // at u = uFirst + (i - first) * step.
    struct LineSteps {
        bool xMajor;
        int n, first, last;   // pixels [first, last) of the line are inside along u
        int uFirst, step;
        int64_t q, r, qStep, rStep, den;
        int64_t vA, vB;       // the ends across the major axis, in 1/256
        void Next() { q += qStep + StepRemainder(r, rStep, den); }
    };

    // Exact integer set-up on positions in 1/256 pixel (as the triangle
    // set-up): the pixel across the major axis is the one whose centre is
    // nearest the line, a halfway point going to the smaller coordinate (up
    // the screen, or left). False when no pixel is inside along u.
    bool PlanLine(const ScreenVertex& a, const ScreenVertex& b, bool lastPixel, LineSteps& L) const {
        constexpr float kLimit = 1 << 20;   // pixels; keeps the products below in 64 bits
        if (!(std::fabs(a.x) < kLimit && std::fabs(a.y) < kLimit && std::fabs(b.x) < kLimit && std::fabs(b.y) < kLimit))
            return false;   // also refuses NaN
        // As ToSubpixels, without its test for what the limit keeps out.
        auto subpixels = [](float c) { return RoundToInt(static_cast<double>(c) * 256.0); };
        const int64_t ax = subpixels(a.x), ay = subpixels(a.y), bx = subpixels(b.x), by = subpixels(b.y);
        L.xMajor = std::llabs(bx - ax) >= std::llabs(by - ay);
        const int64_t au = L.xMajor ? ax : ay, av = L.xMajor ? ay : ax;
        L.vA = av;
        L.vB = L.xMajor ? by : bx;
        const int64_t du = (L.xMajor ? bx : by) - au, dv = (L.xMajor ? by : bx) - av;
        // Endpoints snap to the pixel whose centre is nearest.
        // (Shifts of signed values floor, as FloorDiv by 256 or 512.)
        const int u0 = static_cast<int>((au + 128) >> 8), u1 = static_cast<int>((au + du + 128) >> 8);
        L.n = std::abs(u1 - u0);
        L.step = u1 >= u0 ? 1 : -1;
        const int count = lastPixel ? L.n + 1 : L.n;
        const int uLo = L.xMajor ? ps.clipLeft : ps.clipTop, uHi = L.xMajor ? ps.clipRight : ps.clipBottom;
        L.first = 0;
        L.last = count;
        if (L.step > 0) {
            L.first = std::max(L.first, uLo - u0);
            L.last = std::min(L.last, uHi - u0);
        } else {
            L.first = std::max(L.first, u0 - (uHi - 1));
            L.last = std::min(L.last, u0 - uLo + 1);
        }
        if (L.first >= L.last) return false;
        L.uFirst = u0 + L.first * L.step;
        if (du == 0) {   // a point: v = ceil(av / 256 - 1/2)
            L.q = -((256 - 2 * av) >> 9);
            L.r = L.qStep = L.rStep = 0;
            L.den = 1;
            return true;
        }
        // At the centre of pixel u the line is at v = av + (256u - au) dv / du
        // (in 1/256); its pixel is ceil(v / 256 - 1/2) = ceil(num / den) with
        // num = 2 (av du + (256u - au) dv) - 256 du and den = 512 du.
        int64_t num = 2 * (av * du + (256 * static_cast<int64_t>(L.uFirst) - au) * dv) - 256 * du;
        int64_t den = 512 * du, numStep = 512 * dv * L.step;
        if (den < 0) {
            num = -num;
            den = -den;
            numStep = -numStep;
        }
        // ceil(num / den) = floor((num + den - 1) / den).
        const int64_t m = num + den - 1;
        L.den = den;
        // floor(m / den) from a floating-point estimate put right in
        // integers: a 64-bit division costs more than the rest of the set-up.
        L.q = FloorToInt(static_cast<double>(m) / static_cast<double>(den));
        while (L.q * den > m) --L.q;
        while ((L.q + 1) * den <= m) ++L.q;
        L.r = m - L.q * den;
        // Along the major axis |dv| <= |du|, so |numStep| <= den: the step
        // is -1, 0 or 1 without a division.
        L.qStep = numStep >= den ? 1 : numStep >= 0 ? 0 : -1;
        L.rStep = numStep - L.qStep * den;
        return true;
    }

    // The pixels of a line inside the clip rectangle along its major axis,
    // in order from the first vertex: visit(x, y, i, n).
    template <typename Visit>
    void WalkLine(const ScreenVertex& a, const ScreenVertex& b, bool lastPixel, Visit visit) const {
        LineSteps L;
        if (!PlanLine(a, b, lastPixel, L)) return;
        int u = L.uFirst;
        for (int i = L.first; i < L.last; ++i, u += L.step, L.Next()) {
            const int v = static_cast<int>(L.q);
            if (L.xMajor) visit(u, v, i, L.n);
            else visit(v, u, i, L.n);
        }
    }

    void Line(const ScreenVertex& a, const ScreenVertex& b, bool lastPixel) {
        if (solidLines && (ps.flatShade || std::memcmp(a.diffuse, b.diffuse, sizeof(a.diffuse)) == 0)) {
            Colour k;
            for (int i = 0; i < 4; ++i) k.c[i] = static_cast<int>(a.diffuse[i] + 0.5f);
            SolidLine(a, b, lastPixel, ToArgb(k));
            return;
        }
        WalkLine(a, b, lastPixel, [&](int x, int y, int i, int n) {
            Pixel(x, y, a, b, n ? static_cast<float>(i) / static_cast<float>(n) : 0.0f);
        });
    }

    // Can lines of this draw be written as one colour straight into the
    // target? Every pixel then gives what the span routines would: the
    // diffuse colour, unblended and untextured, the depth test per pixel.
    static bool SolidLinesPossible(const PixelSetup& ps) {
        const bool blendOff = !ps.blend || (ps.srcBlend == BLEND_ONE && ps.destBlend == BLEND_ZERO &&
                                            ps.blendOp == BLENDOP_ADD);
        const uint32_t bpp = ps.targetBytes;
        return blendOff && DiffuseOnly(ps) && !ps.specularAdd && !ps.fog && ps.colourWriteMask == 0xF &&
               (bpp == 2 || bpp == 4);
    }

    // A line of one colour, argb (see SolidLinesPossible). Only the
    // positions and z of a and b are read.
    void SolidLine(const ScreenVertex& a, const ScreenVertex& b, bool lastPixel, uint32_t argb) {
        if (ps.alphaTest && !ComparePasses(ps.alphaFunc, argb >> 24, ps.alphaRef & 0xFF)) return;
        const bool depth = ps.depth && (ps.depthTest || ps.depthWrite);
        // The pixel as the target stores it (SolidLinesPossible: 2 or 4 bytes).
        const bool wide = ps.targetBytes == 4;
        const uint32_t stored = StoresArgbAsIs(ps.targetFormat) ? argb : wide ? PackColour(ps.targetFormat, argb)
                                                       : PackColour(ps.targetFormat, argb) & 0xFFFFu;
        const bool depth16 = depth && FormatBytes(ps.depth->GetFormat()) == 2;
        if (!depth) {
            if (wide) SolidLineInto<uint32_t, uint32_t, false>(a, b, lastPixel, stored);
            else SolidLineInto<uint16_t, uint32_t, false>(a, b, lastPixel, static_cast<uint16_t>(stored));
        } else if (wide) {
            if (depth16) SolidLineInto<uint32_t, uint16_t, true>(a, b, lastPixel, stored);
            else SolidLineInto<uint32_t, uint32_t, true>(a, b, lastPixel, stored);
        } else {
            if (depth16) SolidLineInto<uint16_t, uint16_t, true>(a, b, lastPixel, static_cast<uint16_t>(stored));
            else SolidLineInto<uint16_t, uint32_t, true>(a, b, lastPixel, static_cast<uint16_t>(stored));
        }
    }

    // The solid line's loop for one target pixel size (T) and depth format
    // (D: 16 bits, or 24 bits over 8 of stencil in 32).
    template <typename T, typename D, bool kDepth>
    void SolidLineInto(const ScreenVertex& a, const ScreenVertex& b, bool lastPixel, T value) {
        LineSteps L;
        if (!PlanLine(a, b, lastPixel, L)) return;
        if (L.xMajor) SolidLineLoop<T, D, kDepth, true>(a, b, L, value);
        else SolidLineLoop<T, D, kDepth, false>(a, b, L, value);
    }

    template <typename T, typename D, bool kDepth, bool kXMajor>
    void SolidLineLoop(const ScreenVertex& a, const ScreenVertex& b, LineSteps& L, T value) {
        uint8_t* const base = ps.target->Row(0);
        const ptrdiff_t pitch = ps.target->Pitch();
        // The clip across the major axis.
        const int64_t vLo = kXMajor ? ps.clipTop : ps.clipLeft, vHi = kXMajor ? ps.clipBottom : ps.clipRight;
        uint8_t* const depthBase = kDepth ? ps.depth->Row(0) : nullptr;
        const ptrdiff_t depthPitch = kDepth ? ps.depth->Pitch() : 0;
        const int depthHeight = kDepth ? static_cast<int>(ps.depth->Height()) : 0;
        // As the span routines: z along the line, clamped, then scaled.
        auto zAt = [](float z) {
            z = std::clamp(z, 0.0f, 1.0f);
            return sizeof(D) == 2 ? static_cast<uint32_t>(z * 65535.0f + 0.5f)
                                  : static_cast<uint32_t>(static_cast<double>(z) * 16777215.0 + 0.5);
        };
        if constexpr (!kDepth) {
            // A line's pixels lie within a pixel of its ends across the
            // major axis: one clear of the clip by two pixels there steps a
            // pointer, with no test per pixel. Others test every pixel.
            const int64_t vMin = (std::min(L.vA, L.vB) >> 8) - 2, vMax = (std::max(L.vA, L.vB) >> 8) + 2;
            if (vMin >= vLo && vMax < vHi) {
                const ptrdiff_t size = static_cast<ptrdiff_t>(sizeof(T));
                const ptrdiff_t uStep = kXMajor ? L.step * size : L.step * pitch, vStep = kXMajor ? pitch : size;
                const ptrdiff_t mainStep = uStep + static_cast<ptrdiff_t>(L.qStep) * vStep;
                const int count = L.last - L.first;
#if defined(__SSE2__)
                if (kHaveAvx2 && count >= 8 && L.den < (int64_t{1} << 28) &&
                    static_cast<int64_t>(pitch) * ps.target->Height() < (int64_t{1} << 31)) {
                    const int64_t first = kXMajor ? L.q * pitch + L.uFirst * size : L.uFirst * pitch + L.q * size;
                    SolidLineEight<T>(base, first, L.r, L.rStep, L.den, mainStep, vStep, count, value);
                    return;
                }
#endif
                // Four pixels in flight, each stepping four along: one
                // pixel's carry no longer waits for the one before.
                uint8_t* p[4];
                int64_t r[4];
                p[0] = base + (kXMajor ? L.q * pitch + L.uFirst * size : L.uFirst * pitch + L.q * size);
                r[0] = L.r;
                for (int j = 1; j < 4; ++j) {
                    r[j] = r[j - 1];
                    p[j] = p[j - 1] + mainStep + (StepRemainder(r[j], L.rStep, L.den) ? vStep : 0);
                }
                const RemainderSteps four = StepsOf(4, L.rStep, L.den);
                const int64_t rStep4 = four.step;
                const ptrdiff_t mainStep4 = 4 * uStep + static_cast<ptrdiff_t>(4 * L.qStep + four.carries) * vStep;
                int i = 0;
                for (; i + 4 <= count; i += 4) {
#pragma GCC unroll 4
                    for (int j = 0; j < 4; ++j) {
                        *reinterpret_cast<T*>(p[j]) = value;
                        p[j] += mainStep4 + (StepRemainder(r[j], rStep4, L.den) ? vStep : 0);
                    }
                }
                for (int j = 0; i + j < count; ++j) *reinterpret_cast<T*>(p[j]) = value;
                return;
            }
        }
        const bool constantZ = a.z == b.z;
        const uint32_t zConstant = zAt(a.z);
        const bool test = ps.depthTest, write = ps.depthWrite;
        const uint32_t func = ps.depthFunc;
        int u = L.uFirst;
        const uint64_t vRange = static_cast<uint64_t>(vHi - vLo);
        for (int i = L.first; i < L.last; ++i, u += L.step, L.Next()) {
            if (static_cast<uint64_t>(L.q - vLo) >= vRange) continue;
            const int x = kXMajor ? u : static_cast<int>(L.q), y = kXMajor ? static_cast<int>(L.q) : u;
            if constexpr (kDepth) {
                if (y < depthHeight) {
                    const uint32_t zValue = constantZ ? zConstant
                        : zAt(a.z + (b.z - a.z) * (L.n ? static_cast<float>(i) / static_cast<float>(L.n) : 0.0f));
                    D& d = reinterpret_cast<D*>(depthBase + y * depthPitch)[x];
                    const uint32_t old = sizeof(D) == 2 ? d : static_cast<uint32_t>(d) >> 8;
                    if (test && !ComparePasses(func, zValue, old)) continue;
                    if (write) d = sizeof(D) == 2 ? static_cast<D>(zValue) : static_cast<D>((zValue << 8) | (d & 0xFF));
                }
            }
            reinterpret_cast<T*>(base + y * pitch)[x] = value;
        }
    }
};

}  // namespace

//------------------------------------------------------------------------------
// Drawing entry points
//------------------------------------------------------------------------------
Result Device::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    if (NeedsPipeline()) return DrawThroughPipeline(type, primitiveCount, 0, startVertex, nullptr, false, 0, nullptr, 0, 0);
    const StreamBinding& stream = state_.streams[0];
    VertexBuffer* vb = stream.buffer;
    if (!vb || stream.stride == 0) return kErrInvalidCall;
    uint32_t stride = stream.stride;
    uint64_t first = stream.offset + static_cast<uint64_t>(startVertex) * stride;
    if (first > vb->Length()) return kErrInvalidCall;
    // A draw that asks for more vertices than the buffer holds draws nothing.
    const uint64_t bytes = vb->Length() - first, needed = VerticesFor(type, primitiveCount);
    if (needed >= (1ull << 32) || needed * stride > bytes) return kErrInvalidCall;
    return Draw(type, vb->Data() + first, stride, static_cast<uint32_t>(needed), nullptr, false, primitiveCount, 0);
}

Result Device::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    if (!vertices || stride == 0) return kErrInvalidCall;
    const uint64_t needed = VerticesFor(type, primitiveCount);
    if (needed >= (1ull << 32)) return kErrInvalidCall;   // no array of the caller's holds that many
    if (NeedsPipeline())
        return DrawThroughPipeline(type, primitiveCount, 0, 0, nullptr, false, 0, static_cast<const uint8_t*>(vertices),
                                   stride, static_cast<uint32_t>(needed));
    return Draw(type, static_cast<const uint8_t*>(vertices), stride, static_cast<uint32_t>(needed), nullptr, false,
                primitiveCount, 0);
}

Result Device::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t, uint32_t,
                                    uint32_t startIndex, uint32_t primitiveCount) {
    const StreamBinding& stream = state_.streams[0];
    VertexBuffer* vb = stream.buffer;
    IndexBuffer* ib = state_.indices;
    if (!ib) return kErrInvalidCall;
    bool index32 = ib->GetFormat() == FMT_INDEX32;
    uint32_t indexSize = index32 ? 4 : 2;
    uint64_t offset = static_cast<uint64_t>(startIndex) * indexSize;
    if (offset > ib->Length()) return kErrInvalidCall;
    const uint64_t needed = VerticesFor(type, primitiveCount);
    if (needed * indexSize > ib->Length() - offset) return kErrInvalidCall;
    if (NeedsPipeline())
        return DrawThroughPipeline(type, primitiveCount, baseVertex, 0, ib->Data() + offset, index32,
                                   static_cast<uint32_t>((ib->Length() - offset) / indexSize), nullptr, 0, 0);
    if (!vb || stream.stride == 0) return kErrInvalidCall;
    uint32_t stride = stream.stride;
    if (stream.offset > vb->Length()) return kErrInvalidCall;
    const uint32_t available = (vb->Length() - stream.offset) / stride;
    // Every index must name a vertex the buffer holds, or nothing is drawn.
    const uint8_t* first = ib->Data() + offset;
    for (uint64_t i = 0; i < needed; ++i) {
        const int64_t at = static_cast<int64_t>(pipe::IndexAt(first, index32, i)) + baseVertex;
        if (at < 0 || at >= available) return kErrInvalidCall;
    }
    return Draw(type, vb->Data() + stream.offset, stride, available, first, index32, primitiveCount, baseVertex);
}

// What a draw derives from the states, kept from one draw to the next while
// the device's state serial and the vertex stride stay the same.
struct PreparedPixels {
    uint64_t serial = 0;
    uint32_t fvf = 0, stride = 0;
    bool layoutValid = false;
    VertexLayout layout{};
    PixelSetup ps;
    uint32_t levels[kStages] = {};   // the level each textured stage samples
    SpanFn flatSpan = nullptr, perspectiveSpan = nullptr, constantSpan = nullptr;
    SpanFn alignedSpan = nullptr, constantAlignedSpan = nullptr;
    bool solidLines = false;
};

void PreparedPixelsDeleter::operator()(PreparedPixels* p) const { delete p; }

const PreparedPixels* Device::Prepare(uint32_t stride) {
    PreparedPixels* kept = prepared_.get();
    if (kept && kept->serial == stateSerial_ && kept->stride == stride && kept->fvf == state_.fvf) {
        // Texel contents may have changed since (a lock): the decoded level
        // is brought up to date on every draw.
        for (int s = 0; s < kept->ps.stageCount; ++s)
            if (kept->ps.stages[s].texels) kept->ps.stages[s].texels = state_.textures[s]->Decoded(kept->levels[s]);
        return kept;
    }
    return PrepareAnew(stride);
}

// Out of line: a draw whose states stand pays nothing for this.
const PreparedPixels* Device::PrepareAnew(uint32_t stride) {
    if (!prepared_) prepared_.reset(new PreparedPixels);
    PreparedPixels& pp = *prepared_;
    pp.serial = stateSerial_;
    pp.stride = stride;
    pp.fvf = state_.fvf;
    pp.layoutValid = DecodeLayout(state_.fvf, stride, pp.layout);
    const VertexLayout& layout = pp.layout;

    PixelSetup& ps = pp.ps;
    const uint32_t* rs = state_.renderStates;
    ps.target = renderTarget_;
    ps.targetFormat = renderTarget_->GetFormat();
    ps.targetBytes = FormatBytes(ps.targetFormat);
    ps.depth = depthStencil_;
    ps.depthTest = depthStencil_ && rs[RS_ZENABLE] != 0;
    ps.depthWrite = ps.depthTest && rs[RS_ZWRITEENABLE] != 0;
    ps.depthFunc = rs[RS_ZFUNC];
    ps.alphaTest = rs[RS_ALPHATESTENABLE] != 0 && rs[RS_ALPHAFUNC] != CMP_ALWAYS;
    ps.alphaFunc = rs[RS_ALPHAFUNC];
    ps.alphaRef = rs[RS_ALPHAREF];
    ps.blend = rs[RS_ALPHABLENDENABLE] != 0;
    ps.srcBlend = rs[RS_SRCBLEND];
    ps.destBlend = rs[RS_DESTBLEND];
    ps.blendOp = rs[RS_BLENDOP];
    ps.colourWriteMask = rs[RS_COLORWRITEENABLE] & 0xF;
    ps.flatShade = rs[RS_SHADEMODE] == SHADE_FLAT;
    ps.specularAdd = rs[RS_SPECULARENABLE] != 0 && layout.specularOffset >= 0;
    ps.textureFactor = rs[RS_TEXTUREFACTOR];
    const Viewport& vp = state_.viewport;
    ps.clipLeft = static_cast<int>(vp.x);
    ps.clipTop = static_cast<int>(vp.y);
    ps.clipRight = std::min(static_cast<int>(vp.x + vp.width), static_cast<int>(renderTarget_->Width()));
    ps.clipBottom = std::min(static_cast<int>(vp.y + vp.height), static_cast<int>(renderTarget_->Height()));
    ps.stageCount = 0;
    for (int s = 0; s < kStages; ++s) {
        const uint32_t* ts = state_.stageStates[s];
        if (ts[TSS_COLOROP] == TOP_DISABLE) break;
        StageSetup& st = ps.stages[s];
        st.colorOp = ts[TSS_COLOROP];
        st.colorArg1 = ts[TSS_COLORARG1];
        st.colorArg2 = ts[TSS_COLORARG2];
        st.alphaOp = ts[TSS_ALPHAOP];
        st.alphaArg1 = ts[TSS_ALPHAARG1];
        st.alphaArg2 = ts[TSS_ALPHAARG2];
        st.coordIndex = static_cast<int>(ts[TSS_TEXCOORDINDEX] & 0xFFFF);
        const uint32_t* ss = state_.samplerStates[s];
        st.addressU = ss[SAMP_ADDRESSU];
        st.addressV = ss[SAMP_ADDRESSV];
        st.borderColour = ss[SAMP_BORDERCOLOR];
        Texture* tex = state_.textures[s];
        st.texels = nullptr;
        st.width = st.height = 0;
        st.linear = st.pow2Wrap = st.clampBoth = false;
        if (tex && tex->LevelCount()) {
            uint32_t level = 0;
            if (ss[SAMP_MIPFILTER] != FILTER_NONE) level = std::min<uint32_t>(ss[SAMP_MAXMIPLEVEL], tex->LevelCount() - 1);
            pp.levels[s] = level;
            st.texels = tex->Decoded(level);
            st.width = static_cast<int>(tex->Level(level)->Width());
            st.height = static_cast<int>(tex->Level(level)->Height());
            st.linear = ss[SAMP_MAGFILTER] >= FILTER_LINEAR || ss[SAMP_MINFILTER] >= FILTER_LINEAR;
            auto pow2 = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
            st.pow2Wrap = st.addressU == ADDRESS_WRAP && st.addressV == ADDRESS_WRAP && pow2(st.width) && pow2(st.height);
            st.clampBoth = st.addressU == ADDRESS_CLAMP && st.addressV == ADDRESS_CLAMP;
        }
        ++ps.stageCount;
    }

    // The span routines each kind of primitive may take.
    pp.flatSpan = ChooseSpan(ps, false);
    pp.perspectiveSpan = ChooseSpan(ps, true);
    pp.constantSpan = pp.alignedSpan = pp.constantAlignedSpan = nullptr;
    if (!ps.flatShade) {
        PixelSetup flat = ps;
        flat.flatShade = true;
        SpanFn f = ChooseSpan(flat, false);
        if (f != &GeneralSpan) pp.constantSpan = f;
    }
    if (ps.stageCount > 0 && ps.stages[0].linear) {
        PixelSetup point = ps;
        point.stages[0].linear = false;
        SpanFn aligned = ChooseSpan(point, false);
        // Only worth it when it is a specialised routine.
        if (aligned != &GeneralSpan) pp.alignedSpan = aligned;
        point.flatShade = true;
        SpanFn constantAligned = ChooseSpan(point, false);
        if (constantAligned != &GeneralSpan) pp.constantAlignedSpan = constantAligned;
    }
    pp.solidLines = Rasteriser::SolidLinesPossible(ps);
    return &pp;
}

namespace {

// Where a draw's vertices come from, and how one is read.
struct VertexFetch {
    const uint8_t* vertices;
    uint32_t stride, count;
    const uint8_t* indices;   // null when drawing straight from the vertices
    bool index32;
    int32_t baseVertex;
    const VertexLayout& layout;
    bool specular;            // the pixels add the specular colour

    // The bytes of vertex `index`, null outside the vertices.
    const uint8_t* At(uint32_t index) const {
        const int64_t i = static_cast<int64_t>(index) + baseVertex;
        if (i < 0 || static_cast<uint64_t>(i) >= count) return nullptr;
        return vertices + static_cast<size_t>(i) * stride;
    }
    // The vertex the n-th index names (n itself without indices).
    uint32_t Index(uint32_t n) const { return indices ? pipe::IndexAt(indices, index32, n) : n; }
    uint32_t Diffuse(const uint8_t* p) const {
        uint32_t c = 0xFFFFFFFFu;   // white without a colour
        if (layout.diffuseOffset >= 0) std::memcpy(&c, p + layout.diffuseOffset, 4);
        return c;
    }
    static void Position(const uint8_t* p, ScreenVertex& out) {
        float pos[4];
        std::memcpy(pos, p, 16);
        out.x = pos[0];
        out.y = pos[1];
        out.z = pos[2];
        out.rhw = pos[3];
    }
    // The position and packed colour only: all a solid line reads.
    bool End(uint32_t index, ScreenVertex& out, uint32_t& colour) const {
        const uint8_t* p = At(index);
        if (!p) return false;
        Position(p, out);
        colour = Diffuse(p);
        return true;
    }
    // What the rectangle test of a batch of quads reads.
    void Quad(const uint8_t* p, QuadVertex& out) const {
        std::memcpy(&out.x, p, 16);
        out.colour = Diffuse(p);
        out.uv[0][0] = out.uv[0][1] = 0.0f;
        if (layout.texCount > 0) std::memcpy(out.uv[0], p + layout.texOffset[0], 8);
    }
    bool Whole(uint32_t index, ScreenVertex& out) const {
        const uint8_t* p = At(index);
        if (!p) return false;
        Position(p, out);
        UnpackColour(Diffuse(p), out.diffuse);
        uint32_t sp = 0;   // read only when the pixels add it
        if (specular) std::memcpy(&sp, p + layout.specularOffset, 4);
        UnpackColour(sp, out.specular);
        for (int s = 0; s < kMaxCoords; ++s) {
            if (s < layout.texCount) std::memcpy(out.uv[s], p + layout.texOffset[s], 8);
            else out.uv[s][0] = out.uv[s][1] = 0.0f;
        }
        return true;
    }
};

// A list or strip of lines, the last pixel of each left out. A solid line
// needs only its ends' positions and packed colours: the whole vertex is
// fetched only for lines that are not. (Inlined into Draw: a short line
// costs a few hundred instructions, of which a call and frame would be a
// tenth.)
ORVEL_ALWAYS_INLINE void DrawLines(Rasteriser& raster, const VertexFetch& source, bool strip, uint32_t primitiveCount) {
    const bool last = false;
    ScreenVertex v0, v1;
    for (uint32_t p = 0; p < primitiveCount; ++p) {
        const uint32_t i0 = strip ? p : p * 2, i1 = i0 + 1;
        if (raster.solidLines) {
            uint32_t c0, c1;
            if (!source.End(source.Index(i0), v0, c0) || !source.End(source.Index(i1), v1, c1)) break;
            if (raster.ps.flatShade || c0 == c1) {
                raster.SolidLine(v0, v1, last, c0);
                continue;
            }
        }
        if (!source.Whole(source.Index(i0), v0) || !source.Whole(source.Index(i1), v1)) break;
        raster.Line(v0, v1, last);
    }
}

}  // namespace

Result Device::Draw(PrimitiveType type, const uint8_t* vertices, uint32_t stride, uint32_t vertexCount,
                    const uint8_t* indices, bool index32, uint32_t primitiveCount, int32_t baseVertex) {
    if (!renderTarget_ || primitiveCount == 0) return primitiveCount == 0 ? kOk : kErrInvalidCall;
    const PreparedPixels& prepared = *Prepare(stride);
    if (!prepared.layoutValid) return kErrInvalidCall;
    const VertexLayout& layout = prepared.layout;
    if (!layout.pretransformed) return kErrInvalidCall;   // NeedsPipeline sends these to the pipeline
    ++drawCalls_;
    primitives_ += primitiveCount;
    renderTarget_->Touch();
    if (depthStencil_) depthStencil_->Touch();   // its depth or stencil may be written
    const PixelSetup& ps = prepared.ps;
    const uint32_t* rs = state_.renderStates;
    const VertexFetch source{vertices, stride, vertexCount, indices, index32, baseVertex, layout, ps.specularAdd};
    Rasteriser raster{ps, prepared.flatSpan};
    if (type == PT_LINELIST || type == PT_LINESTRIP) {
        raster.solidLines = prepared.solidLines;
        DrawLines(raster, source, type == PT_LINESTRIP, primitiveCount);
        return kOk;
    }
    raster.constantSpan = prepared.constantSpan;
    raster.alignedSpan = prepared.alignedSpan;
    raster.constantAlignedSpan = prepared.constantAlignedSpan;
    ScreenVertex v0, v1, v2;
    const uint32_t cull = rs[RS_CULLMODE], fill = rs[RS_FILLMODE];
    if (type == PT_TRIANGLELIST || type == PT_TRIANGLESTRIP || type == PT_TRIANGLEFAN) {
        const SpanFn flatSpan = prepared.flatSpan, perspectiveSpan = prepared.perspectiveSpan;
        // The vertices of triangle p, in draw order.
        auto triangleVertices = [&](uint32_t p, uint32_t i[3]) {
            if (type == PT_TRIANGLELIST) { i[0] = p * 3; i[1] = p * 3 + 1; i[2] = p * 3 + 2; }
            else if (type == PT_TRIANGLESTRIP) {
                // Odd triangles swap two vertices so all keep one winding.
                if (p & 1) { i[0] = p + 1; i[1] = p; i[2] = p + 2; } else { i[0] = p; i[1] = p + 1; i[2] = p + 2; }
            } else { i[0] = 0; i[1] = p + 1; i[2] = p + 2; }
            for (int k = 0; k < 3; ++k) i[k] = source.Index(i[k]);
        };
        auto fetchTriangle = [&](uint32_t p, ScreenVertex& a, ScreenVertex& b, ScreenVertex& c) {
            uint32_t i[3];
            triangleVertices(p, i);
            return source.Whole(i[0], a) && source.Whole(i[1], b) && source.Whole(i[2], c);
        };
        // The six vertices of triangles p and p + 1; false when one is missing.
        auto fetchQuadPair = [&](uint32_t p, QuadVertex q[6]) -> bool {
            if (!indices && type == PT_TRIANGLELIST) {   // six in a row: one range test
                const int64_t first = static_cast<int64_t>(p) * 3 + baseVertex;
                if (first < 0 || first + 6 > static_cast<int64_t>(vertexCount)) return false;
                const uint8_t* at = vertices + static_cast<size_t>(first) * stride;
                for (int k = 0; k < 6; ++k, at += stride) source.Quad(at, q[k]);
                return true;
            }
            uint32_t i[6];
            triangleVertices(p, i);
            triangleVertices(p + 1, i + 3);
            for (int k = 0; k < 6; ++k) {
                const uint8_t* at = source.At(i[k]);
                if (!at) return false;
                source.Quad(at, q[k]);
            }
            return true;
        };
        auto isQuadRectangle = [&](const QuadVertex q[6], RectShape& shape) {
#if defined(__SSE2__)
            if (kHaveAvx2) return QuadPairShapeAvx2(q, ps.flatShade, shape);
#endif
            const QuadVertex* first[3] = {&q[0], &q[1], &q[2]};
            const QuadVertex* second[3] = {&q[3], &q[4], &q[5]};
            return raster.RectangleShape(first, second, shape);
        };
        // Positive area: clockwise on screen (y down).
        auto culled = [cull](const auto& a, const auto& b, const auto& c) {
            const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            return (cull == CULL_CW && area > 0) || (cull == CULL_CCW && area < 0);
        };
        // Batches of quads (text, sprites) are tested pair by pair on their
        // QuadVertex, and a rectangle's planes come from them too. The
        // first pair that is not a rectangle leaves the rest of the draw to
        // the triangle-by-triangle path.
        bool tryQuads = fill == FILL_SOLID && type != PT_TRIANGLEFAN && flatSpan != &GeneralSpan && layout.texCount <= 1 &&
                        !ps.specularAdd;
        ScreenVertex w0, w1, w2;
        bool nextFetched = false;   // w0..w2 hold triangle p + 1 already
        for (uint32_t p = 0; p < primitiveCount; ++p) {
            if (tryQuads && !nextFetched && p + 1 < primitiveCount) {
                QuadVertex q[6];
                RectShape shape;
                if (fetchQuadPair(p, q) && !culled(q[0], q[1], q[2]) && !culled(q[3], q[4], q[5]) && isQuadRectangle(q, shape)) {
                    const QuadVertex* first[3] = {&q[0], &q[1], &q[2]};
                    raster.span = flatSpan;
                    if (raster.DrawRectangle(first, shape)) {
                        ++p;
                        continue;
                    }
                }
                tryQuads = false;
            }
            if (nextFetched) {
                v0 = w0;
                v1 = w1;
                v2 = w2;
                nextFetched = false;
            } else if (!fetchTriangle(p, v0, v1, v2)) {
                break;
            }
            if (culled(v0, v1, v2)) continue;
            // A pair making a rectangle is drawn as one; a pair that does not
            // keeps the second triangle for the next turn.
            if (fill == FILL_SOLID && type != PT_TRIANGLEFAN && p + 1 < primitiveCount && flatSpan != &GeneralSpan) {
                nextFetched = fetchTriangle(p + 1, w0, w1, w2);
                if (nextFetched && !culled(w0, w1, w2)) {
                    const ScreenVertex* first[3] = {&v0, &v1, &v2};
                    const ScreenVertex* second[3] = {&w0, &w1, &w2};
                    raster.span = flatSpan;
                    if (raster.Rectangle(first, second)) {
                        nextFetched = false;
                        ++p;
                        continue;
                    }
                }
            }
            if (fill == FILL_WIREFRAME) {
                raster.span = flatSpan;
                raster.Line(v0, v1, true);
                raster.Line(v1, v2, true);
                raster.Line(v2, v0, true);
            } else if (fill == FILL_POINT) {
                raster.span = flatSpan;
                for (const ScreenVertex* v : {&v0, &v1, &v2})
                    raster.Pixel(static_cast<int>(std::floor(v->x + 0.5f)), static_cast<int>(std::floor(v->y + 0.5f)), *v, *v, 0);
            } else {
                bool perspective = !(v0.rhw == v1.rhw && v1.rhw == v2.rhw);
                raster.span = perspective ? perspectiveSpan : flatSpan;
                raster.Triangle(v0, v1, v2, true);
            }
        }
    } else if (type == PT_POINTLIST) {
        for (uint32_t p = 0; p < primitiveCount; ++p) {
            if (!source.Whole(source.Index(p), v0)) break;
            raster.Pixel(static_cast<int>(std::floor(v0.x + 0.5f)), static_cast<int>(std::floor(v0.y + 0.5f)), v0, v0, 0);
        }
    } else {
        return kErrInvalidCall;
    }
    return kOk;
}

}  // namespace orvel::gfx
