// Fuzz target of the input script (ORVEL_SCRIPT): the parser, then the steps
// it made, run until they wait.

#include <algorithm>
#include <cctype>
#include <string>

#include "fuzz/target.hpp"
#include "platform/window/window.hpp"

namespace orvel::fuzz {
namespace {

bool ScriptOne(const uint8_t* data, size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    std::string error;
    const bool ok = platform::LoadInputScript(script, &error);
    if (!ok && error.empty()) return false;   // a refused script always says why
    std::string lower = script;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Screenshots write files wherever the script names them: parsed, not run.
    if (ok && lower.find("shot") == std::string::npos)
        for (int i = 0; i < 64 && platform::InputScriptActive(); ++i) platform::RunInputScript();
    platform::ClearMessages();
    platform::LoadInputScript("", nullptr);   // no steps left for the next input
    return true;
}

std::vector<std::pair<std::string, Bytes>> ScriptSeeds() {
    const char* scripts[] = {
        "wait 10; key space; type Hello, World 42; move 10 20; click left; click right",
        "down shift; key a; up shift; key f1; key escape; key return; close",
        "wait 0;;  move -5 7 ; type  ; key lbracket; key pagedown",
    };
    std::vector<std::pair<std::string, Bytes>> seeds;
    int n = 0;
    for (const char* s : scripts) {
        Bytes b(s, s + std::char_traits<char>::length(s));
        if (!platform::LoadInputScript(s, nullptr)) b.clear();   // reported as a bad seed
        seeds.push_back({"script" + std::to_string(++n), b});
    }
    platform::LoadInputScript("", nullptr);
    return seeds;
}

}  // namespace

const Target kTarget = {"input_script", nullptr, &ScriptOne, &ScriptSeeds};

}  // namespace orvel::fuzz
