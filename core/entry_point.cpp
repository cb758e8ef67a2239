// Orvel core — the program entry point: start the engine, run AppMain, end.
//
// Kept apart from the engine's objects so that test programs, which bring
// their own main and no AppMain, link without it.

#include <cstdio>
#include <cstdlib>

#include "core/core.hpp"
#include "core/engine.hpp"
#include "platform/window/window.hpp"

#include <orvel/core.hpp>

namespace orvel::core {

namespace {

bool gEngineOpen = false;   // started by RunProgram and not closed yet

// Close the libraries in order, then the window backend; once only.
void CloseProgram() {
    if (!gEngineOpen) return;
    gEngineOpen = false;
    CloseEngine();
    platform::ShutdownBackend();
}

}  // namespace

int RunProgram(int argc, char** argv) {
    SetCommandLine(argc, argv);
    if (!EngineStart()) {
        std::fprintf(stderr, "orvel: the display could not be started (runtime error %u); the program ends.\n",
                     GetRuntimeError());
        CloseEngine();
        platform::ShutdownBackend();
        return 1;
    }
    gEngineOpen = true;
    // A program may leave with exit() from inside AppMain. The engine is then
    // closed from this handler, which runs before the destructors of every
    // static object made before it (the window, the backend, the libraries'
    // state: all made during start-up), so none of them can outlive or
    // precede another at shut-down.
    std::atexit(&CloseProgram);
    AppMain();
    // The libraries are closed in order rather than left to the process end,
    // so that every file and device is released cleanly.
    CloseProgram();
    return 0;
}

}  // namespace orvel::core

int main(int argc, char** argv) { return orvel::core::RunProgram(argc, argv); }
