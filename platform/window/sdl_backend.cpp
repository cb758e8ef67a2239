// Orvel platform/window — the SDL2 backend.
//
// A real top-level window on X11 or Wayland. SDL events become the
// Win32-numbered messages the core's window procedure handles; presenting
// stretches the back buffer into the window surface. Message boxes are real
// dialogs (ORVEL_NO_DIALOGS=1 writes them to standard error instead, for
// unattended runs on a display).

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/window/backend_internal.hpp"

namespace orvel::platform {
namespace {

//------------------------------------------------------------------------------
// Key translation
//------------------------------------------------------------------------------
int VirtualKeyFromScancode(SDL_Scancode sc) {
    // Letters give their ASCII capitals and digits their ASCII digits; SDL orders digit scan codes
    // 1 to 9 and then 0, so 0 has its own test.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0) return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
    // F13 to F24 follow F12 in both numberings: F13 gives 0x70 + 12 = 0x7C.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return VK_F1 + 12 + (sc - SDL_SCANCODE_F13);
    // SDL puts keypad 0 after keypad 9, so only 1 to 9 form a range here: keypad 5 gives 0x60 + 1
    // + 4 = 0x65.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    // The non-US hash key sits where backslash does on other layouts, so both give VK_OEM_5.
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    // Left and right Ctrl, Shift and Alt collapse to one code each; the two Windows keys stay
    // apart.
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    // 0 means no mapping; Translate then posts nothing for the key.
    default: return 0;
    }
}

// Scan code and extended flag of a key message's lParam.
intptr_t KeyLParam(SDL_Scancode sc, bool up, bool repeat) {
    // Bit 0 is a repeat count of 1 and bits 16 to 23 take the low byte of the SDL scan code. Bit
    // 30 is set for repeats and releases, bit 31 only for releases: a first press of scan code 4
    // gives 0x00040001, its release 0xC0040001.
    intptr_t l = 1 | (static_cast<intptr_t>(sc & 0xFF) << 16);
    if (repeat || up) l |= 1 << 30;
    if (up) l |= static_cast<intptr_t>(1u << 31);
    return l;
}

// A typed character as the window's code page byte (Windows-1252 for Latin-1).
int CharacterByte(uint32_t codepoint) {
    // Code points below 0x80 and from 0xA0 to 0xFF are the same byte in Latin-1 and Windows-1252;
    // of the 0x80 to 0x9F block only the euro sign is handled. Everything else gives -1, which the
    // caller drops.
    if (codepoint < 0x80) return static_cast<int>(codepoint);
    if (codepoint >= 0xA0 && codepoint <= 0xFF) return static_cast<int>(codepoint);
    if (codepoint == 0x20AC) return 0x80;
    return -1;
}

//------------------------------------------------------------------------------
// Window
//------------------------------------------------------------------------------
class SdlWindow final : public Window {
public:
    // Stores this under "orvel" in the SDL window so Owner can turn an event's window ID back into
    // the Window; the SdlWindow owns the SDL window and destroys it in its destructor.
    SdlWindow(SDL_Window* w, uint32_t style) : window_(w), style_(style) {
        SDL_SetWindowData(window_, "orvel", this);
    }
    ~SdlWindow() override {
        if (cursor_) SDL_FreeCursor(cursor_);
        SDL_DestroyWindow(window_);
    }
    void SetTitle(const std::string& t) override { SDL_SetWindowTitle(window_, t.c_str()); }
    std::string Title() const override { return SDL_GetWindowTitle(window_); }
    void SetStyle(uint32_t style) override {
        style_ = style;
        // WS_CAPTION is two bits, border and dialog frame, and a border is drawn only with both,
        // so WS_POPUPWINDOW, with WS_BORDER alone, is borderless.
        SDL_SetWindowBordered(window_, (style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(window_, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    }
    uint32_t Style() const override { return style_; }
    // Takes an outer rectangle, but SDL sizes and places the client area, so the frame is taken
    // off: 800x600 outer with a 30 top and 1 elsewhere gives a 798x569 client at x+1, y+30. Sizes
    // never go below 1; frame sizes that cannot be read stay 0.
    void SetPlacement(int x, int y, int w, int h) override {
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
        int cw = w - left - right, ch = h - top - bottom;
        SDL_SetWindowSize(window_, cw > 0 ? cw : 1, ch > 0 ? ch : 1);
        SDL_SetWindowPosition(window_, x + left, y + top);
    }
    // Other commands, SW_SHOW and SW_SHOWDEFAULT among them, only show the window without changing
    // its state.
    void Show(int cmd) override {
        switch (cmd) {
        case SW_HIDE: SDL_HideWindow(window_); break;
        case SW_MINIMIZE: case SW_SHOWMINIMIZED: SDL_MinimizeWindow(window_); break;
        case SW_SHOWMAXIMIZED: SDL_ShowWindow(window_); SDL_MaximizeWindow(window_); break;
        case SW_RESTORE: case SW_SHOWNORMAL: SDL_ShowWindow(window_); SDL_RestoreWindow(window_); break;
        default: SDL_ShowWindow(window_); break;
        }
    }
    bool Visible() const override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
    }
    // The SDL window size is the client size, so this rectangle starts at 0,0 with that width and
    // height.
    IntRect ClientRect() const override {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return {0, 0, w, h};
    }
    // Adds the frame back to give the outer rectangle on the desktop, the inverse of SetPlacement.
    IntRect WindowRect() const override {
        int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
        return {x - left, y - top, x + w + right, y + h + bottom};
    }
    void ToFront() override { SDL_RaiseWindow(window_); }
    void ToBack() override {}
    void SetFullscreen(bool on) override {
        // Desktop fullscreen keeps the display mode and covers the screen with the window.
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    bool HasFocus() const override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }
    void Focus() override { SDL_RaiseWindow(window_); }
    void Present(const uint32_t* pixels, int width, int height, int pitchBytes,
                 const IntRect& source, const IntRect& dest) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        // Pixels go straight into the window surface only when it has the same 32-bit XRGB layout
        // with no row padding, because NotifyPresented is handed that buffer and frame observers
        // expect a width*4 pitch.
        const bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0x00FF0000 &&
                            surface->format->Gmask == 0x0000FF00 && surface->format->Bmask == 0x000000FF &&
                            surface->pitch == surface->w * 4;
        if (direct) {
            if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
            StretchBlit(pixels, width, height, pitchBytes, source, static_cast<uint32_t*>(surface->pixels),
                        surface->w, surface->h, dest);
            // Called before unlocking so the surface pixels it reads are still valid.
            NotifyPresented(static_cast<uint32_t*>(surface->pixels), surface->w, surface->h);
            if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        } else {
            // Other formats are drawn into staging_, cleared to zero on each present, shown to the
            // frame hooks as XRGB, then converted into the surface's own format.
            staging_.assign(static_cast<size_t>(surface->w) * surface->h, 0);
            StretchBlit(pixels, width, height, pitchBytes, source, staging_.data(), surface->w,
                        surface->h, dest);
            NotifyPresented(staging_.data(), surface->w, surface->h);
            SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_XRGB8888, staging_.data(),
                              surface->w * 4, surface->format->format, surface->pixels, surface->pitch);
        }
        // Only the destination rectangle is pushed to the screen.
        SDL_Rect r{dest.left, dest.top, dest.Width(), dest.Height()};
        SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    }
    void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }
    void SetCursorImage(const uint32_t* argb, int hotX, int hotY, bool busy) override {
        SDL_Cursor* c = nullptr;
        if (argb) {
            // The image must be 32x32 ARGB with rows of 128 bytes; the surface uses argb in place
            // and is freed once the cursor is made from it.
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), 32, 32, 32,
                                                                128, SDL_PIXELFORMAT_ARGB8888);
            if (s) {
                c = SDL_CreateColorCursor(s, hotX, hotY);
                SDL_FreeSurface(s);
            }
        }
        // With no image, or when the color cursor cannot be made, the system arrow or wait cursor
        // is used; if that fails too the current cursor stays.
        if (!c) c = SDL_CreateSystemCursor(busy ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
        if (!c) return;
        // The new cursor is made current before the old one is freed, so the cursor in use is
        // never the one being released.
        SDL_SetCursor(c);
        if (cursor_) SDL_FreeCursor(cursor_);
        cursor_ = c;
    }
    void WarpMouse(int x, int y) override { SDL_WarpMouseInWindow(window_, x, y); }

    SDL_Window* Sdl() const { return window_; }

