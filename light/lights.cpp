// Orvel lights — the light list, the three kinds of light, ambient light,
// fog, the light commands and the library's entry points.
//
// Every command that changes a light sends the whole record to the device's
// light slot of the same number at once (except the few that only store a
// value for the next send); the device keeps lights between frames, so the
// library has no per-frame work. Ambient light and fog are render states.

#include <algorithm>
#include <bit>
#include <cmath>

#include "common/numbered_list.hpp"
#include "common/object_placement.hpp"
#include "display/display.hpp"
#include "light/light.hpp"
#include "maths/formulas.hpp"

#include <orvel/light.hpp>

namespace orvel::light {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr float kDegreesToRadians = 0.01745329238474369f;

// Codes passed to core::SetError. A command that fails one of the checks sets its code and returns
// without touching the record or the device.
enum Error : uint32_t {
    kErrorNumber = 7301,     // light number negative or above 22,000,000
    kErrorExists = 7302,     // MakeLight of a light that exists
    kErrorMissing = 7303,    // light does not exist
    kErrorLightZero = 7305,  // light 0 cannot be made or deleted
};

// The values kept in LightRecord::kind and returned by LightType. The Make routines set them, so a
// light's kind changes whenever a Set...Light command rebuilds it.
enum Kind : int32_t { kDirectional = 1, kPoint = 2, kSpot = 3 };

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
// The library-wide values, as the library starts with them.
struct SceneValues {
    // A percentage applied to each ambient channel. Values above 100 or below 0 are stored as
    // given and only clamped per channel in AmbientShare; the default 25 of 255 gives 63 per
    // channel.
    int32_t ambientPercent = 25;            // share of the ambient colour that lights the scene
    int32_t ambientRed = 255, ambientGreen = 255, ambientBlue = 255;
    // The cached value that AmbientColour() returns. It is 0 until SetAmbient first runs, which
    // Constructor's SendAll does.
    uint32_t ambientColour = 0;             // the render state last set from them
    // The fog channels are kept as ints and packed by StoredFogColour with no alpha byte. Unlike
    // the ambient colour, they carry no percentage.
    int32_t fogRed = 0, fogGreen = 0, fogBlue = 0;
    // The object library's start-up sets fog to 0 to 50,000; these start
    // the same so that FogOn keeps that range.
    float fogStart = 0.0f, fogEnd = 50000.0f;
    // Mirrored into CoreData::fogAvailable by PassCoreData, FogOn and FogOff.
    bool fogOn = false;
};

// Everything lives in the single instance S. The device is null before Constructor and between
// RefreshD3D(0) and RefreshD3D(1); every device call checks it, so commands still update the
// records and SendAll replays them later.
struct LightState {
    CoreData* core = nullptr;               // the core data record
    ErrorRecord* errors = nullptr;          // the runtime error record
    gfx::Device* device = nullptr;          // the display device
    // The list owns its records: Create allocates each with new, and DeleteLight and FreeLights
    // delete them.
    NumberedList<LightRecord> lights;       // number -> record, in creation order
    SceneValues values;
};

LightState S;

namespace {

//------------------------------------------------------------------------------
// Internal routines
//------------------------------------------------------------------------------
bool CheckNumber(int light) {
    // The range 0 to kMaxNumber is inclusive. For example -1 and 22000001 fail with kErrorNumber,
    // while 0 and 22000000 pass.
    if (light < 0 || light > kMaxNumber) {
        core::SetError(kErrorNumber);
        return false;
    }
    return true;
}

LightRecord* Checked(int light) {
    // Returns null either for a bad number (kErrorNumber) or for a missing light (kErrorMissing).
    // Callers only return on null, because the error is already set.
    if (!CheckNumber(light)) return nullptr;
    LightRecord* r = S.lights.Find(light);
    if (!r) core::SetError(kErrorMissing);
    return r;
}

// Without a device this does nothing. The change stays in the record, and SendAll pushes it after
// RefreshD3D(1).
void Send(int light, const LightRecord& r) {
    if (S.device) S.device->SetLight(static_cast<uint32_t>(light), r.light);
}

// Only the device's enable flag changes here. Callers keep LightRecord::visible in step so that
// SendAll restores the same state.
void Enable(int light, bool on) {
    if (S.device) S.device->LightEnable(static_cast<uint32_t>(light), on);
}

// Point and spot lights fade to a ninth at a third of their range.
void SetRangeValues(gfx::Light& l, float range) {
    // attenuation1 is not touched, so a value from SetLightAttenuation1 survives SetLightRange.
    // MakePoint and MakeSpot clear it by rebuilding the light. With range 1000, third is 333.33
    // and attenuation2 is about 0.000009, so attenuation2·d² reaches 1 at d = 333.33 and 9 at d =
    // 1000.
    l.range = range;
    l.attenuation0 = 1.0f;
    const float third = range / 3.0f;
    l.attenuation2 = 1.0f / (third * third);
}

// Rebuilding the whole gfx::Light drops any colour, ambient, falloff or attenuation set earlier.
// Only r.range and r.visible carry over.
void MakePoint(LightRecord& r, float x, float y, float z) {
    r.kind = kPoint;
    r.light = gfx::Light{};
    r.light.type = gfx::LIGHT_POINT;
    r.light.diffuse = {1, 1, 1, 0};
    r.light.specular = {1, 1, 1, 1};
    r.light.position = {x, y, z};
    SetRangeValues(r.light, r.range);
}

void MakeSpot(LightRecord& r, float inner, float outer) {
    r.kind = kSpot;
    r.light = gfx::Light{};
    r.light.type = gfx::LIGHT_SPOT;
    r.light.diffuse = {1, 1, 1, 0};
    r.light.specular = {1, 1, 1, 1};
    r.light.direction = {0, -1, 0};
    r.light.falloff = 1.0f;
    SetRangeValues(r.light, r.range);
    r.light.attenuation2 = 0.0f;
    r.light.theta = inner * kDegreesToRadians;
    r.light.phi = outer * kDegreesToRadians;
}

// The device range is fixed at 5000 rather than r.range, which stays stored for a later point or
// spot light. Specular is left at its default, unlike the other two kinds.
void MakeDirectional(LightRecord& r, float dx, float dy, float dz) {
    r.kind = kDirectional;
    r.light = gfx::Light{};
    r.light.type = gfx::LIGHT_DIRECTIONAL;
    r.light.diffuse = {1, 1, 1, 0};
    r.light.direction = {dx, dy, dz};
    r.light.range = 5000.0f;
    r.light.attenuation0 = 1.0f;
}

// (0, 0, 1) turned by x, then y, then z.
gfx::Vector3 DirectionFromAngles(float ax, float ay, float az) {
    // With row vectors, X·Y·Z applies the x turn first. For example (0, 90, 0) sends (0, 0, 1) to
    // about (1, 0, 0), and (90, 0, 0) sends it to about (0, -1, 0). The divide by w in
    // TransformCoord is by 1, because rotation matrices keep an identity fourth column.
    const maths::Matrix m = maths::Multiply(maths::Multiply(maths::RotationX(ax * kDegreesToRadians),
                                                            maths::RotationY(ay * kDegreesToRadians)),
                                            maths::RotationZ(az * kDegreesToRadians));
    const maths::Vec<3> d = maths::TransformCoord(maths::Vec<3>{0, 0, 1}, m);
    return {d[0], d[1], d[2]};
}

// A new record: light 0 is the directional light of the scene, every other
// light a point light at the origin.
void Create(int light) {
    // LightRecord starts with visible 1, so Send and Enable together make a new light shine at
    // once. Light 0's direction is stored as given and is not normalised.
    auto* r = new LightRecord{};
    S.lights.Add(light, r);
    if (light == 0) MakeDirectional(*r, 0.1f, -0.7f, 0.2f);
    else MakePoint(*r, 0, 0, 0);
    Send(light, *r);
    Enable(light, true);
}

// Each byte's share, truncated; a share above 100 percent stops at full
// rather than spilling into the next byte.
uint32_t AmbientShare(int32_t value, int32_t percent) {
    // Multiplying in 64 bits keeps a large percent from overflowing. For example 255·25/100 is
    // truncated to 63, a percent of 200 gives 510 and is clamped to 255, and a negative percent
    // clamps to 0.
    const int64_t share = static_cast<int64_t>(value) * percent / 100;
    return static_cast<uint32_t>(std::clamp<int64_t>(share, 0, 255));
}

void SetAmbient() {
    const int32_t p = S.values.ambientPercent;
    const uint32_t red = AmbientShare(S.values.ambientRed, p);
    const uint32_t green = AmbientShare(S.values.ambientGreen, p);
    const uint32_t blue = AmbientShare(S.values.ambientBlue, p);
    // Alpha is forced to 0xFF and the channels are packed as 0xAARRGGBB; the defaults of 63 each
    // give 0xFF3F3F3F.
    S.values.ambientColour = 0xFF000000u + red * 65536u + green * 256u + blue;
    if (S.device) S.device->SetRenderState(gfx::RS_AMBIENT, S.values.ambientColour);
}

void SetFogState(uint32_t state, uint32_t value) {
    if (S.device) S.device->SetRenderState(state, value);
}

// The top byte stays 0, so the fog colour carries no alpha, unlike the ambient colour.
uint32_t StoredFogColour() {
    return static_cast<uint32_t>(S.values.fogRed) * 65536u + static_cast<uint32_t>(S.values.fogGreen) * 256u +
           static_cast<uint32_t>(S.values.fogBlue);
}

void SetFogRangeStates() {
    // The render states take the float's bit pattern in a uint32, so 50000.0f is sent as its
    // IEEE-754 bits, not as the integer 50000.
    SetFogState(gfx::RS_FOGSTART, std::bit_cast<uint32_t>(S.values.fogStart));
    SetFogState(gfx::RS_FOGEND, std::bit_cast<uint32_t>(S.values.fogEnd));
}

// Everything the device holds of this library, sent again.
void SendAll() {
    // Runs after Constructor and after RefreshD3D(1), so a new device receives every light, its
    // enable flag, the ambient colour and the fog states. The fog colour replayed is the stored
    // one, so a colour sent only through FogColourValue is replaced.
    S.lights.ForEach([](int32_t number, LightRecord* r) {
        Send(number, *r);
        Enable(number, r->visible != 0);
    });
    SetAmbient();
    SetFogState(gfx::RS_FOGENABLE, S.values.fogOn ? 1 : 0);
    SetFogState(gfx::RS_FOGCOLOR, StoredFogColour());
    SetFogState(gfx::RS_FOGVERTEXMODE, gfx::FOG_LINEAR);
    SetFogRangeStates();
}

// The change runs only when Checked finds the light, and the whole record is then sent. The enable
// flag is not touched, so a hidden light stays hidden.
template <typename Change>
void ChangeAndSend(int light, Change change) {
    LightRecord* r = Checked(light);
    if (!r) return;
    change(*r);
    Send(light, *r);
}

// The device is not told. The value reaches it on the light's next ChangeAndSend command, on
// UpdateLight or on SendAll.
template <typename Change>
void ChangeOnly(int light, Change change) {
    if (LightRecord* r = Checked(light)) change(*r);
}


}  // namespace

//------------------------------------------------------------------------------
// Services for other libraries
//------------------------------------------------------------------------------
const LightRecord* FindLight(int light) { return S.lights.Find(light); }
// Returns the cached colour, which is 0 before Constructor.
uint32_t AmbientColour() { return S.values.ambientColour; }

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
namespace {
// Records are deleted before Clear so the list holds no freed pointers. The device slots are not
// disabled here.
void FreeLights() {
    S.lights.ForEach([](int32_t, LightRecord* r) { delete r; });
    S.lights.Clear();
}
}  // namespace

// FreeLights first lets a repeated start reuse the list without leaking. Light 0 is then recreated
// as the scene's directional light, and SendAll pushes the default ambient and fog values.
bool Constructor() {
    FreeLights();
    S.values = SceneValues{};
    S.device = display::GetDevice();
    Create(0);
    SendAll();
    return true;
}

// The device is not told to disable its lights. Only the library's own records and pointers are
// dropped.
void Destructor() {
    FreeLights();
    S.device = nullptr;
    S.core = nullptr;
}

void SetErrorHandler(ErrorRecord* record) { S.errors = record; }

// record is dereferenced without a check, so callers must pass a valid CoreData.
void PassCoreData(CoreData* record) {
    S.core = record;
    record->fogAvailable = S.values.fogOn ? 1 : 0;
}

// Mode 0 drops the device so later calls skip it, and mode 1 fetches the new device and replays
// everything. Any other mode is ignored.
void RefreshD3D(int mode) {
    if (mode == 0) {
        S.device = nullptr;
    } else if (mode == 1) {
        S.device = display::GetDevice();
        SendAll();
    }
}

// The table order is constructor, destructor, error handler, core data, a null fifth slot, then
// refresh.
extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, &RefreshD3D,
};

}  // namespace orvel::light

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

