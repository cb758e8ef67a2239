// Orvel platform — model import: a foreign model file into the object stream.
//
// Assimp reads the file and converts it to the engine's conventions (left
// handed, clockwise front faces, texture v downwards, triangles, normals,
// meshes of at most 65,535 vertices); this file checks the result against the
// caller's limits and writes it with the object-stream chunk writer. Frames
// are written without recursion, so a wide or deep tree cannot exhaust the
// stack here.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "common/chunk_stream.hpp"
#include "common/object_stream_codes.hpp"
#include "platform/model/model.hpp"
#include "platform/model/model_internal.hpp"

namespace orvel::model {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMaxMeshVertices = 65'535;      // 16-bit indices
constexpr int kMaxKeyframes = 1024;                // vertex-animated formats: imports per file
constexpr uint32_t kFvfXyz = 0x002, kFvfNormal = 0x010, kFvfDiffuse = 0x040, kFvfTexShift = 8;

//------------------------------------------------------------------------------
// Files: only inside the model's folder, and only so many bytes in all
//------------------------------------------------------------------------------
class ConfinedFileSystem : public Assimp::DefaultIOSystem {
public:
    // The byte budget counts every file this instance opens, the model and whatever it refers to,
    // and is not reset between opens; ReadOne makes a fresh instance for each importer, so each
    // keyframe read has its own budget.
    ConfinedFileSystem(fs::path folder, uint64_t byteBudget)
        : folder_(std::move(folder)), budget_(byteBudget) {}

    bool Exists(const char* file) const override {
        return Inside(file) && Assimp::DefaultIOSystem::Exists(file);
    }
    // Refuses files outside the folder, writing or appending modes, and any file that would take
    // the running total past the budget; a file is charged in full at open, whether or not the
    // reader reads all of it.
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (!Inside(file) || !mode || std::strchr(mode, 'w') || std::strchr(mode, 'a')) return nullptr;
        std::error_code error;
        const uint64_t size = fs::file_size(file, error);
        // used_ only grows by sizes that fit, so it never passes budget_ and the subtraction
        // cannot wrap; with a budget of 100, 70 used and a 40-byte file, 40 > 30 and the open is
        // refused.
        if (error || size > budget_ - used_) {
            // Marks a refusal for size, which ReadOne reports instead of Assimp's own error; a
            // failed size lookup sets it false.
            refusedForSize_ = !error;
            return nullptr;
        }
        used_ += size;
        return Assimp::DefaultIOSystem::Open(file, mode);
    }
    bool RefusedForSize() const { return refusedForSize_; }

private:
    // True only for a path strictly below the folder: the folder itself gives false, since no
    // component is left after the last matching one.
    bool Inside(const char* file) const {
        if (!file || !*file) return false;
        std::error_code error;
        // weakly_canonical removes "." and ".." and follows existing symbolic links, so
        // "textures/../../x" is judged by where it really lands and not by its spelling.
        const fs::path full = fs::weakly_canonical(fs::absolute(file, error), error);
        if (error) return false;
        // Component by component, so "/models2" is not inside "/models".
        auto f = folder_.begin();
        auto p = full.begin();
        for (; f != folder_.end(); ++f, ++p)
            if (p == full.end() || *f != *p) return false;
        // For folder "/models" and "/models/a.x" the components "/" and "models" match and "a.x"
        // is left over, so the file is inside.
        return p != full.end();
    }

    fs::path folder_;
    uint64_t budget_;
    uint64_t used_ = 0;
    bool refusedForSize_ = false;
};

//------------------------------------------------------------------------------
// What is written: frames and meshes planned first, then emitted
//------------------------------------------------------------------------------
struct FramePlan {
    std::string name;
    // WriteMatrix transposes this when it is written, so plans keep Assimp's form unchanged.
    aiMatrix4x4 matrix;              // column-vector form, as Assimp keeps it
    const aiMesh* mesh = nullptr;
    // Needed because each keyframe has its own scene, and a mesh's material index refers to that
    // scene's materials.
    const aiScene* scene = nullptr;  // the mesh's scene (keyframes come from several)
    // Indices into Plan::frames, in the order WriteFrames writes them; the first child goes in the
    // child chunk, the rest as a chain of siblings.
    std::vector<int> children;
};

struct Plan {
    // Frames are addressed by index, since AddFrame's push_back can move the vector and would
    // leave references or pointers into it dangling.
    std::vector<FramePlan> frames;   // frames[0] is the root
    // The animation: one entry per driven frame.
    struct Channel {
        // The name of the frame the channel drives, matched by name and not by index.
        std::string frame;
        std::vector<std::pair<int32_t, aiVector3D>> positions, scales;
        std::vector<std::pair<int32_t, aiQuaternion>> rotations;
    };
    std::string animationName;
    // In ticks, rounded by Tick; zero when there is no animation.
    int32_t animationLength = 0;
    std::vector<Channel> channels;
};

// Returns the new frame's index; the frame starts with no mesh and no children.
int AddFrame(Plan& plan, std::string name, const aiMatrix4x4& matrix) {
    plan.frames.push_back({std::move(name), matrix, nullptr, nullptr, {}});
    return static_cast<int>(plan.frames.size()) - 1;
}

// Gives frame `f` the meshes: the first on the frame itself, each further one
// on a child frame of its own.
void AttachMeshes(Plan& plan, int f, const aiScene* scene, const unsigned* meshes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const aiMesh* mesh = scene->mMeshes[meshes[i]];
        int target = f;
        if (i > 0) {
            // The name is built from frames[f] before AddFrame can reallocate, and frames[f] is
            // indexed again afterwards for the same reason; a node "Body" with three meshes gets
            // children "Body mesh 1" and "Body mesh 2".
            target = AddFrame(plan, plan.frames[f].name + " mesh " + std::to_string(i), aiMatrix4x4());
            plan.frames[f].children.push_back(target);
        }
        plan.frames[target].mesh = mesh;
        plan.frames[target].scene = scene;
    }
}

// The node tree as frames, depth first without recursion.
void PlanNodes(Plan& plan, const aiScene* scene) {
    struct Pending { const aiNode* node; int parent; };
    // Parent -1 marks the root, which is the only frame with no parent and is always frames[0].
    std::vector<Pending> pending{{scene->mRootNode, -1}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        // Frames are numbered in the order nodes are popped, so a parent always has a lower index
        // than its children.
        const int f = AddFrame(plan, p.node->mName.C_Str(), p.node->mTransformation);
        if (p.parent >= 0) plan.frames[p.parent].children.push_back(f);
        AttachMeshes(plan, f, scene, p.node->mMeshes, p.node->mNumMeshes);
        // Pushed last to first, so children are taken (and listed) in file
        // order, after the frames of the node's further meshes.
        for (unsigned c = p.node->mNumChildren; c-- > 0;) pending.push_back({p.node->mChildren[c], f});
    }
}

