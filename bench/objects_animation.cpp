// 3D objects: collision of 1,000 moving objects per frame, and 100
// skinned, animated models of 1,000 vertices each brought to their next
// pose (keys sampled, bones combined, every vertex skinned on the CPU).
//
//   bench_objects_animation [collision|skinning]

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "basic3d/basic3d.hpp"
#include "bench/bench_util.hpp"
#include "core/engine.hpp"
#include "platform/window/window.hpp"

#include <orvel.hpp>

using namespace orvel;

namespace {

constexpr float kPi = 3.14159265f;

// Processor time of this thread in milliseconds: on a machine shared with
// other work, wall-clock rates fall with the load, this does far less.
double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <typename F>
double ThreadMsPerCall(F&& f, int calls) {
    const double start = ThreadMs();
    for (int i = 0; i < calls; ++i) f();
    return (ThreadMs() - start) / calls;
}

// 1,000 boxes of a few sizes on a 300 x 300 field, each moving a little
// every frame; every object asks what it touches.
void CollisionPass() {
    constexpr int kCount = 1000;
    std::vector<float> x(kCount + 1), z(kCount + 1), dx(kCount + 1), dz(kCount + 1);
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int i = 1; i <= kCount; ++i) {
        MakeObjectBox(i, 1 + next() * 3, 2, 1 + next() * 3);
        x[i] = (next() - 0.5f) * 300, z[i] = (next() - 0.5f) * 300;
        dx[i] = (next() - 0.5f) * 0.5f, dz[i] = (next() - 0.5f) * 0.5f;
        YRotateObject(i, next() * 360);
        PositionObject(i, x[i], 0, z[i]);
    }
    long contacts = 0, frames = 0;
    auto frame = [&] {
        for (int i = 1; i <= kCount; ++i) {
            x[i] += dx[i], z[i] += dz[i];
            if (std::fabs(x[i]) > 150) dx[i] = -dx[i];
            if (std::fabs(z[i]) > 150) dz[i] = -dz[i];
            PositionObject(i, x[i], 0, z[i]);
            if (ObjectCollision(i, 0)) ++contacts;
        }
        ++frames;
    };
    const double perSecond = bench::Rate(frame, 2.0);
    bench::Print("1,000 objects moved and collided per frame", 1000.0 / perSecond, "ms/frame, wall clock (target below 1)");
    bench::Print("  the same in processor time", ThreadMsPerCall(frame, 200), "ms/frame");
    if (frames > 0) bench::Print("  objects in contact per frame", static_cast<double>(contacts) / frames, "objects");
    DeleteObjects(1, kCount);
}

// A model of 1,000 vertices along a column of four bones, each bone
// swinging about z over a 40-frame loop.
void MakeSkinnedModel(int number) {
    constexpr int kBones = 4, kVertices = 1000;
    basic3d::Object* o = basic3d::CreateObjectChain(number, "bone", kBones + 1);
    std::vector<basic3d::Frame*> bones;
    for (basic3d::Frame* f = o->root->child.get(); f; f = f->child.get()) bones.push_back(f);
    basic3d::Mesh& m = *o->root->mesh;
    basic3d::MakeMesh(m, 0x112, kVertices, 0);
    const basic3d::VertexLayout layout = basic3d::LayoutOf(0x112);
    auto set = std::make_shared<basic3d::AnimationSet>();
    set->length = 40;
    for (int b = 0; b < kBones; ++b) {
        bones[static_cast<std::size_t>(b)]->name = "bone" + std::to_string(b);
        if (b > 0) bones[static_cast<std::size_t>(b)]->transform = maths::Translation(0, 10, 0);
        basic3d::Animation a;
        a.frameName = bones[static_cast<std::size_t>(b)]->name;
        for (int k = 0; k <= 4; ++k) {
            const float half = (k % 2 ? 20.0f : -20.0f) * kPi / 360.0f;
            a.rotations.push_back({k * 10, {std::cos(half), 0, 0, std::sin(half)}});
        }
        set->animations.push_back(a);
        m.bones.push_back({a.frameName, {}, {}, maths::Translation(0, -10.0f * static_cast<float>(b), 0)});
    }
    for (int v = 0; v < kVertices; ++v) {
        const float y = 40.0f * static_cast<float>(v) / kVertices;
        const float turn = static_cast<float>(v) * 0.7f;
        basic3d::SetVertex(m, layout, static_cast<uint32_t>(v), std::cos(turn), y, std::sin(turn), std::cos(turn), 0,
                           std::sin(turn), 0, 0, 0);
        // Two bones weigh on each vertex, blending across the joints.
        const float along = y / 10.0f - 0.5f;
        const int lower = std::clamp(static_cast<int>(std::floor(along)), 0, kBones - 1);
        const int upper = std::min(lower + 1, kBones - 1);
        const float share = std::clamp(along - static_cast<float>(lower), 0.0f, 1.0f);
        m.bones[static_cast<std::size_t>(lower)].vertices.push_back(v);
        m.bones[static_cast<std::size_t>(lower)].weights.push_back(1.0f - share);
        if (upper != lower) {
            m.bones[static_cast<std::size_t>(upper)].vertices.push_back(v);
            m.bones[static_cast<std::size_t>(upper)].weights.push_back(share);
        }
    }
    o->animation = set;
    basic3d::FinishNewObject(number, -1);
    LoopObject(number);
}

void SkinningPass() {
    constexpr int kModels = 100;
    for (int i = 1; i <= kModels; ++i) MakeSkinnedModel(i);
    const double updates = bench::Rate([] { basic3d::UpdateAnimations(); }, 2.0);
    bench::Print("100 skinned models of 1,000 vertices posed", updates, "updates/s, wall clock (target 60 with drawing)");
    bench::Print("  the same in processor time", 1000.0 / ThreadMsPerCall([] { basic3d::UpdateAnimations(); }, 50),
                 "updates/s");
    DeleteObjects(1, kModels);
}

}  // namespace

int main(int argc, char** argv) {
    bench::StayOnOneCore();
    bench::Selection run(argc, argv);
    platform::RequestBackend("headless");
    if (!core::EngineStart()) return 1;
    if (run("collision")) CollisionPass();
    if (run("skinning")) SkinningPass();
    core::CloseEngine();
    platform::ShutdownBackend();
    return 0;
}