using namespace light;

void MakeLight(int light) {
    // Light 0 is checked first, so MakeLight(0) reports kErrorLightZero rather than kErrorExists.
    if (light == 0) {
        core::SetError(kErrorLightZero);
        return;
    }
    if (!CheckNumber(light)) return;
    if (S.lights.Find(light)) {
        core::SetError(kErrorExists);
        return;
    }
    Create(light);
}

// Light 0 is refused before the lookup.
void DeleteLight(int light) {
    if (light == 0) {
        core::SetError(kErrorLightZero);
        return;
    }
    if (!Checked(light)) return;
    // The slot is disabled before the record is freed. The device keeps the slot's old data but
    // stops using it.
    Enable(light, false);
    delete S.lights.Remove(light);
}

int LightExist(int light) {
    // Only a bad number sets an error. A valid number with no light returns 0 quietly.
    if (!CheckNumber(light)) return 0;
    return S.lights.Find(light) ? 1 : 0;
}

//------------------------------------------------------------------------------
// Kinds
//------------------------------------------------------------------------------
void SetPointLight(int light, float x, float y, float z) {
    ChangeAndSend(light, [&](LightRecord& r) { MakePoint(r, x, y, z); });
}

void SetSpotLight(int light, float innerAngle, float outerAngle) {
    ChangeAndSend(light, [&](LightRecord& r) { MakeSpot(r, innerAngle, outerAngle); });
}

