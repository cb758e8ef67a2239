// Orvel platform/gfx — the software device.
//
// Our stand-in for the graphics device the engine's libraries were designed
// against: surfaces, textures, vertex buffers, render states, texture stages,
// state blocks, clears, copies and presentation to a platform window, all in
// plain memory. Surfaces are memory with a pitch, so a lock is a pointer.
// Reference counting follows the usual AddRef/Release rule: every Create and
// every Get hands the caller a reference it must release.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_types.hpp"

namespace orvel::platform { class Window; }

namespace orvel::gfx {

class Device;
class Texture;

//------------------------------------------------------------------------------
// Resources
//------------------------------------------------------------------------------
class Resource {
public:
    Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    virtual uint32_t AddRef() { return ++refs_; }
    virtual uint32_t Release() {
        uint32_t r = --refs_;
        if (r == 0) delete this;
        return r;
    }
    uint32_t RefCount() const { return refs_; }
protected:
    virtual ~Resource() = default;
private:
    std::atomic<uint32_t> refs_{1};
};

// A surface's bytes: zero-filled from calloc (memory the system hands over
// already zero is not cleared a second time), or left as they come for a
// surface its maker fills whole at once.
class SurfaceBytes {
public:
    void Allocate(size_t n, bool clear) {   // empty when the memory is not there
        data_.reset(static_cast<uint8_t*>(clear ? std::calloc(n, 1) : std::malloc(n)));
        size_ = data_ ? n : 0;
    }
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
private:
    struct Free { void operator()(uint8_t* p) const { std::free(p); } };
    std::unique_ptr<uint8_t[], Free> data_;
    size_t size_ = 0;
};

// A 2D array of pixels in one format. Owns its memory, or (a texture level)
// shares its texture's lifetime.
class Surface : public Resource {
public:
    // clear false: the maker writes every pixel before any use.
    Surface(uint32_t width, uint32_t height, Format format, uint32_t usage, Pool pool,
            Texture* container = nullptr, bool clear = true);
    SurfaceDesc Desc() const { return {format_, usage_, pool_, width_, height_}; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    Format GetFormat() const { return format_; }
    int32_t Pitch() const { return pitch_; }
    uint8_t* Bits() { return data_.data(); }
    const uint8_t* Bits() const { return data_.data(); }
    bool Valid() const { return !data_.empty() || width_ == 0; }
    // Lock a rectangle (null: all). Locks are pointers into the surface.
    Result LockRect(LockedRect* out, const RectL* rect, uint32_t flags);
    Result UnlockRect();
    bool Locked() const { return locked_; }
    // Changes with every write to the pixels (locks for writing, clears,
    // draws, copies), so a presenter can tell an unchanged image. A write
    // also tells the texture holding the surface that its decoded copy for
    // sampling is out of date (a camera drawing into an image, say).
    uint64_t Version() const { return version_; }
    void Touch() {
        ++version_;
        if (container_) MarkContainerDirty();
    }
    Texture* Container() const { return container_; }
    // A whole-surface fill remembered until the next write: clearing a depth
    // buffer nothing drew into since its last clear to the same value (a
    // camera pass with no 3D in it, frame after frame) is skipped.
    bool HoldsFill(uint32_t value) const { return filledAt_ == version_ && filledWith_ == value; }
    void NoteFill(uint32_t value) {
        filledAt_ = version_;
        filledWith_ = value;
    }
    // A texture level's references are its texture's.
    uint32_t AddRef() override;
    uint32_t Release() override;
    void DestroyLevel() { delete this; }
    uint32_t BytesPerPixel() const { return bpp_; }
    // Row pointer.
    uint8_t* Row(int y) { return data_.data() + static_cast<size_t>(y) * pitch_; }
    const uint8_t* Row(int y) const { return data_.data() + static_cast<size_t>(y) * pitch_; }
private:
    uint32_t width_, height_;
    Format format_;
    uint32_t usage_;
    Pool pool_;
    uint32_t bpp_;
    int32_t pitch_;
    SurfaceBytes data_;
    bool locked_ = false;
    uint64_t version_ = 0;
    uint64_t filledAt_ = ~0ull;
    uint32_t filledWith_ = 0;
    void MarkContainerDirty();   // out of line: Texture is defined below
    Texture* container_;
};

// What a texture's levels hold: one image (2D), six faces (cube) or a
// stack of slices (volume).
enum class TextureKind : uint8_t { Flat, Cube, Volume };

class Texture : public Resource {
public:
    Texture(uint32_t width, uint32_t height, uint32_t levels, Format format, uint32_t usage, Pool pool,
            bool clear = true);
    // A cube (depth 0: six faces of edge width) or a volume of depth slices.
    Texture(TextureKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, Format format,
            uint32_t usage, Pool pool);
    ~Texture() override;
    uint32_t LevelCount() const { return levelCount_; }
    Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) const;
    // A reference to a level's surface (release it when done).
    Result GetSurfaceLevel(uint32_t level, Surface** out);
    Result LockRect(uint32_t level, LockedRect* out, const RectL* rect, uint32_t flags);
    Result UnlockRect(uint32_t level);
    // A cube's faces, by CubeFace.
    Result GetCubeMapSurface(uint32_t face, uint32_t level, Surface** out);
    Result LockRect(uint32_t face, uint32_t level, LockedRect* out, const RectL* rect, uint32_t flags);
    Result UnlockRect(uint32_t face, uint32_t level);
    // The level's surface (for a cube, face 0's; for a volume, its slices
    // one below the other, each Height() / Depth(level) rows).
    Surface* Level(uint32_t level) const { return level < levelCount_ ? levels_[level] : nullptr; }
    Surface* Level(uint32_t face, uint32_t level) const {
        return face < Faces() && level < levelCount_ ? levels_[face * levelCount_ + level] : nullptr;
    }
    TextureKind Kind() const { return kind_; }
    uint32_t Faces() const { return kind_ == TextureKind::Cube ? 6u : 1u; }
    uint32_t Depth(uint32_t level) const { return kind_ == TextureKind::Volume ? std::max(1u, depth_ >> level) : 1u; }
    Format GetFormat() const { return format_; }
    bool Valid() const;
    // Level pixels as ARGB 8888 for sampling, decoded once and again only
    // after a write lock.
    const uint32_t* Decoded(uint32_t level) { return Decoded(0, level); }
    const uint32_t* Decoded(uint32_t face, uint32_t level);
    void MarkDirty() { std::fill(dirty_.begin(), dirty_.end(), true); }
private:
    TextureKind kind_ = TextureKind::Flat;
    Format format_;
    uint32_t levelCount_ = 0;
    uint32_t depth_ = 1;
    std::vector<Surface*> levels_;        // face-major: face * levelCount_ + level
    std::vector<std::vector<uint32_t>> decoded_;
    std::vector<bool> dirty_;
};

// Decode a block-compressed image into ARGB 8888 (w x h); provided by the
// picture codec part, null until it is built.
using BlockDecoder = void (*)(Format f, const uint8_t* blocks, uint32_t w, uint32_t h, uint32_t* out);
void SetBlockDecoder(BlockDecoder decoder);

class VertexBuffer : public Resource {
public:
    VertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool)
        : data_(length), usage_(usage), fvf_(fvf), pool_(pool) {}
    Result Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
    Result Unlock() { return kOk; }
    uint32_t Length() const { return static_cast<uint32_t>(data_.size()); }
    uint32_t Fvf() const { return fvf_; }
    const uint8_t* Data() const { return data_.data(); }
private:
    std::vector<uint8_t> data_;
    uint32_t usage_;
    uint32_t fvf_;
    Pool pool_;
};

