// A 3D scene: a textured, lit floor, shapes turning on it, a box casting a
// stencil shadow, fog in the distance, and a second camera looking down on
// the scene into an image that is shown as a sprite in the corner.
//
// Keys: the arrow keys move and turn camera 0, Escape ends.

#include <cmath>

#include <orvel.hpp>

using namespace orvel;

bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

enum { Ground = 1, Caster, Ball, Cone, Pyramid, Cylinder };
enum { Checker = 1, Overhead = 2 };

// A two-colour checkerboard image.
void MakeChecker(int image, int size, uint32_t a, uint32_t b) {
    MakeImage(image, size, size);
    LockImagePixels(image);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint32_t c = ((x / 8 + y / 8) & 1) ? a : b;
            WriteImagePixel(image, y, x, 255, static_cast<int>(c >> 16 & 255), static_cast<int>(c >> 8 & 255),
                            static_cast<int>(c & 255));
        }
    UnlockImagePixels(image);
}

void AppMain() {
    SetWindowTitle("3D scene");
    SetFrameRate(60);
    AutoCamOff();
    BackdropOn(0);
    BackdropColour(0, RGB(150, 170, 200));

    MakeChecker(Checker, 64, RGB(200, 190, 160), RGB(90, 110, 80));
    MakeObjectBox(Ground, 40, 0.5f, 40);
    PositionObject(Ground, 0, -0.25f, 10);
    TextureObject(Ground, Checker);
    ScaleObjectTexture(Ground, 4, 4);

    MakeObjectBox(Caster, 2, 2, 2);
    PositionObject(Caster, -2, 2.5f, 8);
    ColorLimb(Caster, 0, RGB(220, 80, 60));
    SetObjectShadowOn(Caster);
    SetShadowColour(0, 0, 0, 150);
    SetShadowsOn();

    MakeObjectSphere(Ball, 1.6f, 16, 24);
    PositionObject(Ball, 2, 0.8f, 8);
    ColorLimb(Ball, 0, RGB(80, 140, 230));
    MakeObjectCone(Cone, 1.6f);
    PositionObject(Cone, 0, 0.8f, 12);
    ColorLimb(Cone, 0, RGB(240, 200, 60));
    MakeObjectPyramid(Pyramid, 1.6f);
    PositionObject(Pyramid, -4, 0.8f, 14);
    MakeObjectCylinder(Cylinder, 1.4f);
    PositionObject(Cylinder, 4, 0.7f, 14);
    ColorLimb(Cylinder, 0, RGB(140, 220, 140));

    // Light from above and to the side; the ambient light fills the shade.
    SetDirectionalLight(0, -0.4f, -1, 0.3f);
    SetAmbientLight(35);
    FogOn();
    FogColour(150, 170, 200);
    FogRange(15, 40);

    PositionCamera(0, 0, 3, -2);
    PointCamera(0, 0, 1, 10);

    // Camera 1 looks straight down on the scene into an image of its own,
    // shown as a sprite in the top right corner.
    MakeCamera(1);
    SetCameraToImage(1, Overhead, 160, 120, 0);
    PositionCamera(1, 0, 18, 10.01f);
    PointCamera(1, 0, 0, 10);
    BackdropColour(1, RGB(30, 30, 40));
    Sprite(1, 470, 10, Overhead);
    SetSprite(1, 0, 0);   // drawn as it is: the picture has no alpha of its own

    float turn = 0;
    while (!EscapeKey()) {
        turn += 1.5f;
        RotateObject(Caster, turn * 0.5f, turn, 0);
        RotateObject(Cone, 0, turn, 20);
        RotateObject(Pyramid, 0, -turn, 0);
        RotateObject(Cylinder, turn, 0, 0);
        PositionObject(Ball, 2 + std::sin(turn * 0.03f), 0.8f, 8);
        ControlCameraUsingArrowKeys(0, 0.2f, 2.0f);
        if (!NextFrame()) break;
    }
}
