// Orvel platform/font — finding faces: names to font files through
// fontconfig, the system-font names, script coverage for the double-byte
// character sets, the fallbacks, and the list of installed families.
//
// The system font is the bitmap face Terminus. Some systems tell fontconfig
// to reject every bitmap face; the engine must still find Terminus there
// without touching the system's configuration, so when fontconfig does not
// list it, its files are looked for in fontconfig's font folders directly.

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/font/font_internal.hpp"

namespace orvel::platform {

using font_internal::FaceChoice;
using font_internal::FaceFile;

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
namespace {

constexpr const char* kSystemFamily = "Terminus";     // the bitmap system face
constexpr const char* kLastResortFamily = "DejaVu Sans";
constexpr int kSystemCellHeight = 16;                  // its 8x16 strike
// Where Debian puts the Terminus bitmap files, tried when fontconfig's own
// folders do not hold them.
constexpr const char* kTerminusFolder = "/usr/share/fonts/opentype/terminus";

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------

// A face found for a request, and whether it draws the request's script.
struct Found {
    FaceFile file;
    bool coversScript = true;
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct MatchState {
    bool initialised = false;       // FcInit has run
    bool terminusSearched = false;  // terminusFaces is filled in
    std::vector<FaceFile> terminusFaces;  // every style of Terminus found, by fontconfig or on disk
    bool terminusFromDisk = false;  // fontconfig does not list Terminus; its files were found directly
};

MatchState& S() {
    static MatchState state;
    return state;
}

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
void EnsureFontconfig() {
    if (!S().initialised) {
        FcInit();
        S().initialised = true;
    }
}

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
}

// A character each double-byte set's script must draw, and its language tag.
char32_t ScriptSample(int charset) {
    switch (charset) {
        case kCharsetShiftJis: return U'\u3042';     // hiragana a
        case kCharsetHangul: return U'\uAC00';       // hangul ga
        case kCharsetGb2312:
        case kCharsetChineseBig5: return U'\u4E2D';  // CJK "middle"
        default: return 0;
    }
}

const char* ScriptLanguage(int charset) {
    switch (charset) {
        case kCharsetShiftJis: return "ja";
        case kCharsetHangul: return "ko";
        case kCharsetGb2312: return "zh-cn";
        case kCharsetChineseBig5: return "zh-tw";
        default: return nullptr;
    }
}

// Reads file, index and style from a pattern fontconfig produced.
bool FromPattern(FcPattern* pattern, char32_t sample, Found& out) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    // A match that fontconfig would synthesise (embolden, or slant through a
    // matrix) reports the style asked for, not the face's own.
    FcBool embolden = FcFalse;
    FcPatternGetBool(pattern, FC_EMBOLDEN, 0, &embolden);
    FcMatrix* matrix = nullptr;
    const bool sheared = FcPatternGetMatrix(pattern, FC_MATRIX, 0, &matrix) == FcResultMatch &&
                         matrix && matrix->xy != 0;
    out.file.path = reinterpret_cast<const char*>(file);
    out.file.index = index;
    out.file.bold = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
    out.file.italic = slant != FC_SLANT_ROMAN && !sheared;
    out.coversScript = true;
    if (sample) {
        FcCharSet* chars = nullptr;
        out.coversScript = FcPatternGetCharSet(pattern, FC_CHARSET, 0, &chars) == FcResultMatch &&
                           chars && FcCharSetHasChar(chars, sample);
    }
    return true;
}

// fontconfig's best match for a family (null: its default face), style and
// language.
bool Match(const char* family, bool bold, bool italic, const char* language, char32_t sample,
           Found& out) {
    EnsureFontconfig();
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (family && *family)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (language) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    const bool ok = FromPattern(match, sample, out);
    FcPatternDestroy(match);
    return ok;
}

// Whether a pattern's family names include `family`.
bool HasFamily(FcPattern* pattern, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    return false;
}

// Reads the Terminus files in one folder, as fontconfig would describe them.
void ScanTerminusFolder(const std::filesystem::path& folder, std::vector<FaceFile>& out) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = Lower(it->path().filename().string());
        if (name.rfind("terminus", 0) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".otb") != 0)
            continue;
        const std::string path = it->path().string();
        if (std::any_of(out.begin(), out.end(), [&](const FaceFile& f) { return f.path == path; }))
            continue;
        int count = 0;
        FcPattern* pattern =
            FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
        if (!pattern) continue;
        Found found;
        if (HasFamily(pattern, kSystemFamily) && FromPattern(pattern, 0, found))
            out.push_back(found.file);
        FcPatternDestroy(pattern);
    }
}