void SetDirectionalLight(int light, float dx, float dy, float dz) {
    ChangeAndSend(light, [&](LightRecord& r) { MakeDirectional(r, dx, dy, dz); });
}

void SetLightRange(int light, float range) {
    // This works on any kind. On a directional light it replaces the fixed 5000 range, and on a
    // spot light it brings back the attenuation2 that MakeSpot zeroed.
    ChangeAndSend(light, [&](LightRecord& r) {
        r.range = range;
        SetRangeValues(r.light, range);
    });
}

//------------------------------------------------------------------------------
// Values stored for the next send
//------------------------------------------------------------------------------
void SetLightSpecular(int light, float r, float g, float b, float a) {
    // This and the following setters only store their value. Call UpdateLight, or any command that
    // sends the light, to make the device use it.
    ChangeOnly(light, [&](LightRecord& x) { x.light.specular = {r, g, b, a}; });
}

void SetLightAmbient(int light, float r, float g, float b, float a) {
    ChangeOnly(light, [&](LightRecord& x) { x.light.ambient = {r, g, b, a}; });
}

void SetLightFalloff(int light, float value) { ChangeOnly(light, [&](LightRecord& r) { r.light.falloff = value; }); }
void SetLightAttenuation0(int light, float value) {
    ChangeOnly(light, [&](LightRecord& r) { r.light.attenuation0 = value; });
}
void SetLightAttenuation1(int light, float value) {
    ChangeOnly(light, [&](LightRecord& r) { r.light.attenuation1 = value; });
}
void SetLightAttenuation2(int light, float value) {
    ChangeOnly(light, [&](LightRecord& r) { r.light.attenuation2 = value; });
}

