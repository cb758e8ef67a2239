// Orvel platform — parsing FTP folder listings.
//
// Two kinds of listing come back from servers: the machine listing, whose
// lines are facts and a name, and the free-form long listing, which most
// servers write like `ls -l` (a few like DOS `dir`). Every line comes from
// the server, so each field is checked before use and nothing is read past
// the end of the line.

#include <cctype>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inet/inet.hpp"

namespace orvel::platform {

//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------
namespace {

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal size; false when it is not a number or does not fit 64 bits.
bool ParseSize(std::string_view s, uint64_t& out) {
    if (!AllDigits(s)) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

bool IsMonth(std::string_view s) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    for (const char* m : kMonths)
        if (EqualNoCase(s, m)) return true;
    return false;
}

// "10:00" or "2024".
bool IsTimeOrYear(std::string_view s) {
    if (s.size() == 4) return AllDigits(s);
    auto colon = s.find(':');
    return colon != std::string_view::npos && colon > 0 && colon < s.size() - 1 &&
           AllDigits(s.substr(0, colon)) && AllDigits(s.substr(colon + 1));
}

struct Token {
    std::string_view text;
    std::size_t end;    // offset just past the token in the line
};

// Split on blanks, keeping where each token ends.
std::vector<Token> Tokens(std::string_view line, std::size_t limit) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size() && out.size() < limit) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        out.push_back({line.substr(start, i - start), i});
    }
    return out;
}

// The name after the token that ends at `end`: one separating blank run is
// skipped, blanks inside the name are kept.
std::string_view RestAfter(std::string_view line, std::size_t end) {
    while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
    return line.substr(end);
}

bool ParseUnixLine(std::string_view line, FtpEntry& out) {
    // perms links owner [group] size month day time-or-year name
    std::vector<Token> t = Tokens(line, 10);
    if (t.size() < 8 || t[0].text.size() < 10) return false;
    char kind = t[0].text[0];
    if (std::string_view("-dlbcps").find(kind) == std::string_view::npos) return false;
    for (std::size_t m = 4; m + 2 < t.size(); ++m) {
        if (!IsMonth(t[m].text) || !AllDigits(t[m + 1].text) || t[m + 1].text.size() > 2 ||
            !IsTimeOrYear(t[m + 2].text))
            continue;
        uint64_t size = 0;
        if (!ParseSize(t[m - 1].text, size)) return false;
        std::string_view name = RestAfter(line, t[m + 2].end);
        if (kind == 'l') {
            auto arrow = name.find(" -> ");
            if (arrow != std::string_view::npos) name = name.substr(0, arrow);
        }
        if (name.empty() || IsDotEntry(name)) return false;
        out.name.assign(name);
        out.folder = kind == 'd';
        out.size = out.folder ? 0 : size;
        return true;
    }
    return false;
}

bool ParseDosLine(std::string_view line, FtpEntry& out) {
    // date time <DIR>|size name
    std::vector<Token> t = Tokens(line, 3);
    if (t.size() < 3) return false;
    std::string_view date = t[0].text, time = t[1].text;
    if (date.size() < 8 || !std::isdigit(static_cast<unsigned char>(date[0])) ||
        (date.find('-') == std::string_view::npos && date.find('/') == std::string_view::npos))
        return false;
    if (time.find(':') == std::string_view::npos) return false;
    std::string_view name = RestAfter(line, t[2].end);
    if (name.empty() || IsDotEntry(name)) return false;
    if (EqualNoCase(t[2].text, "<DIR>")) {
        out.folder = true;
        out.size = 0;
    } else {
        uint64_t size = 0;
        if (!ParseSize(t[2].text, size)) return false;
        out.folder = false;
        out.size = size;
    }
    out.name.assign(name);
    return true;
}

}  // namespace

//------------------------------------------------------------------------------
// Parsers
//------------------------------------------------------------------------------
bool ParseMachineListingLine(std::string_view line, FtpEntry& out) {
    // facts ("name=value;" each), one blank, then the name (which may hold
    // blanks and semicolons).
    auto blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0) return false;
    std::string_view facts = line.substr(0, blank);
    std::string_view name = line.substr(blank + 1);
    if (name.empty() || IsDotEntry(name)) return false;

    bool haveType = false, folder = false;
    uint64_t size = 0;
    while (!facts.empty()) {
        auto semi = facts.find(';');
        std::string_view fact = facts.substr(0, semi);
        facts = semi == std::string_view::npos ? std::string_view() : facts.substr(semi + 1);
        auto eq = fact.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        std::string_view key = fact.substr(0, eq), value = fact.substr(eq + 1);
        if (EqualNoCase(key, "type")) {
            if (EqualNoCase(value, "cdir") || EqualNoCase(value, "pdir")) return false;
            haveType = true;
            folder = EqualNoCase(value, "dir");
        } else if (EqualNoCase(key, "size")) {
            if (!ParseSize(value, size)) size = 0;
        }
    }
    if (!haveType) return false;
    out.name.assign(name);
    out.folder = folder;
    out.size = folder ? 0 : size;
    return true;
}

bool ParseListLine(std::string_view line, FtpEntry& out) {
    if (line.empty()) return false;
    if (std::isdigit(static_cast<unsigned char>(line[0]))) return ParseDosLine(line, out);
    return ParseUnixLine(line, out);
}

ListingLine ReadListingLine(std::string_view line, bool machine, FtpEntry& out) {
    if (machine ? ParseMachineListingLine(line, out) : ParseListLine(line, out)) return ListingLine::kEntry;
    if (line.empty()) return ListingLine::kForeign;
    if (machine) {
        // Facts before the first blank, as every machine listing line has.
        const auto blank = line.find(' ');
        return blank != std::string_view::npos && line.substr(0, blank).find('=') != std::string_view::npos
                   ? ListingLine::kOther
                   : ListingLine::kForeign;
    }
    std::vector<Token> t = Tokens(line, 2);
    if (t.empty()) return ListingLine::kForeign;
    if (t[0].text == "total") return ListingLine::kOther;
    const bool unixShape = t[0].text.size() >= 10 && std::string_view("-dlbcps").find(t[0].text[0]) != std::string_view::npos;
    const bool dosShape = std::isdigit(static_cast<unsigned char>(line[0])) && line.find(':') != std::string_view::npos;
    return unixShape || dosShape ? ListingLine::kOther : ListingLine::kForeign;
}

}  // namespace orvel::platform
