// Orvel platform/input — the clipboard.
//
// Engine text is in the window's code page (Windows-1252, as typed
// characters arrive). In an SDL session the text goes to the desktop
// clipboard as UTF-8, so other programs see the same characters; headless,
// the clipboard is a string inside this process.

#include <SDL.h>

#include <string>

#include "platform/input/input.hpp"
#include "platform/input/input_internal.hpp"
#include "platform/window/window.hpp"

namespace orvel::platform {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
// Code points of bytes 0x80-0x9F in Windows-1252 (0: unassigned).
const uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct ClipboardState {
    bool hasText = false;   // the in-process clipboard holds text
    std::string text;       // its text (headless sessions)
};

ClipboardState& S() {
    static ClipboardState state;
    return state;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

//------------------------------------------------------------------------------
// Code page
//------------------------------------------------------------------------------
std::string CodePageToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        uint32_t cp = c;
        if (c >= 0x80 && c < 0xA0) cp = kHighControls[c - 0x80] ? kHighControls[c - 0x80] : '?';
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf8ToCodePage(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        uint32_t cp = *p++;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (cp >= 0x80 && cp < 0xC0) {
            out += '?';   // a stray continuation byte
            continue;
        }
        if (extra) cp &= 0x3Fu >> extra;
        for (; extra > 0 && p < end && (*p & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*p++ & 0x3F);
        if (extra > 0) {
            out += '?';   // cut short
            continue;
        }
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char byte = '?';
        for (int i = 0; i < 32; ++i)
            if (kHighControls[i] == cp) byte = static_cast<char>(0x80 + i);
        out += byte;
    }
    return out;
}

//------------------------------------------------------------------------------
// Clipboard
//------------------------------------------------------------------------------
bool SetClipboardText(const std::string& text) {
    if (ActiveBackend().Headless()) {
        S().text = text;
        S().hasText = true;
        return true;
    }
    if (SDL_SetClipboardText(CodePageToUtf8(text).c_str()) != 0) return false;
    // Pumping sends the claim on the clipboard to the display now, so that
    // a program asking right away finds this one the owner.
    SDL_PumpEvents();
    return true;
}

bool GetClipboardText(std::string& text) {
    text.clear();
    if (ActiveBackend().Headless()) {
        if (!S().hasText) return false;
        text = S().text;
        return true;
    }
    if (X11ClipboardOffersText() == 0) return false;
    if (!SDL_HasClipboardText()) return false;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return false;
    const bool any = *utf8 != 0;
    text = Utf8ToCodePage(utf8);
    SDL_free(utf8);
    return any;
}

}  // namespace orvel::platform
