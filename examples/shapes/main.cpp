// Shapes and colours: boxes, a gradient, lines, dots, circles and ellipses
// in colours made with RGB, and one pixel read back from the screen.
//
// Keys: Space draws a new pattern of circles and stars, Escape ends.

#include <orvel.hpp>

using namespace orvel;

// Show the frame. False once the window has been closed: from then on every
// wait returns at once, so a wait that took no time means the program should end.
bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

void DrawScene(int seed) {
    ClearScreen(RGB(16, 16, 40));

    // A sky across the top. The four corners: bottom-left, top-left,
    // bottom-right, top-right.
    GradientBox(0, 0, 640, 140, RGB(0, 0, 96), RGB(0, 120, 255), RGB(120, 0, 60), RGB(255, 170, 0));

    // A row of boxes in the primary and secondary colours.
    const uint32_t colours[] = {RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                                RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)};
    for (int i = 0; i < 6; ++i) {
        SetInk(colours[i], 0);
        Box(20 + i * 102, 160, 100 + i * 102, 210);
    }

    // A fan of lines from the bottom-left corner, shading from red to blue.
    for (int i = 0; i <= 20; ++i) {
        SetInk(RGB(255 - i * 12, 60, i * 12), 0);
        Line(10, 470, 10 + i * 14, 240);
    }

    // Circles and ellipses at places chosen from the seed: the same seed
    // gives the same picture on every machine.
    Randomize(seed);
    for (int i = 0; i < 12; ++i) {
        SetInk(RGB(80 + Random(175), 80 + Random(175), 80 + Random(175)), 0);
        const int x = 330 + Random(280), y = 260 + Random(180);
        if (i % 2 == 0) Circle(x, y, 10 + Random(40));
        else Ellipse(x, y, 10 + Random(60), 5 + Random(25));
    }

    // Stars: single dots in the sky.
    for (int i = 0; i < 200; ++i) {
        const int level = 150 + Random(105);
        Dot(Random(639), Random(100), RGB(level, level, level));
    }

    // Read the first box's colour back from the screen.
    const uint32_t read = PixelColour(60, 185);
    SetInk(RGB(255, 255, 255), 0);
    Text(20, 220, ("The red box reads back as red " + Str(RGBRed(read)) + ", green " + Str(RGBGreen(read)) +
                   ", blue " + Str(RGBBlue(read)))
                      .c_str());
    Text(300, 455, ("Pattern " + Str(seed) + " - Space: another, Escape: end").c_str());
}

void AppMain() {
    SetWindowTitle("Shapes and colours");
    SetFrameRate(60);
    int seed = 1;
    DrawScene(seed);
    int held = 0;
    while (!EscapeKey()) {
        // React to Space once per press, not for every frame it is held.
        if (SpaceKey() && !held) DrawScene(++seed);
        held = SpaceKey();
        if (!NextFrame()) break;
    }
}
