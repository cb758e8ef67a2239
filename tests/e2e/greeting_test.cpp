// The greeting card end to end, headless: the program's own AppMain driven by
// the input script, its pictures checked pixel by pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/core_internal.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <orvel.hpp>

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;   // 0xRRGGBB
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    bool Black(int x, int y) const { return At(x, y) == 0x000000; }
};

Picture Load(const std::string& path) {
    Picture p;
    int comp = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &comp, 3);
    if (!data) return p;
    p.px.resize(static_cast<size_t>(p.w) * p.h);
    for (size_t i = 0; i < p.px.size(); ++i)
        p.px[i] = (static_cast<uint32_t>(data[i * 3]) << 16) | (data[i * 3 + 1] << 8) | data[i * 3 + 2];
    stbi_image_free(data);
    return p;
}

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

const int kDots[6][2] = {{300, 165}, {275, 100}, {150, 125}, {325, 100}, {450, 125}, {300, 300}};
const int kLines[6][4] = {{300, 165, 275, 100}, {275, 100, 150, 125}, {325, 100, 450, 125},
                          {300, 165, 325, 100}, {450, 125, 300, 300}, {150, 125, 300, 300}};

// Runs the card with a script; returns how long AppMain took in ms.
class Greeting : public ::testing::Test {
protected:
    orvel::test::TempDir dir;
    // pumpFirst: let the script's first messages arrive before AppMain, as
    // a key already held when the program reaches its prompt.
    uint32_t Run(const std::string& script, bool pumpFirst = false) {
        orvel::test::StartEngine();
        std::string error;
        EXPECT_TRUE(orvel::platform::LoadInputScript(script, &error)) << error;
        if (pumpFirst) orvel::core::Pump();
        const uint32_t start = orvel::Timer();
        AppMain();
        return orvel::Timer() - start;
    }
    void TearDown() override { orvel::test::CloseEngine(); }
    std::string Shot(const char* name) { return dir / name; }
};

// Black pixels in rows [y0, y1): count and column range.
struct Ink {
    int count = 0, left = 10000, right = -1;
};
Ink BlackIn(const Picture& p, int y0, int y1, int x0 = 0, int x1 = 640) {
    Ink ink;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.Black(x, y)) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

TEST_F(Greeting, TheCardAndItsGreeting) {
    const std::string script = "wait 400; shot " + Shot("1.png") + "; key space; wait 400; shot " + Shot("2.png") +
                               "; key space";
    Run(script);
    // The program ended on the second key, in the window it titled.
    EXPECT_EQ(orvel::core::gCore.window->Title(), "Valentines Day");

    Picture first = Load(Shot("1.png"));
    ASSERT_EQ(first.w, 640);
    ASSERT_EQ(first.h, 480);
    // White outside the panel; the panel red over exactly 100..499 by 80..349
    // wherever the heart and the text are not.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool panel = x >= 100 && x < 500 && y >= 80 && y < 350;
            const uint32_t c = first.At(x, y);
            if (!panel) {
                ASSERT_EQ(c, kWhite) << x << "," << y;
            } else {
                ASSERT_TRUE(c == kRed || c == 0) << x << "," << y << " " << std::hex << c;
            }
        }
    EXPECT_EQ(first.At(100, 80), kRed);
    EXPECT_EQ(first.At(499, 349), kRed);
    for (const auto& d : kDots) EXPECT_TRUE(first.Black(d[0], d[1])) << d[0] << "," << d[1];
    // Each line is black along its length (within the pixel its point falls in).
    for (const auto& l : kLines) {
        for (int i = 0; i <= 20; ++i) {
            const double t = i / 20.0;
            const double x = l[0] + (l[2] - l[0]) * t, y = l[1] + (l[3] - l[1]) * t;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = first.Black(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy);
            EXPECT_TRUE(near) << "line " << l[0] << "," << l[1] << "-" << l[2] << "," << l[3] << " at t=" << t;
        }
    }
    // The prompt: black text under the heart, centred on x = 300, from y = 320.
    Ink prompt = BlackIn(first, 320, 350);
    EXPECT_GT(prompt.count, 200);
    EXPECT_NEAR((prompt.left + prompt.right) / 2.0, 300.0, 6.0);
    EXPECT_EQ(BlackIn(first, 301, 320).count, 0);   // nothing between the heart's tip and the text
    Ink before = BlackIn(first, 178, 200, 150, 450);

    Picture second = Load(Shot("2.png"));
    ASSERT_EQ(second.w, 640);
    Ink greeting = BlackIn(second, 178, 200, 150, 450);
    EXPECT_GT(greeting.count, before.count + 100);   // the greeting appeared on the heart
    Ink text = BlackIn(second, 180, 197, 205, 395);
    EXPECT_NEAR((text.left + text.right) / 2.0, 300.0, 6.0);
    // The first text is still there.
    EXPECT_EQ(BlackIn(second, 320, 350).count, prompt.count);
}

TEST_F(Greeting, AKeyHeldWhenThePromptAppearsDoesNotCount) {
    const std::string script = "down space; wait 300; up space; wait 200; shot " + Shot("held.png") +
                               "; key space; wait 300; shot " + Shot("pressed.png") + "; key space";
    Run(script, true);
    Picture held = Load(Shot("held.png")), pressed = Load(Shot("pressed.png"));
    ASSERT_EQ(held.w, 640);
    ASSERT_EQ(pressed.w, 640);
    // Released without a new press: still the prompt alone.
    EXPECT_LT(BlackIn(held, 180, 197, 205, 395).count, BlackIn(pressed, 180, 197, 205, 395).count - 100);
}

TEST_F(Greeting, ClosingOrEscapeEndsItAtEitherPrompt) {
    const char* scripts[] = {"wait 200; close", "wait 200; key space; wait 200; close", "wait 200; key escape",
                             "wait 200; key space; wait 200; key escape"};
    for (const char* s : scripts) {
        uint32_t took = Run(s);
        EXPECT_LT(took, 3000u) << s;
        EXPECT_TRUE(orvel::core::gCore.quit) << s;
        orvel::test::CloseEngine();
    }
}

}  // namespace
