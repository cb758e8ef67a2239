// Input: controllers read for real through SDL's virtual joysticks (a plain
// joystick and a game controller), selection by name and index, the
// checklist, and force feedback: the errors, effect parameters and duration
// rules, and the use of the effect slots, on a recording force-feedback
// controller.

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/input_fixture.hpp"
#include "platform/input/input.hpp"
#include "support/engine_fixture.hpp"

#include <orvel.hpp>

namespace orvel {
namespace {

using test::ErrorOf;

// Every reading command, for the cases where all must read 0.
const std::pair<const char*, std::function<int()>> kReadings[] = {
    {"JoystickUp", &JoystickUp}, {"JoystickDown", &JoystickDown}, {"JoystickLeft", &JoystickLeft},
    {"JoystickRight", &JoystickRight}, {"JoystickX", &JoystickX}, {"JoystickY", &JoystickY},
    {"JoystickZ", &JoystickZ}, {"JoystickFireA", &JoystickFireA}, {"JoystickFireB", &JoystickFireB},
    {"JoystickFireC", &JoystickFireC}, {"JoystickFireD", &JoystickFireD},
    {"JoystickFireX 5", [] { return JoystickFireX(5); }}, {"JoystickSliderA", &JoystickSliderA},
    {"JoystickSliderB", &JoystickSliderB}, {"JoystickSliderC", &JoystickSliderC},
    {"JoystickSliderD", &JoystickSliderD}, {"JoystickTwistX", &JoystickTwistX},
    {"JoystickTwistY", &JoystickTwistY}, {"JoystickTwistZ", &JoystickTwistZ},
    {"JoystickHatAngle 0", [] { return JoystickHatAngle(0); }}, {"ControlDeviceX", &ControlDeviceX},
    {"ControlDeviceY", &ControlDeviceY}, {"ControlDeviceZ", &ControlDeviceZ},
};

// Every force command with valid arguments.
const std::pair<const char*, std::function<void()>> kForces[] = {
    {"ForceUp", [] { ForceUp(50); }}, {"ForceDown", [] { ForceDown(50); }},
    {"ForceLeft", [] { ForceLeft(50); }}, {"ForceRight", [] { ForceRight(50); }},
    {"ForceAngle", [] { ForceAngle(50, 90, 100); }},
    {"ForcePeriodicShort", [] { ForcePeriodicShort(50, 100); }},
    {"ForcePeriodicLong", [] { ForcePeriodicLong(50, 100); }},
    {"ForceConstant", [] { ForceConstant(50, 100); }}, {"ForceDamper", [] { ForceDamper(50, 100); }},
    {"ForceNoEffect", &ForceNoEffect}, {"ForceAutoCenterOn", &ForceAutoCenterOn},
    {"ForceAutoCenterOff", &ForceAutoCenterOff},
};

//------------------------------------------------------------------------------
// Virtual controllers through SDL
//------------------------------------------------------------------------------
class VirtualControllers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::UseBackend("headless"));
        // The test's own hold on the subsystem keeps its devices attached.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        test::StartCoreOnly();
        // Each test starts with no runtime error recorded, so ErrorOf reports only what its call
        // raised.
        ClearRuntimeError();
    }
    void TearDown() override {
        // The engine is stopped first. Then each device opened by Attach is closed and detached.
        test::CloseCoreOnly();
        for (SDL_Joystick* j : handles_) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(j);
            SDL_JoystickClose(j);
            // The index is searched again by instance id for each handle, because detaching a
            // device can renumber the others.
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }

    // Attach a virtual device and open it for setting its controls.
    SDL_Joystick* Attach(const char* name, SDL_JoystickType type, int axes, int buttons, int hats,
                         Uint32 buttonMask = 0, Uint32 axisMask = 0) {
        SDL_VirtualJoystickDesc d;
        // SDL_zero leaves every field that is not set below at zero. version must be set as SDL
        // requires.
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = static_cast<Uint16>(type);
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        // The masks say which buttons and axes exist for a game-controller mapping. Plain
        // joysticks pass 0.
        d.button_mask = buttonMask;
        d.axis_mask = axisMask;
        d.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The device is opened so the test can move its controls. The handle is kept for TearDown.
        SDL_Joystick* j = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        EXPECT_NE(j, nullptr) << SDL_GetError();
        if (j) handles_.push_back(j);
        return j;
    }

    std::vector<SDL_Joystick*> handles_;
};

