// Orvel — lights: the scene's lights, ambient light and fog.
//
// Light numbers run from 0 to 22,000,000; light 0 always exists: a white
// directional light shining down along (0.1, -0.7, 0.2). A new light is a
// white point light at the origin with range 1000. Each change reaches the
// screen at once, except the specular, ambient, falloff and attenuation
// values, which go with the light's next change (or UpdateLight). Angles
// are degrees. Runtime errors:
//   7301 light number negative or above 22,000,000
//   7302 the light exists already        7303 the light does not exist
//   7305 light 0 cannot be made or deleted
//   7801 the object does not exist
#pragma once

#include <cstdint>

namespace orvel {

//------------------------------------------------------------------------------
// Making
//------------------------------------------------------------------------------
void MakeLight(int light);
void DeleteLight(int light);
// 1 when the light exists.
int LightExist(int light);

//------------------------------------------------------------------------------
// Kinds (each sets the light up afresh: white, with the stored range)
//------------------------------------------------------------------------------
void SetPointLight(int light, float x, float y, float z);
// A cone pointing down, bright inside the inner angle, fading to the outer.
void SetSpotLight(int light, float innerAngle, float outerAngle);
void SetDirectionalLight(int light, float dx, float dy, float dz);
// Point and spot lights reach as far as range and fade to a ninth of their
// strength at a third of it.
void SetLightRange(int light, float range);

//------------------------------------------------------------------------------
// Values that go with the next change of the light
//------------------------------------------------------------------------------
void SetLightSpecular(int light, float r, float g, float b, float a);
void SetLightAmbient(int light, float r, float g, float b, float a);
void SetLightFalloff(int light, float value);
void SetLightAttenuation0(int light, float value);
void SetLightAttenuation1(int light, float value);
void SetLightAttenuation2(int light, float value);
// Send the light as it is now.
void UpdateLight(int light);

//------------------------------------------------------------------------------
// Colour, place and direction
//------------------------------------------------------------------------------
void ColorLight(int light, uint32_t colour);
void ColorLightRGB(int light, int red, int green, int blue);
void PositionLight(int light, float x, float y, float z);
// The direction (0, 0, 1) turned about x, then y, then z.
void RotateLight(int light, float ax, float ay, float az);
// Shine towards a point.
void PointLight(int light, float x, float y, float z);
void HideLight(int light);
void ShowLight(int light);

//------------------------------------------------------------------------------
// Lights and objects
//------------------------------------------------------------------------------
void PositionLightAtObject(int light, int object);
void RotateLightAsObject(int light, int object);
void PositionObjectAtLight(int light, int object);
void RotateObjectAsLight(int light, int object);

//------------------------------------------------------------------------------
// Normals, ambient light and fog
//------------------------------------------------------------------------------
// Normals made unit length after transforming (for scaled objects).
void SetNormalizationOn();
void SetNormalizationOff();
// The share (percent) of the ambient colour that lights every surface: 25
// of white at start.
void SetAmbientLight(int percent);
void ColorAmbientLight(uint32_t colour);
// Linear fog from the fog start to the fog end (0 to 50,000 at start).
void FogOn();
void FogOff();
void FogColour(int red, int green, int blue);
// The fog colour as a colour value, used as given and not kept for FogOn.
void FogColourValue(uint32_t colour);
// Where the fog is full.
void FogDistance(float end);
void FogRange(float start, float end);

//------------------------------------------------------------------------------
// Reading back
//------------------------------------------------------------------------------
// 1 directional, 2 point, 3 spot.
int LightType(int light);
float LightPositionX(int light);
float LightPositionY(int light);
float LightPositionZ(int light);
float LightDirectionX(int light);
float LightDirectionY(int light);
float LightDirectionZ(int light);
int LightVisible(int light);
float LightRange(int light);

}  // namespace orvel
