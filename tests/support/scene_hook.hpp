// Test support: a stand-in for the 3D objects' drawing pass. Installed into
// the library table before the engine starts, it draws the triangles a test
// gives it in every camera pass, through whatever view, projection, target
// and viewport the camera library set, and notes what each pass saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "camera/camera.hpp"
#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/core.hpp>

namespace orvel::test {

// A world-space vertex with a normal and a colour.
struct SceneVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
};

// What one camera pass found when the scene was drawn.
struct ScenePass {
    int camera;
    gfx::Viewport viewport;
    gfx::Surface* target;
};

struct Scene {
    std::vector<SceneVertex> triangles;   // a triangle list
    bool lighting = false;                // lit with a white material, else the vertex colours
    std::vector<ScenePass> passes;        // cleared by the test
};

inline Scene gScene;

inline void DrawScene() {
    using namespace gfx;
    Device* d = display::GetDevice();
    if (!d) return;
    ScenePass pass{camera::CameraBeingDrawnNumber(), {}, d->CurrentRenderTarget()};
    d->GetViewport(&pass.viewport);
    gScene.passes.push_back(pass);
    if (gScene.triangles.empty()) return;
    Matrix identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    d->SetTransform(TS_WORLD, identity);
    Material m{};
    m.diffuse = m.ambient = {1, 1, 1, 1};
    d->SetMaterial(m);
    d->SetRenderState(RS_LIGHTING, gScene.lighting ? 1 : 0);
    d->SetRenderState(RS_COLORVERTEX, gScene.lighting ? 0 : 1);
    d->SetRenderState(RS_CULLMODE, CULL_NONE);
    d->SetRenderState(RS_ZENABLE, 1);
    d->SetRenderState(RS_ZWRITEENABLE, 1);
    d->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    d->SetRenderState(RS_ALPHABLENDENABLE, 0);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
    d->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    d->SetFVF(FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE);
    d->DrawPrimitiveUP(PT_TRIANGLELIST, static_cast<uint32_t>(gScene.triangles.size() / 3), gScene.triangles.data(),
                       sizeof(SceneVertex));
}

// Call before the engine starts; RemoveSceneHook after it has closed.
inline void InstallSceneHook() {
    gScene = Scene{};
    core::SetLibraryTableHook([](core::LibraryTable& table) { table.frame.objectsDraw = &DrawScene; });
}
inline void RemoveSceneHook() {
    core::SetLibraryTableHook(nullptr);
    gScene = Scene{};
}

// The whole engine, headless, with the scene hook in place.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSceneHook();
        StartEngine();
        ClearRuntimeError();
    }
    void TearDown() override {
        CloseEngine();
        RemoveSceneHook();
    }
};

// A square of side 2 x size centred on (x, y, z), facing -z, in one colour.
inline void AddSquare(float x, float y, float z, float size, uint32_t colour) {
    const SceneVertex a{x - size, y - size, z, 0, 0, -1, colour}, b{x - size, y + size, z, 0, 0, -1, colour},
        c{x + size, y + size, z, 0, 0, -1, colour}, e{x + size, y - size, z, 0, 0, -1, colour};
    for (const SceneVertex& v : {a, b, c, a, c, e}) gScene.triangles.push_back(v);
}

// A pixel of a surface as ARGB.
inline uint32_t PixelAt(gfx::Surface* s, int x, int y) {
    return gfx::ReadPixel(s->GetFormat(), s->Row(y) + static_cast<size_t>(x) * s->BytesPerPixel());
}

}  // namespace orvel::test
