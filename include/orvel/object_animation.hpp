// Orvel — playing the keyframe animation of 3D objects.
//
// An object loaded with an animation set plays it frame by frame: each
// screen update moves it on by its speed (100 percent: one animation frame
// per update) and poses its limbs and skinned meshes before the cameras
// draw. Frames count from 0 to TotalObjectFrames. Each object has its own
// playback, also when clones share the key data. Runtime errors as for
// every object command (7006 number out of range, 7008 no such object;
// 105 and 7018 for AppendObject's file).
#pragma once

#include <orvel/string_arg.hpp>

namespace orvel {

// Play once from the start frame (0 when omitted) to the end frame (the
// last when omitted), then stop there.
void PlayObject(int object);
void PlayObject(int object, float startFrame);
void PlayObject(int object, float startFrame, float endFrame);
// Play over and over from the start frame to the end frame.
void LoopObject(int object);
void LoopObject(int object, float startFrame);
void LoopObject(int object, float startFrame, float endFrame);
// Stop at the current frame.
void StopObject(int object);
// Pose the object at a frame at once; playing goes on from there.
void SetObjectFrame(int object, float frame);
// Frames per screen update in percent (100: one; negative plays backwards).
void SetObjectSpeed(int object, float percent);
// How far each update moves the pose towards the one of the current frame:
// 100 (the default) all the way, lower values blend into changes of frame
// and range smoothly.
void SetObjectInterpolation(int object, float percent);
float ObjectFrame(int object);
float ObjectSpeed(int object);
int ObjectPlaying(int object);
int ObjectLooping(int object);
// Add the animation of another object file to the object's, starting at a
// frame (-1: after the object's last frame); keys from there on are
// replaced.
void AppendObject(StringArg file, int object, int startFrame = -1);

}  // namespace orvel
