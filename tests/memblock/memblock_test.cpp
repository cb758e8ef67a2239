// Memory blocks: number ranges, bounds of each width, value checks of both
// entry forms, copies, arrays, the routines for other libraries and the
// exchange with the libraries that own images and sounds.

#include <cstring>
#include <functional>
#include <vector>

#include "memblock/memblock.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/core.hpp>
#include <orvel/memblock.hpp>

namespace orvel::test {
namespace {

// Fixture for the memblock tests; each test makes its own blocks and reads expected error codes
// through ErrorOf.
class MemblockTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Starts every test with no pending runtime error, because some checks, such as those in
        // RoutinesForOtherLibraries, read GetRuntimeError directly.
        ClearRuntimeError();
    }
    // Copies the block's current bytes. A missing block has a null pointer and gives an empty
    // vector, so comparisons with expected bytes fail instead of reading through null.
    static std::vector<uint8_t> Bytes(int number) {
        const uint8_t* p = GetMemblockPtr(number);
        return p ? std::vector<uint8_t>(p, p + GetMemblockSize(number)) : std::vector<uint8_t>();
    }
};

//------------------------------------------------------------------------------
// Numbers and sizes
//------------------------------------------------------------------------------
TEST_F(MemblockTest, NumbersAndSizes) {
    // 257 is accepted while 258 and 0 give 5101, so 257 is the highest valid block number.
    EXPECT_EQ(ErrorOf([] { MakeMemblock(257, 1); }), 0u);
    EXPECT_EQ(MemblockExist(257), 1);
    EXPECT_EQ(GetMemblockSize(257), 1);
    EXPECT_EQ(ErrorOf([] { MakeMemblock(258, 1); }), 5101u);
    EXPECT_EQ(ErrorOf([] { MakeMemblock(0, 1); }), 5101u);
    // Making a number that is already in use gives 5102, and the next line shows the old 1-byte
    // block survives.
    EXPECT_EQ(ErrorOf([] { MakeMemblock(257, 8); }), 5102u);
    EXPECT_EQ(GetMemblockSize(257), 1) << "a number in use keeps its block";
    // A size of zero or less gives 5106 and creates no block, as MemblockExist(1) confirms.
    EXPECT_EQ(ErrorOf([] { MakeMemblock(1, 0); }), 5106u);
    EXPECT_EQ(ErrorOf([] { MakeMemblock(1, -4); }), 5106u);
    EXPECT_EQ(MemblockExist(1), 0);

    MakeMemblock(2, 16);
    EXPECT_EQ(Bytes(2), std::vector<uint8_t>(16, 0)) << "blocks start zero-filled";

    // Number 3 is in range but unused, so it gives 5103. Number 258 is out of range and gives
    // 5101.
    EXPECT_EQ(ErrorOf([] { DeleteMemblock(3); }), 5103u);
    EXPECT_EQ(ErrorOf([] { DeleteMemblock(258); }), 5101u);
    DeleteMemblock(2);
    EXPECT_EQ(MemblockExist(2), 0);
    // After deletion the block reads as absent on every query: a null pointer, a size of 0, and
    // 5103 from a read.
    EXPECT_EQ(GetMemblockPtr(2), nullptr);
    EXPECT_EQ(GetMemblockSize(2), 0);
    EXPECT_EQ(ErrorOf([] { MemblockByte(2, 0); }), 5103u);
}

//------------------------------------------------------------------------------
// Reading and writing
//------------------------------------------------------------------------------
TEST_F(MemblockTest, EachWidthStaysInsideTheBlock) {
    // A 4-byte block makes the last valid position 4 - width: 3 for byte, 2 for word, 0 for dword
    // and float.
    MakeMemblock(1, 4);
    struct Width {
        const char* name;
        int width;
        // Write and read wrappers let one loop drive all four widths. Reads return double, so
        // integer and float results are both compared with 7.0.
        std::function<void(int)> write;
        std::function<double(int)> read;
    };
    const Width widths[] = {
        {"byte", 1, [](int p) { WriteMemblockByte(1, p, 7); }, [](int p) { return MemblockByte(1, p); }},
        {"word", 2, [](int p) { WriteMemblockWord(1, p, 7); }, [](int p) { return MemblockWord(1, p); }},
        {"dword", 4, [](int p) { WriteMemblockDword(1, p, 7); }, [](int p) { return MemblockDword(1, p); }},
        {"float", 4, [](int p) { WriteMemblockFloat(1, p, 7.0f); }, [](int p) { return MemblockFloat(1, p); }},
    };
    for (const Width& w : widths) {
        SCOPED_TRACE(w.name);
        const int last = 4 - w.width;
        EXPECT_EQ(ErrorOf([&] { w.write(last); }), 0u);
        EXPECT_EQ(w.read(last), 7.0);
        // Three bad positions: one past the last valid start, so the value would straddle the end;
        // a negative position; and one far past the end.
        for (int bad : {last + 1, -1, 1 << 30}) {
            EXPECT_EQ(ErrorOf([&] { w.write(bad); }), 5105u) << bad;
            // Presetting the result to -1 proves that the failed read really returned 0, rather
            // than leaving the variable untouched.
            double value = -1;
            EXPECT_EQ(ErrorOf([&] { value = w.read(bad); }), 5105u) << bad;
            EXPECT_EQ(value, 0.0) << "a failed read returns 0";
        }
        // Zeroes the block through its raw pointer, so the next width reads only its own 7 and no
        // bytes left from the previous width.
        std::memset(GetMemblockPtr(1), 0, 4);
    }
}

