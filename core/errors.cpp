// Orvel core — runtime errors and message boxes.
//
// A failing command stores a number in the runtime error record and/or shows
// a "Runtime Error" box, then returns a neutral value; the program goes on.

#include <cstdio>

#include "core/core.hpp"
#include "core/core_internal.hpp"
#include "platform/window/window.hpp"

#include <orvel/core.hpp>

namespace orvel::core {

void SetError(uint32_t number) {
    if (gCore.sharedErrorRecord) gCore.sharedErrorRecord->number = number;
}

void ErrorMessage(const char* text) {
    platform::ActiveBackend().ShowMessageBox(text ? text : "", "Runtime Error",
                                             0x41010);
}

void InfoMessage(const char* text, const char* caption) {
    platform::ActiveBackend().ShowMessageBox(text ? text : "", caption ? caption : "",
                                             0x41040);
}

void Warning(uint32_t) {}

void EarlyExitMessage() {
    platform::ActiveBackend().ShowMessageBox("You have hit a FUNCTION declaration mid-program!",
                                             "Early Exit Error", 0);
}

void AllocString(char** pointer, uint32_t size) {
    if (!pointer) return;
    if (size > 0) {
        *pointer = new char[size]();
    } else {
        delete[] *pointer;
    }
}

}  // namespace orvel::core

namespace orvel {

uint32_t GetRuntimeError() {
    return core::gCore.sharedErrorRecord ? core::gCore.sharedErrorRecord->number : 0;
}

void ClearRuntimeError() {
    if (core::gCore.sharedErrorRecord) core::gCore.sharedErrorRecord->number = 0;
}

}  // namespace orvel
