// Orvel 3D objects — the animation player: key sampling (positions and
// scales linearly, rotations by quaternion slerp, matrix keys, baked
// tables), the pose of every driven frame, CPU skinning of meshes with
// bones, the per-frame update and the playback commands.
//
// Key times count animation frames. A driven frame's sampled pose replaces
// the frame's matrix as loaded (see LocalFrameMatrix); a track without keys
// of one kind keeps that part of the loaded matrix, so a rotation-only track
// turns a bone about the place it was loaded at. Quaternions are stored
// (w, x, y, z) and turn row vectors as the rotation matrices of the maths
// library do.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "basic3d/basic3d.hpp"

#include <orvel/object_animation.hpp>

namespace orvel::basic3d {
namespace {

//------------------------------------------------------------------------------
// Quaternions and poses
//------------------------------------------------------------------------------
void Normalise(float q[4]) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length <= 0.0f) {
        q[0] = 1.0f;
        q[1] = q[2] = q[3] = 0.0f;
        return;
    }
    for (int i = 0; i < 4; ++i) q[i] /= length;
}

// Shortest-arc spherical interpolation from a (f = 0) to b (f = 1).
void Slerp(const float a[4], const float b[4], float f, float out[4]) {
    float bb[4] = {b[0], b[1], b[2], b[3]};
    float cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    if (cosine < 0.0f) {
        cosine = -cosine;
        for (float& c : bb) c = -c;
    }
    float wa = 1.0f - f, wb = f;
    if (cosine < 0.9995f) {
        const float angle = std::acos(std::min(cosine, 1.0f));
        const float sine = std::sin(angle);
        wa = std::sin((1.0f - f) * angle) / sine;
        wb = std::sin(f * angle) / sine;
    }
    for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + wb * bb[i];
    Normalise(out);
}

Matrix MatrixOfPose(const Pose& p) {
    const float w = p.q[0], x = p.q[1], y = p.q[2], z = p.q[3];
    Matrix r = maths::Identity();
    r.m[0][0] = 1 - 2 * (y * y + z * z), r.m[0][1] = 2 * (x * y + z * w), r.m[0][2] = 2 * (x * z - y * w);
    r.m[1][0] = 2 * (x * y - z * w), r.m[1][1] = 1 - 2 * (x * x + z * z), r.m[1][2] = 2 * (y * z + x * w);
    r.m[2][0] = 2 * (x * z + y * w), r.m[2][1] = 2 * (y * z - x * w), r.m[2][2] = 1 - 2 * (x * x + y * y);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) r.m[row][c] *= p.s[row];
    r.m[3][0] = p.t[0], r.m[3][1] = p.t[1], r.m[3][2] = p.t[2];
    return r;
}

// Scale, rotation and translation of a matrix without shear.
Pose PoseOfMatrix(const Matrix& m) {
    Pose p;
    float r[3][3];
    for (int row = 0; row < 3; ++row) {
        const float length = std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
        p.s[row] = length;
        for (int c = 0; c < 3; ++c) r[row][c] = length > 0.0f ? m.m[row][c] / length : (row == c ? 1.0f : 0.0f);
    }
    // A mirrored matrix keeps its mirror in the scale.
    const float det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                      r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (det < 0.0f) {
        p.s[0] = -p.s[0];
        for (float& c : r[0]) c = -c;
    }
    const float trace = r[0][0] + r[1][1] + r[2][2];
    float* q = p.q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q[0] = 0.25f * s, q[1] = (r[1][2] - r[2][1]) / s, q[2] = (r[2][0] - r[0][2]) / s, q[3] = (r[0][1] - r[1][0]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f;
        q[0] = (r[1][2] - r[2][1]) / s, q[1] = 0.25f * s, q[2] = (r[0][1] + r[1][0]) / s, q[3] = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        const float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f;
        q[0] = (r[2][0] - r[0][2]) / s, q[1] = (r[0][1] + r[1][0]) / s, q[2] = 0.25f * s, q[3] = (r[1][2] + r[2][1]) / s;
    } else {
        const float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f;
        q[0] = (r[0][1] - r[1][0]) / s, q[1] = (r[0][2] + r[2][0]) / s, q[2] = (r[1][2] + r[2][1]) / s, q[3] = 0.25f * s;
    }
    Normalise(q);
    p.t[0] = m.m[3][0], p.t[1] = m.m[3][1], p.t[2] = m.m[3][2];
    return p;
}

