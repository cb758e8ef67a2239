// Orvel core — starting and closing the engine.
#pragma once

namespace orvel::core {

// The engine start routine: core record, library table, error record, the
// window and display (640x480x32, window type 1), every library, 100 ms of
// frames. False when the display could not be started.
bool EngineStart();
// The close routine: every library's Destructor, the display, the window.
// The engine can be started again afterwards.
void CloseEngine();

// Core record, table and error record only, with the libraries that need no
// display constructed. For tests of libraries that draw nothing.
void StartCoreOnly();
void CloseCoreOnly();

// Runs the program: engine start, AppMain, close. Returns the exit status.
int RunProgram(int argc, char** argv);

}  // namespace orvel::core
