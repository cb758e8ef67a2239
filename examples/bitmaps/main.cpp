// Bitmaps: a picture drawn off-screen into bitmap 1 and kept as the
// original; bitmap 2 a working copy that is faded, blurred and mirrored, and
// copied to the screen beside the original.
//
// Keys: F fades the copy, B blurs it, M mirrors it, R restores it from the
// original, Escape ends.

#include <orvel.hpp>

using namespace orvel;

// Show the frame. False once the window has been closed: from then on every
// wait returns at once, so a wait that took no time means the program should end.
bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

constexpr int kOriginal = 1, kCopy = 2, kOriginalImage = 1;

// Concentric rings and a grid, drawn into whatever bitmap is current.
void DrawPicture() {
    ClearScreen(RGB(10, 10, 30));
    for (int r = 110; r > 0; r -= 10) {
        SetInk(RGB(255 - r * 2, 80 + r, r * 2), 0);
        for (int w = 0; w < 5; ++w) Circle(150, 120, r - w);
    }
    SetInk(RGB(255, 255, 255), 0);
    for (int x = 0; x < 300; x += 30) Line(x, 0, x, 240);
    Text(10, 10, "Drawn off-screen");
    SetInk(RGB(255, 60, 60), 0);
    Box(230, 190, 290, 230);   // a mark at the bottom right, to see the mirror
}

void AppMain() {
    SetWindowTitle("Bitmaps");
    SetFrameRate(60);

    CreateBitmap(kOriginal, 300, 240);
    CreateBitmap(kCopy, 300, 240);
    SetCurrentBitmap(kOriginal);   // drawing now goes to bitmap 1
    DrawPicture();
    GrabImage(kOriginalImage, 0, 0, 300, 240, 2);   // to paste the original on the screen
    CopyBitmap(kOriginal, kCopy);
    SetCurrentBitmap(0);   // back to the screen

    std::string done = "copied";
    int held = 0;
    while (!EscapeKey()) {
        const int key = ScanCode();
        if (key != 0 && key != held) {
            // Scan codes: 33 F, 48 B, 50 M, 19 R.
            if (KeyState(33)) { FadeBitmap(kCopy, 70); done += ", faded"; }
            if (KeyState(48)) { BlurBitmap(kCopy, 3); done += ", blurred"; }
            if (KeyState(50)) { MirrorBitmap(kCopy); done += ", mirrored"; }
            if (KeyState(19)) { CopyBitmap(kOriginal, kCopy); done = "copied"; }
        }
        held = key;

        ClearScreen(RGB(40, 40, 40));
        CopyBitmap(kCopy, 0);   // the working copy at the top-left of the screen
        PasteImage(kOriginalImage, 330, 0);
        SetInk(RGB(255, 255, 255), 0);
        Text(10, 250, "The copy (bitmap 2)");
        Text(340, 250, "The original (bitmap 1)");
        Text(10, 290, ("Done to the copy: " + done).c_str());
        Text(10, 310, ("Bitmap 2 is " + Str(BitmapWidth(kCopy)) + " x " + Str(BitmapHeight(kCopy)) + " x " +
                       Str(BitmapDepth(kCopy)) + "; mirrored " + Str(BitmapMirrored(kCopy)) + ", faded " +
                       Str(BitmapFaded(kCopy)))
                          .c_str());
        Text(10, 455, "F: fade, B: blur, M: mirror, R: restore, Escape: end");
        if (!NextFrame()) break;
    }
    DeleteBitmap(kCopy);
    DeleteBitmap(kOriginal);
}
