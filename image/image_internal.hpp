// Orvel images — module state shared by the image library's files.
#pragma once

#include <cstdint>
#include <string>

#include "common/numbered_list.hpp"
#include "image/image.hpp"

namespace orvel::image {

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
struct ImageRecord {
    gfx::Texture* texture = nullptr;     // the pixels; level 0 holds the whole picture
    void* ownedData = nullptr;           // set by other libraries, freed (std::free) with the image
    void* referenceObject = nullptr;     // value pair other libraries attach
    int32_t referenceNumber = 0;
    int32_t width = 0, height = 0;       // the picture's size in pixels
    int32_t depth = 0;                   // bits per texel of level 0
    int32_t locked = 0;                  // 1 while LockImagePixels holds level 0
    float uScale = 1.0f, vScale = 1.0f;  // picture size over texture size, at most 1
    int32_t lockedPitch = 0;             // bytes per row while locked
    uint8_t* lockedBits = nullptr;       // level 0's first texel while locked
    std::string fullPath;                // where the file was loaded from
    std::string fileName;                // the name as the program gave it
};

using ClearObjectsFn = void (*)(gfx::Texture* texture);

struct ImageState {
    CoreData* core = nullptr;                  // the core data record
    ErrorRecord* errors = nullptr;             // the runtime error record
    gfx::Device* device = nullptr;             // the display device
    gfx::Direct3D* d3d = nullptr;              // the device factory (format checks)
    NumberedList<ImageRecord> images;          // number -> record, in creation order
    uint32_t colourKey = 0xFF000000u;          // made transparent by keyed loads and grabs
    gfx::Format defaultFormat = gfx::FMT_A8R8G8B8;  // new and colour-keyed images
    int mipSetting = 9;                        // stored setting, not read here
    int memoryMode = 0;                        // 0, 1 or 2; stored only
    const SpriteHooks* sprite = nullptr;       // paste and image-changed routines, or null
    ClearObjectsFn clearObjects = nullptr;     // drops 3D objects' references to a texture, or null
};

extern ImageState S;

//------------------------------------------------------------------------------
// Internal routines (images.cpp)
//------------------------------------------------------------------------------
ImageRecord* Find(int image);
// Release an image's texture and owned data, remove and free its record
// (the 3D objects drop their references to the texture first).
void Remove(int image);
// Load a file into an image number (no range check): true on success.
bool LoadInto(const char* fileName, int image, int textureFlag, int divide);
// Make an image of one level; null with the message on failure.
ImageRecord* Make(int image, int width, int height, gfx::Format format, uint32_t usage, gfx::Pool pool);
void NotifyChanged(int image);
// Number checks with error 501.
bool CheckNumber(int image);

}  // namespace orvel::image
