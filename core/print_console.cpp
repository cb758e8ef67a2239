// Orvel core — the print console.
//
// Lines of text written at the print cursor of the core data record. Once
// the display is ready the console draws on the current drawing surface with
// the text library (Text, TextWidth, TextHeight) and scrolls with the basic
// 2D library (CopyArea, Box), both reached through the record. Before that it
// draws into a desktop-sized memory surface in the system font, white on
// black, and shows it in the main window after every change; a normal
// program never prints that early, so that path stays small.
//
// The bottom limit is the window's client height plus the record's window
// height minus the window's outer height, read from the window at every
// line break.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "core/core_internal.hpp"
#include "core/print_console.hpp"
#include "display/display.hpp"
#include "platform/font/font.hpp"
#include "platform/window/window.hpp"

#include <orvel/console.hpp>

// The font part is not in every build of the engine; without it the memory
// console keeps a fixed cell and draws no glyphs.
namespace orvel::platform {
std::unique_ptr<Font> CreateFont(const FontRequest& request) __attribute__((weak));
}

namespace orvel::core {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
namespace {

// Console colours of the memory console (XRGB): white text on black.
constexpr uint32_t kConsoleInk = 0x00FFFFFF;
constexpr uint32_t kConsolePaper = 0x00000000;
// Cell of the memory console when no font can be made.
constexpr int kFallbackCellWidth = 8, kFallbackCellHeight = 16;

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct ConsoleState {
    std::vector<uint32_t> pixels;          // memory console, XRGB top-down; empty: none
    int width = 0, height = 0;             // its size: the desktop's, in pixels
    std::unique_ptr<platform::Font> font;  // system font of the memory console; null: none
    uint32_t ink = kConsoleInk;            // memory console text colour
    uint32_t paper = kConsolePaper;        // memory console text background and fill
};

ConsoleState gConsole;

//------------------------------------------------------------------------------
// Internal helpers: the display path
//------------------------------------------------------------------------------
bool DisplayPathReady() {
    const TextRoutines& t = gCoreData.textRoutines;
    return gCore.displayReady && t.text && t.width && t.height;
}

// Client height + record window height - outer height of the main window.
int BottomLimit() {
    platform::Window* w = gCoreData.mainWindow;
    if (!w) return gCoreData.displayHeight;
    return w->ClientRect().Height() + gCoreData.windowHeight - w->WindowRect().Height();
}

// Box in the background ink, the foreground ink kept.
void BoxInBackground(int left, int top, int right, int bottom) {
    if (!gCoreData.basic2D.box) return;
    const uint32_t keep = gCoreData.inkForeground;
    gCoreData.inkForeground = gCoreData.inkBackground;
    gCoreData.basic2D.box(left, top, right, bottom);
    gCoreData.inkForeground = keep;
}

void PrintOnDisplay(const char* text, bool newline) {
    CoreData& cd = gCoreData;
    const TextRoutines& t = cd.textRoutines;
    const int w = t.width(text);
    int h = t.height(text);
    if (h == 0) h = t.height(" ");
    t.text(cd.printX, cd.printY, text);
    if (!newline) {
        cd.printX += w;
        return;
    }
    cd.printY += h;
    cd.printX = 0;
    const int limit = BottomLimit();
    if (cd.printY > limit - h) {
        // Scroll the surface up so that the next line starts one line above
        // the limit, and clear everything from there down.
        const int overflow = cd.printY - (limit - h);
        if (cd.basic2D.copyArea) cd.basic2D.copyArea(0, 0, gCore.screenWidth, gCore.screenHeight, 0, overflow);
        BoxInBackground(0, limit - h, gCore.screenWidth, gCore.screenHeight);
        cd.printY = limit - h;
    }
}

//------------------------------------------------------------------------------
// Internal helpers: the memory console
//------------------------------------------------------------------------------
bool EnsureMemoryConsole() {
    if (!gConsole.pixels.empty()) return true;
    int w = gCore.screenWidth, h = gCore.screenHeight;
    if (w <= 0 || h <= 0) platform::ActiveBackend().DesktopSize(w, h);
    if (w <= 0 || h <= 0) return false;
    gConsole.width = w;
    gConsole.height = h;
    gConsole.pixels.assign(static_cast<size_t>(w) * h, gConsole.paper);
    if (&platform::CreateFont) {
        platform::FontRequest request;
        request.face = "system";
        request.height = kFallbackCellHeight;
        gConsole.font = platform::CreateFont(request);
    }
    return true;
}

// Extent of a string; an empty one is as high as " " and 0 wide.
void MeasureOnMemory(const char* text, int& width, int& height) {
    width = height = 0;
    if (!gConsole.font) {
        for (const char* p = text; *p; ++p) width += kFallbackCellWidth;
        height = kFallbackCellHeight;
        return;
    }
    if (*text) {
        gConsole.font->Measure(text, -1, width, height);
    } else {
        gConsole.font->Measure(" ", 1, width, height);
        width = 0;
    }
}

void FillMemory(int left, int top, int right, int bottom) {
    left = std::clamp(left, 0, gConsole.width);
    right = std::clamp(right, left, gConsole.width);
    top = std::max(top, 0);
    bottom = std::min(bottom, gConsole.height);
    for (int y = top; y < bottom; ++y)
        std::fill_n(gConsole.pixels.begin() + static_cast<ptrdiff_t>(y) * gConsole.width + left, right - left,
                    gConsole.paper);
}

// Show the memory console in the main window's client area, as it stands.
void ShowMemoryConsole() {
    platform::Window* w = gCoreData.mainWindow;
    if (!w || gConsole.pixels.empty()) return;
    const platform::IntRect client = w->ClientRect();
    const platform::IntRect area{0, 0, std::min(client.right, gConsole.width), std::min(client.bottom, gConsole.height)};
    if (area.right <= 0 || area.bottom <= 0) return;
    w->Present(gConsole.pixels.data(), gConsole.width, gConsole.height, gConsole.width * 4, area, area);
}

void PrintOnMemory(const char* text, bool newline) {
    if (!EnsureMemoryConsole()) return;
    CoreData& cd = gCoreData;
    int w = 0, h = 0;
    MeasureOnMemory(text, w, h);
    if (gConsole.font)
        gConsole.font->Draw(gConsole.pixels.data(), gConsole.width, gConsole.height, gConsole.width * 4, cd.printX,
                            cd.printY, text, -1, gConsole.ink, gConsole.paper, true);
    if (!newline) {
        cd.printX += w;
    } else {
        cd.printY += h;
        cd.printX = 0;
        const int limit = cd.mainWindow ? cd.mainWindow->ClientRect().Height() : gConsole.height;
        if (cd.printY > limit - h) {
            const int overflow = cd.printY - (limit - h);
            if (overflow < gConsole.height)
                std::copy(gConsole.pixels.begin() + static_cast<ptrdiff_t>(overflow) * gConsole.width,
                          gConsole.pixels.end(), gConsole.pixels.begin());
            FillMemory(0, limit - h, gConsole.width, gConsole.height);
            cd.printY = limit - h;
        }
    }
    ShowMemoryConsole();
}

template <typename T>
void PrintFormatted(const char* format, T value, bool newline) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    ConsolePrint(text, newline);
}

}  // namespace

