// Orvel images — the memory-block conversion commands (built with the
// memory-block library).

#include "memblock/memblock.hpp"

#include <orvel/image.hpp>

namespace orvel {

void MakeMemblockFromImage(int memblock, int image) {
    memblock::BlockFromObject(memblock::ObjectKind::kImage, memblock, image);
}

void MakeImageFromMemblock(int image, int memblock) {
    memblock::ObjectFromBlock(memblock::ObjectKind::kImage, image, memblock);
}

}  // namespace orvel
