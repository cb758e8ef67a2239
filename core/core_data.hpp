// Orvel core — the core data record and the runtime error record.
//
// One CoreData instance exists for the whole program. Every library gets its
// address once, through its PassCoreData entry point, and from then on reads
// and writes the fields directly. The record is zero-filled when the library
// table is built, then the defaults are set (see BuildLibraryTable).
#pragma once

#include <cstdint>

namespace orvel::gfx { class Surface; }
namespace orvel::platform { class Window; }

namespace orvel {

// The runtime error record: the error number, 0 meaning no error.
struct ErrorRecord {
    uint32_t number;
};

// Entry of the shared checklist that query commands fill.
struct ChecklistEntry {
    char* text;            // made with the string-allocation routine; may be null
    int32_t valueA, valueB, valueC, valueD;
    float fvalueA, fvalueB, fvalueC, fvalueD;
};

// A rectangle in pixels, right and bottom exclusive (Win32 RECT layout).
struct Rect {
    int32_t left, top, right, bottom;
};

using StringAllocRoutine = void (*)(char** pointer, uint32_t size);
using MessageRoutine = int (*)();
using PrintRoutine = void (*)(const char* text, bool newline);
using MediaPathRoutine = void (*)(char* fileName, std::size_t capacity);
using MediaCodecRoutine = void (*)(const char* fileName);
using CursorRoutine = void (*)(int index);

// Service routines of the basic 2D library published through the record.
struct Basic2DRoutines {
    void (*dot)(int x, int y);
    void (*box)(int left, int top, int right, int bottom);
    void (*line)(int x1, int y1, int x2, int y2);
    void (*circle)(int x, int y, int radius);
    void (*copyArea)(int dx, int dy, int w, int h, int sx, int sy);
    void (*lock)();
    void (*unlock)();
};

// Service routines of the text library published through the record.
struct TextRoutines {
    void (*text)(int x, int y, const char* s);
    void (*setFont)(const char* face, int size);
    int (*width)(const char* s);
    int (*height)(const char* s);
    void (*setColour)(int a, int r, int g, int b);
};

constexpr int kLibraryCount = 22;

struct CoreData {
    // Core service routines (filled by the display start routine).
    StringAllocRoutine allocString;     // allocate (size > 0) or free (size 0) a caller string
    MessageRoutine processMessages;     // the pump: 1 once the program is to end
    PrintRoutine print;                 // print console
    MediaPathRoutine mediaPath;         // media folder first
    MediaCodecRoutine mediaDecode;      // descramble before reading (key 0: nothing)
    MediaCodecRoutine mediaEncode;      // scramble again after reading
    CursorRoutine setCursorShape;       // 0 arrow, 1 busy, 2-31 custom pointers
    ErrorRecord* errorRecord;           // the runtime error record

    // Module handles: null in this engine (everything is linked statically).
    void* displayModule;
    void* basic2DModule;
    void* spritesModule;
    void* imagesModule;
    void* objectsModule;
    void* furtherModules[2];
    void* optionalModules[5];
    void* hostTextModule;

    uint8_t libraryConstructed[kLibraryCount];  // in library table order

    char programFolder[260];            // media path prefix; empty here
    uint32_t mediaKey;                  // 0: media files are not scrambled
    int32_t progressCode;               // last step reached by a long operation

    platform::Window* mainWindow;       // the program's window
    void* instance;                     // unused on Linux

    char* typedText;                    // characters typed since last read
    uint8_t windowActivated;            // set on activation, cleared by WindowActivated()
    int32_t windowWidth, windowHeight;  // requested client size; mouse scaled by it
    int32_t windowMode;                 // window type 0-4 chosen at start-up
    int32_t windowX, windowY;           // window position
    intptr_t parentWindow;              // embedding host (set by "PARENT|n")
    uint8_t mouseVisible;               // starts 1
    int32_t mouseX, mouseY;             // display pixels
    int32_t mouseButtons;               // bit 0 left, bit 1 right
    int32_t displayWidth, displayHeight, displayDepth;  // back buffer size and bits
    Rect presentSource;                 // all 0: whole back buffer
    int32_t presentRegionCount;         // screen regions presented one by one
    Rect* presentRegions;
    int32_t currentBitmap;              // 0: drawing goes to the screen
    gfx::Surface* drawSurface;          // current drawing surface
    gfx::Surface* screenSurface;        // back buffer
    gfx::Surface* screenDepthSurface;   // its depth-stencil surface
    int32_t printX, printY;             // print cursor
    uint32_t inkForeground, inkBackground;  // start 0xFFFFFFFF and 0

    // Camera and fog fields published for the 3D libraries.
    uint32_t backdropColour;
    int32_t cameraCurrent;              // the camera the commands that name none act on
    int32_t cameraDrawn;                // the camera being drawn; -1 outside the camera loop
    uint8_t fogAvailable;               // set by FogOn, cleared by FogOff

    // Checklist.
    uint8_t checklistHasEntries;
    uint8_t checklistHasValues;
    uint8_t checklistHasStrings;
    int32_t checklistCount;
    int32_t checklistCapacity;
    ChecklistEntry* checklist;

    int32_t passCounter, passCount;     // passes per camera; pass count starts 1
    int32_t stencilMode, shadowCount, reflectionCount;
    int32_t frameStatisticsA, frameStatisticsB;
    int32_t softwareVertexProcessing;   // device needed software vertex processing
    uint8_t escapeEndsProgram;          // starts 1
    uint8_t systemKeysEnabled;
    char* exitPromptText;
    char* exitPromptCaption;
    void* externalModules;              // never set here

    // Services of the 2D libraries (null until those libraries are built).
    Basic2DRoutines basic2D;
    TextRoutines textRoutines;
};

}  // namespace orvel
