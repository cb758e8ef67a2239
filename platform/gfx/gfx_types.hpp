// Orvel platform/gfx — the device's vocabulary.
//
// Programs pass these numbers and files store them, so they keep the values
// of the graphics API the engine was designed against; the names are ours.
#pragma once

#include <cstdint>

namespace orvel::gfx {

using Result = int32_t;
// Every error constant below has its top bit set, so as a signed Result it is negative, while kOk
// is 0.
constexpr Result kOk = 0;
constexpr Result kErrDeviceLost = static_cast<Result>(0x88760868);
constexpr Result kErrDeviceNotReset = static_cast<Result>(0x88760869);
constexpr Result kErrNotAvailable = static_cast<Result>(0x8876086A);
constexpr Result kErrInvalidCall = static_cast<Result>(0x8876086C);
constexpr Result kErrOutOfVideoMemory = static_cast<Result>(0x8876017C);
constexpr Result kErrWasStillDrawing = static_cast<Result>(0x8876021C);
constexpr Result kErrOutOfMemory = static_cast<Result>(0x8007000E);

// The enumerators are sparse, and the DXT values lie far above the rest. Code switches on them, as
// FormatBits, ReadPixel and PackColour do, rather than indexing by them.
enum Format : uint32_t {
    FMT_UNKNOWN = 0, FMT_R8G8B8 = 20, FMT_A8R8G8B8 = 21, FMT_X8R8G8B8 = 22, FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24, FMT_A1R5G5B5 = 25, FMT_A4R4G4B4 = 26, FMT_R3G3B2 = 27, FMT_A8 = 28,
    FMT_A8R3G3B2 = 29, FMT_X4R4G4B4 = 30, FMT_A2B10G10R10 = 31, FMT_A8B8G8R8 = 32,
    FMT_X8B8G8R8 = 33, FMT_G16R16 = 34, FMT_A2R10G10B10 = 35, FMT_A16B16G16R16 = 36,
    FMT_A8P8 = 40, FMT_P8 = 41, FMT_L8 = 50, FMT_A8L8 = 51, FMT_A4L4 = 52, FMT_V8U8 = 60,
    FMT_L6V5U5 = 61, FMT_X8L8V8U8 = 62, FMT_Q8W8V8U8 = 63, FMT_V16U16 = 64,
    FMT_D16_LOCKABLE = 70, FMT_D32 = 71, FMT_D15S1 = 73, FMT_D24S8 = 75, FMT_D24X8 = 77,
    FMT_D24X4S4 = 79, FMT_D16 = 80, FMT_INDEX16 = 101, FMT_INDEX32 = 102,
    FMT_DXT1 = 0x31545844, FMT_DXT2 = 0x32545844, FMT_DXT3 = 0x33545844,
    FMT_DXT4 = 0x34545844, FMT_DXT5 = 0x35545844,
};

// The values are sparse and not listed in ascending order. The largest is RS_BLENDOPALPHA at 209.
enum RenderState : uint32_t {
    RS_ZENABLE = 7, RS_FILLMODE = 8, RS_SHADEMODE = 9, RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15, RS_LASTPIXEL = 16, RS_SRCBLEND = 19, RS_DESTBLEND = 20,
    RS_CULLMODE = 22, RS_ZFUNC = 23, RS_ALPHAREF = 24, RS_ALPHAFUNC = 25, RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27, RS_FOGENABLE = 28, RS_SPECULARENABLE = 29, RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35, RS_FOGSTART = 36, RS_FOGEND = 37, RS_FOGDENSITY = 38,
    RS_RANGEFOGENABLE = 48, RS_STENCILENABLE = 52, RS_STENCILFAIL = 53, RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55, RS_STENCILFUNC = 56, RS_STENCILREF = 57, RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59, RS_TEXTUREFACTOR = 60, RS_WRAP0 = 128, RS_CLIPPING = 136,
    RS_LIGHTING = 137, RS_AMBIENT = 139, RS_FOGVERTEXMODE = 140, RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142, RS_NORMALIZENORMALS = 143, RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146, RS_AMBIENTMATERIALSOURCE = 147,
    RS_EMISSIVEMATERIALSOURCE = 148, RS_VERTEXBLEND = 151, RS_CLIPPLANEENABLE = 152,
    RS_POINTSIZE = 154, RS_MULTISAMPLEANTIALIAS = 161, RS_MULTISAMPLEMASK = 162,
    RS_INDEXEDVERTEXBLENDENABLE = 167, RS_COLORWRITEENABLE = 168, RS_BLENDOP = 171,
    RS_SCISSORTESTENABLE = 174, RS_BLENDFACTOR = 193, RS_SEPARATEALPHABLENDENABLE = 206,
    RS_SRCBLENDALPHA = 207, RS_DESTBLENDALPHA = 208, RS_BLENDOPALPHA = 209,
    RS_POINTSIZE_MIN = 155, RS_POINTSPRITEENABLE = 156, RS_POINTSCALEENABLE = 157,
    RS_POINTSCALE_A = 158, RS_POINTSCALE_B = 159, RS_POINTSCALE_C = 160, RS_POINTSIZE_MAX = 166,
    RS_TWEENFACTOR = 170, RS_SLOPESCALEDEPTHBIAS = 175, RS_TWOSIDEDSTENCILMODE = 185,
    RS_CCW_STENCILFAIL = 186, RS_CCW_STENCILZFAIL = 187, RS_CCW_STENCILPASS = 188,
    RS_CCW_STENCILFUNC = 189, RS_DEPTHBIAS = 195,
};
// 256 exceeds the largest RenderState value, 209, so each enumerator fits as an index below it.
constexpr int kRenderStateCount = 256;

// Blend factors start at 1, so 0 is not a valid factor. The other state enums below that start at
// 1 follow the same rule.
enum Blend : uint32_t {
    BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRCCOLOR = 3, BLEND_INVSRCCOLOR = 4, BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6, BLEND_DESTALPHA = 7, BLEND_INVDESTALPHA = 8, BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10, BLEND_SRCALPHASAT = 11, BLEND_BOTHSRCALPHA = 12,
    BLEND_BOTHINVSRCALPHA = 13, BLEND_BLENDFACTOR = 14, BLEND_INVBLENDFACTOR = 15,
};
enum BlendOp : uint32_t { BLENDOP_ADD = 1, BLENDOP_SUBTRACT = 2, BLENDOP_REVSUBTRACT = 3, BLENDOP_MIN = 4, BLENDOP_MAX = 5 };
// CMP_NEVER through CMP_ALWAYS run 1..8, so a value v is valid when 1 <= v <= 8.
enum Cmp : uint32_t { CMP_NEVER = 1, CMP_LESS = 2, CMP_EQUAL = 3, CMP_LESSEQUAL = 4, CMP_GREATER = 5, CMP_NOTEQUAL = 6, CMP_GREATEREQUAL = 7, CMP_ALWAYS = 8 };
enum Cull : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum Fill : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum Shade : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
enum StencilOp : uint32_t { STENCILOP_KEEP = 1, STENCILOP_ZERO = 2, STENCILOP_REPLACE = 3, STENCILOP_INCRSAT = 4, STENCILOP_DECRSAT = 5, STENCILOP_INVERT = 6, STENCILOP_INCR = 7, STENCILOP_DECR = 8 };

enum SamplerState : uint32_t {
    SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_ADDRESSW = 3, SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7, SAMP_MIPMAPLODBIAS = 8,
    SAMP_MAXMIPLEVEL = 9, SAMP_MAXANISOTROPY = 10,
};
// 14 exceeds SAMP_MAXANISOTROPY (10), leaving room for each sampler state value as an index.
constexpr int kSamplerStateCount = 14;
enum Address : uint32_t { ADDRESS_WRAP = 1, ADDRESS_MIRROR = 2, ADDRESS_CLAMP = 3, ADDRESS_BORDER = 4, ADDRESS_MIRRORONCE = 5 };
// Unlike Address, Filter starts at 0, where FILTER_NONE is a real setting.
enum Filter : uint32_t { FILTER_NONE = 0, FILTER_POINT = 1, FILTER_LINEAR = 2, FILTER_ANISOTROPIC = 3 };

// The values skip 12..21, 25 and 29..31. The largest is TSS_CONSTANT at 32.
enum TextureStageState : uint32_t {
    TSS_COLOROP = 1, TSS_COLORARG1 = 2, TSS_COLORARG2 = 3, TSS_ALPHAOP = 4, TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6, TSS_BUMPENVMAT00 = 7, TSS_BUMPENVMAT01 = 8, TSS_BUMPENVMAT10 = 9,
    TSS_BUMPENVMAT11 = 10, TSS_TEXCOORDINDEX = 11, TSS_BUMPENVLSCALE = 22, TSS_BUMPENVLOFFSET = 23,
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_COLORARG0 = 26, TSS_ALPHAARG0 = 27, TSS_RESULTARG = 28, TSS_CONSTANT = 32,
};
// One past TSS_CONSTANT (32), so every stage state value fits as an index.
constexpr int kTextureStageStateCount = 33;
// GetDeviceCaps reports this both as simultaneous textures and as blend stages.
constexpr int kStages = 8;
enum TextureOp : uint32_t {
    TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_SELECTARG2 = 3, TOP_MODULATE = 4, TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6, TOP_ADD = 7, TOP_ADDSIGNED = 8, TOP_ADDSIGNED2X = 9, TOP_SUBTRACT = 10,
    TOP_ADDSMOOTH = 11, TOP_BLENDDIFFUSEALPHA = 12, TOP_BLENDTEXTUREALPHA = 13,
    TOP_BLENDFACTORALPHA = 14, TOP_BLENDTEXTUREALPHAPM = 15, TOP_BLENDCURRENTALPHA = 16,
    TOP_PREMODULATE = 17, TOP_MODULATEALPHA_ADDCOLOR = 18, TOP_MODULATECOLOR_ADDALPHA = 19,
    TOP_MODULATEINVALPHA_ADDCOLOR = 20, TOP_MODULATEINVCOLOR_ADDALPHA = 21,
    TOP_BUMPENVMAP = 22, TOP_BUMPENVMAPLUMINANCE = 23, TOP_DOTPRODUCT3 = 24,
    TOP_MULTIPLYADD = 25, TOP_LERP = 26,
};
// The low four bits (TA_SELECTMASK) pick a source from 0..6. TA_COMPLEMENT and TA_ALPHAREPLICATE
// are flags ORed above them, so TA_TEXTURE|TA_COMPLEMENT is 0x12.
enum TextureArg : uint32_t {
    TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3, TA_SPECULAR = 4, TA_TEMP = 5,
    TA_CONSTANT = 6, TA_SELECTMASK = 0xF, TA_COMPLEMENT = 0x10, TA_ALPHAREPLICATE = 0x20,
};

// Texture coordinate generation (the high word of TSS_TEXCOORDINDEX).
enum TexCoordGen : uint32_t {
    // These sit in the high word, so one is ORed with a coordinate-set index in the low word:
    // TCI_SPHEREMAP|1 is 0x40001.
    TCI_PASSTHRU = 0, TCI_CAMERASPACENORMAL = 0x10000, TCI_CAMERASPACEPOSITION = 0x20000,
    TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000, TCI_SPHEREMAP = 0x40000,
};
// TSS_TEXTURETRANSFORMFLAGS: how many results the texture matrix gives, and
// whether the last one divides the others.
enum TextureTransformFlags : uint32_t { TTFF_DISABLE = 0, TTFF_COUNT1 = 1, TTFF_COUNT4 = 4, TTFF_PROJECTED = 256 };

// The position kind is read through FVF_POSITION_MASK (0x400E). FVF_XYZW is the only position kind
// that uses bit 0x4000.
enum Fvf : uint32_t {
    FVF_XYZ = 0x002, FVF_XYZRHW = 0x004, FVF_POSITION_MASK = 0x400E, FVF_NORMAL = 0x010,
    // FVF_XYZB1..FVF_XYZB5 step by 2 from 0x006 to 0x00E, so (value - FVF_XYZ) / 2 gives the
    // number of blend weights, 1..5.
    FVF_XYZB1 = 0x006, FVF_XYZB2 = 0x008, FVF_XYZB3 = 0x00A, FVF_XYZB4 = 0x00C, FVF_XYZB5 = 0x00E, FVF_XYZW = 0x4002, FVF_LASTBETA_UBYTE4 = 0x1000,
    FVF_LASTBETA_D3DCOLOR = 0x8000,
    // The texture set count sits in bits 8..11: (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT.
    // For FVF_XYZ|FVF_DIFFUSE|FVF_TEX2 = 0x242 this gives 2.
    FVF_PSIZE = 0x020, FVF_DIFFUSE = 0x040, FVF_SPECULAR = 0x080, FVF_TEXCOUNT_MASK = 0xF00,
    FVF_TEXCOUNT_SHIFT = 8, FVF_TEX1 = 0x100, FVF_TEX2 = 0x200,
};

enum PrimitiveType : uint32_t {
    PT_POINTLIST = 1, PT_LINELIST = 2, PT_LINESTRIP = 3, PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5, PT_TRIANGLEFAN = 6,
};

// These are single bits, so a clear can combine them, for example CLEAR_TARGET|CLEAR_ZBUFFER = 3.
enum ClearFlags : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };
// Each lock flag is a distinct bit and may be ORed with the others.
enum LockFlags : uint32_t { LOCK_READONLY = 0x10, LOCK_NOSYSLOCK = 0x800, LOCK_NOOVERWRITE = 0x1000, LOCK_DISCARD = 0x2000 };
enum Pool : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2, POOL_SCRATCH = 3 };
// Bit flags. CheckDeviceFormat tests USAGE_RENDERTARGET and USAGE_DEPTHSTENCIL in them.
enum Usage : uint32_t { USAGE_RENDERTARGET = 1, USAGE_DEPTHSTENCIL = 2, USAGE_WRITEONLY = 8, USAGE_DYNAMIC = 0x200 };
// Texture matrices are addressed as TS_TEXTURE0 + stage, 16..23 for the 8 stages. World matrices
// are TS_WORLD + i, which reaches 511.
enum TransformState : uint32_t { TS_VIEW = 2, TS_PROJECTION = 3, TS_TEXTURE0 = 16, TS_WORLD = 256 };
constexpr int kWorldMatrices = 256;   // TS_WORLD + i, i in [0, 256): the indexed blending range
constexpr int kStreams = 16;
// GetDeviceCaps reports the same count, 8, as maxActiveLights.
constexpr int kMaxActiveLights = 8;            // lights that can be on at once
constexpr int kClipPlanes = 6;
// VBF_1WEIGHTS..VBF_3WEIGHTS count weights directly. Tweening and zero weights use values outside
// that range.
enum VertexBlend : uint32_t { VBF_DISABLE = 0, VBF_1WEIGHTS = 1, VBF_2WEIGHTS = 2, VBF_3WEIGHTS = 3, VBF_TWEENING = 255, VBF_0WEIGHTS = 256 };
enum FogMode : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum MaterialSource : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };
enum LightType : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };
// The faces run 0..5 without gaps, so a face value can index six-entry arrays.
enum CubeFace : uint32_t { CUBE_POSITIVE_X = 0, CUBE_NEGATIVE_X = 1, CUBE_POSITIVE_Y = 2, CUBE_NEGATIVE_Y = 3,
                           CUBE_POSITIVE_Z = 4, CUBE_NEGATIVE_Z = 5 };

