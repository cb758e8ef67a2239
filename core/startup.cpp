// Orvel core — start-up, the construction order and shut-down.
//
// The engine start routine builds the library table and the error record,
// then the display start routine creates the main window, sets up the
// display, constructs every library in a fixed order, shows the window and
// runs frames for 100 ms. The close routine undoes all of it, so a test can
// start and close the engine many times in one process.

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_internal.hpp"
#include "core/engine.hpp"
#include "core/print_console.hpp"
#include "display/display.hpp"
#include "platform/window/window.hpp"

#include <orvel/core.hpp>

namespace orvel::core {

namespace {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct StartupState {
    platform::CursorImage cursors[32];   // 0 arrow, 1 busy, 2-31 pointers
    bool cursorLoaded[32];               // false: system cursor (0, 1) or none
    std::string className;               // title followed by "12345"
    std::string commandLine;             // arguments after the program name
    bool coreOnly = false;               // started without a display
};

StartupState gStartup;

//------------------------------------------------------------------------------
// Core service routines handed out through the record
//------------------------------------------------------------------------------
void MediaPathRoutine(char* fileName, std::size_t capacity) {
    if (!fileName) return;
    std::string path = MediaPath(fileName);
    if (path.size() + 1 <= capacity) std::memcpy(fileName, path.c_str(), path.size() + 1);
}

void CursorShapeRoutine(int index) {
    if (index < 0 || index > 31) return;
    gCore.currentCursor = index;
    if (!gCore.window) return;
    if (gStartup.cursorLoaded[index])
        gCore.window->SetCursorImage(gStartup.cursors[index].argb.data(), gStartup.cursors[index].hotX,
                                     gStartup.cursors[index].hotY, false);
    else if (index <= 1)
        gCore.window->SetCursorImage(nullptr, 0, 0, index == 1);
}

void LoadCursors() {
    for (int i = 0; i < 32; ++i) {
        gStartup.cursorLoaded[i] = false;
        gStartup.cursors[i] = {};
    }
    gStartup.cursorLoaded[0] = platform::LoadCursorFile("arrow.cur", gStartup.cursors[0]);
    gStartup.cursorLoaded[1] = platform::LoadCursorFile("hourglass.cur", gStartup.cursors[1]);
    for (int n = 2; n <= 31; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "pointer%d.cur", n);
        gStartup.cursorLoaded[n] = platform::LoadCursorFile(name, gStartup.cursors[n]);
    }
}

void FillServiceRoutines() {
    gCoreData.allocString = &AllocString;
    gCoreData.processMessages = &Pump;
    gCoreData.print = &ConsolePrint;
    gCoreData.mediaPath = &MediaPathRoutine;
    gCoreData.mediaDecode = &MediaDecode;
    gCoreData.mediaEncode = &MediaEncode;
    gCoreData.setCursorShape = &CursorShapeRoutine;
}

// Construct one library: flag, Constructor, SetErrorHandler, PassCoreData.
void Construct(Library lib) {
    gCoreData.libraryConstructed[lib] = 1;
    const LibraryEntries* e = gTable.slots[lib];
    if (!e) return;
    if (e->Constructor) e->Constructor();
    if (e->SetErrorHandler) e->SetErrorHandler(gCore.coreErrorCopy);
    if (e->PassCoreData) e->PassCoreData(&gCoreData);
}

void Destroy(Library lib) {
    const LibraryEntries* e = gTable.slots[lib];
    if (e && e->Destructor && gCoreData.libraryConstructed[lib]) e->Destructor();
}

void ResetCoreState() {
    gCore.window.reset();
    CoreState fresh;
    fresh.errorRecord = gCore.errorRecord;
    gCore = std::move(fresh);
}

}  // namespace

