// Orvel 3D objects — building meshes from code: the vertex layout table,
// the vertex writer, the primitive shapes, objects from meshes and limbs,
// and adding, removing and linking limbs.

#include <cmath>
#include <cstring>

#include "basic3d/basic3d.hpp"
#include "image/image.hpp"
#include "platform/gfx/mesh_helpers.hpp"

#include <orvel/basic3d.hpp>

namespace orvel::basic3d {

//------------------------------------------------------------------------------
// Vertex layout table
//------------------------------------------------------------------------------
namespace {

// Floats of one texture set by its format bits (2 when unset).
int TextureSetFloats(uint32_t fvf, int set) {
    static const int kFloats[4] = {2, 3, 4, 1};
    return kFloats[(fvf >> (16 + 2 * set)) & 3];
}

// Floats (4-byte units) of a declaration element type.
int DeclTypeUnits(uint8_t type) {
    switch (type) {
        case gfx::DECLTYPE_FLOAT1: return 1;
        case gfx::DECLTYPE_FLOAT2: return 2;
        case gfx::DECLTYPE_FLOAT3: return 3;
        case gfx::DECLTYPE_FLOAT4: return 4;
        case gfx::DECLTYPE_SHORT4: case gfx::DECLTYPE_SHORT4N: case gfx::DECLTYPE_USHORT4N:
        case gfx::DECLTYPE_FLOAT16_4: return 2;
        case gfx::DECLTYPE_UNUSED: return 0;
        default: return 1;
    }
}

// Reads 8-byte elements until one has stream 0xFF, and keeps only stream 0. Offsets become float
// columns (byte offset / 4). The stride is the furthest element end, not the sum of sizes.
// Example: position FLOAT3 at 0, normal FLOAT3 at 12 and texcoord FLOAT2 at 24 end at 6+2 = 8
// units, giving 32 bytes.
VertexLayout LayoutOfDeclaration(const uint8_t* declaration) {
    VertexLayout l;
    // Filling every byte with 0xFF makes each int column -1, which SetVertex reads as "absent".
    std::memset(l.texture, -1, sizeof l.texture);
    int endUnits = 0;
    for (int i = 0; i < kDeclarationElements; ++i) {
        gfx::VertexElement e;
        std::memcpy(&e, declaration + i * 8, 8);
        if (e.stream == 0xFF) break;
        if (e.stream != 0) continue;
        const int at = e.offset / 4, units = DeclTypeUnits(e.type);
        endUnits = std::max(endUnits, at + units);
        switch (e.usage) {
            case gfx::DECLUSAGE_POSITION: if (e.usageIndex == 0) l.position = at; break;
            case gfx::DECLUSAGE_NORMAL: if (e.usageIndex == 0) l.normal = at; break;
            case gfx::DECLUSAGE_PSIZE: l.pointSize = at; break;
            case gfx::DECLUSAGE_COLOR:
                if (e.usageIndex == 0) l.diffuse = at;
                else if (e.usageIndex == 1) l.specular = at;
                break;
            case gfx::DECLUSAGE_TEXCOORD:
                // Only float texture types (enum values up to FLOAT4) get per-component columns.
                // Sets 8 and above are ignored, and textureSets becomes one past the highest usage
                // index seen.
                if (e.usageIndex < 8 && e.type <= gfx::DECLTYPE_FLOAT4) {
                    for (int c = 0; c < units; ++c) l.texture[e.usageIndex][c] = at + c;
                    l.textureSets = std::max(l.textureSets, e.usageIndex + 1);
                }
                break;
            default: break;
        }
    }
    l.strideFloats = endUnits;
    l.strideBytes = endUnits * 4;
    // A layout without stream-0 position, or with no measurable width, is unusable.
    l.valid = l.position >= 0 && endUnits > 0;
    return l;
}

}  // namespace

// When fvf is non-zero, columns are laid out in fixed order: position, normal, point size,
// diffuse, specular, then texture sets. The declaration is consulted only when fvf is 0.
VertexLayout LayoutOf(uint32_t fvf, const uint8_t* declaration) {
    if (fvf == 0) {
        if (declaration) return LayoutOfDeclaration(declaration);
        // With neither a format nor a declaration, the result is a default layout except for the
        // cleared texture columns.
        VertexLayout none;
        std::memset(none.texture, -1, sizeof none.texture);
        return none;
    }
    VertexLayout l;
    std::memset(l.texture, -1, sizeof l.texture);
    int at = 0;
    switch (fvf & gfx::FVF_POSITION_MASK) {
        case gfx::FVF_XYZ: l.position = 0; at = 3; break;
        case gfx::FVF_XYZRHW: l.position = 0; l.rhw = 3; at = 4; break;
        case gfx::FVF_XYZW: l.position = 0; at = 4; break;
        case gfx::FVF_XYZB1: case gfx::FVF_XYZB2: case gfx::FVF_XYZB3: case gfx::FVF_XYZB4: case gfx::FVF_XYZB5:
            l.position = 0;
            // Blend formats add floats after xyz, counted from the position code's distance above
            // FVF_XYZ, halved.
            at = 3 + ((fvf & gfx::FVF_POSITION_MASK) - gfx::FVF_XYZ) / 2;
            break;
        default: break;
    }
    if (fvf & gfx::FVF_NORMAL) { l.normal = at; at += 3; }
    if (fvf & gfx::FVF_PSIZE) l.pointSize = at++;
    if (fvf & gfx::FVF_DIFFUSE) l.diffuse = at++;
    if (fvf & gfx::FVF_SPECULAR) l.specular = at++;
    l.textureSets = static_cast<int>((fvf & gfx::FVF_TEXCOUNT_MASK) >> gfx::FVF_TEXCOUNT_SHIFT);
    // The texture table is addressed up to set 7, so a larger count field is clamped.
    if (l.textureSets > 8) l.textureSets = 8;
    for (int s = 0; s < l.textureSets; ++s)
        for (int c = 0, n = TextureSetFloats(fvf, s); c < n; ++c) l.texture[s][c] = at++;
    l.strideFloats = at;
    l.strideBytes = at * 4;
    // Any disagreement between this walk and FvfVertexSize, such as bits this table does not
    // place, marks the layout invalid. MakeMesh then refuses it.
    l.valid = l.position >= 0 && static_cast<uint32_t>(l.strideBytes) == gfx::FvfVertexSize(fvf);
    return l;
}

// The layout is judged from fvf and the mesh's current declaration. Nothing in the mesh changes
// until the layout is accepted.
bool MakeMesh(Mesh& mesh, uint32_t fvf, uint32_t vertexCount, uint32_t indexCount) {
    const VertexLayout layout = LayoutOf(fvf, mesh.declaration.data());
    if (!layout.valid) return false;
    mesh.fvf = fvf;
    mesh.vertexSize = static_cast<uint32_t>(layout.strideBytes);
    try {
        mesh.Resize(vertexCount, indexCount);
    } catch (const std::bad_alloc&) {
        mesh.Resize(0, 0);
        return false;
    }
    mesh.savedVertices.clear();
    return true;
}

// Writes one vertex through a layout. Out-of-range indices are ignored silently, and columns of -1
// are skipped. Only texture set 0 receives u and v, and point size is always written as 1.0.
void SetVertex(Mesh& mesh, const VertexLayout& l, uint32_t index, float x, float y, float z, float nx, float ny,
               float nz, uint32_t diffuse, float u, float v) {
    if (index >= mesh.vertexCount) return;
    uint8_t* vertex = mesh.vertices.data() + static_cast<std::size_t>(index) * static_cast<std::size_t>(l.strideBytes);
    auto put = [&](int at, float value) {
        if (at >= 0) std::memcpy(vertex + at * 4, &value, 4);
    };
    put(l.position, x);
    put(l.position >= 0 ? l.position + 1 : -1, y);
    put(l.position >= 0 ? l.position + 2 : -1, z);
    if (l.normal >= 0) {
        put(l.normal, nx);
        put(l.normal + 1, ny);
        put(l.normal + 2, nz);
    }
    // Diffuse is a packed 32-bit colour, so its bits are copied unchanged rather than converted to
    // float.
    if (l.diffuse >= 0) std::memcpy(vertex + l.diffuse * 4, &diffuse, 4);
    put(l.pointSize, 1.0f);
    put(l.texture[0][0], u);
    put(l.texture[0][1], v);
}

//------------------------------------------------------------------------------
// Texturing and copies
//------------------------------------------------------------------------------
void TextureMesh(Mesh& mesh, int image, int stage) {
    // Stages 0–7 only. Growing the vector can create default records for skipped stages.
    if (stage < 0 || stage > 7) return;
    if (mesh.textures.size() <= static_cast<std::size_t>(stage)) mesh.textures.resize(static_cast<std::size_t>(stage) + 1);
    TextureRecord& t = mesh.textures[static_cast<std::size_t>(stage)];
    t.stage = stage;
    t.image = image;
    t.coordMode = 0;
    // Image 0 means untextured: the stage shows the diffuse colour alone. colourArg2 keeps
    // whatever it held before.
    if (image == 0) {
        t.colourOp = 2;   // select argument 1: the diffuse colour
        t.colourArg1 = 0;
        t.name.clear();
    } else {
        t.colourOp = 4;   // modulate texture and diffuse
        t.colourArg1 = 2;
        t.colourArg2 = 0;
        const std::string name = image::GetFileName(image);
        // A name of 256 characters or more is not stored, and the record keeps its previous name.
        if (name.size() < 256) t.name = name;
    }
}

void TextureMeshes(Object& object, int image, int stage) {
    for (Mesh* m : object.meshes) TextureMesh(*m, image, stage);
}

std::unique_ptr<Mesh> CopyMesh(const Mesh& mesh) {
    auto copy = std::make_unique<Mesh>();
    // Every field but the frame list, whose frames are copied one by one.
    copy->fvf = mesh.fvf;
    copy->vertexSize = mesh.vertexSize;
    copy->savedVertices = mesh.savedVertices;
    copy->vertices = mesh.vertices;
    copy->indices = mesh.indices;
    copy->vertexCount = mesh.vertexCount;
    copy->indexCount = mesh.indexCount;
    copy->primitiveType = mesh.primitiveType;
    copy->drawVertexCount = mesh.drawVertexCount;
    copy->drawPrimitiveCount = mesh.drawPrimitiveCount;
    copy->declaration = mesh.declaration;
    copy->usesEffect = mesh.usesEffect;
    copy->effectFile = mesh.effectFile;
    copy->bones = mesh.bones;
    copy->textures = mesh.textures;
    // Each frame in frameList is copied with its children but without its siblings.
    for (const FramePtr& f : mesh.frameList) copy->frameList.push_back(CopyFrameTree(*f, false));
    copy->material = mesh.material;
    copy->materialFlag = mesh.materialFlag;
    copy->multiMaterialOn = mesh.multiMaterialOn;
    copy->multiMaterials = mesh.multiMaterials;
    copy->wireframe = mesh.wireframe;
    copy->light = mesh.light;
    copy->cull = mesh.cull;
    copy->fog = mesh.fog;
    copy->ambient = mesh.ambient;
    copy->transparency = mesh.transparency;
    copy->ghost = mesh.ghost;
    copy->visible = mesh.visible;
    copy->zRead = mesh.zRead;
    copy->zWrite = mesh.zWrite;
    copy->localMatrix = mesh.localMatrix;
    copy->alphaTestMode = mesh.alphaTestMode;
    copy->ghostMode = mesh.ghostMode;
    copy->biasOn = mesh.biasOn;
    copy->biasSlope = mesh.biasSlope;
    copy->bias = mesh.bias;
    copy->cullDirection = mesh.cullDirection;
    copy->mipBias = mesh.mipBias;
    copy->keptValue = mesh.keptValue;
    copy->bounds = mesh.bounds;
    return copy;
}

FramePtr CopyFrameTree(const Frame& frame, bool withSiblings) {
    // Iterative over siblings, recursive over children (trees are shallow;
    // sibling chains may be long).
    FramePtr first;
    // slot always points at the FramePtr that receives the next copy: first `first`, then each
    // previous copy's sibling. The copied chain therefore keeps the source order.
    FramePtr* slot = &first;
    Frame* previous = nullptr;
    for (const Frame* f = &frame; f; f = withSiblings ? f->sibling.get() : nullptr) {
        FramePtr copy(new Frame);
        copy->name = f->name;
        copy->transform = f->transform;
        copy->user = f->user;
        copy->animation = f->animation;
        copy->combined = f->combined;
        copy->offset = f->offset;
        copy->rotation = f->rotation;
        copy->scale = f->scale;
        if (f->mesh) copy->mesh = CopyMesh(*f->mesh);
        if (f->child) {
            // Children are copied with their whole sibling chain. Only the first copied child's
            // parent is set here.
            copy->child = CopyFrameTree(*f->child, true);
            copy->child->parent = copy.get();
        }
        copy->parent = previous ? previous->parent : nullptr;
        *slot = std::move(copy);
        previous = slot->get();
        slot = &previous->sibling;
    }
    return first;
}

}  // namespace orvel::basic3d