Pose BlendPoses(const Pose& a, const Pose& b, float f) {
    Pose p;
    for (int i = 0; i < 3; ++i) {
        p.t[i] = a.t[i] + (b.t[i] - a.t[i]) * f;
        p.s[i] = a.s[i] + (b.s[i] - a.s[i]) * f;
    }
    Slerp(a.q, b.q, f, p.q);
    return p;
}

//------------------------------------------------------------------------------
// Key sampling
//------------------------------------------------------------------------------
// The keys around time t: the last key at or before t and the one after it,
// with the share of the way between them (0 before the first key, 1 after
// the last). Keys are in time order; a file that breaks the order still
// gives indices inside the track.
template <typename Key>
void Bracket(const std::vector<Key>& keys, float t, std::size_t& a, std::size_t& b, float& f) {
    std::size_t lo = 0, hi = keys.size();   // first key with time > t lies in [lo, hi]
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (static_cast<float>(keys[mid].time) <= t) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) {
        a = b = 0;
        f = 0.0f;
        return;
    }
    if (lo == keys.size()) {
        a = b = keys.size() - 1;
        f = 0.0f;
        return;
    }
    a = lo - 1;
    b = lo;
    const float span = static_cast<float>(keys[b].time) - static_cast<float>(keys[a].time);
    f = span > 0.0f ? (t - static_cast<float>(keys[a].time)) / span : 0.0f;
}

Matrix LerpMatrix(const Matrix& a, const Matrix& b, float f) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[i][j] + (b.m[i][j] - a.m[i][j]) * f;
    return r;
}

// The pose an animation gives its frame at time t; `rest` is the frame's
// loaded matrix, which fills the parts the animation has no keys for.
// `column` picks a baked table's column (the animation's own frame is 0).
Pose SamplePose(const Animation& a, float t, const Matrix& rest, std::size_t column) {
    if (a.baked && a.rows > 0 && a.columns > 0 && column < static_cast<std::size_t>(a.columns) &&
        a.bakedMatrices.size() >= static_cast<std::size_t>(a.rows) * static_cast<std::size_t>(a.columns)) {
        // One row per frame from the table's first frame on.
        const float at = std::clamp(t - static_cast<float>(a.bakedStart), 0.0f, static_cast<float>(a.rows - 1));
        const std::size_t row = static_cast<std::size_t>(at);
        const std::size_t next = std::min(row + 1, static_cast<std::size_t>(a.rows - 1));
        const std::size_t columns = static_cast<std::size_t>(a.columns);
        return BlendPoses(PoseOfMatrix(a.bakedMatrices[row * columns + column]),
                          PoseOfMatrix(a.bakedMatrices[next * columns + column]), at - static_cast<float>(row));
    }
    std::size_t i, j;
    float f;
    if (!a.matrices.empty()) {
        Bracket(a.matrices, t, i, j, f);
        return PoseOfMatrix(LerpMatrix(a.matrices[i].matrix, a.matrices[j].matrix, f));
    }
    Pose p = PoseOfMatrix(rest);
    if (!a.positions.empty()) {
        Bracket(a.positions, t, i, j, f);
        for (int c = 0; c < 3; ++c) p.t[c] = a.positions[i].value[c] + (a.positions[j].value[c] - a.positions[i].value[c]) * f;
    }
    if (!a.scales.empty()) {
        Bracket(a.scales, t, i, j, f);
        for (int c = 0; c < 3; ++c) p.s[c] = a.scales[i].value[c] + (a.scales[j].value[c] - a.scales[i].value[c]) * f;
    }
    if (!a.rotations.empty()) {
        Bracket(a.rotations, t, i, j, f);
        float qa[4], qb[4];
        std::memcpy(qa, a.rotations[i].q, sizeof qa);
        std::memcpy(qb, a.rotations[j].q, sizeof qb);
        Normalise(qa);
        Normalise(qb);
        Slerp(qa, qb, f, p.q);
    }
    return p;
}

//------------------------------------------------------------------------------
// Skinning
//------------------------------------------------------------------------------
Frame* FrameNamed(Object& o, const std::string& name) {
    for (Frame* f : o.frames)
        if (f->name == name) return f;
    return nullptr;
}

