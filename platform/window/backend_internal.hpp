// Orvel platform/window — what the backends share.
#pragma once

#include <memory>

#include "platform/window/window.hpp"

namespace orvel::platform {

// Bootstrap table entry, in order of preference.
struct BackendBootstrap {
    const char* name;
    const char* description;
    bool requestedOnly;                       // started only when named
    std::unique_ptr<Backend> (*create)();     // null when it cannot start
};

std::unique_ptr<Backend> CreateSdlBackend();
std::unique_ptr<Backend> CreateHeadlessBackend();

// Called by every backend's Present with the client-area image.
void NotifyPresented(const uint32_t* pixels, int width, int height);
// The headless backend presents straight into the kept last frame: get it
// at the client size (contents kept when the size is unchanged), fill it,
// then report it presented.
uint32_t* LastFrameBuffer(int width, int height);
void NotifyLastFramePresented();
// Records a message box shown while headless (and writes it to stderr).
void RecordMessageBox(const std::string& caption, const std::string& text);

// Scale the source rectangle of an image onto a width x height XRGB target.
void StretchBlit(const uint32_t* src, int srcW, int srcH, int srcPitchBytes,
                 const IntRect& source, uint32_t* dst, int dstW, int dstH,
                 const IntRect& dest);

// The usual display modes a desktop adapter lists, up to the desktop size.
std::vector<DisplayMode> StandardDisplayModes(int desktopWidth, int desktopHeight);

}  // namespace orvel::platform
