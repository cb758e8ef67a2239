// A small program on the engine: sprites moving over a loaded background,
// drawn by priority, animated from a sheet of frames, tinted while they
// collide. It paints its own pictures and saves them as files first, then
// loads them the way a game loads its media.
//
// It runs a fixed number of frames and ends; it exits with status 1 when a
// runtime error was raised or no collision was ever seen, so it can be run
// as a test (headless, and in a window under an X server).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <orvel.hpp>

using namespace orvel;

namespace {

constexpr int kBackground = 1, kSheet = 2, kBall = 3;
constexpr int kFrames = 240;

std::string MediaFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/orvel-sprite-demo-" + std::to_string(static_cast<int>(Timer()));
}

void PaintMedia(const std::string& folder) {
    std::system(("mkdir -p '" + folder + "'").c_str());
    // Background: bands of colour with a grid.
    for (int y = 0; y < 480; y += 16) {
        SetInk(RGB(30, 40 + y / 4, 90 + y / 8), 0);
        Box(0, y, 640, y + 16);
    }
    SetInk(RGB(60, 80, 140), 0);
    for (int x = 0; x < 640; x += 40) Line(x, 0, x, 480);
    GrabImage(kBackground, 0, 0, 640, 480, 2);
    SaveImageFile((folder + "/background.png").c_str(), kBackground);
    // A sheet of four frames (a square turning from yellow to red), on black.
    ClearScreen(RGB(0, 0, 0));
    for (int f = 0; f < 4; ++f) {
        SetInk(RGB(255, 220 - f * 60, 40), 0);
        const int inset = 2 + f * 2;
        Box(f * 32 + inset, inset, f * 32 + 32 - inset, 32 - inset);
    }
    GrabImage(kSheet, 0, 0, 128, 32, 2);
    SaveImageFile((folder + "/sheet.bmp").c_str(), kSheet);   // black is keyed out when loaded
    ClearScreen(RGB(0, 0, 0));
    SetInk(RGB(120, 220, 255), 0);
    Circle(12, 12, 10);
    Box(8, 8, 17, 17);
    GrabImage(kBall, 0, 0, 25, 25, 2);
    SaveImageFile((folder + "/ball.bmp").c_str(), kBall);
}

}  // namespace

void AppMain() {
    SetWindowTitle("Sprites");
    const std::string folder = MediaFolder();
    PaintMedia(folder);
    LoadImageFile((folder + "/background.png").c_str(), kBackground);
    LoadImageFile((folder + "/sheet.bmp").c_str(), kSheet);
    LoadImageFile((folder + "/ball.bmp").c_str(), kBall);

    // The background is a sprite of its own at the lowest priority.
    Sprite(1, 0, 0, kBackground);
    SetSprite(1, 0, 0);
    SetSpritePriority(1, -1);
    // Eight animated squares and four balls in front of them.
    struct Mover { float x, y, dx, dy; };
    Mover movers[12];
    for (int i = 0; i < 12; ++i) {
        const int n = 10 + i;
        movers[i] = {40.0f + i * 47.0f, 60.0f + (i * 97) % 360, 2.0f + (i % 3), 1.5f + (i % 4) * 0.75f};
        if (i < 8) {
            CreateAnimatedSprite(n, kSheet, 4, 1);
            SetSpritePriority(n, 1);
        } else {
            Sprite(n, movers[i].x, movers[i].y, kBall);
            SetSpritePriority(n, 2);
            OffsetSprite(n, 12, 12);
        }
    }
    int collisions = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int i = 0; i < 12; ++i) {
            const int n = 10 + i;
            Mover& m = movers[i];
            m.x += m.dx;
            m.y += m.dy;
            if (m.x < 0 || m.x > 608) m.dx = -m.dx;
            if (m.y < 0 || m.y > 448) m.dy = -m.dy;
            Sprite(n, m.x, m.y, i < 8 ? kSheet : kBall);
            if (i < 8) PlaySprite(n, 0, 3, 80);
            else RotateSprite(n, static_cast<float>((frame * 4) % 360));
        }
        // Squares touched by another sprite glow white for the frame.
        for (int i = 0; i < 8; ++i) {
            const int n = 10 + i;
            int other = 0;
            for (int j = 10; j < 22 && !other; ++j)
                if (j != n && SpriteCollision(n, j)) other = j;
            if (other) ++collisions;
            SetSpriteDiffuse(n, 255, other ? 255 : 200, other ? 255 : 200);
        }
        SyncAndPump();
    }
    std::printf("sprite demo: %d frames, %d collisions, runtime error %u\n", kFrames, collisions, GetRuntimeError());
    std::system(("rm -rf '" + folder + "'").c_str());
    if (GetRuntimeError() != 0 || collisions == 0) std::exit(1);
}