// Vertices of each mesh with bones, from its saved copy: every vertex goes
// through the bones that weigh on it (offset, then the bone frame's pose),
// into the space of the frame that owns the mesh. Weights are normalised;
// a vertex no bone weighs on keeps its saved place.
void SkinMeshes(Object& o) {
    PlaybackState& p = o.playback;
    bool anyBones = false;
    for (const Mesh* m : o.meshes) anyBones = anyBones || !m->bones.empty();
    if (!anyBones) return;
    if (p.skinVersion != o.frameListVersion) {
        p.boneFrames.assign(o.frames.size(), {});
        for (std::size_t i = 0; i < o.frames.size(); ++i)
            if (const Mesh* m = o.frames[i]->mesh.get())
                for (const Bone& b : m->bones) p.boneFrames[i].push_back(FrameNamed(o, b.name));
        p.skinVersion = o.frameListVersion;
    }
    std::vector<Matrix> toObject;
    FramesToObject(o, toObject);
    auto indexOf = [&](const Frame* f) {
        return static_cast<std::size_t>(std::find(o.frames.begin(), o.frames.end(), f) - o.frames.begin());
    };
    std::vector<float> sums;
    for (std::size_t fi = 0; fi < o.frames.size(); ++fi) {
        Mesh* m = o.frames[fi]->mesh.get();
        if (!m || m->bones.empty()) continue;
        const VertexLayout layout = LayoutOf(m->fvf, m->declaration.data());
        const std::size_t stride = static_cast<std::size_t>(layout.strideBytes);
        if (!layout.valid || layout.position < 0 || m->savedVertices.size() < m->vertexCount * stride ||
            m->vertices.size() < m->vertexCount * stride)
            continue;
        Matrix toMesh;
        float det;
        if (!maths::Inverse(toObject[fi], toMesh, det)) continue;
        // Per vertex: position, normal and total weight.
        sums.assign(static_cast<std::size_t>(m->vertexCount) * 7, 0.0f);
        for (std::size_t bi = 0; bi < m->bones.size(); ++bi) {
            const Bone& bone = m->bones[bi];
            const Frame* boneFrame = bi < p.boneFrames[fi].size() ? p.boneFrames[fi][bi] : nullptr;
            if (!boneFrame) continue;
            const Matrix skin = maths::Multiply(maths::Multiply(bone.offset, toObject[indexOf(boneFrame)]), toMesh);
            const std::size_t n = std::min(bone.vertices.size(), bone.weights.size());
            for (std::size_t k = 0; k < n; ++k) {
                const int32_t v = bone.vertices[k];
                const float w = bone.weights[k];
                if (v < 0 || static_cast<uint32_t>(v) >= m->vertexCount || !(w > 0.0f)) continue;
                const uint8_t* src = m->savedVertices.data() + static_cast<std::size_t>(v) * stride;
                maths::Vec<3> pos;
                std::memcpy(pos.data(), src + static_cast<std::size_t>(layout.position) * 4, 12);
                const maths::Vec<3> moved = maths::TransformCoord(pos, skin);
                float* sum = &sums[static_cast<std::size_t>(v) * 7];
                for (int c = 0; c < 3; ++c) sum[c] += moved[c] * w;
                if (layout.normal >= 0) {
                    maths::Vec<3> normal;
                    std::memcpy(normal.data(), src + static_cast<std::size_t>(layout.normal) * 4, 12);
                    const maths::Vec<3> turned = maths::TransformNormal(normal, skin);
                    for (int c = 0; c < 3; ++c) sum[3 + c] += turned[c] * w;
                }
                sum[6] += w;
            }
        }
        std::memcpy(m->vertices.data(), m->savedVertices.data(), m->vertexCount * stride);
        for (uint32_t v = 0; v < m->vertexCount; ++v) {
            const float* sum = &sums[static_cast<std::size_t>(v) * 7];
            if (!(sum[6] > 0.0f)) continue;
            uint8_t* dst = m->vertices.data() + static_cast<std::size_t>(v) * stride;
            const float pos[3] = {sum[0] / sum[6], sum[1] / sum[6], sum[2] / sum[6]};
            std::memcpy(dst + static_cast<std::size_t>(layout.position) * 4, pos, 12);
            if (layout.normal >= 0) {
                const maths::Vec<3> normal = maths::Normalize<3>({sum[3], sum[4], sum[5]});
                std::memcpy(dst + static_cast<std::size_t>(layout.normal) * 4, normal.data(), 12);
            }
        }
        ComputeMeshBounds(*m);
        m->changed = 1;
    }
}

//------------------------------------------------------------------------------
// Playback
//------------------------------------------------------------------------------
float RangeEnd(const Object& o) {
    return o.playback.end >= 0.0f ? o.playback.end : static_cast<float>(o.animation ? o.animation->length : 0);
}

