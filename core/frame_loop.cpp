// Orvel core — the message pump, the frame routine and the waits.
//
// Drawing commands draw into the back buffer inside a scene that stays open;
// the screen changes only when the frame routine flips. Every wait of the
// engine runs the message-and-update step, which runs a frame while
// automatic refresh is on.

#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "platform/window/window.hpp"

#include <orvel/frame.hpp>

namespace orvel::core {

namespace {

// End the scene, present when due, begin the next scene.
void Flip() {
    // The first flip after ResetFrameState only begins a scene. Later flips end the open one,
    // present it only while presentDue is set, and begin the next. SetManualRefresh clears
    // presentDue and Sync sets it again after its frame.
    if (gCore.sceneBegun) {
        display::EndScene();
        if (gCore.presentDue) display::PresentScreen();
    }
    gCore.sceneBegun = true;
    display::BeginScene();
}

void Call(void (*f)()) {
    if (f) f();
}

void UpdateOf(Library lib) {
    const LibraryEntries* e = gTable.slots[lib];
    if (e && e->Update) e->Update();
}

}  // namespace

// These match the CoreState defaults. Clearing sceneBegun makes the next Flip begin a scene
// without ending or presenting one.
void ResetFrameState() {
    gCore.autoRefresh = true;
    gCore.presentDue = true;
    gCore.presentFirst = true;
    gCore.spritesFirst = false;
    gCore.idleSleep = false;
    gCore.syncMask = 0xFFFFFFFF;
    gCore.frameInterval = 0;
    gCore.frameSkipInterval = 0;
    gCore.lastFrameTime = 0;
    gCore.sceneBegun = false;
}

int Pump() {
    // Once a quit message has been seen, every later call returns 1 without polling again.
    if (gCore.quit) return 1;
    platform::ActiveBackend().PollEvents();
    platform::RunInputScript();
    platform::Message m;
    while (platform::PeekMessage(m)) {
        // WM_QUIT stops the drain at once, leaving any later messages in the queue.
        if (m.message == platform::WM_QUIT) {
            gCore.quit = true;
            return 1;
        }
        WindowProcedure(m);
    }
    if (gCore.idleSleep) platform::SleepMilliseconds(1);
    return 0;
}

void MediaUpdates() {
    UpdateOf(kMusic);
    UpdateOf(kSounds);
    UpdateOf(kAnimation);
}

int MessageAndUpdate() {
    int result = Pump();
    MediaUpdates();
    // The pump's quit result is returned only after the media libraries have updated and, with
    // automatic refresh on, a frame has run.
    if (gCore.displayReady && gCore.autoRefresh) FrameRoutine();
    return result;
}

void FrameRoutine() {
    const FrameEntries& f = gTable.frame;
    uint32_t now = platform::Ticks();
    // A negative frame rate sets the skip interval. After SetFrameRate(-20), a call within 20 ms
    // of the last frame returns at once, without even the input update.
    if (gCore.frameSkipInterval > 0 && now - gCore.lastFrameTime < gCore.frameSkipInterval) return;
    // With an interval, e.g. 15 ms from SetFrameRate(60), the loop pumps messages until that long
    // has passed since the last frame, and a quit abandons the frame. Without one, the media
    // libraries update here instead.
    if (gCore.frameInterval > 0) {
        while (platform::Ticks() - gCore.lastFrameTime < gCore.frameInterval) {
            if (Pump()) return;
            // Give the time back rather than spin while more than 1 ms is left.
            if (gCore.frameInterval - (platform::Ticks() - gCore.lastFrameTime) > 1) platform::SleepMilliseconds(1);
        }
    } else {
        MediaUpdates();
    }
    UpdateOf(kInput);
    // The time is stored before the frameEnabled check, so frames run before start-up shows the
    // window still count for both intervals.
    gCore.lastFrameTime = platform::Ticks();
    if (!gCore.frameEnabled) return;

    const uint32_t mask = gCore.syncMask;
    // Bit 0 of the mask covers the 2D part. With presentFirst the flip comes before the cameras
    // draw, and spritesFirst moves sprite drawing after that early flip.
    if (mask & 1) {
        Call(f.worldFrameUpdate);
        Call(f.objectsAnimationUpdate);
        Call(f.spritesSaveBack);
        if (!gCore.spritesFirst) Call(f.spritesDraw);
        if (gCore.presentFirst) {
            Flip();
            Call(f.spritesRestoreBack);
        }
        if (gCore.spritesFirst) Call(f.spritesDraw);
    }
    // All three camera entries must be present. camerasStartScene gets 1 (skip the clear) when bit
    // 0 is off.
    if (gTable.cameraLibraryPresent && f.camerasStartScene && f.camerasCurrent && f.camerasFinishScene) {
        gCoreData.frameStatisticsA = gCoreData.frameStatisticsB = 0;
        f.camerasStartScene((mask & 1) ? 0 : 1);
        for (;;) {
            int c = f.camerasCurrent();
            int n = c + 1;
            bool draw;
            int drawNext;
            // Camera c is drawn when mask bit c is set; camera 0 uses bit 0, negative cameras are
            // never drawn, and cameras from 32 up always are. For cameras 0 to 30, drawNext passes
            // bit c + 1. With mask 0b1011, camera 2 is skipped and drawNext is 1.
            if (n > 32) {
                draw = true;
                drawNext = 1;
            } else {
                int bit = n <= 1 ? 0 : c;
                draw = n > 0 && ((mask >> (bit & 31)) & 1);
                drawNext = static_cast<int>((mask >> (n & 31)) & 1);
            }
            if (draw) {
                // The pass counter lives in the shared record, so the libraries can see which pass
                // is being drawn.
                for (gCoreData.passCounter = 0; gCoreData.passCounter < gCoreData.passCount; ++gCoreData.passCounter) {
                    Call(f.objectsStencilStart);
                    Call(f.worldDraw);
                    Call(f.camerasPerPass);
                    Call(f.terrainPass1);
                    Call(f.objectsDraw);
                    Call(f.particlesPass);
                    Call(f.objectsDrawSorted);
                    Call(f.objectsStencilEnd);
                    Call(f.terrainPass2);
                    Call(f.objectsDrawLate);
                }
            }
            if (f.camerasFinishScene(drawNext) != 0) break;
        }
    }
    // With bit 0 clear there is no flip here either, so nothing is presented and the post-frame
    // entries are skipped.
    if (!(mask & 1)) return;
    if (!gCore.presentFirst) {
        Flip();
        Call(f.spritesRestoreBack);
    }
    Call(f.worldPostFrame);
    Call(f.objectsPostFrame);
}

}  // namespace orvel::core

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

