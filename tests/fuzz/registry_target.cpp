// Fuzz target of the registry store: a store file as it may be found on the
// disk (damaged or not), then writes of values, each of which must read back
// exactly. The input is split at zero bytes: the store text, then triples of
// key path, value name and value (a number when the name's first byte is
// odd, else a string).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/target.hpp"
#include "platform/input/registry.hpp"

namespace orvel::fuzz {
namespace {

constexpr size_t kMaxWrites = 6;   // each write replaces the store file on disk

std::string ConfigFolder() { return ScratchFolder() + "/config"; }

void RegistrySetUp() {
    std::filesystem::create_directories(ConfigFolder());
    setenv("XDG_CONFIG_HOME", ConfigFolder().c_str(), 1);
}

uint32_t NumberOf(std::string_view s) {
    uint32_t v = 2166136261u;
    for (unsigned char c : s) v = (v ^ c) * 16777619u;
    return v;
}

bool RegistryOne(const uint8_t* data, size_t size) {
    std::vector<std::string_view> parts;
    std::string_view all(reinterpret_cast<const char*>(data), size);
    for (size_t zero; (zero = all.find('\0')) != std::string_view::npos; all.remove_prefix(zero + 1))
        parts.push_back(all.substr(0, zero));
    parts.push_back(all);

    std::error_code ignored;
    std::filesystem::remove_all(ConfigFolder() + "/orvel", ignored);
    std::filesystem::create_directories(ConfigFolder() + "/orvel");
    if (!WriteBytes(platform::RegistryStorePath(), reinterpret_cast<const uint8_t*>(parts[0].data()), parts[0].size()))
        return false;

    for (size_t i = 1, writes = 0; i + 2 < parts.size() && writes < kMaxWrites; i += 3, ++writes) {
        const std::string key(parts[i]), name(parts[i + 1]);
        platform::RegistryValue value;
        if (!name.empty() && (static_cast<unsigned char>(name[0]) & 1)) {
            value.number = NumberOf(parts[i + 2]);
        } else {
            value.type = platform::RegistryValue::Type::String;
            value.text.assign(parts[i + 2]);
        }
        if (!platform::RegistryWrite(key, name, value)) return false;
        platform::RegistryValue back;
        if (!platform::RegistryRead(key, name, back) || back.type != value.type || back.number != value.number ||
            back.text != value.text)
            return false;
    }
    return true;
}

Bytes Seed(const std::vector<std::string>& parts) {
    Bytes b;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) b.push_back(0);
        b.insert(b.end(), parts[i].begin(), parts[i].end());
    }
    return b;
}

std::vector<std::pair<std::string, Bytes>> RegistrySeeds() {
    // A store as the engine writes it, read from the disk after some writes.
    RegistrySetUp();
    std::error_code ignored;
    std::filesystem::remove_all(ConfigFolder() + "/orvel", ignored);
    platform::RegistryValue number, text;
    number.number = 1234;
    text.type = platform::RegistryValue::Type::String;
    text.text = "tab\there, line\nthere, back\\slash";
    platform::RegistryWrite("Software\\Game\\Settings", "Volume", number);
    platform::RegistryWrite("Software\\Game\\Settings", "Player name", text);
    std::string store;
    if (FILE* f = std::fopen(platform::RegistryStorePath().c_str(), "rb")) {
        char buffer[4096];
        store.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    return {
        {"store", store.empty() ? Bytes() : Seed({store, "Software\\Game", "Score", "999", "Software\\Game", "Name", "Ann"})},
        {"empty store", Seed({"", "a\\\\b\\", "\x01odd", "7", "A\\B", "String value", "x\ty\rz\x7f\xff"})},
    };
}

}  // namespace

const Target kTarget = {"registry", &RegistrySetUp, &RegistryOne, &RegistrySeeds};

}  // namespace orvel::fuzz