// Move the frame on by the speed: a loop wraps inside its range, a single
// play stops at the end it runs into.
void Advance(Object& o) {
    PlaybackState& p = o.playback;
    if (!p.playing || p.speed == 0.0f) return;
    const float start = p.start, end = RangeEnd(o);
    const float span = end - start;
    p.frame += p.speed;
    if (span <= 0.0f) {
        p.frame = start;
        if (!p.looping) p.playing = 0;
    } else if (p.frame > end || p.frame < start) {
        if (p.looping) {
            p.frame = start + std::fmod(p.frame - start, span);
            if (p.frame < start) p.frame += span;
        } else {
            p.frame = std::clamp(p.frame, start, end);
            p.playing = 0;
        }
    }
    p.poseDirty = 1;
}

}  // namespace

void FramesToObject(const Object& o, std::vector<Matrix>& out) {
    out.resize(o.frames.size());
    // The frame list runs depth first, so a frame's parent is on the stack
    // of frames above it.
    std::vector<std::size_t> above;
    for (std::size_t i = 0; i < o.frames.size(); ++i) {
        const Frame* f = o.frames[i];
        while (!above.empty() && o.frames[above.back()] != f->parent) above.pop_back();
        const Matrix local = LocalFrameMatrix(*f);
        out[i] = above.empty() ? local : maths::Multiply(local, out[above.back()]);
        above.push_back(i);
    }
}

void ApplyPose(Object& o, bool snap) {
    if (!o.animation || o.IsInstance()) return;
    PlaybackState& p = o.playback;
    const std::vector<Animation>& animations = o.animation->animations;
    if (p.poses.size() != animations.size()) {
        p.poses.assign(animations.size(), Pose{});
        snap = true;
    }
    const float rate = snap ? 1.0f : std::clamp(p.interpolation, 0.0f, 1.0f);
    if (!std::isfinite(p.frame)) p.frame = 0.0f;
    for (std::size_t i = 0; i < animations.size() && i < o.animatedFrames.size(); ++i) {
        Frame* f = o.animatedFrames[i];
        if (!f) continue;
        const Pose target = SamplePose(animations[i], p.frame, f->transform, 0);
        p.poses[i] = rate >= 1.0f || !f->animated ? target : BlendPoses(p.poses[i], target, rate);
        f->animation = MatrixOfPose(p.poses[i]);
        f->animated = 1;
        f->matrixCurrent = 0;
        // The further columns of a baked table drive the limbs it names.
        const Animation& a = animations[i];
        if (a.baked)
            for (std::size_t c = 1; c < static_cast<std::size_t>(std::max(a.columns, 0)) && c < a.bakedFrames.size(); ++c) {
                const int32_t limb = a.bakedFrames[c];
                if (limb < 0 || static_cast<std::size_t>(limb) >= o.frames.size()) continue;
                Frame* driven = o.frames[static_cast<std::size_t>(limb)];
                driven->animation = MatrixOfPose(SamplePose(a, p.frame, driven->transform, c));
                driven->animated = 1;
                driven->matrixCurrent = 0;
            }
    }
    SkinMeshes(o);
    p.poseDirty = 0;
    MarkReshaped(o);
}

void UpdateAnimations() {
    for (int32_t number : S.drawList) {
        Object* o = FindObject(number);
        if (!o || !o->animation || o->IsInstance()) continue;
        Advance(*o);
        // An interpolated pose keeps moving until it reaches its target.
        if (o->playback.poseDirty || o->playback.interpolation < 1.0f) ApplyPose(*o, false);
    }
    ResolveAutomaticCollisions();
}

}  // namespace orvel::basic3d

