// The smallest Orvel program: a title, a blue screen, a line of text, and
// the end on any key.

#include <orvel.hpp>

using namespace orvel;

void AppMain() {
    SetWindowTitle("Hello from Orvel");
    ClearScreen(RGB(0, 64, 160));
    SetInk(RGB(255, 255, 255), 0);
    CenterText(ScreenWidth() / 2, ScreenHeight() / 2, "Hello! Press any key.");
    WaitKey();
}
