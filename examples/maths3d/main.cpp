// 3D maths: numbered vectors added, crossed, normalised and interpolated;
// matrices built (rotation, translation, look-at, perspective), multiplied
// and inverted, and points carried through them; all printed.
//
// Keys: Left and Right turn the rotation by 15 degrees and print again,
// Escape ends.

#include <cstdio>

#include <orvel.hpp>

using namespace orvel;

// Show the frame. False once the window has been closed: from then on every
// wait returns at once, so a wait that took no time means the program should end.
bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

// Vectors and matrices share one number space.
enum { A = 1, B, Sum, Cross, Unit, Half, Point, Moved, Back, Eye, At, Up, Row, Seen };
enum { Turn = 100, Shift, TurnThenShift, Inverse, View, Projection, ViewProjection };

std::string Vec(int v) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", GetXVector3(v), GetYVector3(v), GetZVector3(v));
    return text;
}

// A row vector times the matrix picks out a row: (1,0,0,0) M is row 1.
void PrintMatrix(const char* name, int m) {
    Print(name);
    for (int r = 0; r < 4; ++r) {
        MakeVector4(Row);
        SetVector4(Row, r == 0, r == 1, r == 2, r == 3);
        TransformVectorCoordinates4(Row, Row, m);
        char text[96];
        std::snprintf(text, sizeof text, "   [%8.3f %8.3f %8.3f %8.3f ]", GetXVector4(Row), GetYVector4(Row),
                      GetZVector4(Row), GetWVector4(Row));
        Print(text);
    }
}

void PrintAll(int degrees) {
    ClearPrintScreen();
    SetInk(RGB(150, 230, 255), 0);
    Print("Vectors");
    SetInk(RGB(235, 235, 235), 0);
    Print("a = " + Vec(A) + "   b = " + Vec(B));
    AddVector3(Sum, A, B);
    CrossProductVector3(Cross, A, B);
    NormalizeVector3(Unit, A);
    LinearInterpolationVector3(Half, A, B, 0.5f);
    Print("a + b = " + Vec(Sum) + "   a x b = " + Vec(Cross));
    Print("a . b = " + Str(DotProductVector3(A, B)) + "   |a| = " + Str(GetLengthVector3(A)));
    Print("a / |a| = " + Vec(Unit) + "   halfway = " + Vec(Half));
    PrintBlankLine();

    // Angles in the maths commands are radians.
    const float radians = degrees * 3.14159265f / 180.0f;
    RotateYMatrix(Turn, radians);
    TranslateMatrix(Shift, 5, 0, 0);
    MultiplyMatrix(TurnThenShift, Turn, Shift);   // turn first, then shift
    SetInk(RGB(150, 230, 255), 0);
    PrintMatrix(("Turn " + Str(degrees) + " degrees about y, then shift 5 along x").c_str(), TurnThenShift);
    SetInk(RGB(235, 235, 235), 0);
    TransformVectorCoordinates3(Moved, Point, TurnThenShift);
    const float determinant = InverseMatrix(Inverse, TurnThenShift);
    TransformVectorCoordinates3(Back, Moved, Inverse);
    Print("p = " + Vec(Point) + " goes to " + Vec(Moved) + "; the inverse");
    Print("(determinant " + Str(determinant) + ") brings it back to " + Vec(Back));
    PrintBlankLine();

    // A camera at the eye looking at the origin, and its perspective.
    BuildLookAtLHMatrix(View, Eye, At, Up);
    BuildPerspectiveFovLHMatrix(Projection, 3.14159265f / 3, 640.0f / 480.0f, 1, 100);
    MultiplyMatrix(ViewProjection, View, Projection);
    SetInk(RGB(150, 230, 255), 0);
    PrintMatrix("View times projection, eye at (0, 3, -10)", ViewProjection);
    SetInk(RGB(235, 235, 235), 0);
    TransformVectorCoordinates3(Seen, Moved, ViewProjection);
    Print("The moved point on the screen, -1 to 1 across and up: " + Vec(Seen));
    PrintBlankLine();
    Print("Left/Right: turn by 15 degrees, Escape: end");
}

void AppMain() {
    SetWindowTitle("3D maths");
    SetFrameRate(60);
    for (int v : {A, B, Sum, Cross, Unit, Half, Point, Moved, Back, Eye, At, Up, Seen}) MakeVector3(v);
    for (int m : {Turn, Shift, TurnThenShift, Inverse, View, Projection, ViewProjection}) MakeMatrix(m);
    SetVector3(A, 1, 2, 3);
    SetVector3(B, 4, 5, 6);
    SetVector3(Point, 1, 0, 0);
    SetVector3(Eye, 0, 3, -10);
    SetVector3(At, 0, 0, 0);
    SetVector3(Up, 0, 1, 0);

    int degrees = 90, held = 0;
    PrintAll(degrees);
    while (!EscapeKey()) {
        const int key = ScanCode();
        if (key != 0 && key != held && (LeftKey() || RightKey())) {
            degrees = static_cast<int>(WrapAngle(static_cast<float>(degrees + (RightKey() ? 15 : -15))));
            PrintAll(degrees);
        }
        held = key;
        if (!NextFrame()) break;
    }
}