// The empty change sends the record as it stands. This flushes values stored by the ChangeOnly
// setters and reports a missing light.
void UpdateLight(int light) { ChangeAndSend(light, [](LightRecord&) {}); }

//------------------------------------------------------------------------------
// Colour, place and direction
//------------------------------------------------------------------------------
void ColorLight(int light, uint32_t colour) {
    // Bits 16–23 give red, bits 8–15 green and bits 0–7 blue, and the top byte is ignored. For
    // example 0x00FF8000 gives about (1, 0.502, 0). Diffuse alpha is left as it was.
    ChangeAndSend(light, [&](LightRecord& r) {
        r.light.diffuse.r = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
        r.light.diffuse.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
        r.light.diffuse.b = static_cast<float>(colour & 0xFF) / 255.0f;
    });
}

// Channels are not clamped: 510 gives 2.0.
void ColorLightRGB(int light, int red, int green, int blue) {
    ChangeAndSend(light, [&](LightRecord& r) {
        r.light.diffuse.r = static_cast<float>(red) / 255.0f;
        r.light.diffuse.g = static_cast<float>(green) / 255.0f;
        r.light.diffuse.b = static_cast<float>(blue) / 255.0f;
    });
}

void PositionLight(int light, float x, float y, float z) {
    // The position is set on any kind, though a directional light carries no position of its own.
    ChangeAndSend(light, [&](LightRecord& r) { r.light.position = {x, y, z}; });
}

