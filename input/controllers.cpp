// Orvel input — game controllers and force feedback.
//
// One controller is selected at a time: by product name and index, looking
// at the controllers with force feedback first, then at all of them. Every
// reading command reads the controller when called. Force commands play one
// effect per command slot on a force-feedback controller; a slot that holds
// an effect gets new parameters and starts again.

#include <cstring>

#include "core/core.hpp"
#include "input/input_internal.hpp"
#include "platform/input/input.hpp"

#include <orvel/input.hpp>

namespace orvel::input {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
enum ForceError : uint32_t {
    kNoController = 4001, kNoForceFeedback = 4101, kBadMagnitude = 4102, kBadDuration = 4103,
    kBadAngle = 4104,
};

constexpr size_t kNameLength = 255;   // characters kept of a product name

//------------------------------------------------------------------------------
// Selection
//------------------------------------------------------------------------------
void ResetControllerState() {
    gInput.controller.reset();
    gInput.controllerName.clear();
    gInput.forceFeedback = false;
    std::memset(&gInput.joystick, 0, sizeof(gInput.joystick));
    for (int& e : gInput.effects) e = -1;
}

void ReleaseController() {
    if (gInput.controller) {
        for (int& e : gInput.effects) {
            if (e < 0) continue;
            gInput.controller->StopEffect(e);
            gInput.controller->ReleaseEffect(e);
        }
    }
    ResetControllerState();
}

bool SelectController(const std::string& name, int index) {
    ReleaseController();
    platform::ControllerDriver& driver = platform::Controllers();
    const std::vector<platform::ControllerInfo> list = driver.Enumerate();
    // Pass 0: force-feedback controllers; pass 1: all. The index counts the
    // controllers of the asked-for name (all of them when no name is asked).
    for (int pass = 0; pass < 2; ++pass) {
        int count = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (pass == 0 && !list[i].forceFeedback) continue;
            if (!name.empty() && list[i].name != name) continue;
            if (count++ != index) continue;
            std::unique_ptr<platform::Controller> c = driver.Open(static_cast<int>(i));
            if (!c) continue;
            c->SetAutoCentre(false);
            gInput.controller = std::move(c);
            gInput.controllerName = list[i].name.substr(0, kNameLength);
            gInput.forceFeedback = pass == 0 && gInput.controller->ForceFeedback();
            return true;
        }
    }
    return false;
}

namespace {

// Read the selected controller; with none the state is all zeros, and a
// controller that cannot be read keeps its previous state.
const platform::ControllerState& Read() {
    if (!gInput.controller) {
        std::memset(&gInput.joystick, 0, sizeof(gInput.joystick));
    } else {
        platform::ControllerState s;
        if (gInput.controller->Read(s)) gInput.joystick = s;
    }
    return gInput.joystick;
}

int Button(int index) { return (Read().buttons[index] & 0x80) ? 1 : 0; }

//------------------------------------------------------------------------------
// Force feedback
//------------------------------------------------------------------------------
// The checks every force command makes first, in this order. Arguments a
// command does not take are passed as 0.
bool ForceReady(int magnitude, int duration, int angle) {
    if (!gInput.forceFeedback || !gInput.controller) {
        core::SetError(kNoForceFeedback);
        return false;
    }
    if (magnitude > 100) {
        core::SetError(kBadMagnitude);
        return false;
    }
    if (duration < 0) {
        core::SetError(kBadDuration);
        return false;
    }
    if (angle > 360) {
        core::SetError(kBadAngle);
        return false;
    }
    return true;
}

// Milliseconds to an effect's length in microseconds: 0 is endless, anything
// else runs 0.05 s longer. wholeSeconds drops the part below a second first.
uint64_t DurationMicros(int milliseconds, bool wholeSeconds) {
    if (milliseconds == 0) return 0;
    const uint64_t ms = static_cast<uint64_t>(milliseconds);
    const uint64_t base = wholeSeconds ? (ms / 1000) * 1000000 : ms * 1000;
    return base + 50000;
}

platform::ForceEffect Effect(platform::ForceKind kind, int magnitude, int angle, uint64_t micros) {
    platform::ForceEffect e{};
    e.kind = kind;
    e.magnitude = magnitude * 100;
    e.direction = angle * 100;
    e.durationMicros = micros;
    return e;
}

// Play an effect in its slot: replace the parameters of the slot's effect
// and start it again, or make the effect and start it.
void Play(EffectSlot slot, const platform::ForceEffect& effect) {
    platform::Controller& c = *gInput.controller;
    int& handle = gInput.effects[slot];
    if (handle >= 0) {
        switch (c.UpdateEffect(handle, effect)) {
        case platform::EffectUpdate::Done:
            c.StartEffect(handle);
            return;
        case platform::EffectUpdate::Failed:
            return;
        case platform::EffectUpdate::Recreate:
            c.ReleaseEffect(handle);
            handle = -1;
            break;
        }
    }
    handle = c.CreateEffect(effect);
    if (handle >= 0) c.StartEffect(handle);
}

// A constant force for 0.1 s from a direction.
void Push(EffectSlot slot, int magnitude, int angle) {
    if (!ForceReady(magnitude, 0, 0)) return;
    Play(slot, Effect(platform::ForceKind::Constant, magnitude, angle, 100000));
}

void Periodic(EffectSlot slot, int magnitude, int duration, uint32_t periodMicros) {
    if (!ForceReady(magnitude, duration, 0)) return;
    platform::ForceEffect e = Effect(platform::ForceKind::Periodic, magnitude, 0, DurationMicros(duration, false));
    e.periodMicros = periodMicros;
    Play(slot, e);
}

}  // namespace

}  // namespace orvel::input

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

