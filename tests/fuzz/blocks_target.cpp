// Fuzz target of folder and file blocks: the input is unpacked as a folder
// block into a target folder that holds links to a folder beside it, then
// read as a file block. Nothing may ever land outside the target.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/engine.hpp"
#include "fuzz/target.hpp"

#include <orvel/core.hpp>
#include <orvel/file.hpp>

namespace orvel::fuzz {
namespace {

namespace fs = std::filesystem;

std::string Root() { return ScratchFolder() + "/blocks"; }
std::string TargetFolder() { return Root() + "/target"; }
std::string Outside() { return Root() + "/outside"; }
std::string Input() { return Root() + "/input.bin"; }

// The target again as it starts: links to a file and a folder outside it.
void ResetTarget() {
    std::error_code ignored;
    fs::remove_all(TargetFolder(), ignored);
    fs::create_directories(TargetFolder());
    fs::create_symlink("../outside/victim.txt", TargetFolder() + "/file-link");
    fs::create_symlink("../outside", TargetFolder() + "/folder-link");
}

void BlocksSetUp() {
    core::StartCoreOnly();
    fs::create_directories(Outside());
    std::ofstream(Outside() + "/victim.txt") << "keep";
    ResetTarget();
}

// Only the input, the target and the untouched folder beside it.
bool NothingOutside() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Root())) names.insert(e.path().filename().string());
    if (names != std::set<std::string>{"input.bin", "target", "outside"}) return false;
    names.clear();
    for (const auto& e : fs::directory_iterator(Outside())) names.insert(e.path().filename().string());
    std::ifstream in(Outside() + "/victim.txt");
    const std::string victim{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return names == std::set<std::string>{"victim.txt"} && victim == "keep";
}

bool BlocksOne(const uint8_t* data, size_t size) {
    if (!WriteBytes(Input(), data, size)) return false;
    OpenToRead(1, Input().c_str());
    ReadDirBlock(1, TargetFolder().c_str());
    CloseFile(1);
    OpenToRead(1, Input().c_str());
    ReadFileBlock(1, (TargetFolder() + "/file-block.out").c_str());
    CloseFile(1);
    ClearRuntimeError();
    const bool ok = NothingOutside();
    ResetTarget();
    return ok;
}

std::vector<std::pair<std::string, Bytes>> BlocksSeeds() {
    // A folder block of a small tree, as the engine writes it.
    const std::string tree = Root() + "/tree", block = Root() + "/tree.bin";
    fs::create_directories(tree + "/sub/deeper");
    std::ofstream(tree + "/a.txt") << "first file";
    std::ofstream(tree + "/sub/b.bin") << std::string(300, '\x5A');
    std::ofstream(tree + "/sub/deeper/c.txt") << "";
    fs::remove(block);
    OpenToWrite(1, block.c_str());
    WriteDirBlock(1, tree.c_str());
    CloseFile(1);
    std::ifstream in(block, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove_all(tree);
    fs::remove(block);
    // And one that reaches for the links and out of the target.
    auto entry = [](const std::string& path, const std::string& content) {
        Bytes b;
        auto put32 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
        put32(static_cast<uint32_t>(path.size() + 1));
        b.insert(b.end(), path.begin(), path.end());
        b.push_back(0);
        put32(static_cast<uint32_t>(content.size()));
        b.insert(b.end(), content.begin(), content.end());
        return b;
    };
    Bytes hostile = {4, 0, 0, 0};
    for (const auto& [path, content] : {std::pair{"file-link", "x"}, std::pair{"folder-link\\victim.txt", "x"},
                                        std::pair{"..\\up.txt", "x"}, std::pair{"ok\\fine.txt", "fine"}}) {
        const Bytes e = entry(path, content);
        hostile.insert(hostile.end(), e.begin(), e.end());
    }
    return {{"tree", bytes.size() > 4 ? bytes : Bytes()}, {"hostile", hostile}};
}

}  // namespace

const Target kTarget = {"blocks", &BlocksSetUp, &BlocksOne, &BlocksSeeds};

}  // namespace orvel::fuzz
