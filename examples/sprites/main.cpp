// Sprites: a ball the arrow keys move over a row of spinning coins
// animated from a sheet of frames, drawn by priority (the ball passes in
// front of the low coins and behind the high ones), coins that light up
// while the ball touches them, and the ball mirrored and scaled.
//
// Keys: arrows move the ball, M mirrors it, S makes it bigger or back,
// Escape ends.

#include <orvel.hpp>

using namespace orvel;

// Show the frame. False once the window has been closed: from then on every
// wait returns at once, so a wait that took no time means the program should end.
bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

constexpr int kBallImage = 1, kCoinSheet = 2;
constexpr int kBall = 1, kFirstCoin = 10, kCoins = 8;

// A filled disc, one row at a time.
void Disc(int x, int y, int radius) {
    for (int dy = -radius; dy <= radius; ++dy) {
        const int half = static_cast<int>(Sqrt(static_cast<float>(radius * radius - dy * dy)));
        Box(x - half, y + dy, x + half + 1, y + dy + 1);
    }
}

// Paint the pictures on the screen and grab them; black is transparent.
void MakeImages() {
    ClearScreen(RGB(0, 0, 0));
    // The ball: a blue disc with a white highlight on its left.
    SetInk(RGB(40, 120, 255), 0);
    Disc(24, 24, 20);
    SetInk(RGB(230, 240, 255), 0);
    Box(12, 14, 20, 22);
    GrabImage(kBallImage, 0, 0, 48, 48);
    // Four frames of a coin turning: ellipses ever narrower.
    ClearScreen(RGB(0, 0, 0));
    for (int f = 0; f < 4; ++f) {
        SetInk(RGB(255, 200 - f * 30, 40), 0);
        const int half = 14 - f * 4;
        for (int r = half; r > 0; --r) Ellipse(f * 32 + 16, 16, r, 14);
    }
    GrabImage(kCoinSheet, 0, 0, 128, 32);
}

void AppMain() {
    SetWindowTitle("Sprites");
    SetFrameRate(60);
    MakeImages();

    for (int i = 0; i < kCoins; ++i) {
        const int coin = kFirstCoin + i;
        CreateAnimatedSprite(coin, kCoinSheet, 4, 1);
        Sprite(coin, 60.0f + i * 70.0f, 220.0f, kCoinSheet);
        ScaleSprite(coin, 150);
        // Even coins lie below the ball, odd coins above it.
        SetSpritePriority(coin, i % 2 == 0 ? 0 : 2);
    }
    float x = 40, y = 160;
    Sprite(kBall, x, y, kBallImage);
    SetSpritePriority(kBall, 1);
    int held = 0, size = 100;

    while (!EscapeKey()) {
        if (LeftKey()) x -= 3;
        if (RightKey()) x += 3;
        if (UpKey()) y -= 3;
        if (DownKey()) y += 3;
        Sprite(kBall, x, y, kBallImage);

        const int key = ScanCode();
        if (key != 0 && key != held) {
            if (KeyState(50)) MirrorSprite(kBall);   // 50: the M key
            if (KeyState(31)) {                      // 31: the S key
                size = size == 100 ? 200 : 100;
                ScaleSprite(kBall, size);
            }
        }
        held = key;

        // The coins spin, and show their full colour while the ball touches them.
        for (int i = 0; i < kCoins; ++i) {
            const int coin = kFirstCoin + i;
            PlaySprite(coin, 0, 3, 90 + i * 10);
            const int touched = SpriteCollision(kBall, coin);
            SetSpriteDiffuse(coin, 255, touched ? 255 : 190, touched ? 255 : 190);
        }

        ClearScreen(RGB(30, 30, 50));
        SetInk(RGB(60, 60, 90), 0);
        Box(0, 250, 640, 480);
        SetInk(RGB(255, 255, 255), 0);
        const int touching = SpriteCollision(kBall, 0);
        Text(10, 10, touching ? ("The ball touches sprite " + Str(touching)).c_str() : "The ball touches nothing");
        Text(10, 30, ("Ball at " + Str(static_cast<int>(SpriteX(kBall))) + ", " +
                      Str(static_cast<int>(SpriteY(kBall))) + (SpriteMirrored(kBall) ? ", mirrored" : "") +
                      ", " + Str(SpriteWidth(kBall)) + " pixels wide")
                         .c_str());
        Text(10, 455, "Arrows: move, M: mirror, S: size, Escape: end");
        if (!NextFrame()) break;
    }
}
