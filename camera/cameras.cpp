// Orvel cameras — the camera list, view and projection matrices, the
// automatic camera, drawing into images, the per-camera scene loop and the
// library's entry points.
//
// Each camera keeps its view and projection matrices up to date as its
// commands change it; the scene loop only hands them to the device. A camera
// that draws into an image renders into a texture of its own (type 1, copied
// into the image after the camera's scene) or into the image's texture, with
// one depth-stencil surface shared by all such cameras.

#include <cmath>
#include <cstring>

#include "camera/camera_internal.hpp"
#include "common/angles.hpp"
#include "display/display.hpp"
#include "image/image.hpp"

namespace orvel::camera {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
CameraState S;

namespace {

// Depth formats tried for the shared depth-stencil surface, in order; the
// colour formats among them are refused by the device and so passed over.
constexpr gfx::Format kDepthFormatOrder[] = {
    gfx::Format(75), gfx::Format(20), gfx::Format(21), gfx::Format(22), gfx::Format(23), gfx::Format(24),
    gfx::Format(25), gfx::Format(26), gfx::Format(27), gfx::Format(28), gfx::Format(29), gfx::Format(30),
    gfx::Format(40), gfx::Format(41), gfx::Format(50), gfx::Format(51), gfx::Format(52), gfx::Format(60),
    gfx::Format(61), gfx::Format(62), gfx::Format(63), gfx::Format(64), gfx::Format(70), gfx::Format(71),
    gfx::Format(73), gfx::Format(80), gfx::Format(77), gfx::Format(79)};

// The render target and depth surface the scene loop replaced with an
// image's, to be put back (referenced while held).
struct SavedTarget {
    // Both pointers hold a reference taken in Prepare when an image camera first replaces the
    // display's targets. RestoreTarget puts them back on the device and releases them, so they are
    // non-null only while S.boundToImage is 0 or above.
    gfx::Surface* colour = nullptr;
    gfx::Surface* depth = nullptr;
} gSaved;

// Drops one reference and clears the pointer, so calling it twice on the same field, or on a null
// one, does nothing.
template <typename T>
void ReleaseRef(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Copies between the record's plain float triples and the maths library's vectors, keeping element
// order (0 is x).
maths::Vec<3> Vec3(const float v[3]) { return {v[0], v[1], v[2]}; }
void Store(float out[3], const maths::Vec<3>& v) { out[0] = v[0], out[1] = v[1], out[2] = v[2]; }

// The whole display as a viewport: the core's display size, or the device's
// back buffer before the core record arrives.
gfx::Viewport DisplayViewport() {
    // Both sizes stay 0 when there is neither a core record with a positive size nor a device,
    // giving an empty viewport; the depth range is 0 to 1 in every case.
    uint32_t w = 0, h = 0;
    if (S.core && S.core->displayWidth > 0 && S.core->displayHeight > 0) {
        w = static_cast<uint32_t>(S.core->displayWidth);
        h = static_cast<uint32_t>(S.core->displayHeight);
    } else if (S.device) {
        w = S.device->Parameters().backBufferWidth;
        h = S.device->Parameters().backBufferHeight;
    }
    return {0, 0, w, h, 0.0f, 1.0f};
}

// Compares the rectangle only; the depth range fields are not compared.
bool SameViewport(const gfx::Viewport& a, const gfx::Viewport& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The world rotation of a camera (rows: right, up, look) from its angles.
maths::Matrix RotationOf(const CameraRecord& r) {
    // The rotation order decides which end of the product each axis turn takes. These are the same
    // two cases AnglesOf inverts.
    const maths::Matrix x = maths::RotationX(r.angles[0] * kDegreesToRadians);
    const maths::Matrix y = maths::RotationY(r.angles[1] * kDegreesToRadians);
    const maths::Matrix z = maths::RotationZ(r.angles[2] * kDegreesToRadians);
    return r.rotationOrder == 1 ? maths::Multiply(maths::Multiply(x, y), z)
                                : maths::Multiply(maths::Multiply(z, y), x);
}

// The angles (degrees, wrapped) of a world rotation in a rotation order.
void AnglesOf(const maths::Matrix& w, int order, float angles[3]) {
    const auto& m = w.m;
    float x, y, z;
    if (order == 1) {   // x, then y, then z
        // The clamp keeps asin defined when rounding leaves the element slightly past ±1.
        const float sy = std::fmin(1.0f, std::fmax(-1.0f, -m[0][2]));
        y = std::asin(sy);
        // Near ±90 degrees of y, the x and z turns act about the same axis. So z is fixed at 0 and
        // the whole remaining turn goes into x.
        if (std::fabs(sy) < 0.99999f) {
            x = std::atan2(m[1][2], m[2][2]);
            z = std::atan2(m[0][1], m[0][0]);
        } else {
            x = std::atan2(-m[2][1], m[1][1]);
            z = 0.0f;
        }
    } else {            // z, then y, then x
        const float sy = std::fmin(1.0f, std::fmax(-1.0f, m[2][0]));
        y = std::asin(sy);
        if (std::fabs(sy) < 0.99999f) {
            x = std::atan2(-m[2][1], m[2][2]);
            z = std::atan2(-m[1][0], m[0][0]);
        } else {
            x = std::atan2(m[1][2], m[1][1]);
            z = 0.0f;
        }
    }
    // Radians are converted to degrees and passed through WrapDegrees before being stored.
    angles[0] = WrapDegrees(x * kRadiansToDegrees);
    angles[1] = WrapDegrees(y * kRadiansToDegrees);
    angles[2] = WrapDegrees(z * kRadiansToDegrees);
}

// Does nothing without a device. Prepare calls it after UpdateView, so the device gets the freshly
// rebuilt view.
void SendTransforms(const CameraRecord& r) {
    if (!S.device) return;
    S.device->SetTransform(gfx::TS_VIEW, r.view);
    S.device->SetTransform(gfx::TS_PROJECTION, r.projection);
}

// The first depth format the device takes for the display's format.
gfx::Format DepthFormat() {
    // Falls back to FMT_D24S8 when Direct3D or the display mode is unavailable, or when no listed
    // format passes the check. Only adapter 0 with the HAL device type is asked.
    gfx::Direct3D* d3d = display::GetDirect3D();
    gfx::DisplayModeInfo mode{};
    if (!d3d || d3d->GetAdapterDisplayMode(0, &mode) != gfx::kOk) return gfx::FMT_D24S8;
    for (gfx::Format f : kDepthFormatOrder)
        if (d3d->CheckDeviceFormat(0, gfx::DEVTYPE_HAL, mode.format, gfx::USAGE_DEPTHSTENCIL, 1, f) == gfx::kOk)
            return f;
    return gfx::FMT_D24S8;
}

// The shared depth-stencil surface, at least width x height.
void EnsureDepthStencil(uint32_t width, uint32_t height) {
    // The surface is kept when it is at least width x height; otherwise it is released and
    // recreated at exactly the requested size. Example: existing 512x512 with a 256x256 request is
    // kept; a 1024x256 request recreates it at 1024x256. Without a device the pointer stays null
    // after the release.
    if (S.depthStencil && S.depthStencil->Width() >= width && S.depthStencil->Height() >= height) return;
    ReleaseRef(S.depthStencil);
    if (S.device) S.device->CreateDepthStencilSurface(width, height, DepthFormat(), 0, 0, true, &S.depthStencil);
}

// A type 1 camera's picture goes into its image after its scene.
void CopyPictureToImage(const CameraRecord& r) {
    // Only type 1 renders into a texture of its own, so other types already drew straight into
    // their image. Null rectangles mean the whole source surface goes onto the image's level 0.
    if (r.imageType != 1 || !r.targetSurface || !S.device) return;
    gfx::Texture* texture = image::GetTexture(r.image);
    if (!texture || !texture->Level(0)) return;
    S.device->StretchRect(r.targetSurface, nullptr, texture->Level(0), nullptr, gfx::FILTER_POINT);
}

// Put back the render target a camera's image replaced.
void RestoreTarget() {
    if (S.boundToImage < 0) return;
    // The bound camera's picture is copied out before the targets are swapped back. Besides
    // Prepare, this is the point where a type 1 picture reaches its image.
    if (const CameraRecord* r = Find(S.boundToImage)) CopyPictureToImage(*r);
    S.boundToImage = -1;
    if (S.device && gSaved.colour) {
        S.device->SetRenderTarget(0, gSaved.colour);
        S.device->SetDepthStencilSurface(gSaved.depth);
    }
    // The references taken in Prepare are dropped even without a device.
    ReleaseRef(gSaved.colour);
    ReleaseRef(gSaved.depth);
}

// Make a camera the one being drawn: its matrices, its target, its viewport
// and, unless skipped, its clear.
void Prepare(int camera, int skipClear) {
    // S.drawn and the core's copy are set before the existence check, so an unknown number still
    // counts as the camera being drawn.
    S.drawn = camera;
    if (S.core) S.core->cameraDrawn = camera;
    CameraRecord* r = Find(camera);
    if (!r || !S.device) return;
    // S.drawn already equals camera here, so UpdateView also sends the view itself; SendTransforms
    // then sends both matrices.
    UpdateView(camera, *r);
    SendTransforms(*r);
    if (r->image >= 1 && r->targetSurface) {
        // Only the first image camera in a run saves the display's targets. A later one first
        // flushes the previous camera's picture into its image, because that surface is about to
        // be replaced.
        if (S.boundToImage < 0) {
            gSaved.colour = S.device->CurrentRenderTarget();
            gSaved.depth = S.device->CurrentDepthStencil();
            if (gSaved.colour) gSaved.colour->AddRef();
            if (gSaved.depth) gSaved.depth->AddRef();
        } else if (const CameraRecord* previous = Find(S.boundToImage)) {
            CopyPictureToImage(*previous);
        }
        S.device->SetRenderTarget(0, r->targetSurface);
        // Every image camera draws with the one shared depth surface.
        S.device->SetDepthStencilSurface(S.depthStencil);
        S.boundToImage = camera;
    } else {
        // A camera drawing to the screen puts the saved targets back first. This is a no-op when
        // no image is bound.
        RestoreTarget();
    }
    S.device->SetViewport(r->cameraView);
    if (skipClear) return;
    // Depth and stencil are cleared only when a depth surface is bound, and colour only when the
    // backdrop is on. Example: camera 0 at its defaults, with a depth surface, clears depth and
    // stencil but keeps the colour buffer, because its backdropOn starts at 0.
    uint32_t flags = S.device->CurrentDepthStencil() ? gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL : 0;
    if (r->backdropOn == 1) flags |= gfx::CLEAR_TARGET;
    if (flags) S.device->Clear(0, nullptr, flags, r->backdropColour, 1.0f, 0);
}

}  // namespace

//------------------------------------------------------------------------------
// Internal routines
//------------------------------------------------------------------------------
CameraRecord* Find(int camera) { return S.cameras.Find(camera); }

bool CheckNumber(int camera) {
    // 0 and 22,000,000 are both accepted. The error goes through the core, and callers stop on
    // false.
    if (camera < 0 || camera > kMaxNumber) {
        core::SetError(kErrorNumber);
        return false;
    }
    return true;
}

CameraRecord* Checked(int camera) {
    // Returns null after setting 7201 or 7203, so callers only need to test the pointer.
    if (!CheckNumber(camera)) return nullptr;
    CameraRecord* r = Find(camera);
    if (!r) core::SetError(kErrorMissing);
    return r;
}

CameraRecord* NewRecord(int camera) {
    auto* r = new CameraRecord{};
    r->fullViewport = r->cameraView = DisplayViewport();
    // The field of view is copied from its bit pattern, so the stored float is that exact value.
    std::memcpy(&r->fieldOfView, &kFieldOfViewBits, sizeof(float));
    r->freeFlightMatrix = ToDevice(maths::Identity());
    r->overrideView = r->freeFlightMatrix;
    // Camera 0 starts with its backdrop off and the screen colour; any other number starts with it
    // on and the camera colour.
    r->backdropOn = camera == 0 ? 0 : 1;
    r->backdropColour = camera == 0 ? kScreenBackdrop : kCameraBackdrop;
    // The projection is built before the view. Neither reaches the device here unless the number
    // equals S.drawn.
    UpdateProjection(camera, *r);
    UpdateView(camera, *r);
    return r;
}

void FreeRecord(CameraRecord* r) {
    if (!r) return;
    ReleaseRef(r->targetSurface);
    ReleaseRef(r->targetTexture);
    delete r;
}

void UpdateView(int camera, CameraRecord& r) {
    // An override view bypasses position, angles and the free-flight matrix, and leaves the look,
    // up and right axes as they were.
    if (r.viewOverride) {
        r.view = r.overrideView;
    } else {
        maths::Matrix rotation;
        if (r.freeFlight) {
            float determinant = 0.0f;
            // Free flight stores a view rotation, so its inverse is the world rotation; a singular
            // matrix falls back to identity. The angles are recomputed from it so they follow
            // free-flight turns.
            if (!maths::Inverse(ToMaths(r.freeFlightMatrix), rotation, determinant)) rotation = maths::Identity();
            AnglesOf(rotation, r.rotationOrder, r.angles);
        } else {
            rotation = RotationOf(r);
        }
        // Transforming the unit axes by the world rotation gives the camera's right, up and look
        // directions.
        const maths::Vec<3> right = maths::TransformCoord(maths::Vec<3>{1, 0, 0}, rotation);
        const maths::Vec<3> up = maths::TransformCoord(maths::Vec<3>{0, 1, 0}, rotation);
        const maths::Vec<3> look = maths::TransformCoord(maths::Vec<3>{0, 0, 1}, rotation);
        Store(r.right, right);
        Store(r.up, up);
        Store(r.look, look);
        const maths::Vec<3> p = Vec3(r.position);
        if (r.freeFlight) {
            // In free flight the view is the translation to the camera followed by the stored
            // rotation.
            r.view = ToDevice(maths::Multiply(maths::Translation(-p[0], -p[1], -p[2]), ToMaths(r.freeFlightMatrix)));
        } else {
            // The axes become columns and the translation is minus the position projected onto
            // each axis. Example: position (0, 0, -10) with look (0, 0, 1) gives m[3][2] = 10, so
            // the world origin lands 10 units ahead.
            maths::Matrix v = maths::Identity();
            for (int i = 0; i < 3; ++i) {
                v.m[i][0] = right[i];
                v.m[i][1] = up[i];
                v.m[i][2] = look[i];
            }
            v.m[3][0] = -maths::Dot<3>(p, right);
            v.m[3][1] = -maths::Dot<3>(p, up);
            v.m[3][2] = -maths::Dot<3>(p, look);
            r.view = ToDevice(v);
        }
    }
    // Only the camera being drawn reaches the device; other cameras hand over their matrices when
    // Prepare selects them.
    if (camera == S.drawn && S.device) S.device->SetTransform(gfx::TS_VIEW, r.view);
}

void UpdateProjection(int camera, CameraRecord& r) {
    // A non-zero userAspect takes precedence; otherwise the aspect is the view's width over
    // height, e.g. 800x600 gives 1.333. A zero-height view keeps the previous aspect.
    if (r.userAspect != 0.0f) {
        r.aspect = r.userAspect;
    } else if (r.cameraView.height > 0) {
        r.aspect = static_cast<float>(r.cameraView.width) / static_cast<float>(r.cameraView.height);
    }
    r.projection = ToDevice(maths::PerspectiveFovLH(r.fieldOfView * kDegreesToRadians, r.aspect, r.nearRange,
                                                    r.farRange));
    if (camera == S.drawn && S.device) S.device->SetTransform(gfx::TS_PROJECTION, r.projection);
}

void TurnFreeFlight(int camera, CameraRecord& r, int axis, float degrees) {
    const float radians = degrees * kDegreesToRadians;
    const maths::Matrix turn = axis == 0 ? maths::RotationX(radians)
                             : axis == 1 ? maths::RotationY(radians)
                                         : maths::RotationZ(radians);
    // The free-flight matrix is a view rotation: turning the camera by a
    // rotation about its own axis multiplies the inverse turn on the right.
    maths::Matrix inverseTurn;
    float determinant = 0.0f;
    // The result of Inverse is not checked here; a pure rotation matrix is always invertible.
    maths::Inverse(turn, inverseTurn, determinant);
    r.freeFlightMatrix = ToDevice(maths::Multiply(ToMaths(r.freeFlightMatrix), inverseTurn));
    // Setting free flight means UpdateView derives the angles from this matrix instead of building
    // the rotation from them.
    r.freeFlight = 1;
    UpdateView(camera, r);
}

void RenderToImage(int camera, CameraRecord& r, int image, int width, int height, int type) {
    // Does nothing when the camera already has a target texture, which is why RefreshD3D releases
    // it before calling this again.
    if (r.targetTexture || !S.device || width < 1 || height < 1) return;
    const gfx::Format screenFormat = S.device->Parameters().backBufferFormat;
    gfx::Texture* texture = nullptr;
    // Type 1 renders into a separate screen-format texture and makes the image A8R8G8B8 in the
    // managed pool, to be filled by CopyPictureToImage. Other types render into the image's own
    // texture: A8R8G8B8 for type 2, the screen format otherwise. The AddRef gives the record its
    // own reference, which FreeRecord releases.
    if (type == 1) {
        if (S.device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0,
                                    gfx::USAGE_RENDERTARGET, screenFormat, gfx::POOL_DEFAULT, &texture) != gfx::kOk)
            return;
        if (!image::MakeImageWith(image, width, height, gfx::FMT_A8R8G8B8, 0, gfx::POOL_MANAGED)) {
            texture->Release();
            return;
        }
    } else {
        texture = image::MakeImageWith(image, width, height, type == 2 ? gfx::FMT_A8R8G8B8 : screenFormat,
                                       gfx::USAGE_RENDERTARGET, gfx::POOL_DEFAULT);
        if (!texture) return;
        texture->AddRef();
    }
    r.targetTexture = texture;
    texture->GetSurfaceLevel(0, &r.targetSurface);
    r.image = image;
    r.imageType = type;
    r.imageWidth = width;
    r.imageHeight = height;
    EnsureDepthStencil(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    // The camera view becomes the whole image, so a later projection update takes its aspect from
    // the image size.
    r.cameraView = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0.0f, 1.0f};
    (void)camera;
}

//------------------------------------------------------------------------------
// Services for other libraries
//------------------------------------------------------------------------------
const CameraRecord* CameraBeingDrawn() { return S.drawn >= 0 ? Find(S.drawn) : nullptr; }
int CameraBeingDrawnNumber() { return S.drawn; }
const CameraRecord* CurrentCamera() { return Find(S.current); }
int CurrentCameraNumber() { return S.current; }
const CameraRecord* FindCamera(int camera) { return Find(camera); }

bool CameraMatrices(int camera, maths::Matrix* view, maths::Matrix* projection) {
    const CameraRecord* r = Find(camera);
    // The stored matrices are copied whether or not the camera is being drawn; they are the ones
    // UpdateView and UpdateProjection last built.
    if (!r) return false;
    *view = ToMaths(r->view);
    *projection = ToMaths(r->projection);
    return true;
}

void AutoCamSetCamera(float x, float y, float z, float radius) {
    CameraRecord* r = Find(S.current);
    if (!r) return;
    // The backdrop is switched on by the first call even when the automatic camera is off.
    if (S.firstObject) {
        S.firstObject = false;
        r->backdropOn = 1;
    }
    if (!S.autoCamera) return;
    // Example: point (0, 0, 0) with radius 10 places the camera at (0, 5, -30). For z = 30 with
    // radius 1 the z would be 27, but the min caps it at -2.
    r->position[0] = x;
    r->position[1] = y + radius * 0.5f;
    r->position[2] = std::fmin(z - radius * 3.0f, -2.0f);
    AnglesToFacePoint(r->position[0], r->position[1], r->position[2], x, y, z, &r->angles[0], &r->angles[1],
                      &r->angles[2]);
    // Clearing free flight makes the new angles drive the rotation in UpdateView.
    r->freeFlight = 0;
    UpdateView(S.current, *r);
}

//------------------------------------------------------------------------------
// The scene loop
//------------------------------------------------------------------------------
void StartScene(int skipClear) {
    // Without camera 0 the loop is marked as not drawing (-1) and nothing is prepared.
    if (!Find(0)) {
        S.drawn = -1;
        if (S.core) S.core->cameraDrawn = -1;
        return;
    }
    Prepare(0, skipClear);
}

int CurrentlyDrawn() { return S.drawn; }

int FinishScene(int drawNext) {
    int next = -1;
    // The next camera is the one after the drawn one in creation order. If the drawn camera is
    // last or not found, next is -1.
    for (auto* n = S.cameras.Head(); n; n = n->next)
        if (n->number == S.drawn) {
            next = n->next ? n->next->number : -1;
            break;
        }
    S.drawn = next;
    if (S.core) S.core->cameraDrawn = next;
    // At the end the display's targets and camera 0's full viewport come back and clip planes are
    // switched off. It returns 1 once the loop is over and 0 otherwise.
    if (next < 0) {
        RestoreTarget();
        if (const CameraRecord* zero = Find(0); zero && S.device) {
            S.device->SetViewport(zero->fullViewport);
            S.device->SetRenderState(gfx::RS_CLIPPLANEENABLE, 0);
        }
        return 1;
    }
    // With drawNext other than 1 the next camera is only selected; its matrices, target and clear
    // are not set up.
    if (drawNext == 1) Prepare(next, 0);
    return 0;
}

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
namespace {

void FreeCameras() {
    // RestoreTarget runs first, so the saved references are dropped and the device is back on the
    // display's targets before the records' surfaces are freed.
    RestoreTarget();
    S.cameras.ForEach([](int32_t, CameraRecord* r) { FreeRecord(r); });
    S.cameras.Clear();
    ReleaseRef(S.depthStencil);
}

}  // namespace

// Any earlier cameras are freed, then camera 0 is made current. True is returned even when the
// device is missing, after the message.
bool Constructor() {
    S.device = display::GetDevice();
    if (!S.device) core::ErrorMessage("Failed to access D3D for camera DLL");
    FreeCameras();
    S.cameras.Add(0, NewRecord(0));
    S.current = 0;
    S.drawn = -1;
    S.autoCamera = true;
    S.firstObject = true;
    return true;
}

void Destructor() {
    FreeCameras();
    S.device = nullptr;
    S.core = nullptr;
}

void SetErrorHandler(ErrorRecord* record) { S.errors = record; }

void PassCoreData(CoreData* record) {
    S.core = record;
    // The record is dereferenced without a check, so it must be non-null.
    record->cameraCurrent = S.current;
    record->cameraDrawn = S.drawn;
    if (const CameraRecord* zero = Find(0)) record->backdropColour = zero->backdropColour;
}

void RefreshD3D(int mode) {
    // Mode 0 releases what lives in device memory before the device goes; mode 1 takes the new
    // device and rebuilds. Other modes do nothing.
    if (mode == 0) {
        // Render targets live in device memory and go with the device; the
        // image library drops the images' textures itself.
        RestoreTarget();
        S.cameras.ForEach([](int32_t, CameraRecord* r) {
            ReleaseRef(r->targetSurface);
            ReleaseRef(r->targetTexture);
        });
        ReleaseRef(S.depthStencil);
        S.device = nullptr;
    } else if (mode == 1) {
        S.device = display::GetDevice();
        const gfx::Viewport display = DisplayViewport();
        S.cameras.ForEach([&display](int32_t number, CameraRecord* r) {
            // Views that covered the whole display follow its new size.
            if (r->image < 1 && SameViewport(r->cameraView, r->fullViewport)) r->cameraView = display;
            r->fullViewport = display;
            if (r->image >= 1) {
                // RenderToImage rebuilds the target at the stored size and type but resets
                // cameraView to the whole image, so the saved view is put back.
                const gfx::Viewport view = r->cameraView;
                RenderToImage(number, *r, r->image, r->imageWidth, r->imageHeight, r->imageType);
                r->cameraView = view;
            }
            UpdateProjection(number, *r);
        });
    }
}

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, &RefreshD3D,
};

// StartScene prepares camera 0 and FinishScene moves on in creation order, returning 1 after the
// last camera.
extern const core::FrameEntries kFrameEntries = {
    .camerasStartScene = &StartScene,
    .camerasCurrent = &CurrentlyDrawn,
    .camerasFinishScene = &FinishScene,
};

}  // namespace orvel::camera