namespace orvel {

using namespace basic3d;

namespace {

Object* Animated(int number) {
    if (!CheckObject(number)) return nullptr;
    return FindObject(number);
}

// Queries answer for an instance with its source's playback.
const Object* AnimatedOrInstance(int number) {
    if (!CheckObject(number, true)) return nullptr;
    const Object* o = FindObject(number);
    return o->instanceSource ? o->instanceSource : o;
}

void Start(int number, float start, float end, bool loop) {
    Object* o = Animated(number);
    if (!o) return;
    PlaybackState& p = o->playback;
    p.start = std::isfinite(start) ? std::max(start, 0.0f) : 0.0f;
    p.end = std::isfinite(end) ? end : -1.0f;
    if (p.end >= 0.0f && p.end < p.start) std::swap(p.start, p.end);
    p.frame = p.speed < 0.0f ? RangeEnd(*o) : p.start;
    p.playing = 1;
    p.looping = loop ? 1 : 0;
    p.poseDirty = 1;
}

}  // namespace

void PlayObject(int object) { Start(object, 0.0f, -1.0f, false); }
void PlayObject(int object, float startFrame) { Start(object, startFrame, -1.0f, false); }
void PlayObject(int object, float startFrame, float endFrame) { Start(object, startFrame, endFrame, false); }
void LoopObject(int object) { Start(object, 0.0f, -1.0f, true); }
void LoopObject(int object, float startFrame) { Start(object, startFrame, -1.0f, true); }
void LoopObject(int object, float startFrame, float endFrame) { Start(object, startFrame, endFrame, true); }

void StopObject(int object) {
    if (Object* o = Animated(object)) o->playback.playing = 0;
}

void SetObjectFrame(int object, float frame) {
    Object* o = Animated(object);
    if (!o) return;
    o->playback.frame = std::isfinite(frame) ? std::max(frame, 0.0f) : 0.0f;
    ApplyPose(*o, true);
}

void SetObjectSpeed(int object, float percent) {
    Object* o = Animated(object);
    if (o && std::isfinite(percent)) o->playback.speed = percent / 100.0f;
}

void SetObjectInterpolation(int object, float percent) {
    if (Object* o = Animated(object)) o->playback.interpolation = std::clamp(percent, 0.0f, 100.0f) / 100.0f;
}

float ObjectFrame(int object) {
    const Object* o = AnimatedOrInstance(object);
    return o ? o->playback.frame : 0.0f;
}

float ObjectSpeed(int object) {
    const Object* o = AnimatedOrInstance(object);
    return o ? o->playback.speed * 100.0f : 0.0f;
}

int ObjectPlaying(int object) {
    const Object* o = AnimatedOrInstance(object);
    return o ? o->playback.playing : 0;
}

int ObjectLooping(int object) {
    const Object* o = AnimatedOrInstance(object);
    return o && o->playback.playing ? o->playback.looping : 0;
}

void AppendObject(StringArg file, int object, int startFrame) {
    Object* o = Animated(object);
    if (!o) return;
    if (!file.c_str()) {
        core::SetError(kFileMissing);
        return;
    }
    std::vector<uint8_t> stream;
    if (!StreamOfFile(file, stream)) return;
    std::unique_ptr<Object> other(LoadObjectFromBuffer(stream.data(), stream.size()));
    if (!other || !other->animation || other->animation->animations.empty()) {
        core::SetError(kObjectNotBuilt);
        return;
    }
    // Clones may share the key data: the object takes its own copy first.
    auto set = o->animation ? std::make_shared<AnimationSet>(*o->animation) : std::make_shared<AnimationSet>();
    const int32_t at = startFrame < 0 ? set->length : startFrame;
    // Key times stay in range however long the two animations are.
    constexpr int64_t kLatest = INT32_MAX;
    // Keys from the start frame on are replaced by the other file's, moved
    // to begin there.
    auto keep = [at](auto& keys) {
        keys.erase(std::remove_if(keys.begin(), keys.end(), [at](const auto& k) { return k.time >= at; }), keys.end());
    };
    auto append = [at](auto& to, const auto& from) {
        for (auto key : from) {
            if (static_cast<int64_t>(key.time) + at > kLatest || key.time < 0) continue;
            key.time += at;
            to.push_back(key);
        }
    };
    for (const Animation& added : other->animation->animations) {
        auto same = std::find_if(set->animations.begin(), set->animations.end(),
                                 [&](const Animation& a) { return a.frameName == added.frameName; });
        if (same == set->animations.end()) {
            set->animations.push_back(added);
            Animation& a = set->animations.back();
            a.positions.clear(), a.rotations.clear(), a.scales.clear(), a.matrices.clear();
            a.bakedStart = static_cast<int32_t>(std::min(static_cast<int64_t>(a.bakedStart) + at, kLatest));
            same = set->animations.end() - 1;
        }
        keep(same->positions), keep(same->rotations), keep(same->scales), keep(same->matrices);
        append(same->positions, added.positions);
        append(same->rotations, added.rotations);
        append(same->scales, added.scales);
        append(same->matrices, added.matrices);
    }
    set->length = static_cast<int32_t>(
        std::clamp(static_cast<int64_t>(at) + other->animation->length, static_cast<int64_t>(set->length), kLatest));
    o->animation = std::move(set);
    MapAnimationsToFrames(*o);
    o->playback.poseDirty = 1;
}

}  // namespace orvel