TEST_F(VirtualControllers, JoystickAxesButtonsHatsAndSliders) {
    // The stick has 8 axes, 40 buttons and 2 hats.
    SDL_Joystick* j = Attach("Orvel Test Stick", SDL_JOYSTICK_TYPE_UNKNOWN, 8, 40, 2);
    ASSERT_NE(j, nullptr);
    // Selecting the stick by its exact name must raise no error.
    EXPECT_EQ(ErrorOf([] { SetControlDevice("Orvel Test Stick"); }), 0u);
    EXPECT_EQ(ControlDevice(), "Orvel Test Stick");

    // x, y and z are scaled to -1000..1000.
    const struct { Sint16 raw; int scaled; } axes[] = {
        {-32768, -1000}, {-16384, -500}, {0, 0}, {1, 0}, {16384, 500}, {32767, 1000}};
    // Axes 0 to 2 are x, y and z, all set alike. -16384 scales to -500 and 16384 to 500. A raw 1
    // gives 0, and 32767 reaches 1000.
    for (const auto& a : axes) {
        SDL_JoystickSetVirtualAxis(j, 0, a.raw);
        SDL_JoystickSetVirtualAxis(j, 1, a.raw);
        SDL_JoystickSetVirtualAxis(j, 2, a.raw);
        EXPECT_EQ(JoystickX(), a.scaled) << a.raw;
        EXPECT_EQ(JoystickY(), a.scaled) << a.raw;
        EXPECT_EQ(JoystickZ(), a.scaled) << a.raw;
        EXPECT_EQ(ControlDeviceX(), a.scaled) << a.raw;
    }
    // Full right on x and full negative on y: negative y counts as up.
    SDL_JoystickSetVirtualAxis(j, 0, 32767);
    SDL_JoystickSetVirtualAxis(j, 1, -32768);
    EXPECT_EQ(JoystickRight(), 1);
    EXPECT_EQ(JoystickLeft(), 0);
    EXPECT_EQ(JoystickUp(), 1);
    EXPECT_EQ(JoystickDown(), 0);

    // Rotations and sliders keep the full range.
    SDL_JoystickSetVirtualAxis(j, 3, -32768);
    // Axes 3 to 5 are the twists, reported as raw + 32768. So -32768 gives 0, 0 gives 32768, and
    // 32767 gives 65535.
    SDL_JoystickSetVirtualAxis(j, 4, 0);
    SDL_JoystickSetVirtualAxis(j, 5, 32767);
    // Axes 6 and 7 are sliders A and B with the same offset: 16384 + 32768 = 49152, and -16384 +
    // 32768 = 16384.
    SDL_JoystickSetVirtualAxis(j, 6, 16384);
    SDL_JoystickSetVirtualAxis(j, 7, -16384);
    EXPECT_EQ(JoystickTwistX(), 0);
    EXPECT_EQ(JoystickTwistY(), 32768);
    EXPECT_EQ(JoystickTwistZ(), 65535);
    EXPECT_EQ(JoystickSliderA(), 49152);
    EXPECT_EQ(JoystickSliderB(), 16384);

    // Buttons 0 and 3 are fire A and fire D. Button 32 is pressed as well, to show that it still
    // reads 0.
    for (int b : {0, 3, 31, 32}) SDL_JoystickSetVirtualButton(j, b, SDL_PRESSED);
    EXPECT_EQ(JoystickFireA(), 1);
    EXPECT_EQ(JoystickFireB(), 0);
    EXPECT_EQ(JoystickFireC(), 0);
    EXPECT_EQ(JoystickFireD(), 1);
    EXPECT_EQ(JoystickFireX(31), 1);
    EXPECT_EQ(JoystickFireX(32), 0) << "buttons above 31 are not answered";
    EXPECT_EQ(JoystickFireX(-1), 0);
    SDL_JoystickSetVirtualButton(j, 0, SDL_RELEASED);
    EXPECT_EQ(JoystickFireA(), 0);

    // Hat angles are in hundredths of a degree, clockwise from up. A centred hat reads -1.
    const struct { Uint8 hat; int angle; } hats[] = {
        {SDL_HAT_CENTERED, -1}, {SDL_HAT_UP, 0}, {SDL_HAT_RIGHTUP, 4500}, {SDL_HAT_RIGHT, 9000},
        {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000}, {SDL_HAT_LEFTDOWN, 22500},
        {SDL_HAT_LEFT, 27000}, {SDL_HAT_LEFTUP, 31500}};
    for (const auto& h : hats) {
        // Only hat 1 is moved, so hat 0 stays centred.
        SDL_JoystickSetVirtualHat(j, 1, h.hat);
        EXPECT_EQ(JoystickHatAngle(1), h.angle) << int(h.hat);
    }
    EXPECT_EQ(JoystickHatAngle(0), -1) << "a centred hat";
    EXPECT_EQ(JoystickHatAngle(2), -1) << "a hat the stick lacks";
    // A hat beyond the stick's count also reads -1.
    EXPECT_EQ(JoystickHatAngle(4), -1);
}