class IndexBuffer : public Resource {
public:
    IndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool)
        : data_(length), usage_(usage), format_(format), pool_(pool) {}
    Result Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
    Result Unlock() { return kOk; }
    uint32_t Length() const { return static_cast<uint32_t>(data_.size()); }
    Format GetFormat() const { return format_; }  // FMT_INDEX16 = 101, FMT_INDEX32 = 102
    const uint8_t* Data() const { return data_.data(); }
private:
    std::vector<uint8_t> data_;
    uint32_t usage_;
    Format format_;
    Pool pool_;
};

// A vertex declaration: its elements up to (not including) the end marker.
class VertexDeclaration : public Resource {
public:
    explicit VertexDeclaration(std::vector<VertexElement> elements) : elements_(std::move(elements)) {}
    const std::vector<VertexElement>& Elements() const { return elements_; }
private:
    std::vector<VertexElement> elements_;
};

//------------------------------------------------------------------------------
// Device state (what state blocks capture and apply)
//------------------------------------------------------------------------------
struct StreamBinding {
    VertexBuffer* buffer;                // referenced
    uint32_t offset, stride;
};

constexpr int kLightSlots = 256;         // light indices a program may set

struct DeviceState {
    uint32_t renderStates[kRenderStateCount];
    uint32_t samplerStates[kStages][kSamplerStateCount];
    uint32_t stageStates[kStages][kTextureStageStateCount];
    Texture* textures[kStages];          // referenced by the device and by blocks holding them
    uint32_t fvf;
    VertexDeclaration* declaration;      // referenced; used when fvf is 0
    StreamBinding streams[kStreams];
    IndexBuffer* indices;
    Viewport viewport;
    Matrix worlds[kWorldMatrices];       // TS_WORLD + i
    Matrix view, projection;
    Matrix textureTransform[kStages];
    Light lights[kLightSlots];
    bool lightSet[kLightSlots];          // SetLight was called for the index
    bool lightEnabled[kLightSlots];
    Material material;
    float clipPlanes[kClipPlanes][4];    // a, b, c, d in world space
};

