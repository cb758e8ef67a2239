// Orvel cameras — module state shared by the camera library's files.
#pragma once

#include <cstdint>

#include "camera/camera.hpp"
#include "common/numbered_list.hpp"
#include "maths/formulas.hpp"

namespace orvel::camera {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr float kDegreesToRadians = 0.01745329238474369f;
constexpr float kRadiansToDegrees = 57.2958f;
constexpr uint32_t kFieldOfViewBits = 0x4277D93Au;   // 61.962135 degrees
constexpr uint32_t kScreenBackdrop = 0xFF000080u;    // camera 0
constexpr uint32_t kCameraBackdrop = 0xFF008000u;    // every other camera

enum Error : uint32_t {
    kErrorNumber = 7201,      // camera number negative or above 22,000,000
    kErrorExists = 7202,      // MakeCamera of a camera that exists
    kErrorMissing = 7203,     // camera does not exist
    kErrorCameraZero = 7205,  // camera 0 cannot be made or deleted
    kErrorImageNumber = 501,  // image number outside 1 to 22,000,000
    kErrorUnsupported = 116,
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct CameraState {
    CoreData* core = nullptr;                 // the core data record
    ErrorRecord* errors = nullptr;            // the runtime error record
    gfx::Device* device = nullptr;            // the display device
    NumberedList<CameraRecord> cameras;       // number -> record, in creation order
    int32_t current = 0;                      // target of the commands that name no camera
    int32_t drawn = -1;                       // camera being drawn; -1 outside the loop
    int32_t boundToImage = -1;                // camera whose image surface is the render target, or -1
    gfx::Surface* depthStencil = nullptr;     // shared by every camera that draws into an image
    bool autoCamera = true;                   // the automatic camera moves the current camera
    bool firstObject = true;                  // the next automatic-camera call switches the backdrop on
};

extern CameraState S;

//------------------------------------------------------------------------------
// Internal routines (cameras.cpp)
//------------------------------------------------------------------------------
CameraRecord* Find(int camera);
// Range (7201) and existence (7203) checks of a command that names a camera.
CameraRecord* Checked(int camera);
bool CheckNumber(int camera);
// A record with the defaults for that number.
CameraRecord* NewRecord(int camera);
// Free a record's device objects and the record.
void FreeRecord(CameraRecord* r);
// Rebuild the view matrix and axes from position and rotation (and the
// angles, in free flight); on the device when the camera is being drawn.
void UpdateView(int camera, CameraRecord& r);
// Rebuild the projection from field of view, aspect and range.
void UpdateProjection(int camera, CameraRecord& r);
// Turn a free-flight camera about one of its own axes (0 x, 1 y, 2 z).
void TurnFreeFlight(int camera, CameraRecord& r, int axis, float degrees);
// The picture of a camera into an image (SetCameraToImage).
void RenderToImage(int camera, CameraRecord& r, int image, int width, int height, int type);
// The matrix types of the two libraries share one layout.
inline gfx::Matrix ToDevice(const maths::Matrix& m) {
    gfx::Matrix r;
    static_assert(sizeof r == sizeof m);
    __builtin_memcpy(&r, &m, sizeof r);
    return r;
}
inline maths::Matrix ToMaths(const gfx::Matrix& m) {
    maths::Matrix r;
    __builtin_memcpy(&r, &m, sizeof r);
    return r;
}

}  // namespace orvel::camera