// Slider C reports how fast axis 6 moved between two reads of it.
TEST_F(VirtualControllers, SliderVelocitiesAreMeasuredBetweenReads) {
    SDL_Joystick* j = Attach("Orvel Throttle", SDL_JOYSTICK_TYPE_UNKNOWN, 8, 0, 0);
    ASSERT_NE(j, nullptr);
    SetControlDevice("Orvel Throttle");
    SDL_JoystickSetVirtualAxis(j, 6, -32768);
    // start is taken before the first read, so the elapsed time below is at least the real gap
    // between the two reads.
    const uint32_t start = Timer();
    EXPECT_EQ(JoystickSliderC(), 0) << "no earlier read to measure against";
    Sleep(100);
    SDL_JoystickSetVirtualAxis(j, 6, 32767);
    const int velocity = JoystickSliderC();
    // The extra millisecond covers timer granularity. A larger elapsed only lowers the bound
    // checked below.
    const double elapsed = (Timer() - start + 1) / 1000.0;
    // 65535 units in at least 0.1 s and at most the time measured here.
    EXPECT_LE(velocity, 655350);
    // For example, 120 ms measured gives a lower bound of 65535 / 0.121 - 1, about 541610.
    EXPECT_GE(velocity, static_cast<int>(65535 / elapsed) - 1);
    EXPECT_EQ(JoystickSliderD(), 0) << "read right after: the last velocity stays";
    Sleep(20);
    // After 20 ms with no movement, the velocity reads 0.
    EXPECT_EQ(JoystickSliderC(), 0) << "the slider has not moved since";
}