// Which parts of the device state a block holds.
struct StateMask {
    bool renderStates[kRenderStateCount];
    bool samplerStates[kStages][kSamplerStateCount];
    bool stageStates[kStages][kTextureStageStateCount];
    bool textures[kStages];
    bool fvf, streams, indices, viewport, transforms, lights, material, clipPlanes;
    bool all;   // every part (SetAll): the tables are copied whole
    // Otherwise the states held, by their place in each table, listed when
    // recording ends (List) so that capturing and applying visit only those.
    std::vector<uint16_t> renderList, samplerList, stageList;
    void SetAll(bool on);
    void List();
};

// A block captures and applies the states it holds: all of them for a block
// made with CreateStateBlock, the ones set while recording otherwise. It keeps
// references to the textures and buffers it holds.
class StateBlock : public Resource {
public:
    explicit StateBlock(Device* device);
    ~StateBlock() override;
    Result Capture();
    Result Apply();
    DeviceState state{};
    StateMask mask{};
private:
    friend class Device;
    void Drop();
    Device* device_;
};

//------------------------------------------------------------------------------
// The device
//------------------------------------------------------------------------------
// The vertex, clipping and rasterising stages of the whole pipeline, with
// their caches and worker threads (pipeline.cpp).
struct Pipeline;
void DestroyPipeline(Pipeline* p);

// The pixel set-up a draw derives from the device's states (the rasteriser's own).
struct PreparedPixels;
struct PreparedPixelsDeleter {
    void operator()(PreparedPixels* p) const;
};

class Device : public Resource {
public:
    Device(const PresentParameters& pp, uint32_t behaviourFlags);
    ~Device() override;

    // Presentation and life cycle
    Result Reset(PresentParameters* pp);
    Result Present(const RectL* source, const RectL* dest, platform::Window* window);
    Result TestCooperativeLevel();
    // Test hook: make the device report lost, then not-reset, as a driver would.
    void SimulateLoss();
    Result BeginScene();
    Result EndScene();
    Result SetGammaRamp(const GammaRamp& ramp);
    void GetGammaRamp(GammaRamp* ramp) const { *ramp = gamma_; }
    Result GetDeviceCaps(Caps* caps) const;
    const PresentParameters& Parameters() const { return pp_; }
    uint32_t BehaviourFlags() const { return behaviour_; }

