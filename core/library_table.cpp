// Orvel core — the library table.
//
// One group of entry slots per library, in the order of the constructed
// flags. A library that is built registers its entries here; a group whose
// library is not built stays empty and every caller skips it.

#include <cstring>

#include "core/core_internal.hpp"

namespace orvel {
// Entries of the engine's libraries, each defined in its library's folder as
// `const core::LibraryEntries kEntries`. The references are weak: a library
// that is not built leaves its group empty.
#define ORVEL_LIBRARY(ns) namespace ns { extern const core::LibraryEntries kEntries __attribute__((weak)); }
ORVEL_LIBRARY(display)
ORVEL_LIBRARY(text)
ORVEL_LIBRARY(basic2d)
ORVEL_LIBRARY(sprite)
ORVEL_LIBRARY(image)
ORVEL_LIBRARY(input)
ORVEL_LIBRARY(system)
ORVEL_LIBRARY(file)
ORVEL_LIBRARY(ftp)
ORVEL_LIBRARY(memblock)
ORVEL_LIBRARY(bitmap)
ORVEL_LIBRARY(animation)
ORVEL_LIBRARY(multiplayer)
ORVEL_LIBRARY(basic3d)
ORVEL_LIBRARY(camera)
ORVEL_LIBRARY(matrix)
ORVEL_LIBRARY(light)
ORVEL_LIBRARY(world)
ORVEL_LIBRARY(particles)
ORVEL_LIBRARY(maths)
ORVEL_LIBRARY(sound)
ORVEL_LIBRARY(music)
#undef ORVEL_LIBRARY
// Frame entries beyond the standard ones, defined by the libraries that have
// them (each `const core::FrameEntries kFrameEntries` with only its own slots set).
#define ORVEL_FRAME(ns) namespace ns { extern const core::FrameEntries kFrameEntries __attribute__((weak)); }
ORVEL_FRAME(sprite) ORVEL_FRAME(image) ORVEL_FRAME(basic3d) ORVEL_FRAME(camera)
ORVEL_FRAME(matrix) ORVEL_FRAME(world) ORVEL_FRAME(particles)
#undef ORVEL_FRAME
}  // namespace orvel

namespace orvel::core {

CoreData gCoreData;
CoreState gCore;
LibraryTable gTable;

CoreData* GetCoreData() { return &gCoreData; }

namespace {
void (*gTableHook)(LibraryTable&) = nullptr;
}

void SetLibraryTableHook(void (*hook)(LibraryTable& table)) { gTableHook = hook; }

bool BuildLibraryTable() {
    std::memset(&gCoreData, 0, sizeof(gCoreData));
    gCoreData.inkForeground = 0xFFFFFFFF;
    gCoreData.inkBackground = 0;
    gCoreData.mouseVisible = 1;
    gCoreData.escapeEndsProgram = 1;
    gCoreData.passCount = 1;
    gCoreData.passCounter = 0;

    gTable = LibraryTable{};
    gTable.slots[kDisplay] = &display::kEntries;
    gTable.slots[kText] = &text::kEntries;
    gTable.slots[kBasic2D] = &basic2d::kEntries;
    gTable.slots[kSprites] = &sprite::kEntries;
    gTable.slots[kImages] = &image::kEntries;
    gTable.slots[kInput] = &input::kEntries;
    gTable.slots[kSystem] = &system::kEntries;
    gTable.slots[kFiles] = &file::kEntries;
    gTable.slots[kFtp] = &ftp::kEntries;
    gTable.slots[kMemblocks] = &memblock::kEntries;
    gTable.slots[kBitmaps] = &bitmap::kEntries;
    gTable.slots[kAnimation] = &animation::kEntries;
    gTable.slots[kMultiplayer] = &multiplayer::kEntries;
    gTable.slots[kObjects] = &basic3d::kEntries;
    gTable.slots[kCameras] = &camera::kEntries;
    gTable.slots[kTerrain] = &matrix::kEntries;
    gTable.slots[kLights] = &light::kEntries;
    gTable.slots[kWorld] = &world::kEntries;
    gTable.slots[kParticles] = &particles::kEntries;
    gTable.slots[kMaths3D] = &maths::kEntries;
    gTable.slots[kSounds] = &sound::kEntries;
    gTable.slots[kMusic] = &music::kEntries;

    // Merge the extra frame entries of the libraries that are built.
    const FrameEntries* extras[] = {&sprite::kFrameEntries, &image::kFrameEntries,
        &basic3d::kFrameEntries, &camera::kFrameEntries, &matrix::kFrameEntries,
        &world::kFrameEntries, &particles::kFrameEntries};
    for (const FrameEntries* e : extras) {
        if (!e) continue;
        auto* dst = reinterpret_cast<void**>(&gTable.frame);
        auto* src = reinterpret_cast<void* const*>(e);
        for (std::size_t i = 0; i < sizeof(FrameEntries) / sizeof(void*); ++i)
            if (src[i]) dst[i] = src[i];
    }
    gTable.cameraLibraryPresent = &camera::kEntries != nullptr;
    if (gTableHook) gTableHook(gTable);
    return true;
}

void SetRuntimeErrorRecord(ErrorRecord* record) {
    gCore.coreErrorCopy = record;
    gCore.sharedErrorRecord = record;
    gCoreData.errorRecord = record;
}

}  // namespace orvel::core