void RotateLight(int light, float ax, float ay, float az) {
    // The angles are absolute: the direction is rebuilt from (0, 0, 1), not added to the current
    // one.
    ChangeAndSend(light, [&](LightRecord& r) { r.light.direction = DirectionFromAngles(ax, ay, az); });
}

void PointLight(int light, float x, float y, float z) {
    // The direction is the unit vector from the light's current position to the target, so call
    // PositionLight first when both change.
    ChangeAndSend(light, [&](LightRecord& r) {
        const gfx::Vector3& p = r.light.position;
        const maths::Vec<3> d = maths::Normalize<3>({x - p.x, y - p.y, z - p.z});
        r.light.direction = {d[0], d[1], d[2]};
    });
}

void HideLight(int light) {
    // visible is stored as well as sent, so SendAll keeps the light hidden after a device change.
    ChangeOnly(light, [&](LightRecord& r) {
        r.visible = 0;
        Enable(light, false);
    });
}

void ShowLight(int light) {
    // visible is stored as well as sent, so SendAll keeps the light shown after a device change.
    ChangeOnly(light, [&](LightRecord& r) {
        r.visible = 1;
        Enable(light, true);
    });
}

//------------------------------------------------------------------------------
// Lights and objects
//------------------------------------------------------------------------------
void PositionLightAtObject(int light, int object) {
    // The light is checked first, so a missing light is reported before the object is looked up.
    // When PlacementOf returns false, nothing changes and no further error is set here.
    if (!Checked(light)) return;
    basic3d::ObjectPlacement o;
    if (basic3d::PlacementOf(object, &o)) PositionLight(light, o.position[0], o.position[1], o.position[2]);
}

void RotateLightAsObject(int light, int object) {
    // The object's angles go to RotateLight, which applies them to (0, 0, 1) in x, y, z order.
    if (!Checked(light)) return;
    basic3d::ObjectPlacement o;
    if (basic3d::PlacementOf(object, &o)) RotateLight(light, o.angles[0], o.angles[1], o.angles[2]);
}

void PositionObjectAtLight(int light, int object) {
    const LightRecord* r = Checked(light);
    if (!r) return;
    basic3d::ObjectPlacement o;
    // The setter is checked before the call, because the object library may leave it unset.
    if (!basic3d::PlacementOf(object, &o) || !basic3d::SetObjectPosition) return;
    basic3d::SetObjectPosition(object, r->light.position.x, r->light.position.y, r->light.position.z);
}

// The object is turned to the light's direction: yaw about y, then pitch
// about x, as a direction made by RotateLight with no roll.
void RotateObjectAsLight(int light, int object) {
    const LightRecord* r = Checked(light);
    if (!r) return;
    basic3d::ObjectPlacement o;
    if (!basic3d::PlacementOf(object, &o) || !basic3d::SetObjectAngles) return;
    const gfx::Vector3& d = r->light.direction;
    const float toDegrees = 57.2958f;
    // For example a direction of (1, 0, 0) gives yaw 90 and pitch 0, and DirectionFromAngles(0,
    // 90, 0) turns back into (1, 0, 0). A direction of (0, -1, 0) gives pitch 90, which
    // DirectionFromAngles(90, 0, 0) turns back into (0, -1, 0).
    const float yaw = std::atan2(d.x, d.z) * toDegrees;
    const float pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * toDegrees;
    basic3d::SetObjectAngles(object, pitch, yaw, 0.0f);
}

