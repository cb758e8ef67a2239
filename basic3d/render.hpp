// Orvel 3D objects — the render manager's state, shared by its files
// (render.cpp: the passes and the state cache; render_stencil.cpp: stencil
// shadows and the mirror).
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "basic3d/basic3d.hpp"

namespace orvel::basic3d {

struct RenderManager {
    std::vector<Object*> objects;              // the draw list's objects, in creation order
    std::vector<Object*> sorted;               // this pass's sorted objects
    // State cache: the last value sent for each render state.
    std::array<uint32_t, 256> values{};
    std::array<bool, 256> known{};
    gfx::Texture* stage0Texture = nullptr;
    int stageCount = -1;
    uint32_t defaultCull = gfx::CULL_CCW;
    // What the camera and the light library left on the device for this pass.
    bool passOpen = false;
    gfx::StateBlock* saved = nullptr;          // the device's states when the pass opened
    uint32_t globalAmbient = 0, fogColour = 0;
    bool fogAvailable = false;
    Matrix view = maths::Identity(), projection = maths::Identity();
    Vec3 cameraPosition;
    float nearRange = 1.0f, farRange = 3000.0f;
    float appliedFieldOfView = 0.0f;           // 0: the camera's
    std::vector<std::pair<std::array<uint8_t, kDeclarationElements * 8>, gfx::VertexDeclaration*>> declarations;
    // Stencil shadows.
    bool shadowsOn = false;
    uint32_t shadowColour = 0x80000000u;       // its alpha spread over the steps
    int shadowSteps = 1;
    // The mirror.
    uint32_t reflectionColour = 0x30000000u;
    float mirrorPlane[4] = {0, 0, 0, 0};
    bool mirrorClips = false, mirrorActive = false;
};

extern RenderManager R;

// Drawing (render.cpp).
// Bit (camera being drawn modulo 32) of the object's camera mask; outside
// the camera loop the current camera's.
bool SeenByCameraBeingDrawn(const Object& object);
void DrawObject(Object& object);
void DrawMesh(const Mesh& mesh);
void IssueMeshDraws(const Mesh& mesh);
void DrawQuad(uint32_t colour, float depth = 0.0f);
void ReleaseRenderResources();
// The stencil passes (render_stencil.cpp).
void BeginReflection();
void FinishReflection();
void DrawShadowVolumes();
void FinishShadows();
// A closed shadow volume of a mesh (positions, triangle list) for a light at
// a point (w 1) or along a direction (w 0), given in the mesh's own space.
std::vector<float> BuildShadowVolume(const Mesh& mesh, const float light[4], float extent);

}  // namespace orvel::basic3d
