// Orvel — core commands: runtime errors, the checklist and the Escape key.
#pragma once

#include <cstdint>
#include <string>

namespace orvel {

// The last runtime error number (0: none); ClearRuntimeError sets it to 0.
uint32_t GetRuntimeError();
void ClearRuntimeError();

// The checklist filled by query commands (fonts, display modes, files ...).
// Indexes are 1-based.
int ChecklistQuantity();
std::string ChecklistString(int index);
int ChecklistValueA(int index);
int ChecklistValueB(int index);
int ChecklistValueC(int index);
int ChecklistValueD(int index);

// Escape ends the program (the default). Disabled, Escape is an ordinary key
// that a program reads like any other (a pause menu, say); closing the
// window still ends the program.
void DisableEscapeKey();
void EnableEscapeKey();

}  // namespace orvel

// A program defines this; the engine calls it once it has started.
void AppMain();
