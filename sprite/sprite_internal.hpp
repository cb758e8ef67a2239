// Orvel sprites — module state shared by the sprite library's files, and
// what the core and the image library use of it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/numbered_list.hpp"
#include "core/core.hpp"
#include "core/core_internal.hpp"
#include "image/image.hpp"
#include "platform/gfx/device.hpp"

namespace orvel::sprite {

constexpr int32_t kMaxNumber = 22000000;

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
// A pre-transformed vertex: position, colour, texture coordinates.
using SpriteVertex = gfx::TexturedVertex;
constexpr uint32_t kSpriteFvf = gfx::kTexturedVertexFvf;

struct SpriteRecord {
    float x = 0, y = 0;                  // screen position
    int32_t alpha = 255, red = 255, green = 255, blue = 255;  // colour parts
    int32_t offsetX = 0, offsetY = 0;    // hot spot subtracted from the position
    int32_t width = 0, height = 0;       // size in pixels (the image's, or one cell's)
    float uScale = 1, vScale = 1;        // the image's texture-coordinate extent
    float xScale = 1, yScale = 1;        // percent / 100
    uint8_t transparency = 1;            // 1: drawn with alpha blending
    int32_t sizeX = 0, sizeY = 0;        // explicit size (0: none)
    float angle = 0;                     // degrees
    int32_t priority = 0;                // lower drawn first
    gfx::Texture* texture = nullptr;     // own texture of a sprite without image (not referenced)
    int32_t image = -1;                  // image shown; -1: none
    uint8_t visible = 1, flip = 0, mirror = 0;
    int32_t animationMode = 0;           // 1: the image is a grid of frames
    int32_t framesAcross = 1, framesDown = 1, frame = 0;
    uint32_t lastStep = 0;               // time of the last PlaySprite step (ms)
    SpriteVertex vertices[4];            // top-left, top-right, bottom-left, bottom-right
};

struct SpriteState {
    CoreData* core = nullptr;                 // the core data record
    ErrorRecord* errors = nullptr;            // the runtime error record
    gfx::Device* device = nullptr;            // the display device
    NumberedList<SpriteRecord> sprites;       // number -> record, in creation order
    std::vector<SpriteRecord*> drawList;      // this frame's sprites in drawing order
    std::vector<SpriteVertex> batch;          // vertices of consecutive sprites sharing a texture
    float sine[360], cosine[360];             // whole degrees
    int backSaveMode = 0;                     // 0 none, 1 save and restore, 2 clear to the backdrop
    gfx::Surface* savedBack = nullptr;        // the back buffer's copy for mode 1 (system memory)
    bool filtering = false;                   // linear sampling (else point)
};

extern SpriteState S;

//------------------------------------------------------------------------------
// Internal routines (sprites.cpp)
//------------------------------------------------------------------------------
SpriteRecord* Find(int sprite);
// Range (301) and existence (302) checks.
SpriteRecord* Checked(int sprite);
bool CheckNumber(int sprite);
// A record showing an image (size, scales and texture coordinates from it).
void InitialiseRecord(SpriteRecord& r, float x, float y, int image, float uScale, float vScale, int width, int height);
void PlaceVertices(SpriteRecord& r);
void SetTextureCoordinates(SpriteRecord& r);
void SetColour(SpriteRecord& r);
// Draw records now with the sprite render states.
void DrawRecords(SpriteRecord* const* records, size_t count);

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
void RefreshD3D(int mode);
void SaveBack();
void DrawAll();
void RestoreBack();
void Paste(int image, float x, float y, float uScale, float vScale, int transparency);
void ImageChanged(int image);
extern const core::LibraryEntries kEntries;
extern const core::FrameEntries kFrameEntries;
extern const image::SpriteHooks kImageHooks;

}  // namespace orvel::sprite
