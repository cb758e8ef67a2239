// Orvel platform/window — backend selection, the message queue, time and the
// test hooks shared by every backend.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/window/backend_internal.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace orvel::platform {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
namespace {

// ActiveBackend walks this table in order. When no backend is named, headless is skipped because
// it is requestedOnly, so the fallback after the loop is what starts it.
const BackendBootstrap kBootstrap[] = {
    {"sdl", "SDL2 window on X11 or Wayland", false, &CreateSdlBackend},
    {"headless", "no display: injected input, captured frames", true, &CreateHeadlessBackend},
};

// The one process-wide state, reached only through S(); every function below reads or changes it.
struct PlatformState {
    std::unique_ptr<Backend> backend;    // the running backend
    std::string requested;               // name forced by RequestBackend
    std::deque<Message> queue;           // messages waiting for the pump
    FrameObserver observer;              // test hook on every present
    std::vector<uint32_t> lastFrame;     // last presented client image
    int lastWidth = 0, lastHeight = 0;
    int presentedFrames = 0;
    std::vector<std::string> messageBoxes;  // recorded "caption: text"
    PostObserver postObserver = nullptr;    // sees every posted message
};

// Built on its first call, so the state exists whatever order other files' static objects are
// initialised in.
PlatformState& S() {
    static PlatformState state;
    return state;
}

// The zero point of Ticks and Seconds. It uses the steady clock, so changes to the wall clock do
// not move it.
const auto kStart = std::chrono::steady_clock::now();

// An empty DISPLAY or WAYLAND_DISPLAY counts as absent.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

//------------------------------------------------------------------------------
// Backend selection
//------------------------------------------------------------------------------
void RequestBackend(const char* name) { S().requested = name ? name : ""; }

// The backend is created on first use and kept until ShutdownBackend. The name comes from
// RequestBackend, otherwise from ORVEL_BACKEND, otherwise the table's first usable entry. A named
// entry is tried even without a display. A name that matches no entry never calls create, so
// headless starts with no message.
Backend& ActiveBackend() {
    PlatformState& s = S();
    if (s.backend) return *s.backend;
    std::string want = s.requested;
    if (want.empty()) {
        const char* env = std::getenv("ORVEL_BACKEND");
        if (env && *env) want = env;
    }
    for (const auto& entry : kBootstrap) {
        if (!want.empty() && want != entry.name) continue;
        // With nothing named, an entry is skipped when it is requestedOnly or when there is no
        // display at all.
        if (want.empty() && (entry.requestedOnly || !HasDisplay())) continue;
        s.backend = entry.create();
        if (s.backend) return *s.backend;
        // For the table above, a failure here is followed only by the headless fallback: a named
        // backend matches one entry, and with no name headless is skipped in the loop.
        std::fprintf(stderr, "orvel: the %s backend could not start; using headless\n", entry.name);
    }
    s.backend = CreateHeadlessBackend();
    return *s.backend;
}

// Pending messages are dropped with the backend, since they can carry pointers to its windows. The
// requested name is kept, so the next ActiveBackend chooses the same way.
void ShutdownBackend() {
    S().backend.reset();
    S().queue.clear();
}

//------------------------------------------------------------------------------
// Message queue
//------------------------------------------------------------------------------
void PostMessage(Message message) {
    // The observer sees each message before it joins the queue, in posting order.
    if (S().postObserver) S().postObserver(message);
    S().queue.push_back(std::move(message));
}

void SetPostObserver(PostObserver observer) { S().postObserver = observer; }

// First in, first out. When the queue is empty it returns false and leaves out untouched.
bool PeekMessage(Message& out) {
    auto& q = S().queue;
    if (q.empty()) return false;
    out = std::move(q.front());
    q.pop_front();
    return true;
}

void ClearMessages() { S().queue.clear(); }

//------------------------------------------------------------------------------
// Time
//------------------------------------------------------------------------------
uint32_t Ticks() {
    // Milliseconds since kStart, cut to 32 bits, so the value wraps after 2^32 ms, about 49.7
    // days.
    auto d = std::chrono::steady_clock::now() - kStart;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
}

// Zero or negative durations return at once.
void SleepMilliseconds(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

//------------------------------------------------------------------------------
// Frames and message boxes, for tests
//------------------------------------------------------------------------------
void NotifyPresented(const uint32_t* pixels, int width, int height) {
    // Copies width*height pixels, so pixels must be tightly packed with no row padding. The count
    // goes up before the observer runs.
    PlatformState& s = S();
    s.lastFrame.assign(pixels, pixels + static_cast<size_t>(width) * height);
    s.lastWidth = width;
    s.lastHeight = height;
    ++s.presentedFrames;
    if (s.observer) s.observer(pixels, width, height);
}

// The buffer is reallocated and zero-filled only when the size changes. At an unchanged size the
// previous image stays, so a present that covers part of the client keeps the rest.
uint32_t* LastFrameBuffer(int width, int height) {
    PlatformState& s = S();
    if (s.lastWidth != width || s.lastHeight != height) {
        s.lastFrame.assign(static_cast<size_t>(width) * height, 0);
        s.lastWidth = width;
        s.lastHeight = height;
    }
    return s.lastFrame.data();
}

// No copy is made: the caller has already drawn into lastFrame through LastFrameBuffer.
void NotifyLastFramePresented() {
    PlatformState& s = S();
    ++s.presentedFrames;
    if (s.observer) s.observer(s.lastFrame.data(), s.lastWidth, s.lastHeight);
}

void SetFrameObserver(FrameObserver observer) { S().observer = std::move(observer); }

// The reference stays valid only until a present of a new size reallocates the frame.
const std::vector<uint32_t>& LastFrame(int& width, int& height) {
    width = S().lastWidth;
    height = S().lastHeight;
    return S().lastFrame;
}

int PresentedFrameCount() { return S().presentedFrames; }

// With no frame presented yet, nothing is written and it returns false. Each 0x00RRGGBB pixel
// becomes three bytes R, G, B; the top byte is dropped. For example 0xFF336699 gives 33 66 99.
bool SaveLastFrame(const std::string& path) {
    PlatformState& s = S();
    if (s.lastFrame.empty()) return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(s.lastWidth) * s.lastHeight * 3);
    for (size_t i = 0; i < s.lastFrame.size(); ++i) {
        uint32_t p = s.lastFrame[i];
        rgb[i * 3 + 0] = static_cast<uint8_t>(p >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(p);
    }
    return stbi_write_png(path.c_str(), s.lastWidth, s.lastHeight, 3, rgb.data(), s.lastWidth * 3) != 0;
}

// Every box is both printed and kept; the list only grows until ClearRecordedMessageBoxes.
void RecordMessageBox(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    S().messageBoxes.push_back(caption + ": " + text);
}

const std::vector<std::string>& RecordedMessageBoxes() { return S().messageBoxes; }
void ClearRecordedMessageBoxes() { S().messageBoxes.clear(); }

//------------------------------------------------------------------------------
// Shared helpers
//------------------------------------------------------------------------------
void StretchBlit(const uint32_t* src, int srcW, int srcH, int srcPitchBytes,
                 const IntRect& source, uint32_t* dst, int dstW, int dstH,
                 const IntRect& dest) {
    int sw = source.Width(), sh = source.Height();
    int dw = dest.Width(), dh = dest.Height();
    // An empty or inverted rectangle on either side draws nothing.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // The source row step is converted from bytes to pixels. Destination rows are always dstW
    // pixels apart.
    const int srcPitch = srcPitchBytes / 4;
    // Same size: plain row copies.
    if (sw == dw && sh == dh) {
        for (int y = 0; y < dh; ++y) {
            int sy = source.top + y, dy = dest.top + y;
            if (sy < 0 || sy >= srcH || dy < 0 || dy >= dstH) continue;
            // Narrows the copied columns so both source and destination stay inside their images.
            // For example, dest.left = -5 gives x0 = 5, skipping the first five columns on both
            // sides.
            int x0 = 0, x1 = dw;
            if (dest.left + x0 < 0) x0 = -dest.left;
            if (source.left + x0 < 0) x0 = -source.left;
            if (dest.left + x1 > dstW) x1 = dstW - dest.left;
            if (source.left + x1 > srcW) x1 = srcW - source.left;
            if (x1 <= x0) continue;
            std::memcpy(dst + static_cast<size_t>(dy) * dstW + dest.left + x0,
                        src + static_cast<size_t>(sy) * srcPitch + source.left + x0,
                        static_cast<size_t>(x1 - x0) * 4);
        }
        return;
    }
    // Point sampling in 16.16 fixed point.
    const int64_t stepX = (static_cast<int64_t>(sw) << 16) / dw;
    const int64_t stepY = (static_cast<int64_t>(sh) << 16) / dh;
    for (int y = 0; y < dh; ++y) {
        int dy = dest.top + y;
        if (dy < 0 || dy >= dstH) continue;
        int sy = source.top + static_cast<int>((y * stepY + stepY / 2) >> 16);
        if (sy < 0 || sy >= srcH) continue;
        const uint32_t* srow = src + static_cast<size_t>(sy) * srcPitch;
        uint32_t* drow = dst + static_cast<size_t>(dy) * dstW;
        int64_t fx = stepX / 2;
        for (int x = 0; x < dw; ++x, fx += stepX) {
            int dx = dest.left + x;
            int sx = source.left + static_cast<int>(fx >> 16);
            // Each pixel is clipped on its own; destination pixels that fall outside are left
            // unchanged.
            if (dx < 0 || dx >= dstW || sx < 0 || sx >= srcW) continue;
            drow[dx] = srow[sx];
        }
    }
}

// Lists every table size that fits the desktop, first at 32 bits and then at 16, all at 60 Hz. The
// desktop size is appended to each depth when the table lacks it. A 1920x1080 desktop gives 17
// sizes per depth, 34 modes in all.
std::vector<DisplayMode> StandardDisplayModes(int desktopWidth, int desktopHeight) {
    static const int kSizes[][2] = {
        {640, 480},   {720, 480},   {720, 576},   {800, 600},   {1024, 768},  {1152, 864},
        {1280, 720},  {1280, 768},  {1280, 800},  {1280, 960},  {1280, 1024}, {1360, 768},
        {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080},
        {1920, 1200}, {2560, 1440}, {2560, 1600}, {3840, 2160}};
    std::vector<DisplayMode> modes;
    bool desktopListed = false;
    for (int bits : {32, 16}) {
        for (const auto& s : kSizes) {
            if (s[0] > desktopWidth || s[1] > desktopHeight) continue;
            modes.push_back({s[0], s[1], bits, 60});
            if (s[0] == desktopWidth && s[1] == desktopHeight) desktopListed = true;
        }
        if (!desktopListed) modes.push_back({desktopWidth, desktopHeight, bits, 60});
        // Reset so the 16-bit pass checks for the desktop size again.
        desktopListed = false;
    }
    return modes;
}

}  // namespace orvel::platform
