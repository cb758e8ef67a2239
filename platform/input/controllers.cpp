// Orvel platform/input — game controllers and force feedback through SDL.
//
// A device SDL knows as a game controller is read through its mapping, so
// that every pad has the same layout: left stick x and y, the triggers
// together as z (left trigger toward +1000, right toward -1000), right
// stick as x and y rotation, buttons A, B, X, Y, left and right shoulder,
// back, start, left and right stick, guide, then the extra ones, and the
// direction pad as the first hat. Any other joystick is read as it numbers
// its controls: axes 0 to 5 are x, y, z and the three rotations, axes 6 and
// 7 the sliders; its hats and buttons in order.
//
// Axes x, y and z are scaled to -1000..1000; rotations and sliders keep the
// full 0..65535 range. Hats read in hundredths of a degree clockwise from
// forward, -1 when centred. No controller reports slider velocities, so
// they are measured: the change of each slider between reads, per second.
//
// Force feedback plays through SDL's haptic support when the joystick has
// it: constant forces, the first periodic wave the device offers, dampers,
// auto-centring.

#include <SDL.h>

#include <cmath>
#include <cstring>

#include "platform/input/input.hpp"
#include "platform/input/input_internal.hpp"
#include "platform/window/window.hpp"

namespace orvel::platform {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC;

// Buttons of a game controller in the engine's order.
const SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_MISC1, SDL_CONTROLLER_BUTTON_PADDLE1,
    SDL_CONTROLLER_BUTTON_PADDLE2, SDL_CONTROLLER_BUTTON_PADDLE3,
    SDL_CONTROLLER_BUTTON_PADDLE4, SDL_CONTROLLER_BUTTON_TOUCHPAD,
};

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// -32768..32767 to -1000..1000, rounded.
int32_t ScaleAxis(int value) {
    return static_cast<int32_t>(std::lround((value + 32768) * 2000.0 / 65535.0)) - 1000;
}

// -32768..32767 to 0..65535.
int32_t FullRange(int value) { return value + 32768; }

// A hat's direction bits as hundredths of a degree, -1 when centred.
int32_t HatAngle(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
    }
}

Sint16 Level(int32_t magnitude) {
    int32_t m = magnitude > 10000 ? 10000 : magnitude < -10000 ? -10000 : magnitude;
    return static_cast<Sint16>(m * 32767 / 10000);
}

Uint32 LengthMs(uint64_t micros) {
    if (micros == 0) return SDL_HAPTIC_INFINITY;
    const uint64_t ms = (micros + 500) / 1000;
    return ms >= SDL_HAPTIC_INFINITY ? SDL_HAPTIC_INFINITY - 1 : static_cast<Uint32>(ms);
}

SDL_HapticDirection Polar(int32_t hundredths) {
    SDL_HapticDirection d;
    std::memset(&d, 0, sizeof(d));
    d.type = SDL_HAPTIC_POLAR;
    d.dir[0] = ((hundredths % 36000) + 36000) % 36000;
    return d;
}

//------------------------------------------------------------------------------
// A controller opened through SDL
//------------------------------------------------------------------------------
class SdlController final : public Controller {
public:
    SdlController(SDL_Joystick* joystick, SDL_GameController* pad, SDL_Haptic* haptic)
        : joystick_(joystick), pad_(pad), haptic_(haptic) {
        const char* name = SDL_JoystickName(joystick_);
        name_ = name ? name : "";
        if (haptic_) {
            supported_ = SDL_HapticQuery(haptic_);
            if (supported_ & SDL_HAPTIC_GAIN) SDL_HapticSetGain(haptic_, 100);
        }
    }
    ~SdlController() override {
        if (haptic_) SDL_HapticClose(haptic_);
        if (pad_) SDL_GameControllerClose(pad_);
        else SDL_JoystickClose(joystick_);
    }

    const std::string& Name() const override { return name_; }
    bool ForceFeedback() const override { return haptic_ != nullptr; }

    bool Read(ControllerState& out) override {
        SDL_JoystickUpdate();
        if (!SDL_JoystickGetAttached(joystick_)) return false;
        ControllerState s;
        std::memset(&s, 0, sizeof(s));
        for (int32_t& pov : s.pov) pov = -1;
        if (pad_) ReadPad(s);
        else ReadJoystick(s);
        MeasureSliders(s);
        out = s;
        return true;
    }