//------------------------------------------------------------------------------
// Construction order
//------------------------------------------------------------------------------
void ConstructLibraries() {
    // 1. display: its Constructor ran during set-up.
    gCoreData.libraryConstructed[kDisplay] = 1;
    display::PassCoreData(&gCoreData, 1);
    // 2. basic 2D; 3. text, only if not constructed yet.
    Construct(kBasic2D);
    if (!gCoreData.libraryConstructed[kText]) Construct(kText);
    // 4. images, with the hook and the image settings.
    gCoreData.libraryConstructed[kImages] = 1;
    if (const LibraryEntries* e = gTable.slots[kImages]) {
        if (e->Constructor) e->Constructor();
        if (gTable.frame.imagesHook) gTable.frame.imagesHook(gCoreData.spritesModule);
        if (e->SetErrorHandler) e->SetErrorHandler(gCore.coreErrorCopy);
        if (e->PassCoreData) e->PassCoreData(&gCoreData);
        if (gTable.frame.imagesSettings) gTable.frame.imagesSettings(0, 0, 0);
    }
    // 5. sprites, with PassCoreData before SetErrorHandler.
    gCoreData.libraryConstructed[kSprites] = 1;
    if (const LibraryEntries* e = gTable.slots[kSprites]) {
        if (e->Constructor) e->Constructor();
        if (e->PassCoreData) e->PassCoreData(&gCoreData);
        if (e->SetErrorHandler) e->SetErrorHandler(gCore.coreErrorCopy);
    }
    // 6. the rest in order.
    for (Library lib : {kInput, kSystem, kSounds, kMusic, kFiles, kFtp, kMemblocks, kAnimation, kBitmaps,
                        kMultiplayer, kCameras, kLights, kTerrain, kObjects, kWorld})
        Construct(lib);
    // 7. optional modules 2-4: never present here.
    // 8.
    Construct(kMaths3D);
    Construct(kParticles);
    // 9. optional module 1 and the CSG module: never present here.
}

//------------------------------------------------------------------------------
// Display start routine
//------------------------------------------------------------------------------
int DisplayStart(int type, int width, int height, int depth, const char* title) {
    platform::Backend& backend = platform::ActiveBackend();
    backend.DesktopSize(gCore.screenWidth, gCore.screenHeight);
    gCoreData.windowWidth = gCoreData.displayWidth = width;
    gCoreData.windowHeight = gCoreData.displayHeight = height;
    gCoreData.displayDepth = depth;
    gCoreData.windowX = gCoreData.windowY = 0;
    if (!gCoreData.displayModule) {
        if (type == 2) {
            platform::IntRect work = backend.WorkArea();
            gCoreData.windowWidth = work.Width();
            gCoreData.windowHeight = work.Height();
        } else if (type == 3 || type == 4) {
            gCoreData.windowWidth = gCore.screenWidth;
            gCoreData.windowHeight = gCore.screenHeight;
        }
    }
    uint32_t style = 0;
    gCore.showAtEnd = true;
    switch (type) {
    case 0: style = platform::WS_POPUP; gCore.showAtEnd = false; break;
    case 1: style = platform::WS_OVERLAPPEDWINDOW; break;
    case 2: case 3: case 4: style = platform::WS_POPUP; break;
    default: style = 0; break;
    }
    LoadCursors();
    std::string windowTitle = title ? title : "Orvel Application";
    gStartup.className = windowTitle + "12345";
    if (type == 1) {
        gCoreData.windowX = (gCore.screenWidth - gCoreData.windowWidth) / 2;
        gCoreData.windowY = (gCore.screenHeight - gCoreData.windowHeight) / 2;
    }
    if (!gCore.window) {
        gCore.window = backend.CreateWindow(windowTitle, style, gCoreData.windowX, gCoreData.windowY,
                                            gCoreData.windowWidth, gCoreData.windowHeight);
        if (!gCore.window) return 1;
    }
    gCoreData.mainWindow = gCore.window.get();
    CursorShapeRoutine(0);

    if (!display::Constructor()) return 1;
    gCoreData.libraryConstructed[kDisplay] = 0;
    display::PassCoreData(&gCoreData, 0);
    display::SetErrorHandler(gCore.coreErrorCopy);
    gCore.displayReady = true;
    display::SetDeviceWindow(gCore.window.get());
    gCoreData.windowMode = type;
    display::SetDisplayModeFull(0, gCoreData.displayWidth, gCoreData.displayHeight, type == 3 ? depth : 0,
                                type == 3 ? 0 : 1, 1);
    if (gCore.sharedErrorRecord && gCore.sharedErrorRecord->number != 0) return 1;
    FillServiceRoutines();
    ConstructLibraries();
    if (gCore.showAtEnd) {
        if (gCoreData.parentWindow) {
            display::ClearToColour(255, 255, 255);
            gCore.window->SetPlacement(0, 0, 640, 480);
            gCore.window->Show(platform::SW_SHOW);
        } else {
            display::ClearToColour(0, 0, 0);
            platform::PostMessage({gCore.window.get(), platform::WM_PAINT, 0, 0, {}});
            gCore.window->Show(platform::SW_SHOW);
        }
    }
    gCore.frameEnabled = true;
    if (gCoreData.textRoutines.setFont) gCoreData.textRoutines.setFont("Fixedsys", 0);
    const uint32_t start = platform::Ticks();
    while (platform::Ticks() - start < 100) {
        if (gCore.displayReady) FrameRoutine();
        MessageAndUpdate();
    }
    return 0;
}

