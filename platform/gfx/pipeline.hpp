// Orvel platform/gfx — the whole pipeline's internal contracts.
//
// Draws that the pre-transformed fast path (rasteriser.cpp) does not cover
// run through these stages, one file each:
//
//   vertex_input.cpp       the vertex layout of a format or declaration, and
//                          fetching its elements from the streams
//   vertex_processing.cpp  transform, vertex blending, lighting, vertex fog,
//                          texture coordinate generation and transforms
//   clipper.cpp            homogeneous clipping (frustum, guard band, user planes)
//   raster3d.cpp           viewport mapping, culling, set-up, spans, threads
//   sampler.cpp            texture sampling: address modes, filters, mipmaps,
//                          cube and volume textures
//   pixel_pipeline.cpp     texture stages, specular, fog, alpha test,
//                          stencil, depth, blending and the write
//   pipeline.cpp           the draw: ties the stages together
//
// A vertex program or a pixel program (effects) takes the place of the
// vertex stage (VertexStage) or of the pixel routine (PixelRoutine) with the
// same inputs and outputs.
#pragma once

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gfx/device.hpp"

namespace orvel::gfx::pipe {

constexpr int kTexSets = 8;

//------------------------------------------------------------------------------
// Vertex input
//------------------------------------------------------------------------------
// What an element feeds into the vertex stage.
enum class Slot : uint8_t {
    Position, PositionT, Weights, Indices, Normal, PointSize, Diffuse, Specular, Tex0,
    // Tex0 + set for sets 1..7
    None = 255,
};

struct InputElement {
    uint8_t stream;
    uint16_t offset;
    uint8_t type;         // DeclType
    Slot slot;
    uint8_t set;          // texture coordinate set for Slot::Tex0
};

// The elements of one vertex format or declaration, with what each stream
// must hold per vertex.
struct InputLayout {
    std::vector<InputElement> elements;
    bool pretransformed = false;
    int weights = 0;                 // blend weights in the position (XYZB1..B5) or declaration
    bool lastBetaIndices = false;    // the last beta holds four 8-bit matrix indices
    bool hasNormal = false, hasDiffuse = false, hasSpecular = false, hasPointSize = false;
    int texSets = 0;                 // coordinate sets present
    uint8_t texSize[kTexSets] = {};  // components of each set
    uint32_t fvfStride = 0;          // bytes of a vertex of an FVF (0 for a declaration)
    uint32_t streamEnd[kStreams] = {};  // bytes an element of each stream reads past a vertex's start
    uint32_t streamsUsed = 0;        // bit per stream
};

// From an FVF code; false for a code the device cannot draw.
bool LayoutFromFvf(uint32_t fvf, InputLayout& out);
// From a declaration's elements.
bool LayoutFromDeclaration(const std::vector<VertexElement>& elements, InputLayout& out);
// Bytes of one element of a declaration type.
uint32_t DeclTypeSize(uint8_t type);
// One element read as four floats; missing components as (0, 0, 0, 1).
void ReadElement(uint8_t type, const uint8_t* p, float out[4]);

// A vertex as fetched, before the vertex stage.
struct VertexIn {
    float position[4];
    float normal[3];
    float weights[4];
    float indices[4];
    float diffuse[4];      // r, g, b, a (white when absent)
    float specular[4];     // (black, alpha 0, when absent)
    float tex[kTexSets][4];
    float pointSize;
};

//------------------------------------------------------------------------------
// Vertex stage output
//------------------------------------------------------------------------------
// Attributes carried from the vertices to the pixels, by index.
enum Attr : int {
    kDiffuse = 0,            // r, g, b, a
    kSpecular = 4,           // r, g, b, a (alpha: the fog factor of pre-lit vertices)
    kFog = 8,                // vertex fog factor: 1 no fog
    kTex = 9,                // set s component c at kTex + 4 s + c
    kAttrCount = kTex + 4 * kTexSets,
};

struct ShadedVertex {
    float pos[4];            // clip space; after the divide: screen x, y, z and 1/w
    float attr[kAttrCount];
    float clip[kClipPlanes]; // distances to the user clip planes (>= 0 inside)
    float pointSize;         // in pixels
};

//------------------------------------------------------------------------------
// Pixel state
//------------------------------------------------------------------------------
// One sampler as a draw reads it.
struct SamplerSetup {
    Texture* texture = nullptr;       // null: the stage samples white
    TextureKind kind = TextureKind::Flat;
    uint32_t levels = 0, firstLevel = 0;
    uint32_t address[3] = {ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP};
    float border[4] = {};
    uint32_t magFilter = FILTER_POINT, minFilter = FILTER_POINT, mipFilter = FILTER_NONE;
    float lodBias = 0.0f;
    Format format = FMT_UNKNOWN;
    bool signedTexels = false;        // V8U8 and the other bump formats: channels in [-1, 1]
    // Decoded levels: per face, per level texels and sizes.
    struct Level { const uint32_t* texels; int width, height, depth; };
    std::vector<Level> level[6];
};

struct StageSetup3 {
    uint32_t colorOp, colorArg0, colorArg1, colorArg2;
    uint32_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    uint32_t resultArg;
    float constant[4];
    int coordCount;          // its components (2 for flat textures, 3 for cube and volume)
    bool projected;          // divide by the last coordinate
    float bump[4];           // bump matrix 00, 01, 10, 11
    float lumScale, lumOffset;
    SamplerSetup sampler;
    bool needsLod;           // sampler has mip levels or minification differs from magnification
};

struct StencilSide {
    uint32_t fail, zfail, pass, func;
};

// A colour channel held to [0, 1]; NaN comes out 0, so a colour byte is
// always defined.
inline float Saturate(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
inline uint32_t ToByte(float v) { return static_cast<uint32_t>(Saturate(v) * 255.0f + 0.5f); }

// The fog factor at a distance (1 keeps the colour, 0 is all fog), for
// vertex fog and table fog alike.
inline float FogFactor(uint32_t mode, float d, float start, float end, float density) {
    switch (mode) {
    case FOG_LINEAR: return end == start ? (d < end ? 1.0f : 0.0f) : Saturate((end - d) / (end - start));
    case FOG_EXP: return Saturate(std::exp(-d * density));
    case FOG_EXP2: return Saturate(std::exp(-(d * density) * (d * density)));
    default: return 1.0f;
    }
}

// A float render or stage state, stored as its bits.
inline float FloatOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// An ARGB colour as r, g, b, a in [0, 1].
inline void ArgbToFloats(uint32_t c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

// Index n of a 16- or 32-bit index list.
inline uint32_t IndexAt(const uint8_t* indices, bool index32, uint64_t n) {
    if (index32) {
        uint32_t v;
        std::memcpy(&v, indices + n * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, indices + n * 2, 2);
    return v;
}

struct DepthFormatInfo {
    uint32_t bytes = 0;      // 2 or 4
    uint32_t depthShift = 0, depthBits = 0, stencilShift = 0, stencilBits = 0;
    bool Valid() const { return bytes != 0; }
};
DepthFormatInfo DepthFormatOf(Format f);
// A depth in [0, 1] as the format stores it.
inline uint32_t DepthValue(const DepthFormatInfo& d, float z) {
    z = z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0f;   // NaN comes out 0
    // In double: in float, 1 * (2^24 - 1) + 1/2 rounds up to 2^24.
    const double max = d.depthBits == 32 ? 4294967295.0 : static_cast<double>((1u << d.depthBits) - 1);
    return static_cast<uint32_t>(static_cast<double>(z) * max + 0.5);
}

struct PixelState;
struct PixelIn;
using PixelRoutine = void (*)(const PixelState& ps, const PixelIn& in, int x, int y, uint8_t* colourRow,
                              uint8_t* depthRow);

// A value over a triangle: a + b (x - x0) + c (y - y0) at pixel (x, y).
struct Plane3 {
    float a, b, c;
};
inline float At(const Plane3& p, float x, float y) { return p.a + p.b * x + p.c * y; }

// What a span reads of its triangle besides the attribute planes.
struct SpanPlanes {
    float x0, y0;            // the planes' origin
    bool perspective;        // attributes are a/w planes to divide by the 1/w plane
    bool backFacing;
    Plane3 z, rhw;
};

// Draw pixels [lo, hi) of row y of a triangle: attr holds the planes of
// the attributes PixelState::attrList names, in its order.
using SpanRoutine = void (*)(const PixelState& ps, const SpanPlanes& t, const Plane3* attr, int y, int lo, int hi,
                             uint8_t* colourRow, uint8_t* depthRow);

struct PixelState {
    Surface* target = nullptr;
    Format targetFormat{};
    uint32_t targetBytes = 0;
    Surface* depth = nullptr;
    DepthFormatInfo depthInfo;
    int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;

    int stageCount = 0;
    StageSetup3 stages[kStages];
    float textureFactor[4];
    bool specularAdd = false;

    bool fog = false;
    bool tableFog = false;            // per pixel from depth
    uint32_t fogMode = FOG_NONE;      // table fog's mode
    bool fogFromW = false;            // table fog reads eye depth (perspective projections)
    float fogStart = 0, fogEnd = 1, fogDensity = 1;
    bool vertexFog = false;           // factor interpolated from kFog
    float fogColour[3] = {};

    bool alphaTest = false;
    uint32_t alphaFunc = CMP_ALWAYS, alphaRef = 0;

    bool depthTest = false, depthWrite = false;
    uint32_t depthFunc = CMP_LESSEQUAL;
    float depthBias = 0, slopeBias = 0;

    bool stencil = false, twoSided = false;
    StencilSide front{}, back{};
    uint32_t stencilRef = 0, stencilMask = 0xFFFFFFFF, stencilWriteMask = 0xFFFFFFFF;

    bool blend = false;
    uint32_t srcBlend = BLEND_ONE, destBlend = BLEND_ZERO, blendOp = BLENDOP_ADD;
    bool separateAlpha = false;
    uint32_t srcBlendAlpha = BLEND_ONE, destBlendAlpha = BLEND_ZERO, blendOpAlpha = BLENDOP_ADD;
    float blendFactor[4];
    uint32_t colourWriteMask = 0xF;

    bool flatShade = false;
    // Which attributes the pixels read (see Attr), listed once per draw.
    int attrCount = 0;
    uint8_t attrList[kAttrCount];
    int coordPlane[kStages][3];       // where each stage's coordinates sit in attrList (-1: not there)
    PixelRoutine routine = nullptr;   // per pixel, for the general span
    SpanRoutine span = nullptr;       // chosen once per draw (ChooseSpan)
    alignas(8) unsigned char spanData[32];   // what the chosen span keeps of its own
};

// Every state, per pixel through ps.routine.
void GeneralSpan(const PixelState& ps, const SpanPlanes& t, const Plane3* attr, int y, int lo, int hi,
                 uint8_t* colourRow, uint8_t* depthRow);
// A specialised span for the pixel state when one covers it, else GeneralSpan.
SpanRoutine ChooseSpan(PixelState& ps);

// One pixel's interpolated inputs.
struct PixelIn {
    float attr[kAttrCount];
    // Screen-space rates of the texture coordinates, for mip selection: for
    // set s, d/dx and d/dy of components 0..2.
    float dx[kTexSets][3], dy[kTexSets][3];
    float z;                 // depth, 0..1, before bias
    float w;                 // eye depth (1 / rhw)
    bool backFacing;
};

// Shade, test and write one pixel at (x, y). The fixed-function routine, or a
// compiled pixel program in its place.
void FixedFunctionPixel(const PixelState& ps, const PixelIn& in, int x, int y, uint8_t* colourRow,
                        uint8_t* depthRow);

// Sampling, for the stages and for tests: coordinates as the stage gives
// them (u, v[, w]); rates for the level of detail (null: the first level).
void Sample(const SamplerSetup& s, const float coord[3], const float* ddx, const float* ddy, float out[4]);
bool PrepareSampler(Texture* texture, const uint32_t samplerStates[kSamplerStateCount], SamplerSetup& out);

//------------------------------------------------------------------------------
// Vertex stage
//------------------------------------------------------------------------------
// What the vertex stage derives from the device states, rebuilt only when
// they change.
struct VertexState {
    bool lighting = false;
    bool specular = false;
    bool localViewer = false, normalize = false;
    int blendWeights = 0;         // matrices blended per vertex (1 = no blending)
    bool indexedBlend = false;
    Matrix worldView[kWorldMatrices];   // only [0, used) kept current
    int worldViewCount = 0;
    Matrix world0;                // for the user clip planes
    Matrix proj;
    Matrix normalMatrix[kWorldMatrices];  // inverse transpose of world-view (3x3 in the top left)
    uint32_t fogVertexMode = FOG_NONE;
    bool rangeFog = false;
    float fogStart = 0, fogEnd = 1, fogDensity = 1;
    struct ViewLight {
        uint32_t type;
        float diffuse[4], specular[4], ambient[4];
        float position[3];    // view space
        float direction[3];   // view space, towards where the light points
        float range, falloff, att0, att1, att2, cosHalfTheta, cosHalfPhi;
    };
    ViewLight lights[kMaxActiveLights];
    int lightCount = 0;
    float ambient[4];             // global ambient
    Material material;
    uint32_t diffuseSource = MCS_MATERIAL, ambientSource = MCS_MATERIAL, specularSource = MCS_MATERIAL,
             emissiveSource = MCS_MATERIAL;
    struct TexCoordOut {
        uint32_t generate;        // TCI_*
        int inputSet;
        uint32_t flags;           // TSS_TEXTURETRANSFORMFLAGS
        Matrix transform;
    };
    TexCoordOut texOut[kTexSets];
    int texOutCount = 0;
    int clipPlaneMask = 0;
    float clipPlanes[kClipPlanes][4];
    bool pointScale = false;
    float pointSize = 1, pointMin = 1, pointMax = 64, pointA = 1, pointB = 0, pointC = 0;
    float viewportHeight = 1;
};

void BuildVertexState(const DeviceState& s, const InputLayout& layout, VertexState& out);
// The world-view and normal matrices again, when only world matrices changed
// since the state was built (draw after draw, object after object).
void RefreshWorldMatrices(const DeviceState& s, VertexState& vs);
// Fetch vertices [first, first + count) of the draw (each at index + base
// in the streams) into VertexIn.
struct StreamView {
    const uint8_t* data;
    uint32_t stride;
};
void FetchVertices(const InputLayout& layout, const StreamView streams[kStreams], int64_t first, uint32_t count,
                   VertexIn* out);
// The fixed-function vertex stage over a batch.
void ProcessVertices(const VertexState& vs, const InputLayout& layout, const VertexIn* in, uint32_t count,
                     ShadedVertex* out);

//------------------------------------------------------------------------------
// Clipping
//------------------------------------------------------------------------------
struct ClipSetup {
    float guardX, guardY;   // |x| <= guardX w, |y| <= guardY w keeps screen positions in range
    int userPlanes;         // mask of the user planes on
};
// Outcode bits of a clip-space vertex: 0 inside every plane.
uint32_t OutCode(const ClipSetup& c, const ShadedVertex& v);
// Clip a triangle whose outcodes share no plane; writes a convex polygon
// (at most 3 + planes vertices) and returns its vertex count (< 3: nothing left).
int ClipTriangle(const ClipSetup& c, uint32_t codes, const ShadedVertex& a, const ShadedVertex& b,
                 const ShadedVertex& cc, ShadedVertex* out);
// Clip a line; false when nothing is left.
bool ClipLine(const ClipSetup& c, uint32_t codes, ShadedVertex& a, ShadedVertex& b);

//------------------------------------------------------------------------------
// Rasterising
//------------------------------------------------------------------------------
// Threads that own interleaved bands of rows. Run calls job(band owner) on
// every thread (the caller is owner 0) and returns when all are done.
class Workers {
public:
    explicit Workers(uint32_t threads);
    ~Workers();
    uint32_t Count() const { return count_; }
    void Run(const std::function<void(uint32_t owner)>& job);
private:
    void Loop(uint32_t owner);
    uint32_t count_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(uint32_t)>* job_ = nullptr;
    uint64_t generation_ = 0;
    uint32_t pending_ = 0;
    bool stop_ = false;
};

constexpr int kBandShift = 4;   // bands of 16 rows

struct Raster;   // raster3d.cpp
struct RasterStats { uint64_t triangles = 0; };
// Set-up of screen-space primitives, collected for one draw and then drawn.
class PrimitiveList {
public:
    PrimitiveList();
    ~PrimitiveList();
    void Begin(const PixelState* ps);
    // Screen-space vertices (x, y, z, 1/w). Culling is the caller's.
    void AddTriangle(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& c, const ShadedVertex& flat,
                     bool backFacing);
    void AddLine(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& flat);
    void AddPoint(const ShadedVertex& v, float size, bool sprite);
    // Draw what was added: on the calling thread, or across the workers.
    void Draw(Workers* workers);
    uint64_t Triangles() const;
private:
    Raster* raster_;
};

//------------------------------------------------------------------------------
// Mesh helpers standing in for the utility library's
//------------------------------------------------------------------------------
}  // namespace orvel::gfx::pipe
