// Orvel platform/gfx — surfaces, textures, vertex and index buffers.

#include <algorithm>

#include "platform/gfx/device.hpp"

namespace orvel::gfx {

namespace {
// Surfaces larger than this are refused rather than allocated (a forged size
// must not take the machine's memory).
constexpr uint64_t kMaxSurfaceBytes = 1ull << 30;

// Bytes of a block-compressed level.
uint64_t BlockBytes(Format f, uint32_t w, uint32_t h) {
    // Counts 4x4 blocks, rounding partial blocks up; for example, a 10x6 DXT1 level has 3*2 = 6
    // blocks of 8 bytes, which is 48 bytes, and every other block format uses 16 bytes per block.
    uint64_t blocks = static_cast<uint64_t>((w + 3) / 4) * ((h + 3) / 4);
    return blocks * (f == FMT_DXT1 ? 8 : 16);
}
bool IsBlockFormat(Format f) {
    return f == FMT_DXT1 || f == FMT_DXT2 || f == FMT_DXT3 || f == FMT_DXT4 || f == FMT_DXT5;
}
}  // namespace

Surface::Surface(uint32_t width, uint32_t height, Format format, uint32_t usage, Pool pool, Texture* container,
                 bool clear)
    : width_(width), height_(height), format_(format), usage_(usage), pool_(pool),
      bpp_(FormatBytes(format)), container_(container) {
    uint64_t bytes;
    if (IsBlockFormat(format)) {
        // For block formats the pitch is one row of blocks, not one row of pixels, so a
        // 10-pixel-wide DXT5 level has a pitch of 3*16 = 48.
        pitch_ = static_cast<int32_t>(((width + 3) / 4) * (format == FMT_DXT1 ? 8 : 16));
        bytes = BlockBytes(format, width, height);
    } else {
        // Rows aligned to 4 bytes, as the platform's surfaces are.
        pitch_ = static_cast<int32_t>((static_cast<uint64_t>(width) * bpp_ + 3) & ~3ull);
        bytes = static_cast<uint64_t>(pitch_) * height;
    }
    // Memory is only allocated when the size is under the cap and the format has a known size
    // (non-zero bpp or a block format); otherwise data_ stays empty and LockRect refuses the
    // surface.
    if (bytes <= kMaxSurfaceBytes && (bpp_ || IsBlockFormat(format))) data_.Allocate(bytes, clear);
}

// A surface owned by a texture shares the texture's reference count, so holding a level keeps the
// whole texture alive.
uint32_t Surface::AddRef() { return container_ ? container_->AddRef() : Resource::AddRef(); }
uint32_t Surface::Release() { return container_ ? container_->Release() : Resource::Release(); }

// Needs a container; a standalone surface must not call this.
void Surface::MarkContainerDirty() { container_->MarkDirty(); }

Result Surface::LockRect(LockedRect* out, const RectL* rect, uint32_t flags) {
    // Only one lock is allowed at a time, and nested locks fail.
    if (!out || data_.empty() || locked_) return kErrInvalidCall;
    if (!(flags & LOCK_READONLY)) Touch();
    size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<int32_t>(width_) ||
            rect->bottom > static_cast<int32_t>(height_) || rect->left >= rect->right ||
            rect->top >= rect->bottom)
            return kErrInvalidCall;
        // Block formats are addressed by whole blocks; for example, a DXT5 rect at left 5, top 9
        // starts at 2*pitch + 1*16, which is the block that holds that pixel.
        offset = IsBlockFormat(format_)
                     ? static_cast<size_t>(rect->top / 4) * pitch_ + (rect->left / 4) * (format_ == FMT_DXT1 ? 8 : 16)
                     : static_cast<size_t>(rect->top) * pitch_ + static_cast<size_t>(rect->left) * bpp_;
    }
    out->pitch = pitch_;
    out->bits = data_.data() + offset;
    locked_ = true;
    return kOk;
}

Result Surface::UnlockRect() {
    if (!locked_) return kErrInvalidCall;
    locked_ = false;
    return kOk;
}

Texture::Texture(uint32_t width, uint32_t height, uint32_t levels, Format format, uint32_t usage, Pool pool,
                 bool clear)
    : format_(format) {
    uint32_t maxLevels = 1;
    // Counts halvings until both sides reach 1; for example, 8x2 goes 8x2, 4x1, 2x1, 1x1, so 4
    // levels.
    for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++maxLevels;
    // Zero or too many levels means the full chain.
    if (levels == 0 || levels > maxLevels) levels = maxLevels;
    levelCount_ = levels;
    for (uint32_t i = 0; i < levels; ++i) {
        levels_.push_back(
            new Surface(std::max(1u, width >> i), std::max(1u, height >> i), format, usage, pool, this, clear));
    }
}

Texture::Texture(TextureKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, Format format,
                 uint32_t usage, Pool pool)
    : kind_(kind), format_(format), depth_(kind == TextureKind::Volume ? std::max(1u, depth) : 1u) {
    uint32_t maxLevels = 1;
    // The depth halves too, so a deep volume can have more levels than its width and height alone
    // allow.
    for (uint32_t w = width, h = height, d = depth_; w > 1 || h > 1 || d > 1;
         w = std::max(1u, w / 2), h = std::max(1u, h / 2), d = std::max(1u, d / 2))
        ++maxLevels;
    if (levels == 0 || levels > maxLevels) levels = maxLevels;
    levelCount_ = levels;
    // A volume level keeps its slices one below the other in one surface.
    const uint64_t rows = static_cast<uint64_t>(height) * depth_;
    // Returning before any level is made leaves levels_ empty, which Valid() reports as false.
    if (kind == TextureKind::Volume && rows > 65536) return;   // refused: Valid() is false
    for (uint32_t face = 0; face < Faces(); ++face)
        for (uint32_t i = 0; i < levels; ++i) {
            // The surface height is this level's height times its depth, so all slices fit in one
            // allocation.
            const uint32_t h = std::max(1u, height >> i) * Depth(i);
            levels_.push_back(new Surface(std::max(1u, width >> i), h, format, usage, pool, this, true));
        }
}

