// Orvel platform/gfx — mesh helpers: bounds, normals, tangents, format
// conversion. (See mesh_helpers.hpp.)

#include "platform/gfx/mesh_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/pipeline.hpp"

namespace orvel::gfx {

namespace {

using pipe::InputElement;
using pipe::InputLayout;
using pipe::Slot;

// Reads the three position floats of vertex i at byte offset i * stride. memcpy works whatever the
// alignment of that offset, and the size_t cast keeps the product from wrapping in 32 bits.
inline Vector3 PositionAt(const uint8_t* base, uint32_t i, uint32_t stride) {
    Vector3 p;
    std::memcpy(&p, base + static_cast<size_t>(i) * stride, sizeof p);
    return p;
}

inline Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged instead of dividing by zero. That is how vertices no triangle
// touches keep a zero normal or tangent.
inline Vector3 Normalised(Vector3 v) {
    const float l = std::sqrt(Dot(v, v));
    return l > 0.0f ? Vector3{v.x / l, v.y / l, v.z / l} : v;
}

// The three vertices of triangle t; false when one is past the count.
bool Triangle(const IndexList& list, uint32_t t, uint32_t count, uint32_t out[3]) {
    for (int k = 0; k < 3; ++k) {
        // Triangle t reads indices 3t, 3t+1 and 3t+2, computed in 64 bits so a large t cannot
        // wrap; for t = 2 they are 6, 7 and 8.
        out[k] = pipe::IndexAt(static_cast<const uint8_t*>(list.data), list.index32, static_cast<uint64_t>(t) * 3 + k);
        if (out[k] >= count) return false;
    }
    return true;
}

// Returns the first element with this slot, or null when none matches. set narrows the search only
// for Tex0; for every other slot it is ignored.
const InputElement* Find(const InputLayout& l, Slot slot, uint8_t set = 0) {
    for (const InputElement& e : l.elements)
        if (e.slot == slot && (slot != Slot::Tex0 || e.set == set)) return &e;
    return nullptr;
}

bool ValidTriangles(const IndexList& list, uint32_t count) {
    // Null index data is accepted only with zero triangles, so an empty list passes even with null
    // data. Otherwise every index of every triangle must be below count.
    if (!list.data && list.triangleCount) return false;
    uint32_t v[3];
    for (uint32_t t = 0; t < list.triangleCount; ++t)
        if (!Triangle(list, t, count, v)) return false;
    return true;
}

}  // namespace

// Builds a layout only to read its stride; a format LayoutFromFvf refuses gives 0.
uint32_t FvfVertexSize(uint32_t fvf) {
    InputLayout l;
    return pipe::LayoutFromFvf(fvf, l) ? l.fvfStride : 0;
}

bool ComputeBoundingBox(const void* vertices, uint32_t count, uint32_t stride, Vector3* min, Vector3* max) {
    // A stride under 12 bytes cannot hold the three position floats, so it is refused along with
    // null pointers and zero vertices.
    if (!vertices || count == 0 || stride < 12 || !min || !max) return false;
    const auto* base = static_cast<const uint8_t*>(vertices);
    // Seeding lo and hi with vertex 0 rather than infinities lets the loop start at 1, and a
    // single vertex gives a zero-size box.
    Vector3 lo = PositionAt(base, 0, stride), hi = lo;
    for (uint32_t i = 1; i < count; ++i) {
        const Vector3 p = PositionAt(base, i, stride);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    *min = lo;
    *max = hi;
    return true;
}

bool ComputeBoundingSphere(const void* vertices, uint32_t count, uint32_t stride, Vector3* centre, float* radius) {
    if (!vertices || count == 0 || stride < 12 || !centre || !radius) return false;
    const auto* base = static_cast<const uint8_t*>(vertices);
    // Sums are kept in double so the mean of many positions keeps its precision before it is
    // narrowed to float.
    double sx = 0, sy = 0, sz = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Vector3 p = PositionAt(base, i, stride);
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    const Vector3 c{static_cast<float>(sx / count), static_cast<float>(sy / count), static_cast<float>(sz / count)};
    // The radius is the largest distance from the mean, found on squared lengths with one sqrt at
    // the end. For (0,0,0), (2,0,0) and (0,2,0) the centre is (2/3, 2/3, 0) and the radius is
    // sqrt(20/9), about 1.49. The sphere holds every point but need not be the smallest one that
    // does.
    float r2 = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const Vector3 d = Sub(PositionAt(base, i, stride), c);
        r2 = std::max(r2, Dot(d, d));
    }
    *centre = c;
    *radius = std::sqrt(r2);
    return true;
}

Result ComputeNormals(void* vertices, uint32_t count, uint32_t fvf, const IndexList& indices) {
    InputLayout l;
    // Pre-transformed formats and formats without a normal are refused, so the Find for
    // Slot::Normal below always returns an element.
    if (!vertices || !pipe::LayoutFromFvf(fvf, l) || l.pretransformed || !l.hasNormal) return kErrInvalidCall;
    // Validating first lets the loop below ignore Triangle's return value and index sum without
    // bounds checks.
    if (!ValidTriangles(indices, count)) return kErrInvalidCall;
    const uint32_t stride = l.fvfStride, normalAt = Find(l, Slot::Normal)->offset;
    auto* base = static_cast<uint8_t*>(vertices);
    std::vector<Vector3> sum(count, Vector3{0, 0, 0});
    uint32_t v[3];
    for (uint32_t t = 0; t < indices.triangleCount; ++t) {
        Triangle(indices, t, count, v);
        const Vector3 a = PositionAt(base, v[0], stride), b = PositionAt(base, v[1], stride), c = PositionAt(base, v[2], stride);
        // Clockwise triangles face the viewer: the normal of (b - a) x (c - a)
        // points towards it in a left-handed frame. Its length is twice the area.
        const Vector3 n = Cross(Sub(b, a), Sub(c, a));
        // The unnormalised cross product is added, so larger faces pull the sum further. All three
        // of the triangle's vertices get the same face vector.
        for (uint32_t k : v) sum[k] = {sum[k].x + n.x, sum[k].y + n.y, sum[k].z + n.z};
    }
    // Every vertex's normal is overwritten in place, including those no triangle touched, which
    // get zero.
    for (uint32_t i = 0; i < count; ++i) {
        const Vector3 n = Normalised(sum[i]);
        std::memcpy(base + static_cast<size_t>(i) * stride + normalAt, &n, sizeof n);
    }
    return kOk;
}

Result ComputeTangents(const void* vertices, uint32_t count, uint32_t fvf, const IndexList& indices, int set,
                       Vector3* tangents, Vector3* binormals) {
    InputLayout l;
    // set must name an existing texture set with at least two components, because uv below copies
    // two floats from it.
    if (!vertices || !pipe::LayoutFromFvf(fvf, l) || l.pretransformed || set < 0 || set >= l.texSets ||
        l.texSize[set] < 2)
        return kErrInvalidCall;
    if (!ValidTriangles(indices, count)) return kErrInvalidCall;
    const uint32_t stride = l.fvfStride, uvAt = Find(l, Slot::Tex0, static_cast<uint8_t>(set))->offset;
    // May be null; then the tangents are only normalised, not made orthogonal to a normal.
    const InputElement* normal = Find(l, Slot::Normal);
    const auto* base = static_cast<const uint8_t*>(vertices);
    // Copies u and v, 8 bytes, of vertex i from the chosen texture set.
    auto uv = [&](uint32_t i, float out[2]) { std::memcpy(out, base + static_cast<size_t>(i) * stride + uvAt, 8); };
    std::vector<Vector3> tan(count, Vector3{0, 0, 0}), bin(count, Vector3{0, 0, 0});
    uint32_t v[3];
    for (uint32_t t = 0; t < indices.triangleCount; ++t) {
        Triangle(indices, t, count, v);
        const Vector3 p0 = PositionAt(base, v[0], stride);
        const Vector3 e1 = Sub(PositionAt(base, v[1], stride), p0), e2 = Sub(PositionAt(base, v[2], stride), p0);
        float t0[2], t1[2], t2[2];
        uv(v[0], t0);
        uv(v[1], t1);
        uv(v[2], t2);
        const float du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1], du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
        // T and B solve e1 = du1*T + dv1*B and e2 = du2*T + dv2*B, and det is the determinant of
        // that system. With du1 = 1, dv1 = 0, du2 = 0 and dv2 = 1, det is 1, T is e1 and B is e2.
        const float det = du1 * dv2 - du2 * dv1;
        if (det == 0.0f || !std::isfinite(det)) continue;   // no texture area: no direction
        const float r = 1.0f / det;
        const Vector3 T{(e1.x * dv2 - e2.x * dv1) * r, (e1.y * dv2 - e2.y * dv1) * r, (e1.z * dv2 - e2.z * dv1) * r};
        const Vector3 B{(e2.x * du1 - e1.x * du2) * r, (e2.y * du1 - e1.y * du2) * r, (e2.z * du1 - e1.z * du2) * r};
        // Sums are left unnormalised until the end; a vertex touched only by skipped triangles
        // keeps zero.
        for (uint32_t k : v) {
            tan[k] = {tan[k].x + T.x, tan[k].y + T.y, tan[k].z + T.z};
            bin[k] = {bin[k].x + B.x, bin[k].y + B.y, bin[k].z + B.z};
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        Vector3 T = tan[i], B = bin[i];
        if (normal) {   // Gram-Schmidt against the normal
            Vector3 n;
            std::memcpy(&n, base + static_cast<size_t>(i) * stride + normal->offset, sizeof n);
            n = Normalised(n);
            // Subtracts each vector's projection on the unit normal. A vertex with a zero sum
            // stays zero, and Normalised below leaves it at zero.
            const float tn = Dot(T, n), bn = Dot(B, n);
            T = {T.x - n.x * tn, T.y - n.y * tn, T.z - n.z * tn};
            B = {B.x - n.x * bn, B.y - n.y * bn, B.z - n.z * bn};
        }
        // Either output pointer may be null, and then that result is not written.
        if (tangents) tangents[i] = Normalised(T);
        if (binormals) binormals[i] = Normalised(B);
    }
    return kOk;
}

Result ConvertVertices(const void* source, uint32_t sourceFvf, void* dest, uint32_t destFvf, uint32_t count) {
    InputLayout from, to;
    // Only a null pointer or an unknown format fails. A count of 0 writes nothing and returns kOk.
    if (!source || !dest || !pipe::LayoutFromFvf(sourceFvf, from) || !pipe::LayoutFromFvf(destFvf, to))
        return kErrInvalidCall;
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(dest);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* s = in + static_cast<size_t>(i) * from.fvfStride;
        uint8_t* d = out + static_cast<size_t>(i) * to.fvfStride;
        // Zeroing the whole vertex first gives 0 to every element the source lacks, and to every
        // byte past a shorter source element.
        std::memset(d, 0, to.fvfStride);
        for (const InputElement& e : to.elements) {
            // Positions of either kind are one element.
            const InputElement* src = Find(from, e.slot, e.set);
            if (!src && e.slot == Slot::Position) src = Find(from, Slot::PositionT);
            if (!src && e.slot == Slot::PositionT) src = Find(from, Slot::Position);
            const uint32_t size = pipe::DeclTypeSize(e.type);
            if (src) {
                // Copies the smaller of the two element sizes. A two-float coordinate copied into
                // a three-float one leaves the third at 0, and a wider source is cut short.
                std::memcpy(d + e.offset, s + src->offset, std::min(size, pipe::DeclTypeSize(src->type)));
                // An untransformed position has only x, y and z, so the fourth float, rhw at byte
                // 12, is set to 1.
                if (e.slot == Slot::PositionT && src->slot == Slot::Position) {
                    const float rhw = 1.0f;
                    std::memcpy(d + e.offset + 12, &rhw, 4);
                }
                continue;
            }
            // Defaults for elements the source lacks: diffuse gets all bits set (white), point
            // size gets 1, and PositionT gets rhw 1 with x, y and z left at 0. Everything else
            // keeps the zero from memset.
            if (e.slot == Slot::Diffuse) {
                const uint32_t white = 0xFFFFFFFFu;
                std::memcpy(d + e.offset, &white, 4);
            } else if (e.slot == Slot::PointSize) {
                const float one = 1.0f;
                std::memcpy(d + e.offset, &one, 4);
            } else if (e.slot == Slot::PositionT) {
                const float rhw = 1.0f;
                std::memcpy(d + e.offset + 12, &rhw, 4);
            }
        }
    }
    return kOk;
}

}  // namespace orvel::gfx