//------------------------------------------------------------------------------
// The console as the core uses it
//------------------------------------------------------------------------------
void ConsolePrint(const char* text, bool newline) {
    if (!text) return;
    auto printOne = [](const char* line, bool lineBreak) {
        if (DisplayPathReady()) {
            if (!gConsole.pixels.empty()) CloseConsole();
            PrintOnDisplay(line, lineBreak);
        } else if (!gCore.displayReady) {
            PrintOnMemory(line, lineBreak);
        }
    };
    // A line feed inside the text ends a line there, as a line break does,
    // so the cursor goes down (and the screen scrolls) once per line.
    const char* start = text;
    for (const char* feed; (feed = std::strchr(start, '\n')) != nullptr; start = feed + 1)
        printOne(std::string(start, feed).c_str(), true);
    printOne(start, newline);
}

void ConsoleErase(int left, int right, int top) {
    if (right <= left) return;
    if (DisplayPathReady()) {
        BoxInBackground(left, top, right, top + gCoreData.textRoutines.height("_"));
    } else if (!gCore.displayReady && EnsureMemoryConsole()) {
        int w = 0, h = 0;
        MeasureOnMemory(" ", w, h);
        FillMemory(left, top, right, top + h);
        ShowMemoryConsole();
    }
}

int ConsoleLineHeight() {
    if (DisplayPathReady()) return gCoreData.textRoutines.height(" ");
    if (gCore.displayReady || !EnsureMemoryConsole()) return 0;
    int w = 0, h = 0;
    MeasureOnMemory(" ", w, h);
    return h;
}

void CloseConsole() {
    gConsole.font.reset();
    std::vector<uint32_t>().swap(gConsole.pixels);
    gConsole.width = gConsole.height = 0;
}

const uint32_t* ConsoleMemorySurface(int& width, int& height) {
    width = gConsole.width;
    height = gConsole.height;
    return gConsole.pixels.empty() ? nullptr : gConsole.pixels.data();
}

}  // namespace orvel::core

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

using core::gCore;
using core::gCoreData;

void Print(StringArg text) { core::ConsolePrint(text, true); }
void Print(int64_t number) { core::PrintFormatted("%" PRId64, number, true); }
void Print(float number) { core::PrintFormatted("%g", static_cast<double>(number), true); }
void PrintInline(StringArg text) { core::ConsolePrint(text, false); }
void PrintInline(int64_t number) { core::PrintFormatted("%" PRId64, number, false); }
void PrintInline(float number) { core::PrintFormatted("%g", static_cast<double>(number), false); }
void PrintBlankLine() { core::ConsolePrint("", true); }

void SetCursor(int x, int y) {
    gCoreData.printX = x;
    gCoreData.printY = y;
}

void ClearPrintScreen() {
    if (gCore.displayReady) {
        display::ClearToColour(0, 0, 0);
    } else if (core::EnsureMemoryConsole()) {
        core::FillMemory(0, 0, core::gConsole.width, core::gConsole.height);
        core::ShowMemoryConsole();
    }
    gCoreData.printX = gCoreData.printY = 0;
}

}  // namespace orvel