TEST_F(MemblockTest, ValuesAreCheckedOnlyByTheIntForms) {
    MakeMemblock(1, 8);
    WriteMemblockByte(1, 0, 0x11);
    // The int form of the byte write accepts 0..255. Values 256 and -1 give 5107 and leave byte 0
    // at 0x11.
    EXPECT_EQ(ErrorOf([] { WriteMemblockByte(1, 0, 256); }), 5107u);
    EXPECT_EQ(ErrorOf([] { WriteMemblockByte(1, 0, -1); }), 5107u);
    EXPECT_EQ(MemblockByte(1, 0), 0x11) << "a refused value changes nothing";
    // The uint8_t cast picks the 8-bit overload. 256 truncates to 0 before the call, so nothing
    // can be refused.
    EXPECT_EQ(ErrorOf([] { WriteMemblockByte(1, 0, static_cast<uint8_t>(256)); }), 0u);
    EXPECT_EQ(MemblockByte(1, 0), 0) << "the 8-bit form receives 256 as 0";

    WriteMemblockWord(1, 2, 0x2233);
    // The word form accepts 0..65535 and gives 5108 otherwise. The uint16_t cast then turns 65537
    // into 1.
    EXPECT_EQ(ErrorOf([] { WriteMemblockWord(1, 2, 65536); }), 5108u);
    EXPECT_EQ(ErrorOf([] { WriteMemblockWord(1, 2, -1); }), 5108u);
    EXPECT_EQ(MemblockWord(1, 2), 0x2233);
    EXPECT_EQ(ErrorOf([] { WriteMemblockWord(1, 2, static_cast<uint16_t>(65537)); }), 0u);
    EXPECT_EQ(MemblockWord(1, 2), 1);

    // Dwords and floats are stored bit for bit, little-endian.
    WriteMemblockDword(1, 4, -2);
    // -2 in 32-bit two's complement is 0xFFFFFFFE.
    EXPECT_EQ(MemblockDword(1, 4), 0xFFFFFFFEu);
    WriteMemblockDword(1, 4, 0x11223344u);
    // Expected bytes: byte 0 holds 0 from the 8-bit write, byte 1 holds 0, word 1 is stored as 01
    // 00, then 0x11223344 low byte first.
    EXPECT_EQ(Bytes(1), (std::vector<uint8_t>{0, 0, 1, 0, 0x44, 0x33, 0x22, 0x11}));
    WriteMemblockFloat(1, 4, 1.5f);
    // The float is stored as its IEEE 754 bits: 1.5f has exponent 127 and mantissa 0.5, which is
    // 0x3FC00000.
    EXPECT_EQ(MemblockDword(1, 4), 0x3FC00000u);
}