//------------------------------------------------------------------------------
// Engine start and close
//------------------------------------------------------------------------------
// Pictures, textures and the decoders' buffers are blocks of megabytes,
// made and freed on every load. By default the C library maps each such
// block from the system and unmaps it when freed, so every load pays again
// for faulting its pages in; a game that loads one picture after another
// spends more on that than on decoding. Blocks up to 32 MB are kept in the
// heap for reuse instead, and the heap gives memory back once 64 MB lie
// free at its top.
static void KeepLargeBlocksForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

bool EngineStart() {
    if (gCore.engineStarted) CloseEngine();
    KeepLargeBlocksForReuse();
    ResetCoreState();
    BuildLibraryTable();
    gCore.errorRecord.number = 0;
    SetRuntimeErrorRecord(&gCore.errorRecord);
    ResetFrameState();
    if (const char* script = std::getenv("ORVEL_SCRIPT")) {
        std::string error;
        if (!platform::LoadInputScript(script, &error)) std::fprintf(stderr, "orvel: %s\n", error.c_str());
    }
    gCore.engineStarted = true;
    return DisplayStart(1, 640, 480, 32, "") == 0;
}

void CloseEngine() {
    if (!gCore.engineStarted) return;
    ChecklistClear();
    CloseConsole();
    for (Library lib : {kMaths3D, kCameras, kLights, kTerrain, kObjects, kWorld, kParticles, kMultiplayer,
                        kBitmaps, kAnimation, kMemblocks, kFtp, kFiles, kSystem, kInput, kSounds, kMusic})
        Destroy(lib);
    if (gCore.displayReady) {
        // Sprites, images and basic 2D are built in, so their destructors run.
        Destroy(kSprites);
        Destroy(kImages);
        Destroy(kText);
        Destroy(kBasic2D);
        display::RestoreWindowed();
        display::Destructor();
        gCore.displayReady = false;
        gCore.frameEnabled = false;
    }
    AllocString(&gCoreData.typedText, 0);
    gCoreData.typedText = nullptr;
    delete[] gCoreData.presentRegions;
    gCoreData.presentRegions = nullptr;
    gCoreData.mainWindow = nullptr;
    gCore.window.reset();
    platform::ClearMessages();
    gCore.engineStarted = false;
    gCore.quit = false;
}

void StartCoreOnly() {
    ResetCoreState();
    BuildLibraryTable();
    gCore.errorRecord.number = 0;
    SetRuntimeErrorRecord(&gCore.errorRecord);
    ResetFrameState();
    FillServiceRoutines();
    gStartup.coreOnly = true;
    for (Library lib : {kInput, kSystem, kSounds, kMusic, kFiles, kFtp, kMemblocks, kMultiplayer, kMaths3D})
        Construct(lib);
}

void CloseCoreOnly() {
    ChecklistClear();
    CloseConsole();
    for (Library lib : {kMaths3D, kMultiplayer, kMemblocks, kFtp, kFiles, kSystem, kInput, kSounds, kMusic})
        Destroy(lib);
    AllocString(&gCoreData.typedText, 0);
    gCoreData.typedText = nullptr;
    platform::ClearMessages();
    gStartup.coreOnly = false;
}

const std::string& ClassName() { return gStartup.className; }

void SetCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    gStartup.commandLine = line;
}

const std::string& CommandLineText() { return gStartup.commandLine; }

}  // namespace orvel::core
