// 2D drawing: dots, lines, boxes, glyphs and the greeting card's frame.

#include <string>

#include "bench/bench_util.hpp"
#include "core/engine.hpp"
#include "platform/window/window.hpp"

#include <orvel.hpp>

using namespace orvel;

int main(int argc, char** argv) {
    // Keeps the process on one core so each rate below is measured on one core.
    bench::StayOnOneCore();
    const bench::Selection want(argc, argv);
    // Runs on the headless backend, so nothing is shown on screen while the drawing is timed.
    platform::RequestBackend("headless");
    // If the engine fails to start, the program exits with 1 before anything is drawn.
    if (!core::EngineStart()) return 1;
    ClearScreen(RGB(0, 0, 0));
    SetInk(RGB(255, 255, 255), 0);

    // One counter is shared by every lambda below, so it keeps counting up from one benchmark into
    // the next.
    int i = 0;
    if (want("dots")) {
        // The counter gives the dot's position: x is its low 9 bits (0 to 511) and y the next 8
        // bits (0 to 255). For example, i = 1000 puts the dot at x 488, y 1.
        double dots = bench::Rate([&] { Dot(i & 511, (i >> 9) & 255); ++i; }, 1.0, 1000);
        bench::Print("dots per second (unlocked)", dots, "dots/s", 20e6);
        // The same dot loop is timed again between LockPixels and UnlockPixels, which gives the
        // second figure.
        LockPixels();
        double lockedDots = bench::Rate([&] { Dot(i & 511, (i >> 9) & 255); ++i; }, 1.0, 10000);
        UnlockPixels();
        bench::Print("dots per second (under LockPixels)", lockedDots, "dots/s", 100e6);
    }

    if (want("lines")) {
        double lines = bench::Rate([&] {
            // Lines start at y 0 to 399 and reach at most y 436.
            int y = i % 400;
            Line(10, y, 110, y + 37);   // 100 pixels along the major axis
            ++i;
        }, 1.0, 1000);
        bench::Print("100-pixel lines per second", lines, "lines/s", 10e6);
    }

    if (want("boxes")) {
        double boxes = bench::Rate([&] {
            // The box's corner moves across 500 columns and then down 400 rows. For example, i =
            // 1234 gives x 234, y 2.
            int x = i % 500, y = (i / 500) % 400;
            Box(x, y, x + 64, y + 64);
            ++i;
        }, 1.0, 1000);
        bench::Print("64x64 boxes per second", boxes, "boxes/s", 500e3);
    }

    if (want("glyphs")) {
        const std::string line(50, 'g');
        Text(0, 0, "warm");
        // Each call draws 50 glyphs on one of 30 rows 16 pixels apart, so the call rate is
        // multiplied by 50 below.
        double texts = bench::Rate([&] { Text(0, (i++ % 30) * 16, line.c_str()); }, 1.0, 100);
        bench::Print("glyphs per second through Text", texts * 50, "glyphs/s", 2e6);
    }

    // The greeting card's frame: its drawing once, then frames while it waits.
    if (want("frame")) {
        ClearScreen(RGB(255, 255, 255));
        SetInk(RGB(255, 0, 0), RGB(0, 0, 0));
        Box(100, 80, 500, 350);
        SetInk(RGB(0, 0, 0), RGB(0, 0, 0));
        Line(300, 165, 275, 100);
        CenterText(300, 320, "Press any Key to open your message...");
        double frames = bench::Rate([] { Sync(); }, 2.0, 10);
        bench::Print("greeting card frames per second", frames, "frames/s", 5000);
    }
    // The engine is closed before the backend it started on is shut down.
    core::CloseEngine();
    platform::ShutdownBackend();
    return 0;
}