//------------------------------------------------------------------------------
// Normals, ambient light and fog
//------------------------------------------------------------------------------
void SetNormalizationOn() {
    // This render state is not stored, so SendAll does not replay it after a device change.
    if (S.device) S.device->SetRenderState(gfx::RS_NORMALIZENORMALS, 1);
}
void SetNormalizationOff() {
    if (S.device) S.device->SetRenderState(gfx::RS_NORMALIZENORMALS, 0);
}

void SetAmbientLight(int percent) {
    // The percent is stored as given; AmbientShare clamps each channel.
    S.values.ambientPercent = percent;
    SetAmbient();
}

void ColorAmbientLight(uint32_t colour) {
    // The top byte of the colour is ignored.
    S.values.ambientRed = static_cast<int32_t>((colour >> 16) & 0xFF);
    S.values.ambientGreen = static_cast<int32_t>((colour >> 8) & 0xFF);
    S.values.ambientBlue = static_cast<int32_t>(colour & 0xFF);
    SetAmbient();
}

void FogOn() {
    // Every fog state is sent, not just the enable flag, so changes made while fog was off take
    // effect. Linear vertex fog uses the stored start and end.
    S.values.fogOn = true;
    if (S.core) S.core->fogAvailable = 1;
    SetFogState(gfx::RS_FOGENABLE, 1);
    SetFogState(gfx::RS_FOGCOLOR, StoredFogColour());
    SetFogState(gfx::RS_FOGVERTEXMODE, gfx::FOG_LINEAR);
    SetFogRangeStates();
}

void FogOff() {
    // The colour and range stay in the stored values, so a later FogOn restores them.
    S.values.fogOn = false;
    if (S.core) S.core->fogAvailable = 0;
    SetFogState(gfx::RS_FOGENABLE, 0);
}

void FogColour(int red, int green, int blue) {
    // The channels are stored, so FogOn and SendAll replay this colour.
    S.values.fogRed = red;
    S.values.fogGreen = green;
    S.values.fogBlue = blue;
    SetFogState(gfx::RS_FOGCOLOR, StoredFogColour());
}

// The colour is sent without being stored, so a later FogOn, FogColour or SendAll replaces it with
// the stored colour.
void FogColourValue(uint32_t colour) { SetFogState(gfx::RS_FOGCOLOR, colour); }

void FogDistance(float end) {
    // Only the end changes; the stored start is kept.
    S.values.fogEnd = end;
    SetFogRangeStates();
}

void FogRange(float start, float end) {
    S.values.fogStart = start;
    S.values.fogEnd = end;
    SetFogRangeStates();
}

//------------------------------------------------------------------------------
// Reading back
//------------------------------------------------------------------------------
namespace {
// On a bad or missing light the error is already set and the value-initialised result is returned,
// so for example LightType gives 0 and the position readers give 0.0f.
template <typename Field>
auto Read(int light, Field field) -> decltype(field(std::declval<const LightRecord&>())) {
    const LightRecord* r = Checked(light);
    return r ? field(*r) : decltype(field(*r)){};
}
}  // namespace

int LightType(int light) { return Read(light, [](const LightRecord& r) { return r.kind; }); }
float LightPositionX(int light) { return Read(light, [](const LightRecord& r) { return r.light.position.x; }); }
float LightPositionY(int light) { return Read(light, [](const LightRecord& r) { return r.light.position.y; }); }
float LightPositionZ(int light) { return Read(light, [](const LightRecord& r) { return r.light.position.z; }); }
float LightDirectionX(int light) { return Read(light, [](const LightRecord& r) { return r.light.direction.x; }); }
float LightDirectionY(int light) { return Read(light, [](const LightRecord& r) { return r.light.direction.y; }); }
float LightDirectionZ(int light) { return Read(light, [](const LightRecord& r) { return r.light.direction.z; }); }
int LightVisible(int light) { return Read(light, [](const LightRecord& r) { return static_cast<int>(r.visible); }); }
// Returns the user's range r.range, not the device range: a directional light reports its stored
// range, not 5000.
float LightRange(int light) { return Read(light, [](const LightRecord& r) { return r.range; }); }

}  // namespace orvel
