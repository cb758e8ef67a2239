// Test fixtures of the model importer (see model_fixtures.hpp).

#include "model/model_fixtures.hpp"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

namespace orvel::test {
namespace {

// An axis-aligned box as 6 faces of 4 vertices each, normals outwards,
// triangles counter-clockwise seen from outside (right-handed).
aiMesh* Box(aiVector3D lo, aiVector3D hi) {
    // Corners are not shared between faces, so each face has its own normal and UVs: 6 × 4 = 24
    // vertices, 6 × 2 = 12 triangles.
    auto* m = new aiMesh();
    m->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    m->mNumVertices = 24;
    m->mVertices = new aiVector3D[24];
    m->mNormals = new aiVector3D[24];
    m->mTextureCoords[0] = new aiVector3D[24];
    m->mNumUVComponents[0] = 2;
    m->mNumFaces = 12;
    m->mFaces = new aiFace[12];
    // For each face: normal axis and sign; corners ordered counter-clockwise.
    for (int f = 0; f < 6; ++f) {
        // Faces come in pairs per axis, negative first. For f = 1: axis x, sign +, u = y, v = z.
        const int axis = f / 2;
        const float sign = f % 2 ? 1.0f : -1.0f;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int c = 0; c < 4; ++c) {
            float p[3];
            p[axis] = sign > 0 ? hi[axis] : lo[axis];
            // Swap the in-plane direction on negative faces so all wind outwards.
            const float a = uv[c][0], b = sign > 0 ? uv[c][1] : 1 - uv[c][1];
            // a and b are 0 or 1 and pick lo or hi. On face 1, corner 2 (uv 1,1) becomes (hi.x,
            // hi.y, hi.z).
            p[u] = a ? hi[u] : lo[u];
            p[v] = b ? hi[v] : lo[v];
            m->mVertices[4 * f + c] = aiVector3D(p[0], p[1], p[2]);
            aiVector3D n(0, 0, 0);
            n[axis] = sign;
            m->mNormals[4 * f + c] = n;
            m->mTextureCoords[0][4 * f + c] = aiVector3D(uv[c][0], uv[c][1], 0);
        }
        const unsigned base = 4 * f;
        m->mFaces[2 * f].mNumIndices = 3;
        // Each quad splits into triangles (0,1,2) and (0,2,3), which keeps the corners' winding.
        m->mFaces[2 * f].mIndices = new unsigned[3]{base, base + 1, base + 2};
        m->mFaces[2 * f + 1].mNumIndices = 3;
        m->mFaces[2 * f + 1].mIndices = new unsigned[3]{base, base + 2, base + 3};
    }
    return m;
}

// Sets only the parent link; the caller fills the child arrays and counts.
aiNode* Node(const char* name, aiNode* parent) {
    auto* n = new aiNode(name);
    n->mParent = parent;
    return n;
}

std::unique_ptr<aiScene> Scene(const std::string& texture) {
    auto scene = std::make_unique<aiScene>();
    scene->mNumMeshes = 2;
    // The body box spans (-1,0,1)..(1,2,3), and the wheel is a unit cube centred on its node.
    scene->mMeshes = new aiMesh*[2]{Box({-1, 0, 1}, {1, 2, 3}), Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f})};
    scene->mMeshes[0]->mName = aiString("bodymesh");
    scene->mMeshes[1]->mName = aiString("wheelmesh");
    scene->mMeshes[1]->mMaterialIndex = 1;

    scene->mNumMaterials = 2;
    scene->mMaterials = new aiMaterial*[2];
    for (int i = 0; i < 2; ++i) {
        auto* material = scene->mMaterials[i] = new aiMaterial();
        // Material 0 is "brick", reddish, with the diffuse texture path. Material 1 is "rubber",
        // dark grey, without a texture.
        const aiString name(i ? "rubber" : "brick");
        material->AddProperty(&name, AI_MATKEY_NAME);
        const aiColor3D diffuse = i ? aiColor3D(0.1f, 0.1f, 0.1f) : aiColor3D(0.8f, 0.2f, 0.1f);
        material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
        if (i == 0) {
            const aiString file(texture);
            material->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
        }
    }

    aiNode* root = scene->mRootNode = Node("root", nullptr);
    aiNode* body = Node("body", root);
    // aiMatrix4x4 takes rows, so the last column moves the body by (1,2,3) from the root.
    body->mTransformation = aiMatrix4x4(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1);
    body->mNumMeshes = 1;
    body->mMeshes = new unsigned[1]{0};
    aiNode* wheel = Node("wheel", body);
    wheel->mNumMeshes = 1;
    wheel->mMeshes = new unsigned[1]{1};
    root->mNumChildren = 1;
    root->mChildren = new aiNode*[1]{body};
    body->mNumChildren = 1;
    body->mChildren = new aiNode*[1]{wheel};

    // "turn" lasts 10 ticks at 25 per second. The wheel moves to z = 4 and turns to (h,0,h,0), a
    // quarter turn about y since h = cos 45°. Scale stays 1.
    auto* anim = new aiAnimation();
    anim->mName = aiString("turn");
    anim->mDuration = 10;
    anim->mTicksPerSecond = 25;
    anim->mNumChannels = 1;
    anim->mChannels = new aiNodeAnim*[1];
    auto* channel = anim->mChannels[0] = new aiNodeAnim();
    channel->mNodeName = aiString("wheel");
    channel->mNumPositionKeys = 2;
    channel->mPositionKeys = new aiVectorKey[2]{aiVectorKey(0, {0, 0, 0}), aiVectorKey(10, {0, 0, 4})};
    channel->mNumRotationKeys = 2;
    const float h = std::sqrt(0.5f);
    channel->mRotationKeys = new aiQuatKey[2]{aiQuatKey(0, aiQuaternion(1, 0, 0, 0)), aiQuatKey(10, aiQuaternion(h, 0, h, 0))};
    channel->mNumScalingKeys = 2;
    channel->mScalingKeys = new aiVectorKey[2]{aiVectorKey(0, {1, 1, 1}), aiVectorKey(10, {1, 1, 1})};
    scene->mNumAnimations = 1;
    scene->mAnimations = new aiAnimation*[1]{anim};
    return scene;
}

