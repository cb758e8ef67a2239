// Images: a face painted on the screen, grabbed into an image and saved as
// a file; loaded back with a colour key so that its magenta background
// turns transparent; pasted around the screen; one pixel read back; and
// the whole screen grabbed and saved again.
//
// Keys: Space pastes another face at a random place, G grabs the screen
// and saves it as screen.png in the current folder, Escape ends.

#include <orvel.hpp>

using namespace orvel;

// Show the frame. False once the window has been closed: from then on every
// wait returns at once, so a wait that took no time means the program should end.
bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

constexpr int kPainted = 1, kFace = 2, kScreen = 3;

// A filled disc, one row at a time.
void Disc(int x, int y, int radius) {
    for (int dy = -radius; dy <= radius; ++dy) {
        const int half = static_cast<int>(Sqrt(static_cast<float>(radius * radius - dy * dy)));
        Box(x - half, y + dy, x + half + 1, y + dy + 1);
    }
}

// A smiling face on a magenta square, 64 x 64, at the top-left corner.
void PaintFace() {
    ClearScreen(RGB(255, 0, 255));
    SetInk(RGB(255, 210, 40), 0);
    Disc(32, 32, 30);
    SetInk(RGB(40, 30, 20), 0);
    Box(20, 20, 26, 28);
    Box(38, 20, 44, 28);
    for (int x = 18; x <= 46; ++x) Box(x, 46 - (x - 32) * (x - 32) / 30, x + 1, 49 - (x - 32) * (x - 32) / 30);
}

void Background() {
    for (int y = 0; y < 480; y += 40)
        for (int x = 0; x < 640; x += 40) {
            SetInk(((x + y) / 40) % 2 ? RGB(60, 110, 60) : RGB(80, 140, 80), 0);
            Box(x, y, x + 40, y + 40);
        }
}

void AppMain() {
    SetWindowTitle("Images");
    SetFrameRate(60);

    // Paint, grab and save. A .bmp keeps no transparency of its own.
    PaintFace();
    GrabImage(kPainted, 0, 0, 64, 64, 2);   // 2: grab without a colour key
    SaveImageFile("face.bmp", kPainted);

    // Load it back: texels of exactly the colour key become transparent.
    SetImageColourKey(255, 0, 255);
    LoadImageFile("face.bmp", kFace);
    int red = 0, green = 0, blue = 0;
    LockImagePixels(kFace);   // pixels are read and written between a lock and an unlock
    ReadImagePixel(kFace, 32, 32, red, green, blue);
    UnlockImagePixels(kFace);

    Background();
    SetInk(RGB(255, 255, 255), 0);
    Text(10, 10, ("Loaded " + ImageFileName(kFace) + "; its centre pixel is " + Str(red) + ", " + Str(green) +
                  ", " + Str(blue))
                     .c_str());
    PasteImage(kPainted, 40, 60);      // as painted: magenta square
    PasteImage(kFace, 140, 60, 1);     // colour-keyed: just the face
    Text(40, 130, "painted          keyed");
    Text(10, 455, "Space: paste a face, G: save the screen as screen.png, Escape: end");

    Randomize(7);
    int held = 0;
    while (!EscapeKey()) {
        const int key = ScanCode();
        if (key != 0 && key != held) {
            if (SpaceKey()) PasteImage(kFace, 20 + Random(560), 160 + Random(260), 1);
            if (KeyState(34)) {   // 34: the G key
                GrabImage(kScreen, 0, 0, 640, 480, 2);
                SetInk(RGB(255, 255, 255), 0);
                Text(400, 130, SaveImageFile("screen.png", kScreen) ? "Saved screen.png" : "Could not save");
            }
        }
        held = key;
        if (!NextFrame()) break;
    }
    DeleteFile("face.bmp");
}
