// Orvel 3D objects — stencil shadows and the mirror.
//
// Shadows: every shadow-casting object's meshes get a closed volume (the
// triangles facing the first light, the same triangles pushed away from
// it, and the silhouette edges between them), built in each mesh's own
// space from the light brought into that space. The volumes are counted
// into the stencil buffer with the depth-fail rule (front faces count up
// where they lie behind the scene, back faces count down), which stays
// right when the camera stands inside a shadow; pixels left non-zero are
// in shadow and get the shadow colour.
//
// The mirror: the mirror objects mark their pixels in the stencil buffer,
// the depth there is cleared, and the scene is drawn reflected about the
// mirror's plane where the mark is; the mirror then gets the reflection
// colour and its own depth, so that the normal pass draws around it.

#include <cmath>
#include <cstring>
#include <map>

#include "basic3d/render.hpp"

#include <orvel/basic3d.hpp>

namespace orvel::basic3d {
namespace {

gfx::Matrix DeviceMatrix(const Matrix& m) {
    gfx::Matrix d;
    std::memcpy(&d, &m, sizeof d);
    return d;
}

void Set(uint32_t state, uint32_t value) {
    R.known[state] = false;
    S.device->SetRenderState(state, value);
}

bool TakesPart(const Object& o) { return o.visible && !o.excluded && SeenByCameraBeingDrawn(o); }

using Point = std::array<float, 3>;

Point PositionOf(const Mesh& m, const VertexLayout& l, uint32_t i) {
    Point p;
    std::memcpy(p.data(), m.vertices.data() + static_cast<std::size_t>(i) * m.vertexSize + l.position * 4, 12);
    return p;
}

}  // namespace

std::vector<float> BuildShadowVolume(const Mesh& mesh, const float light[4], float extent) {
    std::vector<float> out;
    const VertexLayout l = LayoutOf(mesh.fvf, mesh.declaration.data());
    if (!l.valid || l.position < 0 || mesh.vertexCount == 0) return out;
    const std::vector<uint32_t> tris = TriangleIndices(mesh);
    const std::size_t triangles = tris.size() / 3;
    // Weld by position so that edges of neighbouring faces meet.
    std::map<Point, uint32_t> welded;
    std::vector<uint32_t> id(mesh.vertexCount);
    std::vector<Point> points(mesh.vertexCount);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        points[v] = PositionOf(mesh, l, v);
        id[v] = welded.emplace(points[v], static_cast<uint32_t>(welded.size())).first->second;
    }
    auto away = [&](const Point& p) {
        float d[3];
        if (light[3] == 0.0f) {
            for (int k = 0; k < 3; ++k) d[k] = light[k];
        } else {
            for (int k = 0; k < 3; ++k) d[k] = p[k] - light[k];
        }
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float s = length > 0.0f ? extent / length : 0.0f;
        return Point{p[0] + d[0] * s, p[1] + d[1] * s, p[2] + d[2] * s};
    };
    std::vector<uint8_t> lit(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        const Point &a = points[tris[3 * t]], &b = points[tris[3 * t + 1]], &c = points[tris[3 * t + 2]];
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        float toLight[3];
        for (int k = 0; k < 3; ++k)
            toLight[k] = light[3] == 0.0f ? -light[k] : light[k] - (a[k] + b[k] + c[k]) / 3.0f;
        lit[t] = n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2] > 0.0f;
    }
    // Which lit faces own each directed edge: an edge is on the silhouette
    // when no lit face holds it the other way round.
    std::map<std::pair<uint32_t, uint32_t>, int> litEdges;
    for (std::size_t t = 0; t < triangles; ++t)
        if (lit[t])
            for (int e = 0; e < 3; ++e) ++litEdges[{id[tris[3 * t + e]], id[tris[3 * t + (e + 1) % 3]]}];
    auto emit = [&](const Point& p) { out.insert(out.end(), p.begin(), p.end()); };
    for (std::size_t t = 0; t < triangles; ++t) {
        if (!lit[t]) continue;
        const uint32_t* v = &tris[3 * t];
        // Front cap as it is; back cap pushed away, turned round.
        emit(points[v[0]]), emit(points[v[1]]), emit(points[v[2]]);
        emit(away(points[v[0]])), emit(away(points[v[2]])), emit(away(points[v[1]]));
        for (int e = 0; e < 3; ++e) {
            const uint32_t a = v[e], b = v[(e + 1) % 3];
            if (litEdges.count({id[b], id[a]})) continue;
            const Point pa = points[a], pb = points[b], qa = away(pa), qb = away(pb);
            emit(pa), emit(qb), emit(pb);
            emit(pa), emit(qa), emit(qb);
        }
    }
    return out;
}