    // Surfaces
    Result GetBackBuffer(uint32_t index, Surface** out);
    Result GetRenderTarget(uint32_t index, Surface** out);
    Result SetRenderTarget(uint32_t index, Surface* surface);
    Result GetDepthStencilSurface(Surface** out);
    Result SetDepthStencilSurface(Surface* surface);
    Result CreateRenderTarget(uint32_t w, uint32_t h, Format f, uint32_t multisample, uint32_t quality,
                              bool lockable, Surface** out);
    Result CreateDepthStencilSurface(uint32_t w, uint32_t h, Format f, uint32_t multisample,
                                     uint32_t quality, bool discard, Surface** out);
    Result CreateOffscreenPlainSurface(uint32_t w, uint32_t h, Format f, Pool pool, Surface** out);
    // clear false: the levels are not zeroed, for a maker that writes every
    // texel of every level before use (the file loaders).
    Result CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, Format f, Pool pool,
                         Texture** out, bool clear = true);
    Result CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format f, Pool pool, Texture** out);
    Result CreateVolumeTexture(uint32_t w, uint32_t h, uint32_t d, uint32_t levels, uint32_t usage, Format f,
                               Pool pool, Texture** out);
    Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool, VertexBuffer** out);
    // Elements up to and including the end marker (at most 64 before it).
    Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out);
    Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format f, Pool pool, IndexBuffer** out);

    // Copies. filter: FILTER_NONE/POINT use nearest texels, FILTER_LINEAR blends.
    Result StretchRect(Surface* src, const RectL* srcRect, Surface* dst, const RectL* dstRect, Filter filter);
    Result GetRenderTargetData(Surface* renderTarget, Surface* dest);
    Result UpdateSurface(Surface* src, const RectL* srcRect, Surface* dst, const int32_t* dstPoint);
    Result ColorFill(Surface* surface, const RectL* rect, uint32_t colour);

    // States
    Result Clear(uint32_t count, const RectL* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil);
    Result SetViewport(const Viewport& vp);
    Result GetViewport(Viewport* vp) const { *vp = state_.viewport; return kOk; }
    Result SetRenderState(uint32_t state, uint32_t value);
    Result GetRenderState(uint32_t state, uint32_t* value) const;
    Result SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    Result GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) const;
    Result SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    Result GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const;
    Result SetTexture(uint32_t stage, Texture* texture);
    Texture* GetTexture(uint32_t stage) const { return stage < kStages ? state_.textures[stage] : nullptr; }
    Result SetFVF(uint32_t fvf);
    uint32_t GetFVF() const { return state_.fvf; }
    Result SetVertexShader(void*) { return kOk; }
    Result SetVertexDeclaration(VertexDeclaration* declaration);
    VertexDeclaration* GetVertexDeclaration() const { return state_.declaration; }
    Result SetStreamSource(uint32_t stream, VertexBuffer* vb, uint32_t offset, uint32_t stride);
    Result GetStreamSource(uint32_t stream, VertexBuffer** vb, uint32_t* offset, uint32_t* stride) const;
    Result SetIndices(IndexBuffer* ib);
    // TS_WORLD + i (i < 256), TS_VIEW, TS_PROJECTION, TS_TEXTURE0 + stage.
    Result SetTransform(uint32_t which, const Matrix& m);
    Result GetTransform(uint32_t which, Matrix* m) const;
    Result SetLight(uint32_t index, const Light& light);
    Result GetLight(uint32_t index, Light* light) const;
    // Enabling an index never set gives it the default light (white,
    // directional, pointing down z).
    Result LightEnable(uint32_t index, bool enable);
    Result GetLightEnable(uint32_t index, bool* enabled) const;
    Result SetMaterial(const Material& material);
    Result GetMaterial(Material* material) const;
    Result SetClipPlane(uint32_t index, const float plane[4]);
    Result GetClipPlane(uint32_t index, float plane[4]) const;

    // State blocks
    Result BeginStateBlock();
    Result EndStateBlock(StateBlock** out);
    Result CreateStateBlock(uint32_t type, StateBlock** out);

    // Drawing
    Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount);
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
    Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                uint32_t startIndex, uint32_t primitiveCount);
    // Indices and vertices from the caller's arrays: the vertex array holds
    // minIndex + numVertices vertices, which the indices must stay inside.
    Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t primitiveCount,
                                  const void* indices, Format indexFormat, const void* vertices, uint32_t stride);

    const DeviceState& State() const { return state_; }
    // Moves on with every change of a state that affects drawing, and is
    // never the same on two devices: a caller that finds it where it left
    // it knows the states it set then still stand. (The stream source and
    // the indices are not among them.)
    uint64_t StateSerial() const { return stateSerial_; }
    // Between BeginStateBlock and EndStateBlock every setter must be called,
    // changed or not: the block records the calls.
    bool Recording() const { return recording_ != nullptr; }
    Surface* CurrentRenderTarget() const { return renderTarget_; }
    Surface* CurrentDepthStencil() const { return depthStencil_; }
    bool InScene() const { return inScene_; }
    // Statistics for tests and benchmarks.
    uint64_t DrawCallCount() const { return drawCalls_; }
    DrawStatistics Statistics() const { return {drawCalls_, primitives_, trianglesRasterised_}; }
    void ResetStatistics() { drawCalls_ = primitives_ = trianglesRasterised_ = 0; }
    // Threads that rasterise a draw: 1 draws everything on the calling
    // thread; 0 (the default) one per processor. The picture is the same
    // bit for bit whatever the count.
    void SetThreadCount(uint32_t threads);
    uint32_t ThreadCount() const;
    // Test hook: off sends every draw of the whole pipeline through its
    // general span, to compare with the specialised ones.
    void UseSpecialisedSpans(bool on);

