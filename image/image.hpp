// Orvel images — what other libraries use of the image library.
//
// Images are numbered textures. Programs use 1 to 22,000,000; images the
// library loads on behalf of other libraries (LoadInternalImage) are filed
// under -1, -2, ... Lookups of a missing image give no texture, size -1 and
// scale 1.0.
//
// The sprite library hands the image library its paste and image-changed
// routines by defining, in its namespace,
//     extern const image::SpriteHooks kImageHooks = {...};
// and the 3D-object library its texture-reference cleaner by defining
//     void basic3d::ClearObjectsOfTextureRef(gfx::Texture* texture);
// Both are taken through weak references by the hook installer, so either
// may be absent.
#pragma once

#include <cstdint>
#include <string>

#include "core/core.hpp"
#include "core/core_internal.hpp"
#include "platform/gfx/device.hpp"

namespace orvel::image {

constexpr int32_t kMaxNumber = 22000000;

//------------------------------------------------------------------------------
// Hooks into the sprite library
//------------------------------------------------------------------------------
struct SpriteHooks {
    // Draw an image once at a position, as a sprite would be drawn.
    void (*paste)(int image, float x, float y, float uScale, float vScale, int transparency);
    // An image was loaded, made or changed: sprites showing it refresh.
    void (*imageChanged)(int image);
};

//------------------------------------------------------------------------------
// Lookups (missing images: null, -1, 1.0)
//------------------------------------------------------------------------------
bool Exists(int image);
gfx::Texture* GetTexture(int image);
int GetWidth(int image);
int GetHeight(int image);
int GetDepth(int image);
float GetUScale(int image);
float GetVScale(int image);
// The file name the image was loaded from (empty when made or missing).
std::string GetFileName(int image);

//------------------------------------------------------------------------------
// Services for other libraries
//------------------------------------------------------------------------------
// Load a file for another library, or find it when an image of that file
// name (any case) is filed already: the image's number, 0 on failure.
int LoadInternalImage(const char* fileName, int textureFlag);
// A value pair another library attaches to an image.
void SetReference(int image, void* object, int number);
void GetReference(int image, void** object, int* number);
// Make (or remake) an image with one level of a given format, usage and
// pool; its texture, or null with the message "Failed to create new image".
gfx::Texture* MakeImageWith(int image, int width, int height, gfx::Format format, uint32_t usage, gfx::Pool pool);
// Give an image a texture of the given size with the picture stretched into
// it, unless its texture has power-of-two sides and scales 1.0 already. The
// logical size stays; both scales become 1.0.
void FitImageTexture(int image, int width, int height);

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
void RefreshD3D(int mode);
// The hook installer (the core passes the sprites module, null here).
void InstallHooks(void* spritesModule);
// The image-settings entry, called with (0, 0, 0) at start-up: the memory
// mode (0 to 2); the other two are reserved.
void Settings(int memoryMode, int reserved1, int reserved2);
extern const core::LibraryEntries kEntries;
extern const core::FrameEntries kFrameEntries;

}  // namespace orvel::image