// Rounds to the nearest whole tick; NaN, infinities and values beyond about two billion become 0
// rather than overflow, so 2.5 gives 3 and NaN gives 0.
int32_t Tick(double t) {
    if (!(t > -2e9 && t < 2e9)) return 0;
    return static_cast<int32_t>(std::lround(t));
}

void PlanAnimation(Plan& plan, const aiScene* scene) {
    // Only the scene's first animation is kept; any others are dropped.
    if (scene->mNumAnimations == 0) return;
    const aiAnimation* a = scene->mAnimations[0];
    plan.animationName = a->mName.C_Str();
    // Rounded up, so a duration of 24.3 ticks gives a length of 25.
    plan.animationLength = Tick(std::ceil(a->mDuration));
    for (unsigned c = 0; c < a->mNumChannels; ++c) {
        const aiNodeAnim* n = a->mChannels[c];
        Plan::Channel channel;
        // Assimp keys channels by node name; the node's frame carries the same name, so they meet
        // again when written.
        channel.frame = n->mNodeName.C_Str();
        for (unsigned k = 0; k < n->mNumPositionKeys; ++k)
            channel.positions.emplace_back(Tick(n->mPositionKeys[k].mTime), n->mPositionKeys[k].mValue);
        for (unsigned k = 0; k < n->mNumRotationKeys; ++k)
            channel.rotations.emplace_back(Tick(n->mRotationKeys[k].mTime), n->mRotationKeys[k].mValue);
        for (unsigned k = 0; k < n->mNumScalingKeys; ++k)
            channel.scales.emplace_back(Tick(n->mScalingKeys[k].mTime), n->mScalingKeys[k].mValue);
        plan.channels.push_back(std::move(channel));
    }
}

// Vertex animation: one child frame per keyframe under the root, shown in
// turn by scale keys (see model.hpp).
void PlanKeyframes(Plan& plan, const std::vector<const aiScene*>& keyframes) {
    // The caller guarantees at least one scene; the root takes the first keyframe's root name and
    // transform, and the other keyframes' roots are not used.
    const aiScene* base = keyframes[0];
    AddFrame(plan, base->mRootNode->mName.C_Str(), base->mRootNode->mTransformation);
    const int count = static_cast<int>(keyframes.size());
    for (int k = 0; k < count; ++k) {
        const aiScene* scene = keyframes[k];
        const int f = AddFrame(plan, "keyframe " + std::to_string(k), aiMatrix4x4());
        plan.frames[0].children.push_back(f);
        // Every mesh of the keyframe's scene is attached, by index, whatever node it hung from in
        // that scene.
        std::vector<unsigned> meshes(scene->mNumMeshes);
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) meshes[m] = m;
        AttachMeshes(plan, f, scene, meshes.data(), scene->mNumMeshes);
        // A single keyframe gets no channel and no animation, so it is simply shown.
        if (count == 1) continue;
        Plan::Channel channel;
        channel.frame = plan.frames[f].name;
        const aiVector3D hidden(0, 0, 0), shown(1, 1, 1);
        // With three keyframes, keyframe 1 gets scale keys (0, hidden), (1, shown), (2, hidden),
        // so at tick 1 only it is drawn; the first and last lack the key before or after.
        if (k > 0) channel.scales.emplace_back(k - 1, hidden);
        channel.scales.emplace_back(k, shown);
        if (k + 1 < count) channel.scales.emplace_back(k + 1, hidden);
        plan.channels.push_back(std::move(channel));
    }
    if (count > 1) {
        plan.animationName = "keyframes";
        // Keyframe k is shown at tick k, so three keyframes run from tick 0 to tick 2.
        plan.animationLength = count - 1;
    }
}

//------------------------------------------------------------------------------
// Limits
//------------------------------------------------------------------------------
struct MeshLayout {
    // fvf is the vertex-format flag set, size the bytes per vertex and uvSets how many texture
    // coordinate sets are written, at most two.
    uint32_t fvf = 0, size = 0, uvSets = 0;
    bool colours = false;
};

MeshLayout LayoutOf(const aiMesh* m) {
    MeshLayout l;
    // Only colour set 0 is used; other sets are ignored.
    l.colours = m->HasVertexColors(0);
    while (l.uvSets < 2 && m->HasTextureCoords(l.uvSets)) ++l.uvSets;
    // A mesh with colours and two texture sets gives 0x002 | 0x010 | 0x040 | (2 << 8) = 0x252 and,
    // on the next line, 12 + 12 + 4 + 16 = 44 bytes per vertex.
    l.fvf = kFvfXyz | kFvfNormal | (l.colours ? kFvfDiffuse : 0) | (l.uvSets << kFvfTexShift);
    l.size = 12 + 12 + (l.colours ? 4 : 0) + 8 * l.uvSets;
    return l;
}

// Counts faces with exactly three indices; WriteMesh skips the same faces, so the estimate and the
// written index count agree.
uint32_t TriangleCount(const aiMesh* m) {
    uint32_t n = 0;
    for (unsigned f = 0; f < m->mNumFaces; ++f) n += m->mFaces[f].mNumIndices == 3;
    return n;
}

