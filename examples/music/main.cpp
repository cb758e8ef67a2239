// Music: a short MIDI tune the program writes itself, and an Ogg piece from
// its media folder (media/chimes.ogg, a few seconds of chimes made for this
// example); played, looped, paused and resumed, with volume and speed.
//
// Keys: 1 plays the MIDI tune, 2 the Ogg chimes, L loops the current piece,
// P pauses or resumes it, S stops it, Up and Down change its volume, Left
// and Right its speed, Escape ends.

#include <cstdint>
#include <vector>

#include <orvel.hpp>

using namespace orvel;

// Show the frame. False once the window has been closed: from then on every
// wait returns at once, so a wait that took no time means the program should end.
bool NextFrame() {
    const uint32_t before = Timer();
    Wait(1);
    return Timer() != before;
}

constexpr int kTune = 1, kChimes = 2;

// A one-track MIDI file: a tempo, a piano, and a little tune in quarter notes.
void WriteTune(const char* fileName) {
    const int notes[] = {60, 62, 64, 60, 60, 62, 64, 60, 64, 65, 67, 67, 64, 65, 67, 67};
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // 120 beats a minute
                                  0x00, 0xC0, 0x00};                          // piano on channel 1
    for (int note : notes) {
        const uint8_t key = static_cast<uint8_t>(note);
        track.insert(track.end(), {0x00, 0x90, key, 96});   // note on now
        track.insert(track.end(), {0x60, 0x80, key, 0});    // note off 96 ticks (a beat) later
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});    // end of track
    const uint32_t length = static_cast<uint32_t>(track.size());
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,   // format 0, 96 ticks a beat
                                 'M', 'T', 'r', 'k', static_cast<uint8_t>(length >> 24),
                                 static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length)};
    file.insert(file.end(), track.begin(), track.end());

    if (FileExist(fileName)) DeleteFile(fileName);   // OpenToWrite makes new files only
    OpenToWrite(1, fileName);
    for (uint8_t byte : file) WriteByte(1, byte);
    CloseFile(1);
}

std::string State(int music) {
    if (MusicPaused(music)) return "paused";
    if (MusicPlaying(music)) return MusicLooping(music) ? "looping" : "playing";
    return "stopped";
}

void AppMain() {
    SetWindowTitle("Music");
    SetFrameRate(60);
    WriteTune("tune.mid");
    LoadMusic("tune.mid", kTune);
    LoadMusic("chimes.ogg", kChimes);

    int current = kTune, held = 0;
    while (!EscapeKey()) {
        const int key = ScanCode();
        if (key != 0 && key != held) {
            // Scan codes: 2 the 1 key, 3 the 2 key, 38 L, 25 P, 31 S.
            if (KeyState(2) || KeyState(3)) {
                StopMusic(current);
                current = KeyState(2) ? kTune : kChimes;
                StopMusic(current);   // a piece that played to its end starts again after a stop
                PlayMusic(current);
            }
            if (KeyState(38)) LoopMusic(current);
            if (KeyState(25)) {
                if (MusicPaused(current)) ResumeMusic(current);
                else PauseMusic(current);
            }
            if (KeyState(31)) StopMusic(current);
            if (UpKey() && MusicVolume(current) < 100) SetMusicVolume(current, MusicVolume(current) + 10);
            if (DownKey() && MusicVolume(current) > 0) SetMusicVolume(current, MusicVolume(current) - 10);
            if (RightKey() && MusicSpeed(current) < 200) SetMusicSpeed(current, MusicSpeed(current) + 25);
            if (LeftKey() && MusicSpeed(current) > 25) SetMusicSpeed(current, MusicSpeed(current) - 25);
        }
        held = key;

        ClearScreen(RGB(30, 20, 40));
        const char* names[] = {"", "MIDI tune (tune.mid)", "Ogg chimes (chimes.ogg)"};
        for (int music = kTune; music <= kChimes; ++music) {
            const int y = 40 + (music - 1) * 90;
            SetInk(music == current ? RGB(90, 60, 140) : RGB(50, 40, 60), 0);
            Box(20, y, 620, y + 70);
            SetInk(RGB(255, 255, 255), 0);
            Text(35, y + 10, (Str(music) + ": " + names[music] + " - " + State(music)).c_str());
            Text(35, y + 35, ("volume " + Str(MusicVolume(music)) + "   speed " + Str(MusicSpeed(music)) + "%")
                                 .c_str());
            // A bar that bounces while the piece plays.
            if (MusicPlaying(music) && !MusicPaused(music)) {
                SetInk(RGB(255, 200, 80), 0);
                const int h = static_cast<int>(Timer() / 100 % 5) * 10 + 10;
                Box(560, y + 60 - h, 590, y + 60);
            }
        }
        SetInk(RGB(200, 200, 200), 0);
        Text(20, 420, "1: MIDI, 2: Ogg, L: loop, P: pause/resume, S: stop,");
        Text(20, 440, "Up/Down: volume, Left/Right: speed, Escape: end");
        if (!NextFrame()) break;
    }
    DeleteMusic(kChimes);
    DeleteMusic(kTune);
    DeleteFile("tune.mid");
}
