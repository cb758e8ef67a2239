// Orvel platform/gfx — the fixed-function vertex stage: transform with
// vertex blending, lighting, vertex fog, texture coordinate generation and
// texture transforms.
//
// Matrices act on row vectors (v' = v M), as the device's callers write
// them. Lighting works in view space: BuildVertexState moves the lights
// there once per state change, and each pass below runs over the whole
// batch, so nothing is decided per vertex that the states decide per draw.
//
// Lighting (per light i, summed; colours clamped to [0, 1] at the end):
//   diffuse  = Ce + Ga Ca + sum(Atten Spot (La Ca + Ld Cd max(N.L, 0)))
//   specular = sum(Atten Spot Ls Cs (N.H)^P), where N.L > 0
//   Atten    = 1 / (a0 + a1 d + a2 d^2), 0 beyond the range; 1 for directional lights
//   Spot     = 1 inside theta / 2, 0 outside phi / 2, ((rho - cos(phi/2)) /
//              (cos(theta/2) - cos(phi/2)))^falloff between
//   H        = norm(norm(-V) + L) with a local viewer, norm((0, 0, -1) + L) without
// The diffuse alpha is the diffuse colour's alpha (Cd).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/pipeline.hpp"

namespace orvel::gfx::pipe {

namespace {

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The inverse transpose of the upper 3x3 (normals keep their angle to
// surfaces under non-uniform scaling). A singular matrix gives its
// adjugate, so normals keep a direction.
Matrix NormalMatrix(const Matrix& m) {
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    // Cofactors: the inverse transpose is the cofactor matrix / determinant.
    Matrix r{};
    r.m[0][0] = e * i - f * h; r.m[0][1] = -(d * i - f * g); r.m[0][2] = d * h - e * g;
    r.m[1][0] = -(b * i - c * h); r.m[1][1] = a * i - c * g; r.m[1][2] = -(a * h - b * g);
    r.m[2][0] = b * f - c * e; r.m[2][1] = -(a * f - c * d); r.m[2][2] = a * e - b * d;
    const float det = a * r.m[0][0] + b * r.m[0][1] + c * r.m[0][2];
    const float s = det != 0.0f && std::isfinite(1.0f / det) ? 1.0f / det : 1.0f;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) r.m[row][col] *= s;
    r.m[3][3] = 1.0f;
    return r;
}

inline void TransformPoint(const Matrix& m, const float v[4], float out[4]) {
    for (int j = 0; j < 4; ++j) out[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + v[3] * m.m[3][j];
}

inline void TransformNormal(const Matrix& m, const float n[3], float out[3]) {
    for (int j = 0; j < 3; ++j) out[j] = n[0] * m.m[0][j] + n[1] * m.m[1][j] + n[2] * m.m[2][j];
}

inline float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void Normalise(float v[3]) {
    const float len = std::sqrt(Dot3(v, v));
    if (len > 0.0f) {
        const float s = 1.0f / len;
        v[0] *= s;
        v[1] *= s;
        v[2] *= s;
    }
}

void ToFloats(const ColourValue& c, float out[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}


// Where a lit colour comes from: the material, or a vertex colour when the
// vertex has it (otherwise the material after all).
const float* Source(uint32_t source, const float* material, const VertexIn& v, const InputLayout& l) {
    if (source == MCS_COLOR1 && l.hasDiffuse) return v.diffuse;
    if (source == MCS_COLOR2 && l.hasSpecular) return v.specular;
    return material;
}

}  // namespace

void RefreshWorldMatrices(const DeviceState& s, VertexState& vs) {
    for (int i = 0; i < vs.worldViewCount; ++i) {
        vs.worldView[i] = Multiply(s.worlds[i], s.view);
        vs.normalMatrix[i] = NormalMatrix(vs.worldView[i]);
    }
    vs.world0 = s.worlds[0];
}

void BuildVertexState(const DeviceState& s, const InputLayout& layout, VertexState& vs) {
    const uint32_t* rs = s.renderStates;
    vs.lighting = rs[RS_LIGHTING] != 0 && !layout.pretransformed;
    vs.specular = rs[RS_SPECULARENABLE] != 0;
    vs.localViewer = rs[RS_LOCALVIEWER] != 0;
    vs.normalize = rs[RS_NORMALIZENORMALS] != 0;

    // Blending: VERTEXBLEND picks how many weights are used (the last
    // implied); indexed blending reads the matrix numbers from the vertex.
    const uint32_t blend = rs[RS_VERTEXBLEND];
    vs.indexedBlend = rs[RS_INDEXEDVERTEXBLENDENABLE] != 0 && layout.lastBetaIndices;
    if (blend == VBF_0WEIGHTS) vs.blendWeights = 1;
    else if (blend >= VBF_1WEIGHTS && blend <= VBF_3WEIGHTS) vs.blendWeights = static_cast<int>(blend) + 1;
    else vs.blendWeights = 1;
    vs.worldViewCount = vs.indexedBlend ? kWorldMatrices : vs.blendWeights;
    RefreshWorldMatrices(s, vs);
    vs.proj = s.projection;

    vs.fogVertexMode = rs[RS_FOGENABLE] && rs[RS_FOGTABLEMODE] == FOG_NONE ? rs[RS_FOGVERTEXMODE] : FOG_NONE;
    vs.rangeFog = rs[RS_RANGEFOGENABLE] != 0;
    vs.fogStart = FloatOfBits(rs[RS_FOGSTART]);
    vs.fogEnd = FloatOfBits(rs[RS_FOGEND]);
    vs.fogDensity = FloatOfBits(rs[RS_FOGDENSITY]);

    // Lights in view space.
    vs.lightCount = 0;
    for (int i = 0; i < kLightSlots && vs.lightCount < kMaxActiveLights; ++i) {
        if (!s.lightEnabled[i]) continue;
        const Light& l = s.lights[i];
        VertexState::ViewLight& v = vs.lights[vs.lightCount++];
        v.type = l.type;
        ToFloats(l.diffuse, v.diffuse);
        ToFloats(l.specular, v.specular);
        ToFloats(l.ambient, v.ambient);
        const float p[4] = {l.position.x, l.position.y, l.position.z, 1.0f};
        float pv[4];
        TransformPoint(s.view, p, pv);
        std::memcpy(v.position, pv, 12);
        const float d[3] = {l.direction.x, l.direction.y, l.direction.z};
        TransformNormal(s.view, d, v.direction);
        Normalise(v.direction);
        v.range = l.range;
        v.falloff = l.falloff;
        v.att0 = l.attenuation0;
        v.att1 = l.attenuation1;
        v.att2 = l.attenuation2;
        v.cosHalfTheta = std::cos(l.theta * 0.5f);
        v.cosHalfPhi = std::cos(l.phi * 0.5f);
    }
    ArgbToFloats(rs[RS_AMBIENT], vs.ambient);
    vs.material = s.material;
    const bool colourVertex = rs[RS_COLORVERTEX] != 0;
    vs.diffuseSource = colourVertex ? rs[RS_DIFFUSEMATERIALSOURCE] : MCS_MATERIAL;
    vs.ambientSource = colourVertex ? rs[RS_AMBIENTMATERIALSOURCE] : MCS_MATERIAL;
    vs.specularSource = colourVertex ? rs[RS_SPECULARMATERIALSOURCE] : MCS_MATERIAL;
    vs.emissiveSource = colourVertex ? rs[RS_EMISSIVEMATERIALSOURCE] : MCS_MATERIAL;

    // Texture coordinates: one output per stage that uses one, up to the
    // first disabled stage; a set read by no stage passes through as it is.
    vs.texOutCount = kTexSets;
    for (int i = 0; i < kTexSets; ++i) {
        VertexState::TexCoordOut& t = vs.texOut[i];
        t.generate = TCI_PASSTHRU;
        t.inputSet = i;
        t.flags = TTFF_DISABLE;
    }
    for (int st = 0; st < kStages; ++st) {
        const uint32_t* ts = s.stageStates[st];
        if (ts[TSS_COLOROP] == TOP_DISABLE) break;
        // The stage's output lands in the set named by its index's low word,
        // the set the stage samples.
        const int set = static_cast<int>(ts[TSS_TEXCOORDINDEX] & 0xFFFF) % kTexSets;
        VertexState::TexCoordOut& t = vs.texOut[st];
        t.generate = ts[TSS_TEXCOORDINDEX] & 0xFFFF0000u;
        t.inputSet = set;
        t.flags = ts[TSS_TEXTURETRANSFORMFLAGS];
        t.transform = s.textureTransform[st];
    }
    // Stage st reads output st (pixel_pipeline.cpp): only the stages in use
    // need theirs.
    vs.texOutCount = 0;
    while (vs.texOutCount < kStages && s.stageStates[vs.texOutCount][TSS_COLOROP] != TOP_DISABLE) ++vs.texOutCount;

    vs.clipPlaneMask = rs[RS_CLIPPING] ? static_cast<int>(rs[RS_CLIPPLANEENABLE] & 0x3F) : 0;
    std::memcpy(vs.clipPlanes, s.clipPlanes, sizeof(vs.clipPlanes));

    vs.pointScale = rs[RS_POINTSCALEENABLE] != 0;
    vs.pointSize = FloatOfBits(rs[RS_POINTSIZE]);
    vs.pointMin = FloatOfBits(rs[RS_POINTSIZE_MIN]);
    vs.pointMax = FloatOfBits(rs[RS_POINTSIZE_MAX]);
    vs.pointA = FloatOfBits(rs[RS_POINTSCALE_A]);
    vs.pointB = FloatOfBits(rs[RS_POINTSCALE_B]);
    vs.pointC = FloatOfBits(rs[RS_POINTSCALE_C]);
    vs.viewportHeight = static_cast<float>(s.viewport.height);
}

namespace {

// View-space positions and normals of a batch, blended.
template <bool kIndexed>
void BlendToEye(const VertexState& vs, const VertexIn* in, uint32_t count, float* eyePos, float* eyeNormal) {
    const int n = vs.blendWeights;
    for (uint32_t i = 0; i < count; ++i) {
        const VertexIn& v = in[i];
        float p[4] = {0, 0, 0, 0}, nn[3] = {0, 0, 0};
        for (int k = 0; k < n; ++k) {
            const float w = n == 1 ? 1.0f : v.weights[k];
            int m = k;
            if constexpr (kIndexed) {
                const float f = v.indices[k];   // a declaration may give any float
                m = f >= 0.0f && f < static_cast<float>(kWorldMatrices) ? static_cast<int>(f) : 0;
            }
            float tp[4], tn[3];
            TransformPoint(vs.worldView[m], v.position, tp);
            TransformNormal(vs.normalMatrix[m], v.normal, tn);
            for (int c = 0; c < 4; ++c) p[c] += w * tp[c];
            for (int c = 0; c < 3; ++c) nn[c] += w * tn[c];
        }
        std::memcpy(eyePos + 4 * i, p, 16);
        if (vs.normalize) Normalise(nn);
        std::memcpy(eyeNormal + 3 * i, nn, 12);
    }
}

// One light's share, added to the batch's sums.
template <uint32_t kType>
void AddLight(const VertexState& vs, const VertexState::ViewLight& l, const float* eyePos, const float* eyeNormal,
              uint32_t count, float* ambient, float* diffuse, float* specular, bool doSpecular, float power) {
    for (uint32_t i = 0; i < count; ++i) {
        const float* P = eyePos + 4 * i;
        const float* N = eyeNormal + 3 * i;
        float L[3], atten = 1.0f, spot = 1.0f;
        if constexpr (kType == LIGHT_DIRECTIONAL) {
            L[0] = -l.direction[0];
            L[1] = -l.direction[1];
            L[2] = -l.direction[2];
        } else {
            float pw = P[3] != 0.0f ? 1.0f / P[3] : 1.0f;
            L[0] = l.position[0] - P[0] * pw;
            L[1] = l.position[1] - P[1] * pw;
            L[2] = l.position[2] - P[2] * pw;
            const float d = std::sqrt(Dot3(L, L));
            if (d > l.range) continue;
            if (d > 0.0f) {
                L[0] /= d;
                L[1] /= d;
                L[2] /= d;
            }
            const float den = l.att0 + l.att1 * d + l.att2 * d * d;
            atten = den > 0.0f ? 1.0f / den : 1.0f;   // all three terms 0: no attenuation
            if constexpr (kType == LIGHT_SPOT) {
                const float rho = -Dot3(L, l.direction);
                if (rho <= l.cosHalfPhi) continue;
                if (rho <= l.cosHalfTheta) {
                    const float edge = l.cosHalfTheta - l.cosHalfPhi;
                    const float t = edge > 0.0f ? (rho - l.cosHalfPhi) / edge : 1.0f;
                    spot = l.falloff == 1.0f ? t : std::pow(t, l.falloff);
                }
            }
        }
        const float k = atten * spot;
        const float nDotL = Dot3(N, L);
        for (int c = 0; c < 4; ++c) ambient[4 * i + c] += k * l.ambient[c];
        if (nDotL <= 0.0f) continue;
        for (int c = 0; c < 4; ++c) diffuse[4 * i + c] += k * nDotL * l.diffuse[c];
        if (!doSpecular) continue;
        float H[3];
        if (vs.localViewer) {
            const float pw = P[3] != 0.0f ? 1.0f / P[3] : 1.0f;
            float V[3] = {-P[0] * pw, -P[1] * pw, -P[2] * pw};
            Normalise(V);
            H[0] = V[0] + L[0];
            H[1] = V[1] + L[1];
            H[2] = V[2] + L[2];
        } else {
            H[0] = L[0];
            H[1] = L[1];
            H[2] = L[2] - 1.0f;
        }
        Normalise(H);
        const float nDotH = Dot3(N, H);
        if (nDotH <= 0.0f) continue;
        const float s = k * (power == 0.0f ? 1.0f : std::pow(nDotH, power));
        for (int c = 0; c < 4; ++c) specular[4 * i + c] += s * l.specular[c];
    }
}

void Light(const VertexState& vs, const InputLayout& layout, const VertexIn* in, uint32_t count, const float* eyePos,
           const float* eyeNormal, ShadedVertex* out, std::vector<float>& sums) {
    sums.assign(static_cast<size_t>(count) * 12, 0.0f);
    float* ambient = sums.data();
    float* diffuse = ambient + 4 * count;
    float* specular = diffuse + 4 * count;
    const float power = vs.material.power;
    for (int li = 0; li < vs.lightCount; ++li) {
        const VertexState::ViewLight& l = vs.lights[li];
        switch (l.type) {   // once per light per batch
        case LIGHT_DIRECTIONAL:
            AddLight<LIGHT_DIRECTIONAL>(vs, l, eyePos, eyeNormal, count, ambient, diffuse, specular, vs.specular, power);
            break;
        case LIGHT_POINT:
            AddLight<LIGHT_POINT>(vs, l, eyePos, eyeNormal, count, ambient, diffuse, specular, vs.specular, power);
            break;
        default:
            AddLight<LIGHT_SPOT>(vs, l, eyePos, eyeNormal, count, ambient, diffuse, specular, vs.specular, power);
            break;
        }
    }
    float md[4], ma[4], ms[4], me[4];
    ToFloats(vs.material.diffuse, md);
    ToFloats(vs.material.ambient, ma);
    ToFloats(vs.material.specular, ms);
    ToFloats(vs.material.emissive, me);
    for (uint32_t i = 0; i < count; ++i) {
        const VertexIn& v = in[i];
        const float* cd = Source(vs.diffuseSource, md, v, layout);
        const float* ca = Source(vs.ambientSource, ma, v, layout);
        const float* cs = Source(vs.specularSource, ms, v, layout);
        const float* ce = Source(vs.emissiveSource, me, v, layout);
        float* od = out[i].attr + kDiffuse;
        float* os = out[i].attr + kSpecular;
        for (int c = 0; c < 3; ++c) {
            const float lit = ce[c] + ca[c] * (vs.ambient[c] + ambient[4 * i + c]) + cd[c] * diffuse[4 * i + c];
            od[c] = std::clamp(lit, 0.0f, 1.0f);
            os[c] = vs.specular ? std::clamp(cs[c] * specular[4 * i + c], 0.0f, 1.0f) : 0.0f;
        }
        od[3] = std::clamp(cd[3], 0.0f, 1.0f);
        os[3] = 1.0f;   // no fog unless a fog stage says otherwise
    }
}

// Texture coordinate output t of a vertex: generated or passed through,
// then transformed.
void TexCoords(const VertexState& vs, const InputLayout& layout, const VertexIn* in, uint32_t count,
               const float* eyePos, const float* eyeNormal, ShadedVertex* out) {
    for (int t = 0; t < vs.texOutCount; ++t) {
        const VertexState::TexCoordOut& to = vs.texOut[t];
        const int inputSize = layout.texSize[to.inputSet] ? layout.texSize[to.inputSet] : 2;
        const uint32_t count4 = to.flags & 0xFF;
        const bool transform = count4 != TTFF_DISABLE;
        for (uint32_t i = 0; i < count; ++i) {
            float c[4] = {0, 0, 0, 0};
            int size = 3;
            const float* P = eyePos + 4 * i;
            const float* N = eyeNormal + 3 * i;
            switch (to.generate) {
            case TCI_CAMERASPACENORMAL: std::memcpy(c, N, 12); break;
            case TCI_CAMERASPACEPOSITION: {
                const float pw = P[3] != 0.0f ? 1.0f / P[3] : 1.0f;
                c[0] = P[0] * pw;
                c[1] = P[1] * pw;
                c[2] = P[2] * pw;
                break;
            }
            case TCI_CAMERASPACEREFLECTIONVECTOR: case TCI_SPHEREMAP: {
                // Reflection of the eye direction about the normal.
                const float pw = P[3] != 0.0f ? 1.0f / P[3] : 1.0f;
                float E[3] = {P[0] * pw, P[1] * pw, P[2] * pw};
                if (vs.localViewer) Normalise(E);
                else { E[0] = 0; E[1] = 0; E[2] = 1; }
                const float d = 2.0f * Dot3(N, E);
                float R[3] = {E[0] - d * N[0], E[1] - d * N[1], E[2] - d * N[2]};
                if (to.generate == TCI_SPHEREMAP) {
                    const float m = 2.0f * std::sqrt(R[0] * R[0] + R[1] * R[1] + (R[2] - 1.0f) * (R[2] - 1.0f));
                    c[0] = m > 0 ? R[0] / m + 0.5f : 0.5f;
                    c[1] = m > 0 ? -R[1] / m + 0.5f : 0.5f;
                    size = 2;
                } else {
                    std::memcpy(c, R, 12);
                }
                break;
            }
            default:
                std::memcpy(c, in[i].tex[to.inputSet], 16);
                size = inputSize;
                break;
            }
            float* o = out[i].attr + kTex + 4 * t;
            if (transform) {
                // Missing components: the first one past the coordinates is 1,
                // so a 2D set's translation sits in the matrix's third row.
                float v[4] = {c[0], size > 1 ? c[1] : 0.0f, size > 2 ? c[2] : 0.0f, size > 3 ? c[3] : 0.0f};
                if (size < 4) v[size] = 1.0f;
                TransformPoint(to.transform, v, o);
            } else {
                std::memcpy(o, c, 16);
                if (size < 4) o[3] = 1.0f;
            }
        }
    }
}

}  // namespace

void ProcessVertices(const VertexState& vs, const InputLayout& layout, const VertexIn* in, uint32_t count,
                     ShadedVertex* out) {
    thread_local std::vector<float> eyePos, eyeNormal, sums;
    if (layout.pretransformed) {
        // Screen positions as given; colours and coordinates pass through.
        for (uint32_t i = 0; i < count; ++i) {
            const VertexIn& v = in[i];
            ShadedVertex& o = out[i];
            std::memcpy(o.pos, v.position, 16);
            std::memcpy(o.attr + kDiffuse, v.diffuse, 16);
            std::memcpy(o.attr + kSpecular, v.specular, 16);
            o.attr[kFog] = v.specular[3];
            o.pointSize = layout.hasPointSize ? v.pointSize : vs.pointSize;
            for (float& c : o.clip) c = 0.0f;
        }
        // No eye space: generated coordinates come out as zero.
        eyePos.assign(static_cast<size_t>(count) * 4, 0.0f);
        eyeNormal.assign(static_cast<size_t>(count) * 3, 0.0f);
        TexCoords(vs, layout, in, count, eyePos.data(), eyeNormal.data(), out);
        return;
    }
    eyePos.resize(static_cast<size_t>(count) * 4);
    eyeNormal.resize(static_cast<size_t>(count) * 3);
    if (vs.indexedBlend) BlendToEye<true>(vs, in, count, eyePos.data(), eyeNormal.data());
    else BlendToEye<false>(vs, in, count, eyePos.data(), eyeNormal.data());
    for (uint32_t i = 0; i < count; ++i) TransformPoint(vs.proj, &eyePos[4 * i], out[i].pos);

    if (vs.lighting) {
        Light(vs, layout, in, count, eyePos.data(), eyeNormal.data(), out, sums);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(out[i].attr + kDiffuse, in[i].diffuse, 16);
            std::memcpy(out[i].attr + kSpecular, in[i].specular, 16);
        }
    }
    // Vertex fog from the eye depth (or distance); otherwise the specular
    // alpha carries it (pre-lit vertices).
    if (vs.fogVertexMode != FOG_NONE) {
        for (uint32_t i = 0; i < count; ++i) {
            const float* P = &eyePos[4 * i];
            const float pw = P[3] != 0.0f ? 1.0f / P[3] : 1.0f;
            const float d = vs.rangeFog ? std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]) * std::fabs(pw)
                                        : std::fabs(P[2] * pw);
            out[i].attr[kFog] = FogFactor(vs.fogVertexMode, d, vs.fogStart, vs.fogEnd, vs.fogDensity);
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) out[i].attr[kFog] = out[i].attr[kSpecular + 3];
    }
    TexCoords(vs, layout, in, count, eyePos.data(), eyeNormal.data(), out);

