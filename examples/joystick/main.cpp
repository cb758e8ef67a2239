// Joystick and force feedback: lists the attached game controllers, draws
// the selected one's stick, buttons, sliders and hat as they move, and on a
// controller with force feedback gives a push when fire A is pressed.
// With no controller attached it says so and shows the gauges at rest.
//
// Keys: Escape ends. On the controller: fire A pushes (force feedback).

#include <orvel.hpp>

using namespace orvel;

// Show the frame. False once the window has been closed: from then on every
// wait returns at once, so a wait that took no time means the program should end.
bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

// A gauge: a bar filled to value out of maximum.
void Gauge(int x, int y, const char* label, int value, int maximum) {
    SetInk(RGB(200, 200, 200), 0);
    Text(x, y, label);
    SetInk(RGB(60, 60, 70), 0);
    Box(x + 80, y + 2, x + 280, y + 14);
    SetInk(RGB(90, 200, 120), 0);
    Box(x + 80, y + 2, x + 80 + value * 200 / maximum, y + 14);
}

void AppMain() {
    SetWindowTitle("Joystick and force feedback");
    SetFrameRate(60);

    ControlDeviceChecklist();
    const int controllers = ChecklistQuantity();
    bool forceFeedback = false;
    std::string names;
    for (int i = 1; i <= controllers; ++i) {
        names += ChecklistString(i) + (ChecklistValueA(i) ? " (force feedback)  " : "  ");
        if (ChecklistValueA(i)) forceFeedback = true;
    }
    // Any controller will do; ones with force feedback are chosen first.
    if (controllers > 0) SetControlDevice("");

    int fireBefore = 0;
    while (!EscapeKey()) {
        ClearScreen(RGB(20, 24, 40));
        SetInk(RGB(255, 255, 255), 0);
        if (controllers == 0) {
            SetInk(RGB(255, 190, 80), 0);
            Text(20, 20, "No joystick attached. Plug one in and start again.");
        } else {
            Text(20, 20, ("Controllers: " + names).c_str());
            Text(20, 40, ("Reading: " + ControlDevice()).c_str());
        }

        // The stick: a dot inside a square, -1000 to 1000 on each axis.
        SetInk(RGB(80, 80, 100), 0);
        Box(20, 80, 221, 281);
        SetInk(RGB(140, 140, 170), 0);
        Line(120, 80, 120, 281);
        Line(20, 180, 221, 180);
        const int sx = 120 + JoystickX() / 10, sy = 180 + JoystickY() / 10;
        SetInk(RGB(255, 80, 80), 0);
        Circle(sx, sy, 8);
        Box(sx - 3, sy - 3, sx + 4, sy + 4);

        // Buttons 0 to 7 as lamps.
        for (int b = 0; b < 8; ++b) {
            const int pressed = JoystickFireX(b);
            SetInk(pressed ? RGB(255, 230, 60) : RGB(70, 70, 80), 0);
            Box(260 + b * 45, 80, 295 + b * 45, 115);
            SetInk(pressed ? RGB(0, 0, 0) : RGB(200, 200, 200), 0);
            Text(273 + b * 45, 90, Str(b).c_str());
        }
        Gauge(260, 140, "Z axis", JoystickZ() + 1000, 2000);
        Gauge(260, 165, "Slider A", JoystickSliderA(), 65535);
        Gauge(260, 190, "Slider B", JoystickSliderB(), 65535);
        Gauge(260, 215, "Twist Z", JoystickTwistZ(), 65535);
        SetInk(RGB(200, 200, 200), 0);
        const int hat = JoystickHatAngle(0);
        Text(260, 245, hat < 0 ? "Hat: centred" : ("Hat: " + Str(hat / 100) + " degrees").c_str());
        Text(20, 300, ("Directions: up " + Str(JoystickUp()) + "  down " + Str(JoystickDown()) + "  left " +
                       Str(JoystickLeft()) + "  right " + Str(JoystickRight()))
                          .c_str());

        // A short push from the front on each new press of fire A.
        const int fire = JoystickFireA();
        if (forceFeedback && fire && !fireBefore) ForceAngle(60, 0, 300);
        fireBefore = fire;
        Text(20, 330, forceFeedback      ? "Force feedback: press fire A for a push."
                      : controllers > 0 ? "Force feedback: none on this controller."
                                        : "Force feedback: needs a controller that has it.");
        Text(20, 450, "Escape ends.");
        if (!NextFrame()) break;
    }
    if (forceFeedback) ForceNoEffect();
}
