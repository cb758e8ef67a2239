// Orvel — cameras: the views through which the 3D scene is drawn.
//
// Camera numbers run from 0 to 22,000,000; camera 0 always exists and draws
// onto the screen. Every frame draws the scene once per camera, in the order
// the cameras were made (camera 0 first). Angles are degrees; a camera turns
// about x, then y, then z unless set to z, y, x. Runtime errors:
//   7201 camera number negative or above 22,000,000
//   7202 the camera exists already        7203 the camera does not exist
//   7205 camera 0 cannot be made or deleted
//   501 image number outside 1 to 22,000,000
//   7801 the object does not exist        116 a command this engine does not offer
#pragma once

#include <cstdint>

namespace orvel {

//------------------------------------------------------------------------------
// Making and choosing
//------------------------------------------------------------------------------
// A new camera: at the origin looking along z, field of view 61.96 degrees,
// range 1 to 3000, backdrop on in green (0xFF008000). Camera 0's backdrop
// starts off, in navy (0xFF000080), until the first 3D object appears.
void MakeCamera(int camera);
void DeleteCamera(int camera);
// The camera that commands without a camera number act on (and that the
// automatic camera moves).
void SetCurrentCamera(int camera);
// 1 when the camera exists.
int CameraExist(int camera);

//------------------------------------------------------------------------------
// Placing and turning
//------------------------------------------------------------------------------
void PositionCamera(int camera, float x, float y, float z);
void RotateCamera(int camera, float ax, float ay, float az);
void XRotateCamera(int camera, float angle);
void YRotateCamera(int camera, float angle);
void ZRotateCamera(int camera, float angle);
// Turn to look at a point.
void PointCamera(int camera, float x, float y, float z);
// Move along the camera's own axes.
void MoveCamera(int camera, float distance);
void MoveCameraUp(int camera, float distance);
void MoveCameraDown(int camera, float distance);
void MoveCameraLeft(int camera, float distance);
void MoveCameraRight(int camera, float distance);
// Free flight: turn about the camera's own axes, from where it points now.
void TurnCameraLeft(int camera, float angle);
void TurnCameraRight(int camera, float angle);
void PitchCameraUp(int camera, float angle);
void PitchCameraDown(int camera, float angle);
void RollCameraLeft(int camera, float angle);
void RollCameraRight(int camera, float angle);
// Up and down arrows move along the view, left and right turn; the camera
// is levelled.
void ControlCameraUsingArrowKeys(int camera, float moveSpeed, float turnSpeed);
void SetCameraRotationXYZ(int camera);
void SetCameraRotationZYX(int camera);

//------------------------------------------------------------------------------
// Projection and view
//------------------------------------------------------------------------------
void SetCameraRange(int camera, float zNear, float zFar);
void SetCameraFOV(int camera, float degrees);
// Width over height; 0 goes back to the camera view's own.
void SetCameraAspect(int camera, float aspect);
// The rectangle of the target the camera draws into.
void SetCameraView(int camera, int left, int top, int right, int bottom);

//------------------------------------------------------------------------------
// Backdrop and target
//------------------------------------------------------------------------------
// With the backdrop on, the camera's view is cleared to its colour first.
void BackdropOn(int camera);
void BackdropOff(int camera);
void BackdropColour(int camera, uint32_t colour);
// Draw the camera into an image of width x height (made anew) from now on.
// type 1: the camera draws into a texture of its own and its picture is
// copied into the image (A8R8G8B8) after each frame; type 2: into the image
// itself, in A8R8G8B8; other types: into the image, in the screen's format.
// A camera that draws into an image already keeps it.
void SetCameraToImage(int camera, int image, int width, int height, int type);

//------------------------------------------------------------------------------
// Cameras and objects
//------------------------------------------------------------------------------
void PositionCameraAtObject(int camera, int object);
void RotateCameraAsObject(int camera, int object);
void PositionObjectAtCamera(int camera, int object);
void RotateObjectAsCamera(int camera, int object);
// The object's axes, angles, free-flight turn and rotation order.
void SetCameraToObjectOrientation(int camera, int object);

//------------------------------------------------------------------------------
// Reading back
//------------------------------------------------------------------------------
float CameraPositionX(int camera);
float CameraPositionY(int camera);
float CameraPositionZ(int camera);
float CameraAngleX(int camera);
float CameraAngleY(int camera);
float CameraAngleZ(int camera);

//------------------------------------------------------------------------------
// The automatic camera
//------------------------------------------------------------------------------
// While on (the default), each new 3D object moves the current camera to
// look at it.
void AutoCamOn();
void AutoCamOff();

// Commands this engine does not offer: runtime error 116.
void UnsupportedCameraCommand();
void UnsupportedCameraCommand(int);

}  // namespace orvel
