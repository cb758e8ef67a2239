// Orvel 3D objects — the object stream (.ovx files): writer and reader.
//
// Stream: the string "MAGICOVX", the version and two zero ints, then the
// top-level chunks 1 (root frame), 2 (animation set), 406 (custom data) and
// the end header. A frame's list holds its name, matrix, mesh, first child,
// next sibling and the limb's offset, rotation and scale; a mesh's list its
// format, counts, data, bones, material, textures, multi-materials and
// drawing flags (codes in common/object_stream_codes.hpp).
//
// Frames nest through their child and sibling chunks, and animations through
// their "next" chunk, so a long sibling chain is a deep nesting: both the
// writer and the reader walk it with an explicit stack, never by recursion.
// The reader checks every count against the bytes left before it allocates,
// and a damaged stream yields no object at all.

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "basic3d/basic3d.hpp"
#include "common/chunk_stream.hpp"
#include "common/object_stream_codes.hpp"
#include "platform/system/regular_file.hpp"

namespace orvel::basic3d {

namespace {

// Meshes may carry frame lists whose frames carry meshes again; real files
// nest this once. Deeper nesting is taken as damage.
constexpr int kMaxMeshNesting = 8;

//------------------------------------------------------------------------------
// Writer
//------------------------------------------------------------------------------
void WriteMatrixChunk(ChunkWriter& w, int32_t code, const Matrix& m) { w.FloatsChunk(code, &m.m[0][0], 16); }
// Copies the three components into a plain array so FloatsChunk can write them as one chunk of
// three floats, the layout ReadVector reads back.
void WriteVectorChunk(ChunkWriter& w, int32_t code, const Vec3& v) {
    const float f[3] = {v.x, v.y, v.z};
    w.FloatsChunk(code, f, 3);
}

// Declared ahead because a mesh writes frame lists and a frame list writes meshes; the two call
// each other once per level of mesh nesting.
void WriteFrameList(ChunkWriter& w, const Frame& frame);

// Writes one mesh's chunks in a fixed order and closes them with an end header. ReadMesh accepts
// chunks in any order, but it needs the vertex size and count before the vertices, the index count
// before the indices, and each of the bone, texture and multi-material counts before its list.
// This order keeps those rules.
void WriteMesh(ChunkWriter& w, const Mesh& m) {
    w.IntChunk(ovx::kMeshFvf, static_cast<int32_t>(m.fvf));
    w.IntChunk(ovx::kMeshVertexSize, static_cast<int32_t>(m.vertexSize));
    w.IntChunk(ovx::kMeshVertexCount, static_cast<int32_t>(m.vertexCount));
    w.IntChunk(ovx::kMeshIndexCount, static_cast<int32_t>(m.indexCount));
    if (m.fvf == 0) {
        // The size field says 4; the declaration's 520 bytes follow it.
        w.Header(ovx::kMeshDeclaration, 4);
        // ReadMesh reads exactly declaration.size() bytes for this chunk and does not use its size
        // field, so writer and reader stay in step.
        w.Data(m.declaration.data(), m.declaration.size());
        w.EndContent();
    }
    // Only the count sits inside this chunk; the frame lists follow it directly, each closed by
    // its own end header, which is how ReadMesh reads them after the count.
    w.IntChunk(ovx::kMeshFrameList, static_cast<int32_t>(m.frameList.size()));
    for (const FramePtr& f : m.frameList) WriteFrameList(w, *f);
    // The size is the byte count, and ReadMesh requires it to equal vertexCount times vertexSize.
    // For example, 100 vertices of 32 bytes give 3200.
    w.Header(ovx::kMeshVertices, static_cast<int32_t>(m.vertices.size()));
    w.Data(m.vertices.data(), m.vertices.size());
    w.EndContent();
    // A mesh with no indices writes no index chunk. An indexed mesh writes its indices as 16-bit
    // values, so 36 indices make a 72-byte chunk, the size ReadMesh checks.
    if (m.indexCount) {
        w.Header(ovx::kMeshIndices, static_cast<int32_t>(m.indices.size() * 2));
        w.Data(m.indices.data(), m.indices.size() * 2);
        w.EndContent();
    }
    w.IntChunk(ovx::kMeshPrimitiveType, static_cast<int32_t>(m.primitiveType));
    w.IntChunk(ovx::kMeshDrawVertexCount, static_cast<int32_t>(m.drawVertexCount));
    w.IntChunk(ovx::kMeshDrawPrimitiveCount, static_cast<int32_t>(m.drawPrimitiveCount));

    // The count goes first because ReadMesh rejects a bones list that comes before any bone count.
    w.IntChunk(ovx::kMeshBoneCount, static_cast<int32_t>(m.bones.size()));
    std::size_t mark = w.Open(ovx::kMeshBones);
    // Each bone is a list closed by its own end header (the End below), and the whole bones list
    // closes with one more end header, which ReadBones expects after the last bone.
    for (const Bone& b : m.bones) {
        w.StringChunk(ovx::kBoneName, b.name);
        w.IntChunk(ovx::kBoneVertexCount, static_cast<int32_t>(b.vertices.size()));
        // A bone without vertices writes neither vertices nor weights. The reader sizes both from
        // the vertex count chunk, whose value must leave 8 bytes per vertex.
        if (!b.vertices.empty()) {
            // Four bytes per vertex index, so 5 indices make 20 bytes.
            w.Header(ovx::kBoneVertices, static_cast<int32_t>(b.vertices.size() * 4));
            w.Ints(b.vertices.data(), static_cast<int>(b.vertices.size()));
            w.EndContent();
            w.FloatsChunk(ovx::kBoneWeights, b.weights.data(), static_cast<int>(b.weights.size()));
        }
        WriteMatrixChunk(w, ovx::kBoneOffset, b.offset);
        w.End();
    }
    w.End();
    w.Close(mark);

    w.ByteChunk(ovx::kMeshMaterialFlag, m.materialFlag);
    // The material is 17 floats here and in each multi-material; ReadMesh and ReadMultiMaterials
    // read the same 17.
    w.FloatsChunk(ovx::kMeshMaterial, m.material.data(), 17);
    w.IntChunk(ovx::kMeshTextureCount, static_cast<int32_t>(m.textures.size()));
    mark = w.Open(ovx::kMeshTextures);
    for (const TextureRecord& t : m.textures) {
        w.StringChunk(ovx::kTextureName, t.name);
        // Writes the twelve values under consecutive codes starting at kTextureStage. ReadTextures
        // maps each code back by subtracting kTextureStage into an array in this same order, so
        // the two arrays must list the fields identically.
        const int32_t values[12] = {t.stage, t.colourOp, t.colourArg1, t.colourArg2, t.addressU, t.addressV,
                                    t.magFilter, t.minFilter, t.mipFilter, t.coordMode, t.settingA, t.settingB};
        // Value i goes out under code kTextureStage + i, so the coordMode value, at index 9, uses
        // kTextureStage + 9.
        for (int i = 0; i < 12; ++i) w.IntChunk(ovx::kTextureStage + i, values[i]);
        w.End();
    }
    w.End();
    w.Close(mark);

    w.ByteChunk(ovx::kMeshMultiMaterialOn, m.multiMaterialOn);
    w.IntChunk(ovx::kMeshMultiMaterialCount, static_cast<int32_t>(m.multiMaterials.size()));
    mark = w.Open(ovx::kMeshMultiMaterials);
    for (const MultiMaterial& mm : m.multiMaterials) {
        w.StringChunk(ovx::kMaterialTexture, mm.textureName);
        w.FloatsChunk(ovx::kMaterialValues, mm.material.data(), 17);
        w.IntChunk(ovx::kMaterialStart, mm.start);
        w.IntChunk(ovx::kMaterialVertexCount, mm.vertexCount);
        w.IntChunk(ovx::kMaterialPrimitiveCount, mm.primitiveCount);
        w.End();
    }
    w.End();
    w.Close(mark);

    // Written under kMeshWireframe + i, so the reader's separate cases for wireframe, light, cull,
    // fog, ambient and transparency must match those six consecutive codes in this order.
    const uint8_t flags[6] = {m.wireframe, m.light, m.cull, m.fog, m.ambient, m.transparency};
    for (int i = 0; i < 6; ++i) w.ByteChunk(ovx::kMeshWireframe + i, flags[i]);
    w.ByteChunk(ovx::kMeshGhost, m.ghost);
    w.IntChunk(ovx::kMeshGhostMode, m.ghostMode);
    w.ByteChunk(ovx::kMeshVisible, m.visible);
    w.ByteChunk(ovx::kMeshLocalMatrix, m.localMatrix);
    // No flag chunk is written for the effect. ReadMesh sets usesEffect when it meets this chunk,
    // so the chunk's presence carries the flag.
    if (m.usesEffect) w.StringChunk(ovx::kMeshEffect, m.effectFile);
    w.IntChunk(ovx::kMeshKeptValue, m.keptValue);
    w.ByteChunk(ovx::kMeshBiasOn, m.biasOn);
    w.FloatChunk(ovx::kMeshBiasSlope, m.biasSlope);
    w.FloatChunk(ovx::kMeshBias, m.bias);
    w.ByteChunk(ovx::kMeshZRead, m.zRead);
    w.ByteChunk(ovx::kMeshZWrite, m.zWrite);
    w.IntChunk(ovx::kMeshAlphaTest, m.alphaTestMode);
    // The end header that stops ReadMesh's chunk loop; MeshIsSound runs only after it is read.
    w.End();
}

// One frame's list with its children and siblings nested in it, walked with
// a stack: stage 0 writes the frame's own chunks and opens its child, stage 1
// opens its sibling, stage 2 writes the limb values and the end header.
void WriteFrameList(ChunkWriter& w, const Frame& frame) {
    // One pending frame: which of the three steps it is at, and the mark of the child or sibling
    // chunk it opened, closed again when that frame is popped.
    struct Item {
        const Frame* frame;
        int stage;
        std::size_t mark;   // the nested chunk this frame has open
    };
    // Only the starting frame is pushed; its child and sibling chains are reached through the
    // stack, so stack depth, not call depth, grows with a long chain.
    std::vector<Item> stack{{&frame, 0, 0}};
    while (!stack.empty()) {
        // Taken fresh each turn because push_back may move the vector's items. `it` must not be
        // used after a push in the same turn.
        Item& it = stack.back();
        const Frame& f = *it.frame;
        if (it.stage == 0) {
            w.StringChunk(ovx::kFrameName, f.name);
            WriteMatrixChunk(w, ovx::kFrameMatrix, f.transform);
            // The mesh sits inside this frame's mesh chunk. A mesh's own frame lists call back
            // into WriteFrameList, which is the one place this writer recurses.
            if (f.mesh) {
                const std::size_t mark = w.Open(ovx::kFrameMesh);
                WriteMesh(w, *f.mesh);
                w.Close(mark);
                w.EndContent();
            }
            // The stage is advanced before the child is pushed, so when the child's subtree is
            // finished this frame resumes at the sibling step.
            it.stage = 1;
            if (f.child) {
                it.mark = w.Open(ovx::kFrameChild);
                stack.push_back({f.child.get(), 0, 0});
            }
        } else if (it.stage == 1) {
            it.stage = 2;
            if (f.sibling) {
                it.mark = w.Open(ovx::kFrameSibling);
                stack.push_back({f.sibling.get(), 0, 0});
            }
        } else {
            WriteVectorChunk(w, ovx::kFrameOffset, f.offset);
            WriteVectorChunk(w, ovx::kFrameRotation, f.rotation);
            WriteVectorChunk(w, ovx::kFrameScale, f.scale);
            // Trace for root R with child C, where C has sibling S. R opens its child chunk and
            // pushes C; C opens its sibling chunk and pushes S; S writes its limb values and end
            // header, is popped, and C's sibling chunk is closed. C then ends and R's child chunk
            // is closed.
            w.End();
            stack.pop_back();
            // Any frame still on the stack pushed the frame just popped right after opening a
            // chunk, so its mark is always the chunk to close here.
            if (!stack.empty()) {
                w.Close(stack.back().mark);
                w.EndContent();
            }
        }
    }
}

// Writes one animation's frame name, its four key tables and, when baked, its baked table. Every
// table's count chunk comes before its keys, which ReadKeys needs.
void WriteAnimation(ChunkWriter& w, const Animation& a) {
    w.StringChunk(ovx::kAnimFrameName, a.frameName);
    // Writes a count chunk, then the keys as four-byte words when there are any. A zero count
    // writes no key chunk, and the reader then leaves that table empty.
    auto keys = [&](int32_t countCode, int32_t keysCode, const void* data, std::size_t count, int bytes) {
        w.IntChunk(countCode, static_cast<int32_t>(count));
        if (!count) return;
        w.Header(keysCode, static_cast<int32_t>(count * static_cast<std::size_t>(bytes)));
        // Keys are ints and floats: four-byte numbers in both variants.
        const auto* p = static_cast<const uint8_t*>(data);
        for (std::size_t i = 0; i < count * static_cast<std::size_t>(bytes) / 4; ++i) {
            float f;
            std::memcpy(&f, p + i * 4, 4);
            // The first word of each key is written as an int, the rest as floats. For a 16-byte
            // key, i % 4 == 0 picks words 0, 4, 8 and so on as times, and the three words after
            // each are floats.
            if (i % static_cast<std::size_t>(bytes / 4) == 0) {
                int32_t time;
                std::memcpy(&time, p + i * 4, 4);
                w.Int(time);
            } else {
                w.Float(f);
            }
        }
        w.EndContent();
    };
    // ReadKeys copies raw bytes into these structs, sizeof(Key) at a time, so the struct sizes
    // must equal the stream's key sizes.
    static_assert(sizeof(PositionKey) == ovx::kPositionKeyBytes && sizeof(RotationKey) == ovx::kRotationKeyBytes &&
                  sizeof(MatrixKey) == ovx::kMatrixKeyBytes);
    keys(ovx::kAnimPositionCount, ovx::kAnimPositionKeys, a.positions.data(), a.positions.size(), ovx::kPositionKeyBytes);
    keys(ovx::kAnimRotationCount, ovx::kAnimRotationKeys, a.rotations.data(), a.rotations.size(), ovx::kRotationKeyBytes);
    keys(ovx::kAnimScaleCount, ovx::kAnimScaleKeys, a.scales.data(), a.scales.size(), ovx::kScaleKeyBytes);
    keys(ovx::kAnimMatrixCount, ovx::kAnimMatrixKeys, a.matrices.data(), a.matrices.size(), ovx::kMatrixKeyBytes);
    // Each baked item sits in its own chunk. The reader marks the animation as baked when it meets
    // kBakedStart, and it needs the frame count before the frames, and rows and columns before the
    // matrices.
    if (a.baked) {
        auto intItem = [&](int32_t code, int32_t value) {
            const std::size_t mark = w.Open(code);
            w.Int(value);
            w.Close(mark);
            w.EndContent();
        };
        intItem(ovx::kBakedStart, a.bakedStart);
        intItem(ovx::kBakedFrameCount, static_cast<int32_t>(a.bakedFrames.size()));
        std::size_t mark = w.Open(ovx::kBakedFrames);
        w.Ints(a.bakedFrames.data(), static_cast<int>(a.bakedFrames.size()));
        w.Close(mark);
        w.EndContent();
        // Rows and columns go before the matrices because the reader computes the expected matrix
        // chunk size from them. For example, 3 rows and 10 columns expect 30 matrices in 1920
        // bytes.
        intItem(ovx::kBakedRows, a.rows);
        intItem(ovx::kBakedColumns, a.columns);
        mark = w.Open(ovx::kBakedMatrices);
        // Each matrix is 16 floats, 64 bytes, the unit the reader checks against.
        for (const Matrix& m : a.bakedMatrices) w.Floats(&m.m[0][0], 16);
        w.Close(mark);
        w.EndContent();
    }
}

// Writes the set's name, length and animation chain, then the set's end header.
void WriteAnimationSet(ChunkWriter& w, const AnimationSet& set) {
    w.StringChunk(ovx::kSetName, set.name);
    w.IntChunk(ovx::kSetLength, set.length);
    if (!set.animations.empty()) {
        // The animations form a chain: each holds the next inside chunk 220.
        std::vector<std::size_t> marks;
        // Trace for three animations: open the first chunk, write A0, open next, write A1, open
        // next, write A2. End closes A2. Each pop then closes a next chunk and ends the animation
        // that holds it: first A1, then A0.
        const std::size_t first = w.Open(ovx::kSetFirstAnimation);
        for (std::size_t i = 0; i < set.animations.size(); ++i) {
            WriteAnimation(w, set.animations[i]);
            // Nothing from an animation may follow its next chunk. The reader assigns every chunk
            // to the newest animation, so anything written after this point would land on the
            // wrong one.
            if (i + 1 < set.animations.size()) marks.push_back(w.Open(ovx::kAnimNext));
        }
        w.End();
        while (!marks.empty()) {
            w.Close(marks.back());
            w.EndContent();
            marks.pop_back();
            // On the reading side, each of these end headers lowers ReadAnimationSet's depth.
            // Three animations give three ends, and depth goes from 3 to 0.
            w.End();
        }
        w.Close(first);
        w.EndContent();
    }
    w.End();
}

//------------------------------------------------------------------------------
// Reader
//------------------------------------------------------------------------------
struct Chunk {
    // The chunk's code from object_stream_codes.
    int32_t code;
    // The content size in bytes. It is used to skip unknown chunks and, for data chunks, checked
    // against the counts.
    int32_t size;
};

// Reads a code and size, and fails the reader on a negative size. Its result is false only when
// the reader has failed, so loops that stop at an end header must check Ok afterwards to tell a
// clean end from damage.
bool ReadHeader(ChunkReader& r, Chunk& c) {
    c.code = r.Int();
    c.size = r.Int();
    if (c.size < 0) r.Fail();
    return r.Ok();
}

void ReadMatrix(ChunkReader& r, Matrix& m) { r.Floats(&m.m[0][0], 16); }
void ReadVector(ChunkReader& r, Vec3& v) {
    float f[3];
    r.Floats(f, 3);
    v = {f[0], f[1], f[2]};
}

bool ReadFrameList(ChunkReader& r, Frame& frame, int nesting);

// Reads count bone lists and then the bones list's own end header. Returns false on any damage.
bool ReadBones(ChunkReader& r, Mesh& m, int32_t count) {
    // Each bone needs at least its end header: 8 bytes.
    if (!r.CanHold(count, 8)) return false;
    m.bones.resize(static_cast<std::size_t>(count));
    for (Bone& b : m.bones) {
        // -1 means no vertex count has been seen for this bone. Vertex or weight data before the
        // count is rejected, and n starts again for each bone.
        int32_t n = -1;
        for (Chunk c; ReadHeader(r, c) && c.code != ovx::kEnd;) {
            switch (c.code) {
                case ovx::kBoneName: b.name = r.String(); break;
                case ovx::kBoneVertexCount:
                    n = r.Int();
                    // For example, 1000 vertices need 8000 bytes still unread.
                    if (!r.CanHold(n, 8)) return false;   // an index and a weight each
                    break;
                case ovx::kBoneVertices:
                    if (n < 0) return false;
                    b.vertices.resize(static_cast<std::size_t>(n));
                    r.Read(b.vertices.data(), b.vertices.size() * 4);
                    break;
                case ovx::kBoneWeights:
                    if (n < 0) return false;
                    b.weights.resize(static_cast<std::size_t>(n));
                    r.Read(b.weights.data(), b.weights.size() * 4);
                    break;
                case ovx::kBoneOffset: ReadMatrix(r, b.offset); break;
                default: r.Skip(static_cast<std::size_t>(c.size)); break;
            }
        }
        if (!r.Ok()) return false;
        // Evens out a bone that carried only one of its two tables. Vertices without weights get
        // zero weights; weights without vertices are cut to none.
        if (b.weights.size() != b.vertices.size()) b.weights.resize(b.vertices.size(), 0.0f);
    }
    // The end header that closes the list of all bones, written by WriteMesh after the last bone.
    Chunk end;
    return ReadHeader(r, end) && end.code == ovx::kEnd;
}

// Reads count texture records, each closed by an end header, then the list's end header.
bool ReadTextures(ChunkReader& r, Mesh& m, int32_t count) {
    if (!r.CanHold(count, 8)) return false;
    m.textures.resize(static_cast<std::size_t>(count));
    for (TextureRecord& t : m.textures) {
        // Must follow the writer's values array order, since a code's offset from kTextureStage
        // selects the field.
        int32_t* values[12] = {&t.stage, &t.colourOp, &t.colourArg1, &t.colourArg2, &t.addressU, &t.addressV,
                               &t.magFilter, &t.minFilter, &t.mipFilter, &t.coordMode, &t.settingA, &t.settingB};
        for (Chunk c; ReadHeader(r, c) && c.code != ovx::kEnd;) {
            if (c.code == ovx::kTextureName) t.name = r.String();
            else if (c.code >= ovx::kTextureStage && c.code <= ovx::kTextureSettingB) *values[c.code - ovx::kTextureStage] = r.Int();
            else r.Skip(static_cast<std::size_t>(c.size));
        }
        if (!r.Ok()) return false;
    }
    Chunk end;
    return ReadHeader(r, end) && end.code == ovx::kEnd;
}

// Same scheme as the bones and textures: a count checked at 8 bytes per record, fields in any
// order inside each record, then the list's end header.
bool ReadMultiMaterials(ChunkReader& r, Mesh& m, int32_t count) {
    if (!r.CanHold(count, 8)) return false;
    m.multiMaterials.resize(static_cast<std::size_t>(count));
    for (MultiMaterial& mm : m.multiMaterials) {
        for (Chunk c; ReadHeader(r, c) && c.code != ovx::kEnd;) {
            switch (c.code) {
                case ovx::kMaterialTexture: mm.textureName = r.String(); break;
                case ovx::kMaterialValues: r.Floats(mm.material.data(), 17); break;
                case ovx::kMaterialStart: mm.start = r.Int(); break;
                case ovx::kMaterialVertexCount: mm.vertexCount = r.Int(); break;
                case ovx::kMaterialPrimitiveCount: mm.primitiveCount = r.Int(); break;
                default: r.Skip(static_cast<std::size_t>(c.size)); break;
            }
        }
        if (!r.Ok()) return false;
    }
    Chunk end;
    return ReadHeader(r, end) && end.code == ovx::kEnd;
}

// Consistency a drawing or animating library relies on: data sized by its
// counts, a stride that holds the format, indices inside the vertices.
bool MeshIsSound(Mesh& m) {
    // The vertices chunk is taken only when its size matches, so this also rejects a mesh with
    // vertices counted but no vertices chunk. For example, 100 vertices of 32 bytes must hold 3200
    // bytes.
    if (m.vertices.size() != static_cast<std::size_t>(m.vertexCount) * m.vertexSize) return false;
    // Likewise catches a nonzero index count without an index chunk.
    if (m.indices.size() != m.indexCount) return false;
    if (m.vertexCount > 0) {
        const VertexLayout layout = LayoutOf(m.fvf, m.declaration.data());
        // With a declaration (fvf 0), the stride may be smaller than vertexSize. With an fvf it
        // must equal vertexSize exactly.
        if (!layout.valid || static_cast<uint32_t>(layout.strideBytes) > m.vertexSize) return false;
        if (m.fvf != 0 && static_cast<uint32_t>(layout.strideBytes) != m.vertexSize) return false;
    }
    // Every 16-bit index must name an existing vertex: with 10 vertices, index 10 is rejected.
    for (uint16_t i : m.indices)
        if (i >= m.vertexCount) return false;
    // Bone vertex indices are signed ints, so negative values are rejected as well as values past
    // the last vertex.
    for (const Bone& b : m.bones)
        for (int32_t v : b.vertices)
            if (v < 0 || static_cast<uint32_t>(v) >= m.vertexCount) return false;
    return true;
}

// Reads a mesh's chunks until its end header. `nesting` is the number of mesh frame lists this
// mesh sits inside, and the have-flags and -1 counts record which counts have appeared so far.
bool ReadMesh(ChunkReader& r, Mesh& m, int nesting) {
    bool haveSize = false, haveCount = false, haveIndexCount = false;
    int32_t boneCount = -1, textureCount = -1, materialCount = -1;
    for (Chunk c; ReadHeader(r, c) && c.code != ovx::kEnd;) {
        switch (c.code) {
            case ovx::kMeshFvf: m.fvf = static_cast<uint32_t>(r.Int()); break;
            case ovx::kMeshVertexSize: {
                const int32_t size = r.Int();
                // Caps the vertex stride at 4096 bytes; the byte total is computed in 64 bits, so
                // count times size cannot overflow.
                if (size < 0 || size > 4096) return false;
                m.vertexSize = static_cast<uint32_t>(size);
                haveSize = true;
                break;
            }
            case ovx::kMeshVertexCount: {
                const int32_t count = r.Int();
                if (count < 0) return false;
                m.vertexCount = static_cast<uint32_t>(count);
                haveCount = true;
                break;
            }
            case ovx::kMeshIndexCount: {
                const int32_t count = r.Int();
                if (count < 0) return false;
                m.indexCount = static_cast<uint32_t>(count);
                haveIndexCount = true;
                break;
            }
            // Always reads the declaration's full size, matching the writer, which labels this
            // chunk as 4 bytes long.
            case ovx::kMeshDeclaration: r.Read(m.declaration.data(), m.declaration.size()); break;
            case ovx::kMeshFrameList: {
                const int32_t count = r.Int();
                // Any content past the count is skipped. The frames themselves follow the chunk,
                // not inside it.
                if (c.size > 4) r.Skip(static_cast<std::size_t>(c.size) - 4);
                // Each frame list costs at least its 8-byte end header, which bounds count.
                // Nesting past kMaxMeshNesting is refused.
                if (nesting >= kMaxMeshNesting || !r.CanHold(count, 8)) return false;
                for (int32_t i = 0; i < count; ++i) {
                    FramePtr f(new Frame);
                    // nesting + 1 reaches meshes inside these frames, so each level of mesh frame
                    // lists counts once toward the limit.
                    if (!ReadFrameList(r, *f, nesting + 1)) return false;
                    m.frameList.push_back(std::move(f));
                }
                break;
            }
            case ovx::kMeshVertices: {
                if (!haveSize || !haveCount) return false;
                const uint64_t bytes = static_cast<uint64_t>(m.vertexCount) * m.vertexSize;
                // The chunk size must equal vertexCount times vertexSize, and that many bytes must
                // remain.
                if (bytes != static_cast<uint64_t>(c.size) || !r.CanHold(static_cast<int64_t>(bytes), 1)) return false;
                // Take yields the bytes in place or null; they are copied into the mesh, which
                // does not keep the pointer.
                const uint8_t* data = r.Take(static_cast<std::size_t>(bytes));
                if (!data) return false;
                m.vertices.assign(data, data + bytes);
                break;
            }
            case ovx::kMeshIndices:
                if (!haveIndexCount) return false;
                // With no indices counted, any index content is skipped and the index list stays
                // empty, which MeshIsSound accepts.
                if (m.indexCount == 0) {
                    r.Skip(static_cast<std::size_t>(c.size));
                    break;
                }
                // The size must be exactly two bytes per index: 36 indices need 72.
                if (static_cast<uint64_t>(m.indexCount) * 2 != static_cast<uint64_t>(c.size) ||
                    !r.CanHold(m.indexCount, 2))
                    return false;
                m.indices.resize(m.indexCount);
                r.Read(m.indices.data(), m.indices.size() * 2);
                break;
            case ovx::kMeshPrimitiveType: m.primitiveType = static_cast<uint32_t>(r.Int()); break;
            case ovx::kMeshDrawVertexCount: m.drawVertexCount = static_cast<uint32_t>(r.Int()); break;
            case ovx::kMeshDrawPrimitiveCount: m.drawPrimitiveCount = static_cast<uint32_t>(r.Int()); break;
            case ovx::kMeshBoneCount: boneCount = r.Int(); break;
            case ovx::kMeshBones:
                if (boneCount < 0 || !ReadBones(r, m, boneCount)) return false;
                break;
            case ovx::kMeshMaterialFlag: m.materialFlag = r.Byte(); break;
            case ovx::kMeshMaterial: r.Floats(m.material.data(), 17); break;
            case ovx::kMeshTextureCount: textureCount = r.Int(); break;
            case ovx::kMeshTextures:
                if (textureCount < 0 || !ReadTextures(r, m, textureCount)) return false;
                break;
            case ovx::kMeshMultiMaterialOn: m.multiMaterialOn = r.Byte(); break;
            case ovx::kMeshMultiMaterialCount: materialCount = r.Int(); break;
            case ovx::kMeshMultiMaterials:
                if (materialCount < 0 || !ReadMultiMaterials(r, m, materialCount)) return false;
                break;
            case ovx::kMeshWireframe: m.wireframe = r.Byte(); break;
            case ovx::kMeshLight: m.light = r.Byte(); break;
            case ovx::kMeshCull: m.cull = r.Byte(); break;
            case ovx::kMeshFog: m.fog = r.Byte(); break;
            case ovx::kMeshAmbient: m.ambient = r.Byte(); break;
            case ovx::kMeshTransparency: m.transparency = r.Byte(); break;
            case ovx::kMeshGhost: m.ghost = r.Byte(); break;
            case ovx::kMeshGhostMode: m.ghostMode = r.Int(); break;
            case ovx::kMeshVisible: m.visible = r.Byte(); break;
            case ovx::kMeshLocalMatrix: m.localMatrix = r.Byte(); break;
            case ovx::kMeshEffect:
                m.effectFile = r.String();
                // usesEffect follows from this chunk's presence, as the writer writes the chunk
                // only when the flag is set.
                m.usesEffect = 1;
                break;
            case ovx::kMeshKeptValue: m.keptValue = r.Int(); break;
            case ovx::kMeshBiasOn: m.biasOn = r.Byte(); break;
            case ovx::kMeshBiasSlope: m.biasSlope = r.Float(); break;
            case ovx::kMeshBias: m.bias = r.Float(); break;
            case ovx::kMeshZRead: m.zRead = r.Byte(); break;
            case ovx::kMeshZWrite: m.zWrite = r.Byte(); break;
            case ovx::kMeshAlphaTest: m.alphaTestMode = r.Int(); break;
            // Unknown codes are skipped by their size field, so the reader passes over chunks it
            // does not handle.
            default: r.Skip(static_cast<std::size_t>(c.size)); break;
        }
        // Checked after each chunk so a failed read inside a case ends the mesh at once.
        if (!r.Ok()) return false;
    }
    return r.Ok() && MeshIsSound(m);
}

// A frame's list; children and siblings nest inside it and are read with a
// stack of the frames whose lists are open.
bool ReadFrameList(ChunkReader& r, Frame& frame, int nesting) {
    // The frames whose lists are open, innermost last. A child or sibling chunk pushes a new
    // frame, and that frame's end header pops it. Trace: root R's child chunk pushes C, C's
    // sibling chunk pushes S, S's end returns to C, C's end returns to R, and R's end empties the
    // stack.
    std::vector<Frame*> open{&frame};
    while (!open.empty()) {
        Frame& f = *open.back();
        Chunk c;
        if (!ReadHeader(r, c)) return false;
        switch (c.code) {
            case ovx::kEnd:
                // The limb's own placement stands in the file as three vectors.
                RebuildLimbMatrix(f);
                open.pop_back();
                break;
            case ovx::kFrameName: f.name = r.String(); break;
            case ovx::kFrameMatrix: ReadMatrix(r, f.transform); break;
            case ovx::kFrameMesh:
                f.mesh = std::make_unique<Mesh>();
                if (!ReadMesh(r, *f.mesh, nesting)) return false;
                break;
            case ovx::kFrameChild:
                // A second child chunk for the same frame is rejected, so a frame never gets a
                // second child list.
                if (f.child) return false;
                f.child = FramePtr(new Frame);
                f.child->parent = &f;
                open.push_back(f.child.get());
                break;
            case ovx::kFrameSibling:
                if (f.sibling) return false;
                f.sibling = FramePtr(new Frame);
                // A sibling has the same parent as the frame it follows, so every frame in a chain
                // points back to the chain's parent.
                f.sibling->parent = f.parent;
                open.push_back(f.sibling.get());
                break;
            case ovx::kFrameOffset: ReadVector(r, f.offset); break;
            case ovx::kFrameRotation: ReadVector(r, f.rotation); break;
            case ovx::kFrameScale: ReadVector(r, f.scale); break;
            // A child or sibling chunk's size is never used to skip; its content is read through
            // the stack, frame by frame.
            default: r.Skip(static_cast<std::size_t>(c.size)); break;
        }
        if (!r.Ok()) return false;
    }
    return true;
}

// Reads one key table into raw structs. The count must have been seen, must be non-negative and
// must fill the chunk exactly. For example, 10 keys of 16 bytes need a 160-byte chunk.
template <typename Key>
bool ReadKeys(ChunkReader& r, std::vector<Key>& keys, int32_t count, const Chunk& c) {
    if (count < 0 || static_cast<uint64_t>(count) * sizeof(Key) != static_cast<uint64_t>(c.size) ||
        !r.CanHold(count, sizeof(Key)))
        return false;
    keys.resize(static_cast<std::size_t>(count));
    return r.Read(keys.data(), keys.size() * sizeof(Key));
}

// Reads the set's chunks until its end header, then checks each baked table. Returns false on any
// damage.
bool ReadAnimationSet(ChunkReader& r, AnimationSet& set) {
    for (Chunk c; ReadHeader(r, c) && c.code != ovx::kEnd;) {
        if (c.code == ovx::kSetName) {
            set.name = r.String();
        } else if (c.code == ovx::kSetLength) {
            set.length = r.Int();
        } else if (c.code == ovx::kSetFirstAnimation) {
            // Animations nest through "next"; `depth` counts the open lists.
            int depth = 1;
            set.animations.emplace_back();
            // -1 marks a count not yet seen, so a key table that arrives before its count is
            // rejected.
            int32_t positions = -1, rotations = -1, scales = -1, matrices = -1, bakedCount = -1;
            while (depth > 0) {
                // Re-fetched each turn because emplace_back may move earlier animations. Every
                // chunk goes to the newest animation.
                Animation& a = set.animations.back();
                Chunk k;
                if (!ReadHeader(r, k)) return false;
                switch (k.code) {
                    case ovx::kEnd: --depth; break;
                    case ovx::kAnimFrameName: a.frameName = r.String(); break;
                    case ovx::kAnimPositionCount: positions = r.Int(); break;
                    case ovx::kAnimPositionKeys: if (!ReadKeys(r, a.positions, positions, k)) return false; break;
                    case ovx::kAnimRotationCount: rotations = r.Int(); break;
                    case ovx::kAnimRotationKeys: if (!ReadKeys(r, a.rotations, rotations, k)) return false; break;
                    case ovx::kAnimScaleCount: scales = r.Int(); break;
                    case ovx::kAnimScaleKeys: if (!ReadKeys(r, a.scales, scales, k)) return false; break;
                    case ovx::kAnimMatrixCount: matrices = r.Int(); break;
                    case ovx::kAnimMatrixKeys: if (!ReadKeys(r, a.matrices, matrices, k)) return false; break;
                    case ovx::kBakedStart:
                        // Only a start chunk marks an animation as baked, so baked data without
                        // one is kept but not checked below.
                        a.baked = true;
                        a.bakedStart = r.Int();
                        break;
                    case ovx::kBakedFrameCount: bakedCount = r.Int(); break;
                    case ovx::kBakedFrames:
                        if (bakedCount < 0 || static_cast<uint64_t>(bakedCount) * 4 != static_cast<uint64_t>(k.size) ||
                            !r.CanHold(bakedCount, 4))
                            return false;
                        a.bakedFrames.resize(static_cast<std::size_t>(bakedCount));
                        r.Read(a.bakedFrames.data(), a.bakedFrames.size() * 4);
                        break;
                    case ovx::kBakedRows: a.rows = r.Int(); break;
                    case ovx::kBakedColumns: a.columns = r.Int(); break;
                    case ovx::kBakedMatrices: {
                        const int64_t cells = static_cast<int64_t>(a.rows) * a.columns;
                        // Rows and columns must come before this chunk. For example, 2 rows and 5
                        // columns give 10 matrices, so the chunk must hold 640 bytes.
                        if (a.rows < 0 || a.columns < 0 || cells * 64 != k.size || !r.CanHold(cells, 64)) return false;
                        a.bakedMatrices.resize(static_cast<std::size_t>(cells));
                        r.Read(a.bakedMatrices.data(), a.bakedMatrices.size() * 64);
                        break;
                    }
                    case ovx::kAnimNext:
                        ++depth;
                        set.animations.emplace_back();
                        // The counts start over because they belong to the animation that has just
                        // begun.
                        positions = rotations = scales = matrices = bakedCount = -1;
                        break;
                    default: r.Skip(static_cast<std::size_t>(k.size)); break;
                }
                if (!r.Ok()) return false;
            }
        } else {
            r.Skip(static_cast<std::size_t>(c.size));
        }
        if (!r.Ok()) return false;
    }
    // A baked table holds rows x columns matrices, however its chunks came.
    for (const Animation& a : set.animations)
        if (a.baked && (a.rows < 0 || a.columns < 0 ||
                        static_cast<int64_t>(a.rows) * a.columns != static_cast<int64_t>(a.bakedMatrices.size())))
            return false;
    return r.Ok();
}

}  // namespace

// Writes the magic string, the version and two zero ints, then the root frame, the animation set
// and the custom data, each only when present, and the end header. LoadObjectFromBuffer returns
// null for a stream with no root frame.
std::vector<uint8_t> SaveObjectToBuffer(const Object& object, bool text) {
    ChunkWriter w(text);
    w.String(ovx::kMagic);
    w.Int(ovx::kVersion);
    w.Int(0);
    w.Int(0);
    if (object.root) {
        const std::size_t mark = w.Open(ovx::kRootFrame);
        WriteFrameList(w, *object.root);
        w.Close(mark);
        w.EndContent();
    }
    if (object.animation) {
        const std::size_t mark = w.Open(ovx::kAnimationSet);
        WriteAnimationSet(w, *object.animation);
        w.Close(mark);
        w.EndContent();
    }
    if (!object.customData.empty()) {
        // The size covers the four-byte count plus the bytes: 10 bytes of custom data give 14.
        w.Header(ovx::kCustomData, static_cast<int32_t>(4 + object.customData.size()));
        w.Int(static_cast<int32_t>(object.customData.size()));
        w.Data(object.customData.data(), object.customData.size());
        w.EndContent();
    }
    w.End();
    return std::move(w.Bytes());
}

// Returns a new Object the caller then owns, or null for a null buffer or any damaged stream.
// Everything built before a failure is freed by the unique_ptr.
Object* LoadObjectFromBuffer(const uint8_t* buffer, std::size_t size) {
    if (!buffer) return nullptr;
    ChunkReader r(buffer, size);
    const std::string magic = r.String();
    // The magic must be exactly 8 characters and is compared without regard to case.
    if (!r.Ok() || magic.size() != 8 || strncasecmp(magic.c_str(), ovx::kMagic, 8) != 0) return nullptr;
    // The version and the two ints after it are read but not checked.
    r.Int();
    r.Int();
    r.Int();
    if (!r.Ok()) return nullptr;
    auto object = std::make_unique<Object>();
    // The stream ends with its end header: a stream cut anywhere before it
    // is damaged, even where the cut falls between two parts.
    for (;;) {
        Chunk c;
        if (!ReadHeader(r, c)) return nullptr;
        if (c.code == ovx::kEnd) break;
        switch (c.code) {
            case ovx::kRootFrame:
                // A second root frame or animation set is treated as damage, not as a replacement.
                if (object->root) return nullptr;
                object->root = FramePtr(new Frame);
                if (!ReadFrameList(r, *object->root, 0)) return nullptr;
                break;
            case ovx::kAnimationSet:
                if (object->animation) return nullptr;
                object->animation = std::make_shared<AnimationSet>();
                if (!ReadAnimationSet(r, *object->animation)) return nullptr;
                break;
            case ovx::kCustomData: {
                const int32_t n = r.Int();
                // The custom data count must fit in the bytes left before the buffer grows.
                if (!r.CanHold(n, 1)) return nullptr;
                object->customData.resize(static_cast<std::size_t>(n));
                r.Read(object->customData.data(), object->customData.size());
                break;
            }
            default: r.Skip(static_cast<std::size_t>(c.size)); break;
        }
        if (!r.Ok()) return nullptr;
    }
    // A stream without a root frame yields no object, even when it is otherwise whole.
    if (!object->root) return nullptr;
    return object.release();
}

// False for a null name; otherwise the result of platform::ReadRegularFile.
bool ReadWholeFile(const char* name, std::vector<uint8_t>& bytes) {
    return name && platform::ReadRegularFile(name, bytes);
}

// Writes the bytes to a new file under `name`. Returns true only when every byte was written and
// the file closed without error.
bool WriteWholeFile(const char* name, const uint8_t* data, std::size_t size) {
    if (!name) return false;
    ::unlink(name);
    // The old name was unlinked first, so this creates a new file. Other links to the old file and
    // handles already open on it keep the old contents.
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    // fclose also flushes buffered data, so a late write error shows up here; the file must close
    // and every byte must have been written.
    return std::fclose(f) == 0 && written;
}

}  // namespace orvel::basic3d
