// Orvel platform media — CD audio: the string-command interpreter and the
// empty drive.
//
// Commands have the form "<verb> cdaudio <arguments>", in any letter case:
//   open cdaudio                      close cdaudio
//   set cdaudio time format tmsf      status cdaudio number of tracks
//   status cdaudio mode               play cdaudio from <pos> [to <pos>]
//   stop cdaudio   pause cdaudio      resume cdaudio
// Positions are track[:minute[:second[:frame]]] (the tmsf format, the only
// one understood); a play must start and end on a track of the disc. Every
// command but "open" needs the device open. "wait" and "notify" at the end of
// a command are accepted and change nothing.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/media.hpp"

namespace orvel::platform::media {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr std::size_t kKeptStrings = 1024;   // strings kept for SentCdStrings

//------------------------------------------------------------------------------
// The empty drive: no disc, never playing
//------------------------------------------------------------------------------
class EmptyDrive final : public CdDrive {
public:
    int Tracks() override { return 0; }
    bool Play(const CdPosition&, const CdPosition*) override { return false; }
    bool Stop() override { return true; }
    bool Pause() override { return false; }
    bool Resume() override { return false; }
    const char* Mode() override { return "stopped"; }
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct CdState {
    std::unique_ptr<CdDrive> drive = std::make_unique<EmptyDrive>();   // what commands act on
    bool open = false;                  // "open cdaudio" done, "close cdaudio" not yet
    bool tmsf = false;                  // time format set to tmsf
    std::deque<std::string> sent;       // the latest strings sent, oldest first
};

CdState gCd;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text; *c; ++c) {
        if (std::isspace(static_cast<unsigned char>(*c))) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

bool Is(const std::vector<std::string>& words, std::initializer_list<const char*> expected) {
    if (words.size() != expected.size()) return false;
    std::size_t i = 0;
    for (const char* e : expected)
        if (words[i++] != e) return false;
    return true;
}

// "t[:m[:s[:f]]]", each part decimal digits within its range.
bool ParsePosition(const std::string& text, CdPosition* out) {
    int parts[4] = {0, 0, 0, 0};
    const int limits[4] = {99, 99, 59, 74};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    int count = 0;
    while (count < 4) {
        const auto [next, error] = std::from_chars(p, end, parts[count]);
        if (error != std::errc() || next == p || parts[count] < 0 || parts[count] > limits[count]) return false;
        ++count;
        p = next;
        if (p == end) break;
        if (*p != ':') return false;
        ++p;
    }
    if (p != end) return false;
    *out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

bool Before(const CdPosition& a, const CdPosition& b) {
    const int x[4] = {a.track, a.minute, a.second, a.frame};
    const int y[4] = {b.track, b.minute, b.second, b.frame};
    return std::lexicographical_compare(x, x + 4, y, y + 4);
}

uint32_t Play(const std::vector<std::string>& words) {
    // play cdaudio from <pos> [to <pos>]
    if (words.size() != 4 && words.size() != 6) return kCdUnknownCommand;
    if (words[2] != "from" || (words.size() == 6 && words[4] != "to")) return kCdUnknownCommand;
    if (!gCd.tmsf) return kCdBadPosition;
    const int tracks = gCd.drive->Tracks();
    if (tracks <= 0) return kCdNoDisc;
    CdPosition from, to;
    if (!ParsePosition(words[3], &from) || from.track < 1 || from.track > tracks) return kCdBadPosition;
    const bool bounded = words.size() == 6;
    if (bounded && (!ParsePosition(words[5], &to) || to.track < 1 || to.track > tracks || Before(to, from)))
        return kCdBadPosition;
    return gCd.drive->Play(from, bounded ? &to : nullptr) ? kCdOk : kCdDriveFailed;
}

uint32_t Carry(std::vector<std::string> words, std::string* reply) {
    while (!words.empty() && (words.back() == "wait" || words.back() == "notify")) words.pop_back();
    if (words.size() < 2) return kCdUnknownCommand;
    if (words[1] != "cdaudio") return kCdUnknownDevice;
    const std::string& verb = words[0];
    if (verb == "open") {
        if (words.size() != 2) return kCdUnknownCommand;
        if (gCd.open) return kCdAlreadyOpen;
        gCd.open = true;
        gCd.tmsf = false;
        return kCdOk;
    }
    if (!gCd.open) return kCdNotOpen;
    if (Is(words, {"close", "cdaudio"})) {
        gCd.open = false;
        return kCdOk;
    }
    if (Is(words, {"set", "cdaudio", "time", "format", "tmsf"})) {
        gCd.tmsf = true;
        return kCdOk;
    }
    if (Is(words, {"status", "cdaudio", "number", "of", "tracks"})) {
        *reply = std::to_string(gCd.drive->Tracks());
        return kCdOk;
    }
    if (Is(words, {"status", "cdaudio", "mode"})) {
        *reply = gCd.drive->Mode();
        return kCdOk;
    }
    if (verb == "play") return Play(words);
    if (Is(words, {"stop", "cdaudio"})) return gCd.drive->Stop() ? kCdOk : kCdDriveFailed;
    if (Is(words, {"pause", "cdaudio"})) return gCd.drive->Pause() ? kCdOk : kCdDriveFailed;
    if (Is(words, {"resume", "cdaudio"})) return gCd.drive->Resume() ? kCdOk : kCdDriveFailed;
    return kCdUnknownCommand;
}

}  // namespace

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
void SetCdDrive(std::unique_ptr<CdDrive> drive) {
    gCd.drive = drive ? std::move(drive) : std::make_unique<EmptyDrive>();
    gCd.open = false;
    gCd.tmsf = false;
}

void SetCdVolume(int percent) { gCd.drive->SetVolume(std::clamp(percent, 0, 100)); }

uint32_t SendCdString(const char* command, char* reply, std::size_t replySize) {
    if (reply && replySize > 0) reply[0] = 0;
    if (!command) return kCdUnknownCommand;
    if (gCd.sent.size() >= kKeptStrings) gCd.sent.pop_front();
    gCd.sent.emplace_back(command);
    std::string answer;
    const uint32_t result = Carry(Words(command), &answer);
    if (result == kCdOk && reply && replySize > 0) {
        const std::size_t n = std::min(answer.size(), replySize - 1);
        std::memcpy(reply, answer.data(), n);
        reply[n] = 0;
    }
    return result;
}

std::vector<std::string> SentCdStrings() { return {gCd.sent.begin(), gCd.sent.end()}; }

void ClearSentCdStrings() { gCd.sent.clear(); }

}  // namespace orvel::platform::media
