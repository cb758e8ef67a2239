// Orvel 3D objects — collision: each object collides as a sphere, a turned
// box or its triangles as drawn (world matrix, limbs, animated pose). A
// broad phase keeps every object's world box in a list sorted along x, so a
// query looks only at the objects whose boxes meet its own; moved objects
// are put back in place one by one. Also the ray test against an object's
// triangles and the automatic sliding of moving objects.
//
// Touching counts as colliding. A closed surface (every edge shared by two
// triangles) has an inside: a polygon object also collides with what lies
// wholly inside it.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "basic3d/basic3d.hpp"

#include <orvel/collision.hpp>

namespace orvel::basic3d {
namespace {

using V = maths::Vec<3>;

constexpr float kTouch = 1e-4f;   // gap still counted as touching
// Half radii an automatic move may sweep; a longer one is a jump, and the
// object is only pushed out where it lands.
constexpr int kLongestSlide = 2000;

enum Kind { kSphere = 0, kBox = 1, kPolygons = 2 };

V Sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V AddV(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V Mul(const V& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float DotV(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V ToV(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 ToVec3(const V& v) { return {v[0], v[1], v[2]}; }

struct Triangle {
    V a, b, c;
    int mesh;                          // index among the body's meshes
};

// A box in the world: centre, unit axes, half sides and corners (bit 0 of a
// corner's index: +x side, bit 1: +y, bit 2: +z).
struct WorldBox {
    V centre;
    V axis[3];
    float half[3];
    V corners[8];
};

// An object as the narrow phase sees it.
struct Body {
    Object* object = nullptr;
    int kind = kBox;
    V centre{};
    float radius = 0;
    WorldBox box{};
    V lo{}, hi{};                      // world box along the axes
    std::vector<Triangle> triangles;
    std::vector<uint8_t> closed;       // per mesh
};

// The broad phase: every object's world box, sorted by its lowest x.
struct Entry {
    float lo[3], hi[3];
    int32_t number;
};
struct BroadPhase {
    std::vector<Entry> sorted;
    float widest = 0;                  // widest box along x, bounds the search
    std::vector<int32_t> glued;        // followers that move with their targets
} gBroad;

Object& Owner(Object& o) { return o.instanceSource ? *o.instanceSource : o; }

// Whether a frame's mesh is drawn (instances hide limbs of their own).
bool MeshDrawn(const Object& o, std::size_t frame, const Mesh* m) {
    if (!m || !m->visible || m->vertexCount == 0) return false;
    if (o.instanceSource && frame < o.instanceLimbStates.size() && !o.instanceLimbStates[frame]) return false;
    return true;
}

// The object's box in object space over its frames' meshes as posed (the
// hidden ones too: the box is kept until the shape changes, and hiding a
// limb does not count as such a change).
void ComputeLocalBox(Object& o) {
    Object& owner = Owner(o);
    static std::vector<Matrix> toObject;   // kept between calls: no allocation per query
    FramesToObject(owner, toObject);
    V lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    bool any = false;
    o.collision.posed = 0;
    for (std::size_t i = 0; i < owner.frames.size(); ++i) {
        if (owner.frames[i]->animated) o.collision.posed = 1;
        const Mesh* m = owner.frames[i]->mesh.get();
        if (!m || m->vertexCount == 0) continue;
        // The mesh box's centre and half sides through the frame's matrix.
        const Bounds& b = m->bounds;
        const V centre = maths::TransformCoord(V{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f}, toObject[i]);
        const V half{(b.max.x - b.min.x) * 0.5f, (b.max.y - b.min.y) * 0.5f, (b.max.z - b.min.z) * 0.5f};
        const Matrix& m4 = toObject[i];
        for (std::size_t a = 0; a < 3; ++a) {
            const float reach = std::fabs(m4.m[0][a]) * half[0] + std::fabs(m4.m[1][a]) * half[1] + std::fabs(m4.m[2][a]) * half[2];
            lo[a] = std::min(lo[a], centre[a] - reach);
            hi[a] = std::max(hi[a], centre[a] + reach);
        }
        any = true;
    }
    if (!any) lo = hi = V{0, 0, 0};
    o.collision.localMin = ToVec3(lo);
    o.collision.localMax = ToVec3(hi);
}

float LargestScale(const Matrix& m) {
    float largest = 0;
    for (int r = 0; r < 3; ++r)
        largest = std::max(largest, std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]));
    return largest;
}

// Sphere in object space: the object's own bounds at rest, the posed box
// when animated, or the radius the program set.
void LocalSphere(Object& o, V& centre, float& radius) {
    const CollisionState& c = o.collision;
    if (c.posed) {
        centre = Mul(AddV(ToV(c.localMin), ToV(c.localMax)), 0.5f);
        radius = maths::Length<3>(Sub(ToV(c.localMax), ToV(c.localMin))) * 0.5f;
    } else {
        centre = ToV(o.bounds.centre);
        radius = o.bounds.radius;
    }
    if (c.radius >= 0.0f) radius = c.radius;
}

void FillCorners(WorldBox& b) {
    for (int c = 0; c < 8; ++c) {
        V p = b.centre;
        for (int i = 0; i < 3; ++i) p = AddV(p, Mul(b.axis[i], (c >> i) & 1 ? b.half[i] : -b.half[i]));
        b.corners[c] = p;
    }
}

// The object's box in the world: its centre and its three sides through
// the world matrix.
WorldBox BoxOf(const Object& o) {
    WorldBox b;
    const V lo = ToV(o.collision.localMin), hi = ToV(o.collision.localMax);
    b.centre = maths::TransformCoord(Mul(AddV(lo, hi), 0.5f), o.world);
    for (int i = 0; i < 3; ++i) {
        V side{};
        side[static_cast<std::size_t>(i)] = hi[static_cast<std::size_t>(i)] - lo[static_cast<std::size_t>(i)];
        side = maths::TransformNormal(side, o.world);
        const float length = maths::Length<3>(side);
        b.half[i] = length * 0.5f;
        b.axis[i] = length > 1e-12f ? Mul(side, 1.0f / length) : V{};
    }
    // A flat box still needs three axes: the missing one is square to the others.
    for (int i = 0; i < 3; ++i)
        if (maths::LengthSquared<3>(b.axis[i]) == 0.0f) {
            V other = maths::Cross(b.axis[(i + 1) % 3], b.axis[(i + 2) % 3]);
            if (maths::LengthSquared<3>(other) == 0.0f) other = V{i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f};
            b.axis[i] = maths::Normalize<3>(other);
        }
    FillCorners(b);
    return b;
}

// The world box and sphere kept at the last refresh.
WorldBox StoredBox(const Object& o) {
    const CollisionState& c = o.collision;
    WorldBox b;
    b.centre = ToV(c.boxCentre);
    for (int i = 0; i < 3; ++i) {
        b.axis[i] = ToV(c.boxAxis[i]);
        b.half[i] = c.boxHalf[i];
    }
    FillCorners(b);
    return b;
}

// Matrices current and the world box along the axes worked out again.
void Refresh(Object& o) {
    FollowGlue(o);
    CollisionState& c = o.collision;
    const uint32_t shape = Owner(o).collision.shapeVersion;
    if (c.boxVersion != shape) {
        ComputeLocalBox(o);
        c.boxVersion = shape;
    }
    const WorldBox box = BoxOf(o);
    c.boxCentre = ToVec3(box.centre);
    for (int i = 0; i < 3; ++i) {
        c.boxAxis[i] = ToVec3(box.axis[i]);
        c.boxHalf[i] = box.half[i];
    }
    V centre;
    float radius;
    LocalSphere(o, centre, radius);
    centre = maths::TransformCoord(centre, o.world);
    radius *= LargestScale(o.world);
    c.sphereCentre = ToVec3(centre);
    c.sphereRadius = radius;
    // Along each world axis the box (which holds the triangles too) reaches
    // as far as its half sides do; a sphere reaches its radius.
    for (int i = 0; i < 3; ++i) {
        const auto a = static_cast<std::size_t>(i);
        float reach = 0;
        for (int k = 0; k < 3; ++k) reach += std::fabs(box.axis[k][a]) * box.half[k];
        const bool sphere = c.kind == kSphere;
        const float lo = sphere ? centre[a] - radius : box.centre[a] - reach;
        const float hi = sphere ? centre[a] + radius : box.centre[a] + reach;
        (i == 0 ? c.worldMin.x : i == 1 ? c.worldMin.y : c.worldMin.z) = lo;
        (i == 0 ? c.worldMax.x : i == 1 ? c.worldMax.y : c.worldMax.z) = hi;
    }
}

void FillEntry(Entry& e, const Object& o) {
    const Vec3 &lo = o.collision.worldMin, &hi = o.collision.worldMax;
    e.lo[0] = lo.x, e.lo[1] = lo.y, e.lo[2] = lo.z;
    e.hi[0] = hi.x, e.hi[1] = hi.y, e.hi[2] = hi.z;
    e.number = o.number;
    // An object placed at no number (NaN) is listed far away: the list's
    // order needs comparable values.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(e.lo[i]) || !std::isfinite(e.hi[i])) e.lo[i] = e.hi[i] = 3e38f;
    if (e.hi[0] - e.lo[0] < 1e30f) gBroad.widest = std::max(gBroad.widest, e.hi[0] - e.lo[0]);
}

// Put a moved entry back in order (objects move little between queries).
void Resort(std::size_t i) {
    auto& list = gBroad.sorted;
    auto slotOf = [&](std::size_t k) { FindObject(list[k].number)->collision.slot = static_cast<int32_t>(k); };
    while (i > 0 && list[i - 1].lo[0] > list[i].lo[0]) {
        std::swap(list[i - 1], list[i]);
        slotOf(i);
        --i;
    }
    while (i + 1 < list.size() && list[i + 1].lo[0] < list[i].lo[0]) {
        std::swap(list[i + 1], list[i]);
        slotOf(i);
        ++i;
    }
    slotOf(i);
}

void RebuildBroadPhase() {
    gBroad.sorted.clear();
    gBroad.glued.clear();
    gBroad.widest = 0;
    for (int32_t n : S.collisionDirty)
        if (Object* o = FindObject(n)) o->collision.dirty = 0;
    S.collisionDirty.clear();
    for (int32_t n : S.drawList) {
        Object* o = FindObject(n);
        if (!o || !o->Present()) continue;
        Refresh(*o);
        Entry e;
        FillEntry(e, *o);
        gBroad.sorted.push_back(e);
        if (o->glued) gBroad.glued.push_back(n);
    }
    std::sort(gBroad.sorted.begin(), gBroad.sorted.end(), [](const Entry& a, const Entry& b) { return a.lo[0] < b.lo[0]; });
    for (std::size_t k = 0; k < gBroad.sorted.size(); ++k)
        FindObject(gBroad.sorted[k].number)->collision.slot = static_cast<int32_t>(k);
    S.collisionRebuild = false;
}

void UpdateEntry(Object& o) {
    Refresh(o);
    const auto slot = static_cast<std::size_t>(o.collision.slot);
    if (o.collision.slot < 0 || slot >= gBroad.sorted.size() || gBroad.sorted[slot].number != o.number) {
        S.collisionRebuild = true;   // not listed: list everything again
        return;
    }
    FillEntry(gBroad.sorted[slot], o);
    Resort(slot);
}

// Every object's world box as it stands now.
void BringUpToDate() {
    if (S.collisionRebuild) {
        RebuildBroadPhase();
        return;
    }
    if (S.collisionDirty.empty()) return;
    const std::vector<int32_t> moved = std::move(S.collisionDirty);
    S.collisionDirty.clear();
    for (int32_t n : moved) {
        Object* o = FindObject(n);
        if (!o || !o->Present()) continue;
        o->collision.dirty = 0;
        if (o->glued && std::find(gBroad.glued.begin(), gBroad.glued.end(), n) == gBroad.glued.end())
            gBroad.glued.push_back(n);
        UpdateEntry(*o);
    }
    // Glued objects follow whatever moved.
    for (int32_t n : gBroad.glued)
        if (Object* o = FindObject(n); o && o->Present() && o->glued) UpdateEntry(*o);
    if (S.collisionRebuild) RebuildBroadPhase();
}

bool BoxesMeet(const float* alo, const float* ahi, const float* blo, const float* bhi) {
    for (int i = 0; i < 3; ++i)
        if (ahi[i] < blo[i] - kTouch || bhi[i] < alo[i] - kTouch) return false;
    return true;
}

// Objects whose world boxes meet a box, by number.
template <typename Fn>
void ForEachNear(const float* lo, const float* hi, Fn fn) {
    const auto& list = gBroad.sorted;
    const float from = lo[0] - gBroad.widest - kTouch;
    auto it = std::lower_bound(list.begin(), list.end(), from, [](const Entry& e, float x) { return e.lo[0] < x; });
    for (; it != list.end() && it->lo[0] <= hi[0] + kTouch; ++it)
        if (BoxesMeet(lo, hi, it->lo, it->hi)) fn(it->number);
}

//------------------------------------------------------------------------------
// Bodies
//------------------------------------------------------------------------------
// Whether each mesh is a closed surface: after joining vertices at the same
// place, every edge belongs to an even number of triangles.
bool MeshClosed(const Mesh& m) {
    const VertexLayout layout = LayoutOf(m.fvf, m.declaration.data());
    const std::vector<uint8_t>& data = m.savedVertices.empty() ? m.vertices : m.savedVertices;
    const std::size_t stride = static_cast<std::size_t>(layout.strideBytes);
    if (!layout.valid || layout.position < 0 || data.size() < m.vertexCount * stride) return false;
    std::unordered_map<std::string, uint32_t> places;
    std::vector<uint32_t> joined(m.vertexCount);
    for (uint32_t v = 0; v < m.vertexCount; ++v) {
        const std::string key(reinterpret_cast<const char*>(data.data() + v * stride + static_cast<std::size_t>(layout.position) * 4), 12);
        joined[v] = places.emplace(key, static_cast<uint32_t>(places.size())).first->second;
    }
    std::unordered_map<uint64_t, uint32_t> edges;
    const std::vector<uint32_t> tris = TriangleIndices(m);
    bool any = false;
    for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
        uint32_t id[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            if (tris[t + k] >= m.vertexCount) valid = false;
            else id[k] = joined[tris[t + k]];
        }
        // A triangle with two corners at one place adds one edge twice.
        if (!valid || id[0] == id[1] || id[1] == id[2] || id[0] == id[2]) continue;
        any = true;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = std::min(id[k], id[(k + 1) % 3]), b = std::max(id[k], id[(k + 1) % 3]);
            ++edges[(static_cast<uint64_t>(a) << 32) | b];
        }
    }
    if (!any) return false;
    for (const auto& [edge, count] : edges)
        if (count % 2) return false;
    return true;
}

void BuildTriangles(Object& o, Body& body) {
    Object& owner = Owner(o);
    uint64_t key = owner.meshes.size();
    for (const Mesh* m : owner.meshes) key = key * 1000003u + m->vertexCount * 31u + m->indexCount;
    CollisionState& c = o.collision;
    if (c.closedKey != key) {
        c.closedMeshes.clear();
        for (const Frame* f : owner.frames)
            if (f->mesh) c.closedMeshes.push_back(MeshClosed(*f->mesh) ? 1 : 0);
        c.closedKey = key;
    }
    std::vector<Matrix> toObject;
    FramesToObject(owner, toObject);
    std::vector<V> places;
    int meshIndex = -1;
    for (std::size_t i = 0; i < owner.frames.size(); ++i) {
        const Mesh* m = owner.frames[i]->mesh.get();
        if (!m) continue;
        ++meshIndex;
        body.closed.push_back(static_cast<std::size_t>(meshIndex) < c.closedMeshes.size() ? c.closedMeshes[static_cast<std::size_t>(meshIndex)] : 0);
        if (!MeshDrawn(o, i, m)) continue;
        const VertexLayout layout = LayoutOf(m->fvf, m->declaration.data());
        const std::size_t stride = static_cast<std::size_t>(layout.strideBytes);
        if (!layout.valid || layout.position < 0 || m->vertices.size() < m->vertexCount * stride) continue;
        const Matrix toWorld = maths::Multiply(toObject[i], o.world);
        places.resize(m->vertexCount);
        for (uint32_t v = 0; v < m->vertexCount; ++v) {
            V p;
            std::memcpy(p.data(), m->vertices.data() + v * stride + static_cast<std::size_t>(layout.position) * 4, 12);
            places[v] = maths::TransformCoord(p, toWorld);
        }
        const std::vector<uint32_t> tris = TriangleIndices(*m);
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3)
            if (tris[t] < m->vertexCount && tris[t + 1] < m->vertexCount && tris[t + 2] < m->vertexCount)
                body.triangles.push_back({places[tris[t]], places[tris[t + 1]], places[tris[t + 2]], meshIndex});
    }
}

Body BodyOf(Object& o, bool withTriangles) {
    Body body;
    body.object = &o;
    body.kind = o.collision.kind;
    body.centre = ToV(o.collision.sphereCentre);
    body.radius = o.collision.sphereRadius;
    body.box = StoredBox(o);
    body.lo = ToV(o.collision.worldMin);
    body.hi = ToV(o.collision.worldMax);
    if (withTriangles || body.kind == kPolygons) BuildTriangles(o, body);
    return body;
}

//------------------------------------------------------------------------------
// Narrow phase
//------------------------------------------------------------------------------
// Point of a triangle nearest to p (by the regions of its corners and edges).
V ClosestOnTriangle(const V& p, const Triangle& t) {
    const V ab = Sub(t.b, t.a), ac = Sub(t.c, t.a), ap = Sub(p, t.a);
    const float d1 = DotV(ab, ap), d2 = DotV(ac, ap);
    if (d1 <= 0 && d2 <= 0) return t.a;
    const V bp = Sub(p, t.b);
    const float d3 = DotV(ab, bp), d4 = DotV(ac, bp);
    if (d3 >= 0 && d4 <= d3) return t.b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return AddV(t.a, Mul(ab, d1 / (d1 - d3)));
    const V cp = Sub(p, t.c);
    const float d5 = DotV(ab, cp), d6 = DotV(ac, cp);
    if (d6 >= 0 && d5 <= d6) return t.c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return AddV(t.a, Mul(ac, d2 / (d2 - d6)));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return AddV(t.b, Mul(Sub(t.c, t.b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const float denom = 1.0f / (va + vb + vc);
    return AddV(t.a, AddV(Mul(ab, vb * denom), Mul(ac, vc * denom)));
}

V ClosestOnBox(const V& p, const WorldBox& b) {
    const V d = Sub(p, b.centre);
    V q = b.centre;
    for (int i = 0; i < 3; ++i) q = AddV(q, Mul(b.axis[i], std::clamp(DotV(d, b.axis[i]), -b.half[i], b.half[i])));
    return q;
}

bool InsideBox(const V& p, const WorldBox& b) {
    const V d = Sub(p, b.centre);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(DotV(d, b.axis[i])) > b.half[i] + kTouch) return false;
    return true;
}

// Distance along the ray origin + t dir to a triangle (either face), or -1.
float RayTriangle(const V& origin, const V& dir, const Triangle& t) {
    const V e1 = Sub(t.b, t.a), e2 = Sub(t.c, t.a);
    const V h = maths::Cross(dir, e2);
    const float det = DotV(e1, h);
    if (std::fabs(det) < 1e-12f) return -1.0f;
    const float inv = 1.0f / det;
    const V s = Sub(origin, t.a);
    const float u = DotV(s, h) * inv;
    if (u < 0.0f || u > 1.0f) return -1.0f;
    const V q = maths::Cross(s, e1);
    const float v = DotV(dir, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return -1.0f;
    return DotV(e2, q) * inv;
}

// Inside a closed mesh of the body: a ray from the point crosses that
// mesh's surface an odd number of times.
bool InsideBody(const V& p, const Body& body) {
    if (body.triangles.empty()) return false;
    for (int i = 0; i < 3; ++i)
        if (p[i] < body.lo[i] || p[i] > body.hi[i]) return false;
    // A direction that no axis-aligned edge lies along.
    const V dir = maths::Normalize<3>(V{0.5724f, 0.6131f, 0.5443f});
    std::vector<int> crossings(body.closed.size(), 0);
    for (const Triangle& t : body.triangles)
        if (static_cast<std::size_t>(t.mesh) < body.closed.size() && body.closed[static_cast<std::size_t>(t.mesh)] &&
            RayTriangle(p, dir, t) > 0.0f)
            ++crossings[static_cast<std::size_t>(t.mesh)];
    for (int c : crossings)
        if (c % 2) return true;
    return false;
}

// Convex shapes for the separating-axis test: their points, the normals of
// their faces and their edge directions.
struct Convex {
    const V* points;
    int count;
    V normals[4];
    int normalCount;
    V edges[3];
    int edgeCount;
};

Convex ConvexOf(const Triangle& t, V (&points)[3]) {
    points[0] = t.a, points[1] = t.b, points[2] = t.c;
    Convex c{points, 3, {}, 0, {}, 3};
    c.edges[0] = Sub(t.b, t.a), c.edges[1] = Sub(t.c, t.b), c.edges[2] = Sub(t.a, t.c);
    const V n = maths::Cross(c.edges[0], c.edges[1]);
    // The normal and the in-plane edge normals (for triangles in one plane).
    c.normals[0] = n;
    for (int i = 0; i < 3; ++i) c.normals[1 + i] = maths::Cross(n, c.edges[i]);
    c.normalCount = 4;
    return c;
}

Convex ConvexOf(const WorldBox& b) {
    Convex c{b.corners, 8, {}, 3, {}, 3};
    for (int i = 0; i < 3; ++i) c.normals[i] = c.edges[i] = b.axis[i];
    return c;
}

bool SeparatedAlong(const V& axis, const Convex& a, const Convex& b) {
    const float length2 = maths::LengthSquared<3>(axis);
    if (length2 < 1e-20f) return false;
    float aLo = 1e30f, aHi = -1e30f, bLo = 1e30f, bHi = -1e30f;
    for (int i = 0; i < a.count; ++i) {
        const float d = DotV(a.points[i], axis);
        aLo = std::min(aLo, d), aHi = std::max(aHi, d);
    }
    for (int i = 0; i < b.count; ++i) {
        const float d = DotV(b.points[i], axis);
        bLo = std::min(bLo, d), bHi = std::max(bHi, d);
    }
    const float gap = kTouch * std::sqrt(length2);
    return aHi < bLo - gap || bHi < aLo - gap;
}

bool ConvexMeet(const Convex& a, const Convex& b) {
    for (int i = 0; i < a.normalCount; ++i)
        if (SeparatedAlong(a.normals[i], a, b)) return false;
    for (int i = 0; i < b.normalCount; ++i)
        if (SeparatedAlong(b.normals[i], a, b)) return false;
    for (int i = 0; i < a.edgeCount; ++i)
        for (int j = 0; j < b.edgeCount; ++j)
            if (SeparatedAlong(maths::Cross(a.edges[i], b.edges[j]), a, b)) return false;
    return true;
}

bool TriangleBoxMeet(const Triangle& t, const V& lo, const V& hi) {
    for (int i = 0; i < 3; ++i)
        if (std::max({t.a[i], t.b[i], t.c[i]}) < lo[i] - kTouch || std::min({t.a[i], t.b[i], t.c[i]}) > hi[i] + kTouch)
            return false;
    return true;
}

bool SphereTouchesTriangles(const V& centre, float radius, const Body& body) {
    const float reach = (radius + kTouch) * (radius + kTouch);
    for (const Triangle& t : body.triangles)
        if (maths::LengthSquared<3>(Sub(ClosestOnTriangle(centre, t), centre)) <= reach) return true;
    return false;
}

bool Collide(const Body& first, const Body& second) {
    const Body& a = first.kind <= second.kind ? first : second;
    const Body& b = first.kind <= second.kind ? second : first;
    switch (a.kind * 3 + b.kind) {
        case kSphere * 3 + kSphere:
            return maths::Length<3>(Sub(a.centre, b.centre)) <= a.radius + b.radius + kTouch;
        case kSphere * 3 + kBox:
            return maths::Length<3>(Sub(ClosestOnBox(a.centre, b.box), a.centre)) <= a.radius + kTouch;
        case kSphere * 3 + kPolygons:
            return SphereTouchesTriangles(a.centre, a.radius, b) || InsideBody(a.centre, b);
        case kBox * 3 + kBox:
            return ConvexMeet(ConvexOf(a.box), ConvexOf(b.box));
        case kBox * 3 + kPolygons: {
            const Convex box = ConvexOf(a.box);
            for (const Triangle& t : b.triangles) {
                if (!TriangleBoxMeet(t, a.lo, a.hi)) continue;
                V points[3];
                if (ConvexMeet(box, ConvexOf(t, points))) return true;
            }
            return InsideBody(a.box.centre, b) || (!b.triangles.empty() && InsideBox(b.triangles[0].a, a.box));
        }
        case kPolygons * 3 + kPolygons: {
            // Only the triangles inside the other body's box can meet.
            std::vector<const Triangle*> near;
            for (const Triangle& t : b.triangles)
                if (TriangleBoxMeet(t, a.lo, a.hi)) near.push_back(&t);
            for (const Triangle& s : a.triangles) {
                if (!TriangleBoxMeet(s, b.lo, b.hi)) continue;
                V sPoints[3];
                const Convex sc = ConvexOf(s, sPoints);
                V sLo = maths::Minimize<3>(maths::Minimize<3>(s.a, s.b), s.c);
                V sHi = maths::Maximize<3>(maths::Maximize<3>(s.a, s.b), s.c);
                for (const Triangle* t : near) {
                    if (!TriangleBoxMeet(*t, sLo, sHi)) continue;
                    V tPoints[3];
                    if (ConvexMeet(sc, ConvexOf(*t, tPoints))) return true;
                }
            }
            return (!a.triangles.empty() && InsideBody(a.triangles[0].a, b)) ||
                   (!b.triangles.empty() && InsideBody(b.triangles[0].a, a));
        }
        default: return false;
    }
}

bool Collides(Object& a, Object& b) {
    if (&a == &b || !a.collision.on || !b.collision.on) return false;
    const float alo[3] = {a.collision.worldMin.x, a.collision.worldMin.y, a.collision.worldMin.z};
    const float ahi[3] = {a.collision.worldMax.x, a.collision.worldMax.y, a.collision.worldMax.z};
    const float blo[3] = {b.collision.worldMin.x, b.collision.worldMin.y, b.collision.worldMin.z};
    const float bhi[3] = {b.collision.worldMax.x, b.collision.worldMax.y, b.collision.worldMax.z};
    if (!BoxesMeet(alo, ahi, blo, bhi)) return false;
    return Collide(BodyOf(a, false), BodyOf(b, false));
}

// Every object the object collides with now, by number; or, with
// `lowestOnly`, only the lowest of them (numbers above the best so far are
// not tested).
std::vector<int32_t> Contacts(Object& o, bool lowestOnly = false) {
    std::vector<int32_t> found;
    if (!o.collision.on) return found;
    const float lo[3] = {o.collision.worldMin.x, o.collision.worldMin.y, o.collision.worldMin.z};
    const float hi[3] = {o.collision.worldMax.x, o.collision.worldMax.y, o.collision.worldMax.z};
    Body self;
    bool built = false;
    ForEachNear(lo, hi, [&](int32_t n) {
        Object* other = FindObject(n);
        if (!other || other == &o || !other->Present() || !other->collision.on) return;
        if (lowestOnly && !found.empty() && n > found.front()) return;
        if (!built) {
            self = BodyOf(o, false);
            built = true;
        }
        if (Collide(self, BodyOf(*other, false))) {
            if (lowestOnly) found.assign(1, n);
            else found.push_back(n);
        }
    });
    std::sort(found.begin(), found.end());
    return found;
}

// Slide a sphere from one place to another through the triangles around
// it: small steps (never more than half the radius, so it cannot pass a
// surface), each followed by pushing the sphere back out of what it
// entered along the shortest way. Without sliding it stops before the
// first step that would enter something.
V Slide(const V& from, const V& to, float radius, bool slide, const std::vector<Triangle>& triangles) {
    const V move = Sub(to, from);
    const float distance = maths::Length<3>(move);
    const float halfRadii = distance / (radius * 0.5f);
    const int steps = halfRadii > 1.0f ? static_cast<int>(std::ceil(std::min(halfRadii, static_cast<float>(kLongestSlide)))) : 1;
    const V step = Mul(move, 1.0f / static_cast<float>(steps));
    V at = from;
    for (int s = 0; s < steps; ++s) {
        V next = AddV(at, step);
        for (int pass = 0; pass < 4; ++pass) {
            bool pushed = false;
            for (const Triangle& t : triangles) {
                const V away = Sub(next, ClosestOnTriangle(next, t));
                const float d = maths::Length<3>(away);
                if (d >= radius) continue;
                // Stopping: only a step deeper into a surface stops (one
                // resting against it may move away).
                if (!slide) {
                    if (d < maths::Length<3>(Sub(at, ClosestOnTriangle(at, t))) - 1e-6f) return at;
                    continue;
                }
                V direction = d > 1e-6f ? Mul(away, 1.0f / d)
                                        : maths::Normalize<3>(maths::Cross(Sub(t.b, t.a), Sub(t.c, t.a)));
                // A centre on the surface goes back the way it came.
                if (d <= 1e-6f && DotV(direction, step) > 0.0f) direction = Mul(direction, -1.0f);
                next = AddV(next, Mul(direction, radius - d));
                pushed = true;
            }
            if (!pushed) break;
        }
        at = next;
    }
    return at;
}

}  // namespace

void ResolveAutomaticCollisions() {
    bool any = false;
    for (int32_t n : S.drawList)
        if (const Object* o = FindObject(n); o && o->collision.automatic) any = true;
    if (!any) return;
    for (int32_t n : S.drawList) {
        Object* o = FindObject(n);
        if (!o || !o->Present() || !o->collision.automatic) continue;
        CollisionState& c = o->collision;
        const V to = ToV(o->position);
        V from = c.resolvedValid ? ToV(c.resolved) : to;
        const float halfRadii = maths::Length<3>(Sub(to, from)) / (c.autoRadius * 0.5f);
        if (!(halfRadii <= static_cast<float>(kLongestSlide))) from = to;
        BringUpToDate();
        // What lies around the whole way.
        const float r = c.autoRadius;
        float lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(from[i], to[i]) - r;
            hi[i] = std::max(from[i], to[i]) + r;
        }
        std::vector<Triangle> around;
        ForEachNear(lo, hi, [&](int32_t other) {
            Object* w = FindObject(other);
            if (!w || w == o || !w->Present() || !w->collision.on) return;
            // Objects glued to it move with it.
            if (w->glued && w->glueObject == o->number) return;
            const Body body = BodyOf(*w, true);
            for (const Triangle& t : body.triangles) {
                const V tlo = maths::Minimize<3>(maths::Minimize<3>(t.a, t.b), t.c);
                const V thi = maths::Maximize<3>(maths::Maximize<3>(t.a, t.b), t.c);
                if (BoxesMeet(lo, hi, tlo.data(), thi.data())) around.push_back(t);
            }
        });
        const V at = Slide(from, to, r, c.autoResponse != 0, around);
        c.resolved = ToVec3(at);
        c.resolvedValid = 1;
        if (at != to) {
            o->position = ToVec3(at);
            MarkMoved(*o);
        }
    }
}

}  // namespace orvel::basic3d

namespace orvel {

using namespace basic3d;

namespace {

Object* Collidable(int number) {
    if (!CheckObject(number, true)) return nullptr;
    return FindObject(number);
}

void SetKind(int object, int kind) {
    if (Object* o = Collidable(object)) {
        o->collision.kind = kind;
        MarkMoved(*o);
    }
}

}  // namespace

void SetObjectCollisionOn(int object) {
    if (Object* o = Collidable(object)) o->collision.on = 1;
}
void SetObjectCollisionOff(int object) {
    if (Object* o = Collidable(object)) o->collision.on = 0;
}
void SetObjectCollisionToSpheres(int object) { SetKind(object, kSphere); }
void SetObjectCollisionToBoxes(int object) { SetKind(object, kBox); }
void SetObjectCollisionToPolygons(int object) { SetKind(object, kPolygons); }

void SetObjectRadius(int object, float radius) {
    if (Object* o = Collidable(object)) {
        o->collision.radius = radius < 0.0f ? -1.0f : radius;
        MarkMoved(*o);
    }
}

int ObjectCollision(int object, int otherObject) {
    Object* o = Collidable(object);
    if (!o) return 0;
    Object* other = nullptr;
    if (otherObject != 0 && !(other = Collidable(otherObject))) return 0;
    BringUpToDate();
    if (other) return Collides(*o, *other) ? 1 : 0;
    const std::vector<int32_t> found = Contacts(*o, true);
    return found.empty() ? 0 : found.front();
}

int ObjectHit(int object, int otherObject) {
    Object* o = Collidable(object);
    if (!o) return 0;
    Object* other = nullptr;
    if (otherObject != 0 && !(other = Collidable(otherObject))) return 0;
    BringUpToDate();
    std::vector<int32_t>& before = o->collision.touching;
    auto wasTouching = [&](int32_t n) { return std::find(before.begin(), before.end(), n) != before.end(); };
    if (other) {
        const bool now = Collides(*o, *other);
        const bool hit = now && !wasTouching(otherObject);
        before.erase(std::remove(before.begin(), before.end(), otherObject), before.end());
        if (now) before.push_back(otherObject);
        return hit ? 1 : 0;
    }
    const std::vector<int32_t> now = Contacts(*o);
    int32_t first = 0;
    for (int32_t n : now)
        if (!wasTouching(n)) {
            first = n;
            break;
        }
    before = now;
    return first;
}

float IntersectObject(int object, float x1, float y1, float z1, float x2, float y2, float z2) {
    Object* o = Collidable(object);
    if (!o) return 0.0f;
    BringUpToDate();
    const V from{x1, y1, z1}, to{x2, y2, z2};
    const V dir = Sub(to, from);
    const float length = maths::Length<3>(dir);
    if (length <= 0.0f) return 0.0f;
    const float lo[3] = {std::min(x1, x2), std::min(y1, y2), std::min(z1, z2)};
    const float hi[3] = {std::max(x1, x2), std::max(y1, y2), std::max(z1, z2)};
    const float olo[3] = {o->collision.worldMin.x, o->collision.worldMin.y, o->collision.worldMin.z};
    const float ohi[3] = {o->collision.worldMax.x, o->collision.worldMax.y, o->collision.worldMax.z};
    if (!BoxesMeet(lo, hi, olo, ohi)) return 0.0f;
    const Body body = BodyOf(*o, true);
    float nearest = 2.0f;
    for (const Triangle& t : body.triangles) {
        const float along = RayTriangle(from, dir, t);
        if (along >= 0.0f && along <= 1.0f) nearest = std::min(nearest, along);
    }
    return nearest <= 1.0f ? nearest * length : 0.0f;
}

void AutomaticObjectCollision(int object, float radius, int response) {
    Object* o = Collidable(object);
    if (!o) return;
    CollisionState& c = o->collision;
    c.automatic = radius > 0.0f ? 1 : 0;
    c.autoRadius = radius;
    c.autoResponse = response;
    c.resolved = o->position;
    c.resolvedValid = 1;
}

namespace {

Object* Measured(int object) {
    Object* o = Collidable(object);
    if (o) BringUpToDate();
    return o;
}

float CentreAxis(int object, int axis) {
    Object* o = Measured(object);
    if (!o) return 0.0f;
    V centre;
    float radius;
    if (o->collision.kind == kSphere) LocalSphere(*o, centre, radius);
    else centre = Mul(AddV(ToV(o->collision.localMin), ToV(o->collision.localMax)), 0.5f);
    return centre[static_cast<std::size_t>(axis)];
}

float SizeAxis(int object, int axis) {
    const Object* o = Measured(object);
    return o ? o->collision.boxHalf[axis] * 2.0f : 0.0f;
}

}  // namespace

float ObjectCollisionCenterX(int object) { return CentreAxis(object, 0); }
float ObjectCollisionCenterY(int object) { return CentreAxis(object, 1); }
float ObjectCollisionCenterZ(int object) { return CentreAxis(object, 2); }
float ObjectCollisionSizeX(int object) { return SizeAxis(object, 0); }
float ObjectCollisionSizeY(int object) { return SizeAxis(object, 1); }
float ObjectCollisionSizeZ(int object) { return SizeAxis(object, 2); }

float ObjectCollisionRadius(int object) {
    const Object* o = Measured(object);
    return o ? o->collision.sphereRadius : 0.0f;
}

}  // namespace orvel