    int CreateEffect(const ForceEffect& effect) override {
        if (!haptic_) return -1;
        SDL_HapticEffect e;
        if (!Describe(effect, e)) return -1;
        return SDL_HapticNewEffect(haptic_, &e);
    }
    EffectUpdate UpdateEffect(int handle, const ForceEffect& effect) override {
        SDL_HapticEffect e;
        if (!haptic_ || !Describe(effect, e)) return EffectUpdate::Failed;
        return SDL_HapticUpdateEffect(haptic_, handle, &e) == 0 ? EffectUpdate::Done : EffectUpdate::Recreate;
    }
    bool StartEffect(int handle) override { return haptic_ && SDL_HapticRunEffect(haptic_, handle, 1) == 0; }
    void StopEffect(int handle) override {
        if (haptic_) SDL_HapticStopEffect(haptic_, handle);
    }
    void ReleaseEffect(int handle) override {
        if (haptic_) SDL_HapticDestroyEffect(haptic_, handle);
    }
    void SetAutoCentre(bool on) override {
        if (haptic_ && (supported_ & SDL_HAPTIC_AUTOCENTER)) SDL_HapticSetAutocenter(haptic_, on ? 100 : 0);
    }

private:
    void ReadPad(ControllerState& s) {
        auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(pad_, a); };
        s.x = ScaleAxis(axis(SDL_CONTROLLER_AXIS_LEFTX));
        s.y = ScaleAxis(axis(SDL_CONTROLLER_AXIS_LEFTY));
        const int triggers = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) - axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        s.z = static_cast<int32_t>(std::lround(triggers * 1000.0 / 32767.0));
        s.rx = FullRange(axis(SDL_CONTROLLER_AXIS_RIGHTX));
        s.ry = FullRange(axis(SDL_CONTROLLER_AXIS_RIGHTY));
        int n = 0;
        for (SDL_GameControllerButton b : kPadButtons)
            s.buttons[n++] = SDL_GameControllerGetButton(pad_, b) ? 0x80 : 0;
        Uint8 hat = 0;
        if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
        if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
        s.pov[0] = HatAngle(hat);
    }

    void ReadJoystick(ControllerState& s) {
        const int axes = SDL_JoystickNumAxes(joystick_);
        // Controls the device lacks read 0.
        auto scaled = [&](int i) { return i < axes ? ScaleAxis(SDL_JoystickGetAxis(joystick_, i)) : 0; };
        auto full = [&](int i) { return i < axes ? FullRange(SDL_JoystickGetAxis(joystick_, i)) : 0; };
        s.x = scaled(0);
        s.y = scaled(1);
        s.z = scaled(2);
        s.rx = full(3);
        s.ry = full(4);
        s.rz = full(5);
        s.slider[0] = full(6);
        s.slider[1] = full(7);
        const int hats = SDL_JoystickNumHats(joystick_);
        for (int i = 0; i < hats && i < 4; ++i) s.pov[i] = HatAngle(SDL_JoystickGetHat(joystick_, i));
        const int buttons = SDL_JoystickNumButtons(joystick_);
        for (int i = 0; i < buttons && i < 128; ++i) s.buttons[i] = SDL_JoystickGetButton(joystick_, i) ? 0x80 : 0;
    }

    // Slider velocities: change per second since the previous read at least
    // a millisecond ago (closer reads keep the last velocity).
    void MeasureSliders(ControllerState& s) {
        const double now = Seconds();
        if (!measured_) {
            measured_ = true;
        } else if (now - lastTime_ >= 0.001) {
            for (int i = 0; i < 2; ++i)
                velocity_[i] = static_cast<int32_t>(std::lround((s.slider[i] - lastSlider_[i]) / (now - lastTime_)));
        } else {
            s.sliderVelocity[0] = velocity_[0];
            s.sliderVelocity[1] = velocity_[1];
            return;
        }
        lastTime_ = now;
        lastSlider_[0] = s.slider[0];
        lastSlider_[1] = s.slider[1];
        s.sliderVelocity[0] = velocity_[0];
        s.sliderVelocity[1] = velocity_[1];
    }

    // The SDL description of an effect; false when the device cannot play it.
    bool Describe(const ForceEffect& f, SDL_HapticEffect& e) const {
        std::memset(&e, 0, sizeof(e));
        const Uint32 length = LengthMs(f.durationMicros);
        switch (f.kind) {
        case ForceKind::Constant:
            if (!(supported_ & SDL_HAPTIC_CONSTANT)) return false;
            e.type = SDL_HAPTIC_CONSTANT;
            e.constant.direction = Polar(f.direction);
            e.constant.length = length;
            e.constant.level = Level(f.magnitude);
            return true;
        case ForceKind::Periodic: {
            const Uint16 waves[] = {SDL_HAPTIC_SINE, SDL_HAPTIC_TRIANGLE, SDL_HAPTIC_SAWTOOTHUP,
                                    SDL_HAPTIC_SAWTOOTHDOWN};
            Uint16 wave = 0;
            for (Uint16 w : waves)
                if (supported_ & w) { wave = w; break; }
            if (!wave) return false;
            e.type = wave;
            e.periodic.direction = Polar(f.direction);
            e.periodic.length = length;
            e.periodic.period = static_cast<Uint16>(f.periodMicros / 1000);
            e.periodic.magnitude = Level(f.magnitude);
            return true;
        }
        case ForceKind::Damper: {
            if (!(supported_ & SDL_HAPTIC_DAMPER)) return false;
            e.type = SDL_HAPTIC_DAMPER;
            e.condition.direction = Polar(0);
            e.condition.length = length;
            const int a = f.axis == 1 ? 1 : 0;
            e.condition.right_sat[a] = e.condition.left_sat[a] = 0xFFFF;
            e.condition.right_coeff[a] = e.condition.left_coeff[a] = Level(f.magnitude);
            return true;
        }
        }
        return false;
    }

    SDL_Joystick* joystick_;
    SDL_GameController* pad_;          // null: read as a plain joystick
    SDL_Haptic* haptic_;               // null: no force feedback
    unsigned int supported_ = 0;       // SDL_HAPTIC_* bits the device plays
    std::string name_;
    bool measured_ = false;            // lastTime_ and lastSlider_ are set
    double lastTime_ = 0;              // seconds, of the last measured read
    int32_t lastSlider_[2] = {0, 0};
    int32_t velocity_[2] = {0, 0};
};

