// Sounds: a short tone made in memory as a wave file and loaded by name;
// played once, looped, with its volume, pan and speed; and a 3D copy that
// circles a listener in the middle of the screen, heard from where it is.
//
// Keys: Space plays the tone, L loops it or stops the loop, Left and Right
// pan, Up and Down change the volume, S plays it higher or back, 3 starts
// or stops the circling 3D sound, Escape ends.

#include <cmath>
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

constexpr int kTone = 1, kCircling = 2;

// A mono 16-bit wave file: a 440 Hz tone of a fifth of a second that fades out.
std::vector<uint8_t> MakeToneWave() {
    const int rate = 22050, samples = rate / 5;
    std::vector<uint8_t> w;
    auto put = [&](uint32_t value, int bytes) {   // little-endian
        for (int i = 0; i < bytes; ++i) w.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto tag = [&](const char* t) {   // four letters
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    put(36 + samples * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);                // size of the format
    put(1, 2);                 // PCM
    put(1, 2);                 // one channel
    put(rate, 4);              // samples per second
    put(rate * 2, 4);          // bytes per second
    put(2, 2);                 // bytes per sample
    put(16, 2);                // bits per sample
    tag("data");
    put(samples * 2, 4);
    for (int i = 0; i < samples; ++i) {
        const double fade = 1.0 - static_cast<double>(i) / samples;
        const double value = 12000 * fade * std::sin(2 * 3.14159265 * 440 * i / rate);
        put(static_cast<uint16_t>(static_cast<int16_t>(value)), 2);
    }
    return w;
}

void AppMain() {
    SetWindowTitle("Sounds");
    SetFrameRate(60);

    // The wave stays in memory while it is registered under its name.
    static const std::vector<uint8_t> wave = MakeToneWave();
    RegisterWaveResource("tone.wav", wave.data(), wave.size());
    LoadSound("tone.wav", kTone);
    Load3DSound("tone.wav", kCircling);
    PositionListener(0, 0, 0);

    int volume = 100, pan = 0, held = 0;
    bool circling = false;
    float angle = 0;
    while (!EscapeKey()) {
        const int key = ScanCode();
        if (key != 0 && key != held) {
            if (SpaceKey()) PlaySound(kTone);
            if (KeyState(38)) {   // 38: the L key
                if (SoundLooping(kTone)) StopSound(kTone);
                else LoopSound(kTone);
            }
            if (LeftKey() && pan > -10000) pan -= 2000;
            if (RightKey() && pan < 10000) pan += 2000;
            if (UpKey() && volume < 100) volume += 10;
            if (DownKey() && volume > 0) volume -= 10;
            SetSoundPan(kTone, pan);
            SetSoundVolume(kTone, volume);
            if (KeyState(31)) SetSoundSpeed(kTone, SoundSpeed(kTone) == 22050 ? 33075 : 22050);   // 31: S
            if (KeyState(4)) {   // 4: the 3 key
                circling = !circling;
                if (circling) LoopSound(kCircling);
                else StopSound(kCircling);
            }
        }
        held = key;

        // The 3D sound goes round the listener, 1000 units out.
        if (circling) angle = WrapAngle(angle + 2);
        const float sx = Sin(angle) * 1000, sz = Cos(angle) * 1000;
        PositionSound(kCircling, sx, 0, sz);

        ClearScreen(RGB(20, 20, 30));
        SetInk(RGB(60, 60, 80), 0);
        Circle(320, 260, 150);
        SetInk(RGB(255, 255, 255), 0);
        Box(314, 254, 327, 267);   // the listener, facing up the screen
        Line(320, 254, 320, 238);
        const int px = 320 + static_cast<int>(sx * 0.15f), py = 260 - static_cast<int>(sz * 0.15f);
        SetInk(circling ? RGB(255, 180, 40) : RGB(110, 90, 60), 0);
        Circle(px, py, 10);
        Circle(px, py, 6);

        SetInk(RGB(220, 220, 220), 0);
        Text(10, 10, ("Tone: " + std::string(SoundPlaying(kTone) ? "playing" : "quiet") +
                      (SoundLooping(kTone) ? ", looping" : "") + "   volume " + Str(SoundVolume(kTone)) +
                      "   pan " + Str(SoundPan(kTone)) + "   speed " + Str(SoundSpeed(kTone)) + " Hz")
                         .c_str());
        Text(10, 30, ("3D sound at " + Str(static_cast<int>(SoundPositionX(kCircling))) + ", " +
                      Str(static_cast<int>(SoundPositionZ(kCircling))) +
                      (circling ? " going round" : " resting"))
                         .c_str());
        Text(10, 440, "Space: play, L: loop, Left/Right: pan, Up/Down: volume, S: speed,");
        Text(10, 458, "3: the 3D sound circles the listener, Escape: end");
        if (!NextFrame()) break;
    }
    DeleteSound(kCircling);
    DeleteSound(kTone);
    UnregisterWaveResource("tone.wav");
}
