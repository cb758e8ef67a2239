// A landscape: a terrain matrix raised from a height picture and textured
// with grass and rock tiles, a camera that walks on the ground, a keyframed
// model (media/walker.md2) that crosses the land and turns back when it runs
// into one of the boxes standing on it.
//
// Keys: the arrow keys walk and turn the camera, Escape ends.

#include <cmath>
#include <cstdio>

#include <orvel.hpp>

using namespace orvel;

bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

enum { Land = 1 };
enum { Heights = 1, Tiles = 2 };
enum { Walker = 1, FirstBox = 10, BoxCount = 4 };
constexpr int kCells = 32;
constexpr float kSize = 200.0f;

// Rolling hills as a grey picture: brighter is higher.
void MakeHeightPicture() {
    MakeImage(Heights, kCells + 1, kCells + 1);
    LockImagePixels(Heights);
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x) {
            const double h = 0.5 + 0.25 * std::sin(x * 0.35) * std::cos(z * 0.27) + 0.2 * std::sin((x + z) * 0.11);
            const int g = static_cast<int>(std::fmin(255.0, std::fmax(0.0, h * 255.0)));
            WriteImagePixel(Heights, z, x, 255, g, g, g);
        }
    UnlockImagePixels(Heights);
}

// Two tiles side by side: grass and rock.
void MakeTilePicture() {
    MakeImage(Tiles, 64, 32);
    LockImagePixels(Tiles);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const int n = (x * 7 + y * 13) % 11;
            if (x < 32) WriteImagePixel(Tiles, y, x, 255, 60 + n * 3, 140 + n * 5, 50);
            else WriteImagePixel(Tiles, y, x, 255, 120 + n * 4, 110 + n * 4, 100 + n * 4);
        }
    UnlockImagePixels(Tiles);
}

float Ground(float x, float z) { return GetTerrainMatrixGroundHeight(Land, x, z); }

void AppMain() {
    SetWindowTitle("Terrain");
    SetFrameRate(60);
    AutoCamOff();
    BackdropOn(0);
    BackdropColour(0, RGB(170, 200, 230));

    MakeHeightPicture();
    MakeTilePicture();
    MakeTerrainMatrix(Land, kSize, kSize, kCells, kCells);
    PrepareTerrainMatrixTexture(Land, Tiles, 2, 1);
    FillTerrainMatrix(Land, 0, 1);
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x) {
            int r, g, b;
            LockImagePixels(Heights);
            ReadImagePixel(Heights, z, x, r, g, b);
            UnlockImagePixels(Heights);
            SetTerrainMatrixHeight(Land, x, z, static_cast<float>(g) * 0.12f);
            // High ground is rock.
            if (x < kCells && z < kCells && g > 175) SetTerrainMatrixTile(Land, x, z, 2);
        }
    UpdateTerrainMatrix(Land);

    SetDirectionalLight(0, -0.3f, -1, 0.4f);
    SetAmbientLight(40);
    FogOn();
    FogColour(170, 200, 230);
    FogRange(60, 160);

    // The walker crosses the land between boxes.
    LoadObject("walker.md2", Walker);
    ScaleObject(Walker, 80, 80, 80);
    for (int limb = 0; limb < LimbCount(Walker); ++limb) ColorLimb(Walker, limb, RGB(240, 210, 80));
    LoopObject(Walker);
    SetObjectSpeed(Walker, 50);
    for (int i = 0; i < BoxCount; ++i) {
        MakeObjectBox(FirstBox + i, 6, 6, 6);
        const float x = 40.0f + 40.0f * static_cast<float>(i), z = 100.0f + (i % 2 ? 20.0f : -20.0f);
        PositionObject(FirstBox + i, x, Ground(x, z) + 3, z);
        ColorLimb(FirstBox + i, 0, RGB(150, 90, 60));
    }

    float camX = 70, camZ = 55;
    PositionCamera(0, camX, Ground(camX, camZ) + 8, camZ);
    PointCamera(0, 90, Ground(90, 100) + 2, 100);
    float walkerX = 60, walkerZ = 100, direction = 1;
    while (!EscapeKey()) {
        // The walker keeps to the ground and turns back at a box or the edge.
        const float lastX = walkerX;
        walkerX += direction * 0.6f;
        PositionObject(Walker, walkerX, Ground(walkerX, walkerZ), walkerZ);
        YRotateObject(Walker, direction > 0 ? 90 : 270);
        bool blocked = walkerX < 10 || walkerX > kSize - 10;
        for (int i = 0; i < BoxCount; ++i) blocked |= ObjectCollision(Walker, FirstBox + i) != 0;
        if (blocked) {
            direction = -direction;
            walkerX = lastX;
            PositionObject(Walker, walkerX, Ground(walkerX, walkerZ), walkerZ);
        }
        // The camera walks on the ground, eyes 8 above it.
        ControlCameraUsingArrowKeys(0, 0.8f, 2.0f);
        camX = std::fmin(kSize - 1, std::fmax(1.0f, CameraPositionX(0)));
        camZ = std::fmin(kSize - 1, std::fmax(1.0f, CameraPositionZ(0)));
        PositionCamera(0, camX, Ground(camX, camZ) + 8, camZ);
        if (!NextFrame()) break;
    }
}
