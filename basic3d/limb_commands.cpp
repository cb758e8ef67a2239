// Orvel 3D objects — limb commands, the mesh table's commands and the
// exchange of meshes with memory blocks.

#include <algorithm>
#include <cstring>

#include "basic3d/basic3d.hpp"
#include "image/image.hpp"
#include "memblock/memblock.hpp"
#include "platform/gfx/mesh_helpers.hpp"

#include <orvel/basic3d.hpp>

namespace orvel::basic3d {

void RebuildLimbMatrix(Frame& f) {
    // scale x rotation (x, y, z) x translation, as an object's own placement.
    const Matrix scale = maths::Scaling(f.scale.x, f.scale.y, f.scale.z);
    // Angles are stored in degrees and converted for each axis.
    const Matrix rotation = maths::Multiply(
        maths::Multiply(maths::RotationX(f.rotation.x * kDegreesToRadians), maths::RotationY(f.rotation.y * kDegreesToRadians)),
        maths::RotationZ(f.rotation.z * kDegreesToRadians));
    f.user = maths::Multiply(maths::Multiply(scale, rotation), maths::Translation(f.offset.x, f.offset.y, f.offset.z));
    f.matrixCurrent = 0;
}

// Expands a mesh's list, strip or fan into a flat triangle list of vertex numbers, reading through
// the index buffer when indexCount is nonzero; any other primitive type gives an empty list.
std::vector<uint32_t> TriangleIndices(const Mesh& m) {
    std::vector<uint32_t> out;
    const bool indexed = m.indexCount > 0;
    const uint32_t n = indexed ? m.indexCount : m.vertexCount;
    auto at = [&](uint32_t i) { return indexed ? static_cast<uint32_t>(m.indices[i]) : i; };
    switch (m.primitiveType) {
        case gfx::PT_TRIANGLELIST:
            // Leftover entries past a multiple of three are ignored: 7 entries give two triangles.
            for (uint32_t i = 0; i + 2 < n; i += 3) out.insert(out.end(), {at(i), at(i + 1), at(i + 2)});
            break;
        case gfx::PT_TRIANGLESTRIP:
            // Every second triangle of a strip turns the other way round.
            for (uint32_t i = 0; i + 2 < n; ++i) {
                // For entries 0 to 4 this gives (0,1,2), (2,1,3), (2,3,4); swapping the first two
                // on odd triangles keeps every triangle wound the same way.
                if (i & 1) out.insert(out.end(), {at(i + 1), at(i), at(i + 2)});
                else out.insert(out.end(), {at(i), at(i + 1), at(i + 2)});
            }
            break;
        case gfx::PT_TRIANGLEFAN:
            // A fan of 5 entries gives (0,1,2), (0,2,3), (0,3,4).
            for (uint32_t i = 1; i + 1 < n; ++i) out.insert(out.end(), {at(0), at(i), at(i + 1)});
            break;
        default: break;
    }
    return out;
}

namespace {

// The frame of a limb that passed its check (instances give their source's).
Frame* CheckedLimb(int object, int limb, bool acceptInstance = false) {
    if (!CheckObjectLimb(object, limb, acceptInstance)) return nullptr;
    return LimbFrame(*FindObject(object), limb);
}

template <typename Fn>
void ChangeLimb(int object, int limb, Fn fn) {
    // acceptInstance is false, so limb placement cannot be changed through an instance number.
    Frame* f = CheckedLimb(object, limb);
    if (!f) return;
    fn(*f);
    // After the change the user matrix is rebuilt and the whole object is marked reshaped.
    RebuildLimbMatrix(*f);
    MarkReshaped(*FindObject(object));
}

Frame* RefreshedLimb(int object, int limb) {
    Frame* f = CheckedLimb(object, limb, true);
    // The whole object is refreshed so the frame's combined matrix reflects current glue and
    // placement when the caller reads it.
    if (f) RefreshObject(*FindObject(object));
    return f;
}

// The mesh table's capacity rule: number + 5 when a number lies beyond it.
bool StoreMesh(int number, std::unique_ptr<Mesh> mesh) {
    // Example: number 7 in a table of 3 grows it to 12 entries, the new slots null.
    if (static_cast<std::size_t>(number) >= S.meshes.size()) S.meshes.resize(static_cast<std::size_t>(number) + 5, nullptr);
    // A mesh already under the number is deleted before the new one takes its slot; the result is
    // always true.
    delete S.meshes[static_cast<std::size_t>(number)];
    S.meshes[static_cast<std::size_t>(number)] = mesh.release();
    return true;
}

bool MeshNumberInRange(int mesh) {
    if (mesh < 1 || mesh > kMaxNumber) {
        core::SetError(kMeshNumberIllegal);
        return false;
    }
    return true;
}

// A mesh of one format holding every limb's triangles, moved by each limb's
// matrix relative to the object; null when there are no triangles or too
// many vertices for 16-bit indices.
std::unique_ptr<Mesh> MergedMesh(Object& o) {
    uint32_t fvf = 0;
    for (const Mesh* m : o.meshes)
        if (m->fvf && m->vertexCount) { fvf = m->fvf & ~static_cast<uint32_t>(gfx::FVF_POSITION_MASK); break; }
    // The format comes from the first mesh with vertices, its position bits replaced by plain XYZ;
    // if that has no valid layout a fixed fallback format is used.
    fvf |= gfx::FVF_XYZ;
    if (!LayoutOf(fvf).valid) fvf = 0x112;
    const VertexLayout layout = LayoutOf(fvf);
    auto merged = std::make_unique<Mesh>();
    if (!MakeMesh(*merged, fvf, 0, 0)) return nullptr;
    // Frame matrices relative to the object: placement left out.
    const Matrix world = o.world;
    // With world at identity each limb's combined matrix is relative to the object; the saved
    // world is restored on each later return.
    o.world = maths::Identity();
    UpdateCombinedMatrices(o);
    std::vector<uint8_t> converted;
    for (Frame* f : o.frames) {
        const Mesh* m = f->mesh.get();
        if (!m || !m->vertexCount || m->fvf == 0) continue;
        const std::vector<uint32_t> tris = TriangleIndices(*m);
        if (tris.empty()) continue;
        // Each limb is converted into the merged format in a scratch buffer; a limb whose
        // conversion fails is skipped.
        converted.assign(static_cast<std::size_t>(m->vertexCount) * static_cast<std::size_t>(layout.strideBytes), 0);
        if (gfx::ConvertVertices(m->vertices.data(), m->fvf, converted.data(), fvf, m->vertexCount) != gfx::kOk) continue;
        const uint32_t base = merged->vertexCount;
        // Indices are 16 bits: with 65,000 vertices merged, a limb of 600 more makes the whole
        // merge return null.
        if (base + m->vertexCount > 65535) {
            o.world = world;
            return nullptr;
        }
        for (uint32_t v = 0; v < m->vertexCount; ++v) {
            uint8_t* p = converted.data() + static_cast<std::size_t>(v) * static_cast<std::size_t>(layout.strideBytes);
            maths::Vec<3> pos;
            std::memcpy(pos.data(), p + layout.position * 4, 12);
            // Positions take the full matrix; normals use TransformNormal and are renormalised
            // because a scaled matrix changes their length.
            pos = maths::TransformCoord(pos, f->combined);
            std::memcpy(p + layout.position * 4, pos.data(), 12);
            if (layout.normal >= 0) {
                maths::Vec<3> n;
                std::memcpy(n.data(), p + layout.normal * 4, 12);
                n = maths::Normalize<3>(maths::TransformNormal(n, f->combined));
                std::memcpy(p + layout.normal * 4, n.data(), 12);
            }
        }
        merged->vertices.insert(merged->vertices.end(), converted.begin(), converted.end());
        merged->vertexCount += m->vertexCount;
        // Each limb's vertex numbers are offset by the vertices merged before it, so the second
        // limb's vertex 0 becomes base.
        for (uint32_t i : tris) merged->indices.push_back(static_cast<uint16_t>(base + i));
    }
    o.world = world;
    UpdateCombinedMatrices(o);
    if (merged->indices.empty()) return nullptr;
    merged->indexCount = static_cast<uint32_t>(merged->indices.size());
    merged->primitiveType = gfx::PT_TRIANGLELIST;
    merged->drawVertexCount = merged->vertexCount;
    // The result is an indexed triangle list, one primitive per three indices, or null when no
    // limb gave a triangle.
    merged->drawPrimitiveCount = merged->indexCount / 3;
    ComputeMeshBounds(*merged);
    return merged;
}

//------------------------------------------------------------------------------
// Memory blocks: FVF, vertex size, vertex count; an unindexed triangle list
//------------------------------------------------------------------------------
uint32_t GetMeshData(int mesh, bool get, memblock::ObjectData* data) {
    // get false frees the payload handed out by an earlier get.
    if (!get) {
        delete[] data->payload;
        data->payload = nullptr;
        return 0;
    }
    // A number outside the table or an empty slot returns kMeshMissing to the caller rather than
    // raising an error.
    if (mesh < 1 || static_cast<std::size_t>(mesh) >= S.meshes.size() || !S.meshes[static_cast<std::size_t>(mesh)])
        return kMeshMissing;
    const Mesh& m = *S.meshes[static_cast<std::size_t>(mesh)];
    const std::vector<uint32_t> tris = TriangleIndices(m);
    // Indexed meshes, strips and fans are expanded to one vertex per triangle corner; a plain
    // unindexed list is copied as is. Example: an indexed list of 4 vertices and 6 indices gives
    // count 6, two vertices repeated.
    const bool expand = m.indexCount > 0 || m.primitiveType != gfx::PT_TRIANGLELIST;
    const uint32_t count = expand ? static_cast<uint32_t>(tris.size()) : m.vertexCount;
    const std::size_t bytes = static_cast<std::size_t>(count) * m.vertexSize;
    data->header[0] = m.fvf;
    data->header[1] = m.vertexSize;
    data->header[2] = count;
    // At least one byte is allocated so an empty mesh still has a payload to free; payloadSize
    // stays 0 then.
    data->payload = new uint8_t[bytes ? bytes : 1];
    data->payloadSize = static_cast<uint32_t>(bytes);
    if (!expand) {
        if (bytes) std::memcpy(data->payload, m.vertices.data(), bytes);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(data->payload + static_cast<std::size_t>(i) * m.vertexSize,
                        m.vertices.data() + static_cast<std::size_t>(tris[i]) * m.vertexSize, m.vertexSize);
    }
    return 0;
}

// A triangle-list mesh from a block. A header whose vertex size is not the
// format's copies each vertex's leading bytes at the format's stride, so
// nothing is read or written past either buffer.
uint32_t MakeMeshFromData(int mesh, const memblock::ObjectData& data) {
    const uint32_t fvf = data.header[0], blockSize = data.header[1], count = data.header[2];
    auto m = std::make_unique<Mesh>();
    if (!MakeMesh(*m, fvf, count, 0)) return kMeshNotMade;
    // copy is the smaller stride: a 32-byte format fed 24-byte block vertices copies 24 bytes
    // each, leaving the rest as MakeMesh set them.
    const uint32_t size = m->vertexSize, copy = std::min(size, blockSize);
    // The product is taken in 64 bits so a large count times size cannot wrap past the check.
    if (static_cast<uint64_t>(blockSize) * count > data.payloadSize) return kMeshNotMade;
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(m->vertices.data() + static_cast<std::size_t>(i) * size,
                    data.payload + static_cast<std::size_t>(i) * blockSize, copy);
    m->primitiveType = gfx::PT_TRIANGLELIST;
    m->drawVertexCount = count;
    // count / 3 primitives; leftover vertices are not drawn. Any mesh under the number is then
    // replaced.
    m->drawPrimitiveCount = count / 3;
    ComputeMeshBounds(*m);
    StoreMesh(mesh, std::move(m));
    return 0;
}

}  // namespace

// The memblock module reaches mesh data only through this pair of functions.
extern const memblock::ObjectExchange kMemblockExchange = {&GetMeshData, &MakeMeshFromData};

}  // namespace orvel::basic3d