//------------------------------------------------------------------------------
// Copies
//------------------------------------------------------------------------------
TEST_F(MemblockTest, CopyRules) {
    MakeMemblock(1, 8);
    MakeMemblock(2, 4);
    // Block 256 exists, so the 5101 expected for the "from 256" and "to 256" rows cannot come from
    // a missing block.
    MakeMemblock(256, 8);
    for (int i = 0; i < 8; ++i) WriteMemblockByte(1, i, i + 1);

    // Arguments are source, target, source position, target position, byte count. Bytes 4..7 of
    // block 1 (values 5..8) go to bytes 0..3 of block 2.
    EXPECT_EQ(ErrorOf([] { CopyMemblock(1, 2, 4, 0, 4); }), 0u);
    EXPECT_EQ(Bytes(2), (std::vector<uint8_t>{5, 6, 7, 8}));

    struct Bad { const char* name; int from, to, pf, pt, bytes; uint32_t error; };
    // Range rows: 5 + 4 = 9 passes source size 8, and 1 + 4 = 5 passes target size 4. A start
    // equal to the size is refused even with 0 bytes.
    const Bad rows[] = {
        {"from 256", 256, 2, 0, 0, 1, 5101}, {"to 256", 1, 256, 0, 0, 1, 5101},
        {"from 0", 0, 2, 0, 0, 1, 5101},     {"missing", 1, 3, 0, 0, 1, 5103},
        {"from past end", 1, 2, 5, 0, 4, 5105}, {"to past end", 1, 2, 0, 1, 4, 5105},
        {"start at size", 1, 2, 8, 0, 0, 5105}, {"negative start", 1, 2, -1, 0, 1, 5105},
        {"negative count", 1, 2, 4, 0, -4, 5105},
    };
    for (const Bad& r : rows) {
        EXPECT_EQ(ErrorOf([&] { CopyMemblock(r.from, r.to, r.pf, r.pt, r.bytes); }), r.error) << r.name;
        // Every refused copy must leave block 2 exactly as the good copy left it.
        EXPECT_EQ(Bytes(2), (std::vector<uint8_t>{5, 6, 7, 8})) << r.name << " changed the target";
    }

    // Within one block, overlapping ranges move the bytes.
    CopyMemblock(1, 1, 0, 2, 6);
    // Overlapping ranges act like memmove. A forward byte-by-byte copy would have produced
    // 1,2,1,2,1,2,1,2.
    EXPECT_EQ(Bytes(1), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 5, 6}));
}

//------------------------------------------------------------------------------
// Arrays
//------------------------------------------------------------------------------
TEST_F(MemblockTest, ArrayRecordAndRoundTrip) {
    // The array's record lies before the returned pointer: the element count at -16 and the
    // element size at -12, read with memcpy to avoid unaligned access.
    void* array = MakeArray(3, 4);
    ASSERT_NE(array, nullptr);
    const auto* at = static_cast<const uint8_t*>(array);
    int32_t count, size;
    std::memcpy(&count, at - 16, 4);
    std::memcpy(&size, at - 12, 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(size, 4);
    // With 3 elements the data starts 15 bytes past the pointer.
    EXPECT_EQ(GetArrayElementPtr(array, 0), at + 5 * 3) << "element data follows 5 bytes per element";
    for (int i = 0; i < 3; ++i) WriteArrayValue(array, i, 100 + i);

    MakeMemblock(4, 2);   // replaced by the array's data
    // The 2-byte block 4 is replaced without 5102 by a 12-byte block (3 elements × 4 bytes).
    EXPECT_EQ(ErrorOf([&] { MakeMemblockFromArray(4, array); }), 0u);
    ASSERT_EQ(GetMemblockSize(4), 12);
    // Element 1 (101) sits at byte 4 = 1 × 4.
    EXPECT_EQ(MemblockDword(4, 4), 101u);

    WriteMemblockDword(4, 8, -7);
    // Copying back takes all 12 bytes. Element 0 keeps 100, and element 2 receives the -7 written
    // at byte 8.
    MakeArrayFromMemblock(array, 4);
    EXPECT_EQ(ArrayValue(array, 0), 100);
    EXPECT_EQ(ArrayValue(array, 2), -7);

    // A missing block leaves the array alone, without an error; a shorter
    // block fills only the elements it covers.
    EXPECT_EQ(ErrorOf([&] { MakeArrayFromMemblock(array, 9); }), 0u);
    EXPECT_EQ(ArrayValue(array, 2), -7);
    MakeMemblock(5, 4);
    // Block 5 holds 4 zero bytes, so only element 0 is overwritten and element 1 keeps 101.
    MakeArrayFromMemblock(array, 5);
    EXPECT_EQ(ArrayValue(array, 0), 0);
    EXPECT_EQ(ArrayValue(array, 1), 101);

    void* empty = MakeArray(0, 4);
    ASSERT_NE(empty, nullptr);
    // An empty array gives 53 in both directions, a null array 109 and an out-of-range block 5101.
    // None of these creates block 6.
    EXPECT_EQ(ErrorOf([&] { MakeMemblockFromArray(6, empty); }), 53u);
    EXPECT_EQ(ErrorOf([&] { MakeArrayFromMemblock(empty, 4); }), 53u);
    EXPECT_EQ(ErrorOf([] { MakeMemblockFromArray(6, nullptr); }), 109u);
    EXPECT_EQ(ErrorOf([&] { MakeMemblockFromArray(258, array); }), 5101u);
    EXPECT_EQ(MemblockExist(6), 0);
    // Index 3 is one past the last of three elements.
    EXPECT_EQ(ErrorOf([&] { ArrayValue(array, 3); }), 110u);
    FreeArray(empty);
    FreeArray(array);
}

//------------------------------------------------------------------------------
// Routines for other libraries
//------------------------------------------------------------------------------
TEST_F(MemblockTest, RoutinesForOtherLibraries) {
    MakeMemblock(7, 2);
    // MakeWithSize overwrites an existing block where MakeMemblock would give 5102, and it leaves
    // the runtime error at 0.
    uint8_t* block = memblock::MakeWithSize(7, 8);   // replaces without 5102
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetRuntimeError(), 0u);
    // The tables are indexed directly by block number and hold the same pointer and size the
    // commands use.
    EXPECT_EQ(memblock::AddressTable()[7], block);
    EXPECT_EQ(memblock::SizeTable()[7], 8);

    // The recorded size may shrink, never grow past what was allocated.
    memblock::SetSize(7, 4);
    // After shrinking to 4, a dword at position 1 would span bytes 1..4 and is refused.
    EXPECT_EQ(ErrorOf([] { MemblockDword(7, 1); }), 5105u);
    memblock::SetSize(7, 100);
    // Asking for 100 leaves the size at the allocated 8, not at the earlier 4 and not at 100.
    EXPECT_EQ(GetMemblockSize(7), 8);

    // Out-of-range numbers answer 0 and null instead of raising 5101.
    EXPECT_EQ(memblock::Size(258), 0);
    EXPECT_EQ(memblock::Address(258), nullptr);
    memblock::Free(7);
    EXPECT_EQ(memblock::Exists(7), 0);
    EXPECT_EQ(GetRuntimeError(), 0u) << "these routines raise nothing";
}

