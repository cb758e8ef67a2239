// A model viewer: the model file named on the command line (X, MD2, MD3,
// 3DS, MDL, OBJ, glTF, FBX, Collada, PLY, STL or the engine's own .ovx),
// lit and textured, turning with the arrow keys, its animation playing.
// Without a name it shows media/walker.md2, a keyframed model.
//
//   modelviewer [file]
//
// Keys: Left and Right turn the model, Up and Down tip it, Escape ends.

#include <cstdio>
#include <string>

#include <orvel.hpp>

using namespace orvel;

bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

enum { Model = 1 };

void AppMain() {
    SetWindowTitle("Model viewer");
    SetFrameRate(60);
    std::string file = CommandLine();
    if (file.empty()) file = "walker.md2";

    BackdropOn(0);
    BackdropColour(0, RGB(40, 44, 52));
    SetDirectionalLight(0, -0.5f, -0.8f, 0.6f);
    SetAmbientLight(30);

    LoadObject(file, Model);
    SetInk(RGB(235, 235, 235), 0);
    if (!ObjectExist(Model)) {
        Print("Could not load " + file + ": " + GetLastLoadError());
        while (!EscapeKey())
            if (!NextFrame()) return;
        return;
    }
    char text[160];
    int vertices = 0;
    for (int limb = 0; limb < LimbCount(Model); ++limb) vertices += LimbVertexCount(Model, limb);
    std::snprintf(text, sizeof text, "%s: %d limbs, %d vertices, %d frames of animation", file.c_str(),
                  LimbCount(Model), vertices, TotalObjectFrames(Model));
    SetWindowTitle(text);
    // Close enough for the model to fill most of the view.
    const float r = ObjectSize(Model) > 0 ? ObjectSize(Model) : 1.0f;
    const float cx = ObjectCollisionCenterX(Model), cy = ObjectCollisionCenterY(Model), cz = ObjectCollisionCenterZ(Model);
    AutoCamOff();
    PositionCamera(0, cx, cy + r * 0.5f, cz - r * 2.0f);
    PointCamera(0, cx, cy, cz);
    if (TotalObjectFrames(Model) > 0) {
        LoopObject(Model);
        SetObjectSpeed(Model, TotalObjectFrames(Model) < 10 ? 4 : 100);   // a few keyframes: slowly
    }

    float turn = 30, tip = -15;
    while (!EscapeKey()) {
        if (LeftKey()) turn -= 2;
        if (RightKey()) turn += 2;
        if (UpKey()) tip -= 2;
        if (DownKey()) tip += 2;
        RotateObject(Model, tip, turn, 0);
        if (!NextFrame()) break;
    }
}