private:
    friend class StateBlock;
    // Every change that can alter how pixels are drawn moves the serial on;
    // a draw reuses the pixel set-up of the one before while it stands.
    void StateChanged() { stateSerial_ = NextStateSerial(); }
    static uint64_t NextStateSerial();
    const PreparedPixels* Prepare(uint32_t stride);
    __attribute__((noinline)) const PreparedPixels* PrepareAnew(uint32_t stride);
    void CreateSwapChain();
    void ReleaseSwapChain();
    void SetDefaultStates();
    Result Draw(PrimitiveType type, const uint8_t* vertices, uint32_t stride, uint32_t vertexCount,
                const uint8_t* indices, bool index32, uint32_t indexCount, int32_t baseVertex);
    // Draws that the pre-transformed fast path does not cover go through
    // the whole pipeline (pipeline.cpp). userVertices: the caller's array of
    // a user-pointer draw, standing in for stream 0.
    bool NeedsPipeline();
    Result DrawThroughPipeline(PrimitiveType type, uint32_t primitiveCount, int32_t baseVertex, uint32_t startVertex,
                               const uint8_t* indices, bool index32, uint32_t indexLimit,
                               const uint8_t* userVertices, uint32_t userStride, uint32_t userVertexCount);

    PresentParameters pp_;
    uint32_t behaviour_;
    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* renderTarget_ = nullptr;    // referenced
    Surface* depthStencil_ = nullptr;    // referenced
    DeviceState state_{};
    bool inScene_ = false;
    int lossStage_ = 0;                   // 0 fine, 1 lost, 2 not reset
    GammaRamp gamma_{};
    bool gammaIdentity_ = true;
    uint8_t gammaLevels_[3][256] = {};   // output level of each input level, per channel
    StateBlock* recording_ = nullptr;
    std::vector<uint32_t> presentStaging_;
    struct LastPresent {
        const Surface* buffer = nullptr;
        uint64_t version = ~0ull;
        platform::Window* window = nullptr;
        RectL source{}, dest{};
        uint64_t gammaVersion = 0;
    } lastPresent_;
    uint64_t gammaVersion_ = 0;
    uint64_t drawCalls_ = 0, primitives_ = 0, trianglesRasterised_ = 0;
    uint64_t stateSerial_ = NextStateSerial();
    uint64_t transformSerial_ = NextStateSerial();   // world and view matrices (the vertex stage only)
    uint64_t viewSerial_ = NextStateSerial();        // the view matrix alone (lights are kept in view space)
    std::unique_ptr<PreparedPixels, PreparedPixelsDeleter> prepared_;
    std::unique_ptr<Pipeline, void (*)(Pipeline*)> pipeline_{nullptr, &DestroyPipeline};
};

