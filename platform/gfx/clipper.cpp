// Orvel platform/gfx — clipping in homogeneous space.
//
// The view volume is 0 <= z <= w with -w <= x, y <= w. Triangles are cut
// only against the near and far planes, the user planes and a guard band
// well outside the viewport: what crosses the viewport's sides but stays
// inside the band is left whole for the rasteriser, which scissors it.
// The band keeps screen positions within the set-up's fixed-point range.
// With clipping turned off the frustum and the band still cut (a vertex
// behind the eye or beyond the set-up's range cannot be drawn at all); only
// the user planes are left out.
// Attributes are interpolated linearly in clip space, which keeps them
// perspective-correct after the divide.

#include <cstring>

#include "platform/gfx/pipeline.hpp"

namespace orvel::gfx::pipe {

namespace {

enum Plane : int { kNear, kFar, kLeft, kRight, kBottom, kTop, kUser0 };
constexpr int kPlaneCount = kUser0 + kClipPlanes;

// Signed distance to a plane (>= 0 inside).
inline float Distance(const ClipSetup& c, const ShadedVertex& v, int plane) {
    const float x = v.pos[0], y = v.pos[1], z = v.pos[2], w = v.pos[3];
    switch (plane) {
    case kNear: return z;
    case kFar: return w - z;
    case kLeft: return x + c.guardX * w;
    case kRight: return c.guardX * w - x;
    case kBottom: return y + c.guardY * w;
    case kTop: return c.guardY * w - y;
    default: return v.clip[plane - kUser0];
    }
}

void Lerp(const ShadedVertex& a, const ShadedVertex& b, float t, ShadedVertex& out) {
    for (int i = 0; i < 4; ++i) out.pos[i] = a.pos[i] + (b.pos[i] - a.pos[i]) * t;
    for (int i = 0; i < kAttrCount; ++i) out.attr[i] = a.attr[i] + (b.attr[i] - a.attr[i]) * t;
    for (int i = 0; i < kClipPlanes; ++i) out.clip[i] = a.clip[i] + (b.clip[i] - a.clip[i]) * t;
    out.pointSize = a.pointSize + (b.pointSize - a.pointSize) * t;
}

}  // namespace

uint32_t OutCode(const ClipSetup& c, const ShadedVertex& v) {
    uint32_t code = 0;
    const int planes = kUser0 + kClipPlanes;
    for (int p = 0; p < planes; ++p) {
        if (p >= kUser0 && !(c.userPlanes >> (p - kUser0) & 1)) continue;
        if (!(Distance(c, v, p) >= 0.0f)) code |= 1u << p;   // NaN counts as outside
    }
    return code;
}

int ClipTriangle(const ClipSetup& c, uint32_t codes, const ShadedVertex& a, const ShadedVertex& b,
                 const ShadedVertex& cc, ShadedVertex* out) {
    // Two buffers of polygons, swapped plane by plane.
    constexpr int kMax = 3 + kPlaneCount;
    thread_local ShadedVertex bufferA[kMax], bufferB[kMax];
    ShadedVertex* in = bufferA;
    ShadedVertex* next = bufferB;
    int n = 3;
    in[0] = a;
    in[1] = b;
    in[2] = cc;
    for (int p = 0; p < kPlaneCount && n >= 3; ++p) {
        if (!(codes >> p & 1)) continue;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const ShadedVertex& s = in[i];
            const ShadedVertex& e = in[(i + 1) % n];
            const float ds = Distance(c, s, p), de = Distance(c, e, p);
            const bool sIn = ds >= 0.0f, eIn = de >= 0.0f;
            if (sIn) next[m++] = s;
            if (sIn != eIn && m < kMax) {
                // Always interpolate from the inside vertex, so a shared edge
                // is cut at the same point from both of its triangles.
                if (sIn) Lerp(s, e, ds / (ds - de), next[m]);
                else Lerp(e, s, de / (de - ds), next[m]);
                ++m;
            }
        }
        std::swap(in, next);
        n = m;
    }
    if (n < 3) return 0;
    std::memcpy(static_cast<void*>(out), in, sizeof(ShadedVertex) * n);
    return n;
}

bool ClipLine(const ClipSetup& c, uint32_t codes, ShadedVertex& a, ShadedVertex& b) {
    for (int p = 0; p < kPlaneCount; ++p) {
        if (!(codes >> p & 1)) continue;
        const float da = Distance(c, a, p), db = Distance(c, b, p);
        const bool aIn = da >= 0.0f, bIn = db >= 0.0f;
        if (!aIn && !bIn) return false;
        if (aIn && bIn) continue;
        ShadedVertex cut;
        if (aIn) {
            Lerp(a, b, da / (da - db), cut);
            b = cut;
        } else {
            Lerp(b, a, db / (db - da), cut);
            a = cut;
        }
    }
    return true;
}

}  // namespace orvel::gfx::pipe
