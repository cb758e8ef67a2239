// Orvel display — module state shared by the display's files.
#pragma once

#include <string>
#include <vector>

#include "core/core_data.hpp"
#include "platform/gfx/device.hpp"

namespace orvel::display {

struct Adapter {
    std::string name;                         // first 256 characters of the description
    gfx::Caps caps;                           // hardware device capabilities
    gfx::AdapterIdentifier identifier;
    gfx::DisplayModeInfo current;             // the adapter's mode at construction
    std::vector<gfx::DisplayModeInfo> modes;  // by format, equal neighbours merged
};

struct DisplayState {
    CoreData* core = nullptr;                 // the core data record
    ErrorRecord* errorRecord = nullptr;
    gfx::Direct3D* d3d = nullptr;             // the device factory
    gfx::Device* device = nullptr;            // null until a display mode is set
    gfx::PresentParameters pp{};              // the last set-up
    Adapter adapter;                          // adapter 0 (the only one)
    gfx::DisplayModeInfo desktopMode{};       // adapter 0's mode at construction
    platform::Window* deviceWindow = nullptr; // window presented into
    gfx::Format displayFormat = gfx::FMT_UNKNOWN;
    gfx::Format depthFormat = gfx::FMT_UNKNOWN;   // from the depth-stencil search
    int width = 0, height = 0, depth = 0;     // back buffer of the current mode
    bool windowed = true;
    bool lockable = false;
    uint32_t behaviourFlags = 0;
    bool verticalSync = true;
    bool autoDepthStencil = true;
    int backBufferCount = 0;
    uint32_t swapEffect = 3;
    int modeDiffX = 0, modeDiffY = 0;         // chosen mode minus requested size
    bool inScene = false;
    bool deviceLost = false;
    int setupCount = 0;                       // display mode set-ups done
    bool bordersMeasured = false;
    int measuredBorderWidth = 0, measuredBorderHeight = 0;   // a framed window's size minus its client size
    int borderWidth = 0, borderHeight = 0;    // window size minus client size for the style in use
    int gammaRed = 255, gammaGreen = 255, gammaBlue = 255;
    std::vector<gfx::RectL> presentList;      // rectangles presented one by one

    // Window settings of the window commands.
    std::string title;
    bool titleSet = false;
    uint32_t windowStyle = 0x00CF0000;
    int showCommand = 10;
    int windowWidth = 0, windowHeight = 0;

    // Back-buffer lock.
    gfx::Surface* lockedBackbuffer = nullptr;
    void* lockedBits = nullptr;
    int lockedWidth = -1, lockedHeight = -1, lockedDepth = -1, lockedPitch = -1;

    // Frame rate measurement.
    double fpsLast = 0.0;
    int fpsFrames = 0;
    int fps = 0;
    int scenesSinceFps = 0;
};

extern DisplayState gDisplay;

// The borders of a framed window (style 0xCF0000), measured once; a window
// that is a popup now is framed first to measure them. The current borders
// become the measured ones.
void UseFramedBorders(platform::Window* window);

}  // namespace orvel::display
