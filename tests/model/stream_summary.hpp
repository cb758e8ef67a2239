// Test helper: what an object stream holds, read with the chunk reader —
// frames (name, matrix, mesh counts and format, texture, world-space bounds)
// and the animation set (name, length, keys per driven frame). Strict: any
// chunk that runs past its list, or a list without its end, fails the read.
#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/chunk_stream.hpp"
#include "common/object_stream_codes.hpp"

namespace orvel::test {

// One frame of the stream. parent indexes StreamSummary::frames, and -1 marks the root. The mesh
// fields stay at their defaults unless a mesh chunk is read.
struct FrameSummary {
    std::string name;
    int parent = -1;
    std::array<float, 16> matrix{};   // row-vector form, relative to the parent
    bool hasMesh = false;
    uint32_t fvf = 0, vertexSize = 0, vertexCount = 0, indexCount = 0;
    bool hasIndexChunk = false, hasDeclarationChunk = false;
    std::vector<std::string> textures;
    // vertices index the frame's vertex list and weights run parallel to them. offset is 16 floats
    // in row-vector form.
    struct Bone { std::string name; std::vector<int32_t> vertices; std::vector<float> weights; std::array<float, 16> offset{}; };
    std::vector<Bone> bones;
    float diffuse[4] = {};
    // The first 12 bytes of each vertex, read as three floats. Bounds multiplies them by World to
    // place them.
    std::vector<float> positions;      // x, y, z per vertex, frame-local
};

struct ChannelSummary {
    // Each key is (tick, value). Scale keys use the same three-float form as position keys.
    std::vector<std::pair<int, std::array<float, 3>>> positions, scales;
    std::vector<std::pair<int, std::array<float, 4>>> rotations;   // w, x, y, z
};

// ok is set only when the whole stream has been read to its end. Any failure leaves whatever was
// read so far. channels is keyed by the animated frame's name, and a repeated name keeps the last
// channel read.
struct StreamSummary {
    bool ok = false;
    std::vector<FrameSummary> frames;
    bool hasAnimation = false;
    std::string animationName;
    int animationLength = 0;
    std::map<std::string, ChannelSummary> channels;