// Runs on the plan before any writing, so an oversized model is refused without building the
// stream; reason is set only on refusal.
bool CheckLimits(const Plan& plan, const ImportLimits& limits, std::string* reason) {
    // bytes is an estimate of the stream's size, not an exact count: a fixed allowance for headers
    // plus per-frame, per-mesh, per-bone and per-key amounts.
    uint64_t vertices = 0, indices = 0, bones = 0, keys = 0, bytes = 1024;
    for (const auto& f : plan.frames) {
        bytes += 512 + f.name.size();
        if (!f.mesh) continue;
        const aiMesh* m = f.mesh;
        // This check is what keeps WriteMesh's casts of vertex indices to 16 bits within range.
        if (m->mNumVertices > kMaxMeshVertices) {
            *reason = "a mesh has more vertices than 16-bit indices reach";
            return false;
        }
        vertices += m->mNumVertices;
        indices += 3ull * TriangleCount(m);
        bones += m->mNumBones;
        // Two bytes per index, three per triangle; a 1,000-vertex mesh of 44-byte vertices and 500
        // triangles adds 44,000 + 3,000 + 1,024 bytes.
        bytes += uint64_t(m->mNumVertices) * LayoutOf(m).size + 6ull * TriangleCount(m) + 1024;
        for (unsigned b = 0; b < m->mNumBones; ++b) bytes += 8ull * m->mBones[b]->mNumWeights + 256;
    }
    for (const auto& c : plan.channels) {
        keys += c.positions.size() + c.rotations.size() + c.scales.size();
        // 28 and 20 are what WriteAnimation's key writers put out per vector key (a tick and six
        // floats) and per rotation key (a tick and four floats).
        bytes += 28 * (c.positions.size() + c.scales.size()) + 20 * c.rotations.size() + 256;
    }
    // When several totals are over, only the first in this order is named.
    const char* over = vertices > limits.vertices ? "vertices"
                       : indices > limits.indices ? "indices"
                       : bones > limits.bones     ? "bones"
                       : keys > limits.keys       ? "animation keys"
                       : bytes > limits.bytes     ? "bytes"
                                                  : nullptr;
    if (over) {
        *reason = std::string("the model has more ") + over + " than the import limits allow";
        return false;
    }
    return true;
}

//------------------------------------------------------------------------------
// Writing
//------------------------------------------------------------------------------
uint32_t ToArgb(const aiColor4D& c) {
    // Each channel is clamped to 0..1 and rounded; (r 1, g 0.5, b 0, a 1) gives alpha 255, red
    // 255, green 128 (127.5 rounds up) and blue 0, so 0xFFFF8000.
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Row by row in the engine's row-vector form: the transpose of Assimp's.
void WriteMatrix(ChunkWriter& w, const aiMatrix4x4& m) {
    // Works on a copy, so the plan's matrix is left in Assimp's form.
    aiMatrix4x4 t = m;
    t.Transpose();
    const float values[16] = {t.a1, t.a2, t.a3, t.a4, t.b1, t.b2, t.b3, t.b4,
                              t.c1, t.c2, t.c3, t.c4, t.d1, t.d2, t.d3, t.d4};
    w.Floats(values, 16);
}

void VectorChunk(ChunkWriter& w, int32_t code, float x, float y, float z) {
    const float v[3] = {x, y, z};
    w.FloatsChunk(code, v, 3);
}

// 17 floats: diffuse, ambient, specular, emissive (r, g, b, a) and power.
void MaterialOf(const aiMaterial* material, float out[17]) {
    // Opaque white diffuse and ambient, black specular and emissive, and a power of 0, for any
    // colour the material lacks or when there is no material.
    const float defaults[17] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(out, defaults, sizeof defaults);
    if (!material) return;
    aiColor4D c;
    // A colour the material does not have keeps its default.
    if (aiGetMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, &c) == AI_SUCCESS) out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
    if (aiGetMaterialColor(material, AI_MATKEY_COLOR_AMBIENT, &c) == AI_SUCCESS) out[4] = c.r, out[5] = c.g, out[6] = c.b, out[7] = c.a;
    if (aiGetMaterialColor(material, AI_MATKEY_COLOR_SPECULAR, &c) == AI_SUCCESS) out[8] = c.r, out[9] = c.g, out[10] = c.b, out[11] = c.a;
    if (aiGetMaterialColor(material, AI_MATKEY_COLOR_EMISSIVE, &c) == AI_SUCCESS) out[12] = c.r, out[13] = c.g, out[14] = c.b, out[15] = c.a;
    float opacity = 1;
    // An opacity outside 0..1 is ignored; one inside replaces the diffuse alpha, even one just
    // read from the diffuse colour.
    if (aiGetMaterialFloat(material, AI_MATKEY_OPACITY, &opacity) == AI_SUCCESS && opacity >= 0 && opacity <= 1)
        out[3] = opacity;
    float power = 0;
    // A non-finite shininess is ignored and the power stays 0.
    if (aiGetMaterialFloat(material, AI_MATKEY_SHININESS, &power) == AI_SUCCESS && std::isfinite(power)) out[16] = power;
}

// Empty when there is no material, no diffuse texture, or a path TexturePathInsideFolder rejects,
// such as an embedded texture; WriteMesh then writes no texture record.
std::string DiffuseTextureOf(const aiMaterial* material) {
    aiString path;
    if (!material || material->GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS) return {};
    return TexturePathInsideFolder(path.C_Str());
}

void WriteTextureRecord(ChunkWriter& w, const std::string& file) {
    w.StringChunk(ovx::kTextureName, file);
    w.IntChunk(ovx::kTextureStage, 0);
    w.IntChunk(ovx::kTextureColourOp, 4);     // modulate
    w.IntChunk(ovx::kTextureArg1, 2);         // texture
    w.IntChunk(ovx::kTextureArg2, 0);         // diffuse
    w.IntChunk(ovx::kTextureAddressU, 1);     // wrap
    w.IntChunk(ovx::kTextureAddressV, 1);
    w.IntChunk(ovx::kTextureMagFilter, 2);    // linear
    w.IntChunk(ovx::kTextureMinFilter, 2);
    w.IntChunk(ovx::kTextureMipFilter, 2);
    w.IntChunk(ovx::kTextureCoordMode, 0);    // the stage's own coordinates
    w.IntChunk(ovx::kTextureSettingA, 0);
    w.IntChunk(ovx::kTextureSettingB, 0);
    w.End();
}

