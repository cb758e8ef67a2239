// Fuzz target of the object stream reader: the input read as an object
// stream, and an object it yields filed, finished (lists, bounds) and its
// triangles walked, on the engine running headless. Whatever was read must
// be consistent, and writing it again and reading that back must give the
// same bytes.

#include <cstdlib>
#include <cstring>

#include "basic3d/basic3d.hpp"
#include "core/engine.hpp"
#include "fuzz/target.hpp"
#include "platform/window/window.hpp"

#include <orvel/basic3d.hpp>
#include <orvel/core.hpp>

namespace orvel::fuzz {
namespace {

constexpr int kObject = 1;

void ObjectFileSetUp() {
    platform::RequestBackend("headless");
    if (!core::EngineStart()) std::abort();
    std::atexit([] {
        core::CloseEngine();
        platform::ShutdownBackend();
    });
}

bool ObjectFileOne(const uint8_t* data, size_t size) {
    basic3d::Object* o = basic3d::LoadObjectFromBuffer(data, size);
    if (!o) return true;
    const std::vector<uint8_t> again = basic3d::SaveObjectToBuffer(*o);
    std::unique_ptr<basic3d::Object> copy(basic3d::LoadObjectFromBuffer(again.data(), again.size()));
    if (!copy || basic3d::SaveObjectToBuffer(*copy) != again) return false;
    basic3d::StoreObject(kObject, o);
    if (basic3d::FinishNewObject(kObject, -1.0f)) {
        for (const basic3d::Mesh* m : o->meshes) {
            if (m->vertices.size() != static_cast<size_t>(m->vertexCount) * m->vertexSize) return false;
            for (uint32_t i : basic3d::TriangleIndices(*m))
                if (i >= m->vertexCount) return false;
        }
        PositionObject(kObject, 1, 2, 3);
        if (LimbCount(kObject) > 0) LimbPositionX(kObject, LimbCount(kObject) - 1);
    }
    DeleteObject(kObject);
    ClearRuntimeError();
    return ObjectExist(kObject) == 0;
}

std::vector<std::pair<std::string, Bytes>> ObjectFileSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto add = [&](const char* name) {
        seeds.emplace_back(name, basic3d::SaveObjectToBuffer(*basic3d::FindObject(kObject)));
        DeleteObject(kObject);
    };
    MakeObjectBox(kObject, 1, 2, 3);
    add("box.ovx");
    MakeObjectSphere(kObject, 4, 4, 5);
    add("sphere.ovx");
    // Limbs below limbs, a declaration mesh, bones, textures, multi-materials
    // and an animation chain with a baked table.
    MakeObjectPyramid(kObject, 2);
    MakeMeshFromObject(1, kObject);
    AddLimb(kObject, 1, 1);
    AddLimb(kObject, 2, 1);
    LinkLimb(kObject, 1, 2);
    basic3d::Object& o = *basic3d::FindObject(kObject);
    basic3d::Mesh& m = *o.frames[1]->mesh;
    m.bones.push_back({"bone", {0, 1}, {0.5f, 0.5f}, maths::Identity()});
    m.multiMaterials.push_back({"m.png", 0, {}, 0, 3, 1});
    m.textures.push_back({});
    basic3d::Mesh& decl = *o.frames[2]->mesh;
    const gfx::VertexElement elements[] = {{0, 0, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_POSITION, 0},
                                           {0xFF, 0, gfx::DECLTYPE_UNUSED, 0, 0, 0}};
    decl = basic3d::Mesh{};
    std::memcpy(decl.declaration.data(), elements, sizeof elements);
    decl.vertexSize = 12;
    decl.Resize(3, 3);
    decl.indices = {0, 1, 2};
    decl.frameList.push_back(basic3d::FramePtr(new basic3d::Frame));
    o.animation = std::make_shared<basic3d::AnimationSet>();
    basic3d::Animation a;
    a.frameName = "new limb";
    a.positions = {{0, {1, 2, 3}, {}}, {10, {3, 2, 1}, {}}};
    a.rotations = {{0, {1, 0, 0, 0}}};
    a.baked = true;
    a.bakedFrames = {0};
    a.rows = 1;
    a.columns = 2;
    a.bakedMatrices = {maths::Identity(), maths::Identity()};
    o.animation->animations = {a, basic3d::Animation{}};
    o.customData = {1, 2, 3};
    add("limbs.ovx");
    DeleteMesh(1);
    return seeds;
}

}  // namespace

const Target kTarget = {"object_file", &ObjectFileSetUp, &ObjectFileOne, &ObjectFileSeeds};

}  // namespace orvel::fuzz