// Colours of lights and materials: r, g, b, a as floats (1 = full).
struct ColourValue {
    float r, g, b, a;
};
struct Vector3 {
    float x, y, z;
};
struct Light {
    LightType type;
    ColourValue diffuse, specular, ambient;
    Vector3 position, direction;
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
struct Material {
    ColourValue diffuse, ambient, specular, emissive;
    float power;
};

// Vertex declarations: one element per attribute, ended by an element with
// stream 0xFF (DECL_END).
struct VertexElement {
    // 2 + 2 + 4 single bytes fill 8 bytes with no padding, which the assert below checks.
    uint16_t stream, offset;
    uint8_t type, method, usage, usageIndex;
};
static_assert(sizeof(VertexElement) == 8);
// The types run 0..16 without gaps. DECLTYPE_UNUSED (17) is the type kDeclEnd carries.
enum DeclType : uint8_t {
    DECLTYPE_FLOAT1 = 0, DECLTYPE_FLOAT2 = 1, DECLTYPE_FLOAT3 = 2, DECLTYPE_FLOAT4 = 3, DECLTYPE_D3DCOLOR = 4,
    DECLTYPE_UBYTE4 = 5, DECLTYPE_SHORT2 = 6, DECLTYPE_SHORT4 = 7, DECLTYPE_UBYTE4N = 8, DECLTYPE_SHORT2N = 9,
    DECLTYPE_SHORT4N = 10, DECLTYPE_USHORT2N = 11, DECLTYPE_USHORT4N = 12, DECLTYPE_UDEC3 = 13, DECLTYPE_DEC3N = 14,
    DECLTYPE_FLOAT16_2 = 15, DECLTYPE_FLOAT16_4 = 16, DECLTYPE_UNUSED = 17,
};
enum DeclUsage : uint8_t {
    DECLUSAGE_POSITION = 0, DECLUSAGE_BLENDWEIGHT = 1, DECLUSAGE_BLENDINDICES = 2, DECLUSAGE_NORMAL = 3,
    DECLUSAGE_PSIZE = 4, DECLUSAGE_TEXCOORD = 5, DECLUSAGE_TANGENT = 6, DECLUSAGE_BINORMAL = 7,
    DECLUSAGE_TESSFACTOR = 8, DECLUSAGE_POSITIONT = 9, DECLUSAGE_COLOR = 10, DECLUSAGE_FOG = 11,
    DECLUSAGE_DEPTH = 12, DECLUSAGE_SAMPLE = 13,
};
// Stream 0xFF with DECLTYPE_UNUSED. Offset, method, usage and usage index are all 0.
constexpr VertexElement kDeclEnd{0xFF, 0, DECLTYPE_UNUSED, 0, 0, 0};

// Draw statistics the device keeps, for the render manager and benchmarks.
struct DrawStatistics {
    uint64_t drawCalls;          // draws that drew (or tried to draw) something
    uint64_t primitives;         // primitives submitted by those draws
    uint64_t trianglesRasterised;   // triangles that reached the rasteriser after clipping and culling
};
enum SwapEffect : uint32_t { SWAP_DISCARD = 1, SWAP_FLIP = 2, SWAP_COPY = 3 };
enum CreateFlags : uint32_t { CREATE_MULTITHREADED = 4, CREATE_SOFTWARE_VP = 0x20, CREATE_HARDWARE_VP = 0x40 };
enum DeviceType : uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2 };
// Immediate presentation is the top bit. The other two are small counts.
constexpr uint32_t kPresentIntervalDefault = 0, kPresentIntervalOne = 1, kPresentIntervalImmediate = 0x80000000u;
enum StateBlockType : uint32_t { SBT_ALL = 1, SBT_PIXELSTATE = 2, SBT_VERTEXSTATE = 3 };

