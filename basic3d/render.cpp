// Orvel 3D objects — the render manager: the passes the frame loop runs for
// every camera (solid objects, the mirror, shadow volumes, sorted
// transparent objects, late objects), one object and one mesh, and the
// render-state cache in front of the device.
//
// The camera library sets the view and projection for each camera pass
// before the solid pass; the manager reads them back from the device (the
// camera's position for sorting, its range for water, its field of view for
// objects with their own). The global ambient colour, fog switch and fog
// colour belong to the light library: each pass reads them from the device
// before its first mesh and puts them back after its last.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic3d/render.hpp"
#include "image/image.hpp"

#include <orvel/basic3d.hpp>

namespace orvel::basic3d {

// Draws the object lists through the device in the passes the frame loop starts: StencilStart,
// then DrawObjects for solid objects plus reflection start and shadow volumes. DrawSortedObjects
// follows for ghosted and sorted transparent objects, farthest first. Then come StencilEnd and
// DrawLateObjects, for objects locked to the camera or drawn over depth, which closes the pass.
// The first drawing routine of a pass reads the scene states and captures a state block, and the
// last routine restores them. Each mesh goes through SetTextures and SetMeshStates, and SetState
// skips render states whose value is known to be unchanged.
RenderManager R;

// The camera being drawn wins over the current one, and camera 0 is used without core data. Bit
// camera % 32 of cameraMask decides, so cameras 0 and 32 share a bit.
bool SeenByCameraBeingDrawn(const Object& o) {
    int camera = 0;
    if (S.core) camera = S.core->cameraDrawn >= 0 ? S.core->cameraDrawn : S.core->cameraCurrent;
    return (o.cameraMask >> (static_cast<uint32_t>(camera) % 32)) & 1;
}

namespace {

// The number of primitives per unindexed batch, used when a single draw is refused.
constexpr uint32_t kBatchPrimitives = 21845;
// Pre-transformed screen vertices with a colour, used by DrawQuad.
constexpr uint32_t kQuadFvf = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE;
constexpr float kLockedFieldOfView = 61.962135f;

// The layout must match kQuadFvf: position, rhw, then the diffuse colour.
struct QuadVertex {
    float x, y, z, rhw;
    uint32_t colour;
};

// A float render state takes the float's bit pattern as its uint32 value.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Both matrix types must share one layout, since the bytes are copied as they are.
gfx::Matrix DeviceMatrix(const Matrix& m) {
    gfx::Matrix d;
    std::memcpy(&d, &m, sizeof d);
    return d;
}

Matrix FromDevice(const gfx::Matrix& d) {
    Matrix m;
    std::memcpy(&m, &d, sizeof m);
    return m;
}

//------------------------------------------------------------------------------
// State cache
//------------------------------------------------------------------------------
void SetState(uint32_t state, uint32_t value) {
    // State numbers index R.known and R.values directly, and a value already sent is not sent
    // again.
    if (R.known[state] && R.values[state] == value) return;
    R.known[state] = true;
    R.values[state] = value;
    S.device->SetRenderState(state, value);
}

// Forgets every cached state, so the next SetState of each state reaches the device. stageCount is
// set to -1 so that SetTextures cannot skip its next call.
void ResetCache() {
    R.known.fill(false);
    R.stage0Texture = reinterpret_cast<gfx::Texture*>(~uintptr_t{0});   // a value no texture has
    R.stageCount = -1;
}

//------------------------------------------------------------------------------
// Pass set-up: what the camera and the light library left on the device
//------------------------------------------------------------------------------
void ReadSceneStates() {
    gfx::Device* d = S.device;
    // Kept so that RestoreSceneStates can put them back after the meshes have overridden them.
    d->GetRenderState(gfx::RS_AMBIENT, &R.globalAmbient);
    d->GetRenderState(gfx::RS_FOGCOLOR, &R.fogColour);
    R.fogAvailable = S.core->fogAvailable != 0;
    gfx::Matrix view, projection;
    d->GetTransform(gfx::TS_VIEW, &view);
    d->GetTransform(gfx::TS_PROJECTION, &projection);
    R.view = FromDevice(view);
    R.projection = FromDevice(projection);
    Matrix inverse;
    float determinant;
    // The camera position is the translation of the inverse view; a singular view leaves the
    // previous position in place.
    if (maths::Inverse(R.view, inverse, determinant)) R.cameraPosition = {inverse.m[3][0], inverse.m[3][1], inverse.m[3][2]};
    // A left-handed perspective keeps near and far in its third column.
    const float a = R.projection.m[2][2], b = R.projection.m[3][2];
    // With a = f/(f-n) and b = -n·f/(f-n), near is -b/a and far is a·near/(a-1). Near 1 and far
    // 100 give a ≈ 1.0101 and b ≈ -1.0101, which read back as near 1 and far 100. An a of 0 falls
    // back to near 1, and an a of 1 to far 3000.
    R.nearRange = a != 0.0f ? -b / a : 1.0f;
    R.farRange = a != 1.0f ? a * R.nearRange / (a - 1.0f) : 3000.0f;
    // No field of view of an object's own is applied yet.
    R.appliedFieldOfView = 0.0f;
}

// Also restores the projection if an object changed it, and resets the cache because the device no
// longer matches it.
void RestoreSceneStates() {
    gfx::Device* d = S.device;
    d->SetRenderState(gfx::RS_AMBIENT, R.globalAmbient);
    d->SetRenderState(gfx::RS_FOGCOLOR, R.fogColour);
    d->SetRenderState(gfx::RS_FOGENABLE, R.fogAvailable ? 1 : 0);
    if (R.appliedFieldOfView != 0.0f) d->SetTransform(gfx::TS_PROJECTION, DeviceMatrix(R.projection));
    R.appliedFieldOfView = 0.0f;
    ResetCache();
}

// The camera's projection with another vertical field of view (degrees).
void ApplyFieldOfView(float degrees) {
    // The applied value is cached, and 0 means the camera's own projection.
    if (degrees == R.appliedFieldOfView) return;
    R.appliedFieldOfView = degrees;
    if (degrees == 0.0f) {
        S.device->SetTransform(gfx::TS_PROJECTION, DeviceMatrix(R.projection));
        return;
    }
    Matrix p = R.projection;
    // Only the x and y scales change, and the aspect is read back from the camera's projection.
    // For example, 90 degrees gives a yScale of 1, and with a camera aspect of 4/3 (m11/m00) the x
    // scale becomes 0.75.
    const float yScale = 1.0f / std::tan(degrees * kDegreesToRadians / 2.0f);
    const float aspect = R.projection.m[0][0] != 0.0f ? R.projection.m[1][1] / R.projection.m[0][0] : 1.0f;
    p.m[1][1] = yScale;
    p.m[0][0] = yScale / aspect;
    S.device->SetTransform(gfx::TS_PROJECTION, DeviceMatrix(p));
}

// Measured from the object's world translation, not from its bounds centre.
float DistanceToCamera(const Object& o) {
    const float dx = o.world.m[3][0] - R.cameraPosition.x, dy = o.world.m[3][1] - R.cameraPosition.y,
                dz = o.world.m[3][2] - R.cameraPosition.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

//------------------------------------------------------------------------------
// Lists
//------------------------------------------------------------------------------
void RebuildLists() {
    // Rebuilt only after listsOutOfDate has been raised. The list keeps draw-list order, which the
    // stable sort of the sorted pass preserves between equal distances.
    if (!S.listsOutOfDate) return;
    R.objects.clear();
    for (int32_t n : S.drawList)
        if (Object* o = FindObject(n); o && o->Present()) {
            o->insertPending = 0;
            R.objects.push_back(o);
        }
    S.listsOutOfDate = false;
}

//------------------------------------------------------------------------------
// One mesh
//------------------------------------------------------------------------------
uint32_t PrimitivesIn(uint32_t type, uint32_t n) {
    // Counts whole primitives only: 7 list vertices give 2 triangles, and a strip or fan of n
    // vertices gives n-2. An unknown type gives 0, so nothing is drawn.
    switch (type) {
        case gfx::PT_POINTLIST: return n;
        case gfx::PT_LINELIST: return n / 2;
        case gfx::PT_LINESTRIP: return n > 0 ? n - 1 : 0;
        case gfx::PT_TRIANGLELIST: return n / 3;
        case gfx::PT_TRIANGLESTRIP: case gfx::PT_TRIANGLEFAN: return n > 1 ? n - 2 : 0;
        default: return 0;
    }
}

// Caches one device declaration for each distinct declaration byte array. The list is searched
// linearly, and its entries live until ReleaseRenderResources. An end element is appended after
// the mesh's elements. A failed creation returns null and is not cached, so it is tried again on
// the next draw.
gfx::VertexDeclaration* DeclarationOf(const Mesh& m) {
    for (auto& [bytes, declaration] : R.declarations)
        if (bytes == m.declaration) return declaration;
    std::array<gfx::VertexElement, kDeclarationElements + 1> elements{};
    std::memcpy(elements.data(), m.declaration.data(), m.declaration.size());
    elements[kDeclarationElements] = {0xFF, 0, gfx::DECLTYPE_UNUSED, 0, 0, 0};
    gfx::VertexDeclaration* declaration = nullptr;
    if (S.device->CreateVertexDeclaration(elements.data(), &declaration) != gfx::kOk) return nullptr;
    R.declarations.emplace_back(m.declaration, declaration);
    return declaration;
}

// MaterialValues must match gfx::Material byte for byte.
void SetMaterial(const MaterialValues& v) {
    gfx::Material material;
    std::memcpy(&material, v.data(), sizeof material);
    S.device->SetMaterial(material);
}

// Modes 0 to 2 use the stage's own coordinate set: plain, sphere-mapped or camera-space
// reflection. Mode 3 always uses set 0, modes 10 to 17 pick sets 0 to 7, and any other mode falls
// back to the stage.
uint32_t TexCoordIndex(const TextureRecord& t, uint32_t stage) {
    switch (t.coordMode) {
        case 0: return stage;
        case 1: return gfx::TCI_SPHEREMAP | stage;
        case 2: return gfx::TCI_CAMERASPACEREFLECTIONVECTOR | stage;
        case 3: return 0;
        default: return t.coordMode >= 10 && t.coordMode <= 17 ? static_cast<uint32_t>(t.coordMode - 10) : stage;
    }
}

// Records whose stage lies outside 0 to 7 are ignored. The stage after the highest one used is
// disabled, which ends the cascade.
void SetTextures(const Mesh& m) {
    gfx::Device* d = S.device;
    gfx::Texture* first = m.textures.empty() ? nullptr : image::GetTexture(m.textures[0].image);
    // The set is skipped for a single-texture mesh whose texture is already on stage 0; this only
    // holds after a full set, since ResetCache puts stageCount at -1.
    if (m.textures.size() == 1 && R.stageCount == 1 && first == R.stage0Texture) return;
    int used = 0;
    for (const TextureRecord& t : m.textures) {
        if (t.stage < 0 || t.stage > 7) continue;
        const uint32_t stage = static_cast<uint32_t>(t.stage);
        gfx::Texture* texture = t.image ? image::GetTexture(t.image) : nullptr;
        d->SetTexture(stage, texture);
        if (!texture && stage > 0) {
            // A later stage without an image (a filter set on it, say)
            // passes the colour of the stages before it on.
            d->SetTextureStageState(stage, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
            d->SetTextureStageState(stage, gfx::TSS_COLORARG1, gfx::TA_CURRENT);
        } else {
            d->SetTextureStageState(stage, gfx::TSS_COLOROP, static_cast<uint32_t>(t.colourOp));
            d->SetTextureStageState(stage, gfx::TSS_COLORARG1, static_cast<uint32_t>(t.colourArg1));
            d->SetTextureStageState(stage, gfx::TSS_COLORARG2, static_cast<uint32_t>(t.colourArg2));
        }
        // Alpha follows colour: the texture's alpha with the diffuse alpha.
        d->SetTextureStageState(stage, gfx::TSS_ALPHAOP, texture ? gfx::TOP_MODULATE : gfx::TOP_SELECTARG1);
        d->SetTextureStageState(stage, gfx::TSS_ALPHAARG1,
                                texture ? gfx::TA_TEXTURE : (stage > 0 ? gfx::TA_CURRENT : gfx::TA_DIFFUSE));
        d->SetTextureStageState(stage, gfx::TSS_ALPHAARG2, stage == 0 ? gfx::TA_DIFFUSE : gfx::TA_CURRENT);
        d->SetTextureStageState(stage, gfx::TSS_TEXCOORDINDEX, TexCoordIndex(t, stage));
        d->SetSamplerState(stage, gfx::SAMP_ADDRESSU, static_cast<uint32_t>(t.addressU));
        d->SetSamplerState(stage, gfx::SAMP_ADDRESSV, static_cast<uint32_t>(t.addressV));
        d->SetSamplerState(stage, gfx::SAMP_MAGFILTER, static_cast<uint32_t>(t.magFilter));
        d->SetSamplerState(stage, gfx::SAMP_MINFILTER, static_cast<uint32_t>(t.minFilter));
        d->SetSamplerState(stage, gfx::SAMP_MIPFILTER, static_cast<uint32_t>(t.mipFilter));
        used = std::max(used, t.stage + 1);
    }
    // With no texture at all, stage 0 passes the diffuse colour and alpha on their own.
    if (used == 0) {
        d->SetTexture(0, nullptr);
        d->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
        d->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
        d->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
        d->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
        used = 1;
    }
    if (used < 8) d->SetTextureStageState(static_cast<uint32_t>(used), gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    // Taken from the first record, even when that record's stage is not 0.
    R.stage0Texture = first;
    R.stageCount = static_cast<int>(m.textures.size());
}

void SetMeshStates(const Mesh& m) {
    SetState(gfx::RS_FILLMODE, m.wireframe ? gfx::FILL_WIREFRAME : gfx::FILL_SOLID);
    SetState(gfx::RS_LIGHTING, m.light);
    uint32_t cull = gfx::CULL_NONE;
    // cullDirection 2 and 3 force a direction. Otherwise cull selects the pass's default (CCW in
    // the solid pass), and with neither there is no culling.
    if (m.cullDirection == 2) cull = gfx::CULL_CCW;
    else if (m.cullDirection == 3) cull = gfx::CULL_CW;
    else if (m.cull) cull = R.defaultCull;
    SetState(gfx::RS_CULLMODE, cull);
    // The fog states are touched only when the light library left fog available.
    if (R.fogAvailable) {
        SetState(gfx::RS_FOGENABLE, m.fog);
        SetState(gfx::RS_FOGCOLOR, m.fog && m.ghost ? 0u : R.fogColour);
    }
    uint32_t ambient = R.globalAmbient;
    // A mesh with ambient off ignores the scene's ambient: it gets full white when its first
    // texture has an image, and black otherwise.
    if (!m.ambient) ambient = !m.textures.empty() && m.textures[0].image != 0 ? 0xFFFFFFFFu : 0u;
    SetState(gfx::RS_AMBIENT, ambient);
    if (m.transparency) {
        SetState(gfx::RS_ALPHABLENDENABLE, 1);
        SetState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
        SetState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
        SetState(gfx::RS_ALPHATESTENABLE, 1);
        // Alpha test mode 0 discards only fully transparent pixels, those with alpha not above 0.
        SetState(gfx::RS_ALPHAFUNC, m.alphaTestMode == 0 ? gfx::CMP_GREATER : gfx::CMP_GREATEREQUAL);
        SetState(gfx::RS_ALPHAREF, m.alphaTestMode == 0 ? 0u : 207u);
    } else {
        SetState(gfx::RS_ALPHABLENDENABLE, 0);
        SetState(gfx::RS_ALPHATESTENABLE, 0);
        SetState(gfx::RS_ALPHAFUNC, gfx::CMP_ALWAYS);
    }
    // Ghosting comes after transparency and overrides its blend factors; a ghostMode outside 0 to
    // 5 keeps whatever factors were set before.
    if (m.ghost) {
        static const uint32_t kFactors[6][2] = {{gfx::BLEND_ONE, gfx::BLEND_INVSRCCOLOR},
                                                {gfx::BLEND_ZERO, gfx::BLEND_SRCCOLOR},
                                                {gfx::BLEND_SRCCOLOR, gfx::BLEND_ONE},
                                                {gfx::BLEND_SRCALPHA, gfx::BLEND_SRCALPHA},
                                                {gfx::BLEND_SRCCOLOR, gfx::BLEND_DESTCOLOR},
                                                {gfx::BLEND_DESTCOLOR, gfx::BLEND_SRCCOLOR}};
        SetState(gfx::RS_ALPHABLENDENABLE, 1);
        if (m.ghostMode >= 0 && m.ghostMode <= 5) {
            SetState(gfx::RS_SRCBLEND, kFactors[m.ghostMode][0]);
            SetState(gfx::RS_DESTBLEND, kFactors[m.ghostMode][1]);
        }
    }
    SetState(gfx::RS_ZWRITEENABLE, m.zWrite);
    SetState(gfx::RS_DEPTHBIAS, m.biasOn ? Bits(m.bias) : 0u);
    SetState(gfx::RS_SLOPESCALEDEPTHBIAS, m.biasOn ? Bits(m.biasSlope) : 0u);
    SetState(gfx::RS_ZENABLE, m.zRead);
    SetMaterial(m.material);
    // A sampler state that bypasses the cache and is sent for every mesh.
    S.device->SetSamplerState(0, gfx::SAMP_MIPMAPLODBIAS, Bits(m.mipBias));
}

// Adds the primitives to statistic A and one draw call to statistic B.
void CountDraw(uint32_t primitives) {
    if (!S.core) return;
    S.core->frameStatisticsA += static_cast<int32_t>(primitives);
    S.core->frameStatisticsB += 1;
}

}  // namespace

// The draw calls of a mesh whose states are set: unindexed in batches when
// one draw is refused, per material range, or one indexed draw.
void IssueMeshDraws(const Mesh& m) {
    gfx::Device* d = S.device;
    const auto type = static_cast<gfx::PrimitiveType>(m.primitiveType);
    const uint32_t stride = m.vertexSize;
    if (m.indexCount == 0) {
        // drawPrimitiveCount caps the count, so a mesh can draw fewer primitives than it holds.
        const uint32_t count = std::min(m.drawPrimitiveCount, PrimitivesIn(m.primitiveType, m.vertexCount));
        if (count == 0) return;
        if (d->DrawPrimitiveUP(type, count, m.vertices.data(), stride) == gfx::kOk) {
            CountDraw(count);
            return;
        }
        // Too many at once: batches, the start moving on by three vertices a triangle.
        for (uint32_t start = 0; start < count; start += kBatchPrimitives) {
            const uint32_t batch = std::min(kBatchPrimitives, count - start);
            d->DrawPrimitiveUP(type, batch, m.vertices.data() + static_cast<std::size_t>(start) * 3 * stride, stride);
            CountDraw(batch);
        }
        return;
    }
    if (m.multiMaterialOn && !m.multiMaterials.empty()) {
        for (const MultiMaterial& mm : m.multiMaterials) {
            // Ranges that start outside the index buffer are skipped, and each range's count is
            // clipped to the indices left after its start.
            if (mm.start < 0 || static_cast<uint32_t>(mm.start) >= m.indexCount) continue;
            const uint32_t left = m.indexCount - static_cast<uint32_t>(mm.start);
            const uint32_t count = std::min(static_cast<uint32_t>(std::max(mm.primitiveCount, 0)), PrimitivesIn(m.primitiveType, left));
            if (count == 0) continue;
            d->SetTexture(0, mm.image ? image::GetTexture(mm.image) : nullptr);
            SetMaterial(mm.material);
            // 16-bit indices, with a minimum vertex of 0 and vertexCount as the range.
            d->DrawIndexedPrimitiveUP(type, 0, m.vertexCount, count, m.indices.data() + mm.start, gfx::FMT_INDEX16,
                                      m.vertices.data(), stride);
            CountDraw(count);
        }
        // Each range set stage 0's texture and the material directly, so the stage 0 cache is
        // invalidated.
        R.stage0Texture = reinterpret_cast<gfx::Texture*>(~uintptr_t{0});
        return;
    }
    const uint32_t count = std::min(m.drawPrimitiveCount, PrimitivesIn(m.primitiveType, m.indexCount));
    if (count == 0) return;
    d->DrawIndexedPrimitiveUP(type, 0, m.vertexCount, count, m.indices.data(), gfx::FMT_INDEX16, m.vertices.data(),
                              stride);
    CountDraw(count);
}

void DrawMesh(const Mesh& m) {
    // An invisible or empty mesh sets no states at all.
    if (!m.visible || m.vertexCount == 0 || m.vertices.empty()) return;
    gfx::Device* d = S.device;
    SetTextures(m);
    // An fvf of 0 means the mesh uses its declaration, and a failed declaration skips the draw.
    if (m.fvf) {
        d->SetFVF(m.fvf);
    } else {
        gfx::VertexDeclaration* declaration = DeclarationOf(m);
        if (!declaration) return;
        d->SetVertexDeclaration(declaration);
    }
    SetMeshStates(m);
    if (m.primitiveType == gfx::PT_POINTLIST) {
        // Points are sprites scaled with distance; size 0 means 50.
        float size = 0.0f;
        uint32_t bits = 0;
        // The base size is the point size currently on the device.
        d->GetRenderState(gfx::RS_POINTSIZE, &bits);
        std::memcpy(&size, &bits, 4);
        if (size == 0.0f) size = 50.0f;
        SetState(gfx::RS_POINTSCALEENABLE, 1);
        SetState(gfx::RS_POINTSIZE, Bits(size / 100.0f));
        SetState(gfx::RS_POINTSIZE_MIN, 0);
        SetState(gfx::RS_POINTSIZE_MAX, Bits(size));
        SetState(gfx::RS_POINTSCALE_A, 0);
        SetState(gfx::RS_POINTSCALE_B, 0);
        // With only C set, the on-screen size falls off in inverse proportion to the distance.
        SetState(gfx::RS_POINTSCALE_C, Bits(2.0f));
        SetState(gfx::RS_POINTSPRITEENABLE, 1);
    }
    IssueMeshDraws(m);
}

void DrawObject(Object& o) {
    // Placement is refreshed before visibility is tested, so glued objects keep following even
    // while hidden.
    if (o.glued || o.positionChanged) {
        FollowGlue(o);
        o.positionChanged = 0;
    }
    if (!o.visible || o.excluded) return;
    Object& owner = o.instanceSource ? *o.instanceSource : o;
    // Objects locked to the camera keep the late pass's field of view.
    if (!o.lockedToCamera) ApplyFieldOfView(o.fieldOfView);
    // Computes into the owner's frames for this object's world, so an instance's shared frames
    // carry its own placement just before it draws them.
    UpdateCombinedMatrices(o);
    gfx::Device* d = S.device;
    for (std::size_t i = 0; i < owner.frames.size(); ++i) {
        // An instance draws only the limbs its instanceLimbStates turns on, and limbs past the end
        // of that array stay hidden.
        if (o.IsInstance() && (i >= o.instanceLimbStates.size() || o.instanceLimbStates[i] == 0)) continue;
        const Frame* f = owner.frames[i];
        if (!f->mesh) continue;
        d->SetTransform(gfx::TS_WORLD, DeviceMatrix(f->combined));
        DrawMesh(*f->mesh);
    }
}

//------------------------------------------------------------------------------
// The full-screen quad of the stencil passes
//------------------------------------------------------------------------------
void DrawQuad(uint32_t colour, float depth) {
    gfx::Device* d = S.device;
    gfx::Viewport vp;
    d->GetViewport(&vp);
    // The half-pixel offset lines pre-transformed vertices up with pixel centres.
    const float l = static_cast<float>(vp.x) - 0.5f, t = static_cast<float>(vp.y) - 0.5f;
    const float r = l + static_cast<float>(vp.width), b = t + static_cast<float>(vp.height);
    // The strip order top-left, top-right, bottom-left, bottom-right gives two triangles that
    // cover the viewport.
    const QuadVertex quad[4] = {{l, t, depth, 1, colour}, {r, t, depth, 1, colour}, {l, b, depth, 1, colour},
                                {r, b, depth, 1, colour}};
    d->SetFVF(kQuadFvf);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
    d->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
    d->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    d->DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
    // The states were set on the device directly, so the stage 0 cache is invalidated.
    R.stage0Texture = reinterpret_cast<gfx::Texture*>(~uintptr_t{0});
}

namespace {

//------------------------------------------------------------------------------
// Modes
//------------------------------------------------------------------------------
void DrawSolid() {
    for (Object* o : R.objects) {
        // Late objects and reflection-plane objects are skipped in this pass.
        if (o->excluded || o->drawnLate || o->reflectionPlane || !SeenByCameraBeingDrawn(*o)) continue;
        // refreshDistance asks for cameraDistance to be updated in the solid pass too.
        if (o->refreshDistance) o->cameraDistance = DistanceToCamera(*o);
        DrawObject(*o);
    }
}

void DrawSorted() {
    R.sorted.clear();
    float waterLevel = 1e30f;
    bool water = false;
    for (Object* o : R.objects) {
        // Collects ghosted or sorted-transparent objects that are neither locked to the camera nor
        // free of depth. Water objects sort at the far range, and the lowest water level is
        // tracked.
        if (o->noZDepth || o->lockedToCamera || !(o->ghosted || o->sortedTransparency) || !SeenByCameraBeingDrawn(*o)) continue;
        if (o->positionChanged || o->glued) {
            FollowGlue(*o);
            o->positionChanged = 0;
        }
        if (o->waterTransparency) {
            o->cameraDistance = R.farRange;
            waterLevel = std::min(waterLevel, o->position.y);
            water = true;
        } else {
            o->cameraDistance = DistanceToCamera(*o);
        }
        R.sorted.push_back(o);
    }
    if (water) {
        // Objects reaching below the water are drawn before it.
        for (Object* o : R.sorted) {
            if (o->waterTransparency) continue;
            // The lowest point is estimated as the position minus the scaled box height. An object
            // reaching below the water sorts farther than any water surface: with a far range of
            // 3000, an object at distance 40 gets 3040 and is drawn before water at 3000.
            const float lowest = o->position.y - (o->bounds.max.y - o->bounds.min.y) * o->scale.y;
            if (lowest < waterLevel) o->cameraDistance += R.farRange;
        }
    }
    // Farthest first; a stable sort keeps creation order between equals.
    std::stable_sort(R.sorted.begin(), R.sorted.end(),
                     [](const Object* a, const Object* b) { return a->cameraDistance > b->cameraDistance; });
    for (Object* o : R.sorted) DrawObject(*o);
}

// Draws the locked objects that use depth first, under an identity view and the fixed field of
// view. Then, after one depth clear, it draws every object without depth, switching between the
// locked and the world view as each needs. The view and projection are put back at the end.
void DrawLate() {
    bool lockedAny = false;
    for (Object* o : R.objects) {
        if (!o->lockedToCamera || o->noZDepth || !SeenByCameraBeingDrawn(*o)) continue;
        if (!lockedAny) {
            S.device->SetTransform(gfx::TS_VIEW, DeviceMatrix(maths::Identity()));
            ApplyFieldOfView(kLockedFieldOfView);
            lockedAny = true;
        }
        DrawObject(*o);
    }
    bool clearedDepth = false;
    for (Object* o : R.objects) {
        if (!o->noZDepth || !SeenByCameraBeingDrawn(*o)) continue;
        if (!clearedDepth) {
            S.device->Clear(0, nullptr, gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
            clearedDepth = true;
        }
        if (o->lockedToCamera && !lockedAny) {
            S.device->SetTransform(gfx::TS_VIEW, DeviceMatrix(maths::Identity()));
            ApplyFieldOfView(kLockedFieldOfView);
            lockedAny = true;
        } else if (!o->lockedToCamera && lockedAny) {
            S.device->SetTransform(gfx::TS_VIEW, DeviceMatrix(R.view));
            ApplyFieldOfView(0.0f);
            lockedAny = false;
        }
        DrawObject(*o);
    }
    if (lockedAny) {
        S.device->SetTransform(gfx::TS_VIEW, DeviceMatrix(R.view));
        ApplyFieldOfView(0.0f);
    }
}

//------------------------------------------------------------------------------
// Frame entries
//------------------------------------------------------------------------------
// A camera pass with no objects (a 2D program, say) costs nothing: no
// states read, saved or put back. Every routine starts here, so the object
// lists follow every creation and deletion, open pass or not.
bool Ready() {
    if (!S.device || !S.core) return false;
    RebuildLists();
    // An open pass keeps going even when the lists have become empty, so that it can still close.
    return !R.objects.empty() || R.passOpen;
}

void StencilStart() {
    if (!Ready()) return;
    // Shadows count in the stencil buffer from zero every pass.
    if (R.shadowsOn && S.core->stencilMode == 1) S.device->Clear(0, nullptr, gfx::CLEAR_STENCIL, 0, 1.0f, 0);
}

// A camera pass reads what the camera and the light library left on the
// device once, at its first drawing routine, and puts it back at its last.
// Everything the passes change goes back afterwards (2D drawing, the
// sprites and the next camera find the device as they left it).
void OpenPass() {
    if (R.passOpen) return;
    ReadSceneStates();
    // The state block is created once and recaptured on every pass, and DrawLateObjects applies it
    // to put the device back.
    if (!R.saved) S.device->CreateStateBlock(gfx::SBT_ALL, &R.saved);
    else R.saved->Capture();
    R.passOpen = true;
}

void DrawObjects() {
    if (!Ready()) return;
    // The solid pass starts a camera pass, even after one left unclosed
    // (its routines called one by one).
    R.passOpen = false;
    OpenPass();
    // Each drawing routine forgets the cache, since the device may have changed between routines.
    ResetCache();
    R.defaultCull = gfx::CULL_CCW;
    // The reflection and the shadow volumes run only when passCounter is 0.
    if (S.core->stencilMode == 2 && S.core->passCounter == 0) BeginReflection();
    DrawSolid();
    if (R.shadowsOn && S.core->stencilMode == 1 && S.core->passCounter == 0) DrawShadowVolumes();
}

void DrawSortedObjects() {
    if (!Ready()) return;
    OpenPass();
    ResetCache();
    DrawSorted();
}

void StencilEnd() {
    if (!Ready()) return;
    // Closes what DrawObjects opened, under the same conditions.
    if (R.shadowsOn && S.core->stencilMode == 1 && S.core->passCounter == 0) FinishShadows();
    if (S.core->stencilMode == 2 && S.core->passCounter == 0) FinishReflection();
}

void DrawLateObjects() {
    if (!Ready()) return;
    OpenPass();
    ResetCache();
    // The mirror's pass shows the reflected scene only; what is drawn late
    // (locked to the camera, over everything) belongs to the normal pass.
    if (!(S.core->stencilMode == 2 && S.core->passCounter == 0)) DrawLate();
    // The scene states are restored first, and then the captured block is applied over them.
    RestoreSceneStates();
    if (R.saved) R.saved->Apply();
    R.passOpen = false;
}

}  // namespace



// Releases the state block and every cached declaration, and empties the lists so that no object
// pointers are held once the tables are freed.
void ReleaseRenderResources() {
    if (R.saved) R.saved->Release();
    R.saved = nullptr;
    R.passOpen = false;
    for (auto& [bytes, declaration] : R.declarations)
        if (declaration) declaration->Release();
    R.declarations.clear();
    R.objects.clear();
    R.sorted.clear();
}

// Entries not named here are left null.
extern const core::FrameEntries kFrameEntries = {
    .objectsAnimationUpdate = &UpdateAnimations,
    .objectsStencilStart = &StencilStart,
    .objectsDraw = &DrawObjects,
    .objectsDrawSorted = &DrawSortedObjects,
    .objectsStencilEnd = &StencilEnd,
    .objectsDrawLate = &DrawLateObjects,
};

}  // namespace orvel::basic3d