    // A linear search that returns the first frame with the name, or nullptr.
    const FrameSummary* Frame(const std::string& name) const {
        for (const auto& f : frames)
            if (f.name == name) return &f;
        return nullptr;
    }
    int Triangles() const {
        int n = 0;
        // Only meshes with an index chunk count, at indexCount / 3 each; for example, 72 indices
        // give 24.
        for (const auto& f : frames) n += f.hasIndexChunk ? f.indexCount / 3 : 0;
        return n;
    }
    // The frame's matrix times its parents' (row vectors: local first).
    std::array<float, 16> World(int frame) const {
        std::array<float, 16> m = frames[frame].matrix;
        // Walks up the parent chain, multiplying on the right each time, so the result is local *
        // parent * grandparent. For example, "wheel" (identity) under "body" (translation (1, 2,
        // -3) in this convention) ends with (1, 2, -3) in elements 12 to 14.
        for (int p = frames[frame].parent; p >= 0; p = frames[p].parent) {
            std::array<float, 16> r{};
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    for (int k = 0; k < 4; ++k) r[4 * i + j] += m[4 * i + k] * frames[p].matrix[4 * k + j];
            m = r;
        }
        return m;
    }
    // World-space box of the frames whose name passes `keep` (min xyz, max xyz).
    template <typename Keep>
    std::array<float, 6> Bounds(Keep keep) const {
        // The box starts inverted, so the first point sets both its min and its max. If no frame
        // passes `keep`, or none has positions, the box stays at FLT_MAX / -FLT_MAX.
        std::array<float, 6> b = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (int f = 0; f < static_cast<int>(frames.size()); ++f) {
            if (!keep(frames[f].name)) continue;
            const auto w = World(f);
            const auto& p = frames[f].positions;
            for (std::size_t v = 0; v + 2 < p.size(); v += 3)
                for (int c = 0; c < 3; ++c) {
                    // A row vector times the matrix: coordinate c is x*w[c] + y*w[4+c] + z*w[8+c]
                    // + w[12+c]. For example, (1, 0, 0) under a translation (1, 2, -3) gives (2,
                    // 2, -3).
                    const float x = p[v] * w[c] + p[v + 1] * w[4 + c] + p[v + 2] * w[8 + c] + w[12 + c];
                    b[c] = std::min(b[c], x);
                    b[3 + c] = std::max(b[3 + c], x);
                }
        }
        return b;
    }
    std::array<float, 6> Bounds() const { return Bounds([](const std::string&) { return true; }); }
};

namespace summary_detail {

inline bool ReadList(ChunkReader& r, StreamSummary& s, int frame);

// Takes the reader by value and reads (code, size) headers until an end header with code 0. Any
// header or chunk that runs past the mesh chunk fails the read.
inline bool ReadMesh(ChunkReader r, FrameSummary& f) {
    f.hasMesh = true;
    for (;;) {
        const int32_t code = r.Int(), size = r.Int();
        if (!r.Ok()) return false;
        if (code == 0) return true;
        // The declaration chunk is passed over by a fixed kDeclarationBytes, whatever its size
        // field says.
        if (code == ovx::kMeshDeclaration) {
            f.hasDeclarationChunk = true;
            if (!r.Skip(ovx::kDeclarationBytes)) return false;
            continue;
        }
        if (size < 0 || static_cast<std::size_t>(size) > r.Left()) return false;
        ChunkReader c(r.Take(size), size);
        switch (code) {
            case ovx::kMeshFvf: f.fvf = c.Int(); break;
            case ovx::kMeshVertexSize: f.vertexSize = c.Int(); break;
            case ovx::kMeshVertexCount: f.vertexCount = c.Int(); break;
            case ovx::kMeshIndexCount: f.indexCount = c.Int(); break;
            case ovx::kMeshIndices: f.hasIndexChunk = true; break;
            case ovx::kMeshMaterial: c.Floats(f.diffuse, 4); break;
            case ovx::kMeshVertices:
                // This relies on the vertex size and count chunks coming first. The chunk must be
                // exactly count * size bytes; for example, 24 vertices of 32 bytes make 768.
                if (f.vertexSize < 12 || size != int32_t(f.vertexCount * f.vertexSize)) return false;
                for (uint32_t v = 0; v < f.vertexCount; ++v) {
                    float p[3];
                    std::memcpy(p, c.Take(f.vertexSize), 12);
                    f.positions.insert(f.positions.end(), p, p + 3);
                }
                break;
            // One record is opened before the loop, and each end header opens the next. The record
            // opened by the last end header is empty and is dropped below. The loop runs while
            // more than a header's 8 bytes remain.
            case ovx::kMeshBones:
                // Bone records, each a list of chunks closed by an end header.
                f.bones.emplace_back();
                while (c.Left() > 8) {
                    const int32_t bc = c.Int(), bs = c.Int();
                    if (!c.Ok() || bs < 0 || static_cast<std::size_t>(bs) > c.Left()) return false;
                    ChunkReader b(c.Take(bs), bs);
                    FrameSummary::Bone& bone = f.bones.back();
                    if (bc == 0) f.bones.emplace_back();
                    else if (bc == ovx::kBoneName) bone.name = b.String();
                    else if (bc == ovx::kBoneVertices) bone.vertices.resize(bs / 4), b.Read(bone.vertices.data(), bs);
                    else if (bc == ovx::kBoneWeights) bone.weights.resize(bs / 4), b.Read(bone.weights.data(), bs);
                    else if (bc == ovx::kBoneOffset) b.Floats(bone.offset.data(), 16);
                }
                f.bones.pop_back();   // opened by the last end header
                break;
            case ovx::kMeshTextures:
                // Texture records, each a list of chunks closed by an end header.
                while (c.Left() > 8) {
                    // Only name chunks are kept. Other chunks, including end headers of size 0,
                    // are skipped by their size.
                    const int32_t tc = c.Int(), ts = c.Int();
                    if (!c.Ok() || ts < 0) return false;
                    if (tc == ovx::kTextureName) {
                        ChunkReader name(c.Take(ts), ts);
                        f.textures.push_back(name.String());
                    } else if (!c.Skip(ts)) return false;
                }
                break;
            default: break;
        }
        // Fails when a value read from the chunk needed more bytes than it held, such as an Int
        // from a 2-byte chunk.
        if (!c.Ok()) return false;
    }
}

// Fills s.frames[frame] from one frame's chunk list. Child and sibling chunks each append a new
// frame and read its list recursively from inside the chunk.
inline bool ReadList(ChunkReader& r, StreamSummary& s, int frame) {
    for (;;) {
        const int32_t code = r.Int(), size = r.Int();
        if (!r.Ok() || size < 0 || static_cast<std::size_t>(size) > r.Left()) return false;
        if (code == 0) return true;
        ChunkReader c(r.Take(size), size);
        // The reference is taken again on every chunk, because the push_back for a child or
        // sibling can move the vector.
        FrameSummary& f = s.frames[frame];
        switch (code) {
            case ovx::kFrameName: f.name = c.String(); break;
            case ovx::kFrameMatrix: c.Floats(f.matrix.data(), 16); break;
            case ovx::kFrameMesh:
                if (!ReadMesh(c, s.frames[frame])) return false;
                break;
            case ovx::kFrameChild:
            case ovx::kFrameSibling: {
                FrameSummary next;
                // A child's parent is this frame; a sibling shares this frame's parent. The nested
                // list must use up its chunk exactly.
                next.parent = code == ovx::kFrameChild ? frame : f.parent;
                s.frames.push_back(next);
                if (!ReadList(c, s, static_cast<int>(s.frames.size()) - 1) || !c.AtEnd()) return false;
                break;
            }
            default: break;
        }
        if (!c.Ok()) return false;
    }
}

// Reads one animation: the driven frame's name and its key chunks. The next animation sits nested
// in a kAnimNext chunk and is stored first, by recursion. This one is stored when its end header
// is reached.
inline bool ReadAnimation(ChunkReader& r, StreamSummary& s) {
    ChannelSummary channel;
    std::string name;
    for (;;) {
        const int32_t code = r.Int(), size = r.Int();
        if (!r.Ok() || size < 0 || static_cast<std::size_t>(size) > r.Left()) return false;
        if (code == 0) break;
        ChunkReader c(r.Take(size), size);
        // Each key is a tick followed by (bytes - 4) / 4 floats, of which only the first three are
        // kept.
        auto vectors = [&c](auto& keys, int bytes) {
            while (c.Left() >= static_cast<std::size_t>(bytes)) {
                const int t = c.Int();
                float v[7];
                c.Floats(v, (bytes - 4) / 4);
                std::array<float, 3> x = {v[0], v[1], v[2]};
                keys.emplace_back(t, x);
            }
        };
        switch (code) {
            case ovx::kAnimFrameName: name = c.String(); break;
            case ovx::kAnimPositionKeys: vectors(channel.positions, ovx::kPositionKeyBytes); break;
            case ovx::kAnimScaleKeys: vectors(channel.scales, ovx::kScaleKeyBytes); break;
            case ovx::kAnimRotationKeys:
                // Each key is a tick followed by four floats: w, x, y, z.
                while (c.Left() >= static_cast<std::size_t>(ovx::kRotationKeyBytes)) {
                    const int t = c.Int();
                    std::array<float, 4> q;
                    c.Floats(q.data(), 4);
                    channel.rotations.emplace_back(t, q);
                }
                break;
            case ovx::kAnimNext:
                if (!ReadAnimation(c, s)) return false;
                break;
            default: break;
        }
    }
    // The channel is stored even under an empty name, and it replaces any earlier channel of the
    // same name.
    s.channels[name] = channel;
    return true;
}

}  // namespace summary_detail

inline StreamSummary Summarise(const std::vector<uint8_t>& stream) {
    StreamSummary s;
    ChunkReader r(stream.data(), stream.size());
    // The magic is compared case-insensitively; a mismatch returns a summary with ok false and
    // nothing read.
    if (strcasecmp(r.String().c_str(), ovx::kMagic) != 0) return s;
    // The three ints after the magic are read past unchecked.
    r.Int(), r.Int(), r.Int();
    for (;;) {
        const int32_t code = r.Int(), size = r.Int();
        if (!r.Ok() || size < 0 || static_cast<std::size_t>(size) > r.Left()) return s;
        if (code == 0) break;
        ChunkReader c(r.Take(size), size);
        // Only the root frame and animation set chunks are read; other top-level chunks are passed
        // over by their size.
        if (code == ovx::kRootFrame) {
            s.frames.push_back({});
            if (!summary_detail::ReadList(c, s, 0) || !c.AtEnd()) return s;
        } else if (code == ovx::kAnimationSet) {
            s.hasAnimation = true;
            // The set's chunks (name, length and first animation) run until an end header, and the
            // set must use up its chunk exactly.
            for (;;) {
                const int32_t ac = c.Int(), as = c.Int();
                if (!c.Ok() || as < 0 || static_cast<std::size_t>(as) > c.Left()) return s;
                if (ac == 0) break;
                ChunkReader a(c.Take(as), as);
                if (ac == ovx::kSetName) s.animationName = a.String();
                else if (ac == ovx::kSetLength) s.animationLength = a.Int();
                else if (ac == ovx::kSetFirstAnimation && (!summary_detail::ReadAnimation(a, s) || !a.AtEnd())) return s;
            }
            if (!c.AtEnd()) return s;
        }
    }
    // Bytes left after the top-level end header leave ok false.
    s.ok = r.AtEnd();
    return s;
}

}  // namespace orvel::test
