// Orvel input — the library's state, shared by its files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/core.hpp"
#include "platform/input/input.hpp"

namespace orvel::input {

// One effect slot per force command: the four directions, the angled force,
// the two periodic effects, the constant force and the damper's two axes.
enum EffectSlot : int {
    kSlotUp, kSlotDown, kSlotLeft, kSlotRight, kSlotAngle, kSlotPeriodicShort,
    kSlotPeriodicLong, kSlotConstant, kSlotDamperX, kSlotDamperY,
    kEffectSlots
};

struct InputState {
    CoreData* core = nullptr;          // the core data record (PassCoreData)
    ErrorRecord* errors = nullptr;     // the runtime error record
    bool platformStarted = false;      // the Constructor started the input platform

    // keyboard and mouse
    uint8_t keys[256] = {};            // the last keyboard read: 0x80 (any non-zero) held
    platform::MouseReading mouse{};    // the last mouse read
    int32_t totalX = 0, totalY = 0, totalZ = 0;  // movement since each delta command read it
    int32_t wheel = 0;                 // wheel movement since PassCoreData

    // controllers
    std::unique_ptr<platform::Controller> controller;  // the selected one, or none
    std::string controllerName;        // its product name (at most 255 characters)
    std::string nameFilter;            // asked for by SetControlDevice
    int indexFilter = 0;
    bool forceFeedback = false;        // it was found among force-feedback controllers
    platform::ControllerState joystick{};  // the last reading (zero without a controller)
    int effects[kEffectSlots] = {};    // effect handles, -1 for an empty slot
};

extern InputState gInput;

// Controllers (controllers.cpp).
void ResetControllerState();
void ReleaseController();
// Select a controller by name (empty: any) and index; false when none matches.
bool SelectController(const std::string& name, int index);

}  // namespace orvel::input