using core::gCore;
using core::gCoreData;

// Runs a frame whether or not automatic refresh is on. Setting presentDue afterwards makes a
// manual-refresh program's next flip present.
void Sync() {
    if (gCore.displayReady) core::FrameRoutine();
    gCore.presentDue = true;
}

void SyncAndPump() {
    if (gCore.displayReady) core::FrameRoutine();
    core::Pump();
    core::MediaUpdates();
    gCore.presentDue = true;
}

void SetManualRefresh() {
    gCore.autoRefresh = false;
    gCore.idleSleep = false;
    gCore.presentDue = false;
}

void SetAutomaticRefresh() {
    gCore.autoRefresh = true;
    gCore.idleSleep = true;
    gCore.presentDue = true;
}

// The interval is 900 / rate in whole milliseconds: 60 gives 15, and any rate above 900 gives 0,
// meaning no wait.
void SetFrameRate(int rate) {
    if (rate > 0) {
        gCore.frameInterval = static_cast<uint32_t>(900 / rate);
        gCore.frameSkipInterval = 0;
    } else if (rate == 0) {
        gCore.frameInterval = gCore.frameSkipInterval = 0;
    } else {
        gCore.frameInterval = 0;
        gCore.frameSkipInterval = static_cast<uint32_t>(-static_cast<int64_t>(rate));
    }
}

void SetIdleSleep(int on) { gCore.idleSleep = on == 1; }
void SetCameraMask(uint32_t mask) { gCore.syncMask = mask; }
void PresentBeforeCameras() { gCore.presentFirst = true; }
void PresentAfterCameras() { gCore.presentFirst = false; }
void DrawSpritesFirst() { gCore.spritesFirst = true; }
void DrawSpritesLast() { gCore.spritesFirst = false; }

uint32_t Timer() { return platform::Ticks(); }

void Wait(int milliseconds) {
    const uint32_t end = Timer() + static_cast<uint32_t>(milliseconds);
    // The signed difference keeps the comparison right when Ticks wraps, and Wait(0) still runs
    // one step.
    while (static_cast<int32_t>(Timer() - end) <= 0) {
        if (core::MessageAndUpdate()) return;
    }
}

void Sleep(int milliseconds) { Wait(milliseconds); }

// A key held when the wait starts must be let go first; after that any press
// ends the wait, even one released again before the next check.
void WaitKey() {
    while (gCore.keyCode != 0)
        if (core::MessageAndUpdate()) return;
    const uint32_t presses = gCore.keyPresses;
    while (gCore.keyCode == 0 && gCore.keyPresses == presses)
        if (core::MessageAndUpdate()) return;
}

// Works like WaitKey, but on mouseButtons and mousePresses: buttons held at the start must be
// released first, and a quit ends either loop.
void WaitMouse() {
    while (gCoreData.mouseButtons != 0)
        if (core::MessageAndUpdate()) return;
    const uint32_t presses = gCore.mousePresses;
    while (gCoreData.mouseButtons == 0 && gCore.mousePresses == presses)
        if (core::MessageAndUpdate()) return;
}

}  // namespace orvel