//------------------------------------------------------------------------------
// The device factory: adapters, display modes, capabilities
//------------------------------------------------------------------------------
class Direct3D : public Resource {
public:
    uint32_t GetAdapterCount() const { return 1; }
    Result GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* id) const;
    Result GetAdapterDisplayMode(uint32_t adapter, DisplayModeInfo* mode) const;
    uint32_t GetAdapterModeCount(uint32_t adapter, Format format) const;
    Result EnumAdapterModes(uint32_t adapter, Format format, uint32_t index, DisplayModeInfo* mode) const;
    Result GetDeviceCaps(uint32_t adapter, DeviceType type, Caps* caps) const;
    Result CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat, uint32_t usage,
                             uint32_t resourceType, Format checkFormat) const;
    Result CheckDepthStencilMatch(uint32_t adapter, DeviceType type, Format adapterFormat,
                                  Format renderTargetFormat, Format depthStencilFormat) const;
    Result CreateDevice(uint32_t adapter, DeviceType type, void* focusWindow, uint32_t behaviourFlags,
                        PresentParameters* pp, Device** out);
};

// Create the device factory (SDK version number accepted as given).
Direct3D* CreateDirect3D(uint32_t sdkVersion);

// Test hook: when set, creating a device fails with this result.
void SetDeviceCreationFailure(Result result);

//------------------------------------------------------------------------------
// Pixel format helpers
//------------------------------------------------------------------------------
// Bytes per pixel of a plain format (0 for block-compressed and unknown).
uint32_t FormatBytes(Format f);
// Read a pixel as ARGB 8888 / write one from ARGB 8888.
uint32_t ReadPixel(Format f, const uint8_t* p);
void WritePixel(Format f, uint8_t* p, uint32_t argb);
// Convert a colour to the raw stored value of a format (for fills).
uint32_t PackColour(Format f, uint32_t argb);
// Does value pass a comparison (CMP_*) against ref? (Depth, stencil and
// alpha tests.)
inline bool ComparePasses(uint32_t func, uint32_t value, uint32_t ref) {
    switch (func) {
    case CMP_NEVER: return false;
    case CMP_LESS: return value < ref;
    case CMP_EQUAL: return value == ref;
    case CMP_LESSEQUAL: return value <= ref;
    case CMP_GREATER: return value > ref;
    case CMP_NOTEQUAL: return value != ref;
    case CMP_GREATEREQUAL: return value >= ref;
    default: return true;
    }
}
// How many vertices (or indices) primitiveCount primitives of a type read.
inline uint64_t VerticesFor(PrimitiveType type, uint32_t primitiveCount) {
    switch (type) {
    case PT_POINTLIST: return primitiveCount;
    case PT_LINELIST: return primitiveCount * 2ull;
    case PT_LINESTRIP: return primitiveCount + 1ull;
    case PT_TRIANGLELIST: return primitiveCount * 3ull;
    default: return primitiveCount + 2ull;
    }
}
// Does a format store ARGB words as they are (A8R8G8B8, X8R8G8B8)? Its
// pixels need no packing: written, copied or decoded into directly.
inline bool StoresArgbAsIs(Format f) { return f == FMT_A8R8G8B8 || f == FMT_X8R8G8B8; }

//------------------------------------------------------------------------------
// What the 2D libraries draw with
//------------------------------------------------------------------------------
// A pre-transformed vertex with a colour and one pair of texture
// coordinates: the corners of text, sprites and gradient boxes.
struct TexturedVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TexturedVertex) == 28);
constexpr uint32_t kTexturedVertexFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

// Stage 0 multiplies the texture by the vertex colour, colour and alpha.
void ModulateTextureByColour(Device* device);

}  // namespace orvel::gfx