//------------------------------------------------------------------------------
// Shapes and builders
//------------------------------------------------------------------------------
namespace orvel {

using namespace basic3d;

namespace {

constexpr uint32_t kShapeFvf = 0x112;     // position, normal, one texture set
constexpr uint32_t kPyramidFvf = 0x152;   // with a diffuse colour
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A fresh object with its root mesh allocated; null (7002 raised, the
// object left without geometry) when the mesh cannot be made.
Mesh* StartShape(int object, const char* frameName, uint32_t fvf, uint32_t vertices, uint32_t indices) {
    // Fails without side effects when the number is unusable. CreateObjectRecord is expected to
    // supply a root frame with an allocated mesh.
    if (!CheckNewObject(object)) return nullptr;
    Object* o = CreateObjectRecord(object, frameName);
    if (!o) return nullptr;
    Mesh& mesh = *o->root->mesh;
    if (!MakeMesh(mesh, fvf, vertices, indices)) {
        core::SetError(kMeshNotMade);
        return nullptr;
    }
    // Shapes default to an unindexed-or-indexed triangle list drawing every vertex. The sphere and
    // cylinder switch to strips afterwards.
    mesh.primitiveType = gfx::PT_TRIANGLELIST;
    mesh.drawVertexCount = vertices;
    return &mesh;
}

// Finishing shared by the shapes: finish, the box shape code, image 0.
void EndShape(int object, float radius, bool boxed, bool twoSided) {
    // The box shape code and the texturing are applied only when finishing succeeds.
    if (!FinishNewObject(object, radius)) return;
    Object& o = *FindObject(object);
    if (boxed) {
        o.bounds.shapeCode = 2;
        o.bounds.shapeValue = 0;
    }
    TextureMeshes(o, 0, 0);
    // Two-sided shapes turn culling off on every mesh of the object.
    if (twoSided)
        for (Mesh* m : o.meshes) m->cull = 0;
}

// A corner picks the plus or minus half-extent on each axis, plus its texture coordinate.
struct Corner {
    bool maxX, maxY, maxZ;
    float u, v;
};
struct Face {
    float nx, ny, nz;
    Corner corners[4];
};
// Box faces: front, back, top, bottom, right, left.
constexpr Face kBoxFaces[6] = {
    {0, 0, -1, {{false, true, false, 0, 0}, {true, true, false, 1, 0}, {true, false, false, 1, 1}, {false, false, false, 0, 1}}},
    {0, 0, 1, {{false, true, true, 1, 0}, {false, false, true, 1, 1}, {true, false, true, 0, 1}, {true, true, true, 0, 0}}},
    {0, 1, 0, {{false, true, true, 0, 0}, {true, true, true, 1, 0}, {true, true, false, 1, 1}, {false, true, false, 0, 1}}},
    {0, -1, 0, {{false, false, true, 0, 1}, {false, false, false, 0, 0}, {true, false, false, 1, 0}, {true, false, true, 1, 1}}},
    {1, 0, 0, {{true, true, false, 0, 0}, {true, true, true, 1, 0}, {true, false, true, 1, 1}, {true, false, false, 0, 1}}},
    {-1, 0, 0, {{false, true, false, 1, 0}, {false, false, false, 1, 1}, {false, false, true, 0, 1}, {false, true, true, 0, 0}}},
};

// The box layout; `apex` replaces every top corner (the pyramid).
void FillBox(Mesh& mesh, float a, float b, float c, const Vec3* apex) {
    // The layout comes from the mesh's own format, so the pyramid's diffuse column receives kWhite
    // while the box simply has no diffuse column.
    const VertexLayout layout = LayoutOf(mesh.fvf);
    for (int f = 0; f < 6; ++f) {
        const Face& face = kBoxFaces[f];
        for (int k = 0; k < 4; ++k) {
            const Corner& cn = face.corners[k];
            Vec3 p{cn.maxX ? a : -a, cn.maxY ? b : -b, cn.maxZ ? c : -c};
            // Every corner on the +Y side collapses to the apex. The top face becomes degenerate
            // and the side faces become triangles.
            if (apex && cn.maxY) p = *apex;
            SetVertex(mesh, layout, static_cast<uint32_t>(f * 4 + k), p.x, p.y, p.z, face.nx, face.ny, face.nz, kWhite,
                      cn.u, cn.v);
        }
        const uint16_t m = static_cast<uint16_t>(4 * f);
        const uint16_t tri[6] = {m, static_cast<uint16_t>(m + 1), static_cast<uint16_t>(m + 2),
                                 static_cast<uint16_t>(m + 2), static_cast<uint16_t>(m + 3), m};
        std::memcpy(mesh.indices.data() + 6 * f, tri, sizeof tri);
    }
    mesh.drawPrimitiveCount = 12;
}

// A zero-length vector is left as it is instead of dividing by zero.
void Normalise(float& x, float& y, float& z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
}

}  // namespace

void MakeObjectBox(int object, float width, float height, float depth) {
    Mesh* mesh = StartShape(object, "box", kShapeFvf, 24, 36);
    if (!mesh) return;
    // Half-extents: the box spans -a..a, -b..b and -c..c around the origin. The radius passed on
    // averages only the half width and half height.
    const float a = width / 2, b = height / 2, c = depth / 2;
    FillBox(*mesh, a, b, c, nullptr);
    EndShape(object, (a + b) / 2, true, false);
}

void MakeObjectPyramid(int object, float size) {
    Mesh* mesh = StartShape(object, "pyramid", kPyramidFvf, 24, 36);
    if (!mesh) return;
    const float x = size / 2;
    const Vec3 apex{0, x, 0};
    FillBox(*mesh, x, x, x, &apex);
    EndShape(object, x, true, false);
}

void MakeObjectPlane(int object, float width, float height) {
    // Six unindexed vertices make two triangles facing -Z.
    Mesh* mesh = StartShape(object, "plane", kShapeFvf, 6, 0);
    if (!mesh) return;
    const float w = width / 2, h = height / 2;
    const VertexLayout l = LayoutOf(kShapeFvf);
    const float corners[6][4] = {{-w, h, 0, 0}, {w, h, 1, 0}, {w, -h, 1, 1}, {w, -h, 1, 1}, {-w, -h, 0, 1}, {-w, h, 0, 0}};
    for (uint32_t i = 0; i < 6; ++i)
        SetVertex(*mesh, l, i, corners[i][0], corners[i][1], 0, 0, 0, -1, kWhite, corners[i][2], corners[i][3]);
    mesh->drawPrimitiveCount = 2;
    EndShape(object, (w + h) / 2, true, true);
}

void MakeObjectPlaneTurned(int object, float width, float height) {
    Mesh* mesh = StartShape(object, "plane", kShapeFvf, 6, 0);
    if (!mesh) return;
    const float w = width / 2, h = height / 2;
    const VertexLayout l = LayoutOf(kShapeFvf);
    // The u coordinates are mirrored and the normal points +Z, then the object is turned 180°
    // about Y below.
    const float corners[6][4] = {{-w, h, 1, 0}, {w, h, 0, 0}, {-w, -h, 1, 1}, {w, h, 0, 0}, {w, -h, 0, 1}, {-w, -h, 1, 1}};
    for (uint32_t i = 0; i < 6; ++i)
        SetVertex(*mesh, l, i, corners[i][0], corners[i][1], 0, 0, 0, 1, kWhite, corners[i][2], corners[i][3]);
    mesh->drawPrimitiveCount = 2;
    EndShape(object, (w + h) / 2, true, true);
    // The turn is applied after EndShape, so it sits on the finished object. The rotation,
    // direction vectors and moved flag are then refreshed in that order.
    if (Object* o = FindObject(object); o && o->root) {
        o->angle.y = 180.0f;
        BuildRotation(*o);
        UpdateDirectionVectors(*o);
        MarkMoved(*o);
    }
}

void MakeObjectTriangle(int object, float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
                        float z3) {
    Mesh* mesh = StartShape(object, "triangle", kShapeFvf, 3, 0);
    if (!mesh) return;
    const VertexLayout l = LayoutOf(kShapeFvf);
    SetVertex(*mesh, l, 0, x1, y1, z1, 0, 0, -1, kWhite, 0, 0);
    SetVertex(*mesh, l, 1, x2, y2, z2, 0, 0, -1, kWhite, 1, 0);
    SetVertex(*mesh, l, 2, x3, y3, z3, 0, 0, -1, kWhite, 1, 1);
    mesh->drawPrimitiveCount = 1;
    // The radius is x2 - x1 as given, which can be zero or negative.
    EndShape(object, x2 - x1, true, true);
}

void MakeObjectSphere(int object, float size, int rings, int segments) {
    // At least a two-ring, three-segment sphere; the strip holds 16-bit indices.
    if (rings < 2) rings = 2;
    if (segments < 3) segments = 3;
    // An extra seam column and an extra pole row are needed, so vertices = (segments+1)(rings+1).
    // Example: rings 2, segments 3 gives 12 vertices, 2·4·2 = 16 indices and 14 strip triangles.
    const uint64_t vertexCount = static_cast<uint64_t>(segments + 1) * static_cast<uint64_t>(rings + 1);
    const uint64_t indexCount = static_cast<uint64_t>(rings) * static_cast<uint64_t>(segments + 1) * 2;
    // 16-bit indices cannot address more than 65535 vertices. The error is raised only when the
    // number is a valid new object, and no record is made.
    if (vertexCount > 65535) {
        if (CheckNewObject(object)) core::SetError(kMeshNotMade);
        return;
    }
    Mesh* mesh = StartShape(object, "sphere", kShapeFvf, static_cast<uint32_t>(vertexCount),
                            static_cast<uint32_t>(indexCount));
    if (!mesh) return;
    const VertexLayout l = LayoutOf(kShapeFvf);
    const float r = size / 2;
    const double pi = 3.14159265358979323846;
    uint32_t vertex = 0, index = 0;
    // phi runs from pole to pole across rings, and theta runs once around per ring. Column i =
    // segments repeats column 0's position with u 0 instead of 1, so the texture wraps.
    for (int j = 0; j <= rings; ++j) {
        const double phi = j * pi / rings;
        for (int i = 0; i <= segments; ++i) {
            const double theta = i * 2.0 * pi / segments;
            float nx = static_cast<float>(std::sin(theta) * std::sin(phi));
            float ny = static_cast<float>(std::cos(phi));
            float nz = static_cast<float>(std::cos(theta) * std::sin(phi));
            const float px = r * nx, py = r * ny, pz = r * nz;
            Normalise(nx, ny, nz);
            SetVertex(*mesh, l, vertex, px, py, pz, nx, ny, nz, kWhite, 1.0f - static_cast<float>(i) / segments,
                      static_cast<float>(j) / rings);
            // Each vertex on ring j is paired with the one directly below on ring j+1. All rows
            // form one continuous strip.
            if (j < rings) {
                mesh->indices[index++] = static_cast<uint16_t>(vertex);
                mesh->indices[index++] = static_cast<uint16_t>(vertex + static_cast<uint32_t>(segments) + 1);
            }
            ++vertex;
        }
    }
    mesh->primitiveType = gfx::PT_TRIANGLESTRIP;
    mesh->drawPrimitiveCount = static_cast<uint32_t>(indexCount) - 2;
    EndShape(object, size / 2, false, false);
}

void MakeObjectCylinder(int object, float size) {
    // 31 columns, each with a top and a bottom vertex, make 62 strip vertices and 60 triangles.
    // The side runs from y = r to y = -r, so height equals size, and there are no caps.
    Mesh* mesh = StartShape(object, "cylinder", kShapeFvf, 62, 0);
    if (!mesh) return;
    const VertexLayout l = LayoutOf(kShapeFvf);
    const float r = size / 2;
    for (uint32_t i = 0; i <= 30; ++i) {
        const float angle = static_cast<float>(i) * 0.20943952f;
        const float x = r * std::sin(angle), z = r * std::cos(angle);
        float nx = x, ny = 0, nz = z;
        Normalise(nx, ny, nz);
        const float u = 1.0f - static_cast<float>(i) * 0.033333335f;
        // Even vertices 2i are on top and odd vertices 2i+1 on the bottom, so the strip alternates
        // top and bottom around the wall.
        SetVertex(*mesh, l, 2 * i, x, r, z, nx, ny, nz, kWhite, u, 0);
        SetVertex(*mesh, l, 2 * i + 1, x, -r, z, nx, ny, nz, kWhite, u, 1);
    }
    mesh->primitiveType = gfx::PT_TRIANGLESTRIP;
    mesh->drawPrimitiveCount = 60;
    EndShape(object, size, true, false);
}

void MakeObjectCone(int object, float size) {
    Mesh* mesh = StartShape(object, "cone", kShapeFvf, 23, 33);
    if (!mesh) return;
    const VertexLayout l = LayoutOf(kShapeFvf);
    const float r = size / 2;
    // With r = size/2, atan(size/r) is atan(2) ≈ 63.43°, so slope ≈ (90 - 63.43)/90 ≈ 0.295 for
    // any non-zero size. That value becomes the normal's upward part before normalising.
    const float slope = (90.0f - static_cast<float>(std::atan(size / r) * 180.0 / 3.14159265358979323846)) / 90.0f;
    // Apexes are vertices 0..10, bases 11..22.
    for (uint32_t i = 0; i <= 11; ++i) {
        const float angle = static_cast<float>(i) * 0.5711987f;
        const float x = r * std::sin(angle), z = r * std::cos(angle);
        float nx = x, ny = slope, nz = z;
        Normalise(nx, ny, nz);
        const float u = i <= 10 ? 1.0f - static_cast<float>(i) * 0.09090909f : 0.0f;
        // Every apex sits at the same point but carries its own normal and u. Step 11 adds only
        // base vertex 22, with u 0.
        if (i <= 10) SetVertex(*mesh, l, i, 0, size / 2, 0, nx, ny, nz, kWhite, u, 0);
        SetVertex(*mesh, l, 11 + i, x, -size / 2, z, nx, ny, nz, kWhite, u, 1);
    }
    // Triangle i joins apex i to base vertices 11+i and 12+i, giving 11 triangles in 33 indices.
    for (uint16_t i = 0; i <= 10; ++i) {
        mesh->indices[3u * i] = i;
        mesh->indices[3u * i + 1] = static_cast<uint16_t>(11 + i);
        mesh->indices[3u * i + 2] = static_cast<uint16_t>(12 + i);
    }
    mesh->drawPrimitiveCount = 11;
    EndShape(object, size / 2, false, false);
}

void MakeObjectFromMesh(int object, int mesh, int image) {
    // Both numbers are validated before anything is created. Image 0 is allowed and means
    // untextured.
    if (!CheckNewObject(object) || !CheckMesh(mesh)) return;
    if (image != 0 && !image::Exists(image)) {
        core::SetError(kImageMissing);
        return;
    }
    Object* o = CreateObjectRecord(object, "mesh");
    if (!o) return;
    // The source mesh is copied, so later changes to either leave the other untouched.
    o->root->mesh = CopyMesh(*S.meshes[static_cast<std::size_t>(mesh)]);
    o->root->mesh->savedVertices.clear();
    // Texturing happens only when finishing succeeds.
    if (!FinishNewObject(object, -1.0f)) return;
    TextureMeshes(*o, image, 0);
}

// Works on an existing object and replaces its whole root frame tree. On any failure before the
// move, the object is left unchanged.
void MakeObjectNewMesh(int object, uint32_t vertexFormat, int vertexCount, int indexCount) {
    if (!CheckObject(object)) return;
    if (vertexCount < 0 || indexCount < 0) {
        core::SetError(kMeshNotMade);
        return;
    }
    Object& o = *FindObject(object);
    auto frame = FramePtr(new Frame);
    frame->name = o.root ? o.root->name : std::string();
    frame->mesh = std::make_unique<Mesh>();
    // A zero fvf falls back to the new mesh's own declaration.
    if (!MakeMesh(*frame->mesh, vertexFormat, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(indexCount))) {
        core::SetError(kMeshNotMade);
        return;
    }
    frame->mesh->primitiveType = gfx::PT_TRIANGLELIST;
    frame->mesh->drawVertexCount = static_cast<uint32_t>(vertexCount);
    // Example: 10 indices give 3 triangles, and the leftover index is not drawn.
    frame->mesh->drawPrimitiveCount = static_cast<uint32_t>(indexCount) / 3;
    // The old root and every frame below it are freed here, and the animation is dropped with
    // them.
    o.root = std::move(frame);
    o.animation.reset();
    if (!FinishNewObject(object, 100.0f)) return;
    TextureMeshes(o, 0, 0);
}

// Copies the limb's frame, its mesh and everything below it, but not the limb's siblings. The copy
// is built before the record, so a failed record creation just frees it.
void MakeObjectFromLimb(int object, int sourceObject, int limb, int mode) {
    if (!CheckNewObject(object) || !CheckObjectLimb(sourceObject, limb, true)) return;
    Object& source = *FindObject(sourceObject);
    const Frame& frame = *LimbFrame(source, limb);
    FramePtr copy(new Frame);
    copy->name = "limbmesh";
    if (frame.mesh) copy->mesh = CopyMesh(*frame.mesh);
    if (frame.child) {
        copy->child = CopyFrameTree(*frame.child, true);
        copy->child->parent = copy.get();
    }
    // Any mode other than 1 strips skinning. The walk visits every descendant and the siblings of
    // descendants.
    if (mode != 1) {
        // Mode 0 keeps geometry only: bones belong to the source's skeleton.
        std::vector<Frame*> pending{copy.get()};
        while (!pending.empty()) {
            Frame* f = pending.back();
            pending.pop_back();
            if (f->mesh) {
                f->mesh->bones.clear();
                f->mesh->frameList.clear();
            }
            if (f->child) pending.push_back(f->child.get());
            if (f->sibling) pending.push_back(f->sibling.get());
        }
    }
    Object* o = CreateObjectRecord(object, "limbmesh");
    if (!o) return;
    o->root = std::move(copy);
    FinishNewObject(object, -1.0f);
}

void AddLimb(int object, int limb, int mesh) {
    if (!CheckObject(object) || !CheckMesh(mesh)) return;
    Object& o = *FindObject(object);
    // Limbs can only be appended: with 3 frames, limb must be 3.
    if (limb != static_cast<int>(o.frames.size())) {
        core::SetError(kLimbNotNext);
        return;
    }
    FramePtr frame(new Frame);
    frame->name = "new limb";
    frame->mesh = CopyMesh(*S.meshes[static_cast<std::size_t>(mesh)]);
    // The copied vertices double as the saved set.
    frame->mesh->savedVertices = frame->mesh->vertices;
    ComputeMeshBounds(*frame->mesh);
    // The new frame joins the root's children, last.
    Frame* root = o.root.get();
    // The prepared frame is discarded if there is no root to attach it to.
    if (!root) {
        core::SetError(kLimbNotAttached);
        return;
    }
    frame->parent = root;
    FramePtr* slot = &root->child;
    while (*slot) slot = &(*slot)->sibling;
    *slot = std::move(frame);
    // The frame list is rebuilt first so the new limb gets its number, then bounds are recomputed
    // and the current scale reapplied over the new limb.
    BuildFrameList(o);
    ComputeObjectBounds(o);
    ApplyScale(o, o.scale.x, o.scale.y, o.scale.z);
    o.insertPending = 1;
    MarkMoved(o);
}

namespace {

// Detach a frame from its parent's child list (or a sibling chain); the
// frame's own siblings stay where they were.
FramePtr Detach(Object& o, Frame* frame) {
    Frame* parent = frame->parent;
    // A frame without a parent is searched for in the root's sibling chain.
    FramePtr* slot = parent ? &parent->child : &o.root;
    while (*slot && slot->get() != frame) slot = &(*slot)->sibling;
    if (!*slot) return nullptr;
    FramePtr detached = std::move(*slot);
    *slot = std::move(detached->sibling);
    detached->parent = nullptr;
    return detached;
}

// This also counts the frame itself as inside ancestor.
bool IsInside(const Frame* frame, const Frame* ancestor) {
    for (const Frame* f = frame; f; f = f->parent)
        if (f == ancestor) return true;
    return false;
}

}  // namespace

void RemoveLimb(int object, int limb) {
    if (!CheckObjectLimb(object, limb)) return;
    // Limb 0 is the root and cannot be removed.
    if (limb == 0) {
        core::SetError(kLimbNumberIllegal);
        return;
    }
    Object& o = *FindObject(object);
    Frame* frame = o.frames[static_cast<std::size_t>(limb)];
    FramePtr removed = Detach(o, frame);
    if (!removed) {
        core::SetError(kLimbMissing);
        return;
    }
    // The limb goes with the limbs below it (removed is freed here).
    BuildFrameList(o);
    ComputeObjectBounds(o);
    ApplyScale(o, o.scale.x, o.scale.y, o.scale.z);
    MarkMoved(o);
}

void LinkLimb(int object, int parentLimb, int childLimb) {
    if (!CheckObjectLimb(object, parentLimb) || !CheckObjectLimb(object, childLimb)) return;
    // The root cannot be moved, and a limb cannot be linked to itself.
    if (childLimb == 0 || childLimb == parentLimb) {
        core::SetError(kLimbNumberIllegal);
        return;
    }
    Object& o = *FindObject(object);
    Frame* parent = o.frames[static_cast<std::size_t>(parentLimb)];
    Frame* child = o.frames[static_cast<std::size_t>(childLimb)];
    // A frame cannot become a child of its own subtree.
    if (IsInside(parent, child)) {
        core::SetError(kLimbMissing);
        return;
    }
    FramePtr moved = Detach(o, child);
    if (!moved) {
        core::SetError(kLimbMissing);
        return;
    }
    // The moved limb, with its subtree, becomes the parent's last child.
    moved->parent = parent;
    FramePtr* slot = &parent->child;
    while (*slot) slot = &(*slot)->sibling;
    *slot = std::move(moved);
    // Limb numbers can change after the move, so the list is rebuilt before bounds and scale are
    // refreshed.
    BuildFrameList(o);
    ComputeObjectBounds(o);
    ApplyScale(o, o.scale.x, o.scale.y, o.scale.z);
    MarkMoved(o);
}

}  // namespace orvel
