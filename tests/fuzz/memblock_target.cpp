// Fuzz target of memory-block headers: the input as a memory block turned
// into an image, a bitmap, the screen (bitmap 0) and a sound, on the whole
// engine running headless. A block whose header does not fit its bytes must
// fail with the library's error, never read past the block.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/engine.hpp"
#include "fuzz/sound_files.hpp"
#include "fuzz/target.hpp"
#include "platform/window/window.hpp"

#include <orvel/bitmap.hpp>
#include <orvel/core.hpp>
#include <orvel/image.hpp>
#include <orvel/memblock.hpp>
#include <orvel/sound.hpp>

namespace orvel::fuzz {
namespace {

constexpr size_t kMaxBlock = 1 << 20;   // larger inputs are cut: the headers are what is tried

void MemblockSetUp() {
    platform::RequestBackend("headless");
    if (!core::EngineStart()) std::abort();
    // libFuzzer ends the process with exit(): close the engine before the
    // static objects go, as a program's own exit would.
    std::atexit([] {
        core::CloseEngine();
        platform::ShutdownBackend();
    });
}

bool MemblockOne(const uint8_t* data, size_t size) {
    size = std::min(size, kMaxBlock);
    if (size == 0) return true;
    MakeMemblock(1, static_cast<int>(size));
    uint8_t* block = GetMemblockPtr(1);
    if (!block || GetMemblockSize(1) != static_cast<int>(size)) return false;
    std::memcpy(block, data, size);

    MakeImageFromMemblock(1, 1);
    if (ImageExist(1)) DeleteImage(1);
    MakeBitmapFromMemblock(1, 1);
    if (BitmapExist(1)) DeleteBitmap(1);
    MakeBitmapFromMemblock(0, 1);
    MakeSoundFromMemblock(1, 1);
    if (SoundExist(1)) DeleteSound(1);
    // The block itself is left as it was.
    const bool unchanged = GetMemblockSize(1) == static_cast<int>(size) && std::memcmp(GetMemblockPtr(1), data, size) == 0;
    DeleteMemblock(1);
    ClearRuntimeError();
    platform::ClearRecordedMessageBoxes();
    return unchanged;
}

// Memory blocks as the engine makes them: of a small bitmap and of a sound.
std::vector<std::pair<std::string, Bytes>> MemblockSeeds() {
    auto take = [](int number) {
        Bytes b;
        if (MemblockExist(number) && GetMemblockSize(number) > 0)
            b.assign(GetMemblockPtr(number), GetMemblockPtr(number) + GetMemblockSize(number));
        DeleteMemblock(number);
        return b;
    };
    std::vector<std::pair<std::string, Bytes>> seeds;
    CreateBitmap(2, 9, 5);
    MakeMemblockFromBitmap(2, 2);
    DeleteBitmap(2);
    SetCurrentBitmap(0);
    seeds.push_back({"bitmap", take(2)});
    for (const auto& [name, bytes] : SoundFileSeeds({"wav16", "wav8"})) {
        const std::string path = ScratchFolder() + "/seed.wav";
        WriteBytes(path, bytes.data(), bytes.size());
        LoadSound(path.c_str(), 2);
        MakeMemblockFromSound(2, 2);
        if (SoundExist(2)) DeleteSound(2);
        seeds.push_back({"sound " + name, take(2)});
    }
    // Each seed must make what it came from, or its mutations test nothing.
    for (auto& [name, bytes] : seeds) {
        if (bytes.empty()) continue;
        MakeMemblock(3, static_cast<int>(bytes.size()));
        std::memcpy(GetMemblockPtr(3), bytes.data(), bytes.size());
        bool made = false;
        if (name == "bitmap") {
            MakeImageFromMemblock(3, 3);
            made = ImageExist(3) != 0;
            if (made) DeleteImage(3);
        } else {
            MakeSoundFromMemblock(3, 3);
            made = SoundExist(3) != 0;
            if (made) DeleteSound(3);
        }
        DeleteMemblock(3);
        if (!made) bytes.clear();   // reported as a bad seed
    }
    ClearRuntimeError();
    return seeds;
}

}  // namespace

const Target kTarget = {"memblock", &MemblockSetUp, &MemblockOne, &MemblockSeeds};

}  // namespace orvel::fuzz