private:
    SDL_Window* window_;
    uint32_t style_;
    SDL_Cursor* cursor_ = nullptr;
    // Kept between presents so a converting surface reuses its buffer while the size stays the
    // same.
    std::vector<uint32_t> staging_;
};

//------------------------------------------------------------------------------
// Backend
//------------------------------------------------------------------------------
class SdlBackend final : public Backend {
public:
    // Shuts the video subsystem started in StartVideo; the header requires windows to be gone
    // before the backend stops.
    ~SdlBackend() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    const char* Name() const override { return "sdl"; }
    bool Headless() const override { return false; }

    std::unique_ptr<Window> CreateWindow(const std::string& title, uint32_t style, int x, int y,
                                         int width, int height) override {
        // Windows start hidden and appear only when Show is called.
        Uint32 flags = SDL_WINDOW_HIDDEN;
        // The same style rules as SetStyle, so creating with a style and setting it later agree.
        if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
        if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        SDL_Window* w = SDL_CreateWindow(title.c_str(), x, y, width > 0 ? width : 1,
                                         height > 0 ? height : 1, flags);
        if (!w) return nullptr;
        auto window = std::make_unique<SdlWindow>(w, style);
        // Text input is on so typed characters arrive as SDL_TEXTINPUT events, which Translate
        // turns into WM_CHAR.
        SDL_StartTextInput();
        return window;
    }