// Writes one mesh chunk, from its counts through vertices, indices, bones, material and texture to
// render flags; the caller must have passed CheckLimits, which bounds mNumVertices to 16-bit
// indices.
void WriteMesh(ChunkWriter& w, const aiMesh* m, const aiScene* scene) {
    const MeshLayout layout = LayoutOf(m);
    std::vector<uint16_t> indices;
    indices.reserve(3ull * m->mNumFaces);
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
        const aiFace& face = m->mFaces[f];
        if (face.mNumIndices != 3) continue;
        // Faces other than triangles are skipped, matching TriangleCount; the cast keeps every
        // index because CheckLimits refused meshes of more than 65,535 vertices.
        for (int i = 0; i < 3; ++i) indices.push_back(static_cast<uint16_t>(face.mIndices[i]));
    }
    const uint32_t vertexCount = m->mNumVertices;
    const uint32_t indexCount = static_cast<uint32_t>(indices.size());

    const std::size_t meshMark = w.Open(ovx::kFrameMesh);
    w.IntChunk(ovx::kMeshFvf, static_cast<int32_t>(layout.fvf));
    w.IntChunk(ovx::kMeshVertexSize, static_cast<int32_t>(layout.size));
    w.IntChunk(ovx::kMeshVertexCount, static_cast<int32_t>(vertexCount));
    w.IntChunk(ovx::kMeshIndexCount, static_cast<int32_t>(indexCount));
    // A frame list holding a single zero.
    const std::size_t frameListMark = w.Open(ovx::kMeshFrameList);
    w.Int(0);
    w.EndContent();
    w.Close(frameListMark);

    // Sized from the same layout as the fvf and vertex size just written, so the vertex chunk and
    // its declared format agree.
    std::vector<uint8_t> vertices(std::size_t(vertexCount) * layout.size);
    uint8_t* out = vertices.data();
    auto put = [&out](const void* p, std::size_t n) { std::memcpy(out, p, n); out += n; };
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const aiVector3D& p = m->mVertices[v];
        // Normals should come from the import's smooth-normal step; a mesh without them still gets
        // zero normals rather than a read through a null pointer.
        const aiVector3D n = m->mNormals ? m->mNormals[v] : aiVector3D(0, 0, 0);
        const float xyzn[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
        put(xyzn, sizeof xyzn);
        if (layout.colours) {
            const uint32_t argb = ToArgb(m->mColors[0][v]);
            put(&argb, 4);
        }
        for (uint32_t s = 0; s < layout.uvSets; ++s) {
            // Only u and v of each set are kept; a third coordinate is dropped.
            const float uv[2] = {m->mTextureCoords[s][v].x, m->mTextureCoords[s][v].y};
            put(uv, sizeof uv);
        }
    }
    // The header's length is in bytes: vertex count times vertex size.
    w.Header(ovx::kMeshVertices, static_cast<int32_t>(vertices.size()));
    w.Data(vertices.data(), vertices.size());
    w.EndContent();
    // A mesh with no triangles writes no index chunk, though its counts still say zero.
    if (indexCount) {
        w.Header(ovx::kMeshIndices, static_cast<int32_t>(indexCount * 2));
        w.Data(indices.data(), indices.size() * 2);
        w.EndContent();
    }
    w.IntChunk(ovx::kMeshPrimitiveType, 4);   // triangle list
    w.IntChunk(ovx::kMeshDrawVertexCount, static_cast<int32_t>(vertexCount));
    // Every index triple is one triangle of the list, so 300 indices draw 100 primitives.
    w.IntChunk(ovx::kMeshDrawPrimitiveCount, static_cast<int32_t>(indexCount / 3));

    // The bone count precedes the bones container, and each bone is a record ended by End.
    w.IntChunk(ovx::kMeshBoneCount, static_cast<int32_t>(m->mNumBones));
    const std::size_t bonesMark = w.Open(ovx::kMeshBones);
    for (unsigned b = 0; b < m->mNumBones; ++b) {
        const aiBone* bone = m->mBones[b];
        w.StringChunk(ovx::kBoneName, bone->mName.C_Str());
        const int32_t n = static_cast<int32_t>(bone->mNumWeights);
        w.IntChunk(ovx::kBoneVertexCount, n);
        if (n > 0) {
            std::vector<int32_t> ids(n);
            std::vector<float> weights(n);
            for (int32_t i = 0; i < n; ++i) {
                ids[i] = static_cast<int32_t>(bone->mWeights[i].mVertexId);
                weights[i] = bone->mWeights[i].mWeight;
            }
            // Lengths are four bytes per entry: a 32-bit vertex id or a float weight.
            w.Header(ovx::kBoneVertices, n * 4);
            w.Ints(ids.data(), n);
            w.EndContent();
            w.Header(ovx::kBoneWeights, n * 4);
            w.Floats(weights.data(), n);
            w.EndContent();
        }
        // 64 bytes: the 16 floats WriteMatrix puts out.
        w.Header(ovx::kBoneOffset, 64);
        WriteMatrix(w, bone->mOffsetMatrix);
        w.EndContent();
        w.End();
    }
    w.End();
    w.Close(bonesMark);

    // A material index past the scene's materials gives no material, so MaterialOf falls back to
    // its defaults.
    const aiMaterial* material = m->mMaterialIndex < scene->mNumMaterials ? scene->mMaterials[m->mMaterialIndex] : nullptr;
    float values[17];
    MaterialOf(material, values);
    w.ByteChunk(ovx::kMeshMaterialFlag, 1);
    // 68 bytes: the 17 floats MaterialOf fills.
    w.Header(ovx::kMeshMaterial, 68);
    w.Floats(values, 17);
    w.EndContent();

    const std::string texture = DiffuseTextureOf(material);
    // At most one texture, on stage 0, and only from the diffuse slot.
    w.IntChunk(ovx::kMeshTextureCount, texture.empty() ? 0 : 1);
    const std::size_t texturesMark = w.Open(ovx::kMeshTextures);
    if (!texture.empty()) WriteTextureRecord(w, texture);
    w.End();
    w.Close(texturesMark);

    // Multiple materials are off, with an empty list.
    w.ByteChunk(ovx::kMeshMultiMaterialOn, 0);
    w.IntChunk(ovx::kMeshMultiMaterialCount, 0);
    const std::size_t multiMark = w.Open(ovx::kMeshMultiMaterials);
    w.End();
    w.Close(multiMark);

    // Render flags as a new mesh has them.
    w.ByteChunk(ovx::kMeshWireframe, 0);
    w.ByteChunk(ovx::kMeshLight, 1);
    w.ByteChunk(ovx::kMeshCull, 1);
    w.ByteChunk(ovx::kMeshFog, 1);
    w.ByteChunk(ovx::kMeshAmbient, 1);
    w.ByteChunk(ovx::kMeshTransparency, 0);
    w.ByteChunk(ovx::kMeshGhost, 0);
    w.IntChunk(ovx::kMeshGhostMode, 2);
    w.ByteChunk(ovx::kMeshVisible, 1);
    w.ByteChunk(ovx::kMeshLocalMatrix, 0);
    w.IntChunk(ovx::kMeshKeptValue, 0);
    w.ByteChunk(ovx::kMeshBiasOn, 0);
    w.FloatChunk(ovx::kMeshBiasSlope, 0);
    w.FloatChunk(ovx::kMeshBias, 0);
    w.ByteChunk(ovx::kMeshZRead, 1);
    w.ByteChunk(ovx::kMeshZWrite, 1);
    w.IntChunk(ovx::kMeshAlphaTest, 0);
    w.End();
    w.Close(meshMark);
}

