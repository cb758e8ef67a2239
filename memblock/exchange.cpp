// Orvel memory blocks — the exchange with the libraries that own bitmaps,
// images, sounds and meshes.
//
// The owning library hands out an object's header words and a temporary copy
// of its payload, and makes an object from header words and a payload. This
// file does the memory-block half: number checks, the block with its header,
// and the checks that a block really holds what its header describes.

#include <cstring>

#include "memblock/memblock.hpp"

namespace orvel {
// Each owning library defines its exchange in its own namespace; the
// references are weak, so a library that is not built leaves its kind empty.
namespace bitmap { extern const memblock::ObjectExchange kMemblockExchange __attribute__((weak)); }
namespace image { extern const memblock::ObjectExchange kMemblockExchange __attribute__((weak)); }
namespace sound { extern const memblock::ObjectExchange kMemblockExchange __attribute__((weak)); }
namespace basic3d { extern const memblock::ObjectExchange kMemblockExchange __attribute__((weak)); }
}  // namespace orvel

namespace orvel::memblock {
namespace {

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
// What each kind needs: its object numbers, its error numbers, its header.
struct KindRules {
    int lowest, highest;        // valid object numbers
    uint32_t rangeError;        // object number outside them
    uint32_t missingError;      // object missing (or its library not built)
    int headerWords;            // 32-bit words before the payload
};

constexpr KindRules kRules[kObjectKinds] = {
    {0, 21999999, 1001, 1002, 3},   // bitmap (0 is the screen)
    {1, 22000000, 501, 502, 3},     // image
    {1, 21999999, 3001, 3004, 7},   // sound
    {1, 21999999, 7001, 7003, 3},   // mesh
};

enum : uint32_t { kErrorRange = 5101, kErrorMissing = 5103, kErrorPosition = 5105 };

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct ExchangeState {
    const ObjectExchange* exchange[kObjectKinds];   // by kind; null: library not built
};

ExchangeState gExchange{};

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
const KindRules& Rules(ObjectKind kind) { return kRules[static_cast<int>(kind)]; }

bool ObjectInRange(ObjectKind kind, int object) {
    return object >= Rules(kind).lowest && object <= Rules(kind).highest;
}

// a x b when it is at most limit, else -1 (header words may claim up to
// 2^32 each, so the product is never formed when it could overflow).
int64_t ProductWithin(uint64_t a, uint64_t b, int64_t limit) {
    if (b != 0 && a > static_cast<uint64_t>(limit) / b) return -1;
    return static_cast<int64_t>(a * b);
}

// Payload bytes the header describes; -1 when the block cannot hold them.
int64_t DescribedPayload(ObjectKind kind, const uint32_t* header, int64_t blockSize) {
    const int64_t headerBytes = 4 * int64_t{Rules(kind).headerWords};
    if (blockSize < headerBytes) return -1;
    const int64_t room = blockSize - headerBytes;
    switch (kind) {
    case ObjectKind::kBitmap:
    case ObjectKind::kImage: {
        // width x (depth / 8) x height
        if (header[1] == 0) return 0;
        const int64_t row = ProductWithin(header[0], header[2] / 8, room);
        return row < 0 ? -1 : ProductWithin(static_cast<uint64_t>(row), header[1], room);
    }
    case ObjectKind::kSound:
        return room;
    case ObjectKind::kMesh:
        return ProductWithin(header[1], header[2], room);
    }
    return -1;
}

}  // namespace

//------------------------------------------------------------------------------
// Exchanges
//------------------------------------------------------------------------------
int HeaderWords(ObjectKind kind) { return Rules(kind).headerWords; }

const ObjectExchange* Exchange(ObjectKind kind) { return gExchange.exchange[static_cast<int>(kind)]; }

void SetExchange(ObjectKind kind, const ObjectExchange* exchange) {
    gExchange.exchange[static_cast<int>(kind)] = exchange;
}

void TakeExchanges() {
    SetExchange(ObjectKind::kBitmap, &bitmap::kMemblockExchange);
    SetExchange(ObjectKind::kImage, &image::kMemblockExchange);
    SetExchange(ObjectKind::kSound, &sound::kMemblockExchange);
    SetExchange(ObjectKind::kMesh, &basic3d::kMemblockExchange);
}

//------------------------------------------------------------------------------
// Conversions
//------------------------------------------------------------------------------
void BlockFromObject(ObjectKind kind, int memblock, int object) {
    const KindRules& rules = Rules(kind);
    if (memblock < 1 || memblock > kMaxNumber) {
        core::SetError(kErrorRange);
        return;
    }
    if (!ObjectInRange(kind, object)) {
        core::SetError(rules.rangeError);
        return;
    }
    const ObjectExchange* exchange = Exchange(kind);
    if (!exchange || !exchange->getData) {
        core::SetError(rules.missingError);
        return;
    }
    ObjectData data{};
    if (uint32_t error = exchange->getData(object, true, &data)) {
        core::SetError(error);
        return;
    }
    const int64_t headerBytes = 4 * int64_t{rules.headerWords};
    const int64_t total = headerBytes + data.payloadSize;
    uint8_t* block = nullptr;
    if (total <= INT32_MAX) {
        block = MakeWithSize(memblock, static_cast<int>(total));
    } else {
        Free(memblock);
        core::SetError(5104);
    }
    if (block) {
        for (int i = 0; i < rules.headerWords; ++i)
            for (int b = 0; b < 4; ++b) block[4 * i + b] = static_cast<uint8_t>(data.header[i] >> (8 * b));
        if (data.payloadSize) std::memcpy(block + headerBytes, data.payload, data.payloadSize);
    }
    exchange->getData(object, false, &data);
}

void ObjectFromBlock(ObjectKind kind, int object, int memblock) {
    const KindRules& rules = Rules(kind);
    if (!ObjectInRange(kind, object)) {
        core::SetError(rules.rangeError);
        return;
    }
    if (memblock < 1 || memblock > kMaxNumber) {
        core::SetError(kErrorRange);
        return;
    }
    uint8_t* block = Address(memblock);
    if (!block) {
        core::SetError(kErrorMissing);
        return;
    }
    // The header and the payload it describes must lie inside the block:
    // a short or inconsistent block would otherwise be read past its end.
    ObjectData data{};
    const int64_t blockSize = Size(memblock);
    const int64_t headerBytes = 4 * int64_t{rules.headerWords};
    if (blockSize >= headerBytes) {
        for (int i = 0; i < rules.headerWords; ++i) {
            const uint8_t* at = block + 4 * i;
            data.header[i] = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
        }
    }
    const int64_t payload = DescribedPayload(kind, data.header, blockSize);
    if (payload < 0) {
        core::SetError(kErrorPosition);
        return;
    }
    const ObjectExchange* exchange = Exchange(kind);
    if (!exchange || !exchange->make) {
        core::SetError(rules.missingError);
        return;
    }
    data.payload = block + headerBytes;
    data.payloadSize = static_cast<uint32_t>(payload);
    if (uint32_t error = exchange->make(object, data)) core::SetError(error);
}

}  // namespace orvel::memblock