    // Drains every pending SDL event each call; the messages then leave the shared queue through
    // PeekMessage.
    void PollEvents() override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) Translate(e);
    }

    int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override {
        // With ORVEL_NO_DIALOGS beginning with '1' the box is only recorded, so an unattended run
        // never blocks on a dialog.
        const char* quiet = std::getenv("ORVEL_NO_DIALOGS");
        if (quiet && *quiet == '1') {
            RecordMessageBox(caption, text);
            return 1;
        }
        // The error bit wins over the information bit; neither gives kind 0, a plain box.
        Uint32 kind = (style & MB_ICONERROR) == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                      : (style & MB_ICONINFORMATION) ? SDL_MESSAGEBOX_INFORMATION : 0;
        // When the dialog cannot be shown the text is recorded instead of lost; the result is 1
        // whatever the style.
        if (SDL_ShowSimpleMessageBox(kind, caption.c_str(), text.c_str(), nullptr) != 0)
            RecordMessageBox(caption, text);
        return 1;
    }

    void DesktopSize(int& w, int& h) const override {
        SDL_DisplayMode m;
        // Reads display 0 only; when SDL cannot report it, 1920x1080 is assumed.
        if (SDL_GetDesktopDisplayMode(0, &m) == 0) { w = m.w; h = m.h; }
        else { w = 1920; h = 1080; }
    }
    IntRect WorkArea() const override {
        SDL_Rect r;
        // SDL gives origin and size, turned here into left, top, right, bottom; without usable
        // bounds the whole desktop is returned.
        if (SDL_GetDisplayUsableBounds(0, &r) == 0) return {r.x, r.y, r.x + r.w, r.y + r.h};
        int w, h;
        DesktopSize(w, h);
        return {0, 0, w, h};
    }
    std::vector<DisplayMode> DisplayModes() const override {
        int w, h;
        DesktopSize(w, h);
        // Only the desktop size comes from SDL; the list itself comes from StandardDisplayModes.
        return StandardDisplayModes(w, h);
    }
    std::vector<std::string> TopLevelTitles() const override {
        // Window IDs 1 to 63 are probed, so windows with higher IDs are not listed.
        std::vector<std::string> titles;
        // SDL sees only this program's windows.
        for (Uint32 id = 1; id < 64; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id)) titles.push_back(SDL_GetWindowTitle(w));
        return titles;
    }