// Every style of Terminus: listed by fontconfig, or else found on disk.
const std::vector<FaceFile>& TerminusFaces() {
    MatchState& s = S();
    if (s.terminusSearched) return s.terminusFaces;
    s.terminusSearched = true;
    EnsureFontconfig();

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kSystemFamily));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            Found found;
            if (FromPattern(set->fonts[i], 0, found)) s.terminusFaces.push_back(found.file);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!s.terminusFaces.empty()) return s.terminusFaces;

    // fontconfig rejects it (bitmap faces turned off): look in its folders.
    if (FcStrList* dirs = FcConfigGetFontDirs(nullptr)) {
        while (FcChar8* dir = FcStrListNext(dirs))
            ScanTerminusFolder(reinterpret_cast<const char*>(dir), s.terminusFaces);
        FcStrListDone(dirs);
    }
    ScanTerminusFolder(kTerminusFolder, s.terminusFaces);
    s.terminusFromDisk = !s.terminusFaces.empty();
    return s.terminusFaces;
}

// The Terminus style closest to the one asked for.
bool PickTerminus(bool bold, bool italic, Found& out) {
    const std::vector<FaceFile>& faces = TerminusFaces();
    if (faces.empty()) return false;
    auto score = [&](const FaceFile& face) { return (face.bold == bold) * 2 + (face.italic == italic); };
    out.file = *std::max_element(faces.begin(), faces.end(),
                                 [&](const FaceFile& a, const FaceFile& b) { return score(a) < score(b); });
    out.coversScript = false;   // Latin, Greek and Cyrillic only
    return true;
}

}  // namespace

//------------------------------------------------------------------------------
// Face choice
//------------------------------------------------------------------------------
bool IsDoubleByteCharset(int charset) { return ScriptSample(charset) != 0; }

namespace font_internal {

FaceChoice ChooseFaces(const FontRequest& request) {
    const std::string name = Lower(request.face);
    const bool systemFont = name == "fixedsys" || name == "system";
    const bool terminus = systemFont || name == "terminal" || name == "terminus";
    const bool bold = request.weight >= 600;
    const bool italic = request.italic;
    const char* language = ScriptLanguage(request.charset);
    const char32_t sample = ScriptSample(request.charset);

    FaceChoice choice;
    choice.height = systemFont ? kSystemCellHeight : request.height;
    std::vector<Found> found;
    Found f;

    // The face the name stands for.
    if (terminus) {
        if (PickTerminus(bold, italic, f)) found.push_back(f);
        else if (Match("monospace", bold, italic, nullptr, sample, f)) found.push_back(f);
    } else if (Match(request.face.c_str(), bold, italic, nullptr, sample, f)) {
        found.push_back(f);
    }
    // A double-byte set whose script that face cannot draw: the best face for
    // the script's language goes first, when there is one.
    if (sample && (found.empty() || !found.front().coversScript) &&
        Match(nullptr, bold, italic, language, sample, f) && f.coversScript)
        found.insert(found.begin(), f);
    // Fallbacks, in case a file cannot be opened.
    if (Match(kLastResortFamily, bold, italic, nullptr, 0, f)) found.push_back(f);
    if (PickTerminus(bold, italic, f)) found.push_back(f);

    for (const Found& candidate : found) {
        const bool seen = std::any_of(choice.files.begin(), choice.files.end(), [&](const FaceFile& c) {
            return c.path == candidate.file.path && c.index == candidate.file.index;
        });
        if (!seen) choice.files.push_back(candidate.file);
    }
    return choice;
}

}  // namespace font_internal

//------------------------------------------------------------------------------
// Families
//------------------------------------------------------------------------------
std::vector<std::string> ListFontFamilies() {
    EnsureFontconfig();
    std::vector<std::string> families;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* name = nullptr;
            for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
                families.emplace_back(reinterpret_cast<const char*>(name));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);

    // Terminus is usable even where fontconfig hides it.
    TerminusFaces();
    if (S().terminusFromDisk) families.emplace_back(kSystemFamily);

    std::sort(families.begin(), families.end(), LessIgnoringCase);
    families.erase(std::unique(families.begin(), families.end(),
                               [](const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }),
                   families.end());
    return families;
}

int FontPixelsPerInchY() { return 96; }

}  // namespace orvel::platform
