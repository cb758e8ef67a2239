// Orvel — the frame loop: refreshing the screen, waits and the timer.
#pragma once

#include <cstdint>

namespace orvel {

// Run a frame now (libraries' per-frame work, cameras, flip).
void Sync();
// Run a frame, then handle messages and the media updates.
void SyncAndPump();
// Frames only on Sync (no presenting until the first Sync ends a scene).
void SetManualRefresh();
// Frames on every wait (the default), with a 1 ms sleep when idle.
void SetAutomaticRefresh();
// rate > 0: at most this many frames (interval 900 / rate ms); 0: no limit;
// rate < 0: frames closer than -rate ms apart are skipped.
void SetFrameRate(int rate);
void SetIdleSleep(int on);
// Bit n: camera n is drawn; bit 0 also enables the 2D phase.
void SetCameraMask(uint32_t mask);
void PresentBeforeCameras();
void PresentAfterCameras();
void DrawSpritesFirst();
void DrawSpritesLast();

void Wait(int milliseconds);
void Sleep(int milliseconds);
// Wait for a key press (a key held on entry must be released first).
void WaitKey();
// Wait for a mouse button press (a button held on entry must be released first).
void WaitMouse();
// Milliseconds of the engine's timer.
uint32_t Timer();

}  // namespace orvel
