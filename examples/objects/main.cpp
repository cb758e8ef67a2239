// 3D objects: a scene of every shape, saved as object files, loaded back
// into new objects, and both sets listed — limbs, vertices, indices and
// sizes — with the copies beside the originals.
//
// Keys: Space turns every object by 15 degrees, Escape ends.

#include <cstdio>
#include <string>

#include <orvel.hpp>

using namespace orvel;

// Waits one tick and compares Timer before and after; if no time passed, the caller's loop stops,
// as it does when the window has closed.
bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

// A display name paired with a function that builds that shape into the object number it is given.
struct Shape {
    const char* name;
    void (*make)(int object);
};

// Entry i becomes object i + 1, and its loaded copy becomes object kCopies + i + 1; the lambdas
// capture nothing, so they convert to plain function pointers.
const Shape kShapes[] = {
    {"box", [](int o) { MakeObjectBox(o, 2, 1.2f, 1.6f); }},
    {"sphere", [](int o) { MakeObjectSphere(o, 1.8f, 12, 16); }},
    {"pyramid", [](int o) { MakeObjectPyramid(o, 1.8f); }},
    {"cylinder", [](int o) { MakeObjectCylinder(o, 1.6f); }},
    {"cone", [](int o) { MakeObjectCone(o, 1.8f); }},
    {"plane", [](int o) { MakeObjectPlane(o, 1.8f, 1.4f); }},
    {"turned plane", [](int o) { MakeObjectPlaneTurned(o, 1.8f, 1.4f); }},
    {"triangle", [](int o) { MakeObjectTriangle(o, -0.9f, -0.8f, 0, 0, 0.9f, 0, 0.9f, -0.8f, 0); }},
};
constexpr int kCount = sizeof kShapes / sizeof kShapes[0];
// With 8 shapes the copies are 101 to 108, so the originals must stay below 100 for the two ranges
// not to overlap.
constexpr int kCopies = 100;   // loaded copies are numbered from here

// Adds up vertex and index counts over every limb; snprintf cuts any line longer than the
// 160-character buffer.
std::string Line(const char* name, int object) {
    char text[160];
    int vertices = 0, indices = 0;
    for (int limb = 0; limb < LimbCount(object); ++limb) {
        vertices += LimbVertexCount(object, limb);
        indices += LimbIndexCount(object, limb);
    }
    std::snprintf(text, sizeof text, "%-13s %3d limb  %4d vertices %4d indices  size %.2f x %.2f x %.2f  radius %.2f",
                  name, LimbCount(object), vertices, indices, ObjectSizeX(object), ObjectSizeY(object),
                  ObjectSizeZ(object), ObjectSize(object));
    return text;
}

void AppMain() {
    SetWindowTitle("3D objects");
    SetFrameRate(60);
    const std::string folder = GetDir() + "/saved-objects";
    if (!FileExist(folder)) MakeDirectory(folder);

    for (int i = 0; i < kCount; ++i) {
        const int original = i + 1, copy = kCopies + i + 1;
        kShapes[i].make(original);
        const std::string file = folder + "/" + std::to_string(original) + ".ovx";
        if (FileExist(file)) DeleteFile(file);
        SaveObject(file, original);
        LoadObject(file, copy);
        // Originals in the top row, the copies loaded from their files below.
        const float x = (static_cast<float>(i) - (kCount - 1) / 2.0f) * 2.4f;
        PositionObject(original, x, 1.4f, 12);
        PositionObject(copy, x, -1.4f, 12);
        ColorLimb(original, 0, RGB(120, 200, 255));
        ColorLimb(copy, 0, RGB(255, 190, 110));
    }

    SetInk(RGB(150, 230, 255), 0);
    Print("Made from code");
    SetInk(RGB(235, 235, 235), 0);
    for (int i = 0; i < kCount; ++i) Print(Line(kShapes[i].name, i + 1));
    SetInk(RGB(255, 200, 120), 0);
    Print("Loaded back from " + folder);
    SetInk(RGB(235, 235, 235), 0);
    for (int i = 0; i < kCount; ++i) Print(Line(kShapes[i].name, kCopies + i + 1));

    float turn = 0;
    int held = 0;
    while (!EscapeKey()) {
        const int key = ScanCode();
        // Acts only when the scan code differs from last frame's, so holding Space turns
        // everything once, not every frame.
        if (key != 0 && key != held && SpaceKey()) {
            turn += 15;
            for (int i = 0; i < kCount; ++i) {
                // Angles are set from the running total, not added, so each copy keeps the same
                // pose as its original.
                RotateObject(i + 1, turn / 2, turn, 0);
                RotateObject(kCopies + i + 1, turn / 2, turn, 0);
            }
        }
        held = key;
        if (!NextFrame()) break;
    }
}