// The frame tree: a frame's content, its first child's list in chunk 104, its
// next sibling's list in chunk 105 (nested in the frame), then its limb
// vectors and the end. An explicit stack replaces recursion.
void WriteFrames(ChunkWriter& w, const Plan& plan) {
    // frame and parent are plan indices, index is the frame's position among its parent's
    // children, stage how far the frame has been written (0 content, 1 after children, 2 after
    // siblings), and mark the chunk open at that stage.
    struct Open { int frame; int parent; std::size_t index; int stage; std::size_t mark; };
    // The root starts the walk with parent -1, so it never has siblings.
    std::vector<Open> stack{{0, -1, 0, 0, 0}};
    while (!stack.empty()) {
        // A reference into the stack, valid only until the next push_back.
        Open& top = stack.back();
        const FramePlan& f = plan.frames[top.frame];
        // Stage 0 writes the frame's own content and descends into its first child; the frame
        // returns to the top of the stack when that whole subtree is written.
        if (top.stage == 0) {
            w.StringChunk(ovx::kFrameName, f.name);
            w.Header(ovx::kFrameMatrix, 64);
            WriteMatrix(w, f.matrix);
            w.EndContent();
            if (f.mesh) WriteMesh(w, f.mesh, f.scene);
            top.stage = 1;
            if (!f.children.empty()) {
                // The mark is stored before the push, since top may dangle once the stack grows.
                top.mark = w.Open(ovx::kFrameChild);
                stack.push_back({f.children[0], top.frame, 0, 0, 0});
            }
        } else if (top.stage == 1) {
            if (!f.children.empty()) w.Close(top.mark);
            top.stage = 2;
            // Only a frame that is not the last of its parent's children opens a sibling chunk,
            // and that sibling in turn opens the one after it, so siblings nest one inside
            // another.
            if (top.parent >= 0 && top.index + 1 < plan.frames[top.parent].children.size()) {
                top.mark = w.Open(ovx::kFrameSibling);
                // Copied out of top before push_back, which can move the stack's storage.
                const int parent = top.parent;
                const std::size_t next = top.index + 1;
                stack.push_back({plan.frames[parent].children[next], parent, next, 0, 0});
            }
        } else {
            // The same test as in stage 1, so a sibling chunk is closed exactly when one was
            // opened.
            if (top.parent >= 0 && top.index + 1 < plan.frames[top.parent].children.size()) w.Close(top.mark);
            VectorChunk(w, ovx::kFrameOffset, 0, 0, 0);
            VectorChunk(w, ovx::kFrameRotation, 0, 0, 0);
            VectorChunk(w, ovx::kFrameScale, 1, 1, 1);
            // Ends the frame after its limb vectors (zero offset and rotation, unit scale), then
            // the frame leaves the stack and its parent or previous sibling resumes.
            w.End();
            stack.pop_back();
        }
    }
}

// Writes a count chunk, then the keys chunk only when there are keys; keyBytes times the count
// must equal what put writes per key, or the declared length is wrong.
template <typename Key, typename Put>
void WriteKeys(ChunkWriter& w, int32_t countCode, int32_t keysCode, int keyBytes, const std::vector<Key>& keys, Put put) {
    w.IntChunk(countCode, static_cast<int32_t>(keys.size()));
    if (keys.empty()) return;
    w.Header(keysCode, static_cast<int32_t>(keys.size() * keyBytes));
    for (const auto& key : keys) put(key);
    w.EndContent();
}

void WriteAnimation(ChunkWriter& w, const Plan& plan) {
    // Writes a single animation set whose channels are chained: each channel after the first sits
    // in an "next" chunk opened inside the one before it.
    const std::size_t setMark = w.Open(ovx::kAnimationSet);
    w.StringChunk(ovx::kSetName, plan.animationName);
    w.IntChunk(ovx::kSetLength, plan.animationLength);
    const std::size_t firstMark = w.Open(ovx::kSetFirstAnimation);
    std::vector<std::size_t> nextMarks;
    for (std::size_t i = 0; i < plan.channels.size(); ++i) {
        const Plan::Channel& c = plan.channels[i];
        w.StringChunk(ovx::kAnimFrameName, c.frame);
        auto vectorKey = [&w](const std::pair<int32_t, aiVector3D>& k) {
            // The three trailing zeros fill out the six floats of a vector key.
            const float v[6] = {k.second.x, k.second.y, k.second.z, 0, 0, 0};
            w.Int(k.first);
            w.Floats(v, 6);
        };
        WriteKeys(w, ovx::kAnimPositionCount, ovx::kAnimPositionKeys, ovx::kPositionKeyBytes, c.positions, vectorKey);
        WriteKeys(w, ovx::kAnimRotationCount, ovx::kAnimRotationKeys, ovx::kRotationKeyBytes, c.rotations,
                  [&w](const std::pair<int32_t, aiQuaternion>& k) {
                      // Written w first, then x, y and z.
                      const float q[4] = {k.second.w, k.second.x, k.second.y, k.second.z};
                      w.Int(k.first);
                      w.Floats(q, 4);
                  });
        WriteKeys(w, ovx::kAnimScaleCount, ovx::kAnimScaleKeys, ovx::kScaleKeyBytes, c.scales, vectorKey);
        w.IntChunk(ovx::kAnimMatrixCount, 0);
        // The last channel opens no further chunk, so there is one mark fewer than there are
        // channels.
        if (i + 1 < plan.channels.size()) nextMarks.push_back(w.Open(ovx::kAnimNext));
    }
    // Unwinds the nesting innermost first; with three channels it ends channel 2 and closes mark
    // 1, ends channel 1 and closes mark 0, then ends channel 0.
    for (std::size_t i = plan.channels.size(); i-- > 0;) {
        w.End();
        if (i > 0) w.Close(nextMarks[i - 1]);
    }
    w.Close(firstMark);
    w.End();
    w.Close(setMark);
}