//------------------------------------------------------------------------------
// Exchange with the owning libraries
//------------------------------------------------------------------------------
// A stand-in image library: image 1 is 32 x 16 at 32 bits.
struct FakeImages {
    // Shared by Get, Make and the test, which reads them after each conversion to see what the
    // exchange did.
    static inline int freed = 0;
    static inline std::vector<uint32_t> madeHeader;
    static inline std::vector<uint8_t> madePayload;
    // With get true it fills a three-word header and a new payload of i mod 256. With get false it
    // deletes that payload, which is how the test sees the copy returned. Object numbers other
    // than 1 give 502.
    static uint32_t Get(int object, bool get, memblock::ObjectData* data) {
        if (object != 1) return 502;
        if (!get) {
            delete[] data->payload;
            ++freed;
            return 0;
        }
        data->header[0] = 32;
        data->header[1] = 16;
        data->header[2] = 32;
        // 32 × 16 pixels × 4 bytes for 32 bits gives 2048 bytes.
        data->payloadSize = 32 * 16 * 4;
        data->payload = new uint8_t[data->payloadSize];
        for (uint32_t i = 0; i < data->payloadSize; ++i) data->payload[i] = static_cast<uint8_t>(i);
        return 0;
    }
    // Copies header and payload, because the block's memory is not examined after the call
    // returns.
    static uint32_t Make(int, const memblock::ObjectData& data) {
        madeHeader.assign(data.header, data.header + 3);
        madePayload.assign(data.payload, data.payload + data.payloadSize);
        return 0;
    }
};

