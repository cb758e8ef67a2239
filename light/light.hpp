// Orvel lights — what the core and the other libraries use of the light
// library: the light records, the ambient colour and the fog values.
#pragma once

#include <cstdint>

#include "core/core.hpp"
#include "platform/gfx/device.hpp"

namespace orvel::light {

constexpr int32_t kMaxNumber = 22000000;

struct LightRecord {
    gfx::Light light{};          // what goes into the device's slot of the same number
    int32_t kind = 1;            // 1 directional, 2 point, 3 spot
    uint8_t visible = 1;         // 1 while enabled on the device
    float range = 1000.0f;       // the user's range; new point and spot lights take it
    int32_t follow = -1;         // reserved: no command reads it
};

// A light by number; null when it does not exist.
const LightRecord* FindLight(int light);
// The device's ambient colour as the ambient commands last set it.
uint32_t AmbientColour();

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
void RefreshD3D(int mode);
extern const core::LibraryEntries kEntries;

}  // namespace orvel::light
