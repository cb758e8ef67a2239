// Orvel platform/input — does the X clipboard hold text?
//
// SDL reads the X clipboard by asking its owner for UTF-8 text. When the
// owner has none (a picture, say) SDL hands back the text of an earlier
// read, and with no owner at all it reads an old cut buffer. So before SDL
// reads, this asks the owner which forms it offers, over a connection of
// its own to the display (Xlib is loaded when first needed, so programs do
// not link it). While waiting for the answer SDL's events are pumped, so the
// question is answered when this program owns the clipboard itself.

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/input/input_internal.hpp"

namespace orvel::platform {
namespace {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct XlibCalls {
    decltype(&XOpenDisplay) openDisplay;
    decltype(&XDefaultRootWindow) defaultRootWindow;
    decltype(&XCreateSimpleWindow) createSimpleWindow;
    decltype(&XInternAtom) internAtom;
    decltype(&XGetSelectionOwner) getSelectionOwner;
    decltype(&XConvertSelection) convertSelection;
    decltype(&XFlush) flush;
    decltype(&XCheckTypedWindowEvent) checkTypedWindowEvent;
    decltype(&XGetWindowProperty) getWindowProperty;
    decltype(&XFree) free;
};

struct X11ClipboardState {
    bool tried = false;          // the connection was attempted
    void* library = nullptr;     // libX11, loaded here
    XlibCalls x{};
    Display* display = nullptr;  // this file's own connection
    Window window = 0;           // unmapped window that receives the answers
    Atom clipboard = 0, targets = 0, utf8 = 0, property = 0;
};

X11ClipboardState& S() {
    static X11ClipboardState state;
    return state;
}

template <typename F>
bool Load(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

bool Connect() {
    X11ClipboardState& s = S();
    if (s.tried) return s.display != nullptr;
    s.tried = true;
    s.library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!s.library) return false;
    XlibCalls& x = s.x;
    const bool loaded = Load(s.library, "XOpenDisplay", x.openDisplay) &&
                        Load(s.library, "XDefaultRootWindow", x.defaultRootWindow) &&
                        Load(s.library, "XCreateSimpleWindow", x.createSimpleWindow) &&
                        Load(s.library, "XInternAtom", x.internAtom) &&
                        Load(s.library, "XGetSelectionOwner", x.getSelectionOwner) &&
                        Load(s.library, "XConvertSelection", x.convertSelection) &&
                        Load(s.library, "XFlush", x.flush) &&
                        Load(s.library, "XCheckTypedWindowEvent", x.checkTypedWindowEvent) &&
                        Load(s.library, "XGetWindowProperty", x.getWindowProperty) &&
                        Load(s.library, "XFree", x.free);
    if (!loaded) return false;
    s.display = x.openDisplay(nullptr);
    if (!s.display) return false;
    s.window = x.createSimpleWindow(s.display, x.defaultRootWindow(s.display), 0, 0, 1, 1, 0, 0, 0);
    s.clipboard = x.internAtom(s.display, "CLIPBOARD", False);
    s.targets = x.internAtom(s.display, "TARGETS", False);
    s.utf8 = x.internAtom(s.display, "UTF8_STRING", False);
    s.property = x.internAtom(s.display, "ORVEL_CLIPBOARD_TARGETS", False);
    return true;
}

}  // namespace

int X11ClipboardOffersText() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0 || !Connect()) return -1;
    X11ClipboardState& s = S();
    const XlibCalls& x = s.x;
    if (x.getSelectionOwner(s.display, s.clipboard) == None) return 0;
    x.convertSelection(s.display, s.clipboard, s.targets, s.property, s.window, CurrentTime);
    x.flush(s.display);
    const Uint32 start = SDL_GetTicks();
    XEvent e;
    for (;;) {
        if (x.checkTypedWindowEvent(s.display, s.window, SelectionNotify, &e)) break;
        if (SDL_GetTicks() - start > 1000) return -1;   // no answer: let SDL try
        SDL_PumpEvents();
        SDL_Delay(1);
    }
    if (e.xselection.property == None) return -1;   // the owner lists no forms
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x.getWindowProperty(s.display, s.window, s.property, 0, 1024, True, XA_ATOM, &type, &format, &count,
                            &after, &data) != Success || !data)
        return -1;
    int offers = 0;
    if (type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (atoms[i] == s.utf8) offers = 1;
    } else {
        offers = -1;
    }
    x.free(data);
    return offers;
}

}  // namespace orvel::platform
