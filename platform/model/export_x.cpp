// Orvel platform — text X files from the object stream.
//
// The stream is read into an Assimp scene (frames, meshes with their first
// material and texture, bones, position, rotation and scale keys) and handed
// to Assimp's X exporter. Assimp keeps scenes right-handed and the exporter
// turns them left-handed as X files are, so the engine's left-handed data is
// mirrored here first; the file then holds the engine's own coordinates.
// Matrix keys, multi-materials, effects and render flags have no place in
// the X file and are left out. Reading is bounded by the stream's sizes and
// never recursive.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <algorithm>
#include <string>
#include <vector>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include "common/chunk_stream.hpp"
#include "common/object_stream_codes.hpp"
#include "platform/model/model.hpp"

namespace orvel::model {
namespace {

// The position mask selects the position format that PositionBytes sizes; each of the other four
// flags adds one vertex element, which LayoutFromFvf steps over in this order (normal 12 bytes,
// point size, diffuse and specular 4 each).
constexpr uint32_t kFvfPositionMask = 0x400E, kFvfNormal = 0x010, kFvfPointSize = 0x020,
                   kFvfDiffuse = 0x040, kFvfSpecular = 0x080;
// Caps the stack of open frame lists in Export: each child or sibling chunk pushes one entry, so a
// stream nested deeper than this is reported as damaged instead of growing the stack without
// bound.
constexpr int kMaxDepth = 100'000;   // frames nested in the stream (children and siblings)

// The engine's row-vector matrix (16 floats, row by row) in Assimp's
// column-vector form, mirrored in z.
aiMatrix4x4 SceneMatrix(const float* m) {
    // aiMatrix4x4's constructor takes its values row by row, so this copies the engine matrix as
    // stored; the transpose then moves the translation from m[12..14] into the fourth column that
    // Assimp reads.
    aiMatrix4x4 t(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
    t.Transpose();
    // S * t * S with S = diag(1, 1, -1, 1): entries with exactly one z index change sign.
    t.a3 = -t.a3; t.b3 = -t.b3; t.d3 = -t.d3;
    // For example, an engine translation with m[14] = 5 is c4 = 5 after the transpose and -5 here,
    // the same z mirror that SceneMesh applies to positions and normals, so frames and vertices
    // stay consistent.
    t.c1 = -t.c1; t.c2 = -t.c2; t.c4 = -t.c4;
    return t;
}

// X identifiers are letters, digits and "_", not starting with a digit; the
// exporter would make up a name from a pointer for anything else.
std::string XName(const std::string& name) {
    // Every byte that isalnum rejects, other than "_", becomes "_", so "Arm.L 2" becomes
    // "Arm_L_2"; bytes of multi-byte characters are replaced one at a time.
    std::string out = name;
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
    // An empty name becomes "frame_" and "2nd" becomes "frame_2nd"; the same rule serves frame,
    // bone and animation names, so the names in AnimationKey blocks match the frames the exporter
    // writes.
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out = "frame_" + out;
    return out;
}

// Size of the position part of a vertex, which is also the offset of the next element; 0 stands
// for a position format not listed here, and LayoutFromFvf rejects it.
std::size_t PositionBytes(uint32_t fvf) {
    switch (fvf & kFvfPositionMask) {
        case 0x002: return 12;   // xyz
        case 0x004: return 16;   // transformed xyz and rhw
        case 0x006: return 16;   // xyz and 1 to 5 blend weights
        case 0x008: return 20;
        case 0x00A: return 24;
        case 0x00C: return 28;
        case 0x00E: return 32;
        case 0x4002: return 16;  // xyzw
        default: return 0;
    }
}

// Where the parts of a vertex are (offsets in bytes, -1 when absent).
struct VertexLayout {
    // Offsets are ints so that -1 can mark an element the vertex lacks; SceneMesh allocates arrays
    // only for elements at 0 or above.
    int position = -1, normal = -1, colour = -1, uv[2] = {-1, -1};
};

// Adds each present element's size to a running offset, recording where position, normal, diffuse
// colour and the first two coordinate sets start. For example fvf 0x112 (xyz, normal, one
// two-float set) gives position 0, normal 12 and uv[0] 24, and needs 32 bytes.
bool LayoutFromFvf(uint32_t fvf, uint32_t vertexSize, VertexLayout* l) {
    std::size_t at = PositionBytes(fvf);
    if (!at) return false;
    l->position = 0;
    if (fvf & kFvfNormal) { l->normal = static_cast<int>(at); at += 12; }
    if (fvf & kFvfPointSize) at += 4;
    if (fvf & kFvfDiffuse) { l->colour = static_cast<int>(at); at += 4; }
    if (fvf & kFvfSpecular) at += 4;
    // The set count sits in bits 8 to 11 and at most 8 sets are walked; every set walked moves the
    // offset by its float count, even when it is not kept.
    const uint32_t sets = (fvf >> 8) & 0xF;
    for (uint32_t s = 0; s < sets && s < 8; ++s) {
        // Coordinate size bits: 0 two floats, 1 three, 2 four, 3 one.
        static const int kFloats[4] = {2, 3, 4, 1};
        const int floats = kFloats[(fvf >> (16 + 2 * s)) & 3];
        // Only the first two sets are kept, and a one-float set never is, because SceneMesh reads
        // two floats per coordinate.
        if (s < 2 && floats >= 2) l->uv[s] = static_cast<int>(at);
        at += 4 * floats;
    }
    // If the elements need more bytes than one vertex holds, SceneMesh's reads would reach into
    // the next vertex, so the layout is refused.
    return at <= vertexSize;
}

// Vertex declaration: elements of 8 bytes (stream, offset, type, method,
// usage, usage index), ending with stream 0xFF.
bool LayoutFromDeclaration(const uint8_t* d, uint32_t vertexSize, VertexLayout* l) {
    // At most kDeclarationBytes / 8 elements are read, so the loop ends at the buffer's end even
    // without an end marker; fields are little-endian, and elements of streams other than 0 are
    // skipped.
    for (int e = 0; e < ovx::kDeclarationBytes / 8; ++e, d += 8) {
        const uint16_t stream = d[0] | d[1] << 8, offset = d[2] | d[3] << 8;
        const uint8_t type = d[4], usage = d[6], index = d[7];
        if (stream == 0xFF) break;
        if (stream != 0) continue;
        const bool float3 = type == 2, float2 = type == 1, colour = type == 4;
        // An element is taken only when its bytes lie inside one vertex (12 for positions and
        // normals, 4 for a colour, 8 for coordinates); a later element with the same usage
        // replaces an earlier one, and a three-float coordinate keeps only its first two floats.
        if (usage == 0 && float3 && offset + 12u <= vertexSize) l->position = offset;
        else if (usage == 3 && float3 && offset + 12u <= vertexSize) l->normal = offset;
        else if (usage == 10 && index == 0 && colour && offset + 4u <= vertexSize) l->colour = offset;
        else if (usage == 5 && index < 2 && (float2 || float3) && offset + 8u <= vertexSize) l->uv[index] = offset;
    }
    // Normals, colours and coordinates are optional; only a position is required.
    return l->position >= 0;
}

// One mesh's chunks as ReadMesh collects them; vertices and indicesBytes point into the stream
// buffer, so that buffer must outlive the MeshData.
struct MeshData {
    uint32_t fvf = 0, vertexSize = 0, vertexCount = 0, indexCount = 0;
    std::vector<uint8_t> declaration;
    const uint8_t* vertices = nullptr;
    const uint16_t* indicesBytes = nullptr;   // unaligned: read with memcpy
    // Diffuse, ambient, specular and emissive RGBA, then shininess, in the order SceneMaterial
    // reads them; a mesh without a material chunk gets opaque white diffuse and ambient, black
    // specular and emissive, and shininess 0.
    float material[17] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::string texture;
    struct Bone { std::string name; std::vector<int32_t> vertices; std::vector<float> weights; float offset[16] = {}; };
    std::vector<Bone> bones;
};

// The empty string is how Export reports failure, since it returns "ok" on success and ExportTextX
// tests for emptiness.
std::string Fail(std::string* reason, const char* what) {
    *reason = what;
    return {};
}

// The records of a list chunk (bones, textures): each a chunk list of its own.
template <typename OnChunk>
bool ReadRecords(ChunkReader& r, int count, OnChunk onChunk) {
    // Each record is a run of (code, size, content) chunks closed by a chunk with code 0; onChunk
    // receives the record's index, so callers can index arrays sized to count. One more end chunk
    // closes the whole list, and its size is read and ignored.
    for (int i = 0; i < count && r.Ok(); ++i) {
        for (;;) {
            const int32_t code = r.Int(), size = r.Int();
            // Sizes are checked against what remains before Take, so no chunk can claim bytes past
            // its parent's content.
            if (!r.Ok() || size < 0 || static_cast<std::size_t>(size) > r.Left()) return false;
            if (code == 0) break;
            ChunkReader content(r.Take(size), size);
            onChunk(i, code, content);
        }
    }
    const int32_t endCode = r.Int();
    r.Int();
    return r.Ok() && endCode == 0;
}

// Reads the mesh's chunk list through its own copy of the reader. Each chunk's content gets a
// separate reader c, so an over-long read fails only c and is caught below. Count chunks must come
// before the data they size.
bool ReadMesh(ChunkReader r, MeshData* m) {
    int boneCount = 0, textureCount = 0;
    for (;;) {
        const int32_t code = r.Int(), size = r.Int();
        if (!r.Ok() || size < 0) return false;
        if (code == 0) break;
        if (code == ovx::kMeshDeclaration) {
            const uint8_t* d = r.Take(ovx::kDeclarationBytes);
            if (!d) return false;
            m->declaration.assign(d, d + ovx::kDeclarationBytes);
            continue;
        }
        if (static_cast<std::size_t>(size) > r.Left()) return false;
        ChunkReader c(r.Take(size), size);
        switch (code) {
            case ovx::kMeshFvf: m->fvf = static_cast<uint32_t>(c.Int()); break;
            case ovx::kMeshVertexSize: m->vertexSize = static_cast<uint32_t>(c.Int()); break;
            case ovx::kMeshVertexCount: m->vertexCount = static_cast<uint32_t>(c.Int()); break;
            case ovx::kMeshIndexCount: m->indexCount = static_cast<uint32_t>(c.Int()); break;
            case ovx::kMeshFrameList:
                if (c.Int() != 0) return false;   // frames inside meshes are never written
                break;
            case ovx::kMeshVertices:
                // The product is computed in 64 bits so large counts cannot wrap; vertex data must
                // be exactly vertexCount * vertexSize bytes, which means both of those chunks must
                // already have been read.
                if (uint64_t(m->vertexCount) * m->vertexSize != uint64_t(size)) return false;
                m->vertices = c.Take(size);
                break;
            case ovx::kMeshIndices:
                // Without an index count the index chunk is ignored, and SceneMesh then takes the
                // vertices in order, three per triangle.
                if (m->indexCount == 0) break;
                if (uint64_t(m->indexCount) * 2 != uint64_t(size)) return false;
                m->indicesBytes = reinterpret_cast<const uint16_t*>(c.Take(size));
                break;
            case ovx::kMeshMaterial: c.Floats(m->material, 17); break;
            case ovx::kMeshBoneCount: boneCount = c.Int(); break;
            case ovx::kMeshTextureCount: textureCount = c.Int(); break;
            case ovx::kMeshBones:
                if (!c.CanHold(boneCount, 8)) return false;
                m->bones.resize(boneCount);
                if (!ReadRecords(c, boneCount, [&](int i, int32_t code, ChunkReader& b) {
                        MeshData::Bone& bone = m->bones[i];
                        if (code == ovx::kBoneName) bone.name = b.String();
                        else if (code == ovx::kBoneVertexCount) {
                            const int32_t n = b.Int();
                            // Arrays are sized only for counts of 1 to 1 << 24; the vertex and
                            // weight chunks are copied only when their size matches exactly, so a
                            // mismatched chunk leaves that bone without weights instead of failing
                            // the mesh.
                            if (n > 0 && n <= 1 << 24) bone.vertices.resize(n), bone.weights.resize(n);
                        } else if (code == ovx::kBoneVertices && b.Left() == bone.vertices.size() * 4) {
                            b.Read(bone.vertices.data(), b.Left());
                        } else if (code == ovx::kBoneWeights && b.Left() == bone.weights.size() * 4) {
                            b.Read(bone.weights.data(), b.Left());
                        } else if (code == ovx::kBoneOffset) b.Floats(bone.offset, 16);
                    }))
                    return false;
                break;
            case ovx::kMeshTextures:
                if (!ReadRecords(c, textureCount, [&](int, int32_t code, ChunkReader& t) {
                        // Only the first texture name is kept, so an exported mesh has at most one
                        // texture.
                        if (code == ovx::kTextureName && m->texture.empty()) m->texture = t.String();
                    }))
                    return false;
                break;
            default: break;   // render settings: no place in the X file
        }
        // Reading past a chunk's content leaves c failed, and the whole mesh is then refused.
        if (!c.Ok()) return false;
    }
    // A mesh needs vertex data and a non-zero vertex size here; its layout and triangles are
    // checked in SceneMesh.
    return r.Ok() && m->vertices && m->vertexSize > 0;
}

// Builds an aiMesh from MeshData, taking the layout from the fvf when it is non-zero and from the
// declaration otherwise. On any failure it sets reason and returns null, and the unique_ptr frees
// what was built; on success the caller owns the mesh.
aiMesh* SceneMesh(const MeshData& d, unsigned materialIndex, std::string* reason) {
    VertexLayout l;
    const bool layoutOk = d.fvf ? LayoutFromFvf(d.fvf, d.vertexSize, &l)
                                : !d.declaration.empty() && LayoutFromDeclaration(d.declaration.data(), d.vertexSize, &l);
    if (!layoutOk) {
        *reason = "a mesh has a vertex format the X file cannot hold";
        return nullptr;
    }
    auto mesh = std::make_unique<aiMesh>();
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = materialIndex;
    const uint32_t n = d.vertexCount;
    mesh->mNumVertices = n;
    mesh->mVertices = new aiVector3D[n];
    if (l.normal >= 0) mesh->mNormals = new aiVector3D[n];
    if (l.colour >= 0) mesh->mColors[0] = new aiColor4D[n];
    for (int s = 0; s < 2; ++s)
        if (l.uv[s] >= 0) mesh->mTextureCoords[s] = new aiVector3D[n], mesh->mNumUVComponents[s] = 2;
    for (uint32_t v = 0; v < n; ++v) {
        const uint8_t* p = d.vertices + std::size_t(v) * d.vertexSize;
        float f[3];
        std::memcpy(f, p + l.position, 12);
        // Negating z mirrors the left-handed engine data into Assimp's right-handed space,
        // matching SceneMatrix.
        mesh->mVertices[v] = aiVector3D(f[0], f[1], -f[2]);
        if (l.normal >= 0) {
            std::memcpy(f, p + l.normal, 12);
            mesh->mNormals[v] = aiVector3D(f[0], f[1], -f[2]);
        }
        if (l.colour >= 0) {
            uint32_t c;
            std::memcpy(&c, p + l.colour, 4);
            // The packed colour holds alpha in its top byte, then red, green and blue; 0x80FF0000
            // becomes red 1, green 0, blue 0, alpha 0.502.
            mesh->mColors[0][v] = aiColor4D(((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f,
                                            (c & 255) / 255.0f, (c >> 24) / 255.0f);
        }
        for (int s = 0; s < 2; ++s) {
            if (l.uv[s] < 0) continue;
            std::memcpy(f, p + l.uv[s], 8);
            // The stored v becomes 1 - v, so 0.25 is written into the scene as 0.75; only the
            // first two floats are read, even from a three-float set.
            mesh->mTextureCoords[s][v] = aiVector3D(f[0], 1.0f - f[1], 0);
        }
    }
    // Triangles, turned back to counter-clockwise for the mirrored scene.
    const uint32_t corners = d.indicesBytes ? d.indexCount : n;
    const uint32_t triangles = corners / 3;
    if (triangles == 0) {
        *reason = "a mesh has no triangles";
        return nullptr;
    }
    mesh->mNumFaces = triangles;
    mesh->mFaces = new aiFace[triangles];
    for (uint32_t t = 0; t < triangles; ++t) {
        uint32_t i[3];
        for (int k = 0; k < 3; ++k) {
            uint16_t index = static_cast<uint16_t>(3 * t + k);
            if (d.indicesBytes) std::memcpy(&index, reinterpret_cast<const uint8_t*>(d.indicesBytes) + 2 * (3 * t + k), 2);
            // An index that names no vertex fails the export rather than leaving a face that reads
            // outside mVertices.
            if (index >= n) {
                *reason = "a mesh has an index past its vertices";
                return nullptr;
            }
            i[k] = index;
        }
        aiFace& face = mesh->mFaces[t];
        face.mNumIndices = 3;
        // Swapping the second and third corners reverses the winding that the z mirror flipped:
        // corners (0, 1, 2) become (0, 2, 1).
        face.mIndices = new unsigned[3]{i[0], i[2], i[1]};
    }
    if (!d.bones.empty()) {
        mesh->mNumBones = static_cast<unsigned>(d.bones.size());
        // Value-initialised, so every slot is null until its bone is stored.
        mesh->mBones = new aiBone*[mesh->mNumBones]();
        for (unsigned b = 0; b < mesh->mNumBones; ++b) {
            const MeshData::Bone& src = d.bones[b];
            aiBone* bone = mesh->mBones[b] = new aiBone();
            bone->mName = aiString(XName(src.name));
            bone->mOffsetMatrix = SceneMatrix(src.offset);
            std::vector<aiVertexWeight> weights;
            // Weights that name a vertex outside the mesh are dropped without failing; vertices
            // and weights always have equal length because they are resized together.
            for (std::size_t k = 0; k < src.vertices.size(); ++k)
                if (src.vertices[k] >= 0 && static_cast<uint32_t>(src.vertices[k]) < n)
                    weights.emplace_back(static_cast<unsigned>(src.vertices[k]), src.weights[k]);
            bone->mNumWeights = static_cast<unsigned>(weights.size());
            if (!weights.empty()) {
                bone->mWeights = new aiVertexWeight[weights.size()];
                std::copy(weights.begin(), weights.end(), bone->mWeights);
            }
        }
    }
    return mesh.release();
}

// Turns the 17 material floats into four RGBA colours and a shininess, and names the texture, if
// any, as diffuse texture 0; the caller owns the material.
aiMaterial* SceneMaterial(const MeshData& d) {
    auto* material = new aiMaterial();
    const float* m = d.material;
    const aiColor4D diffuse(m[0], m[1], m[2], m[3]), ambient(m[4], m[5], m[6], m[7]),
        specular(m[8], m[9], m[10], m[11]), emissive(m[12], m[13], m[14], m[15]);
    material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    material->AddProperty(&ambient, 1, AI_MATKEY_COLOR_AMBIENT);
    material->AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
    material->AddProperty(&emissive, 1, AI_MATKEY_COLOR_EMISSIVE);
    material->AddProperty(&m[16], 1, AI_MATKEY_SHININESS);
    if (!d.texture.empty()) {
        const aiString name(d.texture);
        material->AddProperty(&name, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }
    return material;
}

struct Animation {
    std::string name;
    int32_t length = 0;
    struct Channel {
        std::string frame;
        std::vector<aiVectorKey> positions, scales;
        std::vector<aiQuatKey> rotations;
    };
    std::vector<Channel> channels;
};

// One animation chain: each animation's list, the next one nested in chunk 220.
bool ReadAnimationSet(ChunkReader r, Animation* a) {
    for (;;) {
        const int32_t code = r.Int(), size = r.Int();
        if (!r.Ok() || size < 0 || static_cast<std::size_t>(size) > r.Left()) return false;
        if (code == 0) return true;
        ChunkReader c(r.Take(size), size);
        if (code == ovx::kSetName) a->name = c.String();
        else if (code == ovx::kSetLength) a->length = c.Int();
        else if (code == ovx::kSetFirstAnimation) {
            // Walk the chain without recursion: on chunk 220 carry on inside it.
            ChunkReader list = c;
            // Every animation in the chain opens a channel, even one without keys; AnimationText
            // skips channels that lack a frame name or keys.
            a->channels.emplace_back();
            for (;;) {
                const int32_t k = list.Int(), ksize = list.Int();
                if (!list.Ok() || ksize < 0 || static_cast<std::size_t>(ksize) > list.Left()) return false;
                if (k == 0) break;
                ChunkReader kc(list.Take(ksize), ksize);
                Animation::Channel& ch = a->channels.back();
                auto vectorKeys = [&kc](std::vector<aiVectorKey>& keys) {
                    // The key count is the content size divided by the record size, so trailing
                    // bytes are ignored; each record is read as an int tick and six floats, and
                    // only the first three floats become the key.
                    if (!kc.CanHold(1, ovx::kPositionKeyBytes)) return;
                    const std::size_t n = kc.Left() / ovx::kPositionKeyBytes;
                    for (std::size_t i = 0; i < n; ++i) {
                        const int32_t t = kc.Int();
                        float v[6];
                        kc.Floats(v, 6);
                        keys.emplace_back(double(t), aiVector3D(v[0], v[1], v[2]));
                    }
                };
                switch (k) {
                    case ovx::kAnimFrameName: ch.frame = kc.String(); break;
                    case ovx::kAnimPositionKeys: vectorKeys(ch.positions); break;
                    case ovx::kAnimScaleKeys: {
                        vectorKeys(ch.scales);
                        break;
                    }
                    case ovx::kAnimRotationKeys: {
                        // The four floats are passed in aiQuaternion's constructor order, w then
                        // x, y, z.
                        const std::size_t n = kc.Left() / ovx::kRotationKeyBytes;
                        for (std::size_t i = 0; i < n; ++i) {
                            const int32_t t = kc.Int();
                            float q[4];
                            kc.Floats(q, 4);
                            ch.rotations.emplace_back(double(t), aiQuaternion(q[0], q[1], q[2], q[3]));
                        }
                        break;
                    }
                    case ovx::kAnimNext:
                        // From here the nested list replaces the one being read, so the chain
                        // costs no stack; anything after this chunk in the outer list is left
                        // unread.
                        list = kc;
                        a->channels.emplace_back();
                        break;
                    default: break;
                }
            }
        }
    }
}

// The animation set in X text, appended to the exported file (Assimp's X
// exporter writes frames and meshes only). Keys stay in the stream's ticks
// and in the engine's left-handed values, as the rest of the file is;
// rotation keys are stored conjugated in X files, as their readers expect.
std::string AnimationText(const Animation& a) {
    // Writes one Animation block per usable channel, naming its frame through XName so it matches
    // the exported frame; X key types 0, 1 and 2 are rotation, scale and position.
    std::string t = "\nAnimationSet " + XName(a.name.empty() ? "animation" : a.name) + " {\n";
    char line[160];
    for (const auto& c : a.channels) {
        if (c.frame.empty() || (c.positions.empty() && c.rotations.empty() && c.scales.empty())) continue;
        t += "  Animation {\n    { " + XName(c.frame) + " }\n";
        auto vectorKeys = [&](int type, const std::vector<aiVectorKey>& keys) {
            if (keys.empty()) return;
            t += "    AnimationKey {\n      " + std::to_string(type) + ";\n      " + std::to_string(keys.size()) + ";\n";
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const aiVector3D& v = keys[i].mValue;
                // A key at tick 40 with value (1, 2, 3) that is last in its list is written as
                // "40;3;1.000000,2.000000,3.000000;;;"; every earlier key ends with ",".
                std::snprintf(line, sizeof line, "      %d;3;%.6f,%.6f,%.6f;;%s\n", static_cast<int>(keys[i].mTime),
                              v.x, v.y, v.z, i + 1 < keys.size() ? "," : ";");
                t += line;
            }
            t += "    }\n";
        };
        if (!c.rotations.empty()) {
            t += "    AnimationKey {\n      0;\n      " + std::to_string(c.rotations.size()) + ";\n";
            for (std::size_t i = 0; i < c.rotations.size(); ++i) {
                const aiQuaternion& q = c.rotations[i].mValue;
                std::snprintf(line, sizeof line, "      %d;4;%.6f,%.6f,%.6f,%.6f;;%s\n", static_cast<int>(c.rotations[i].mTime),
                              q.w, -q.x, -q.y, -q.z, i + 1 < c.rotations.size() ? "," : ";");
                t += line;
            }
            t += "    }\n";
        }
        vectorKeys(1, c.scales);
        vectorKeys(2, c.positions);
        t += "  }\n";
    }
    return t + "}\n";
}

// Checks the header (a magic string and three ignored ints), then walks the top-level chunks up to
// code 0, reading animation sets and the first root frame. It builds the scene, has Assimp write
// it, then appends the animation text; it returns "ok" or an empty string with reason set.
std::string Export(const uint8_t* stream, size_t size, const char* path, std::string* reason) {
    ChunkReader r(stream, size);
    const std::string magic = r.String();
    r.Int(), r.Int(), r.Int();
    // The magic is compared without regard to case.
    if (!r.Ok() || strcasecmp(magic.c_str(), ovx::kMagic) != 0) return Fail(reason, "not an object stream");

    auto scene = std::make_unique<aiScene>();
    std::vector<aiMesh*> meshes;
    std::vector<aiMaterial*> materials;
    Animation animation;
    bool haveAnimation = false;
    // Frees meshes and materials not yet handed to the scene; every failure before the scene takes
    // them must call this, while nodes go with the scene itself.
    auto release = [&] {
        for (aiMesh* m : meshes) delete m;
        for (aiMaterial* m : materials) delete m;
    };

    for (;;) {
        const int32_t code = r.Int(), chunkSize = r.Int();
        if (!r.Ok() || chunkSize < 0 || static_cast<std::size_t>(chunkSize) > r.Left()) {
            release();
            return Fail(reason, "the object stream is damaged");
        }
        if (code == 0) break;
        ChunkReader content(r.Take(chunkSize), chunkSize);
        // A second animation set chunk reads into the same Animation, adding its channels and
        // replacing the name.
        if (code == ovx::kAnimationSet) {
            if (!ReadAnimationSet(content, &animation)) {
                release();
                return Fail(reason, "the object stream's animation is damaged");
            }
            haveAnimation = true;
            continue;
        }
        // Only the first root frame chunk is exported; later ones and unknown chunks are skipped.
        if (code != ovx::kRootFrame || scene->mRootNode) continue;

        // Frames: a stack of open frame lists; 104 opens a child list, 105 a
        // sibling list (a further child of the frame's parent).
        struct OpenList { ChunkReader reader; aiNode* node; };
        // nodes and childrenOf are indexed alike, and indexOf maps a node back to its index;
        // children are collected here and attached after the walk, because aiNode holds them in a
        // counted array that cannot grow while lists are read.
        std::vector<std::vector<aiNode*>> childrenOf;   // by node, filled as lists are read
        std::vector<aiNode*> nodes;
        std::unordered_map<const aiNode*, std::size_t> indexOf;
        auto newNode = [&](aiNode* parent) {
            aiNode* n = new aiNode();
            n->mParent = parent;
            indexOf[n] = nodes.size();
            nodes.push_back(n);
            childrenOf.emplace_back();
            return n;
        };
        aiNode* root = newNode(nullptr);
        scene->mRootNode = root;
        // Each child or sibling chunk pushes its own list, and a list's end chunk pops it; the
        // enclosing reader then resumes after that chunk, so frames are read depth-first without
        // recursion.
        std::vector<OpenList> open{{content, root}};
        bool ok = true;
        std::string failure = "the object stream's frames are damaged";
        while (ok && !open.empty()) {
            if (open.size() > kMaxDepth) { ok = false; break; }
            ChunkReader& list = open.back().reader;
            aiNode* node = open.back().node;
            const int32_t c = list.Int(), s = list.Int();
            if (!list.Ok() || s < 0 || static_cast<std::size_t>(s) > list.Left()) { ok = false; break; }
            if (c == 0) { open.pop_back(); continue; }
            ChunkReader chunk(list.Take(s), s);
            switch (c) {
                case ovx::kFrameName: node->mName = aiString(XName(chunk.String())); break;
                case ovx::kFrameMatrix: {
                    float m[16];
                    chunk.Floats(m, 16);
                    node->mTransformation = SceneMatrix(m);
                    break;
                }
                case ovx::kFrameMesh: {
                    MeshData d;
                    if (!ReadMesh(chunk, &d)) { ok = false; break; }
                    // The index is taken before the material is pushed, so mesh i always pairs
                    // with material i.
                    aiMesh* mesh = SceneMesh(d, static_cast<unsigned>(materials.size()), &failure);
                    if (!mesh) { ok = false; break; }
                    meshes.push_back(mesh);
                    materials.push_back(SceneMaterial(d));
                    node->mNumMeshes = 1;
                    node->mMeshes = new unsigned[1]{static_cast<unsigned>(meshes.size() - 1)};
                    break;
                }
                case ovx::kFrameChild: {
                    aiNode* child = newNode(node);
                    childrenOf[indexOf[node]].push_back(child);
                    open.push_back({chunk, child});
                    break;
                }
                case ovx::kFrameSibling: {
                    // On the root a sibling chunk is skipped whole, and its frames are not read.
                    if (!node->mParent) break;   // the root has no siblings
                    aiNode* sibling = newNode(node->mParent);
                    childrenOf[indexOf[node->mParent]].push_back(sibling);
                    open.push_back({chunk, sibling});
                    break;
                }
                default: break;
            }
        }
        // Link children (each node now belongs to its parent and is freed with the scene).
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (childrenOf[i].empty()) continue;
            nodes[i]->mNumChildren = static_cast<unsigned>(childrenOf[i].size());
            nodes[i]->mChildren = new aiNode*[childrenOf[i].size()];
            std::copy(childrenOf[i].begin(), childrenOf[i].end(), nodes[i]->mChildren);
        }
        if (!ok) {
            release();
            return Fail(reason, failure.c_str());
        }
    }
    if (!scene->mRootNode) {
        release();
        return Fail(reason, "the object stream has no frames");
    }
    if (materials.empty()) materials.push_back(SceneMaterial(MeshData{}));   // the exporter wants one
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = new aiMesh*[meshes.size() + 1];
    std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
    scene->mNumMaterials = static_cast<unsigned>(materials.size());
    scene->mMaterials = new aiMaterial*[materials.size()];
    std::copy(materials.begin(), materials.end(), scene->mMaterials);

    Assimp::Exporter exporter;
    // "x" is Assimp's id for its text X exporter; on failure the scene still owns the meshes and
    // materials, so release is not needed here.
    if (exporter.Export(scene.get(), "x", path) != AI_SUCCESS) {
        const char* error = exporter.GetErrorString();
        return Fail(reason, error && *error ? error : "the X file could not be written");
    }
    if (haveAnimation) {
        const std::string text = AnimationText(animation);
        // Opened in append mode after the exporter has closed the file, so the AnimationSet
        // follows the frames and meshes.
        std::FILE* f = std::fopen(path, "ab");
        const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose is checked on its own because buffered bytes may fail only when the file is
        // closed.
        if (f && std::fclose(f) != 0) return Fail(reason, "the X file's animation could not be written");
        if (!written) return Fail(reason, "the X file's animation could not be written");
    }
    return "ok";
}

}  // namespace

// Public entry: reason is optional and cleared first. It returns true only when Export returns
// non-empty text, and turns allocation failures and other standard exceptions from Assimp or this
// code into a reason, so none leave the call.
bool ExportTextX(const uint8_t* stream, size_t size, const char* path, std::string* reason) {
    std::string ignored;
    if (!reason) reason = &ignored;
    reason->clear();
    if (!stream || !path || !*path) {
        *reason = !stream ? "no object stream" : "no file name";
        return false;
    }
    try {
        return !Export(stream, size, path, reason).empty();
    } catch (const std::bad_alloc&) {
        *reason = "out of memory while writing the X file";
    } catch (const std::exception& e) {
        *reason = e.what();
    }
    return false;
}

}  // namespace orvel::model
