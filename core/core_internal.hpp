// Orvel core — state private to the core (start-up, window procedure, frame
// loop) and the library table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/core.hpp"
#include "core/core_data.hpp"
#include "platform/window/window.hpp"

namespace orvel::core {

// Library groups, in the order of the constructed flags.
enum Library : int {
    kDisplay, kText, kBasic2D, kSprites, kImages, kInput, kSystem, kFiles, kFtp,
    kMemblocks, kBitmaps, kAnimation, kMultiplayer, kObjects, kCameras, kTerrain,
    kLights, kWorld, kParticles, kMaths3D, kSounds, kMusic,
    kLibraryGroups
};
static_assert(kLibraryGroups == kLibraryCount);

// Entries the frame routine calls beyond the standard ones. Each slot may be
// empty; every call tests it first.
struct FrameEntries {
    // sprites
    void (*spritesSaveBack)();
    void (*spritesDraw)();
    void (*spritesRestoreBack)();
    // world and 3D objects
    void (*worldFrameUpdate)();
    void (*objectsAnimationUpdate)();
    void (*objectsStencilStart)();
    void (*worldDraw)();
    void (*objectsDraw)();
    void (*objectsDrawSorted)();
    void (*objectsStencilEnd)();
    void (*objectsDrawLate)();
    void (*worldPostFrame)();
    void (*objectsPostFrame)();
    // cameras
    void (*camerasStartScene)(int skipClear);
    int (*camerasCurrent)();
    void (*camerasPerPass)();
    int (*camerasFinishScene)(int drawNext);
    // terrain, particles
    void (*terrainPass1)();
    void (*terrainPass2)();
    void (*particlesPass)();
    // images: hook receiving the sprites module, image settings
    void (*imagesHook)(void* spritesModule);
    void (*imagesSettings)(int a, int b, int c);
};

struct LibraryTable {
    const LibraryEntries* slots[kLibraryGroups];  // null: library not built
    FrameEntries frame;
    bool cameraLibraryPresent;
};

// Core state of start-up, the window procedure and the frame loop.
struct CoreState {
    ErrorRecord errorRecord{};            // owned by the engine start routine
    ErrorRecord* coreErrorCopy{};         // handed to every SetErrorHandler
    ErrorRecord* sharedErrorRecord{};     // read by the set-error routine

    // start-up and window
    bool displayReady{};                // display constructed and device set up
    bool frameEnabled{};                  // start-up has shown the window
    bool quit{};                          // quit message seen
    bool closing{};                       // close, destroy or Escape seen
    uint16_t keyCode{};                   // virtual key last pressed, 0 when none down
    // Presses counted as they arrive, so a wait sees a key or button that went
    // down and up between two of its checks (one batch of messages).
    uint32_t keyPresses{};
    uint32_t mousePresses{};
    uint8_t lastCharacter{};              // last character message, 0 after a key up
    int typedLength{}, typedCapacity{};     // typed-text buffer
    int screenWidth{}, screenHeight{};      // desktop size read at start-up
    bool showAtEnd{};                     // window shown at the end of start-up
    int32_t* escapeStatus{};              // Escape stores 1, end routine 2
    std::unique_ptr<platform::Window> window{};
    int currentCursor{};                  // 0 arrow, 1 busy, 2-31 pointers

    // frame loop
    bool autoRefresh = true;
    bool presentDue = true;
    bool presentFirst = true;
    bool spritesFirst = false;
    bool idleSleep = false;
    uint32_t syncMask = 0xFFFFFFFF;
    uint32_t frameInterval = 0;         // ms between frames (0: none)
    uint32_t frameSkipInterval = 0;     // ms; earlier frames do nothing
    uint32_t lastFrameTime = 0;
    bool sceneBegun = false;
    bool engineStarted = false;
};

extern CoreData gCoreData;
extern CoreState gCore;
extern LibraryTable gTable;

// Library table.
bool BuildLibraryTable();
// Test hook: called at the end of every BuildLibraryTable, so a test can put
// its own entries into slots (null: none).
void SetLibraryTableHook(void (*hook)(LibraryTable& table));
void SetRuntimeErrorRecord(ErrorRecord* record);

// Window procedure: returns the message result.
intptr_t WindowProcedure(const platform::Message& m);

// Frame loop internals.
int Pump();
void MediaUpdates();
int MessageAndUpdate();
void FrameRoutine();
void ResetFrameState();

// Start-up.
int DisplayStart(int type, int width, int height, int depth, const char* title);
void ConstructLibraries();
// The window class name chosen at start-up (the title followed by "12345").
const std::string& ClassName();

}  // namespace orvel::core
