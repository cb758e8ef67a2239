// Orvel cameras — what the core and the other 3D libraries use of the
// camera library: the camera records, the camera being drawn, the automatic
// camera and the angles that face a point.
#pragma once

#include <cstdint>

#include "core/core.hpp"
#include "core/core_internal.hpp"
#include "maths/maths.hpp"
#include "platform/gfx/device.hpp"

namespace orvel::camera {

constexpr int32_t kMaxNumber = 22000000;

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
struct CameraRecord {
    gfx::Matrix projection;               // the device's projection transform while drawn
    gfx::Matrix view;                     // the device's view transform while drawn
    float look[3], up[3], right[3];       // unit axes after rotation (world space)
    float position[3];
    float angles[3];                      // degrees, each in [0, 360)
    gfx::Viewport fullViewport;           // the whole render target
    gfx::Viewport cameraView;             // the rectangle this camera draws into
    int32_t image = 0;                    // image receiving the picture; below 1: the screen
    gfx::Texture* targetTexture = nullptr;  // render target for an image (referenced)
    gfx::Surface* targetSurface = nullptr;  // its level 0 (referenced)
    int32_t imageType = 0;                // the type given to SetCameraToImage
    int32_t imageWidth = 0, imageHeight = 0;  // the size given to SetCameraToImage
    int32_t backdropOn = 0;               // 1: the target is cleared before drawing
    uint32_t backdropColour = 0xFF000080u;
    uint8_t freeFlight = 0;               // 1: the rotation comes from freeFlightMatrix
    gfx::Matrix freeFlightMatrix;         // accumulated turn, pitch and roll (a view rotation)
    float aspect = 0;                     // used by the projection
    float userAspect = 0;                 // 0: viewport width / height
    float fieldOfView = 0;                // vertical, degrees
    float nearRange = 1.0f, farRange = 3000.0f;
    uint8_t rotationOrder = 1;            // 1: x, y, z; 0: z, y, x
    uint8_t viewOverride = 0;             // 1: overrideView is the view matrix
    gfx::Matrix overrideView;
};

//------------------------------------------------------------------------------
// Services for other libraries
//------------------------------------------------------------------------------
// The camera whose scene the frame routine is drawing (null outside the
// camera loop), and its number (-1 then).
const CameraRecord* CameraBeingDrawn();
int CameraBeingDrawnNumber();
// The camera the commands that name no camera act on (camera 0 at start).
const CameraRecord* CurrentCamera();
int CurrentCameraNumber();
// A camera by number; null when it does not exist.
const CameraRecord* FindCamera(int camera);
// Copies of a camera's view and projection matrices (for the maths
// library); false when it does not exist.
bool CameraMatrices(int camera, maths::Matrix* view, maths::Matrix* projection);

// The automatic camera: called by every finished object and by terrain with
// the point to look at and the radius around it. The first call switches the
// current camera's backdrop on; while the automatic camera is on, the
// current camera moves to (x, y + radius / 2, min(z - 3 radius, -2)) and
// turns to face the point.
void AutoCamSetCamera(float x, float y, float z, float radius);

// (The angle rules the camera shares with objects: common/angles.hpp.)

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
void RefreshD3D(int mode);
void StartScene(int skipClear);
int CurrentlyDrawn();
int FinishScene(int drawNext);
extern const core::LibraryEntries kEntries;
extern const core::FrameEntries kFrameEntries;

}  // namespace orvel::camera
