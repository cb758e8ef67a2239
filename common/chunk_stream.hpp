// Orvel common — the tagged chunk stream of object files.
//
// A chunk is an int code, an int size and `size` bytes of content; every
// value is little-endian. A list of chunks ends with the header (0, 0).
// Chunks that hold a nested list are written with size 0 first and patched
// when the list is closed, to the number of bytes after the size field.
//
// ChunkWriter grows a byte vector; its text variant writes each number as
// decimal text followed by ",", floats with six decimals, strings in double
// quotes, opaque data byte by byte, and a line end after each chunk's content
// (a format for reading by eye; nothing reads it back).
//
// ChunkReader never reads past its end: every read checks what is left, the
// first failure sticks (later reads return zeros and fail too), and counts
// read from the stream are checked against the bytes left before anything is
// allocated for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

class ChunkWriter {
public:
    explicit ChunkWriter(bool text = false) : text_(text) {}

    std::vector<uint8_t>& Bytes() { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }
    bool Text() const { return text_; }

    void Int(int32_t v) {
        if (text_) { TextNumber("%d,", v); return; }
        Raw(&v, 4);
    }
    void Byte(uint8_t v) {
        if (text_) { TextNumber("%d,", v ? 1 : 0); return; }
        bytes_.push_back(v ? 1 : 0);
    }
    void Float(float v) {
        if (text_) { TextNumber("%.6f,", static_cast<double>(v)); return; }
        Raw(&v, 4);
    }
    void Floats(const float* v, int count) {
        if (text_) { for (int i = 0; i < count; ++i) Float(v[i]); return; }
        Raw(v, static_cast<std::size_t>(count) * 4);
    }
    void Ints(const int32_t* v, int count) {
        if (text_) { for (int i = 0; i < count; ++i) Int(v[i]); return; }
        Raw(v, static_cast<std::size_t>(count) * 4);
    }
    // Opaque bytes (vertex data, declarations); one number per byte in the
    // text variant.
    void Data(const void* data, std::size_t size) {
        if (!text_) { Raw(data, size); return; }
        const auto* p = static_cast<const uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) TextNumber("%d,", p[i]);
    }
    void String(std::string_view s) {
        Int(static_cast<int32_t>(s.size()));
        if (text_) bytes_.push_back('"');
        Raw(s.data(), s.size());
        if (text_) { bytes_.push_back('"'); bytes_.push_back(','); }
    }

    // A chunk of known size: its header; the caller writes the content and
    // then calls EndContent.
    void Header(int32_t code, int32_t size) { Int(code); Int(size); }
    // A line end after a chunk's content in the text variant.
    void EndContent() {
        if (text_) { bytes_.push_back('\r'); bytes_.push_back('\n'); }
    }
    // The end of a list.
    void End() { Header(0, 0); EndContent(); }

    // Whole chunks of one value.
    void IntChunk(int32_t code, int32_t v) { Header(code, 4); Int(v); EndContent(); }
    void ByteChunk(int32_t code, uint8_t v) { Header(code, 1); Byte(v); EndContent(); }
    void FloatChunk(int32_t code, float v) { Header(code, 4); Float(v); EndContent(); }
    void FloatsChunk(int32_t code, const float* v, int count) {
        Header(code, count * 4);
        Floats(v, count);
        EndContent();
    }
    // A string chunk's size is patched (its length is only known as written).
    void StringChunk(int32_t code, std::string_view s) {
        const std::size_t mark = Open(code);
        String(s);
        Close(mark);
        EndContent();
    }

    // A chunk whose size is patched: Open writes the header with size 0 and
    // returns a mark for Close, which sets the size to the bytes written
    // since the size field.
    std::size_t Open(int32_t code) {
        Int(code);
        std::size_t mark = bytes_.size();
        Int(0);
        return mark;
    }
    void Close(std::size_t mark) {
        if (text_) {
            // The size field is the text "0,"; its replacement may be longer.
            std::size_t after = mark + 2;
            char number[16];
            int n = std::snprintf(number, sizeof number, "%zu,", bytes_.size() - after);
            bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(mark),
                         bytes_.begin() + static_cast<std::ptrdiff_t>(after));
            bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(mark), number, number + n);
            return;
        }
        uint32_t size = static_cast<uint32_t>(bytes_.size() - mark - 4);
        std::memcpy(bytes_.data() + mark, &size, 4);
    }

private:
    void Raw(const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    template <typename T>
    void TextNumber(const char* format, T v) {
        char number[48];
        int n = std::snprintf(number, sizeof number, format, v);
        Raw(number, static_cast<std::size_t>(n));
    }

    bool text_;
    std::vector<uint8_t> bytes_;
};

class ChunkReader {
public:
    ChunkReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Ok() const { return ok_; }
    std::size_t Position() const { return pos_; }
    std::size_t Left() const { return ok_ ? size_ - pos_ : 0; }
    bool AtEnd() const { return Left() == 0; }
    // Mark the stream damaged (a value the caller found impossible).
    void Fail() { ok_ = false; }

    int32_t Int() {
        int32_t v = 0;
        Read(&v, 4);
        return v;
    }
    uint8_t Byte() {
        uint8_t v = 0;
        Read(&v, 1);
        return v ? 1 : 0;
    }
    float Float() {
        float v = 0;
        Read(&v, 4);
        return v;
    }
    void Floats(float* v, int count) {
        if (!Read(v, static_cast<std::size_t>(count) * 4)) std::memset(v, 0, static_cast<std::size_t>(count) * 4);
    }
    bool Read(void* out, std::size_t size) {
        if (!ok_ || size > size_ - pos_) {
            ok_ = false;
            return false;
        }
        if (size) std::memcpy(out, data_ + pos_, size);
        pos_ += size;
        return true;
    }
    bool Skip(std::size_t size) {
        if (!ok_ || size > size_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += size;
        return true;
    }
    // A string keeps at most `keep` characters and skips the rest.
    std::string String(std::size_t keep = 255) {
        int32_t length = Int();
        if (length < 0) { ok_ = false; return {}; }
        std::size_t n = static_cast<std::size_t>(length);
        if (!ok_ || n > size_ - pos_) { ok_ = false; return {}; }
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n < keep ? n : keep);
        pos_ += n;
        return s;
    }
    // Whether `count` items of `itemSize` bytes could still follow: guards
    // every allocation sized by a count read from the stream.
    bool CanHold(int64_t count, std::size_t itemSize) const {
        return ok_ && count >= 0 &&
               static_cast<uint64_t>(count) <= (size_ - pos_) / (itemSize ? itemSize : 1);
    }
    // Pointer to the next `size` bytes (and step over them), or null.
    const uint8_t* Take(std::size_t size) {
        if (!ok_ || size > size_ - pos_) { ok_ = false; return nullptr; }
        const uint8_t* p = data_ + pos_;
        pos_ += size;
        return p;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace orvel
