// The greeting card: a red panel with the outline of a heart and a prompt;
// the greeting appears after the first key, and the card ends on the second.

#include <orvel.hpp>

using namespace orvel;

void AppMain() {
    SetWindowTitle("Valentines Day");

    const uint32_t red = RGB(255, 0, 0);
    const uint32_t white = RGB(255, 255, 255);
    const uint32_t black = RGB(0, 0, 0);

    ClearScreen(white);
    SetInk(red, black);
    Box(100, 80, 500, 350);

    // The heart: six corners joined by six lines.
    SetInk(black, black);
    Dot(300, 165);
    Dot(275, 100);
    Dot(150, 125);
    Dot(325, 100);
    Dot(450, 125);
    Dot(300, 300);
    Line(300, 165, 275, 100);
    Line(275, 100, 150, 125);
    Line(325, 100, 450, 125);
    Line(300, 165, 325, 100);
    Line(450, 125, 300, 300);
    Line(150, 125, 300, 300);

    CenterText(300, 320, "Press any Key to open your message...");
    WaitKey();
    CenterText(300, 180, "Happy Valentines Day!");
    WaitKey();
}
