// Orvel platform/gfx — vertex input: the layout of a vertex format or a
// declaration, and fetching its elements from the streams.
//
// A layout lists each element once with the stream, offset and type it is
// read from and what it feeds; fetching converts every element of a batch
// of vertices with one loop per element, so no vertex asks what its
// elements are.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/pipeline.hpp"

namespace orvel::gfx::pipe {

// Gives the byte size of one element of each declaration type; an unknown type gives 0.
// LayoutFromDeclaration rejects an element on that 0, and Add then extends no stream end. For
// example, FLOAT3 is 12 bytes, SHORT4 is 8 and UDEC3 is 4.
uint32_t DeclTypeSize(uint8_t type) {
    switch (type) {
    case DECLTYPE_FLOAT1: return 4;
    case DECLTYPE_FLOAT2: return 8;
    case DECLTYPE_FLOAT3: return 12;
    case DECLTYPE_FLOAT4: return 16;
    case DECLTYPE_D3DCOLOR: case DECLTYPE_UBYTE4: case DECLTYPE_SHORT2: case DECLTYPE_UBYTE4N:
    case DECLTYPE_SHORT2N: case DECLTYPE_USHORT2N: case DECLTYPE_UDEC3: case DECLTYPE_DEC3N:
    case DECLTYPE_FLOAT16_2: return 4;
    case DECLTYPE_SHORT4: case DECLTYPE_SHORT4N: case DECLTYPE_USHORT4N: case DECLTYPE_FLOAT16_4: return 8;
    default: return 0;
    }
}

namespace {

// Decodes an IEEE half: 1 sign bit, 5 exponent bits, 10 mantissa bits. Exponent 0 is subnormal,
// mantissa * 2^-24. Exponent 31 is infinity, or NaN when the mantissa is nonzero. Otherwise the
// value is (mantissa | 1024) * 2^(exponent - 25). For 0x3C00 that is exponent 15, mantissa 0, so
// 1024 * 2^-10 = 1.0.
float HalfToFloat(uint16_t h) {
    const uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
    float v;
    if (exponent == 0) v = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31) v = mantissa ? NAN : INFINITY;
    else v = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
    return sign ? -v : v;
}

// Copying through memcpy reads sizeof(T) bytes at any alignment, in host byte order, without
// type-punning the stream bytes.
template <typename T>
T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// Every element starts as (0, 0, 0, 1), and a type writes only the components it stores. FLOAT2
// therefore reads as (x, y, 0, 1), and an unknown type leaves the defaults. The fallthrough chains
// let the wide types fill their upper components before sharing the narrow type's code for the
// lower ones. p must have DeclTypeSize(type) bytes.
void ReadElement(uint8_t type, const uint8_t* p, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    switch (type) {
    case DECLTYPE_FLOAT4: out[3] = Load<float>(p + 12); [[fallthrough]];
    case DECLTYPE_FLOAT3: out[2] = Load<float>(p + 8); [[fallthrough]];
    case DECLTYPE_FLOAT2: out[1] = Load<float>(p + 4); [[fallthrough]];
    case DECLTYPE_FLOAT1: out[0] = Load<float>(p); break;
    case DECLTYPE_D3DCOLOR: {   // stored as ARGB: components come out r, g, b, a
        const uint32_t c = Load<uint32_t>(p);
        // For example, c = 0x80FF0000 gives r = 1, g = 0, b = 0, a = 128 / 255 ≈ 0.502.
        out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
        out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
        out[2] = static_cast<float>(c & 0xFF) / 255.0f;
        out[3] = static_cast<float>(c >> 24) / 255.0f;
        break;
    }
    // Not normalised: each byte comes out as its value 0..255.
    case DECLTYPE_UBYTE4:
        for (int i = 0; i < 4; ++i) out[i] = p[i];
        break;
    case DECLTYPE_UBYTE4N:
        for (int i = 0; i < 4; ++i) out[i] = p[i] / 255.0f;
        break;
    case DECLTYPE_SHORT4: out[2] = Load<int16_t>(p + 4); out[3] = Load<int16_t>(p + 6); [[fallthrough]];
    case DECLTYPE_SHORT2: out[0] = Load<int16_t>(p); out[1] = Load<int16_t>(p + 2); break;
    // The clamp keeps -32768 at -1 instead of -32768 / 32767 ≈ -1.00003; +32767 maps to exactly 1.
    case DECLTYPE_SHORT4N:
        out[2] = std::max(-1.0f, Load<int16_t>(p + 4) / 32767.0f);
        out[3] = std::max(-1.0f, Load<int16_t>(p + 6) / 32767.0f);
        [[fallthrough]];
    case DECLTYPE_SHORT2N:
        out[0] = std::max(-1.0f, Load<int16_t>(p) / 32767.0f);
        out[1] = std::max(-1.0f, Load<int16_t>(p + 2) / 32767.0f);
        break;
    case DECLTYPE_USHORT4N: out[2] = Load<uint16_t>(p + 4) / 65535.0f; out[3] = Load<uint16_t>(p + 6) / 65535.0f; [[fallthrough]];
    case DECLTYPE_USHORT2N: out[0] = Load<uint16_t>(p) / 65535.0f; out[1] = Load<uint16_t>(p + 2) / 65535.0f; break;
    // Three unsigned 10-bit fields from the low bits up, each 0..1023, not normalised. The top two
    // bits are ignored and out[3] stays 1.
    case DECLTYPE_UDEC3: {
        const uint32_t v = Load<uint32_t>(p);
        for (int i = 0; i < 3; ++i) out[i] = static_cast<float>((v >> (10 * i)) & 1023);
        break;
    }
    case DECLTYPE_DEC3N: {
        const uint32_t v = Load<uint32_t>(p);
        for (int i = 0; i < 3; ++i) {
            int32_t c = static_cast<int32_t>((v >> (10 * i)) & 1023);
            // Sign-extends the 10-bit field: 0x3FF becomes -1, giving -1/511. 512 becomes -512,
            // giving -1.002, which the clamp makes -1.
            if (c & 512) c -= 1024;
            out[i] = std::max(-1.0f, c / 511.0f);
        }
        break;
    }
    // The half types follow the same shape as the short types: four halves fill out[2] and out[3],
    // then fall into the two-half case for out[0] and out[1].
    case DECLTYPE_FLOAT16_4: out[2] = HalfToFloat(Load<uint16_t>(p + 4)); out[3] = HalfToFloat(Load<uint16_t>(p + 6)); [[fallthrough]];
    case DECLTYPE_FLOAT16_2: out[0] = HalfToFloat(Load<uint16_t>(p)); out[1] = HalfToFloat(Load<uint16_t>(p + 2)); break;
    default: break;
    }
}

namespace {

// Records the element and marks its stream in the streamsUsed bitmask. streamEnd keeps the
// furthest byte the layout reads in each stream, offset plus type size. A FLOAT3 at offset 12
// makes it at least 24.
void Add(InputLayout& l, uint8_t stream, uint32_t offset, uint8_t type, Slot slot, uint8_t set = 0) {
    l.elements.push_back({stream, static_cast<uint16_t>(offset), type, slot, set});
    l.streamsUsed |= 1u << stream;
    l.streamEnd[stream] = std::max(l.streamEnd[stream], offset + DeclTypeSize(type));
}

// Maps 1..4 floats to FLOAT1..FLOAT4 by adding to FLOAT1, so it needs the four float types
// numbered in a row.
uint8_t FloatType(int floats) { return static_cast<uint8_t>(DECLTYPE_FLOAT1 + floats - 1); }

}  // namespace

// Builds a layout that reads everything from stream 0, packed in a fixed order: position, weights,
// indices, normal, point size, diffuse, specular, then the texture sets. The running offset
// becomes fvfStride. The layout is reset first, so on a false return it is left partly filled.
bool LayoutFromFvf(uint32_t fvf, InputLayout& l) {
    l = InputLayout{};
    const uint32_t position = fvf & FVF_POSITION_MASK;
    uint32_t offset = 0;
    if (position == FVF_XYZRHW) {
        l.pretransformed = true;
        Add(l, 0, 0, DECLTYPE_FLOAT4, Slot::PositionT);
        offset = 16;
    } else if (position == FVF_XYZW) {
        Add(l, 0, 0, DECLTYPE_FLOAT4, Slot::Position);
        offset = 16;
    } else if (position == FVF_XYZ) {
        Add(l, 0, 0, DECLTYPE_FLOAT3, Slot::Position);
        offset = 12;
    } else if (position >= FVF_XYZB1 && position <= FVF_XYZB5 && (position & 1) == 0) {
        Add(l, 0, 0, DECLTYPE_FLOAT3, Slot::Position);
        offset = 12;
        int betas = static_cast<int>((position - FVF_XYZB1) / 2 + 1);
        const bool lastIndices = (fvf & (FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR)) != 0;
        int weights = lastIndices ? betas - 1 : betas;
        // Five betas with no indices would need five floats, which no single float type holds.
        if (weights > 4) return false;
        if (weights > 0) Add(l, 0, offset, FloatType(weights), Slot::Weights);
        offset += 4 * weights;
        if (lastIndices) {
            Add(l, 0, offset, (fvf & FVF_LASTBETA_D3DCOLOR) ? DECLTYPE_D3DCOLOR : DECLTYPE_UBYTE4, Slot::Indices);
            l.lastBetaIndices = true;
            offset += 4;
        }
        l.weights = weights;
    } else {
        return false;
    }
    if (fvf & FVF_NORMAL) {
        if (l.pretransformed) return false;
        Add(l, 0, offset, DECLTYPE_FLOAT3, Slot::Normal);
        l.hasNormal = true;
        offset += 12;
    }
    if (fvf & FVF_PSIZE) {
        Add(l, 0, offset, DECLTYPE_FLOAT1, Slot::PointSize);
        l.hasPointSize = true;
        offset += 4;
    }
    if (fvf & FVF_DIFFUSE) {
        Add(l, 0, offset, DECLTYPE_D3DCOLOR, Slot::Diffuse);
        l.hasDiffuse = true;
        offset += 4;
    }
    if (fvf & FVF_SPECULAR) {
        Add(l, 0, offset, DECLTYPE_D3DCOLOR, Slot::Specular);
        l.hasSpecular = true;
        offset += 4;
    }
    const int sets = static_cast<int>((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);
    if (sets > kTexSets) return false;
    for (int i = 0; i < sets; ++i) {
        const uint32_t code = (fvf >> (16 + i * 2)) & 3;   // 0: 2 floats, 1: 3, 2: 4, 3: 1
        const int floats = code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
        // Each set's size comes from its own 2-bit code at bit 16 + 2i. With two sets coded 0 and
        // 1, set 0 is a FLOAT2 and set 1 a FLOAT3 eight bytes later.
        Add(l, 0, offset, FloatType(floats), Slot::Tex0, static_cast<uint8_t>(i));
        l.texSize[i] = static_cast<uint8_t>(floats);
        offset += 4 * floats;
    }
    l.texSets = sets;
    // For example, XYZ | NORMAL | DIFFUSE with one 2-float set gives 12 + 12 + 4 + 8 = 36.
    l.fvfStride = offset;
    return true;
}

// Maps each element by usage. It returns false at once on an out-of-range stream or unknown type.
// Position and normal are kept only at usage index 0, colours only at 0 and 1, and texture sets
// only below kTexSets; other usages are skipped. A repeated usage adds a second element, and
// FetchVertices lets the later one overwrite. The result is true only when a position or
// pretransformed position was seen.
bool LayoutFromDeclaration(const std::vector<VertexElement>& elements, InputLayout& l) {
    l = InputLayout{};
    bool position = false;
    for (const VertexElement& e : elements) {
        if (e.stream >= kStreams || DeclTypeSize(e.type) == 0) return false;
        switch (e.usage) {
        case DECLUSAGE_POSITION:
            if (e.usageIndex != 0) break;
            Add(l, static_cast<uint8_t>(e.stream), e.offset, e.type, Slot::Position);
            position = true;
            break;
        case DECLUSAGE_POSITIONT:
            Add(l, static_cast<uint8_t>(e.stream), e.offset, e.type, Slot::PositionT);
            l.pretransformed = position = true;
            break;
        case DECLUSAGE_BLENDWEIGHT: {
            Add(l, static_cast<uint8_t>(e.stream), e.offset, e.type, Slot::Weights);
            const uint8_t t = e.type;
            // FLOAT1..FLOAT4 give 1..4 weights; any other type counts as 4.
            l.weights = t <= DECLTYPE_FLOAT4 ? t - DECLTYPE_FLOAT1 + 1 : 4;
            break;
        }
        case DECLUSAGE_BLENDINDICES:
            Add(l, static_cast<uint8_t>(e.stream), e.offset, e.type, Slot::Indices);
            // Set for any index type. BuildVertexState reads this flag before it allows indexed
            // blending.
            l.lastBetaIndices = true;
            break;
        case DECLUSAGE_NORMAL:
            if (e.usageIndex != 0) break;
            Add(l, static_cast<uint8_t>(e.stream), e.offset, e.type, Slot::Normal);
            l.hasNormal = true;
            break;
        case DECLUSAGE_PSIZE:
            Add(l, static_cast<uint8_t>(e.stream), e.offset, e.type, Slot::PointSize);
            l.hasPointSize = true;
            break;
        case DECLUSAGE_COLOR:
            if (e.usageIndex > 1) break;
            Add(l, static_cast<uint8_t>(e.stream), e.offset, e.type, e.usageIndex == 0 ? Slot::Diffuse : Slot::Specular);
            (e.usageIndex == 0 ? l.hasDiffuse : l.hasSpecular) = true;
            break;
        case DECLUSAGE_TEXCOORD:
            if (e.usageIndex >= kTexSets) break;
            Add(l, static_cast<uint8_t>(e.stream), e.offset, e.type, Slot::Tex0, e.usageIndex);
            // texSets is one past the highest index seen, so a declaration with only set 2 reports
            // 3 sets.
            l.texSets = std::max(l.texSets, e.usageIndex + 1);
            l.texSize[e.usageIndex] = static_cast<uint8_t>(e.type <= DECLTYPE_FLOAT4 ? e.type - DECLTYPE_FLOAT1 + 1 : 4);
            break;
        default:   // tangents, binormals and the rest feed vertex programs only
            break;
        }
    }
    return position;
}

namespace {

// What a vertex holds where its layout leaves an element out.
VertexIn DefaultVertex() {
    // Zeroing first makes every field a layout never writes start at 0. Then w, the first blend
    // weight, each diffuse component and each texture set's fourth component are set to 1.
    VertexIn v;
    std::memset(&v, 0, sizeof v);
    v.position[3] = 1.0f;
    v.weights[0] = 1.0f;
    v.diffuse[0] = v.diffuse[1] = v.diffuse[2] = v.diffuse[3] = 1.0f;
    for (auto& t : v.tex) t[3] = 1.0f;
    v.pointSize = 0.0f;
    return v;
}

// Every vertex's element converted and handed to store(i, values). The
// float types, nearly every mesh's, are read in loops of their own.
template <typename Store>
void ForEachElement(uint8_t type, const uint8_t* p, uint32_t stride, uint32_t count, Store store) {
    // The float paths overwrite only their first 2, 3 or 4 components of v. A FLOAT2 therefore
    // arrives as (x, y, 0, 1), matching ReadElement, and reusing v across vertices carries nothing
    // over. FLOAT1 takes the general path.
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    switch (type) {
    case DECLTYPE_FLOAT2:
        for (uint32_t i = 0; i < count; ++i, p += stride) {
            std::memcpy(v, p, 8);
            store(i, v);
        }
        return;
    case DECLTYPE_FLOAT3:
        for (uint32_t i = 0; i < count; ++i, p += stride) {
            std::memcpy(v, p, 12);
            store(i, v);
        }
        return;
    case DECLTYPE_FLOAT4:
        for (uint32_t i = 0; i < count; ++i, p += stride) {
            std::memcpy(v, p, 16);
            store(i, v);
        }
        return;
    default:
        for (uint32_t i = 0; i < count; ++i, p += stride) {
            ReadElement(type, p, v);
            store(i, v);
        }
    }
}

}  // namespace

// Fills out[0..count) with the defaults, then converts one layout element at a time across the
// whole batch. Each element starts at vertex first of its own stream and steps by that stream's
// stride. out must hold count entries, and streams must cover every stream the layout uses.
void FetchVertices(const InputLayout& layout, const StreamView streams[kStreams], int64_t first, uint32_t count,
                   VertexIn* out) {
    // Built once, on the first call.
    static const VertexIn kDefault = DefaultVertex();
    for (uint32_t i = 0; i < count; ++i) out[i] = kDefault;
    // One loop per element: every vertex of the batch, the same conversion.
    for (const InputElement& e : layout.elements) {
        const StreamView& s = streams[e.stream];
        const uint8_t* p = s.data + first * s.stride + e.offset;
        switch (e.slot) {
        case Slot::Position: case Slot::PositionT:
            ForEachElement(e.type, p, s.stride, count, [&](uint32_t i, const float* v) {
                std::memcpy(out[i].position, v, 16);
            });
            break;
        case Slot::Weights: {
            // The last weight is what the others leave of one.
            const int n = layout.weights;
            // For example, with n = 2 and values (0.2, 0.3) the weights come out (0.2, 0.3, 0.5,
            // 0). With n = 4 all four are taken from the vertex and none is implied.
            ForEachElement(e.type, p, s.stride, count, [&](uint32_t i, const float* v) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    out[i].weights[k] = k < n ? v[k] : 0.0f;
                    if (k < n) sum += v[k];
                }
                if (n < 4) out[i].weights[n] = 1.0f - sum;
            });
            break;
        }
        // Other index types go through ReadElement. UBYTE4 keeps its 0..255 values; ReadElement
        // would have reordered and normalised a D3DCOLOR.
        case Slot::Indices:
            if (e.type == DECLTYPE_D3DCOLOR) {   // the colour's bytes in memory order
                for (uint32_t i = 0; i < count; ++i, p += s.stride)
                    for (int k = 0; k < 4; ++k) out[i].indices[k] = p[k];
            } else {
                ForEachElement(e.type, p, s.stride, count, [&](uint32_t i, const float* v) {
                    std::memcpy(out[i].indices, v, 16);
                });
            }
            break;
        case Slot::Normal:
            // Only x, y and z are kept; a fourth component is dropped.
            ForEachElement(e.type, p, s.stride, count, [&](uint32_t i, const float* v) {
                std::memcpy(out[i].normal, v, 12);
            });
            break;
        case Slot::PointSize:
            // Only the element's first component is kept as the size.
            ForEachElement(e.type, p, s.stride, count, [&](uint32_t i, const float* v) { out[i].pointSize = v[0]; });
            break;
        case Slot::Diffuse:
            ForEachElement(e.type, p, s.stride, count, [&](uint32_t i, const float* v) {
                std::memcpy(out[i].diffuse, v, 16);
            });
            break;
        case Slot::Specular:
            ForEachElement(e.type, p, s.stride, count, [&](uint32_t i, const float* v) {
                std::memcpy(out[i].specular, v, 16);
            });
            break;
        case Slot::Tex0:
            // e.set picks the texture set, and all four components are copied, so a 2-float set
            // stores (u, v, 0, 1).
            ForEachElement(e.type, p, s.stride, count, [&](uint32_t i, const float* v) {
                std::memcpy(out[i].tex[e.set], v, 16);
            });
            break;
        default: break;
        }
    }
}

}  // namespace orvel::gfx::pipe