void DrawShadowVolumes() {
    gfx::Device* d = S.device;
    gfx::Light light{};
    bool enabled = false;
    d->GetLightEnable(0, &enabled);
    if (d->GetLight(0, &light) != gfx::kOk || !enabled) return;
    bool first = true;
    std::vector<float> volume;
    for (Object* o : R.objects) {
        const Object& owner = o->instanceSource ? *o->instanceSource : *o;
        if (!o->castsShadow || !owner.castsShadow || !TakesPart(*o)) continue;
        if (first) {
            // Count only: no colour, no depth; both sides in two draws.
            Set(gfx::RS_ZWRITEENABLE, 0);
            Set(gfx::RS_ZENABLE, 1);
            Set(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
            Set(gfx::RS_STENCILENABLE, 1);
            Set(gfx::RS_STENCILFUNC, gfx::CMP_ALWAYS);
            Set(gfx::RS_STENCILMASK, 0xFFFFFFFF);
            Set(gfx::RS_STENCILWRITEMASK, 0xFFFFFFFF);
            Set(gfx::RS_STENCILFAIL, gfx::STENCILOP_KEEP);
            Set(gfx::RS_STENCILPASS, gfx::STENCILOP_KEEP);
            Set(gfx::RS_COLORWRITEENABLE, 0);
            Set(gfx::RS_ALPHABLENDENABLE, 0);
            Set(gfx::RS_ALPHATESTENABLE, 0);
            Set(gfx::RS_LIGHTING, 0);
            Set(gfx::RS_FOGENABLE, 0);
            Set(gfx::RS_FILLMODE, gfx::FILL_SOLID);
            Set(gfx::RS_DEPTHBIAS, 0);
            Set(gfx::RS_SLOPESCALEDEPTHBIAS, 0);
            d->SetFVF(gfx::FVF_XYZ);
            first = false;
        }
        if (o->positionChanged || o->glued) {
            FollowGlue(*o);
            o->positionChanged = 0;
        }
        UpdateCombinedMatrices(*o);
        for (std::size_t i = 0; i < owner.frames.size(); ++i) {
            if (o->IsInstance() && (i >= o->instanceLimbStates.size() || !o->instanceLimbStates[i])) continue;
            const Frame* f = owner.frames[i];
            if (!f->mesh || !f->mesh->visible) continue;
            Matrix inverse;
            float determinant;
            if (!maths::Inverse(f->combined, inverse, determinant)) continue;
            float local[4];
            if (light.type == gfx::LIGHT_DIRECTIONAL) {
                const auto v = maths::TransformNormal(maths::Vec<3>{light.direction.x, light.direction.y, light.direction.z}, inverse);
                local[0] = v[0], local[1] = v[1], local[2] = v[2], local[3] = 0.0f;
            } else {
                const auto v = maths::TransformCoord(maths::Vec<3>{light.position.x, light.position.y, light.position.z}, inverse);
                local[0] = v[0], local[1] = v[1], local[2] = v[2], local[3] = 1.0f;
            }
            // Pushed out half the camera's range: far enough to cover what
            // the camera sees near the object, short of the far plane.
            const float scale = std::max({o->scale.x, o->scale.y, o->scale.z, 1e-6f});
            volume = BuildShadowVolume(*f->mesh, local, R.farRange * 0.5f / scale);
            if (volume.empty()) continue;
            const uint32_t triangles = static_cast<uint32_t>(volume.size() / 9);
            d->SetTransform(gfx::TS_WORLD, DeviceMatrix(f->combined));
            Set(gfx::RS_CULLMODE, gfx::CULL_CCW);
            Set(gfx::RS_STENCILZFAIL, gfx::STENCILOP_INCR);
            d->DrawPrimitiveUP(gfx::PT_TRIANGLELIST, triangles, volume.data(), 12);
            Set(gfx::RS_CULLMODE, gfx::CULL_CW);
            Set(gfx::RS_STENCILZFAIL, gfx::STENCILOP_DECR);
            d->DrawPrimitiveUP(gfx::PT_TRIANGLELIST, triangles, volume.data(), 12);
            if (S.core) S.core->frameStatisticsB += 2;
        }
    }
    if (!first) {
        Set(gfx::RS_COLORWRITEENABLE, 0xF);
        Set(gfx::RS_ZWRITEENABLE, 1);
        Set(gfx::RS_STENCILENABLE, 0);
        Set(gfx::RS_STENCILZFAIL, gfx::STENCILOP_KEEP);
        Set(gfx::RS_CULLMODE, R.defaultCull);
        R.stageCount = -1;
    }
}

void FinishShadows() {
    const int steps = std::max(1, R.shadowSteps);
    const uint32_t alpha = R.shadowColour >> 24, rgb = R.shadowColour & 0x00FFFFFF;
    const uint32_t perStep = alpha / static_cast<uint32_t>(steps);
    Set(gfx::RS_ZENABLE, 0);
    Set(gfx::RS_STENCILENABLE, 1);
    Set(gfx::RS_ALPHABLENDENABLE, 1);
    Set(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    Set(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    Set(gfx::RS_ALPHATESTENABLE, 0);
    Set(gfx::RS_FOGENABLE, 0);
    Set(gfx::RS_CULLMODE, gfx::CULL_NONE);
    Set(gfx::RS_STENCILMASK, 0xFF);
    if (steps > 1) {
        // Deeper overlaps of volumes darker, one step per count.
        Set(gfx::RS_STENCILPASS, gfx::STENCILOP_ZERO);
        Set(gfx::RS_STENCILFUNC, gfx::CMP_EQUAL);
        for (int i = -steps; i <= -1; ++i) {
            Set(gfx::RS_STENCILREF, static_cast<uint32_t>(i));
            const uint32_t a = std::min<uint32_t>(255, static_cast<uint32_t>(-i) * perStep);
            DrawQuad(a << 24 | rgb);
        }
    }
    Set(gfx::RS_STENCILPASS, gfx::STENCILOP_KEEP);
    Set(gfx::RS_STENCILFUNC, gfx::CMP_NOTEQUAL);
    Set(gfx::RS_STENCILREF, 0);
    DrawQuad(std::min<uint32_t>(255, steps == 1 ? perStep : perStep * static_cast<uint32_t>(steps)) << 24 | rgb);
    Set(gfx::RS_ZENABLE, 1);
    Set(gfx::RS_STENCILENABLE, 0);
    Set(gfx::RS_ALPHABLENDENABLE, 0);
    Set(gfx::RS_CULLMODE, R.defaultCull);
}

void BeginReflection() {
    gfx::Device* d = S.device;
    R.mirrorActive = false;
    Object* mirror = nullptr;
    for (Object* o : R.objects)
        if (o->reflectionPlane && TakesPart(*o)) {
            mirror = o;
            break;
        }
    if (!mirror) return;
    if (mirror->positionChanged || mirror->glued) {
        FollowGlue(*mirror);
        mirror->positionChanged = 0;
    }
    // The plane through the mirror's position facing along its look vector.
    const Vec3 n = mirror->look, p{mirror->world.m[3][0], mirror->world.m[3][1], mirror->world.m[3][2]};
    R.mirrorPlane[0] = n.x, R.mirrorPlane[1] = n.y, R.mirrorPlane[2] = n.z;
    R.mirrorPlane[3] = -(n.x * p.x + n.y * p.y + n.z * p.z);
    R.mirrorClips = mirror->reflectionClips;
    R.mirrorActive = true;

    // Mark the mirrors' pixels.
    d->Clear(0, nullptr, gfx::CLEAR_STENCIL, 0, 1.0f, 0);
    Set(gfx::RS_STENCILENABLE, 1);
    Set(gfx::RS_STENCILFUNC, gfx::CMP_ALWAYS);
    Set(gfx::RS_STENCILREF, 1);
    Set(gfx::RS_STENCILMASK, 0xFFFFFFFF);
    Set(gfx::RS_STENCILWRITEMASK, 0xFFFFFFFF);
    Set(gfx::RS_STENCILZFAIL, gfx::STENCILOP_KEEP);
    Set(gfx::RS_STENCILFAIL, gfx::STENCILOP_ZERO);
    Set(gfx::RS_STENCILPASS, gfx::STENCILOP_REPLACE);
    Set(gfx::RS_COLORWRITEENABLE, 0);
    for (Object* o : R.objects)
        if (o->reflectionPlane && TakesPart(*o)) DrawObject(*o);
    // Depth behind the mirror is cleared so the reflection can be seen.
    Set(gfx::RS_STENCILFUNC, gfx::CMP_EQUAL);
    Set(gfx::RS_STENCILPASS, gfx::STENCILOP_KEEP);
    Set(gfx::RS_ZENABLE, 1);
    Set(gfx::RS_ZFUNC, gfx::CMP_ALWAYS);
    Set(gfx::RS_ZWRITEENABLE, 1);
    Set(gfx::RS_CULLMODE, gfx::CULL_NONE);
    DrawQuad(0xFF000000u, 1.0f);   // opaque, so no alpha test keeps it off
    Set(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
    Set(gfx::RS_COLORWRITEENABLE, 0xF);

    // The scene reflected, inside the mark only, cut at the mirror.
    const Matrix reflect = maths::Reflect(R.mirrorPlane[0], R.mirrorPlane[1], R.mirrorPlane[2], R.mirrorPlane[3]);
    d->SetTransform(gfx::TS_VIEW, DeviceMatrix(maths::Multiply(reflect, R.view)));
    if (R.mirrorClips) {
        // Keep what lies on the camera's side of the mirror.
        float plane[4] = {R.mirrorPlane[0], R.mirrorPlane[1], R.mirrorPlane[2], R.mirrorPlane[3]};
        const float side = plane[0] * R.cameraPosition.x + plane[1] * R.cameraPosition.y + plane[2] * R.cameraPosition.z + plane[3];
        if (side < 0)
            for (float& c : plane) c = -c;
        d->SetClipPlane(0, plane);
        Set(gfx::RS_CLIPPLANEENABLE, 1);
    }
    // A reflection turns every triangle round.
    R.defaultCull = gfx::CULL_CW;
    R.stageCount = -1;
}

void FinishReflection() {
    if (!R.mirrorActive) return;
    gfx::Device* d = S.device;
    d->SetTransform(gfx::TS_VIEW, DeviceMatrix(R.view));
    if (R.mirrorClips) Set(gfx::RS_CLIPPLANEENABLE, 0);
    R.defaultCull = gfx::CULL_CCW;
    // The reflection colour over the mark.
    Set(gfx::RS_ZENABLE, 0);
    Set(gfx::RS_STENCILENABLE, 1);
    Set(gfx::RS_STENCILFUNC, gfx::CMP_EQUAL);
    Set(gfx::RS_STENCILREF, 1);
    Set(gfx::RS_STENCILPASS, gfx::STENCILOP_KEEP);
    Set(gfx::RS_ALPHABLENDENABLE, 1);
    Set(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    Set(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    Set(gfx::RS_ALPHATESTENABLE, 0);
    Set(gfx::RS_FOGENABLE, 0);
    Set(gfx::RS_CULLMODE, gfx::CULL_NONE);
    DrawQuad(R.reflectionColour);
    // The mirrors' own depth, so the scene in front of them hides them
    // and the scene behind them stays hidden.
    Set(gfx::RS_STENCILENABLE, 0);
    Set(gfx::RS_ALPHABLENDENABLE, 0);
    Set(gfx::RS_COLORWRITEENABLE, 0);
    Set(gfx::RS_ZENABLE, 1);
    for (Object* o : R.objects)
        if (o->reflectionPlane && TakesPart(*o)) DrawObject(*o);
    Set(gfx::RS_COLORWRITEENABLE, 0xF);
    Set(gfx::RS_ZWRITEENABLE, 1);
    Set(gfx::RS_FOGENABLE, R.fogAvailable ? 1 : 0);
    R.mirrorActive = false;
    R.stageCount = -1;
}

}  // namespace orvel::basic3d

namespace orvel {

using namespace basic3d;

//------------------------------------------------------------------------------
// Shadow and mirror commands
//------------------------------------------------------------------------------
void SetShadowsOn() {
    R.shadowsOn = true;
    if (S.core && S.core->stencilMode != 2) S.core->stencilMode = 1;
}

void SetShadowsOff() {
    R.shadowsOn = false;
    if (S.core && S.core->stencilMode == 1) S.core->stencilMode = 0;
}

void SetObjectShadowOn(int object) {
    Object* o = CheckObject(object) ? FindObject(object) : nullptr;
    if (!o || o->castsShadow) return;
    o->castsShadow = 1;
    ApplyScale(*o, o->scale.x, o->scale.y, o->scale.z);
    if (S.core) ++S.core->shadowCount;
}

void SetObjectShadowOff(int object) {
    Object* o = CheckObject(object) ? FindObject(object) : nullptr;
    if (!o || !o->castsShadow) return;
    o->castsShadow = 0;
    ApplyScale(*o, o->scale.x, o->scale.y, o->scale.z);
    if (S.core && S.core->shadowCount > 0) --S.core->shadowCount;
}

void SetShadowColour(int red, int green, int blue, int alpha) {
    auto byte = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    R.shadowColour = byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

void SetShadowStrength(int steps) { R.shadowSteps = std::clamp(steps, 1, 255); }

void SetReflectionOn(int object, int clip) {
    Object* o = CheckObject(object) ? FindObject(object) : nullptr;
    if (!o) return;
    if (!o->reflectionPlane && S.core) ++S.core->reflectionCount;
    o->reflectionPlane = 1;
    o->reflectionClips = clip != 0;
    if (S.core) {
        S.core->stencilMode = 2;
        S.core->passCount = 2;
    }
}

void SetReflectionOff(int object) {
    Object* o = CheckObject(object) ? FindObject(object) : nullptr;
    if (!o || !o->reflectionPlane) return;
    o->reflectionPlane = 0;
    if (S.core && S.core->reflectionCount > 0 && --S.core->reflectionCount == 0) {
        S.core->stencilMode = R.shadowsOn ? 1 : 0;
        S.core->passCount = 1;
    }
}

void SetReflectionColour(uint32_t colour) { R.reflectionColour = colour; }

}  // namespace orvel
