// Orvel core — the program entry point: start the engine, run AppMain, end.
//
// Kept apart from the engine's objects so that test programs, which bring
// their own main and no AppMain, link without it.

#include <cstdio>

#include "core/core.hpp"
#include "core/engine.hpp"
#include "platform/window/window.hpp"

#include <orvel/core.hpp>

namespace orvel::core {

int RunProgram(int argc, char** argv) {
    SetCommandLine(argc, argv);
    if (!EngineStart()) {
        std::fprintf(stderr, "orvel: the display could not be started (runtime error %u); the program ends.\n",
                     GetRuntimeError());
        CloseEngine();
        platform::ShutdownBackend();
        return 1;
    }
    AppMain();
    // The libraries are closed in order rather than left to the process end,
    // so that every file and device is released cleanly.
    CloseEngine();
    platform::ShutdownBackend();
    return 0;
}

}  // namespace orvel::core

int main(int argc, char** argv) { return orvel::core::RunProgram(argc, argv); }
