// Print console and input line: scrolling past the bottom of the window,
// lines read through the input script (Enter, Escape, Backspace, the echo and
// its erasing), the memory console used before the display is ready, and the
// same program in a real SDL window on an X server (skipped without DISPLAY).

#include <gtest/gtest.h>

#include <memory>

#include "support/x_screen.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/core_internal.hpp"
#include "core/engine.hpp"
#include "core/print_console.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"

#include <orvel.hpp>

namespace orvel {
namespace {

using core::gCore;
using core::gCoreData;
using test::CoreTest;
using test::EngineTest;

//------------------------------------------------------------------------------
// Pictures
//------------------------------------------------------------------------------
// An XRGB picture; anything but black counts as ink.
struct Picture {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;

    bool Ink(int x, int y) const { return (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != 0; }

    // Rows from top to bottom (clipped) holding ink between left and right.
    std::set<int> InkedRows(int top, int bottom, int left = 0, int right = -1) const {
        if (right < 0) right = width;
        std::set<int> rows;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width); ++x)
                if (Ink(x, y)) {
                    rows.insert(y);
                    break;
                }
        return rows;
    }

    // Leftmost and rightmost inked columns of the rows top to bottom; -1 when none.
    void InkedSpan(int top, int bottom, int& first, int& last) const {
        first = last = -1;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = 0; x < width; ++x)
                if (Ink(x, y)) {
                    if (first < 0 || x < first) first = x;
                    last = std::max(last, x);
                }
    }
};

// What the window shows after a frame.
Picture Shown() {
    Sync();
    Picture p;
    p.pixels = platform::LastFrame(p.width, p.height);
    return p;
}

// The bottom limit from the main window's client and outer sizes.
int BottomLimit() {
    platform::Window* w = gCoreData.mainWindow;
    return w->ClientRect().Height() + gCoreData.windowHeight - w->WindowRect().Height();
}

//------------------------------------------------------------------------------
// Checks shared by the headless and the real window
//------------------------------------------------------------------------------
// Prints 40 lines, line i being i + 1 characters "#". Until the bottom is
// reached each line goes one text height further down; from then on the
// screen scrolls so that the next line starts one text height above the
// limit, and the picture shows the last lines stacked above it with nothing
// below.
void PrintFortyLinesAndCheck() {
    ClearPrintScreen();
    const int h = TextHeight(" "), cw = TextWidth("#");
    ASSERT_GT(h, 0);
    ASSERT_GT(cw, 0);
    const int limit = BottomLimit();
    ASSERT_LT(limit, 40 * h) << "40 lines must reach past the bottom";
    ASSERT_GT(limit, 2 * h);

    Print("#");
    // The rows a line of "#" inks, counted from its top.
    std::set<int> glyphRows = Shown().InkedRows(0, h);
    ASSERT_FALSE(glyphRows.empty());
    for (int i = 1; i < 40; ++i) {
        Print(std::string(static_cast<size_t>(i) + 1, '#'));
        ASSERT_EQ(gCoreData.printY, std::min((i + 1) * h, limit - h)) << "after line " << i;
        ASSERT_EQ(gCoreData.printX, 0);
    }

    const Picture last = Shown();
    std::set<int> expectedRows;
    for (int i = 0; i < 40; ++i) {
        const int top = limit - h - (40 - i) * h;
        for (int r : glyphRows)
            if (top + r >= 0) expectedRows.insert(top + r);
        if (top < 0) continue;
        int first = -1, right = -1;
        last.InkedSpan(top, top + h, first, right);
        EXPECT_GE(first, 0) << "line " << i << " at " << top;
        EXPECT_LT(first, cw) << "line " << i;
        EXPECT_GE(right, i * cw) << "line " << i;
        EXPECT_LT(right, (i + 1) * cw) << "line " << i;
    }
    // Every inked row of the window, the band from limit - h down included.
    EXPECT_EQ(last.InkedRows(0, last.height), expectedRows);
}

// Runs the input line on a script of keys.
std::string TypeLine(const char* script) {
    std::string error;
    EXPECT_TRUE(platform::LoadInputScript(script, &error)) << error;
    return Input();
}

//------------------------------------------------------------------------------
// Print console
//------------------------------------------------------------------------------
TEST_F(EngineTest, FortyLinesScrollOneLineAboveTheBottomLimit) { PrintFortyLinesAndCheck(); }