// The stream's header comes first, then the frame tree under the root-frame chunk, then the
// animation set only when the plan has channels.
void WriteStream(ChunkWriter& w, const Plan& plan) {
    w.String(ovx::kMagic);
    w.Int(ovx::kVersion);
    w.Int(0);
    w.Int(0);
    w.EndContent();
    const std::size_t rootMark = w.Open(ovx::kRootFrame);
    WriteFrames(w, plan);
    w.Close(rootMark);
    if (!plan.channels.empty()) WriteAnimation(w, plan);
    w.End();
}

//------------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------------
std::string Extension(const char* path) {
    // Lowercase and without the dot, so "Hero.MD3" gives "md3" and a name with no extension gives
    // "".
    std::string e = fs::path(path).extension().string();
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// The formats whose animation is whole-mesh keyframes, each read by Assimp one keyframe per
// import.
bool VertexAnimated(const std::string& extension) {
    return extension == "md2" || extension == "md3" || extension == "mdl";
}

// Triangulation and point and line removal leave only triangles; splitting large meshes, with the
// vertex limit set in ReadOne, keeps meshes within 16-bit indices.
constexpr unsigned kImportSteps =
    aiProcess_ValidateDataStructure | aiProcess_Triangulate | aiProcess_GenSmoothNormals |
    aiProcess_JoinIdenticalVertices | aiProcess_SortByPType | aiProcess_SplitLargeMeshes |
    aiProcess_ConvertToLeftHanded;

// A whole file, when it is no larger than the budget (else empty).
std::vector<uint8_t> FileBytes(const std::string& file, uint64_t byteBudget) {
    std::error_code error;
    const uint64_t size = fs::file_size(file, error);
    // A missing file, an unreadable size or a file over budget all give an empty vector, the same
    // as a failed read.
    if (error || size > byteBudget) return {};
    std::vector<uint8_t> b(size);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return {};
    const bool read = std::fread(b.data(), 1, b.size(), f) == b.size();
    std::fclose(f);
    return read ? b : std::vector<uint8_t>{};
}

// Reads a 32-bit value in host byte order at an offset; an offset whose four bytes are not all in
// the buffer gives 0 instead of reading past the end.
int32_t IntAt(const std::vector<uint8_t>& b, uint64_t at) {
    int32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Assimp's MD3 reader takes the vertices of the first frame whatever
// keyframe is asked for; a copy of the file whose surfaces point at frame k's
// vertices gives keyframe k. Empty when the file does not have that frame.
std::vector<uint8_t> Md3AtFrame(const std::string& file, int frame, uint64_t byteBudget) {
    // Every offset read from the file is checked against the buffer before it is written through,
    // and the counts read as zero past the end.
    std::vector<uint8_t> b = FileBytes(file, byteBudget);
    if (b.size() < 108) return {};
    const int32_t frames = IntAt(b, 76), surfaces = IntAt(b, 84);
    uint64_t at = static_cast<uint32_t>(IntAt(b, 100));
    // A file with fewer than frame+1 frames, a negative surface count or one above 4,096 is
    // refused.
    if (frame >= frames || surfaces < 0 || surfaces > 4096) return {};
    for (int32_t s = 0; s < surfaces; ++s) {
        const int32_t vertices = IntAt(b, at + 80), xyz = IntAt(b, at + 100), end = IntAt(b, at + 104);
        // Moves the surface's vertex offset ahead by frame × 8 bytes × vertices; with xyz 1,000,
        // 100 vertices and frame 2 it becomes 1,000 + 1,600 = 2,600.
        const uint64_t moved = uint64_t(uint32_t(xyz)) + uint64_t(frame) * 8 * uint32_t(vertices);
        // The moved block of 8 × vertices bytes must end within the surface, and the surface
        // within the file: 2,600 + 800 must not pass end.
        if (vertices < 0 || xyz < 0 || end <= 0 || moved + 8ull * uint32_t(vertices) > uint32_t(end) ||
            at + uint32_t(end) > b.size())
            return {};
        const int32_t patched = static_cast<int32_t>(moved);
        std::memcpy(b.data() + at + 100, &patched, 4);
        // end is the surface's length, so the next surface starts right after it.
        at += uint32_t(end);
    }
    return b;
}

// Assimp's reader of the first MDL format ("IDPO") always takes the first
// frame; a copy with frame k's bytes in the first frame's place gives
// keyframe k. Only files of single skins and single frames (not groups), as
// the tools of the format wrote them. Empty when there is no frame k.
std::vector<uint8_t> MdlAtFrame(const std::string& file, int frame, uint64_t byteBudget) {
    // Works on a copy of the file read from disk; the original is not changed.
    std::vector<uint8_t> b = FileBytes(file, byteBudget);
    if (b.size() < 84 || std::memcmp(b.data(), "IDPO", 4) != 0) return {};
    const int64_t skins = IntAt(b, 48), width = IntAt(b, 52), height = IntAt(b, 56), vertices = IntAt(b, 60),
                  triangles = IntAt(b, 64), frames = IntAt(b, 68);
    // Counts are taken as 64-bit so the products below cannot overflow; negative counts and very
    // large vertex, triangle or skin sizes are refused.
    if (frame >= frames || skins < 0 || width < 0 || height < 0 || vertices < 0 || triangles < 0 ||
        vertices > (1 << 20) || triangles > (1 << 20) || width * height > (1 << 26))
        return {};
    uint64_t at = 84;
    for (int64_t s = 0; s < skins; ++s) {
        // Each skin must start with a zero, a single skin, and start within the buffer.
        if (IntAt(b, at) != 0 || at > b.size()) return {};   // a skin group
        at += 4 + uint64_t(width * height);
    }
    // Skips the vertex and triangle blocks to reach the first frame.
    at += uint64_t(vertices) * 12 + uint64_t(triangles) * 16;
    // With 50 vertices a frame takes 4 + 8 + 16 + 200 = 228 bytes.
    const uint64_t frameBytes = 4 + 8 + 16 + 4 * uint64_t(vertices);
    const uint64_t first = at, wanted = at + uint64_t(frame) * frameBytes;
    // Every frame from the first up to the wanted one must start with zero and lie wholly in the
    // file, which also bounds the copy below.
    for (uint64_t f = first; f <= wanted; f += frameBytes)
        if (f + frameBytes > b.size() || IntAt(b, f) != 0) return {};   // a frame group, or past the end
    // The wanted frame's bytes overwrite the first frame's; with frame 0 source and destination
    // are the same.
    std::memcpy(b.data() + first, b.data() + wanted, frameBytes);
    return b;
}

// Assimp's PLY reader loops without end on a header cut short; a header
// that ends (within the first 64 KiB, as every real one does) is checked first.
bool PlyHeaderEnds(const char* path) {
    // False when the file cannot be opened, which Import reports as a header with no end.
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::string head(65536, '\0');
    // Shrinks to what was read, so a short file is searched only over its real bytes.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    return head.find("end_header") != std::string::npos;
}

// One importer per keyframe: Assimp reads one keyframe of these formats at a time.
struct Reading {
    // Each scene belongs to its importer and stays valid only while that importer lives, so both
    // are kept until writing is done.
    std::vector<std::unique_ptr<Assimp::Importer>> importers;
    std::vector<const aiScene*> scenes;
};

// Reads one keyframe, or the whole file when keyframe is -1; on success it keeps importer and
// scene in r, on failure it sets reason and returns null.
const aiScene* ReadOne(Reading& r, const std::string& file, const fs::path& folder, const ImportLimits& limits,
                       int keyframe, std::string* reason) {
    auto importer = std::make_unique<Assimp::Importer>();
    // A new file system, and so a new byte budget, for every importer.
    auto* files = new ConfinedFileSystem(folder, limits.bytes);   // owned by the importer
    importer->SetIOHandler(files);
    // Points and lines are dropped, so meshes hold triangles only.
    importer->SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer->SetPropertyInteger(AI_CONFIG_PP_SLM_VERTEX_LIMIT, static_cast<int>(kMaxMeshVertices));
    // Splits happen on vertex count; the triangle limit is set high enough not to split by itself.
    importer->SetPropertyInteger(AI_CONFIG_PP_SLM_TRIANGLE_LIMIT, 1 << 30);
    importer->SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    if (keyframe >= 0) importer->SetPropertyInteger(AI_CONFIG_IMPORT_GLOBAL_KEYFRAME, keyframe);
    const aiScene* scene = nullptr;
    const std::string extension = Extension(file.c_str());
    // For keyframes after the first of MD3 and MDL, the file is patched in memory so its first
    // frame is keyframe k's; MD2 is asked for the keyframe directly.
    if (keyframe > 0 && (extension == "md3" || extension == "mdl")) {
        const std::vector<uint8_t> copy = extension == "md3" ? Md3AtFrame(file, keyframe, limits.bytes)
                                                             : MdlAtFrame(file, keyframe, limits.bytes);
        if (copy.empty()) {
            *reason = "no such keyframe";
            return nullptr;
        }
        // The patched copy has keyframe k in the first frame's place, so it is read as keyframe 0.
        importer->SetPropertyInteger(AI_CONFIG_IMPORT_GLOBAL_KEYFRAME, 0);
        scene = importer->ReadFileFromMemory(copy.data(), copy.size(), kImportSteps, extension.c_str());
    } else {
        scene = importer->ReadFile(file, kImportSteps);
    }
    if (!scene || !scene->mRootNode) {
        // A refusal for size is named as such; otherwise Assimp's error, or a general reason when
        // it gives none.
        if (files->RefusedForSize()) *reason = "the model's files are larger than the import limits allow";
        else {
            const char* error = importer->GetErrorString();
            *reason = error && *error ? error : "the file could not be read as a model";
        }
        return nullptr;
    }
    // Only successful reads are kept, so reading.scenes holds consecutive keyframes from 0 onward.
    r.importers.push_back(std::move(importer));
    r.scenes.push_back(scene);
    return scene;
}

// Runs in the child process: checks the path, reads one or more scenes, plans, checks limits, then
// writes the stream; reason is set on every failure.
bool Import(const char* path, std::vector<uint8_t>* stream, std::string* reason, const ImportLimits& limits) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        *reason = "no such file";
        return false;
    }
    // Resolved so ReadOne's confinement compares against a canonical folder.
    const fs::path file = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) {
        *reason = "the file's path cannot be resolved";
        return false;
    }
    const std::string extension = Extension(path);
    // Refused before Assimp sees the file, so a header cut short never reaches its reader.
    if (extension == "ply" && !PlyHeaderEnds(path)) {
        *reason = "the PLY file's header has no end";
        return false;
    }
    Reading reading;
    // Vertex-animated formats start at keyframe 0; others pass -1 so no keyframe is set.
    if (!ReadOne(reading, file.string(), file.parent_path(), limits, VertexAnimated(extension) ? 0 : -1, reason))
        return false;

    Plan plan;
    if (VertexAnimated(extension)) {
        // Further keyframes until the file has no more (or the limits end it).
        const uint64_t most = std::min<uint64_t>(kMaxKeyframes, std::max<uint64_t>(limits.keys, 1));
        std::string ignored;
        // The first failure is taken as the end of the keyframes, and its reason is discarded.
        for (int k = 1; k < static_cast<int>(most); ++k)
            if (!ReadOne(reading, file.string(), file.parent_path(), limits, k, &ignored)) break;
        PlanKeyframes(plan, reading.scenes);
    } else {
        PlanNodes(plan, reading.scenes[0]);
        PlanAnimation(plan, reading.scenes[0]);
    }
    // Limits are checked on the finished plan, including every keyframe read.
    if (!CheckLimits(plan, limits, reason)) return false;

    ChunkWriter writer;
    WriteStream(writer, plan);
    *stream = std::move(writer.Bytes());
    return true;
}