// Little-endian writers for the hand-made files.
struct Out {
    std::vector<uint8_t> b;
    // Writes the low byte first. Name pads with zeros up to n bytes and cuts longer strings,
    // giving fixed-width fields.
    void I32(int32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); }
    void I16(int16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); }
    void F32(float f) { int32_t v; std::memcpy(&v, &f, 4); I32(v); }
    void U8(uint8_t v) { b.push_back(v); }
    void Name(const char* s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) b.push_back(i < std::strlen(s) ? static_cast<uint8_t>(s[i]) : 0);
    }
    // Overwrites 4 bytes already pushed, in the same byte order as I32.
    void Put32At(std::size_t at, int32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i)); }
};

// A tetrahedron with 10-unit edges along each axis, shared by the MD2, MD3 and MDL writers.
constexpr int kTetraVertices[4][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
constexpr int kTetraTriangles[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

}  // namespace

const std::vector<ModelFormat>& SceneFormats() {
    // Built once on first call. The second string is the Assimp exporter id passed to
    // Exporter::Export; the 3DS row gives false where it loses mesh places.
    static const std::vector<ModelFormat> formats = {
        {"x", "x", true, true, true, false},
        {"obj", "obj", false, true, true, false},
        {"3ds", "3ds", true, false, true, false},   // mesh places are lost on the way through 3DS
        {"gltf", "gltf2", true, true, true, true},
        {"glb", "glb2", true, true, true, true},
        {"dae", "collada", true, true, true, true},
        {"ply", "ply", false, true, false, false},
        {"stl", "stl", false, true, false, false},
    };
    return formats;
}

bool WriteScene(const ModelFormat& format, const std::string& path, const std::string& texture) {
    const auto scene = Scene(texture);
    Assimp::Exporter exporter;
    // The scene stays owned by the unique_ptr while the exporter writes it, and success is only
    // AI_SUCCESS.
    return exporter.Export(scene.get(), format.exporter, path) == AI_SUCCESS;
}

// The bone "wheel" takes full weight on the body vertices with z == 3, which compares exactly
// because the box stores 3 itself. That is the +z face (4) plus 2 per side face (8), so 12
// vertices.
bool WriteSkinnedScene(const ModelFormat& format, const std::string& path) {
    const auto scene = Scene("textures/brick.png");
    aiMesh* body = scene->mMeshes[0];
    std::vector<aiVertexWeight> weights;
    for (unsigned v = 0; v < body->mNumVertices; ++v)
        if (body->mVertices[v].z == 3) weights.emplace_back(v, 1.0f);
    auto* bone = new aiBone();
    bone->mName = aiString("wheel");
    // The offset moves by (-1,-2,-3), the inverse of the body node's translation.
    bone->mOffsetMatrix = aiMatrix4x4(1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1);
    bone->mNumWeights = static_cast<unsigned>(weights.size());
    bone->mWeights = new aiVertexWeight[weights.size()];
    std::copy(weights.begin(), weights.end(), bone->mWeights);
    body->mNumBones = 1;
    body->mBones = new aiBone*[1]{bone};
    Assimp::Exporter exporter;
    return exporter.Export(scene.get(), format.exporter, path) == AI_SUCCESS;
}

// MD2: header of 17 ints, one skin name, texture coordinates, triangles and
// two frames of 4 packed vertices (scale and translate, then bytes).
std::vector<uint8_t> Md2Bytes() {
    Out o;
    const int verts = 4, tris = 4, st = 4, frames = 2, frameSize = 40 + 4 * verts;
    // Header 68 bytes (magic + 16 ints), skin name 64, texture coordinates 4 each, triangles 12
    // each, frames 40 + 16 bytes. This gives st 132, tris 148, frames 196, GL 308 and end 316.
    const int ofsSkins = 68, ofsSt = ofsSkins + 64, ofsTris = ofsSt + 4 * st, ofsFrames = ofsTris + 12 * tris,
              ofsGl = ofsFrames + frames * frameSize, ofsEnd = ofsGl + 8;
    o.Name("IDP2", 4);
    // The GL command list: one 0 (the end) and 4 bytes of padding, as the reader wants each part
    // to end before the file does.
    for (int v : {8, 64, 64, frameSize, 1, verts, st, tris, 1, frames, ofsSkins, ofsSt, ofsTris, ofsFrames, ofsGl, ofsEnd})
        o.I32(v);
    o.Name("skin.pcx", 64);
    // Texture coordinates in texels: s = 16i, t = 8i.
    for (int i = 0; i < st; ++i) o.I16(static_cast<int16_t>(i * 16)), o.I16(static_cast<int16_t>(i * 8));
    for (const auto& t : kTetraTriangles) {
        // Vertex indices, then the same numbers again as texture coordinate indices.
        for (int v : t) o.I16(static_cast<int16_t>(v));
        for (int v : t) o.I16(static_cast<int16_t>(v));
    }
    for (int f = 0; f < frames; ++f) {
        // Frame 2 has scale 2 over the same packed bytes, so its decoded corners lie twice as far
        // out.
        const float scale = f ? 2.0f : 1.0f;
        for (int i = 0; i < 3; ++i) o.F32(scale);
        for (int i = 0; i < 3; ++i) o.F32(0);
        o.Name(f ? "stand2" : "stand1", 16);
        for (const auto& v : kTetraVertices) {
            for (int c : v) o.U8(static_cast<uint8_t>(c));
            // Normal index 0 after each packed corner.
            o.U8(0);
        }
    }
    o.I32(0);
    o.I32(0);
    return o.b;
}

// MD3: header, two frames, no tags, one surface with one shader, triangles,
// texture coordinates and 2 x 4 vertices (shorts in 1/64 units, normal).
std::vector<uint8_t> Md3Bytes() {
    Out o;
    const int frames = 2, verts = 4, tris = 4;
    // Header 108 bytes, frames 56 each, so surfaces start at 220. Inside the surface: shader 108,
    // tris 176, st 224, xyz 256, end 320; the file ends at 540.
    const int ofsFrames = 108, ofsSurfaces = ofsFrames + 56 * frames;
    const int surfaceHeader = 108, ofsShaders = surfaceHeader, ofsTris = ofsShaders + 68, ofsSt = ofsTris + 12 * tris,
              ofsXyz = ofsSt + 8 * verts, surfaceEnd = ofsXyz + 8 * verts * frames;
    const int ofsEnd = ofsSurfaces + surfaceEnd;
    o.Name("IDP3", 4);
    o.I32(15);
    o.Name("tetra", 64);
    // Flags, frames, tags 0, surfaces 1, skins 0, then offsets. The tag offset equals the surface
    // offset because there are no tags.
    for (int v : {0, frames, 0, 1, 0, ofsFrames, ofsSurfaces, ofsSurfaces, ofsEnd}) o.I32(v);
    for (int f = 0; f < frames; ++f) {
        const float s = f ? 2.0f : 1.0f;
        // Per frame: bounds min and max, origin, and radius 20 × s.
        for (float v : {0.0f, 0.0f, 0.0f, 10 * s, 10 * s, 10 * s, 0.0f, 0.0f, 0.0f, 20 * s}) o.F32(v);
        o.Name(f ? "frame2" : "frame1", 16);
    }
    o.Name("IDP3", 4);
    o.Name("surface", 64);
    // Surface flags, frames, 1 shader, vertex and triangle counts, then the offsets relative to
    // the surface start.
    for (int v : {0, frames, 1, verts, tris, ofsTris, ofsShaders, ofsSt, ofsXyz, surfaceEnd}) o.I32(v);
    o.Name("skin.tga", 64);
    o.I32(0);
    for (const auto& t : kTetraTriangles)
        for (int v : t) o.I32(v);
    for (int i = 0; i < verts; ++i) o.F32(i * 0.25f), o.F32(i * 0.125f);
    for (int f = 0; f < frames; ++f)
        for (const auto& v : kTetraVertices) {
            // Coordinates are stored × 64, so 10 becomes 640 in frame 1 and 1280 in frame 2; then
            // a zero normal.
            for (int c : v) o.I16(static_cast<int16_t>(c * 64 * (f ? 2 : 1)));
            o.I16(0);
        }
    return o.b;
}

// MDL (the first of the formats by that name): header, one 8 x 8 skin,
// texture coordinates, triangles and two simple frames of packed vertices
// (the header's scale applies to all frames, so the second frame's bytes
// are doubled).
std::vector<uint8_t> MdlBytes() {
    Out o;
    const int verts = 4, tris = 4, frames = 2, skin = 8;
    o.Name("IDPO", 4);
    o.I32(6);
    // Scale 1, translation 0, radius 20 and eye position 0; then skin count and size, vertices,
    // triangles, frames, and two zero fields.
    for (float v : {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 20.0f, 0.0f, 0.0f, 0.0f}) o.F32(v);
    for (int v : {1, skin, skin, verts, tris, frames, 0, 0}) o.I32(v);
    o.F32(10);
    // 0 marks a single skin followed by its 64 palette bytes.
    o.I32(0);
    for (int i = 0; i < skin * skin; ++i) o.U8(static_cast<uint8_t>(i));
    // Per vertex: seam flag 0, s = 2i, t = i.
    for (int i = 0; i < verts; ++i) o.I32(0), o.I32(i * 2), o.I32(i);
    for (const auto& t : kTetraTriangles) {
        // Each triangle starts with a front-facing flag 1.
        o.I32(1);
        for (int v : t) o.I32(v);
    }
    for (int f = 0; f < frames; ++f) {
        const int scale = f ? 2 : 1;
        o.I32(0);
        // A simple frame of type 0 with packed bounds: min (0,0,0) and max 10 × scale, each
        // followed by a normal byte.
        for (int v : {0, 0, 0, 0, 10 * scale, 10 * scale, 10 * scale, 0}) o.U8(static_cast<uint8_t>(v));
        o.Name(f ? "frame2" : "frame1", 16);
        for (const auto& v : kTetraVertices) {
            for (int c : v) o.U8(static_cast<uint8_t>(c * scale));
            o.U8(0);
        }
    }
    return o.b;
}

}  // namespace orvel::test
