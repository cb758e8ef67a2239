// Net sprites: two or more copies of this program play together. Each one
// looks for a session on the local network and joins the first it finds,
// or hosts one when there is none. Every player moves a ball of its own and
// sends where it is; the others' balls are drawn where their messages say,
// with their names, and vanish when they leave. When the host leaves,
// another player takes over the session.
//
// Run it twice, in two terminals or on two machines of one network, each
// with a player name: netsprites Ada, netsprites Bo. Who joined and left is
// also written to the terminal.
//
// Keys: arrows move your ball, Escape ends.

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

constexpr int kOwnImage = 1, kOtherImage = 2;
constexpr int kMaxPlayers = 8;
// A position travels as one integer: x * kPack + y.
constexpr int kPack = 1000;

struct Player {
    bool here = false;
    int x = 0, y = 0;
    std::string name = "?";
};
Player players[256];   // by player number; each one's sprite has the same number

// A filled disc, one row at a time.
void Disc(int x, int y, int radius) {
    for (int dy = -radius; dy <= radius; ++dy) {
        const int half = static_cast<int>(Sqrt(static_cast<float>(radius * radius - dy * dy)));
        Box(x - half, y + dy, x + half + 1, y + dy + 1);
    }
}

// A ball with a light spot, grabbed as an image; black is transparent.
void MakeBall(int image, uint32_t colour) {
    ClearScreen(RGB(0, 0, 0));
    SetInk(colour, 0);
    Disc(20, 20, 18);
    SetInk(RGB(255, 255, 255), 0);
    Disc(13, 13, 4);
    GrabImage(image, 0, 0, 40, 40);
}

void Log(const std::string& line) {
    std::printf("netsprites: %s\n", line.c_str());
    std::fflush(stdout);
}

void AppMain() {
    SetWindowTitle("Net sprites");
    SetFrameRate(60);
    MakeBall(kOwnImage, RGB(60, 140, 255));
    MakeBall(kOtherImage, RGB(255, 150, 40));
    const std::string myName = CommandLine().empty() ? "Player" : CommandLine();

    // Join the first session found, else host one. Two copies started at the
    // same moment may both try to host; the one that cannot joins next time.
    int me = 0;
    for (int attempt = 0; attempt < 5 && me == 0; ++attempt) {
        me = DefaultNetGame("Net sprites", myName, kMaxPlayers, 1);
        if (me == 0) Wait(300);
    }
    if (me == 0) {
        Log("no session could be joined or hosted");
        return;
    }
    int x = 80 + 110 * ((me - 1) % 5), y = 240;
    // Value D of the player list marks the host's player.
    bool hosting = false;
    PerformChecklistForNetPlayers();
    for (int i = 1; i <= ChecklistQuantity(); ++i)
        if (ChecklistValueA(i) == me) hosting = ChecklistValueD(i) == 1;
    Log(std::string(hosting ? "hosting" : "joined") + " as player " + Str(me) + " (" + myName + ") at " + Str(x) +
        "," + Str(y));
    bool tellEveryone = true;

    while (!EscapeKey()) {
        const int oldX = x, oldY = y;
        if (LeftKey()) x -= 3;
        if (RightKey()) x += 3;
        if (UpKey()) y -= 3;
        if (DownKey()) y += 3;
        x = x < 0 ? 0 : x > 600 ? 600 : x;
        y = y < 40 ? 40 : y > 420 ? 420 : y;
        // Guaranteed, but only when it changed or someone new must learn it.
        if (tellEveryone) SendNetMessageString(0, myName, 1);
        if (tellEveryone || x != oldX || y != oldY) SendNetMessageInteger(0, x * kPack + y, 1);
        tellEveryone = false;
        Sprite(me, static_cast<float>(x), static_cast<float>(y), kOwnImage);

        for (int n = NetPlayerCreated(); n != 0; n = NetPlayerCreated()) {
            Log("player " + Str(n) + " joined");
            tellEveryone = true;
        }
        // A string is a player's name, an integer where its ball is.
        for (GetNetMessage(); NetMessageExists(); GetNetMessage()) {
            const int from = NetMessagePlayerFrom();
            Player& p = players[from];
            if (from == me) continue;
            if (NetMessageType() == 3) {
                p.name = NetMessageString();
                Log("player " + Str(from) + " is " + p.name);
            } else if (NetMessageType() == 1) {
                p.here = true;
                p.x = NetMessageInteger() / kPack;
                p.y = NetMessageInteger() % kPack;
                Sprite(from, static_cast<float>(p.x), static_cast<float>(p.y), kOtherImage);
            }
        }
        for (int n = NetPlayerDestroyed(); n != 0; n = NetPlayerDestroyed()) {
            Log("player " + Str(n) + " (" + players[n].name + ") left, last seen at " + Str(players[n].x) + "," +
                Str(players[n].y));
            players[n] = Player{};
            if (SpriteExist(n)) DeleteSprite(n);
        }
        if (NetGameNowHosting()) Log("the host left; this program hosts the session now");
        if (NetSessionLost()) Log("the session was lost");

        ClearScreen(RGB(20, 40, 30));
        SetInk(RGB(230, 230, 230), 0);
        int others = 0;
        for (int n = 1; n < 256; ++n) {
            if (!players[n].here) continue;
            ++others;
            CenterText(players[n].x + 20, players[n].y - 18, players[n].name);
        }
        CenterText(x + 20, y - 18, myName + " (you)");
        Text(10, 10, "You are player " + Str(me) + (NetSessionExists() ? "" : ", alone: the session ended") +
                         "; " + Str(others) + (others == 1 ? " other player" : " other players"));
        Text(10, 455, "Arrows: move your ball, Escape: end");
        if (!NextFrame()) break;
    }
    Log("left at " + Str(x) + "," + Str(y));
    FreeNetGame();
}
