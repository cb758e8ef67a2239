// Orvel platform/gfx — a draw through the whole pipeline: vertex input,
// the vertex stage, primitive assembly, clipping, viewport mapping,
// culling, then rasterisation and the pixel routine across the workers.
//
// What a draw derives from the states (the input layout, the vertex stage's
// matrices and lights, the pixel state) is rebuilt only when the device's
// state serial moves; samplers are refreshed every draw, since a texture's
// texels may change under a lock without any state changing.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/gfx/pipeline.hpp"

namespace orvel::gfx {

using namespace pipe;

// Per-device cache of what a draw derives from state, plus scratch arrays reused across draws.
// Whichever Device method needs it first creates it.
struct Pipeline {
    // serial follows the device's state serial and triggers a full rebuild when it moves.
    // transformSerial and viewSerial let a matrix-only change refresh the vertex state without
    // rebuilding the layout or the pixel state.
    uint64_t serial = 0, transformSerial = 0, viewSerial = 0;
    bool valid = false;            // the layout could be built
    InputLayout layout;
    VertexState vertex;
    PixelState pixels;
    ClipSetup clip{};
    // in, out, codes and clipPos only grow, sized for the largest vertex range drawn so far, so
    // their size is not the current draw's count.
    std::vector<VertexIn> in;
    std::vector<ShadedVertex> out;
    std::vector<uint32_t> codes;                 // each vertex's outcode
    std::vector<std::array<float, 4>> clipPos;   // and its clip-space position
    PrimitiveList primitives;
    uint32_t threadSetting = 0;    // 0: one per processor
    uint32_t defaultThreads = 0;   // the environment's or the processors' count, read once
    bool specialisedSpans = true;  // off: every draw takes the general span (tests compare the two)
    // Null until a draw needs more than one thread, and replaced when the thread count changes.
    std::unique_ptr<Workers> workers;
    // Whether pre-transformed draws may take the fast path, by serial.
    uint64_t routeSerial = 0;
    bool routeFull = false;
};

void DestroyPipeline(Pipeline* p) { delete p; }

namespace {

uint32_t DefaultThreads() {
    // An environment value from 1 to 64 wins. Anything else, including text that strtol reads as
    // 0, falls through to the processor count.
    if (const char* env = std::getenv("ORVEL_GFX_THREADS")) {
        const long n = std::strtol(env, nullptr, 10);
        if (n >= 1 && n <= 64) return static_cast<uint32_t>(n);
    }
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1 and
    // caps large machines at 16.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

// Counting the processors reads system files: once per device, not per draw.
uint32_t ThreadsFor(Pipeline& p) {
    // A nonzero SetThreadCount value wins. With 0, the default is computed once and kept in
    // defaultThreads.
    if (p.threadSetting) return p.threadSetting;
    if (!p.defaultThreads) p.defaultThreads = DefaultThreads();
    return p.defaultThreads;
}

bool ReadsArgument(const StageSetup3& st, uint32_t arg) {
    // Masking with TA_SELECTMASK strips modifier bits, so only the argument's source is compared.
    const uint32_t args[6] = {st.colorArg0, st.colorArg1, st.colorArg2, st.alphaArg0, st.alphaArg1, st.alphaArg2};
    for (uint32_t a : args)
        if ((a & TA_SELECTMASK) == arg) return true;
    return false;
}

void BuildPixelState(const DeviceState& s, Surface* target, Surface* depth, const InputLayout& layout, bool specialise,
                     PixelState& ps) {
    const uint32_t* rs = s.renderStates;
    ps.target = target;
    ps.targetFormat = target->GetFormat();
    ps.targetBytes = FormatBytes(ps.targetFormat);
    // Without a depth surface, or with one whose format DepthFormatOf cannot describe, ps.depth
    // stays null. That later turns off depth test, depth write and stencil.
    ps.depthInfo = depth ? DepthFormatOf(depth->GetFormat()) : DepthFormatInfo{};
    ps.depth = ps.depthInfo.Valid() ? depth : nullptr;
    const Viewport& vp = s.viewport;
    ps.clipLeft = static_cast<int>(vp.x);
    ps.clipTop = static_cast<int>(vp.y);
    // The clip rectangle is the viewport cut to the target: a viewport 800 wide at x 100 on a
    // 640-wide target gives clipRight 640.
    ps.clipRight = std::min(static_cast<int>(vp.x + vp.width), static_cast<int>(target->Width()));
    ps.clipBottom = std::min(static_cast<int>(vp.y + vp.height), static_cast<int>(target->Height()));

    ps.stageCount = 0;
    bool readsSpecular = false;
    for (int st = 0; st < kStages; ++st) {
        const uint32_t* ts = s.stageStates[st];
        // Stages are taken in order up to the first disabled colour op, so later stages are never
        // read and stageCount counts only the enabled ones.
        if (ts[TSS_COLOROP] == TOP_DISABLE) break;
        StageSetup3& g = ps.stages[st];
        g.colorOp = ts[TSS_COLOROP];
        g.colorArg0 = ts[TSS_COLORARG0];
        g.colorArg1 = ts[TSS_COLORARG1];
        g.colorArg2 = ts[TSS_COLORARG2];
        g.alphaOp = ts[TSS_ALPHAOP];
        g.alphaArg0 = ts[TSS_ALPHAARG0];
        g.alphaArg1 = ts[TSS_ALPHAARG1];
        g.alphaArg2 = ts[TSS_ALPHAARG2];
        g.resultArg = ts[TSS_RESULTARG];
        ArgbToFloats(ts[TSS_CONSTANT], g.constant);
        for (int k = 0; k < 4; ++k) g.bump[k] = FloatOfBits(ts[TSS_BUMPENVMAT00 + k]);
        g.lumScale = FloatOfBits(ts[TSS_BUMPENVLSCALE]);
        g.lumOffset = FloatOfBits(ts[TSS_BUMPENVLOFFSET]);
        const uint32_t flags = ts[TSS_TEXTURETRANSFORMFLAGS];
        Texture* tex = s.textures[st];
        const bool deep = tex && tex->Kind() != TextureKind::Flat;
        // The low byte of the flags, capped at 4, gives the coordinate count. A low byte of 0
        // means 3 for non-flat textures and 2 for flat ones.
        g.coordCount = (flags & 0xFF) ? static_cast<int>(std::min<uint32_t>(flags & 0xFF, 4)) : (deep ? 3 : 2);
        g.projected = (flags & TTFF_PROJECTED) != 0;
        PrepareSampler(tex, s.samplerStates[st], g.sampler);
        // Level of detail matters only when a mip level is chosen or the min and mag filters
        // differ; otherwise the filter is the same at every scale.
        g.needsLod = g.sampler.texture && ((g.sampler.levels > 1 && g.sampler.mipFilter != FILTER_NONE) ||
                                           g.sampler.minFilter != g.sampler.magFilter);
        readsSpecular = readsSpecular || ReadsArgument(g, TA_SPECULAR);
        ++ps.stageCount;
    }
    ArgbToFloats(rs[RS_TEXTUREFACTOR], ps.textureFactor);
    ps.specularAdd = rs[RS_SPECULARENABLE] != 0;

    ps.fog = rs[RS_FOGENABLE] != 0;
    // Table fog applies when a table mode is set, and vertex fog takes over otherwise, so at most
    // one of the two is on.
    ps.tableFog = ps.fog && rs[RS_FOGTABLEMODE] != FOG_NONE;
    ps.fogMode = rs[RS_FOGTABLEMODE];
    ps.vertexFog = ps.fog && !ps.tableFog;
    const Matrix& p = s.projection;
    // A projection whose last column ends in (0, 1) is affine. Any other projection, or
    // pre-transformed input, is treated as perspective, and fog is taken from w.
    ps.fogFromW = layout.pretransformed || !(p.m[2][3] == 0.0f && p.m[3][3] == 1.0f);
    ps.fogStart = FloatOfBits(rs[RS_FOGSTART]);
    ps.fogEnd = FloatOfBits(rs[RS_FOGEND]);
    ps.fogDensity = FloatOfBits(rs[RS_FOGDENSITY]);
    float fogColour[4];
    ArgbToFloats(rs[RS_FOGCOLOR], fogColour);
    // Only the first three of the four converted floats are kept.
    std::memcpy(ps.fogColour, fogColour, 12);

    // An always-passing compare is treated as no alpha test.
    ps.alphaTest = rs[RS_ALPHATESTENABLE] != 0 && rs[RS_ALPHAFUNC] != CMP_ALWAYS;
    ps.alphaFunc = rs[RS_ALPHAFUNC];
    ps.alphaRef = rs[RS_ALPHAREF];
    ps.depthTest = ps.depth && rs[RS_ZENABLE] != 0;
    ps.depthWrite = ps.depthTest && rs[RS_ZWRITEENABLE] != 0;
    ps.depthFunc = rs[RS_ZFUNC];
    ps.depthBias = FloatOfBits(rs[RS_DEPTHBIAS]);
    ps.slopeBias = FloatOfBits(rs[RS_SLOPESCALEDEPTHBIAS]);
    // Stencil needs a depth surface whose format has stencil bits; otherwise the enable state is
    // ignored.
    ps.stencil = ps.depth && rs[RS_STENCILENABLE] != 0 && ps.depthInfo.stencilBits > 0;
    ps.twoSided = rs[RS_TWOSIDEDSTENCILMODE] != 0;
    ps.front = {rs[RS_STENCILFAIL], rs[RS_STENCILZFAIL], rs[RS_STENCILPASS], rs[RS_STENCILFUNC]};
    ps.back = {rs[RS_CCW_STENCILFAIL], rs[RS_CCW_STENCILZFAIL], rs[RS_CCW_STENCILPASS], rs[RS_CCW_STENCILFUNC]};
    ps.stencilRef = rs[RS_STENCILREF];
    ps.stencilMask = rs[RS_STENCILMASK];
    ps.stencilWriteMask = rs[RS_STENCILWRITEMASK];
    ps.blend = rs[RS_ALPHABLENDENABLE] != 0;
    ps.srcBlend = rs[RS_SRCBLEND];
    ps.destBlend = rs[RS_DESTBLEND];
    ps.blendOp = rs[RS_BLENDOP];
    ps.separateAlpha = rs[RS_SEPARATEALPHABLENDENABLE] != 0;
    ps.srcBlendAlpha = rs[RS_SRCBLENDALPHA];
    ps.destBlendAlpha = rs[RS_DESTBLENDALPHA];
    ps.blendOpAlpha = rs[RS_BLENDOPALPHA];
    ArgbToFloats(rs[RS_BLENDFACTOR], ps.blendFactor);
    // Only the low four bits, one per colour channel, are kept.
    ps.colourWriteMask = rs[RS_COLORWRITEENABLE] & 0xF;
    ps.flatShade = rs[RS_SHADEMODE] == SHADE_FLAT;

    // The attributes the pixels read.
    ps.attrCount = 0;
    // attrList holds, in order, the interpolated attributes the pixel routine reads. With no
    // specular, no vertex fog and one textured stage of two coordinates, it holds the four diffuse
    // entries, then kTex and kTex+1, and coordPlane[0] becomes {4, 5, -1}.
    auto use = [&ps](int a) { ps.attrList[ps.attrCount++] = static_cast<uint8_t>(a); };
    for (int i = 0; i < 4; ++i) use(kDiffuse + i);
    if (ps.specularAdd || readsSpecular)
        for (int i = 0; i < 4; ++i) use(kSpecular + i);
    if (ps.vertexFog) use(kFog);
    for (int st = 0; st < ps.stageCount; ++st) {
        for (int c = 0; c < 3; ++c) ps.coordPlane[st][c] = -1;
        const StageSetup3& g = ps.stages[st];
        if (!g.sampler.texture) continue;
        // Between two and four coordinates are interpolated per textured stage. coordPlane records
        // where the first three sit in attrList, and -1 marks a coordinate that is not
        // interpolated.
        const int components = std::clamp(g.coordCount, 2, 4);
        for (int c = 0; c < components; ++c) {
            if (c < 3) ps.coordPlane[st][c] = ps.attrCount;
            use(kTex + 4 * st + c);
        }
    }
    ps.routine = &FixedFunctionPixel;
    // With specialisation off every draw uses GeneralSpan. Otherwise ChooseSpan picks from the
    // finished state, so it must run last.
    ps.span = specialise ? ChooseSpan(ps) : &GeneralSpan;
}

// Does this state need the whole pipeline even for pre-transformed
// vertices? The fast path draws everything else the same.
bool BeyondFastPath(const DeviceState& s, Surface* depth) {
    const uint32_t* rs = s.renderStates;
    // Only FVF vertices with a pre-transformed position can take the fast path; a declaration,
    // where fvf is 0, always goes through the full pipeline.
    if (s.fvf == 0 || (s.fvf & FVF_POSITION_MASK) != FVF_XYZRHW) return true;
    if (rs[RS_STENCILENABLE] || rs[RS_FOGENABLE] || rs[RS_SEPARATEALPHABLENDENABLE] || rs[RS_POINTSPRITEENABLE] ||
        rs[RS_DEPTHBIAS] || rs[RS_SLOPESCALEDEPTHBIAS])
        return true;
    if (depth && rs[RS_ZENABLE]) {
        const Format f = depth->GetFormat();
        // With depth testing on, the fast path handles only these four depth formats.
        if (f != FMT_D16 && f != FMT_D16_LOCKABLE && f != FMT_D24S8 && f != FMT_D24X8) return true;
    }
    if (rs[RS_ALPHABLENDENABLE] && (rs[RS_SRCBLEND] == BLEND_SRCALPHASAT || rs[RS_SRCBLEND] >= BLEND_BLENDFACTOR ||
                                    rs[RS_DESTBLEND] >= BLEND_BLENDFACTOR))
        return true;
    // Stages are checked in the same order as BuildPixelState and stop at the first disabled
    // colour op, so the states of later stages never force the full pipeline.
    for (int st = 0; st < kStages; ++st) {
        const uint32_t* ts = s.stageStates[st];
        const uint32_t op = ts[TSS_COLOROP];
        if (op == TOP_DISABLE) break;
        if (op >= TOP_PREMODULATE && op != TOP_MODULATEALPHA_ADDCOLOR && op != TOP_MODULATECOLOR_ADDALPHA &&
            op != TOP_MODULATEINVALPHA_ADDCOLOR && op != TOP_MODULATEINVCOLOR_ADDALPHA && op != TOP_DOTPRODUCT3)
            return true;
        if (ts[TSS_ALPHAOP] >= TOP_BUMPENVMAP) return true;
        // Upper bits in the coordinate index, any texture transform flags, or a result sent to the
        // temporary register each need the full pipeline.
        if ((ts[TSS_TEXCOORDINDEX] & 0xFFFF0000u) || ts[TSS_TEXTURETRANSFORMFLAGS] ||
            (ts[TSS_RESULTARG] & TA_SELECTMASK) == TA_TEMP)
            return true;
        for (int a : {TSS_COLORARG1, TSS_COLORARG2, TSS_ALPHAARG1, TSS_ALPHAARG2}) {
            const uint32_t sel = ts[a] & TA_SELECTMASK;
            if (sel == TA_TEMP || sel == TA_CONSTANT) return true;
        }
        const Texture* t = s.textures[st];
        if (t && t->Kind() != TextureKind::Flat) return true;
        const uint32_t* ss = s.samplerStates[st];
        // Mip-mapped filtering and mirrored addressing are left to the full pipeline.
        if (t && t->LevelCount() > 1 && ss[SAMP_MIPFILTER] != FILTER_NONE) return true;
        if (ss[SAMP_ADDRESSU] == ADDRESS_MIRROR || ss[SAMP_ADDRESSU] == ADDRESS_MIRRORONCE ||
            ss[SAMP_ADDRESSV] == ADDRESS_MIRROR || ss[SAMP_ADDRESSV] == ADDRESS_MIRRORONCE)
            return true;
    }
    return false;
}

// A clip-space vertex onto the screen: (x, y, z, 1/w).
inline void ToScreen(const Viewport& vp, ShadedVertex& v) {
    // Divides by w once. x/w from -1 to 1 spans the viewport width, y is flipped so +1 is the top,
    // and z/w from 0 to 1 maps onto [minZ, maxZ]. With vp.x 0, width 640 and x/w 0.5, screen x is
    // 480. The fourth value becomes 1/w.
    const float inv = 1.0f / v.pos[3];
    v.pos[0] = static_cast<float>(vp.x) + (1.0f + v.pos[0] * inv) * 0.5f * static_cast<float>(vp.width);
    v.pos[1] = static_cast<float>(vp.y) + (1.0f - v.pos[1] * inv) * 0.5f * static_cast<float>(vp.height);
    v.pos[2] = vp.minZ + v.pos[2] * inv * (vp.maxZ - vp.minZ);
    v.pos[3] = inv;
}

// Positions a pre-transformed vertex may have and still be set up in
// fixed point.
inline bool InRange(const ShadedVertex& v) {
    // The limit is 2^20, or 1048576 pixels either way, on x and y; z and the fourth value need
    // only be finite.
    constexpr float kLimit = 1 << 20;
    return std::fabs(v.pos[0]) < kLimit && std::fabs(v.pos[1]) < kLimit && std::isfinite(v.pos[2]) &&
           std::isfinite(v.pos[3]);
}

}  // namespace

Result Device::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                      uint32_t primitiveCount, const void* indices, Format indexFormat,
                                      const void* vertices, uint32_t stride) {
    // Pointers and the index format are checked first. Sizes are then checked in 64 bits before
    // narrowing: the indices read must fit in 31 bits and minIndex + numVertices in 32.
    if (!indices || !vertices || stride == 0) return kErrInvalidCall;
    if (indexFormat != FMT_INDEX16 && indexFormat != FMT_INDEX32) return kErrInvalidCall;
    const uint64_t needed = VerticesFor(type, primitiveCount), held = static_cast<uint64_t>(minIndex) + numVertices;
    // held becomes the user array's vertex count, so the stream check later refuses any index
    // range reaching past minIndex + numVertices.
    if (needed >= (1ull << 31) || held >= (1ull << 32)) return kErrInvalidCall;
    // Always the whole pipeline: it checks every index against the array.
    return DrawThroughPipeline(type, primitiveCount, 0, 0, static_cast<const uint8_t*>(indices),
                               indexFormat == FMT_INDEX32, static_cast<uint32_t>(needed),
                               static_cast<const uint8_t*>(vertices), stride, static_cast<uint32_t>(held));
}

void Device::SetThreadCount(uint32_t threads) {
    if (!pipeline_) pipeline_.reset(new Pipeline);
    // Threads are capped at 64, and 0 returns to the default. Dropping the workers makes the next
    // multi-threaded draw create a pool of the new size.
    pipeline_->threadSetting = std::min(threads, 64u);
    pipeline_->workers.reset();
}

void Device::UseSpecialisedSpans(bool on) {
    if (!pipeline_) pipeline_.reset(new Pipeline);
    pipeline_->specialisedSpans = on;
    pipeline_->valid = false;   // choose again at the next draw
}

uint32_t Device::ThreadCount() const {
    // With no pipeline yet, this reads the environment and the processor count on every call
    // instead of caching them.
    return pipeline_ ? ThreadsFor(*pipeline_) : DefaultThreads();
}

bool Device::NeedsPipeline() {
    if (!pipeline_) pipeline_.reset(new Pipeline);
    Pipeline& p = *pipeline_;
    if (p.routeSerial != stateSerial_) {
        p.routeSerial = stateSerial_;
        p.routeFull = BeyondFastPath(state_, depthStencil_);
    }
    return p.routeFull;
}

Result Device::DrawThroughPipeline(PrimitiveType type, uint32_t primitiveCount, int32_t baseVertex,
                                   uint32_t startVertex, const uint8_t* indices, bool index32, uint32_t indexLimit,
                                   const uint8_t* userVertices, uint32_t userStride, uint32_t userVertexCount) {
    // There must be a render target and the type must lie in the known range. Zero primitives
    // succeed without drawing or counting anything.
    if (!renderTarget_) return kErrInvalidCall;
    if (type < PT_POINTLIST || type > PT_TRIANGLEFAN) return kErrInvalidCall;
    if (primitiveCount == 0) return kOk;
    if (!pipeline_) pipeline_.reset(new Pipeline);
    Pipeline& p = *pipeline_;
    // A fresh Pipeline has valid false, which forces the first build. A failed layout leaves valid
    // false, so the next draw retries even when the serial has not moved.
    if (p.serial != stateSerial_ || !p.valid) {
        p.serial = stateSerial_;
        p.transformSerial = transformSerial_;
        p.viewSerial = viewSerial_;
        p.valid = state_.fvf ? LayoutFromFvf(state_.fvf, p.layout)
                             : state_.declaration && LayoutFromDeclaration(state_.declaration->Elements(), p.layout);
        if (!p.valid) return kErrInvalidCall;
        BuildVertexState(state_, p.layout, p.vertex);
        BuildPixelState(state_, renderTarget_, depthStencil_, p.layout, p.specialisedSpans, p.pixels);
        const Viewport& vp = state_.viewport;
        // For width 640, guardX is 8192 / 320 = 25.6, the x/w at which ToScreen would place a
        // vertex 8192 pixels from the viewport centre. A zero width or height is treated as 1.
        p.clip.guardX = 8192.0f / (0.5f * static_cast<float>(std::max(1u, vp.width)));
        p.clip.guardY = 8192.0f / (0.5f * static_cast<float>(std::max(1u, vp.height)));
        p.clip.userPlanes = p.vertex.clipPlaneMask;
    } else {
        // When only matrices changed, a world-only change refreshes the world matrices; a view
        // change rebuilds the whole vertex state.
        if (p.transformSerial != transformSerial_) {
            p.transformSerial = transformSerial_;
            if (p.viewSerial == viewSerial_) {
                RefreshWorldMatrices(state_, p.vertex);
            } else {
                p.viewSerial = viewSerial_;
                BuildVertexState(state_, p.layout, p.vertex);
            }
        }
        // Texels may have changed under a lock since the last draw.
        for (int st = 0; st < p.pixels.stageCount; ++st)
            PrepareSampler(state_.textures[st], state_.samplerStates[st], p.pixels.stages[st].sampler);
    }
    const InputLayout& layout = p.layout;
    const uint64_t needed = VerticesFor(type, primitiveCount);
    if (needed >= (1ull << 31)) return kErrInvalidCall;

    // The vertices the draw reads: [first, first + count) of the streams
    // (relative to the base vertex), found from the indices when there are.
    int64_t first = startVertex;
    uint64_t count = needed;
    if (indices) {
        // Scanning the indices finds the smallest and largest, and only the vertices between them
        // are fetched. Indices 5, 7 and 6 with baseVertex 10 give first 15 and count 3.
        if (needed > indexLimit) return kErrInvalidCall;
        uint32_t lo = 0xFFFFFFFFu, hi = 0;
        for (uint64_t i = 0; i < needed; ++i) {
            const uint32_t v = IndexAt(indices, index32, i);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        first = static_cast<int64_t>(lo) + baseVertex;
        count = static_cast<uint64_t>(hi) - lo + 1;
    } else {
        first += baseVertex;
    }
    // A baseVertex pushing first below 0 fails, and the range is capped at 2^24 vertices, which
    // bounds the scratch arrays.
    if (first < 0 || count > (1u << 24)) return kErrInvalidCall;

    // Every stream the layout reads must hold every vertex of the range.
    StreamView streams[kStreams] = {};
    for (int sIndex = 0; sIndex < kStreams; ++sIndex) {
        if (!(layout.streamsUsed >> sIndex & 1)) continue;
        const uint8_t* data;
        uint64_t length;
        uint32_t stride;
        if (userVertices) {
            // User-pointer vertices form a single stream, so a layout reading any other stream
            // fails.
            if (sIndex != 0) return kErrInvalidCall;
            data = userVertices;
            stride = userStride;
            length = static_cast<uint64_t>(userVertexCount) * userStride;
        } else {
            const StreamBinding& b = state_.streams[sIndex];
            if (!b.buffer) return kErrInvalidCall;
            // An offset past the end fails here, so the length computed below cannot wrap.
            if (b.offset > b.buffer->Length()) return kErrInvalidCall;
            data = b.buffer->Data() + b.offset;
            stride = b.stride;
            length = b.buffer->Length() - b.offset;
        }
        // The stride must hold this stream's elements of one vertex, and the buffer must hold at
        // least one vertex.
        if (stride < layout.streamEnd[sIndex] || stride == 0 || length < layout.streamEnd[sIndex]) return kErrInvalidCall;
        // The last vertex's start, (first + count - 1) stride, leaves room for its elements.
        const uint64_t last = static_cast<uint64_t>(first) + count - 1;
        // Dividing rather than multiplying avoids overflow. With length 100, streamEnd 12 and
        // stride 16, last may be at most 88 / 16 = 5, and vertex 5 ends at byte 92.
        if (last > (length - layout.streamEnd[sIndex]) / stride) return kErrInvalidCall;
        streams[sIndex] = {data, stride};
    }

    // Counters and Touch run only after every check has passed, so a refused draw changes neither.
    ++drawCalls_;
    primitives_ += primitiveCount;
    renderTarget_->Touch();
    if (depthStencil_) depthStencil_->Touch();
    const uint32_t n = static_cast<uint32_t>(count);
    // in and out grow together and never shrink.
    if (p.in.size() < n) {
        p.in.resize(n);
        p.out.resize(n);
    }
    FetchVertices(layout, streams, first, n, p.in.data());
    ProcessVertices(p.vertex, layout, p.in.data(), n, p.out.data());

    const PixelState& ps = p.pixels;
    const Viewport& vp = state_.viewport;
    const bool pre = layout.pretransformed;
    // Each vertex's outcode, once; those inside every plane go to the screen
    // now, keeping their clip-space position for the triangles that need
    // clipping around them. (Pre-transformed vertices are on the screen
    // already; one out of the set-up's range drops its primitives.)
    constexpr uint32_t kOutOfRange = 1u << 31;
    if (p.codes.size() < n) {
        p.codes.resize(n);
        p.clipPos.resize(n);
    }
    for (uint32_t i = 0; i < n; ++i) {
        ShadedVertex& v = p.out[i];
        if (pre) {
            p.codes[i] = InRange(v) ? 0 : kOutOfRange;
            continue;
        }
        std::memcpy(p.clipPos[i].data(), v.pos, 16);
        // ToScreen overwrites pos, so the clip-space copy taken just above is what clipping later
        // starts from.
        p.codes[i] = OutCode(p.clip, v);
        if (p.codes[i] == 0) ToScreen(vp, v);
    }
    // A vertex as it was in clip space.
    auto clipSpace = [&](uint32_t i) {
        ShadedVertex v = p.out[i];
        std::memcpy(v.pos, p.clipPos[i].data(), 16);
        return v;
    };

    // The n-th vertex of the draw, as an offset into the processed range.
    const int64_t rangeBase = first - baseVertex;
    auto vertexAt = [&](uint64_t k) -> uint32_t {
        const uint32_t v = indices ? IndexAt(indices, index32, k) : static_cast<uint32_t>(startVertex + k);
        return static_cast<uint32_t>(static_cast<int64_t>(v) - rangeBase);
    };

    const uint32_t cull = state_.renderStates[RS_CULLMODE], fill = state_.renderStates[RS_FILLMODE];
    const bool sprites = state_.renderStates[RS_POINTSPRITEENABLE] != 0;
    p.primitives.Begin(&ps);
    const uint64_t before = p.primitives.Triangles();

    auto addPoint = [&](uint32_t i) {
        // Points are never clipped: any outcode bit, including out of range, drops the point.
        if (p.codes[i] != 0) return;   // a point outside is not drawn
        const ShadedVertex& v = p.out[i];
        p.primitives.AddPoint(v, v.pointSize, sprites);
    };
    auto addLine = [&](uint32_t ia, uint32_t ib, uint32_t flat) {
        // Both ends inside are drawn directly. A pre-transformed line with any outcode, or a line
        // with both ends outside the same plane, is dropped. Otherwise the line is clipped in clip
        // space and both ends are then mapped to the screen.
        const uint32_t ca = p.codes[ia], cb = p.codes[ib];
        if (!(ca | cb)) {
            p.primitives.AddLine(p.out[ia], p.out[ib], p.out[flat]);
            return;
        }
        if (pre || (ca & cb)) return;
        ShadedVertex a = clipSpace(ia), b = clipSpace(ib);
        if (!ClipLine(p.clip, ca | cb, a, b)) return;
        ToScreen(vp, a);
        ToScreen(vp, b);
        p.primitives.AddLine(a, b, p.out[flat]);
    };
    // A screen-space polygon (a triangle, or what clipping left of one).
    auto addPolygon = [&](const ShadedVertex* const* poly, int count, const ShadedVertex& flat) {
        // Twice the signed area of the first three vertices: the cross product of two screen-space
        // edges. Its sign gives the winding that culling tests.
        const float area = (poly[1]->pos[0] - poly[0]->pos[0]) * (poly[2]->pos[1] - poly[0]->pos[1]) -
                           (poly[2]->pos[0] - poly[0]->pos[0]) * (poly[1]->pos[1] - poly[0]->pos[1]);
        // Positive area: clockwise on screen (y down).
        if ((cull == CULL_CW && area > 0) || (cull == CULL_CCW && area < 0)) return;
        const bool backFacing = area < 0;
        // Point fill draws each vertex as a size-1 point without sprites, and wireframe draws the
        // closed outline. Solid fill fans from vertex 0, so five vertices give (0,1,2), (0,2,3)
        // and (0,3,4).
        if (fill == FILL_POINT) {
            for (int i = 0; i < count; ++i) p.primitives.AddPoint(*poly[i], 1.0f, false);
        } else if (fill == FILL_WIREFRAME) {
            for (int i = 0; i < count; ++i) p.primitives.AddLine(*poly[i], *poly[(i + 1) % count], flat);
        } else {
            for (int i = 1; i + 1 < count; ++i) p.primitives.AddTriangle(*poly[0], *poly[i], *poly[i + 1], flat, backFacing);
        }
    };
    auto addTriangle = [&](uint32_t ia, uint32_t ib, uint32_t ic) {
        const uint32_t ca = p.codes[ia], cb = p.codes[ib], cc = p.codes[ic];
        const ShadedVertex& flat = p.out[ia];   // only its colours are read
        if (!(ca | cb | cc)) {
            const ShadedVertex* tri[3] = {&p.out[ia], &p.out[ib], &p.out[ic]};
            addPolygon(tri, 3, flat);
            return;
        }
        if (pre || (ca & cb & cc)) return;   // out of range, or wholly outside one plane
        // Clipping a convex polygon against one plane adds at most one vertex. So 3 plus one for
        // each of six frustum planes and each user plane bounds the output.
        ShadedVertex poly[3 + 6 + kClipPlanes];
        const int count = ClipTriangle(p.clip, ca | cb | cc, clipSpace(ia), clipSpace(ib), clipSpace(ic), poly);
        if (count < 3) return;
        const ShadedVertex* ptr[3 + 6 + kClipPlanes];
        for (int i = 0; i < count; ++i) {
            ToScreen(vp, poly[i]);
            ptr[i] = &poly[i];
        }
        addPolygon(ptr, count, flat);
    };

    switch (type) {
    case PT_POINTLIST:
        for (uint32_t k = 0; k < primitiveCount; ++k) addPoint(vertexAt(k));
        break;
    case PT_LINELIST:
        // Lines use their first vertex for flat shading.
        for (uint32_t k = 0; k < primitiveCount; ++k) addLine(vertexAt(2 * k), vertexAt(2 * k + 1), vertexAt(2 * k));
        break;
    case PT_LINESTRIP:
        for (uint32_t k = 0; k < primitiveCount; ++k) addLine(vertexAt(k), vertexAt(k + 1), vertexAt(k));
        break;
    case PT_TRIANGLELIST:
        for (uint32_t k = 0; k < primitiveCount; ++k) addTriangle(vertexAt(3 * k), vertexAt(3 * k + 1), vertexAt(3 * k + 2));
        break;
    case PT_TRIANGLESTRIP:
        for (uint32_t k = 0; k < primitiveCount; ++k) {
            // Odd triangles swap two vertices so all keep one winding.
            if (k & 1) addTriangle(vertexAt(k + 1), vertexAt(k), vertexAt(k + 2));
            else addTriangle(vertexAt(k), vertexAt(k + 1), vertexAt(k + 2));
        }
        break;
    case PT_TRIANGLEFAN:
        // Every fan triangle shares draw vertex 0.
        for (uint32_t k = 0; k < primitiveCount; ++k) addTriangle(vertexAt(0), vertexAt(k + 1), vertexAt(k + 2));
        break;
    }

    // Workers are created only for more than one thread and rebuilt when the count differs. A
    // single thread draws on the caller with no pool.
    const uint32_t threads = ThreadsFor(p);
    if (threads > 1 && (!p.workers || p.workers->Count() != threads)) p.workers = std::make_unique<Workers>(threads);
    p.primitives.Draw(threads > 1 ? p.workers.get() : nullptr);
    // Only this draw's triangles are counted, taken as the difference from the count read before
    // any primitive was added.
    trianglesRasterised_ += p.primitives.Triangles() - before;
    return kOk;
}

}  // namespace orvel::gfx