TEST_F(EngineTest, PrintFormsAndTheInlineCursor) {
    ClearPrintScreen();
    const int h = TextHeight(" ");
    struct Case {
        void (*print)();
        const char* text;   // what the form prints
        bool newline;
    };
    const Case cases[] = {
        {[] { PrintInline("ab"); }, "ab", false},
        {[] { PrintInline(int64_t{-9000000000}); }, "-9000000000", false},
        {[] { PrintInline(0.1f); }, "0.1", false},
        {[] { PrintInline(2.5e10f); }, "2.5e+10", false},
        {[] { Print(42); }, "42", true},
        {[] { PrintInline('a'); }, "a", false},   // a char is a character, not 97
        {[] { Print(nullptr); }, "", false},   // a missing string prints nothing
        {[] { PrintBlankLine(); }, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int x = gCoreData.printX, y = gCoreData.printY;
        c.print();
        if (c.newline) {
            EXPECT_EQ(gCoreData.printX, 0);
            EXPECT_EQ(gCoreData.printY, y + h);
        } else {
            EXPECT_EQ(gCoreData.printX, x + TextWidth(c.text));
            EXPECT_EQ(gCoreData.printY, y);
        }
    }
    // The inline pieces of the first line sit side by side from x 0.
    int first = -1, right = -1;
    Shown().InkedSpan(0, h, first, right);
    const int width = TextWidth("ab-90000000000.12.5e+1042");
    EXPECT_GE(first, 0);
    EXPECT_LT(right, width);
    EXPECT_GE(right, width - TextWidth("2"));

    SetCursor(17, 33);
    EXPECT_EQ(gCoreData.printX, 17);
    EXPECT_EQ(gCoreData.printY, 33);
    ClearPrintScreen();
    EXPECT_EQ(gCoreData.printX, 0);
    EXPECT_EQ(gCoreData.printY, 0);
    EXPECT_TRUE(Shown().InkedRows(0, 480).empty());
}

TEST_F(EngineTest, LineFeedsMoveTheCursorOneLineEach) {
    ClearPrintScreen();
    const int h = TextHeight(" ");
    Print("ab\ncd");
    EXPECT_EQ(gCoreData.printY, 2 * h);
    PrintInline("e\nfg");
    EXPECT_EQ(gCoreData.printY, 3 * h);
    EXPECT_EQ(gCoreData.printX, TextWidth("fg"));
    Print('x');
    EXPECT_EQ(gCoreData.printY, 4 * h);
    // Four lines of ink, none drawn over another: "fgx" is one line.
    const Picture shown = Shown();
    for (int line = 0; line < 4; ++line) EXPECT_FALSE(shown.InkedRows(line * h, (line + 1) * h).empty()) << line;
    int first = -1, right = -1;
    shown.InkedSpan(3 * h, 4 * h, first, right);
    EXPECT_GE(right, TextWidth("fg"));
    shown.InkedSpan(h, 2 * h, first, right);
    EXPECT_LT(right, TextWidth("cd")) << "nothing printed over the second line";
}

TEST_F(EngineTest, InputLinesScrollAsPrintedLinesDo) {
    ClearPrintScreen();
    const int h = TextHeight(" "), limit = BottomLimit();
    for (int i = 0; i < 40; ++i) Print("#");
    ASSERT_EQ(gCoreData.printY, limit - h);
    EXPECT_EQ(TypeLine("type 12; key enter"), "12");
    EXPECT_EQ(gCoreData.printY, limit - h);
    EXPECT_EQ(TypeLine("type 34; key enter"), "34");
    EXPECT_EQ(gCoreData.printY, limit - h);
    // Both typed lines are on screen, just above the cursor: "12" above "34".
    const Picture shown = Shown();
    int first = -1, right = -1;
    shown.InkedSpan(limit - 2 * h, limit - h, first, right);
    EXPECT_GE(right, TextWidth("3")) << "the last typed line is in view";
    shown.InkedSpan(limit - 3 * h, limit - 2 * h, first, right);
    EXPECT_GE(right, TextWidth("1"));
    EXPECT_TRUE(shown.InkedRows(limit - h, shown.height).empty());
}

TEST_F(EngineTest, TheCoreRecordPrintsThroughTheConsole) {
    ClearPrintScreen();
    ASSERT_NE(gCoreData.print, nullptr);
    gCoreData.print("from a library", true);
    EXPECT_EQ(gCoreData.printY, TextHeight(" "));
    EXPECT_FALSE(Shown().InkedRows(0, TextHeight(" ")).empty());
}

//------------------------------------------------------------------------------
// Input line
//------------------------------------------------------------------------------
TEST(InputLine, TypedLinesAndWhatTheyLeaveOnTheScreen) {
    struct Case {
        const char* script;
        bool escapeEndsProgram;
        const char* line;
        bool programEnds;
    };
    const Case cases[] = {
        {"type 12; key enter", true, "12", false},
        {"type 123; key backspace; key backspace; type 5; key enter", true, "15", false},
        {"key backspace; type x; key backspace; key enter", true, "", false},
        {"type ab; key escape", false, "ab", false},   // Escape ends the line and keeps it
        {"type 7; key escape", true, "7", true},       // ... also when it ends the program
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        test::StartEngine();
        gCoreData.escapeEndsProgram = c.escapeEndsProgram ? 1 : 0;
        ClearPrintScreen();
        const int x0 = 40, y0 = 96, h = TextHeight(" ");
        SetCursor(x0, y0);
        EXPECT_EQ(TypeLine(c.script), c.line);
        EXPECT_EQ(gCore.quit, c.programEnds);
        EXPECT_EQ(gCoreData.printX, 0);
        EXPECT_EQ(gCoreData.printY, y0 + h);

        // The line stays echoed where it was typed, exactly as the text
        // alone draws it: removed characters and the cursor mark are gone.
        const Picture echoed = Shown();
        ClearPrintScreen();
        Text(x0, y0, c.line);
        const Picture plain = Shown();
        ASSERT_EQ(echoed.pixels.size(), plain.pixels.size());
        size_t differing = 0;
        for (size_t i = 0; i < plain.pixels.size(); ++i)
            differing += (echoed.pixels[i] & 0xFFFFFF) != (plain.pixels[i] & 0xFFFFFF);
        EXPECT_EQ(differing, 0u);
        if (*c.line) {
            EXPECT_FALSE(plain.InkedRows(y0, y0 + h).empty());
        }
        test::CloseEngine();
    }
}

TEST_F(EngineTest, NumbersFromTypedLines) {
    platform::LoadInputScript("type 12; key enter", nullptr);
    EXPECT_EQ(InputInteger(), 12);
    platform::LoadInputScript("type -2.5; key enter", nullptr);
    EXPECT_DOUBLE_EQ(InputFloat(), -2.5);
    platform::LoadInputScript("type x7; key enter", nullptr);
    EXPECT_EQ(InputInteger(), 0);
}

//------------------------------------------------------------------------------
// Before the display is ready
//------------------------------------------------------------------------------
TEST_F(CoreTest, BeforeTheDisplayTheConsolePrintsIntoMemory) {
    ClearPrintScreen();
    int w = 0, h = 0;
    const uint32_t* pixels = core::ConsoleMemorySurface(w, h);
    ASSERT_NE(pixels, nullptr);
    auto picture = [&] {
        Picture p;
        p.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h);
        p.width = w;
        p.height = h;
        return p;
    };
    const int lh = core::ConsoleLineHeight();
    ASSERT_GT(lh, 0);

    Print("#");
    EXPECT_EQ(gCoreData.printY, lh);
    const std::set<int> glyphRows = picture().InkedRows(0, h);
    ASSERT_FALSE(glyphRows.empty());
    EXPECT_LT(*glyphRows.rbegin(), lh);

    // Without a window the limit is the bottom of the memory: a line printed
    // on the last line scrolls everything up by one line.
    SetCursor(0, h - lh);
    Print("#");
    EXPECT_EQ(gCoreData.printY, h - lh);
    std::set<int> expected;
    for (int r : glyphRows) expected.insert(h - 2 * lh + r);
    EXPECT_EQ(picture().InkedRows(0, h), expected);

    ClearPrintScreen();
    EXPECT_TRUE(picture().InkedRows(0, h).empty());
    EXPECT_EQ(gCoreData.printY, 0);
}

//------------------------------------------------------------------------------
// A real window (X server)
//------------------------------------------------------------------------------
class ConsoleInRealWindow : public ::testing::Test {
protected:
    std::unique_ptr<test::XServerLock> lock_;   // one real window on the X server at a time
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (CI runs this under Xvfb)";
        lock_ = std::make_unique<test::XServerLock>();
        setenv("ORVEL_NO_DIALOGS", "1", 1);
        platform::ShutdownBackend();
        platform::RequestBackend("sdl");
        if (std::strcmp(platform::ActiveBackend().Name(), "sdl") != 0) GTEST_SKIP() << "SDL could not open the display";
        ASSERT_TRUE(core::EngineStart());
        started_ = true;
    }
    void TearDown() override {
        if (started_) core::CloseEngine();
        platform::ShutdownBackend();
        platform::RequestBackend("");
    }
    bool started_ = false;
};

TEST_F(ConsoleInRealWindow, FortyLinesScrollAndATypedLineReadsBack) {
    PrintFortyLinesAndCheck();
    platform::LoadInputScript("type 12; key enter", nullptr);
    EXPECT_EQ(InputInteger(), 12);
}

}  // namespace
}  // namespace orvel
