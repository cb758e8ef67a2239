// Orvel cameras — the camera commands.
//
// Every command that names a camera checks the number (7201) and the
// camera (7203) before it changes anything, then brings the camera's
// matrices up to date.

#include "camera/camera_internal.hpp"
#include "common/angles.hpp"
#include "common/object_placement.hpp"

#include <orvel/camera.hpp>
#include <orvel/input.hpp>

namespace orvel::camera {
namespace {

// Run a change on a checked camera and rebuild its view.
template <typename Change>
void ChangeView(int camera, Change change) {
    // A camera that fails the check leaves the record untouched and the matrices are not rebuilt.
    // The failed check is the only way out before the change.
    CameraRecord* r = Checked(camera);
    if (!r) return;
    change(*r);
    UpdateView(camera, *r);
}

// Same as ChangeView, but for fields that feed the projection (range, field of view, aspect). The
// view matrix is left as it is.
template <typename Change>
void ChangeProjection(int camera, Change change) {
    CameraRecord* r = Checked(camera);
    if (!r) return;
    change(*r);
    UpdateProjection(camera, *r);
}

// Set one angle (0 x, 1 y, 2 z) and leave free flight.
void SetAngle(int camera, int axis, float degrees) {
    // Clearing freeFlight makes the stored angles the camera's rotation again. Without it, a turn
    // made earlier by the turn commands would keep overriding the new angle.
    ChangeView(camera, [&](CameraRecord& r) {
        r.angles[axis] = degrees;
        r.freeFlight = 0;
    });
}

// position += axis x distance, for the look, up or right axis.
void MoveAlong(int camera, float (CameraRecord::*axis)[3], float distance) {
    // The axis is chosen by a member pointer, so one loop serves look, up and right. Example:
    // right (1,0,0), distance -5 (MoveCameraLeft 5) moves position x by -5.
    ChangeView(camera, [&](CameraRecord& r) {
        for (int i = 0; i < 3; ++i) r.position[i] += (r.*axis)[i] * distance;
    });
}

// The record goes to TurnFreeFlight rather than through ChangeView, so this function itself
// rebuilds no view.
void Turn(int camera, int axis, float degrees) {
    if (CameraRecord* r = Checked(camera)) TurnFreeFlight(camera, *r, axis, degrees);
}

// Only the flag changes; no matrix depends on it, so nothing is rebuilt.
void SetBackdrop(int camera, int on) {
    if (CameraRecord* r = Checked(camera)) r->backdropOn = on;
}


}  // namespace
}  // namespace orvel::camera

