// Orvel platform/window — the headless backend.
//
// No display: windows are kept in memory with the same geometry rules as a
// desktop (a framed window has borders and a caption), input arrives as
// posted messages (tests, the input script), every present is kept for tests
// and message boxes are written to standard error and recorded.

#include <cstdlib>
#include <cstdio>
#include <vector>

#include "platform/window/backend_internal.hpp"

namespace orvel::platform {
namespace {

// Frame sizes of a framed window, as a desktop theme would draw them.
constexpr int kBorder = 8, kCaption = 23;

class HeadlessBackend;

// Keeps the outer window rectangle; the client size is derived from it by taking off the frame.
// The window registers with its owner through CreateWindow and leaves through its destructor, so
// the owner must outlive it.
class HeadlessWindow final : public Window {
public:
    HeadlessWindow(HeadlessBackend* owner, std::string title, uint32_t style, int x, int y, int w, int h)
        : owner_(owner), title_(std::move(title)), style_(style), x_(x), y_(y), w_(w), h_(h) {}
    ~HeadlessWindow() override;

    void SetTitle(const std::string& t) override { title_ = t; }
    std::string Title() const override { return title_; }
    void SetStyle(uint32_t s) override { style_ = s; }
    uint32_t Style() const override { return style_; }
    // Negative sizes are clamped to 0. WM_SIZE carries the client size: a captioned 800x600 window
    // reports 784x561.
    void SetPlacement(int x, int y, int w, int h) override {
        x_ = x; y_ = y; w_ = w > 0 ? w : 0; h_ = h > 0 ? h : 0;
        PostMessage({this, WM_SIZE, 0, MakeLParam(ClientRect().right, ClientRect().bottom), {}});
    }
    void Show(int cmd) override {
        // Hiding or minimising hides it. Any other command shows it and posts WM_ACTIVATE, even
        // when it is already visible.
        visible_ = cmd != SW_HIDE && cmd != SW_MINIMIZE && cmd != SW_SHOWMINIMIZED;
        if (visible_) PostMessage({this, WM_ACTIVATE, 1, 0, {}});
    }
    bool Visible() const override { return visible_; }
    IntRect ClientRect() const override {
        // Fullscreen ignores the frame. The client origin is always 0,0.
        if (fullscreen_) return {0, 0, w_, h_};
        int l, t, r, b;
        Frame(l, t, r, b);
        int cw = w_ - l - r, ch = h_ - t - b;
        return {0, 0, cw > 0 ? cw : 0, ch > 0 ? ch : 0};
    }
    IntRect WindowRect() const override { return {x_, y_, x_ + w_, y_ + h_}; }
    void ToFront() override;
    void ToBack() override;
    void SetFullscreen(bool on) override { fullscreen_ = on; }
    // Focus simply follows visibility; Focus() changes nothing.
    bool HasFocus() const override { return visible_; }
    void Focus() override {}
    void Present(const uint32_t* pixels, int width, int height, int pitchBytes,
                 const IntRect& source, const IntRect& dest) override {
        IntRect client = ClientRect();
        // An empty client presents nothing and is not counted.
        if (client.right <= 0 || client.bottom <= 0) return;
        // One copy: straight into the kept frame that tests and shots read.
        uint32_t* frame = LastFrameBuffer(client.right, client.bottom);
        // With no pixels, the kept frame is still reported presented, with its old contents, or
        // zeros after a size change.
        if (pixels)
            StretchBlit(pixels, width, height, pitchBytes, source, frame, client.right, client.bottom, dest);
        NotifyLastFramePresented();
    }
    bool KeepsLastPresent() const override { return true; }
    void SetCursorVisible(bool) override {}
    void SetCursorImage(const uint32_t*, int, int, bool) override {}
    // Nothing moves: a mouse-move message is posted as if the pointer had gone to x, y.
    void WarpMouse(int x, int y) override {
        PostMessage({this, WM_MOUSEMOVE, 0, MakeLParam(x, y), {}});
    }

private:
    void Frame(int& l, int& t, int& r, int& b) const {
        // A window is framed by every WS_CAPTION bit, a thick frame or a dialog frame. The frame
        // is 8 on each side, and the caption adds 23 to the top only with all WS_CAPTION bits.
        bool framed = (style_ & WS_CAPTION) == WS_CAPTION || (style_ & WS_THICKFRAME) ||
                      (style_ & WS_DLGFRAME);
        l = r = b = framed ? kBorder : 0;
        t = framed ? kBorder + ((style_ & WS_CAPTION) == WS_CAPTION ? kCaption : 0) : 0;
    }

    HeadlessBackend* owner_;
    std::string title_;
    uint32_t style_;
    int x_, y_, w_, h_;
    bool visible_ = false;
    bool fullscreen_ = false;
};

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend() {
        const char* env = std::getenv("ORVEL_DESKTOP");
        // ORVEL_DESKTOP such as "1280x720" sets the desktop size. A malformed or non-positive
        // value falls back to 1920x1080.
        if (env && std::sscanf(env, "%dx%d", &w_, &h_) == 2 && w_ > 0 && h_ > 0) return;
        w_ = 1920;
        h_ = 1080;
    }
    const char* Name() const override { return "headless"; }
    bool Headless() const override { return true; }
    std::unique_ptr<Window> CreateWindow(const std::string& title, uint32_t style, int x, int y,
                                         int width, int height) override {
        auto w = std::make_unique<HeadlessWindow>(this, title, style, x, y, width, height);
        // A new window goes on top of the z-order.
        windows_.push_back(w.get());
        return w;
    }
    void PollEvents() override {}
    int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t) override {
        RecordMessageBox(caption, text);
        // Nothing waits for an answer; it always returns 1.
        return 1;
    }
    void DesktopSize(int& w, int& h) const override { w = w_; h = h_; }
    // Keeps 40 pixels at the bottom out of the work area, so 1080 gives 1040.
    IntRect WorkArea() const override { return {0, 0, w_, h_ - 40}; }
    std::vector<DisplayMode> DisplayModes() const override { return StandardDisplayModes(w_, h_); }
    std::vector<std::string> TopLevelTitles() const override {
        std::vector<std::string> titles;
        for (auto* w : windows_) titles.push_back(w->Title());
        return titles;
    }
    // Removes the first match only; an unknown window changes nothing.
    void Forget(HeadlessWindow* w) {
        for (size_t i = 0; i < windows_.size(); ++i)
            if (windows_[i] == w) { windows_.erase(windows_.begin() + i); break; }
    }
    void Raise(HeadlessWindow* w, bool front) {
        Forget(w);
        // The top of the z-order is the end of the list, so to the back means the start.
        if (front) windows_.push_back(w); else windows_.insert(windows_.begin(), w);
    }

private:
    int w_, h_;
    std::vector<HeadlessWindow*> windows_;   // z-order, bottom first
};

// Unregisters, so TopLevelTitles never reaches a destroyed window.
HeadlessWindow::~HeadlessWindow() { owner_->Forget(this); }
void HeadlessWindow::ToFront() { owner_->Raise(this, true); }
void HeadlessWindow::ToBack() { owner_->Raise(this, false); }

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace orvel::platform