struct Viewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

// The edges are signed, unlike Viewport's unsigned origin and size.
struct RectL {
    int32_t left, top, right, bottom;
};

// ModesFor and GetAdapterDisplayMode fill these, with the refresh rate in the third field.
struct DisplayModeInfo {
    uint32_t width, height, refreshRate;
    Format format;
};

// CreateDevice requires backBufferWidth and backBufferHeight in 1..16384 and one of the five
// display formats before passing this on.
struct PresentParameters {
    uint32_t backBufferWidth, backBufferHeight;
    Format backBufferFormat;
    uint32_t backBufferCount;
    uint32_t multiSampleType, multiSampleQuality;
    uint32_t swapEffect;
    void* deviceWindow;                 // platform::Window*
    int32_t windowed;
    int32_t enableAutoDepthStencil;
    Format autoDepthStencilFormat;
    uint32_t flags;                     // 1: lockable back buffer, 2: device clip
    uint32_t fullScreenRefreshRate;
    uint32_t presentationInterval;
};

struct SurfaceDesc {
    Format format;
    uint32_t usage;
    Pool pool;
    uint32_t width, height;
};

// The pitch is signed, in bytes per row.
struct LockedRect {
    int32_t pitch;
    void* bits;
};

// 256 16-bit entries per channel, 1536 bytes in all.
struct GammaRamp {
    uint16_t red[256], green[256], blue[256];
};

// GetDeviceCaps zeroes the whole struct before filling it, so textureCaps, rasterCaps and
// primitiveMiscCaps read as 0.
struct Caps {
    DeviceType deviceType;
    uint32_t maxTextureWidth, maxTextureHeight;
    uint32_t maxSimultaneousTextures, maxTextureBlendStages;
    uint32_t maxActiveLights, maxPrimitiveCount, maxVertexIndex;
    uint32_t textureCaps, rasterCaps, primitiveMiscCaps;
};

// GetAdapterIdentifier zeroes this struct, then fills the three strings with size-bounded snprintf
// calls.
struct AdapterIdentifier {
    char driver[512];
    char description[512];
    char deviceName[32];
    uint32_t vendorId, deviceId;
};

// Sixteen floats in a 4x4 array, 64 bytes.
struct Matrix {
    float m[4][4];
};

// Bits per pixel of a format; 0 for formats without a plain pixel size.
int FormatBits(Format f);

}  // namespace orvel::gfx