//------------------------------------------------------------------------------
// The SDL driver
//------------------------------------------------------------------------------
class SdlControllerDriver final : public ControllerDriver {
public:
    std::vector<ControllerInfo> Enumerate() override {
        std::vector<ControllerInfo> list;
        if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return list;
        const int count = SDL_NumJoysticks();
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_JoystickNameForIndex(i);
            bool haptic = false;
            if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
                haptic = SDL_JoystickIsHaptic(j) == 1;
                SDL_JoystickClose(j);
            }
            list.push_back({name ? name : "", haptic});
        }
        return list;
    }

    std::unique_ptr<Controller> Open(int index) override {
        if (!SDL_WasInit(SDL_INIT_JOYSTICK) || index < 0 || index >= SDL_NumJoysticks()) return nullptr;
        SDL_GameController* pad = nullptr;
        SDL_Joystick* joystick = nullptr;
        if (SDL_IsGameController(index)) {
            pad = SDL_GameControllerOpen(index);
            if (pad) joystick = SDL_GameControllerGetJoystick(pad);
        }
        if (!joystick) joystick = SDL_JoystickOpen(index);
        if (!joystick) return nullptr;
        SDL_Haptic* haptic = SDL_JoystickIsHaptic(joystick) == 1 ? SDL_HapticOpenFromJoystick(joystick) : nullptr;
        return std::make_unique<SdlController>(joystick, pad, haptic);
    }
};

struct ControllerPlatformState {
    int starts = 0;                                  // nested subsystem starts
    bool haptic = false;                             // the haptic subsystem started too
    SdlControllerDriver sdl;                         // the default driver
    std::unique_ptr<ControllerDriver> installed;     // a test's driver
};

ControllerPlatformState& S() {
    static ControllerPlatformState state;
    return state;
}

}  // namespace

//------------------------------------------------------------------------------
// Subsystem and driver
//------------------------------------------------------------------------------
bool StartControllerSubsystem() {
    ControllerPlatformState& s = S();
    if (s.starts > 0) {
        s.starts++;
        return true;
    }
    // Controllers are read whether or not the window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    s.haptic = SDL_InitSubSystem(kSubsystems) == 0;
    // Without haptic support the controllers still read.
    if (!s.haptic && SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
    s.starts = 1;
    return true;
}

void StopControllerSubsystem() {
    ControllerPlatformState& s = S();
    if (s.starts == 0 || --s.starts > 0) return;
    SDL_QuitSubSystem(s.haptic ? kSubsystems : (SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER));
    s.haptic = false;
}

ControllerDriver& Controllers() {
    ControllerPlatformState& s = S();
    if (s.installed) return *s.installed;
    return s.sdl;
}

void InstallControllerDriver(std::unique_ptr<ControllerDriver> driver) { S().installed = std::move(driver); }

}  // namespace orvel::platform