// The import itself, in whichever process runs it; nothing escapes.
bool ImportHere(const char* path, std::vector<uint8_t>* stream, std::string* reason, const ImportLimits& limits) {
    // No exception leaves this function; each becomes a reason and false.
    try {
        return Import(path, stream, reason, limits);
    } catch (const std::bad_alloc&) {
        *reason = "out of memory while reading the model";
    } catch (const std::exception& e) {
        *reason = e.what();
    } catch (...) {
        *reason = "the model could not be read";
    }
    return false;
}

// Loops over partial writes and retries writes interrupted by a signal; any other error, or a
// write of zero bytes, gives false.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Assimp parses hostile files with code we cannot harden, and some damaged
// files crash it or make it allocate without end. So the import runs in a
// child process with its address space capped at the byte limit (several
// times over, for Assimp's own copies) and a time limit; the child sends
// back one byte (1 stream, 0 reason), a 64-bit length and the bytes. A child
// that dies or overruns gives a reason, never a crash of the program.
bool ImportInChild(const char* path, std::vector<uint8_t>* stream, std::string* reason, const ImportLimits& limits) {
    // Returns the stream or a reason; whatever the child does, the parent only reads its answer,
    // waits for it and never runs the import itself.
    int fds[2];
    // Close-on-exec keeps the pipe's ends out of any program either process starts.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *reason = "the importer could not be started";
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        *reason = "the importer could not be started";
        return false;
    }
    // The child closes the read end, runs the import and writes its answer, then exits.
    if (child == 0) {
        close(fds[0]);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEL_MODEL_ASAN 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(ORVEL_MODEL_ASAN)
        // Address sanitizer reserves a vast address space up front; without it, cap ours.
        const uint64_t cap = std::min<uint64_t>(limits.bytes, 1ull << 40) * 4 + (256ull << 20);
        // Four times the byte limit plus 256 MiB, the byte limit first capped at 2^40; with a 64
        // MiB limit the cap is 512 MiB.
        const rlimit space = {cap, cap};
        setrlimit(RLIMIT_AS, &space);
#endif
        std::vector<uint8_t> out;
        std::string why;
        // The child writes its answer whether the import worked or not.
        const bool ok = ImportHere(path, &out, &why, limits);
        const uint8_t tag = ok ? 1 : 0;
        // The length is sent in host byte order, which the parent shares.
        const uint64_t size = ok ? out.size() : why.size();
        const bool sent = WriteAll(fds[1], &tag, 1) && WriteAll(fds[1], &size, 8) &&
                          WriteAll(fds[1], ok ? static_cast<const void*>(out.data()) : why.data(), size);
        _exit(sent ? 0 : 1);   // no exit handlers: they belong to the parent
    }
    // Without the parent's copy of the write end, the read below sees end of file once the child
    // closes its own.
    close(fds[1]);

    // Read until the child closes its end, within the time limit.
    std::vector<uint8_t> got;
    // One deadline for the whole read, measured on the steady clock so clock changes do not move
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.milliseconds);
    // The largest stream allowed plus the nine bytes of tag and length.
    const uint64_t most = limits.bytes + 9;
    bool overran = false, late = false;
    uint8_t buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) { late = true; break; }
        pollfd p = {fds[0], POLLIN, 0};
        // Waits at most a second at a time, so the deadline is rechecked even if nothing arrives.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        // A timeout or an interrupted wait goes round again to recheck the deadline.
        if (ready <= 0) continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file, or a read error, ends the answer.
        if (n <= 0) break;
        // The answer is refused once it would pass the stream limit, before it is stored.
        if (got.size() + static_cast<std::size_t>(n) > most) { overran = true; break; }
        got.insert(got.end(), buffer, buffer + n);
    }
    close(fds[0]);
    // Only a late or overrunning child is killed; the others have already closed the pipe.
    if (late || overran) kill(child, SIGKILL);
    int status = 0;
    // The child is always waited for, so it never stays behind unreaped.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}

    // The first cause that applies is reported: lateness, overrun, a killing signal, then an
    // answer too short to hold tag and length.
    if (late) *reason = "reading the model took longer than the import limits allow";
    else if (overran) *reason = "the model has more bytes than the import limits allow";
    else if (WIFSIGNALED(status)) *reason = "the model's file is damaged (the importer stopped on signal " + std::to_string(WTERMSIG(status)) + ")";
    else if (got.size() < 9) *reason = "the model's file is damaged (the importer ended without an answer)";
    // Relies on reason being empty on entry, which ImportModel ensures.
    if (!reason->empty()) return false;

    uint64_t size = 0;
    // At least nine bytes are present here, so the length can be read.
    std::memcpy(&size, got.data() + 1, 8);
    // A length that does not match the bytes received is refused either way.
    if (size != got.size() - 9) {
        *reason = "the importer's answer was cut short";
        return false;
    }
    // A tag of 1 carries the stream; anything else is read as a reason.
    if (got[0] == 1) {
        stream->assign(got.begin() + 9, got.end());
        return true;
    }
    reason->assign(got.begin() + 9, got.end());
    // An empty reason from the child still gives a reason.
    if (reason->empty()) *reason = "the model could not be read";
    return false;
}

}  // namespace

