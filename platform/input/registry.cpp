// Orvel platform/input — the registry store (see registry.hpp).
//
// File format, one record a line, fields separated by a tab:
//   orvel-registry 1
//   key     <path>
//   number  <name>  <decimal 0..4294967295>
//   string  <name>  <text>
//   end
// Values belong to the key line above them. Paths, names and texts escape
// '%', tab, line breaks and other control bytes as %XX (hex). A file whose
// first or last line is missing, or that has any line this format does not
// allow, is damaged.

#include "platform/input/registry.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace orvel::platform {
namespace {

//------------------------------------------------------------------------------
// Defines and types
//------------------------------------------------------------------------------
constexpr const char* kHeader = "orvel-registry 1";
// The store's file name inside StoreFolder; the lock file is this path plus ".lock", and a damaged
// store is kept under this path plus ".damaged-" and a time stamp.
constexpr const char* kFileName = "local-machine.registry";

// Names are matched with SameName, so a later write whose name differs only in ASCII case replaces
// this value but keeps the spelling stored here.
struct StoreValue {
    std::string name;        // as first written
    RegistryValue value;
};

// Paths pass through NormalisePath before they are stored or looked up, so "\a\\b\" and "a\b"
// reach the same key.
struct StoreKey {
    std::string path;        // normalised, case as first written
    std::vector<StoreValue> values;
};

// The whole store is held in memory: each write loads it all, changes one value and writes it all
// back.
struct Store {
    std::vector<StoreKey> keys;   // in the order they were made
};

//------------------------------------------------------------------------------
// Names
//------------------------------------------------------------------------------
bool SameName(const std::string& a, const std::string& b) {
    // Only the bytes A to Z are folded, so names of different length never match, and bytes
    // outside A to Z must be equal as they stand.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "\a\\b\" -> "a\b".
std::string NormalisePath(const std::string& path) {
    std::string out;
    size_t start = 0;
    // The test is <= so the part after the last backslash is still visited; empty parts are
    // skipped. "\a\\b\" gives the parts "", "a", "", "b" and "", so the result is "a\b", and an
    // empty path gives "".
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            if (!out.empty()) out += '\\';
            out.append(path, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

// The pointer points into store.keys, so it must not be used after another key is pushed.
StoreKey* FindKey(Store& store, const std::string& path) {
    for (StoreKey& k : store.keys)
        if (SameName(k.path, path)) return &k;
    return nullptr;
}

// The pointer points into key.values, so it must not be used after another value is pushed.
StoreValue* FindValue(StoreKey& key, const std::string& name) {
    for (StoreValue& v : key.values)
        if (SameName(v.name, name)) return &v;
    return nullptr;
}

//------------------------------------------------------------------------------
// Escapes
//------------------------------------------------------------------------------
std::string Escape(const std::string& s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        // Tab, line breaks, other control bytes, DEL and '%' become %XX in upper-case hex, so no
        // field can hold a tab or a line break. A tab gives "%09" and '%' gives "%25"; bytes 0x80
        // and up are written unchanged.
        if (c < 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unescape(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Two characters must follow the '%'. In "a%4", i is 1 and 1 + 2 >= 3, so the text is
        // refused. Either case of hex digit is accepted.
        if (i + 2 >= s.size()) return false;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        const char c = static_cast<char>(hi * 16 + lo);
        // An escaped zero byte is refused, just as RegistryWrite refuses strings that hold one.
        if (c == 0) return false;
        out += c;
        i += 2;
    }
    return true;
}

//------------------------------------------------------------------------------
// Reading and writing the file's text
//------------------------------------------------------------------------------
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        // A line with no tab gives one field, and "a\t\tb" gives "a", "" and "b", so the field
        // counts that Parse checks are exact and f[0] always exists.
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

bool ParseNumber(const std::string& s, uint32_t& out) {
    // At most ten digits keep v below 10^10, so it cannot overflow before the range check.
    // "4294967296" passes the length test and fails the check below; a sign or an empty field is
    // refused.
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Parse a store; false (with a reason) when the text is not a whole store.
bool Parse(const std::string& text, Store& store, std::string& why) {
    store.keys.clear();
    std::vector<std::string> lines;
    size_t start = 0;
    // Every line, "end" included, must finish with '\n', so text whose last newline is missing is
    // refused. An empty file gives no lines and fails the header test.
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            why = "the last line is cut short";
            return false;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (lines.empty() || lines.front() != kHeader) {
        why = "the first line is not the store's";
        return false;
    }
    if (lines.size() < 2 || lines.back() != "end") {
        why = "the end line is missing";
        return false;
    }
    StoreKey* current = nullptr;
    // Only the lines between the header and the final "end" are parsed, so an "end" or header line
    // in between is a damaged line.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> f = SplitTabs(lines[i]);
        // The reason is set before each line, so any false return below names that line by its
        // 1-based number; it is cleared on success.
        why = "line " + std::to_string(i + 1) + " is not a store line";
        if (f[0] == "key" && f.size() == 2) {
            std::string path;
            if (!Unescape(f[1], path)) return false;
            // A path that repeats an earlier key, ignoring ASCII case, continues that key instead
            // of making a second one.
            path = NormalisePath(path);
            current = FindKey(store, path);
            if (!current) {
                store.keys.push_back({path, {}});
                current = &store.keys.back();
            }
        } else if ((f[0] == "number" || f[0] == "string") && f.size() == 3 && current) {
            StoreValue v;
            if (!Unescape(f[1], v.name)) return false;
            if (f[0] == "number") {
                v.value.type = RegistryValue::Type::Number;
                if (!ParseNumber(f[2], v.value.number)) return false;
            } else {
                v.value.type = RegistryValue::Type::String;
                if (!Unescape(f[2], v.value.text)) return false;
            }
            // A name repeated under one key keeps the last value and the first spelling.
            if (StoreValue* old = FindValue(*current, v.name)) old->value = v.value;
            else current->values.push_back(std::move(v));
        } else {
            return false;
        }
    }
    why.clear();
    return true;
}

// The output is what Parse accepts: a header line, escaped paths, names and texts, decimal
// numbers, and the "end" line. A key with no values still gets its key line.
std::string Format(const Store& store) {
    std::string out = std::string(kHeader) + "\n";
    for (const StoreKey& k : store.keys) {
        out += "key\t" + Escape(k.path) + "\n";
        for (const StoreValue& v : k.values) {
            if (v.value.type == RegistryValue::Type::Number)
                out += "number\t" + Escape(v.name) + "\t" + std::to_string(v.value.number) + "\n";
            else
                out += "string\t" + Escape(v.name) + "\t" + Escape(v.value.text) + "\n";
        }
    }
    out += "end\n";
    return out;
}

//------------------------------------------------------------------------------
// Files
//------------------------------------------------------------------------------
std::string ConfigFolder() {
    // Only absolute paths are used; a relative XDG_CONFIG_HOME or HOME is passed over for the next
    // choice: HOME, then the password database, then /tmp.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir) + "/.config";
    return "/tmp";
}

// Make every missing folder of path (owner-only for the ones made here).
bool MakeFolders(const std::string& path) {
    // Starting at 1 skips the leading '/', and each prefix ("/a", then "/a/b" and so on) is made
    // in turn with EEXIST taken as success. EEXIST also comes for a file of that name, so the
    // final stat checks that the path is a folder.
    size_t pos = 1;
    for (;;) {
        pos = path.find('/', pos);
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
        ++pos;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whole file into text. 1: read, 0: no file, -1: error.
int ReadWhole(const std::string& path, std::string& text) {
    text.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is told apart from other failures, so the first write starts from an empty
    // store.
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return -1;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return 1;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    // write may take only part of the text, so it is called again for the rest, and again after
    // EINTR.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Syncing the folder makes the rename in it last as well; ReplaceFile ignores the result, since
// the new file is already in place.
bool SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Replace path by text: a new file beside it, written to the disk, renamed
// over the old one.
bool ReplaceFile(const std::string& folder, const std::string& path, const std::string& text) {
    // mkostemp fills the six X's with a free name beside the store, so the rename stays within one
    // file system and readers see either the old file or the new file whole.
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The data reaches the disk before the rename, so after a crash the store's name never points
    // at unwritten data.
    const bool written = WriteAll(fd, text) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    // On any failure the temporary file is removed and the old store is left as it was.
    if (!written || !closed || rename(name.data(), path.c_str()) != 0) {
        unlink(name.data());
        return false;
    }
    SyncFolder(folder);
    return true;
}

// Move a damaged store aside without overwriting anything; the new name, or
// empty when it could not be moved.
std::string SetAside(const std::string& path) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &tm);
    // The stamp has one-second steps; a second attempt in the same second adds "-1", then "-2", up
    // to 999.
    for (int n = 0; n < 1000; ++n) {
        std::string aside = path + ".damaged-" + stamp + (n ? "-" + std::to_string(n) : "");
        // link fails with EEXIST on a taken name instead of replacing it; on success the store's
        // own name is removed, so only the aside copy stays.
        if (link(path.c_str(), aside.c_str()) == 0) {
            unlink(path.c_str());
            return aside;
        }
        if (errno == EEXIST) continue;
        // No hard links here: rename, the name being free (we hold the lock).
        if (access(aside.c_str(), F_OK) != 0 && errno == ENOENT && rename(path.c_str(), aside.c_str()) == 0)
            return aside;
        return {};
    }
    return {};
}

// The store lock: a lock file beside the store, held while open.
class StoreLock {
public:
    // The lock file is made owner-only when missing and is not removed here, so every process
    // locks the same file. If it cannot be opened, held_ stays false.
    StoreLock(const std::string& path, bool exclusive) {
        fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) Take(exclusive);
    }
    ~StoreLock() {
        if (fd_ >= 0) close(fd_);   // closing drops the lock
    }
    bool Held() const { return held_; }
    // Take can be called again on an open lock to change it from shared to exclusive; EINTR is
    // retried.
    void Take(bool exclusive) {
        int r;
        do r = flock(fd_, exclusive ? LOCK_EX : LOCK_SH); while (r != 0 && errno == EINTR);
        held_ = r == 0;
    }

private:
    int fd_ = -1;
    bool held_ = false;
};

// Load the store under a held lock. A damaged file is moved aside and the
// store starts empty; false only when the file could not be read at all.
bool Load(const std::string& path, Store& store) {
    // No file gives an empty store and true, a read error gives false, and a damaged file is
    // either moved aside (empty store, true) or left in place (false).
    std::string text;
    const int got = ReadWhole(path, text);
    store.keys.clear();
    if (got == 0) return true;
    if (got < 0) return false;
    std::string why;
    if (Parse(text, store, why)) return true;
    const std::string aside = SetAside(path);
    if (aside.empty()) {
        std::fprintf(stderr, "orvel: the registry store %s is damaged (%s) and could not be moved aside; "
                     "it is left as it is\n", path.c_str(), why.c_str());
        return false;
    }
    std::fprintf(stderr, "orvel: the registry store %s is damaged (%s); it was kept as %s and a new "
                 "store was started\n", path.c_str(), why.c_str(), aside.c_str());
    // Parse may have filled part of the store before it failed, so the store is emptied here.
    store.keys.clear();
    return true;
}

std::string StoreFolder() { return ConfigFolder() + "/orvel"; }

}  // namespace

//------------------------------------------------------------------------------
// Registry
//------------------------------------------------------------------------------
std::string RegistryStorePath() { return StoreFolder() + "/" + kFileName; }

// The exclusive lock is held from the load to the replace, so two writers cannot each load the old
// store and lose the other's value. The destructor drops the lock on every return.
bool RegistryWrite(const std::string& keyPath, const std::string& name, const RegistryValue& value) {
    if (value.type == RegistryValue::Type::String && value.text.find('\0') != std::string::npos) return false;
    const std::string folder = StoreFolder();
    const std::string path = folder + "/" + kFileName;
    if (!MakeFolders(folder)) return false;
    StoreLock lock(path, true);
    if (!lock.Held()) return false;
    Store store;
    if (!Load(path, store)) return false;
    const std::string key = NormalisePath(keyPath);
    StoreKey* k = FindKey(store, key);
    if (!k) {
        store.keys.push_back({key, {}});
        k = &store.keys.back();
    }
    // A new value keeps the name's spelling from this call; an existing value keeps its old
    // spelling.
    if (StoreValue* v = FindValue(*k, name)) v->value = value;
    else k->values.push_back({name, value});
    return ReplaceFile(folder, path, Format(store));
}

// Readers take a shared lock, so they can read together but not while a writer holds the exclusive
// lock.
bool RegistryRead(const std::string& keyPath, const std::string& name, RegistryValue& out) {
    const std::string path = RegistryStorePath();
    // Without a store file the read fails at once, and no lock file is made.
    if (access(path.c_str(), F_OK) != 0) return false;
    std::string text;
    Store store;
    {
        StoreLock lock(path, false);
        if (!lock.Held()) return false;
        // Zero here means the file was gone after the access check; an empty file reads as text
        // and fails Parse below.
        if (ReadWhole(path, text) <= 0) return false;
        std::string why;
        if (!Parse(text, store, why)) {
            // Damaged: move it aside under the writers' lock.
            lock.Take(true);
            if (!lock.Held() || !Load(path, store)) return false;
        }
    }
    // The path is normalised and names are matched ignoring ASCII case, so "\Software\X\" finds a
    // key stored as "software\x".
    StoreKey* k = FindKey(store, NormalisePath(keyPath));
    if (!k) return false;
    StoreValue* v = FindValue(*k, name);
    if (!v) return false;
    out = v->value;
    return true;
}

}  // namespace orvel::platform
