// Keyboard and mouse: a cursor that follows the mouse, a dot left wherever
// a button is clicked, the buttons and the wheel, the arrow keys, Shift,
// Control and Space drawn as pressed, and the last character typed.
//
// Keys: any key lights up (the drawn ones) or shows its scan code; click
// to leave dots; C clears them; Escape ends.

#include <orvel.hpp>

using namespace orvel;

// Show the frame. False once the window has been closed: from then on every
// wait returns at once, so a wait that took no time means the program should end.
bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

struct KeyCap {
    const char* label;
    int x, y, width;
    int (*held)();
};

// A key drawn as a box, filled while it is held.
void DrawKey(const KeyCap& key) {
    const bool down = key.held() != 0;
    SetInk(down ? RGB(255, 200, 60) : RGB(70, 70, 90), 0);
    Box(key.x, key.y, key.x + key.width, key.y + 40);
    SetInk(down ? RGB(0, 0, 0) : RGB(230, 230, 230), 0);
    CenterText(key.x + key.width / 2, key.y + 12, key.label);
}

void AppMain() {
    SetWindowTitle("Keyboard and mouse");
    SetFrameRate(60);
    const KeyCap keys[] = {
        {"Up", 480, 300, 60, UpKey},          {"Left", 415, 345, 60, LeftKey},
        {"Down", 480, 345, 60, DownKey},      {"Right", 545, 345, 60, RightKey},
        {"Shift", 20, 345, 90, ShiftKey},     {"Control", 20, 390, 90, ControlKey},
        {"Space", 120, 390, 280, SpaceKey},   {"Return", 310, 345, 90, ReturnKey},
    };
    int clicksX[64], clicksY[64], clicks = 0, buttonsBefore = 0;
    std::string typed;

    while (!EscapeKey()) {
        const int x = MouseX(), y = MouseY(), buttons = MouseClick();
        // A new press of any button leaves a dot.
        if (buttons && !buttonsBefore && clicks < 64) {
            clicksX[clicks] = x;
            clicksY[clicks] = y;
            ++clicks;
        }
        buttonsBefore = buttons;
        if (KeyState(46)) clicks = 0;   // 46: the C key
        const std::string character = LastCharacter();
        if (!character.empty() && Asc(character.c_str()) >= 32) typed = character;

        ClearScreen(RGB(24, 28, 36));
        SetInk(RGB(220, 220, 220), 0);
        Text(10, 10, ("Mouse at " + Str(x) + ", " + Str(y) + "   buttons " + Str(buttons) + "   wheel " +
                      Str(MouseZ()))
                         .c_str());
        Text(10, 30, ("Lowest held scan code: " + Str(ScanCode()) + "   last character typed: " + typed).c_str());
        Text(10, 50, "Click to leave dots, C clears them, Escape ends.");

        for (const KeyCap& key : keys) DrawKey(key);

        SetInk(RGB(120, 220, 255), 0);
        for (int i = 0; i < clicks; ++i) {
            Circle(clicksX[i], clicksY[i], 4);
            Dot(clicksX[i], clicksY[i]);
        }
        // The cursor: cross hairs, red while a button is held.
        SetInk(buttons ? RGB(255, 60, 60) : RGB(255, 255, 255), 0);
        Line(x - 12, y, x + 13, y);
        Line(x, y - 12, x, y + 13);
        Circle(x, y, 8);

        if (!NextFrame()) break;
    }
}