using input::gInput;

//------------------------------------------------------------------------------
// Selection
//------------------------------------------------------------------------------
void SetControlDevice(StringArg name) { SetControlDevice(name, 0); }

void SetControlDevice(StringArg name, int index) {
    gInput.nameFilter = name ? name : "";
    gInput.indexFilter = index;
    if (!input::SelectController(gInput.nameFilter, gInput.indexFilter)) core::SetError(input::kNoController);
}

std::string ControlDevice() { return gInput.controllerName; }

void ControlDeviceChecklist() {
    core::ChecklistClear();
    const std::vector<platform::ControllerInfo> list = platform::Controllers().Enumerate();
    for (const platform::ControllerInfo& c : list) core::ChecklistAdd(c.name.substr(0, input::kNameLength).c_str());
    CoreData* cd = core::GetCoreData();
    // Every entry whose name is that of a force-feedback controller.
    for (const platform::ControllerInfo& ff : list) {
        if (!ff.forceFeedback) continue;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == ff.name) cd->checklist[i].valueA = 1;
    }
    cd->checklistHasEntries = 1;
    cd->checklistHasValues = 1;
    cd->checklistHasStrings = 1;
}

//------------------------------------------------------------------------------
// Readings
//------------------------------------------------------------------------------
int JoystickUp() { return input::Read().y < 0 ? 1 : 0; }
int JoystickDown() { return input::Read().y > 0 ? 1 : 0; }
int JoystickLeft() { return input::Read().x < 0 ? 1 : 0; }
int JoystickRight() { return input::Read().x > 0 ? 1 : 0; }
int JoystickX() { return input::Read().x; }
int JoystickY() { return input::Read().y; }
int JoystickZ() { return input::Read().z; }
int JoystickFireA() { return input::Button(0); }
int JoystickFireB() { return input::Button(1); }
int JoystickFireC() { return input::Button(2); }
int JoystickFireD() { return input::Button(3); }

int JoystickFireX(int button) {
    const platform::ControllerState& s = input::Read();
    if (button < 0 || button > 31) return 0;
    return (s.buttons[button] & 0x80) ? 1 : 0;
}

int JoystickSliderA() { return input::Read().slider[0]; }
int JoystickSliderB() { return input::Read().slider[1]; }
int JoystickSliderC() { return input::Read().sliderVelocity[0]; }
int JoystickSliderD() { return input::Read().sliderVelocity[1]; }
int JoystickTwistX() { return input::Read().rx; }
int JoystickTwistY() { return input::Read().ry; }
int JoystickTwistZ() { return input::Read().rz; }

int JoystickHatAngle(int hat) {
    const platform::ControllerState& s = input::Read();
    if (hat < 0 || hat > 3) return -1;
    return s.pov[hat];
}

int ControlDeviceX() { return input::Read().x; }
int ControlDeviceY() { return input::Read().y; }
int ControlDeviceZ() { return input::Read().z; }

//------------------------------------------------------------------------------
// Force feedback
//------------------------------------------------------------------------------
void ForceUp(int magnitude) { input::Push(input::kSlotUp, magnitude, 180); }
void ForceDown(int magnitude) { input::Push(input::kSlotDown, magnitude, 0); }
void ForceLeft(int magnitude) { input::Push(input::kSlotLeft, magnitude, 90); }
void ForceRight(int magnitude) { input::Push(input::kSlotRight, magnitude, 270); }

void ForceAngle(int magnitude, int angle, int duration) {
    if (!input::ForceReady(magnitude, duration, angle)) return;
    input::Play(input::kSlotAngle, input::Effect(platform::ForceKind::Constant, magnitude, angle,
                                                 input::DurationMicros(duration, true)));
}

void ForcePeriodicShort(int magnitude, int duration) {
    input::Periodic(input::kSlotPeriodicShort, magnitude, duration, 50000);
}

void ForcePeriodicLong(int magnitude, int duration) {
    input::Periodic(input::kSlotPeriodicLong, magnitude, duration, 100000);
}

void ForceConstant(int magnitude, int duration) {
    if (!input::ForceReady(magnitude, duration, 0)) return;
    input::Play(input::kSlotConstant, input::Effect(platform::ForceKind::Constant, magnitude, 0,
                                                    input::DurationMicros(duration, false)));
}

void ForceDamper(int magnitude, int duration) {
    if (!input::ForceReady(magnitude, duration, 0)) return;
    for (int axis = 0; axis < 2; ++axis) {
        platform::ForceEffect e = input::Effect(platform::ForceKind::Damper, magnitude, 0,
                                                input::DurationMicros(duration, false));
        e.axis = axis;
        input::Play(axis == 0 ? input::kSlotDamperX : input::kSlotDamperY, e);
    }
}

void ForceNoEffect() {
    if (!input::ForceReady(0, 0, 0)) return;
    for (int e : gInput.effects)
        if (e >= 0) gInput.controller->StopEffect(e);
}

void ForceAutoCenterOn() {
    if (input::ForceReady(0, 0, 0)) gInput.controller->SetAutoCentre(true);
}

void ForceAutoCenterOff() {
    if (input::ForceReady(0, 0, 0)) gInput.controller->SetAutoCentre(false);
}

}  // namespace orvel