namespace orvel {

using namespace basic3d;

//------------------------------------------------------------------------------
// Limbs
//------------------------------------------------------------------------------
void OffsetLimb(int object, int limb, float x, float y, float z) {
    ChangeLimb(object, limb, [&](Frame& f) { f.offset = {x, y, z}; });
}
void RotateLimb(int object, int limb, float ax, float ay, float az) {
    ChangeLimb(object, limb, [&](Frame& f) { f.rotation = {ax, ay, az}; });
}
void ScaleLimb(int object, int limb, float x, float y, float z) {
    // Percentages as in ScaleObject: 50 gives 0.5.
    ChangeLimb(object, limb, [&](Frame& f) { f.scale = {x / 100.0f, y / 100.0f, z / 100.0f}; });
}

namespace {
void SetLimbVisible(int object, int limb, uint8_t visible) {
    Frame* f = CheckedLimb(object, limb, true);
    if (!f) return;
    Object& o = *FindObject(object);
    // An instance stores the flag in its own per-limb state (255 shown, 0 hidden), so its source
    // and other instances are unaffected; on a real object a limb without a mesh is left alone.
    if (o.IsInstance()) {
        if (static_cast<std::size_t>(limb) < o.instanceLimbStates.size())
            o.instanceLimbStates[static_cast<std::size_t>(limb)] = visible ? 255 : 0;
    } else if (f->mesh) {
        f->mesh->visible = visible;
    }
}
}  // namespace

void HideLimb(int object, int limb) { SetLimbVisible(object, limb, 0); }
void ShowLimb(int object, int limb) { SetLimbVisible(object, limb, 1); }

void TextureLimb(int object, int limb, int image) {
    Frame* f = CheckedLimb(object, limb);
    if (!f) return;
    if (image != 0 && !image::Exists(image)) {
        core::SetError(kImageMissing);
        return;
    }
    // Only stage 0 is textured, and a limb without a mesh is left as is after the image check.
    if (f->mesh) TextureMesh(*f->mesh, image, 0);
}

void ColorLimb(int object, int limb, uint32_t colour) {
    Frame* f = CheckedLimb(object, limb);
    if (!f || !f->mesh) return;
    // colour is read as 0xRRGGBB: 0xFF8000 gives r 1.0, g 128/255 ≈ 0.502, b 0.
    const float r = static_cast<float>((colour >> 16) & 0xFF) / 255.0f, g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                b = static_cast<float>(colour & 0xFF) / 255.0f;
    Mesh& m = *f->mesh;
    for (int part = 0; part < 2; ++part) {   // diffuse and ambient
        m.material[static_cast<std::size_t>(part * 4)] = r;
        m.material[static_cast<std::size_t>(part * 4 + 1)] = g;
        m.material[static_cast<std::size_t>(part * 4 + 2)] = b;
    }
    const VertexLayout l = LayoutOf(m.fvf, m.declaration.data());
    if (l.valid && l.diffuse >= 0) {
        // Vertex colours get the same value with the top byte forced to 0xFF, stored in host byte
        // order.
        const uint32_t opaque = colour | 0xFF000000u;
        for (uint32_t v = 0; v < m.vertexCount; ++v)
            std::memcpy(m.vertices.data() + static_cast<std::size_t>(v) * m.vertexSize + l.diffuse * 4, &opaque, 4);
        m.changed = 1;
    }
}

int LimbExist(int object, int limb) {
    if (!CheckObject(object, true)) return 0;
    Object& o = *FindObject(object);
    const Object& owner = o.instanceSource ? *o.instanceSource : o;
    // Only the object is checked; a limb out of range returns 0 without an error.
    return limb >= 0 && static_cast<std::size_t>(limb) < owner.frames.size() ? 1 : 0;
}

int LimbVisible(int object, int limb) {
    Frame* f = CheckedLimb(object, limb, true);
    if (!f) return 0;
    const Object& o = *FindObject(object);
    if (o.IsInstance())
        return static_cast<std::size_t>(limb) < o.instanceLimbStates.size() && o.instanceLimbStates[static_cast<std::size_t>(limb)] ? 1 : 0;
    // A limb with no mesh reports visible.
    return f->mesh ? f->mesh->visible : 1;
}

// Positions are the translation row of the refreshed combined matrix, so they include the object's
// placement.
float LimbPositionX(int object, int limb) { Frame* f = RefreshedLimb(object, limb); return f ? f->combined.m[3][0] : 0.0f; }
float LimbPositionY(int object, int limb) { Frame* f = RefreshedLimb(object, limb); return f ? f->combined.m[3][1] : 0.0f; }
float LimbPositionZ(int object, int limb) { Frame* f = RefreshedLimb(object, limb); return f ? f->combined.m[3][2] : 0.0f; }

namespace {
Vec3 LimbAngles(int object, int limb) {
    Frame* f = RefreshedLimb(object, limb);
    if (!f) return {};
    // Take the scale out of the rows before reading the turn.
    Matrix m = f->combined;
    // Normalising each row removes scale: a row (2, 0, 0) becomes (1, 0, 0); a zero-length row is
    // left as it is.
    for (int row = 0; row < 3; ++row) {
        const maths::Vec<3> axis{m.m[row][0], m.m[row][1], m.m[row][2]};
        const float length = maths::Length<3>(axis);
        if (length > 0.0f)
            for (int c = 0; c < 3; ++c) m.m[row][c] /= length;
    }
    return AnglesOfMatrix(m);
}
}  // namespace

float LimbAngleX(int object, int limb) { return LimbAngles(object, limb).x; }
float LimbAngleY(int object, int limb) { return LimbAngles(object, limb).y; }
float LimbAngleZ(int object, int limb) { return LimbAngles(object, limb).z; }
// Offsets return the stored values without a refresh.
float LimbOffsetX(int object, int limb) { Frame* f = CheckedLimb(object, limb, true); return f ? f->offset.x : 0.0f; }
float LimbOffsetY(int object, int limb) { Frame* f = CheckedLimb(object, limb, true); return f ? f->offset.y : 0.0f; }
float LimbOffsetZ(int object, int limb) { Frame* f = CheckedLimb(object, limb, true); return f ? f->offset.z : 0.0f; }

std::string LimbName(int object, int limb) {
    Frame* f = CheckedLimb(object, limb, true);
    return f ? f->name : std::string();
}

int LimbVertexCount(int object, int limb) {
    Frame* f = CheckedLimb(object, limb, true);
    return f && f->mesh ? static_cast<int>(f->mesh->vertexCount) : 0;
}

int LimbIndexCount(int object, int limb) {
    Frame* f = CheckedLimb(object, limb, true);
    return f && f->mesh ? static_cast<int>(f->mesh->indexCount) : 0;
}

//------------------------------------------------------------------------------
// Meshes
//------------------------------------------------------------------------------
void LoadMesh(StringArg file, int mesh) {
    if (!MeshNumberInRange(mesh)) return;
    if (!file.c_str()) {
        core::SetError(kFileMissing);
        return;
    }
    std::vector<uint8_t> stream;
    // Files load as for LoadObject, importer included, but texture names are not resolved.
    if (!StreamOfFile(file, stream)) return;
    std::unique_ptr<Object> o(LoadObjectFromBuffer(stream.data(), stream.size()));
    if (o) BuildFrameList(*o);
    const Mesh* found = nullptr;
    // Only the first mesh with vertices is kept; the temporary object is freed on return, so the
    // mesh is copied and its bounds computed before storing.
    if (o)
        for (const Mesh* m : o->meshes)
            if (m->vertexCount) { found = m; break; }
    if (!found) {
        core::SetError(kObjectNotBuilt);
        return;
    }
    std::unique_ptr<Mesh> copy = CopyMesh(*found);
    ComputeMeshBounds(*copy);
    StoreMesh(mesh, std::move(copy));
}

void SaveMesh(StringArg file, int mesh) {
    std::string path;
    // CheckSaveName is called without textXToo, so only .ovx names pass.
    if (!CheckMesh(mesh) || !CheckSaveName(file, path)) return;
    // The mesh is saved as a temporary object with a single root frame named "mesh" holding a
    // copy, so the stored mesh is untouched.
    Object holder;
    holder.root = FramePtr(new Frame);
    holder.root->name = "mesh";
    holder.root->mesh = CopyMesh(*S.meshes[static_cast<std::size_t>(mesh)]);
    const std::vector<uint8_t> stream = SaveObjectToBuffer(holder, S.textWriter);
    if (!WriteWholeFile(path.c_str(), stream.data(), stream.size())) core::SetError(kFileMissing);
}

void DeleteMesh(int mesh) {
    if (!CheckMesh(mesh)) return;
    delete S.meshes[static_cast<std::size_t>(mesh)];
    // The slot is nulled so MeshExist reports 0 afterwards.
    S.meshes[static_cast<std::size_t>(mesh)] = nullptr;
}

int MeshExist(int mesh) {
    if (!MeshNumberInRange(mesh)) return 0;
    // A number in range but beyond the table returns 0 without an error.
    return static_cast<std::size_t>(mesh) < S.meshes.size() && S.meshes[static_cast<std::size_t>(mesh)] ? 1 : 0;
}

void MakeMeshFromObject(int mesh, int object) {
    if (!MeshNumberInRange(mesh) || !CheckObject(object)) return;
    std::unique_ptr<Mesh> merged = MergedMesh(*FindObject(object));
    if (!merged) {
        core::SetError(kMeshNotMade);
        return;
    }
    StoreMesh(mesh, std::move(merged));
}

void ChangeMesh(int object, int limb, int mesh) {
    Frame* f = CheckedLimb(object, limb);
    if (!f || !CheckMesh(mesh)) return;
    // The limb's current texture records are kept aside and used only when the new mesh brings
    // none.
    std::vector<TextureRecord> textures = f->mesh ? f->mesh->textures : std::vector<TextureRecord>{};
    f->mesh = CopyMesh(*S.meshes[static_cast<std::size_t>(mesh)]);
    // savedVertices starts as a copy of the new vertices.
    f->mesh->savedVertices = f->mesh->vertices;
    if (f->mesh->textures.empty()) f->mesh->textures = std::move(textures);
    Object& o = *FindObject(object);
    // The frame list, bounds and scale are redone because the limb's geometry changed.
    BuildFrameList(o);
    ComputeObjectBounds(o);
    ApplyScale(o, o.scale.x, o.scale.y, o.scale.z);
}

void MakeMemblockFromMesh(int memblock, int mesh) {
    memblock::BlockFromObject(memblock::ObjectKind::kMesh, memblock, mesh);
}

void MakeMeshFromMemblock(int mesh, int memblock) {
    memblock::ObjectFromBlock(memblock::ObjectKind::kMesh, mesh, memblock);
}

// Changing and making from a memblock are the same operation: the mesh under the number is
// replaced.
void ChangeMeshFromMemblock(int mesh, int memblock) { MakeMeshFromMemblock(mesh, memblock); }

}  // namespace orvel
