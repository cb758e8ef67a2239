// Orvel platform/window — the input script (ORVEL_SCRIPT).
//
// Drives a program without a person on any backend: commands separated by
// ';' post the same messages a keyboard and mouse would. A key press is a
// key-down, then the key-up at a later pump, so that waits see the key as a
// person's press.
//
//   wait MS | key NAME | down NAME | up NAME | type TEXT | move X Y |
//   click left|right | close | shot FILE.png

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>

#include "platform/window/backend_internal.hpp"

namespace orvel::platform {
namespace {

// Pump is never written in a script; only the parser inserts it, to end one RunInputScript call so
// the program takes in what was posted before later steps run.
enum class Op { Wait, KeyDown, KeyUp, Char, Move, ButtonDown, ButtonUp, Close, Shot, Pump };

// a holds the key code, character, button (0 left, 1 right), milliseconds or X; b holds Y for
// Move; text holds the file name of a Shot.
struct Step {
    Op op;
    int a = 0, b = 0;
    std::string text;
};

// One script at a time lives here; a successful LoadInputScript replaces all of it, and
// RunInputScript consumes steps from the front.
struct ScriptState {
    std::deque<Step> steps;
    bool active = false;
    bool loaded = false;      // a script with steps was loaded (it may have run out)
    uint32_t waitUntil = 0;   // ticks at which the current wait ends
    // Set on the first call that reaches a Wait step, so later calls test the same deadline
    // instead of starting it again.
    bool waiting = false;
};

ScriptState& Script() {
    static ScriptState s;
    return s;
}

struct KeyName {
    const char* name;
    int vk;
};

// Several names give one code: left and right modifiers are not told apart, so "lshift" and
// "rshift" both give VK_SHIFT.
const KeyName kKeyNames[] = {
    {"space", VK_SPACE}, {"return", VK_RETURN}, {"enter", VK_RETURN}, {"escape", VK_ESCAPE},
    {"esc", VK_ESCAPE}, {"backspace", VK_BACK}, {"tab", VK_TAB}, {"left", VK_LEFT},
    {"right", VK_RIGHT}, {"up", VK_UP}, {"down", VK_DOWN}, {"shift", VK_SHIFT},
    {"lshift", VK_SHIFT}, {"rshift", VK_SHIFT}, {"control", VK_CONTROL}, {"ctrl", VK_CONTROL},
    {"lcontrol", VK_CONTROL}, {"rcontrol", VK_CONTROL}, {"lctrl", VK_CONTROL},
    {"rctrl", VK_CONTROL}, {"alt", VK_MENU}, {"lalt", VK_MENU}, {"ralt", VK_MENU},
    {"insert", VK_INSERT}, {"delete", VK_DELETE}, {"home", VK_HOME}, {"end", VK_END},
    {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT}, {"capslock", VK_CAPITAL},
    {"pause", VK_PAUSE}, {"minus", VK_OEM_MINUS}, {"equals", VK_OEM_PLUS},
    {"comma", VK_OEM_COMMA}, {"period", VK_OEM_PERIOD}, {"slash", VK_OEM_2},
    {"semicolon", VK_OEM_1}, {"apostrophe", VK_OEM_7}, {"grave", VK_OEM_3},
    {"lbracket", VK_OEM_4}, {"rbracket", VK_OEM_6}, {"backslash", VK_OEM_5},
};

std::string Lower(std::string s) {
    // The cast keeps bytes above 0x7F from becoming negative values, which tolower does not
    // accept.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    // Empty or all-whitespace input gives an empty string, which the parser skips as an empty
    // command.
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The character a key types, 0 for keys that type none.
int KeyCharacter(int vk) {
    // No shift state is kept, so a letter key always types lower case: VK 'Q' (0x51) gives 'q'.
    if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';
    if (vk >= '0' && vk <= '9') return vk;
    switch (vk) {
    case VK_SPACE: return ' ';
    // Return, backspace, tab and escape type their control characters, as a keyboard's character
    // messages do.
    case VK_RETURN: return 13;
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    default: return 0;
    }
}

// One press is the down and its character, a Pump so the program sees the key held, then a 20 ms
// wait before the up, which therefore comes in a later RunInputScript call.
void AddKeyPress(std::deque<Step>& steps, int vk) {
    steps.push_back({Op::KeyDown, vk});
    if (int ch = KeyCharacter(vk)) steps.push_back({Op::Char, ch});
    steps.push_back({Op::Pump});
    steps.push_back({Op::Wait, 20});
    steps.push_back({Op::KeyUp, vk});
}

}  // namespace

// Single characters are tried first, so "f" is the F key and only "f" followed by a digit is a
// function key: "F12" gives 0x70 + 11 = 0x7B, while "f0" and "f25" miss the table and give 0.
int KeyNameToVirtualKey(const std::string& name) {
    std::string n = Lower(name);
    if (n.size() == 1) {
        char c = n[0];
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if (c >= '0' && c <= '9') return c;
    }
    if (n.size() >= 2 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
        int f = std::atoi(n.c_str() + 1);
        if (f >= 1 && f <= 24) return VK_F1 + f - 1;
    }
    for (const auto& k : kKeyNames)
        if (n == k.name) return k.vk;
    return 0;
}

// Parses into a local deque and touches the shared state only after every command parsed, so a
// script that fails leaves the earlier one in place. Commands split on ';' with no escape, so
// "type" text cannot hold one; verbs ignore case, arguments of "type" and "shot" keep it.
bool LoadInputScript(const std::string& script, std::string* error) {
    std::deque<Step> steps;
    std::stringstream all(script);
    std::string item;
    while (std::getline(all, item, ';')) {
        item = Trim(item);
        if (item.empty()) continue;
        size_t space = item.find(' ');
        std::string verb = Lower(item.substr(0, space));
        // A command with no space gets an empty argument, which "wait", "type" (no steps) and
        // "shot" handle as nothing given.
        std::string arg = space == std::string::npos ? "" : Trim(item.substr(space + 1));
        auto fail = [&](const char* why) {
            if (error) *error = "input script: " + std::string(why) + ": '" + item + "'";
            return false;
        };
        if (verb == "wait") {
            char* end = nullptr;
            long ms = std::strtol(arg.c_str(), &end, 10);
            // A non-zero *end means trailing text: "wait 10ms" fails, "wait 10" gives a 10 ms
            // step.
            if (arg.empty() || *end || ms < 0) return fail("wait needs milliseconds");
            steps.push_back({Op::Wait, static_cast<int>(ms)});
        } else if (verb == "key" || verb == "down" || verb == "up") {
            int vk = KeyNameToVirtualKey(arg);
            if (!vk) return fail("unknown key");
            if (verb == "key") AddKeyPress(steps, vk);
            else steps.push_back({verb == "down" ? Op::KeyDown : Op::KeyUp, vk});
            // "down" adds its character as well, so a held letter types once; "up" posts only the
            // release.
            if (verb == "down" && KeyCharacter(vk)) steps.push_back({Op::Char, KeyCharacter(vk)});
        } else if (verb == "type") {
            // Each character is a down, its character, a Pump and an up with no wait, so the
            // program sees one character per pump. Punctuation gets only its character; letters
            // get the upper-case key with the character as written, so "Hi" gives keys 'H','I' and
            // characters 'H','i'.
            for (unsigned char c : arg) {
                int vk = std::isalpha(c) ? std::toupper(c) : std::isdigit(c) ? c : c == ' ' ? VK_SPACE : 0;
                if (vk) steps.push_back({Op::KeyDown, vk});
                steps.push_back({Op::Char, c});
                steps.push_back({Op::Pump});
                if (vk) steps.push_back({Op::KeyUp, vk});
            }
        } else if (verb == "move") {
            int x, y;
            if (std::sscanf(arg.c_str(), "%d %d", &x, &y) != 2) return fail("move needs X Y");
            steps.push_back({Op::Move, x, y});
        } else if (verb == "click") {
            std::string b = Lower(arg);
            if (b != "left" && b != "right") return fail("click needs left or right");
            int button = b == "left" ? 0 : 1;
            // Like a key press, the button is held across a Pump and 20 ms before release, at the
            // point of the last "move".
            steps.push_back({Op::ButtonDown, button});
            steps.push_back({Op::Pump});
            steps.push_back({Op::Wait, 20});
            steps.push_back({Op::ButtonUp, button});
        } else if (verb == "close") {
            steps.push_back({Op::Close});
        } else if (verb == "shot") {
            if (arg.empty()) return fail("shot needs a file name");
            steps.push_back({Op::Shot, 0, 0, arg});
        } else {
            return fail("unknown command");
        }
    }
    ScriptState& s = Script();
    s.steps = std::move(steps);
    // An empty or whitespace-only script leaves nothing active and clears loaded, unloading any
    // earlier script.
    s.active = !s.steps.empty();
    s.loaded = s.active;
    s.waiting = false;
    return true;
}

bool InputScriptActive() { return Script().active; }
bool InputScriptLoaded() { return Script().loaded; }

void RunInputScript() {
    ScriptState& s = Script();
    if (!s.active) return;
    int mouseX = 0, mouseY = 0;
    // Static so a "click" in a later call still lands where the last "move" put the mouse; it
    // starts at 0,0.
    static int lastX = 0, lastY = 0;
    mouseX = lastX;
    mouseY = lastY;
    // Steps run back to back until a Wait not yet due or a Pump returns, so one call can post many
    // messages.
    while (!s.steps.empty()) {
        Step& st = s.steps.front();
        switch (st.op) {
        case Op::Wait:
            if (!s.waiting) {
                s.waiting = true;
                s.waitUntil = Ticks() + static_cast<uint32_t>(st.a);
            }
            // The signed difference stays right across the wrap of the 32-bit tick count:
            // waitUntil 5 after the wrap and Ticks() 0xFFFFFFFE give -7, still waiting.
            if (static_cast<int32_t>(Ticks() - s.waitUntil) < 0) return;
            s.waiting = false;
            break;
        case Op::Pump:
            // Let the program see what was posted before going on.
            s.steps.pop_front();
            return;
        case Op::KeyDown:
            PostMessage({nullptr, WM_KEYDOWN, static_cast<uintptr_t>(st.a), 1, {}});
            break;
        case Op::KeyUp:
            // 0xC0000001 is a repeat count of 1 with the previous-state and transition bits set,
            // the layout of a key release, without a scan code.
            PostMessage({nullptr, WM_KEYUP, static_cast<uintptr_t>(st.a),
                         static_cast<intptr_t>(0xC0000001u), {}});
            break;
        case Op::Char:
            PostMessage({nullptr, WM_CHAR, static_cast<uintptr_t>(st.a), 1, {}});
            break;
        case Op::Move:
            // Both the local and the static copy move, so buttons later in this call and in later
            // calls use this point.
            lastX = mouseX = st.a;
            lastY = mouseY = st.b;
            PostMessage({nullptr, WM_MOUSEMOVE, 0, MakeLParam(st.a, st.b), {}});
            break;
        case Op::ButtonDown:
            PostMessage({nullptr, st.a == 0 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, 0,
                         MakeLParam(mouseX, mouseY), {}});
            break;
        case Op::ButtonUp:
            PostMessage({nullptr, st.a == 0 ? WM_LBUTTONUP : WM_RBUTTONUP, 0,
                         MakeLParam(mouseX, mouseY), {}});
            break;
        case Op::Close:
            PostMessage({nullptr, WM_CLOSE, 0, 0, {}});
            break;
        case Op::Shot:
            // A shot that cannot be written is reported on standard error and the script goes on.
            if (!SaveLastFrame(st.text))
                std::fprintf(stderr, "input script: could not write %s\n", st.text.c_str());
            break;
        }
        s.steps.pop_front();
    }
    // loaded stays true after the steps run out, so InputScriptLoaded still reports the script.
    s.active = false;
}

}  // namespace orvel::platform