namespace {
BlockDecoder gBlockDecoder = nullptr;
}

void SetBlockDecoder(BlockDecoder decoder) { gBlockDecoder = decoder; }

const uint32_t* Texture::Decoded(uint32_t face, uint32_t level) {
    if (face >= Faces() || level >= levelCount_) return nullptr;
    // The caches are sized lazily on first use, and every level starts dirty so it is decoded
    // once.
    if (decoded_.size() != levels_.size()) {
        decoded_.assign(levels_.size(), {});
        dirty_.assign(levels_.size(), true);
    }
    // Surfaces are stored face by face, so the flat index is face*levelCount_ + level; for
    // example, with 3 levels, face 2 level 1 is entry 7.
    level += face * levelCount_;
    if (dirty_[level]) {
        Surface* s = levels_[level];
        auto& out = decoded_[level];
        out.resize(static_cast<size_t>(s->Width()) * s->Height());
        const Format f = s->GetFormat();
        if (IsBlockFormat(f)) {
            // Without a registered decoder, block levels are filled with one fixed color instead
            // of being decoded.
            if (gBlockDecoder) gBlockDecoder(f, s->Bits(), s->Width(), s->Height(), out.data());
            else std::fill(out.begin(), out.end(), 0xFF000000u);
        } else if (f == FMT_A8R8G8B8) {
            // A8R8G8B8 rows are already in the output layout, so they are copied whole; Row() is
            // used so the surface pitch is respected.
            for (uint32_t y = 0; y < s->Height(); ++y)
                std::copy_n(reinterpret_cast<const uint32_t*>(s->Row(static_cast<int>(y))), s->Width(),
                            out.data() + static_cast<size_t>(y) * s->Width());
        } else {
            const uint32_t bpp = s->BytesPerPixel();
            for (uint32_t y = 0; y < s->Height(); ++y) {
                const uint8_t* row = s->Row(static_cast<int>(y));
                uint32_t* o = out.data() + static_cast<size_t>(y) * s->Width();
                // Other formats are converted one pixel at a time through ReadPixel.
                for (uint32_t x = 0; x < s->Width(); ++x) o[x] = ReadPixel(f, row + x * bpp);
            }
        }
        dirty_[level] = false;
    }
    return decoded_[level].data();
}

Texture::~Texture() {
    // Levels are handed to DestroyLevel, because Release on a level would forward to this texture
    // itself.
    for (Surface* s : levels_) s->DestroyLevel();
}

bool Texture::Valid() const {
    for (Surface* s : levels_)
        if (!s->Valid()) return false;
    // A texture that is only partly built, or has one refused surface, is invalid.
    return !levels_.empty() && levels_.size() == static_cast<size_t>(Faces()) * levelCount_;
}

Result Texture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) const {
    if (level >= levelCount_ || !desc) return kErrInvalidCall;
    *desc = levels_[level]->Desc();
    // Only face 0 is described, and a volume level reports the height of one slice rather than the
    // stacked height.
    desc->height /= Depth(level);
    return kOk;
}

Result Texture::GetSurfaceLevel(uint32_t level, Surface** out) { return GetCubeMapSurface(0, level, out); }

Result Texture::GetCubeMapSurface(uint32_t face, uint32_t level, Surface** out) {
    Surface* s = Level(face, level);
    if (!s || !out) return kErrInvalidCall;
    // The reference added to the texture is the count the returned surface shares, so the caller
    // releases it through the surface.
    AddRef();
    *out = s;
    return kOk;
}

Result Texture::LockRect(uint32_t level, LockedRect* out, const RectL* rect, uint32_t flags) {
    return LockRect(0, level, out, rect, flags);
}

Result Texture::UnlockRect(uint32_t level) { return UnlockRect(0, level); }

Result Texture::LockRect(uint32_t face, uint32_t level, LockedRect* out, const RectL* rect, uint32_t flags) {
    Surface* s = Level(face, level);
    return s ? s->LockRect(out, rect, flags) : kErrInvalidCall;
}

Result Texture::UnlockRect(uint32_t face, uint32_t level) {
    Surface* s = Level(face, level);
    return s ? s->UnlockRect() : kErrInvalidCall;
}

Result VertexBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t) {
    // A size of 0 locks to the end; for example, offset 16 in a 64-byte buffer gives size 48.
    if (size == 0 && offset <= data_.size()) size = static_cast<uint32_t>(data_.size()) - offset;  // 0: to the end
    // The size is compared against the space left after the offset, not against offset+size, so a
    // large size cannot wrap past the check.
    if (!out || offset > data_.size() || size > data_.size() - offset) return kErrInvalidCall;
    *out = data_.data() + offset;
    return kOk;
}

Result IndexBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t) {
    if (size == 0 && offset <= data_.size()) size = static_cast<uint32_t>(data_.size()) - offset;  // 0: to the end
    // Same rules as VertexBuffer::Lock, and the flags are ignored.
    if (!out || offset > data_.size() || size > data_.size() - offset) return kErrInvalidCall;
    *out = data_.data() + offset;
    return kOk;
}

}  // namespace orvel::gfx