TEST_F(MemblockTest, ImageExchange) {
    using memblock::ObjectKind;
    // The built-in exchange is saved here and restored at the end, so later tests see the normal
    // image exchange.
    const memblock::ObjectExchange fake{&FakeImages::Get, &FakeImages::Make};
    const memblock::ObjectExchange* built = memblock::Exchange(ObjectKind::kImage);
    memblock::SetExchange(ObjectKind::kImage, &fake);

    MakeMemblock(3, 4);   // replaced without an error
    EXPECT_EQ(ErrorOf([] { memblock::BlockFromObject(ObjectKind::kImage, 3, 1); }), 0u);
    // The block layout is the three header dwords (12 bytes) followed by the payload.
    ASSERT_EQ(GetMemblockSize(3), 12 + 2048);
    EXPECT_EQ(MemblockDword(3, 0), 32u);
    EXPECT_EQ(MemblockDword(3, 4), 16u);
    EXPECT_EQ(MemblockDword(3, 8), 32u);
    // Payload byte 300 was written as static_cast<uint8_t>(300), which is 44.
    EXPECT_EQ(MemblockByte(3, 12 + 300), 300 % 256);
    EXPECT_EQ(FakeImages::freed, 1) << "the owner's copy is given back";

    EXPECT_EQ(ErrorOf([] { memblock::BlockFromObject(ObjectKind::kImage, 3, 2); }), 502u);
    // FakeImages::Get only ever returns 502, so the 501 for object 0 is raised before the exchange
    // is called.
    EXPECT_EQ(ErrorOf([] { memblock::BlockFromObject(ObjectKind::kImage, 3, 0); }), 501u);
    EXPECT_EQ(ErrorOf([] { memblock::BlockFromObject(ObjectKind::kImage, 258, 1); }), 5101u);
    EXPECT_EQ(GetMemblockSize(3), 12 + 2048) << "a failed conversion keeps the block";

    EXPECT_EQ(ErrorOf([] { memblock::ObjectFromBlock(ObjectKind::kImage, 5, 3); }), 0u);
    EXPECT_EQ(FakeImages::madeHeader, (std::vector<uint32_t>{32, 16, 32}));
    EXPECT_EQ(FakeImages::madePayload.size(), 2048u);

    // A block shorter than its header says never reaches the owner.
    FakeImages::madePayload.clear();
    WriteMemblockDword(3, 4, 17u);   // 32 x 17 rows do not fit
    // A height of 17 needs 32 × 17 × 4 = 2176 payload bytes, but only 2048 follow the header.
    // Block 8 is shorter than the 12-byte header itself.
    EXPECT_EQ(ErrorOf([] { memblock::ObjectFromBlock(ObjectKind::kImage, 5, 3); }), 5105u);
    MakeMemblock(8, 8);
    EXPECT_EQ(ErrorOf([] { memblock::ObjectFromBlock(ObjectKind::kImage, 5, 8); }), 5105u);
    EXPECT_TRUE(FakeImages::madePayload.empty());
    // Block 9 was never made.
    EXPECT_EQ(ErrorOf([] { memblock::ObjectFromBlock(ObjectKind::kImage, 5, 9); }), 5103u);
    // A forged header whose size product passes 2^64 (here it would wrap to
    // exactly 0) is refused before anything is multiplied out.
    MakeMemblock(10, 12);
    WriteMemblockDword(10, 0, 0x80000000u);
    WriteMemblockDword(10, 4, 0x80000000u);
    WriteMemblockDword(10, 8, 32u);
    ASSERT_EQ(GetRuntimeError(), 0u);
    // The header is cleared first, so an empty one afterwards proves Make was never reached.
    FakeImages::madeHeader.clear();
    EXPECT_EQ(ErrorOf([] { memblock::ObjectFromBlock(ObjectKind::kImage, 5, 10); }), 5105u);
    EXPECT_TRUE(FakeImages::madeHeader.empty());

    memblock::SetExchange(ObjectKind::kImage, built);
}

// Each kind's exchange is set to null in turn. BlockFromObject then reports the code the table
// gives for that kind and object number, and the saved exchange is put back after each row.
TEST_F(MemblockTest, KindsWithoutTheirLibraryReportTheObjectMissing) {
    using memblock::ObjectKind;
    struct Row { ObjectKind kind; int object; uint32_t error; };
    const Row rows[] = {
        {ObjectKind::kBitmap, 0, 1002}, {ObjectKind::kBitmap, 22000000, 1001},
        {ObjectKind::kImage, 22000000, 502}, {ObjectKind::kImage, 22000001, 501},
        {ObjectKind::kSound, 1, 3004}, {ObjectKind::kSound, 22000000, 3001},
        {ObjectKind::kMesh, 1, 7003}, {ObjectKind::kMesh, 0, 7001},
    };
    for (const Row& r : rows) {
        const memblock::ObjectExchange* built = memblock::Exchange(r.kind);
        memblock::SetExchange(r.kind, nullptr);
        EXPECT_EQ(ErrorOf([&] { memblock::BlockFromObject(r.kind, 1, r.object); }), r.error)
            << static_cast<int>(r.kind) << " " << r.object;
        memblock::SetExchange(r.kind, built);
    }
    // None of the failed conversions created block 1.
    EXPECT_EQ(MemblockExist(1), 0);
    // Sound blocks start with 7 header words, where images use 3.
    EXPECT_EQ(memblock::HeaderWords(ObjectKind::kSound), 7);
}

}  // namespace
}  // namespace orvel::test