TEST_F(VirtualControllers, GameControllerLayout) {
    // The masks cover every button up to DPAD_RIGHT and every axis, so SDL has a full mapping and
    // treats the device as a game controller.
    SDL_Joystick* j = Attach("Orvel Test Pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                             SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1, 0,
                             (1u << (SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1)) - 1, (1u << SDL_CONTROLLER_AXIS_MAX) - 1);
    ASSERT_NE(j, nullptr);
    SetControlDevice("Orvel Test Pad");
    ASSERT_EQ(ControlDevice(), "Orvel Test Pad");

    // The left stick drives x and y. The right stick drives twist x and y, with the same +32768
    // offset as a plain stick.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    EXPECT_EQ(JoystickX(), -1000);
    EXPECT_EQ(JoystickY(), 1000);
    EXPECT_EQ(JoystickTwistX(), 65535);
    EXPECT_EQ(JoystickTwistY(), 0);

    // The triggers share z: left toward +1000, right toward -1000.
    const struct { Sint16 left, right; int z; } triggers[] = {
        {32767, -32768, 1000}, {-32768, 32767, -1000}, {32767, 32767, 0}, {-32768, -32768, 0}};
    // The left trigger at full gives +1000 and the right at full gives -1000. Equal triggers
    // cancel to 0.
    for (const auto& t : triggers) {
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, t.left);
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, t.right);
        EXPECT_EQ(JoystickZ(), t.z) << t.left << " " << t.right;
    }

    // Game-controller buttons are reported in the engine's own order, which the expectations below
    // pin down.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_Y, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_GUIDE, SDL_PRESSED);
    EXPECT_EQ(JoystickFireA(), 1);
    EXPECT_EQ(JoystickFireB(), 0);
    EXPECT_EQ(JoystickFireC(), 0);
    EXPECT_EQ(JoystickFireD(), 1);
    EXPECT_EQ(JoystickFireX(4), 1);
    EXPECT_EQ(JoystickFireX(5), 0);
    EXPECT_EQ(JoystickFireX(10), 1);

    EXPECT_EQ(JoystickHatAngle(0), -1);
    // Up and right pressed together on the direction pad combine to 4500 on hat 0.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
    EXPECT_EQ(JoystickHatAngle(0), 4500) << "the direction pad is the first hat";
}

