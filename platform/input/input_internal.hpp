// Orvel platform/input — what the input platform's files share.
#pragma once

#include <string>

namespace orvel::platform {

// SDL's joystick, game-controller and haptic subsystems (nested counts).
bool StartControllerSubsystem();
void StopControllerSubsystem();

// Engine text (Windows-1252) to and from UTF-8; characters outside the code
// page become '?'.
std::string CodePageToUtf8(const std::string& text);
std::string Utf8ToCodePage(const std::string& text);

// On an X display: 1 when the clipboard's owner offers UTF-8 text, 0 when it
// does not or there is no owner, -1 when that cannot be told (not X, no
// answer).
int X11ClipboardOffersText();

}  // namespace orvel::platform
