// Orvel bitmaps — the memory-block conversion commands (built with the
// memory-block library).

#include "memblock/memblock.hpp"

#include <orvel/bitmap.hpp>

namespace orvel {

void MakeMemblockFromBitmap(int memblock, int bitmap) {
    memblock::BlockFromObject(memblock::ObjectKind::kBitmap, memblock, bitmap);
}

void MakeBitmapFromMemblock(int bitmap, int memblock) {
    memblock::ObjectFromBlock(memblock::ObjectKind::kBitmap, bitmap, memblock);
}

}  // namespace orvel
