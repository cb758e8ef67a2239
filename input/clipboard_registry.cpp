// Orvel input — the clipboard and the registry.
//
// The clipboard holds plain text. The registry commands work on the
// local-machine root: numbers and strings under "\"-separated key paths.
// Paths and value names longer than 254 characters make a command do
// nothing, and a string value of 254 characters or more reads as empty.
// Failures are silent: a missing key or value reads as 0 or "".

#include <cstring>

#include "input/input_internal.hpp"
#include "platform/input/input.hpp"
#include "platform/input/registry.hpp"

#include <orvel/input.hpp>

namespace orvel::input {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr size_t kMaxNameLength = 254;   // characters of a key path or value name
constexpr size_t kStringReadLimit = 255; // bytes with the terminator a string may take to be read

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

bool NamesFit(const char* keyPath, const char* valueName) {
    return (!keyPath || std::strlen(keyPath) <= kMaxNameLength) &&
           (!valueName || std::strlen(valueName) <= kMaxNameLength);
}

}  // namespace
}  // namespace orvel::input

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

//------------------------------------------------------------------------------
// Clipboard
//------------------------------------------------------------------------------
int WriteToClipboard(StringArg text) { return platform::SetClipboardText(input::Text(text)) ? 1 : 0; }

std::string GetClipboard() {
    std::string text;
    return platform::GetClipboardText(text) ? text : std::string();
}

//------------------------------------------------------------------------------
// Registry
//------------------------------------------------------------------------------
void WriteToRegistry(StringArg keyPath, StringArg valueName, int value) {
    if (!input::NamesFit(keyPath, valueName)) return;
    platform::RegistryValue v;
    v.type = platform::RegistryValue::Type::Number;
    v.number = static_cast<uint32_t>(value);
    platform::RegistryWrite(input::Text(keyPath), input::Text(valueName), v);
}

void WriteStringToRegistry(StringArg keyPath, StringArg valueName, StringArg text) {
    if (!input::NamesFit(keyPath, valueName)) return;
    platform::RegistryValue v;
    v.type = platform::RegistryValue::Type::String;
    v.text = input::Text(text);
    platform::RegistryWrite(input::Text(keyPath), input::Text(valueName), v);
}

int GetRegistry(StringArg keyPath, StringArg valueName) {
    if (!input::NamesFit(keyPath, valueName)) return 0;
    platform::RegistryValue v;
    if (!platform::RegistryRead(input::Text(keyPath), input::Text(valueName), v)) return 0;
    return v.type == platform::RegistryValue::Type::Number ? static_cast<int>(v.number) : 0;
}

std::string GetRegistryString(StringArg keyPath, StringArg valueName) {
    if (!input::NamesFit(keyPath, valueName)) return {};
    platform::RegistryValue v;
    if (!platform::RegistryRead(input::Text(keyPath), input::Text(valueName), v)) return {};
    if (v.type != platform::RegistryValue::Type::String || v.text.size() + 1 >= input::kStringReadLimit) return {};
    return v.text;
}

}  // namespace orvel