    // User clip planes, in world space: distances from the first world
    // matrix's positions.
    if (vs.clipPlaneMask) {
        for (uint32_t i = 0; i < count; ++i) {
            float wp[4];
            TransformPoint(vs.world0, in[i].position, wp);
            for (int p = 0; p < kClipPlanes; ++p) {
                const float* pl = vs.clipPlanes[p];
                out[i].clip[p] = (vs.clipPlaneMask >> p & 1)
                                     ? pl[0] * wp[0] + pl[1] * wp[1] + pl[2] * wp[2] + pl[3] * wp[3]
                                     : 0.0f;
            }
        }
    }
    // Point sizes: the vertex's or the state's, scaled by distance when asked.
    for (uint32_t i = 0; i < count; ++i) {
        float size = layout.hasPointSize ? in[i].pointSize : vs.pointSize;
        if (vs.pointScale) {
            const float* P = &eyePos[4 * i];
            const float pw = P[3] != 0.0f ? 1.0f / P[3] : 1.0f;
            const float de = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]) * std::fabs(pw);
            const float den = vs.pointA + vs.pointB * de + vs.pointC * de * de;
            size = den > 0.0f ? vs.viewportHeight * size * std::sqrt(1.0f / den) : size;
        }
        out[i].pointSize = std::clamp(size, vs.pointMin, std::max(vs.pointMin, vs.pointMax));
    }
}

}  // namespace orvel::gfx::pipe
