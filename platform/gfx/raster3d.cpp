// Orvel platform/gfx — set-up and rasterisation of screen-space triangles,
// lines and points for the whole pipeline, across worker threads.
//
// Coverage follows the pre-transformed path's rules: pixel centres at whole
// coordinates, a centre on an edge belongs to the triangle only on a top or
// left edge, positions in 1/256 pixel. Attributes are perspective-correct:
// a triangle interpolates a/w and 1/w linearly on screen and divides per
// pixel; depth is z/w, linear on screen.
//
// Threads own interleaved bands of 16 rows. Each walks every primitive of
// the draw in order and draws only its own rows, so draw order holds within
// every pixel and the picture is the same bit for bit whatever the number
// of threads; a pixel's values never depend on where its span was cut.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/gfx/pipeline.hpp"

namespace orvel::gfx::pipe {

//------------------------------------------------------------------------------
// Workers
//------------------------------------------------------------------------------
Workers::Workers(uint32_t threads) : count_(std::max(1u, threads)) {
    for (uint32_t i = 1; i < count_; ++i) threads_.emplace_back([this, i] { Loop(i); });
}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Workers::Run(const std::function<void(uint32_t)>& job) {
    if (count_ == 1) {
        job(0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        pending_ = count_ - 1;
        ++generation_;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
}

void Workers::Loop(uint32_t owner) {
    uint64_t seen = 0;
    for (;;) {
        const std::function<void(uint32_t)>* job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            job = job_;
        }
        (*job)(owner);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }
}

//------------------------------------------------------------------------------
// Primitives after set-up
//------------------------------------------------------------------------------
namespace {

inline int64_t FloorDiv(int64_t p, int64_t q) { return p >= 0 ? p / q : -((-p + q - 1) / q); }

// Screen position in 1/256 pixel, rounded to nearest.
inline int64_t Subpixels(float c) { return static_cast<int64_t>(std::llround(static_cast<double>(c) * 256.0)); }

struct Triangle {
    int64_t X[3], Y[3];      // 1/256 pixel, clockwise on screen
    int yStart, yEnd;        // rows [yStart, yEnd)
    SpanPlanes planes;
    uint32_t firstPlane;     // index of the first attribute plane
};

struct LinePrimitive {
    ShadedVertex a, b;
    bool flatColours;
    float flat[8];           // diffuse and specular of the first vertex
};

}  // namespace

struct Raster {
    const PixelState* ps = nullptr;
    std::vector<Triangle> triangles;
    std::vector<Plane3> planes;
    std::vector<LinePrimitive> lines;
    uint64_t estimatedPixels = 0;
    uint64_t triangleCount = 0;

    void Clear() {
        triangles.clear();
        planes.clear();
        lines.clear();
        estimatedPixels = 0;
    }

    void SetUp(const ShadedVertex* v[3], const ShadedVertex& flat, bool backFacing);
    void DrawTriangle(const Triangle& t, uint32_t owner, uint32_t owners) const;
    void DrawLine(const LinePrimitive& l, uint32_t owner, uint32_t owners) const;
    void Draw(uint32_t owner, uint32_t owners) const {
        for (const Triangle& t : triangles) DrawTriangle(t, owner, owners);
        for (const LinePrimitive& l : lines) DrawLine(l, owner, owners);
    }
};

namespace {

inline bool Owns(int y, uint32_t owner, uint32_t owners) {
    return owners == 1 || (static_cast<uint32_t>(y >> kBandShift) % owners) == owner;
}

// The plane through three values at three screen points.
Plane3 MakePlane(const ShadedVertex* const v[3], float a0, float a1, float a2, float inverseArea) {
    const float dx1 = v[1]->pos[0] - v[0]->pos[0], dy1 = v[1]->pos[1] - v[0]->pos[1];
    const float dx2 = v[2]->pos[0] - v[0]->pos[0], dy2 = v[2]->pos[1] - v[0]->pos[1];
    const float d1 = a1 - a0, d2 = a2 - a0;
    return {a0, (d1 * dy2 - d2 * dy1) * inverseArea, (d2 * dx1 - d1 * dx2) * inverseArea};
}

}  // namespace

void Raster::SetUp(const ShadedVertex* v[3], const ShadedVertex& flat, bool backFacing) {
    // Positions the fixed-point set-up can hold (clipping keeps transformed
    // ones inside; a point's square or a forged size may not be).
    for (int i = 0; i < 3; ++i) {
        const float* p = v[i]->pos;
        if (!(std::fabs(p[0]) < 1048576.0f && std::fabs(p[1]) < 1048576.0f && std::isfinite(p[2]) && std::isfinite(p[3])))
            return;
    }
    Triangle t;
    for (int i = 0; i < 3; ++i) {
        t.X[i] = Subpixels(v[i]->pos[0]);
        t.Y[i] = Subpixels(v[i]->pos[1]);
    }
    int64_t area = (t.X[1] - t.X[0]) * (t.Y[2] - t.Y[0]) - (t.X[2] - t.X[0]) * (t.Y[1] - t.Y[0]);
    if (area == 0) return;
    if (area < 0) {   // clockwise on screen
        std::swap(v[1], v[2]);
        std::swap(t.X[1], t.X[2]);
        std::swap(t.Y[1], t.Y[2]);
        area = -area;
    }
    const float fdx1 = v[1]->pos[0] - v[0]->pos[0], fdy1 = v[1]->pos[1] - v[0]->pos[1];
    const float fdx2 = v[2]->pos[0] - v[0]->pos[0], fdy2 = v[2]->pos[1] - v[0]->pos[1];
    const float farea = fdx1 * fdy2 - fdx2 * fdy1;
    if (farea == 0.0f || !std::isfinite(farea)) return;
    const float inv = 1.0f / farea;
    const int64_t minY = std::min({t.Y[0], t.Y[1], t.Y[2]}), maxY = std::max({t.Y[0], t.Y[1], t.Y[2]});
    const int64_t minX = std::min({t.X[0], t.X[1], t.X[2]}), maxX = std::max({t.X[0], t.X[1], t.X[2]});
    t.yStart = static_cast<int>(std::max<int64_t>((minY + 255) >> 8, ps->clipTop));
    t.yEnd = static_cast<int>(std::min<int64_t>((maxY >> 8) + 1, ps->clipBottom));
    const int64_t xs = std::max<int64_t>((minX + 255) >> 8, ps->clipLeft), xe = std::min<int64_t>((maxX >> 8) + 1, ps->clipRight);
    if (t.yStart >= t.yEnd || xs >= xe) return;
    estimatedPixels += static_cast<uint64_t>(t.yEnd - t.yStart) * static_cast<uint64_t>(xe - xs) / 2 + 1;
    SpanPlanes& sp = t.planes;
    sp.x0 = v[0]->pos[0];
    sp.y0 = v[0]->pos[1];
    sp.backFacing = backFacing;
    sp.perspective = !(v[0]->pos[3] == v[1]->pos[3] && v[1]->pos[3] == v[2]->pos[3]);
    sp.z = MakePlane(v, v[0]->pos[2], v[1]->pos[2], v[2]->pos[2], inv);
    if (ps->depthBias != 0.0f || ps->slopeBias != 0.0f)
        sp.z.a += ps->depthBias + ps->slopeBias * std::max(std::fabs(sp.z.b), std::fabs(sp.z.c));
    sp.rhw = MakePlane(v, v[0]->pos[3], v[1]->pos[3], v[2]->pos[3], inv);
    t.firstPlane = static_cast<uint32_t>(planes.size());
    for (int k = 0; k < ps->attrCount; ++k) {
        const int a = ps->attrList[k];
        float a0 = v[0]->attr[a], a1 = v[1]->attr[a], a2 = v[2]->attr[a];
        if (ps->flatShade && a < kFog) a0 = a1 = a2 = flat.attr[a];   // the first vertex's colours
        if (sp.perspective) {
            a0 *= v[0]->pos[3];
            a1 *= v[1]->pos[3];
            a2 *= v[2]->pos[3];
        }
        planes.push_back(MakePlane(v, a0, a1, a2, inv));
    }
    triangles.push_back(t);
    ++triangleCount;
}

void Raster::DrawTriangle(const Triangle& t, uint32_t owner, uint32_t owners) const {
    const PixelState& s = *ps;
    const SpanRoutine span = s.span ? s.span : &GeneralSpan;
    // Edge i runs from vertex i to i + 1; with the top-left rule as a bias.
    struct Edge { int64_t xa, ya, dx, dy, bias; } e[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        e[i] = {t.X[i], t.Y[i], t.X[j] - t.X[i], t.Y[j] - t.Y[i], 0};
        const bool topLeft = (e[i].dy == 0 && e[i].dx > 0) || e[i].dy < 0;
        e[i].bias = topLeft ? 0 : 1;
    }
    const Plane3* attr = planes.data() + t.firstPlane;
    Surface* target = s.target;
    Surface* depth = s.depth;
    const bool depthRows = depth && (s.depthTest || s.depthWrite || s.stencil);
    const int depthHeight = depth ? static_cast<int>(depth->Height()) : 0;
    const int depthWidth = depth ? static_cast<int>(depth->Width()) : 0;
    for (int y = t.yStart; y < t.yEnd; ++y) {
        if (!Owns(y, owner, owners)) continue;
        // The row's pixels: each edge bounds x from one side.
        int64_t lo = s.clipLeft, hi = s.clipRight;
        bool empty = false;
        const int64_t py = static_cast<int64_t>(y) << 8;
        for (const Edge& ed : e) {
            // E(X) = dx (py - ya) - dy (X - xa) - bias >= 0 inside (clockwise, y down).
            const int64_t c = ed.dx * (py - ed.ya) + ed.dy * ed.xa - ed.bias;
            if (ed.dy == 0) {
                if (c < 0) empty = true;
                continue;
            }
            if (ed.dy < 0) {   // X >= ceil(-c / (-dy 256))
                const int64_t den = -ed.dy * 256;
                lo = std::max(lo, FloorDiv(-c + den - 1, den));
            } else {           // X <= floor(c / (dy 256))
                hi = std::min(hi, FloorDiv(c, ed.dy * 256) + 1);
            }
        }
        if (empty || lo >= hi) continue;
        uint8_t* depthRow = depthRows && y < depthHeight ? depth->Row(y) : nullptr;
        if (depthRow && hi > depthWidth) hi = std::max<int64_t>(lo, depthWidth);
        span(s, t.planes, attr, y, static_cast<int>(lo), static_cast<int>(hi), target->Row(y), depthRow);
    }
}

// The general span: every pixel's inputs worked out in full, then the
// pixel routine (the fixed-function one, or a program in its place).
void GeneralSpan(const PixelState& s, const SpanPlanes& t, const Plane3* attr, int y, int lo, int hi,
                 uint8_t* colourRow, uint8_t* depthRow) {
    const int n = s.attrCount;
    PixelIn in;
    in.backFacing = t.backFacing;
    float values[kAttrCount], steps[kAttrCount];
    const float fy = static_cast<float>(y) - t.y0;
    const float fx0 = static_cast<float>(lo) - t.x0;
    float z = At(t.z, fx0, fy), rhw = At(t.rhw, fx0, fy);
    for (int k = 0; k < n; ++k) {
        values[k] = At(attr[k], fx0, fy);
        steps[k] = attr[k].b;
    }
    for (int x = lo; x < hi; ++x) {
        const float w = t.perspective && rhw != 0.0f ? 1.0f / rhw : 1.0f;
        in.z = z;
        in.w = t.perspective ? w : (rhw != 0.0f ? 1.0f / rhw : 1.0f);
        for (int k = 0; k < n; ++k) in.attr[s.attrList[k]] = values[k] * w;
        // Screen rates of the sampled coordinates, for the level of detail.
        for (int st = 0; st < s.stageCount; ++st) {
            if (!s.stages[st].needsLod) continue;
            for (int c = 0; c < 3; ++c) {
                const int k = s.coordPlane[st][c];
                if (k < 0) {
                    in.dx[st][c] = in.dy[st][c] = 0.0f;
                    continue;
                }
                const float value = values[k] * w;
                if (t.perspective) {
                    in.dx[st][c] = (attr[k].b - value * t.rhw.b) * w;
                    in.dy[st][c] = (attr[k].c - value * t.rhw.c) * w;
                } else {
                    in.dx[st][c] = attr[k].b;
                    in.dy[st][c] = attr[k].c;
                }
            }
        }
        s.routine(s, in, x, y, colourRow, depthRow);
        z += t.z.b;
        rhw += t.rhw.b;
        for (int k = 0; k < n; ++k) values[k] += steps[k];
    }
}

void Raster::DrawLine(const LinePrimitive& l, uint32_t owner, uint32_t owners) const {
    const PixelState& s = *ps;
    const float ax = l.a.pos[0], ay = l.a.pos[1], bx = l.b.pos[0], by = l.b.pos[1];
    if (!(std::fabs(ax) < 1e6f && std::fabs(ay) < 1e6f && std::fabs(bx) < 1e6f && std::fabs(by) < 1e6f)) return;
    const bool xMajor = std::fabs(bx - ax) >= std::fabs(by - ay);
    // Pixels at the major axis's whole coordinates from the first end's
    // nearest up to, not including, the last end's.
    const float ua = xMajor ? ax : ay, ub = xMajor ? bx : by;
    const int u0 = static_cast<int>(std::floor(ua + 0.5f)), u1 = static_cast<int>(std::floor(ub + 0.5f));
    const int steps = std::abs(u1 - u0), dir = u1 >= u0 ? 1 : -1;
    PixelIn in;
    in.backFacing = false;
    for (int st = 0; st < kTexSets; ++st)
        for (int c = 0; c < 3; ++c) in.dx[st][c] = in.dy[st][c] = 0.0f;
    const int depthHeight = s.depth ? static_cast<int>(s.depth->Height()) : 0;
    const int depthWidth = s.depth ? static_cast<int>(s.depth->Width()) : 0;
    for (int i = 0; i < steps; ++i) {
        const int u = u0 + i * dir;
        const float t = ub != ua ? std::clamp((static_cast<float>(u) - ua) / (ub - ua), 0.0f, 1.0f) : 0.0f;
        const float vpos = xMajor ? ay + (by - ay) * t : ax + (bx - ax) * t;
        const int v = static_cast<int>(std::floor(vpos + 0.5f));
        const int x = xMajor ? u : v, y = xMajor ? v : u;
        if (x < s.clipLeft || x >= s.clipRight || y < s.clipTop || y >= s.clipBottom) continue;
        if (!Owns(y, owner, owners)) continue;
        // Perspective-correct along the line.
        const float ra = l.a.pos[3], rb = l.b.pos[3];
        const float rhw = ra + (rb - ra) * t;
        const float w = rhw != 0.0f ? 1.0f / rhw : 1.0f;
        for (int k = 0; k < s.attrCount; ++k) {
            const int a = s.attrList[k];
            if (l.flatColours && a < kFog) {
                in.attr[a] = l.flat[a];
                continue;
            }
            in.attr[a] = (l.a.attr[a] * ra + (l.b.attr[a] * rb - l.a.attr[a] * ra) * t) * w;
        }
        in.z = l.a.pos[2] + (l.b.pos[2] - l.a.pos[2]) * t + s.depthBias;
        in.w = w;
        uint8_t* depthRow = s.depth && y < depthHeight && x < depthWidth && (s.depthTest || s.depthWrite || s.stencil)
                                ? s.depth->Row(y) : nullptr;
        s.routine(s, in, x, y, s.target->Row(y), depthRow);
    }
}

//------------------------------------------------------------------------------
// PrimitiveList
//------------------------------------------------------------------------------
PrimitiveList::PrimitiveList() : raster_(new Raster) {}
PrimitiveList::~PrimitiveList() { delete raster_; }

void PrimitiveList::Begin(const PixelState* ps) {
    raster_->Clear();
    raster_->ps = ps;
}

void PrimitiveList::AddTriangle(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& c,
                                const ShadedVertex& flat, bool backFacing) {
    const ShadedVertex* v[3] = {&a, &b, &c};
    raster_->SetUp(v, flat, backFacing);
}

void PrimitiveList::AddLine(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& flat) {
    LinePrimitive l{a, b, raster_->ps->flatShade, {}};
    std::memcpy(l.flat, flat.attr, sizeof l.flat);
    raster_->lines.push_back(l);
    raster_->estimatedPixels += static_cast<uint64_t>(std::fabs(a.pos[0] - b.pos[0]) + std::fabs(a.pos[1] - b.pos[1]));
}

void PrimitiveList::AddPoint(const ShadedVertex& v, float size, bool sprite) {
    // A square of the point's size around it, drawn as two triangles with
    // the point's values; a sprite's texture runs (0, 0) to (1, 1) across it.
    const float h = std::max(size, 1.0f) * 0.5f;
    ShadedVertex q[4];
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        q[i] = v;
        q[i].pos[0] = v.pos[0] + corners[i][0];
        q[i].pos[1] = v.pos[1] + corners[i][1];
        if (sprite)
            for (int s = 0; s < kTexSets; ++s) {
                q[i].attr[kTex + 4 * s] = uv[i][0];
                q[i].attr[kTex + 4 * s + 1] = uv[i][1];
            }
    }
    raster_->SetUp(std::array<const ShadedVertex*, 3>{&q[0], &q[1], &q[2]}.data(), v, false);
    raster_->SetUp(std::array<const ShadedVertex*, 3>{&q[0], &q[2], &q[3]}.data(), v, false);
}

void PrimitiveList::Draw(Workers* workers) {
    Raster& r = *raster_;
    if (r.triangles.empty() && r.lines.empty()) return;
    // Small draws stay on the calling thread: waking the others costs more
    // than they would save.
    constexpr uint64_t kParallelPixels = 16384;
    if (workers && workers->Count() > 1 && r.estimatedPixels >= kParallelPixels) {
        const uint32_t owners = workers->Count();
        workers->Run([&r, owners](uint32_t owner) { r.Draw(owner, owners); });
    } else {
        r.Draw(0, 1);
    }
}

uint64_t PrimitiveList::Triangles() const { return raster_->triangleCount; }

}  // namespace orvel::gfx::pipe