private:
    // Maps an event's window ID to the Window set in SdlWindow's constructor; when SDL knows no
    // such window the result is null and messages are posted with a null window.
    static Window* Owner(Uint32 windowID) {
        SDL_Window* w = SDL_GetWindowFromID(windowID);
        return w ? static_cast<Window*>(static_cast<SdlWindow*>(SDL_GetWindowData(w, "orvel"))) : nullptr;
    }

    void Translate(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            break;  // the window's close event carries the request
        case SDL_WINDOWEVENT: {
            Window* w = Owner(e.window.windowID);
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: PostMessage({w, WM_CLOSE, 0, 0, {}}); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: PostMessage({w, WM_ACTIVATE, 1, 0, {}}); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: PostMessage({w, WM_ACTIVATE, 0, 0, {}}); break;
            // data1 and data2 carry the new position or client size; MakeLParam packs them into
            // the low and high 16 bits.
            case SDL_WINDOWEVENT_MOVED: PostMessage({w, WM_MOVE, 0, MakeLParam(e.window.data1, e.window.data2), {}}); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: PostMessage({w, WM_SIZE, 0, MakeLParam(e.window.data1, e.window.data2), {}}); break;
            case SDL_WINDOWEVENT_EXPOSED: PostMessage({w, WM_PAINT, 0, 0, {}}); break;
            default: break;
            }
            break;
        }
        case SDL_KEYDOWN: case SDL_KEYUP: {
            Window* w = Owner(e.key.windowID);
            // Keys with no virtual-key code post nothing, not even a character.
            int vk = VirtualKeyFromScancode(e.key.keysym.scancode);
            if (!vk) break;
            const bool down = e.type == SDL_KEYDOWN;
            // Alt held, Alt itself or F10 (0x70 + 9) give system-key messages, and such presses
            // get no WM_CHAR below.
            const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU || vk == VK_F1 + 9;
            uint32_t msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
            PostMessage({w, msg, static_cast<uintptr_t>(vk),
                         KeyLParam(e.key.keysym.scancode, !down, e.key.repeat != 0), {}});
            // Control characters arrive as character messages too.
            if (down && !alt) {
                int ch = 0;
                if (vk == VK_RETURN) ch = 13;
                else if (vk == VK_BACK) ch = 8;
                else if (vk == VK_TAB) ch = 9;
                else if (vk == VK_ESCAPE) ch = 27;
                else if ((e.key.keysym.mod & KMOD_CTRL) && vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;
                if (ch) PostMessage({w, WM_CHAR, static_cast<uintptr_t>(ch), 1, {}});
            }
            break;
        }
        case SDL_TEXTINPUT: {
            Window* w = Owner(e.text.windowID);
            const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text.text);
            while (*p) {
                uint32_t cp = *p++;
                // The lead byte gives the number of continuation bytes, and 0x3F >> extra keeps
                // its payload bits: "é" (C3 A9) gives 0x03, then 0x03 << 6 | 0x29 = 0xE9; "€" (E2
                // 82 AC) builds 0x20AC, posted as 0x80.
                int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
                if (extra) cp &= (0x3F >> extra);
                // Decoding stops at a byte that is not a continuation, which the next turn then
                // reads as a lead byte.
                for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*p++ & 0x3F);
                int byte = CharacterByte(cp);
                // Characters with no code page byte are dropped without a message.
                if (byte > 0) PostMessage({w, WM_CHAR, static_cast<uintptr_t>(byte), 1, {}});
            }
            break;
        }
        case SDL_MOUSEMOTION:
            PostMessage({Owner(e.motion.windowID), WM_MOUSEMOVE, 0, MakeLParam(e.motion.x, e.motion.y), {}});
            break;
        case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: {
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            uint32_t msg = 0;
            // Only the left and right buttons are passed on; other buttons post nothing.
            if (e.button.button == SDL_BUTTON_LEFT) msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            else if (e.button.button == SDL_BUTTON_RIGHT) msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            if (msg) PostMessage({Owner(e.button.windowID), msg, 0, MakeLParam(e.button.x, e.button.y), {}});
            break;
        }
        case SDL_MOUSEWHEEL:
            // One wheel notch is 120 in the high word of wParam, so y = -1 puts 0xFF88 there;
            // lParam carries no position.
            PostMessage({Owner(e.wheel.windowID), WM_MOUSEWHEEL,
                         static_cast<uintptr_t>(static_cast<uint32_t>(e.wheel.y * 120) << 16), 0, {}});
            break;
        default:
            break;
        }
    }
};

}  // namespace

// Starts SDL's video on a display a person can see. An X server refuses a
// connection now and then while other clients connect (seen on a busy Xvfb),
// and SDL would then quietly pick its offscreen driver: the program would
// run with no window at all. So X is tried a few times when $DISPLAY names
// one, and an invisible driver is accepted only when the user asked for it.
bool StartVideo() {
    // A driver named in SDL_VIDEODRIVER is used as is, even an offscreen one.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // Delays double from 25 ms and stop growing at 400: 25, 50, 100, 200, then 400 four times,
        // just under 2 s in all before SDL chooses on its own.
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
            SDL_Delay(25u << (attempt < 4 ? attempt : 4));
        }
        // Clearing the hint lets SDL pick any driver for the last try.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // These drivers start without showing anything, so video is shut again and the call fails with
    // a readable SDL error.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display to show a window on");
        return false;
    }
    return true;
}

std::unique_ptr<Backend> CreateSdlBackend() {
    // Hints are set before video starts so they take effect; NO_SIGNAL_HANDLERS keeps SDL from
    // installing its own SIGINT and SIGTERM handlers.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window surface is filled by our own device: no GL driver is needed.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // When video cannot start the SDL reason is printed and null is returned.
    if (!StartVideo()) {
        std::fprintf(stderr, "orvel: SDL video: %s\n", SDL_GetError());
        return nullptr;
    }
    return std::make_unique<SdlBackend>();
}

}  // namespace orvel::platform