// Turns a material's texture name into a path relative to the model's folder, or the bare file
// name when the path is absolute or uses ".."; "..\\tex\\a.png" and "C:/x/a.png" both give
// "a.png", "sub/./b.png" gives "sub/b.png", and "*0" gives "".
std::string TexturePathInsideFolder(const std::string& name) {
    std::string p = name;
    std::replace(p.begin(), p.end(), '\\', '/');
    // Embedded textures ("*0") are not files.
    if (p.empty() || p[0] == '*') return {};
    // A leading slash or a drive letter counts as absolute.
    const bool absolute = p[0] == '/' || (p.size() > 1 && p[1] == ':');
    std::vector<std::string> parts;
    bool leaves = absolute;
    for (std::size_t at = 0; at <= p.size();) {
        std::size_t end = p.find('/', at);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(at, end - at);
        // A ".." anywhere in the path reduces it to its file name; "." and empty parts from
        // doubled slashes are dropped.
        if (part == "..") leaves = true;
        else if (!part.empty() && part != ".") parts.push_back(part);
        at = end + 1;
    }
    if (parts.empty()) return {};
    if (leaves) return parts.back();   // only the file name, looked for beside the model
    std::string out;
    // Joins the kept parts with single slashes, with no leading slash.
    for (const auto& part : parts) out += (out.empty() ? "" : "/") + part;
    return out;
}

// The public entry: a null reason is allowed, and stream is cleared first and again on failure, so
// it holds a stream only when true is returned.
bool ImportModel(const char* path, std::vector<uint8_t>* stream, std::string* reason, const ImportLimits& limits) {
    std::string ignored;
    // A local string takes the reason when the caller passes none.
    if (!reason) reason = &ignored;
    reason->clear();
    if (!path || !*path || !stream) {
        *reason = "no file name";
        return false;
    }
    stream->clear();
    const bool ok = ImportInChild(path, stream, reason, limits);
    if (!ok) stream->clear();
    return ok;
}

// Takes the extension with or without its dot and compares it without regard to case, so ".OBJ"
// and "obj" are both accepted.
bool IsModelExtension(const char* extension) {
    if (!extension) return false;
    if (*extension == '.') ++extension;
    static const char* const kExtensions[] = {"x", "md2", "md3", "3ds", "mdl", "obj", "gltf",
                                              "glb", "fbx", "dae", "ply", "stl"};
    for (const char* e : kExtensions)
        if (strcasecmp(e, extension) == 0) return true;
    return false;
}

}  // namespace orvel::model
