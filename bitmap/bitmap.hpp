// Orvel bitmaps — what other libraries use of the bitmap library.
#pragma once

#include <cstdint>

#include "common/numbered_list.hpp"
#include "core/core.hpp"
#include "platform/gfx/device.hpp"

namespace orvel::bitmap {

constexpr int32_t kMaxNumber = 22000000;

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
struct BitmapRecord {
    gfx::Surface* surface = nullptr;       // render target (or system-memory plain surface); null for 0
    gfx::Surface* depthSurface = nullptr;  // depth-stencil of the same size (render targets only)
    int32_t width = 0, height = 0;         // size in pixels
    int32_t depth = 0;                     // bits per pixel
    int32_t mirrored = 0;                  // toggled by MirrorBitmap
    int32_t flipped = 0;                   // toggled by FlipBitmap
    int32_t fade = 0;                      // last fade percentage applied
};

struct BitmapState {
    CoreData* core = nullptr;                  // the core data record
    ErrorRecord* errors = nullptr;             // the runtime error record
    gfx::Device* device = nullptr;             // the display device
    gfx::Direct3D* d3d = nullptr;              // the device factory (format probes)
    NumberedList<BitmapRecord> bitmaps;        // number -> record; 0 is the screen's entry
    gfx::Format format = gfx::FMT_X8R8G8B8;    // the screen's format
    int bits = 32, bytes = 4;                  // of that format
    gfx::Format depthFormat = gfx::FMT_UNKNOWN;  // probed depth-stencil format
    bool systemMemory = false;                 // make plain system-memory surfaces instead of targets
};

extern BitmapState S;

//------------------------------------------------------------------------------
// Services
//------------------------------------------------------------------------------
// Make a bitmap (replacing one of that number); false with the message
// "Failed to create new bitmap".
bool MakeBitmap(int bitmap, int width, int height);
// Make system-memory bitmaps (no depth surface) instead of render targets.
void SetSystemMemory(bool on);
// The surface of a bitmap (0: the screen), or null.
gfx::Surface* SurfaceOf(int bitmap);

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
void RefreshD3D(int mode);
extern const core::LibraryEntries kEntries;

}  // namespace orvel::bitmap