namespace orvel {

using namespace camera;

//------------------------------------------------------------------------------
// Making and choosing
//------------------------------------------------------------------------------
void MakeCamera(int camera) {
    // Camera 0 can never be made or deleted. It is refused before the range check so it gets its
    // own error.
    if (camera == 0) {
        core::SetError(kErrorCameraZero);
        return;
    }
    if (!CheckNumber(camera)) return;
    // A duplicate number is refused here because NumberedList::Add would otherwise replace the
    // present record in place.
    if (Find(camera)) {
        core::SetError(kErrorExists);
        return;
    }
    S.cameras.Add(camera, NewRecord(camera));
}

void DeleteCamera(int camera) {
    if (camera == 0) {
        core::SetError(kErrorCameraZero);
        return;
    }
    if (!Checked(camera)) return;
    // If the current camera is deleted, the current camera goes back to 0, both here and in the
    // core's copy, before the record is freed.
    if (S.current == camera) {
        S.current = 0;
        if (S.core) S.core->cameraCurrent = 0;
    }
    // Remove unlinks the node and hands back the record, which is then freed. The list never frees
    // records itself.
    FreeRecord(S.cameras.Remove(camera));
}

void SetCurrentCamera(int camera) {
    // Camera 0 is accepted without a check. Any other number must name an existing camera or the
    // current camera stays unchanged.
    if (camera != 0 && !Checked(camera)) return;
    S.current = camera;
    if (S.core) S.core->cameraCurrent = camera;
}

int CameraExist(int camera) {
    // Returns 0 both for a number out of range and for a number in range with no camera.
    if (!CheckNumber(camera)) return 0;
    return Find(camera) ? 1 : 0;
}

//------------------------------------------------------------------------------
// Placing and turning
//------------------------------------------------------------------------------
void PositionCamera(int camera, float x, float y, float z) {
    ChangeView(camera, [&](CameraRecord& r) {
        r.position[0] = x;
        r.position[1] = y;
        r.position[2] = z;
    });
}

void RotateCamera(int camera, float ax, float ay, float az) {
    ChangeView(camera, [&](CameraRecord& r) {
        r.angles[0] = ax;
        r.angles[1] = ay;
        r.angles[2] = az;
        r.freeFlight = 0;
    });
}

void XRotateCamera(int camera, float angle) { SetAngle(camera, 0, angle); }
void YRotateCamera(int camera, float angle) { SetAngle(camera, 1, angle); }
void ZRotateCamera(int camera, float angle) { SetAngle(camera, 2, angle); }

void PointCamera(int camera, float x, float y, float z) {
    ChangeView(camera, [&](CameraRecord& r) {
        // Angles are computed from the camera's current position, with z always 0. Example: at the
        // origin facing (10,0,0), yaw is atan2(10,0), about 90 degrees, and pitch is 0.
        AnglesToFacePoint(r.position[0], r.position[1], r.position[2], x, y, z, &r.angles[0], &r.angles[1],
                          &r.angles[2]);
        r.freeFlight = 0;
    });
}

void MoveCamera(int camera, float distance) { MoveAlong(camera, &CameraRecord::look, distance); }
void MoveCameraUp(int camera, float distance) { MoveAlong(camera, &CameraRecord::up, distance); }
void MoveCameraDown(int camera, float distance) { MoveAlong(camera, &CameraRecord::up, -distance); }
void MoveCameraLeft(int camera, float distance) { MoveAlong(camera, &CameraRecord::right, -distance); }
void MoveCameraRight(int camera, float distance) { MoveAlong(camera, &CameraRecord::right, distance); }

// Turning left is a negative turn about the camera's y axis, pitching up a
// negative turn about x, rolling left a positive turn about z, as the angle
// commands count them.
void TurnCameraLeft(int camera, float angle) { Turn(camera, 1, -angle); }
void TurnCameraRight(int camera, float angle) { Turn(camera, 1, angle); }
void PitchCameraUp(int camera, float angle) { Turn(camera, 0, -angle); }
void PitchCameraDown(int camera, float angle) { Turn(camera, 0, angle); }
void RollCameraLeft(int camera, float angle) { Turn(camera, 2, angle); }
void RollCameraRight(int camera, float angle) { Turn(camera, 2, -angle); }

void ControlCameraUsingArrowKeys(int camera, float moveSpeed, float turnSpeed) {
    // Up and down together cancel: step is moveSpeed minus moveSpeed, which is 0.
    ChangeView(camera, [&](CameraRecord& r) {
        float step = 0.0f;
        if (UpKey()) step += moveSpeed;
        if (DownKey()) step -= moveSpeed;
        // The move uses the look vector as stored before this call's turn, so it follows the
        // previous heading.
        for (int i = 0; i < 3; ++i) r.position[i] += r.look[i] * step;
        // WrapDegrees keeps yaw in [0, 360). Example: 355 + 10 gives 365, which becomes 5.
        if (LeftKey()) r.angles[1] = WrapDegrees(r.angles[1] - turnSpeed);
        if (RightKey()) r.angles[1] = WrapDegrees(r.angles[1] + turnSpeed);
        // Pitch and roll are forced to 0, so the arrow keys always leave the camera level.
        r.angles[0] = 0.0f;
        r.angles[2] = 0.0f;
        r.freeFlight = 0;
    });
}

// Order 1 turns about x first, order 0 about z first. The rotation is rebuilt with the new order.
void SetCameraRotationXYZ(int camera) { ChangeView(camera, [](CameraRecord& r) { r.rotationOrder = 1; }); }
void SetCameraRotationZYX(int camera) { ChangeView(camera, [](CameraRecord& r) { r.rotationOrder = 0; }); }

//------------------------------------------------------------------------------
// Projection and view
//------------------------------------------------------------------------------
void SetCameraRange(int camera, float zNear, float zFar) {
    ChangeProjection(camera, [&](CameraRecord& r) {
        r.nearRange = zNear;
        r.farRange = zFar;
    });
}

void SetCameraFOV(int camera, float degrees) {
    ChangeProjection(camera, [&](CameraRecord& r) { r.fieldOfView = degrees; });
}

void SetCameraAspect(int camera, float aspect) {
    // The value is stored in both userAspect and aspect.
    ChangeProjection(camera, [&](CameraRecord& r) { r.userAspect = r.aspect = aspect; });
}

void SetCameraView(int camera, int left, int top, int right, int bottom) {
    CameraRecord* r = Checked(camera);
    if (!r) return;
    // Corners become origin plus size. Example: (10,20,110,220) gives {10,20,100,200,0.0,1.0}. The
    // last two values are always 0 and 1. No matrix is rebuilt.
    r->cameraView = {static_cast<uint32_t>(left), static_cast<uint32_t>(top), static_cast<uint32_t>(right - left),
                     static_cast<uint32_t>(bottom - top), 0.0f, 1.0f};
}

//------------------------------------------------------------------------------
// Backdrop and target
//------------------------------------------------------------------------------
void BackdropOn(int camera) { SetBackdrop(camera, 1); }
void BackdropOff(int camera) { SetBackdrop(camera, 0); }

void BackdropColour(int camera, uint32_t colour) {
    CameraRecord* r = Checked(camera);
    if (!r) return;
    r->backdropColour = colour;
    // For camera 0 the colour is also copied into the core's backdropColour.
    if (camera == 0 && S.core) S.core->backdropColour = colour;
}

void SetCameraToImage(int camera, int image, int width, int height, int type) {
    CameraRecord* r = Checked(camera);
    if (!r) return;
    // The image number is checked only after the camera, so a bad camera is reported first.
    if (image < 1 || image > kMaxNumber) {
        core::SetError(kErrorImageNumber);
        return;
    }
    RenderToImage(camera, *r, image, width, height, type);
}

//------------------------------------------------------------------------------
// Cameras and objects
//------------------------------------------------------------------------------
void PositionCameraAtObject(int camera, int object) {
    // The camera is checked before the object so that a bad camera is reported first.
    // PositionCamera checks it once more.
    if (!Checked(camera)) return;
    basic3d::ObjectPlacement o;
    // PlacementOf stores error 7801 when the object is missing or the object library is absent.
    if (!basic3d::PlacementOf(object, &o)) return;
    PositionCamera(camera, o.position[0], o.position[1], o.position[2]);
}

void RotateCameraAsObject(int camera, int object) {
    if (!Checked(camera)) return;
    basic3d::ObjectPlacement o;
    if (!basic3d::PlacementOf(object, &o)) return;
    RotateCamera(camera, o.angles[0], o.angles[1], o.angles[2]);
}

void PositionObjectAtCamera(int camera, int object) {
    const CameraRecord* r = Checked(camera);
    if (!r) return;
    basic3d::ObjectPlacement o;
    // PlacementOf is used only to confirm the object exists. The weak SetObjectPosition must also
    // be present before it is called.
    if (!basic3d::PlacementOf(object, &o) || !basic3d::SetObjectPosition) return;
    basic3d::SetObjectPosition(object, r->position[0], r->position[1], r->position[2]);
}

void RotateObjectAsCamera(int camera, int object) {
    const CameraRecord* r = Checked(camera);
    if (!r) return;
    basic3d::ObjectPlacement o;
    // The same guard as above, for the weak SetObjectAngles.
    if (!basic3d::PlacementOf(object, &o) || !basic3d::SetObjectAngles) return;
    basic3d::SetObjectAngles(object, r->angles[0], r->angles[1], r->angles[2]);
}

void SetCameraToObjectOrientation(int camera, int object) {
    CameraRecord* r = Checked(camera);
    if (!r) return;
    basic3d::ObjectPlacement o;
    if (!basic3d::PlacementOf(object, &o)) return;
    for (int i = 0; i < 3; ++i) {
        r->angles[i] = o.angles[i];
        r->look[i] = o.look[i];
        r->up[i] = o.up[i];
        r->right[i] = o.right[i];
    }
    // An object's free-flight matrix turns the object; the camera's turns
    // the world the other way.
    maths::Matrix inverse;
    float determinant = 0.0f;
    // A matrix with no inverse falls back to identity, so the camera gets no free-flight turn.
    if (!maths::Inverse(ToMaths(o.freeFlight), inverse, determinant)) inverse = maths::Identity();
    r->freeFlightMatrix = ToDevice(inverse);
    r->freeFlight = o.freeFlightOn;
    // The object's order 0 turns about x first, as the camera's order 1 does.
    r->rotationOrder = o.rotationOrder == 0 ? 1 : 0;
    // The rebuild runs once, after angles, axes, matrix, flag and order are all set.
    UpdateView(camera, *r);
}

//------------------------------------------------------------------------------
// Reading back
//------------------------------------------------------------------------------
namespace {
float Read(int camera, float (CameraRecord::*field)[3], int i) {
    const CameraRecord* r = Checked(camera);
    // When the camera check fails, 0.0 is returned and the error stored by Checked stands.
    return r ? (r->*field)[i] : 0.0f;
}
}  // namespace

float CameraPositionX(int camera) { return Read(camera, &CameraRecord::position, 0); }
float CameraPositionY(int camera) { return Read(camera, &CameraRecord::position, 1); }
float CameraPositionZ(int camera) { return Read(camera, &CameraRecord::position, 2); }
float CameraAngleX(int camera) { return Read(camera, &CameraRecord::angles, 0); }
float CameraAngleY(int camera) { return Read(camera, &CameraRecord::angles, 1); }
float CameraAngleZ(int camera) { return Read(camera, &CameraRecord::angles, 2); }

//------------------------------------------------------------------------------
// The automatic camera and the unsupported entries
//------------------------------------------------------------------------------
void AutoCamOn() { S.autoCamera = true; }
// Only the flag in S changes here.
void AutoCamOff() { S.autoCamera = false; }

void UnsupportedCameraCommand() { core::SetError(kErrorUnsupported); }
// The int argument is ignored. Both forms store the same unsupported-command error.
void UnsupportedCameraCommand(int) { core::SetError(kErrorUnsupported); }

}  // namespace orvel
