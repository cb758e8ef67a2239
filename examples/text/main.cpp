// Text and fonts: faces, sizes and styles, opaque and transparent text,
// centred text, and measuring a line to draw a box around it.
//
// Keys: Up and Down change the size of the sample line, Space picks the
// next face, Escape ends.

#include <orvel.hpp>

using namespace orvel;

// Show the frame. False once the window has been closed: from then on every
// wait returns at once, so a wait that took no time means the program should end.
bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

const char* const kFaces[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};

void Draw(int face, int size) {
    ClearScreen(RGB(250, 246, 236));

    // The four styles of one face.
    SetTextFont(kFaces[face]);
    SetTextSize(22);
    SetInk(RGB(30, 30, 30), 0);
    SetTextPlain();
    Text(20, 10, "Plain text");
    SetTextItalic();
    Text(330, 10, "Italic text");
    SetTextBold();
    Text(20, 45, "Bold text");
    SetTextBoldItalic();
    Text(330, 45, "Bold italic");
    SetTextPlain();

    // Opaque text paints the background ink behind the letters.
    SetInk(RGB(255, 255, 255), RGB(40, 90, 170));
    SetTextOpaque();
    Text(20, 90, " Opaque: white on blue ");
    SetTextTransparent();
    SetInk(RGB(170, 40, 40), 0);
    Text(330, 90, "Transparent: red on paper");

    // The sample line at the chosen size, with a box measured to fit it.
    const char* sample = "The quick brown fox";
    SetTextSize(size);
    const int width = TextWidth(sample), height = TextHeight(sample);
    const int left = (640 - width) / 2, top = 150;
    SetInk(RGB(255, 225, 120), 0);
    Box(left - 6, top - 4, left + width + 6, top + height + 4);
    SetInk(RGB(20, 20, 20), 0);
    Text(left, top, sample);

    // What was measured and what is set, centred under it.
    SetTextSize(16);
    SetInk(RGB(60, 60, 60), 0);
    CenterText(320, 310, (TextFont() + ", size " + Str(TextSize()) + "; the sample line measures " +
                          Str(width) + " x " + Str(height) + " pixels")
                             .c_str());
    // A line feed starts a new line under the same x.
    Text(20, 360, "Text keeps to its x on each new line:\nthis one,\nand this one.");

    ListFonts();
    CenterText(320, 440, (Str(ChecklistQuantity()) + " font families are installed. "
                          "Up/Down: size, Space: face, Escape: end").c_str());
}

void AppMain() {
    SetWindowTitle("Text and fonts");
    SetFrameRate(60);
    int face = 0, size = 40, held = 0;
    Draw(face, size);
    while (!EscapeKey()) {
        const int key = ScanCode();
        if (key != 0 && key != held) {
            if (UpKey() && size < 100) size += 10;
            if (DownKey() && size > 10) size -= 10;
            if (SpaceKey()) face = (face + 1) % 3;
            Draw(face, size);
        }
        held = key;
        if (!NextFrame()) break;
    }
}
