// Orvel terrain — drawing every terrain in the two passes of each camera
// pass: plain terrains before the objects, ghosted ones after the objects'
// stencil work.
//
// The camera has set the view and projection on the device already; a pass
// sets the states a terrain controls, draws it, and leaves the global fog
// and ambient states as it found them.

#include <bit>

#include "matrix/terrain.hpp"

namespace orvel::matrix {
namespace {

// The stencil mode in which the scene is drawn mirrored (see the object library).
constexpr int32_t kStencilReflection = 2;

// Source and destination blend of each ghost mode.
constexpr uint32_t kGhostBlend[5][2] = {
    {gfx::BLEND_ONE, gfx::BLEND_INVSRCCOLOR},   {gfx::BLEND_DESTCOLOR, gfx::BLEND_SRCCOLOR},
    {gfx::BLEND_SRCCOLOR, gfx::BLEND_ONE},      {gfx::BLEND_SRCALPHA, gfx::BLEND_SRCALPHA},
    {gfx::BLEND_SRCCOLOR, gfx::BLEND_DESTCOLOR},
};

// Device states every terrain of a pass shares, read once at its start.
struct PassState {
    bool fogAvailable;        // the scene's fog is on
    uint32_t fogColour;
    uint32_t ambient;         // the scene's ambient colour
    bool mirrored;            // the reflection pass draws a mirrored view
};

gfx::Matrix ToDevice(const maths::Matrix& m) { return std::bit_cast<gfx::Matrix>(m); }

void SetSurfaceStates(gfx::Device& d, const Terrain& t, const PassState& pass) {
    d.SetRenderState(gfx::RS_FILLMODE, t.wireframe ? gfx::FILL_WIREFRAME : gfx::FILL_SOLID);
    d.SetRenderState(gfx::RS_CULLMODE, !t.cull ? gfx::CULL_NONE : pass.mirrored ? gfx::CULL_CW : gfx::CULL_CCW);
    d.SetRenderState(gfx::RS_ZENABLE, t.zRead);
    d.SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    if (pass.fogAvailable) {
        d.SetRenderState(gfx::RS_FOGENABLE, t.fog);
        // Fog would brighten a blended-on terrain where it should fade it out.
        d.SetRenderState(gfx::RS_FOGCOLOR, t.ghost && t.fog ? 0u : pass.fogColour);
    }
    d.SetRenderState(gfx::RS_LIGHTING, t.light);
    d.SetRenderState(gfx::RS_AMBIENT, t.ambient ? pass.ambient : 0xFFFFFFFFu);

    if (t.transparency) {
        d.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
        d.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
        d.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
        d.SetRenderState(gfx::RS_ALPHATESTENABLE, 1);
        d.SetRenderState(gfx::RS_ALPHAREF, 0);
        d.SetRenderState(gfx::RS_ALPHAFUNC, gfx::CMP_GREATER);
    } else {
        d.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
        d.SetRenderState(gfx::RS_ALPHATESTENABLE, 0);
        d.SetRenderState(gfx::RS_ALPHAFUNC, gfx::CMP_ALWAYS);
    }
    if (t.ghost) {
        const uint32_t mode = t.ghostMode >= 0 && t.ghostMode < 5 ? static_cast<uint32_t>(t.ghostMode) : 0;
        d.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
        d.SetRenderState(gfx::RS_SRCBLEND, kGhostBlend[mode][0]);
        d.SetRenderState(gfx::RS_DESTBLEND, kGhostBlend[mode][1]);
    }

    d.SetSamplerState(0, gfx::SAMP_ADDRESSU, t.addressMode);
    d.SetSamplerState(0, gfx::SAMP_ADDRESSV, t.addressMode);
    d.SetSamplerState(0, gfx::SAMP_MAGFILTER, t.filter);
    d.SetSamplerState(0, gfx::SAMP_MINFILTER, t.filter);
    d.SetSamplerState(0, gfx::SAMP_MIPFILTER, t.mipFilter);
}

// The texture stages and material a terrain is drawn with: the texture
// modulated by the vertex colour, lit with a white material.
void SetStageStates(gfx::Device& d) {
    d.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    d.SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    d.SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE);
    d.SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
    d.SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    d.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    d.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
    d.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    d.SetTextureStageState(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
    d.SetRenderState(gfx::RS_VERTEXBLEND, 0);
    gfx::Material white{};
    white.diffuse = white.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    d.SetMaterial(white);
}

void DrawTerrain(gfx::Device& d, Terrain& t) {
    if (!t.vertices) return;   // buffers lost with the device
    if (t.positionChanged) RebuildWorld(t);
    d.SetTransform(gfx::TS_WORLD, ToDevice(t.world));
    d.SetTexture(0, t.texture);
    d.SetVertexDeclaration(nullptr);
    d.SetFVF(kVertexFormat);
    d.SetStreamSource(0, t.vertices, 0, kVertexSize);
    for (const IndexRun& run : t.indexRuns) {
        d.SetIndices(run.buffer);
        const uint32_t triangles = run.tileCount * 2;
        d.DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, static_cast<int32_t>(run.firstTile * kVerticesPerTile), 0,
                               run.tileCount * kVerticesPerTile, 0, triangles);
        if (S.core) {
            S.core->frameStatisticsA += static_cast<int32_t>(triangles);
            S.core->frameStatisticsB += 1;
        }
    }
}

void DrawPass(bool second) {
    gfx::Device* d = S.device;
    if (!d || S.terrains.Count() == 0) return;
    const int32_t stencilMode = S.core ? S.core->stencilMode : 0;
    // The mirrored scene has no room for ghosts: its second camera pass skips them.
    if (second && stencilMode == kStencilReflection && S.core->passCounter == 1) return;

    PassState pass{};
    uint32_t fogEnable = 0;
    d->GetRenderState(gfx::RS_FOGENABLE, &fogEnable);
    d->GetRenderState(gfx::RS_FOGCOLOR, &pass.fogColour);
    d->GetRenderState(gfx::RS_AMBIENT, &pass.ambient);
    // The light library's fog switch; the device's fog state is put back after.
    pass.fogAvailable = S.core ? S.core->fogAvailable != 0 : fogEnable != 0;
    pass.mirrored = !second && stencilMode == kStencilReflection;

    bool stagesSet = false;
    S.terrains.ForEach([&](int32_t, Terrain* t) {
        if ((t->secondPass != 0) != second) return;
        if (!stagesSet) {
            SetStageStates(*d);
            stagesSet = true;
        }
        SetSurfaceStates(*d, *t, pass);
        DrawTerrain(*d, *t);
    });
    if (!stagesSet) return;
    d->SetRenderState(gfx::RS_FOGENABLE, fogEnable);
    d->SetRenderState(gfx::RS_FOGCOLOR, pass.fogColour);
    d->SetRenderState(gfx::RS_AMBIENT, pass.ambient);
}

}  // namespace

void DrawFirstPass() { DrawPass(false); }
void DrawSecondPass() { DrawPass(true); }

}  // namespace orvel::matrix