TEST_F(VirtualControllers, SelectionByNameAndIndexAndTheChecklist) {
    // Listed first: the index counts only the controllers of the name asked for.
    ASSERT_NE(Attach("Orvel Decoy", SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0), nullptr);
    // The two controllers named "Orvel Twin" are told apart by their x axis: the first reads -1000
    // and the second 1000.
    SDL_Joystick* first = Attach("Orvel Twin", SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    SDL_Joystick* second = Attach("Orvel Twin", SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    ASSERT_TRUE(first && second);
    SDL_JoystickSetVirtualAxis(first, 0, -32768);
    SDL_JoystickSetVirtualAxis(second, 0, 32767);

    // Index 1 picks the second twin. With no index the first twin is chosen.
    EXPECT_EQ(ErrorOf([] { SetControlDevice("Orvel Twin", 1); }), 0u);
    EXPECT_EQ(JoystickX(), 1000) << "the second controller of that name";
    EXPECT_EQ(ErrorOf([] { SetControlDevice("Orvel Twin"); }), 0u);
    EXPECT_EQ(JoystickX(), -1000);

    ControlDeviceChecklist();
    std::vector<int> twins;
    // Checklist entries are numbered from 1.
    for (int i = 1; i <= ChecklistQuantity(); ++i) {
        if (ChecklistString(i) == "Orvel Twin") twins.push_back(i);
        EXPECT_EQ(ChecklistValueA(i), 0) << "virtual controllers have no force feedback";
    }
    EXPECT_EQ(twins.size(), 2u);

    // There is no third twin, so the call raises 4001 and leaves no controller selected.
    EXPECT_EQ(ErrorOf([] { SetControlDevice("Orvel Twin", 2); }), 4001u);
    EXPECT_EQ(ControlDevice(), "");
    // With nothing selected, every reading is 0 and every force command raises 4101.
    for (const auto& [what, read] : kReadings) EXPECT_EQ(read(), 0) << what << " with no controller";
    for (const auto& [what, force] : kForces) EXPECT_EQ(ErrorOf(force), 4101u) << what;
    // A null name with index 0 selects any controller and raises no error.
    EXPECT_EQ(ErrorOf([] { SetControlDevice(nullptr, 0); }), 0u) << "no name: any controller";
}

//------------------------------------------------------------------------------
// Force feedback on a recording controller
//------------------------------------------------------------------------------
// What the engine asked of the force-feedback controller.
struct ForceLog {
    // The handle is the effect's position in this vector. A successful update replaces the entry
    // in place.
    std::vector<platform::ForceEffect> effects;   // by handle
    std::vector<std::string> calls;               // "create 0", "start 0" ...
    // Makes the next UpdateEffect answer Recreate, to show how the engine reacts.
    bool recreateNext = false;                    // the next update answers Recreate
};
// Global because the engine creates the controllers through the driver. SetUp resets it for each
// test.
ForceLog gLog;

class RecordingController final : public platform::Controller {
public:
    // ff decides what ForceFeedback reports.
    RecordingController(std::string name, bool ff) : name_(std::move(name)), ff_(ff) {}
    const std::string& Name() const override { return name_; }
    bool ForceFeedback() const override { return ff_; }
    // Always succeeds with an all-zero state. These tests look only at the effect calls.
    bool Read(platform::ControllerState& out) override {
        out = platform::ControllerState{};
        return true;
    }
    // Handles follow creation order from 0 and are never reused, since effects only grows.
    int CreateEffect(const platform::ForceEffect& e) override {
        gLog.effects.push_back(e);
        const int handle = static_cast<int>(gLog.effects.size()) - 1;
        gLog.calls.push_back("create " + std::to_string(handle));
        return handle;
    }
    platform::EffectUpdate UpdateEffect(int handle, const platform::ForceEffect& e) override {
        gLog.calls.push_back("update " + std::to_string(handle));
        // A Recreate answer leaves the stored effect unchanged and clears the flag, so only one
        // update is affected.
        if (gLog.recreateNext) {
            gLog.recreateNext = false;
            return platform::EffectUpdate::Recreate;
        }
        gLog.effects[handle] = e;
        return platform::EffectUpdate::Done;
    }
    bool StartEffect(int handle) override {
        gLog.calls.push_back("start " + std::to_string(handle));
        return true;
    }
    void StopEffect(int handle) override { gLog.calls.push_back("stop " + std::to_string(handle)); }
    void ReleaseEffect(int handle) override { gLog.calls.push_back("release " + std::to_string(handle)); }
    void SetAutoCentre(bool on) override { gLog.calls.push_back(on ? "autocentre on" : "autocentre off"); }

private:
    std::string name_;
    bool ff_;
};

// Two fixed controllers: a plain one listed first, and one with force feedback second.
class RecordingDriver final : public platform::ControllerDriver {
public:
    std::vector<platform::ControllerInfo> Enumerate() override {
        return {{"Orvel Plain", false}, {"Orvel Wheel", true}};
    }
    // Open builds the list again and picks from it by position, so index must be 0 or 1.
    std::unique_ptr<platform::Controller> Open(int index) override {
        const auto list = Enumerate();
        return std::make_unique<RecordingController>(list[index].name, list[index].forceFeedback);
    }
};

class ForceFeedback : public ::testing::Test {
protected:
    // The log is reset and the driver installed before the engine starts, because the engine picks
    // its controller at start.
    void SetUp() override {
        ASSERT_TRUE(test::UseBackend("headless"));
        gLog = ForceLog{};
        platform::InstallControllerDriver(std::make_unique<RecordingDriver>());
        test::StartCoreOnly();
        ClearRuntimeError();
    }
    void TearDown() override {
        test::CloseCoreOnly();
        // The driver is removed only after the engine has closed.
        platform::InstallControllerDriver(nullptr);
    }
    static const platform::ForceEffect& Last() { return gLog.effects.back(); }
};

TEST_F(ForceFeedback, ForceFeedbackControllersComeFirstAndArgumentsAreChecked) {
    // The wheel is chosen even though it is listed second. Its only call at start turns
    // auto-centre off.
    EXPECT_EQ(ControlDevice(), "Orvel Wheel") << "chosen at start over the plain one listed first";
    EXPECT_EQ(gLog.calls, std::vector<std::string>{"autocentre off"});

    // 4102 is raised for the magnitude, 4103 for the duration and 4104 for the angle. When several
    // are wrong, magnitude is checked first, then duration, then angle.
    const struct {
        const char* what;
        std::function<void()> call;
        uint32_t error;
    } cases[] = {
        {"magnitude 101", [] { ForceUp(101); }, 4102},
        {"magnitude 100", [] { ForceUp(100); }, 0},
        {"angle 361", [] { ForceAngle(50, 361, 100); }, 4104},
        {"angle 360", [] { ForceAngle(50, 360, 100); }, 0},
        {"negative duration", [] { ForceAngle(50, 90, -1); }, 4103},
        {"magnitude checked first", [] { ForceAngle(101, 361, -1); }, 4102},
        {"duration before angle", [] { ForceAngle(50, 361, -1); }, 4103},
        {"constant, negative duration", [] { ForceConstant(50, -1); }, 4103},
        {"short periodic, magnitude 101", [] { ForcePeriodicShort(101, 0); }, 4102},
        {"long periodic, negative duration", [] { ForcePeriodicLong(10, -5); }, 4103},
        {"damper, magnitude 101", [] { ForceDamper(101, 10); }, 4102},
        {"damper, endless", [] { ForceDamper(0, 0); }, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;

    EXPECT_EQ(ErrorOf([] { SetControlDevice("Orvel Plain"); }), 0u);
    EXPECT_EQ(ControlDevice(), "Orvel Plain");
    // After switching to the plain controller, every force command raises 4101.
    for (const auto& [what, force] : kForces) EXPECT_EQ(ErrorOf(force), 4101u) << what << " without force feedback";
}

TEST_F(ForceFeedback, EffectParametersAndDurations) {
    using platform::ForceKind;
    // Magnitude is stored as percent times 100 and direction as degrees times 100. A timed effect
    // gets 50 ms added. ForceConstant(75, 1500) gives 7500 and 1550000 µs. ForceAngle first cuts
    // 1500 ms to 1000, giving 1050000, and cuts 999 ms to 0, giving 50000. A duration of 0 stays
    // endless. Up, down, left and right last a fixed 100000 µs, pointing at 18000, 0, 9000 and
    // 27000.
    const struct {
        const char* what;
        std::function<void()> call;
        ForceKind kind;
        int magnitude, direction;
        uint64_t micros;
        uint32_t period;
    } cases[] = {
        // ForceAngle drops the part below a second first; the others do not.
        {"angled, 1500 ms", [] { ForceAngle(50, 45, 1500); }, ForceKind::Constant, 5000, 4500, 1050000, 0},
        {"constant, 1500 ms", [] { ForceConstant(75, 1500); }, ForceKind::Constant, 7500, 0, 1550000, 0},
        {"constant, endless", [] { ForceConstant(75, 0); }, ForceKind::Constant, 7500, 0, 0, 0},
        {"angled, 999 ms", [] { ForceAngle(10, 360, 999); }, ForceKind::Constant, 1000, 36000, 50000, 0},
        {"up", [] { ForceUp(20); }, ForceKind::Constant, 2000, 18000, 100000, 0},
        {"down", [] { ForceDown(20); }, ForceKind::Constant, 2000, 0, 100000, 0},
        {"left", [] { ForceLeft(20); }, ForceKind::Constant, 2000, 9000, 100000, 0},
        {"right", [] { ForceRight(20); }, ForceKind::Constant, 2000, 27000, 100000, 0},
        {"short periodic", [] { ForcePeriodicShort(30, 250); }, ForceKind::Periodic, 3000, 0, 300000, 50000},
        {"long periodic", [] { ForcePeriodicLong(30, 250); }, ForceKind::Periodic, 3000, 0, 300000, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The count taken before the call proves the call added at least one entry.
        const size_t calls = gLog.calls.size();
        ASSERT_EQ(ErrorOf(c.call), 0u);
        ASSERT_GT(gLog.calls.size(), calls);
        // The effect just made or updated.
        const std::string& last = gLog.calls.back();
        ASSERT_EQ(last.rfind("start ", 0), 0u) << last;
        // "start " is 6 characters, so the rest of the entry is the handle.
        const platform::ForceEffect& e = gLog.effects[std::stoi(last.substr(6))];
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.magnitude, c.magnitude);
        EXPECT_EQ(e.direction, c.direction);
        EXPECT_EQ(e.durationMicros, c.micros);
        if (c.kind == ForceKind::Periodic) {
            EXPECT_EQ(e.periodMicros, c.period);
        }
    }

    gLog.calls.clear();
    // A damper makes one effect per axis. Each is created and then started, so the creates sit at
    // entries 0 and 2.
    ForceDamper(40, 2000);
    ASSERT_EQ(gLog.calls.size(), 4u) << "one damper effect per axis";
    for (int axis = 0; axis < 2; ++axis) {
        // "create " is 7 characters, and the rest of the entry is the handle.
        const platform::ForceEffect& e = gLog.effects[std::stoi(gLog.calls[axis * 2].substr(7))];
        EXPECT_EQ(e.kind, ForceKind::Damper);
        EXPECT_EQ(e.axis, axis);
        EXPECT_EQ(e.magnitude, 4000);
        // 2000 ms plus the added 50 ms gives 2050000 µs.
        EXPECT_EQ(e.durationMicros, 2050000u);
    }
}

TEST_F(ForceFeedback, SlotsAreReusedRecreatedStoppedAndReleased) {
    gLog.calls.clear();
    ForceConstant(50, 100);
    ForceConstant(60, 100);
    // A second constant force updates the existing effect in place instead of creating one.
    EXPECT_EQ(gLog.calls, (std::vector<std::string>{"create 0", "start 0", "update 0", "start 0"}));
    EXPECT_EQ(gLog.effects[0].magnitude, 6000);

    gLog.recreateNext = true;
    gLog.calls.clear();
    ForceConstant(70, 100);
    // On Recreate the engine releases handle 0, then creates and starts handle 1 in its place.
    EXPECT_EQ(gLog.calls, (std::vector<std::string>{"update 0", "release 0", "create 1", "start 1"}));

    ForceUp(10);        // effect 2
    gLog.calls.clear();
    ForceNoEffect();
    // ForceNoEffect stops each effect but releases none.
    EXPECT_EQ(gLog.calls, (std::vector<std::string>{"stop 2", "stop 1"})) << "every slot holding an effect";

    gLog.calls.clear();
    ForceAutoCenterOn();
    ForceAutoCenterOff();
    EXPECT_EQ(gLog.calls, (std::vector<std::string>{"autocentre on", "autocentre off"}));

    gLog.calls.clear();
    // Selecting a controller, even the one already in use, stops and releases each of its effects,
    // then turns auto-centre off again.
    SetControlDevice("Orvel Wheel");
    EXPECT_EQ(gLog.calls, (std::vector<std::string>{"stop 2", "release 2", "stop 1", "release 1", "autocentre off"}))
        << "a new selection releases the old controller's effects";
}

TEST_F(ForceFeedback, ChecklistMarksForceFeedbackControllers) {
    ControlDeviceChecklist();
    ASSERT_EQ(ChecklistQuantity(), 2);
    EXPECT_EQ(ChecklistString(1), "Orvel Plain");
    EXPECT_EQ(ChecklistValueA(1), 0);
    EXPECT_EQ(ChecklistString(2), "Orvel Wheel");
    // ValueA is 1 only for the controller with force feedback.
    EXPECT_EQ(ChecklistValueA(2), 1);
}

}  // namespace
}  // namespace orvel
