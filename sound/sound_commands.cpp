// Orvel sounds — playing, looping, pausing and stopping sounds, their pan,
// speed and volume, the 3D positions of sounds and the listener, and the
// queries.
//
// Pan, speed and volume act on a sound's first buffer. 3D settings go to the
// device deferred; Update commits them every second frame. Positions in
// commands are in hundredths of the device's units.

#include <array>
#include <cmath>

#include "sound/sound_internal.hpp"

#include <orvel/sound.hpp>

namespace orvel::sound {
namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
audio::Buffer* FirstBuffer(const SoundEntry* e) { return e && e->buffers ? e->buffers->Get(0) : nullptr; }

// The sound of a command, after the device check, the range and existence.
SoundEntry* CommandEntry(int number) { return Ready() ? CheckedEntry(number) : nullptr; }

// Converts between command units and device units; the two functions are inverses, so a position
// stored with ToDevice comes back through ToCommand as the value that was passed in.
float ToDevice(float commandUnits) { return static_cast<float>(commandUnits / kCommandUnits); }
float ToCommand(float deviceUnits) { return static_cast<float>(deviceUnits * kCommandUnits); }

// The flags are set before the buffer check, so a sound without buffers still reports playing and
// looping. Update uses loopStart and loopEnd to move the cursor back to loopStart whenever it
// leaves that window; kNotSet as the start turns that window off.
void StartLoop(SoundEntry* e, uint32_t start, uint32_t end, uint32_t initial) {
    e->loopStart = start;
    e->loopEnd = end;
    e->paused = 0;
    e->playing = 1;
    e->looping = 1;
    if (!e->buffers) return;
    e->buffers->Stop();
    // Reset moves every buffer to 0, but only the first buffer gets the initial position. Every
    // buffer has just been stopped, so Play, which takes the first buffer not reported as playing,
    // starts its search at buffer 0.
    e->buffers->Reset();
    e->buffers->Stop();
    if (initial != kNotSet)
        if (audio::Buffer* b = FirstBuffer(e)) b->SetCurrentPosition(initial);
    e->buffers->Play(0, audio::kPlayLooping);
}

// Row-vector 3x3 rotations, as the engine's maths uses them.
using Matrix3 = std::array<std::array<float, 3>, 3>;

// This is the ordinary product in which each cell is row r of a times column c of b.
Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    return m;
}

Matrix3 RotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    // For example, a = 90° gives c = 0 and s = 1, so row 1 becomes {0, 0, 1} and row 2 becomes {0,
    // -1, 0}.
    return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}

Matrix3 RotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}

Matrix3 RotationZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

// This is π/180, so 90 degrees becomes about 1.5708 radians.
constexpr float kRadiansPerDegree = 0.017453292f;

// "GetSoundPositionX - sound does not exist" and the like.
const SoundEntry* EntryOrMessage(int number, const char* command) {
    // Unlike CommandEntry, there is no range check here, so an out-of-range number is simply not
    // found. The caller gets this message and not a SetError code.
    if (!Ready()) return nullptr;
    const SoundEntry* e = gSound.sounds.Find(number);
    if (!e) core::ErrorMessage((std::string(command) + " - sound does not exist").c_str());
    return e;
}

}  // namespace
}  // namespace orvel::sound

namespace orvel {

using namespace sound;

//------------------------------------------------------------------------------
// Playing
//------------------------------------------------------------------------------
void PlaySound(int number) { PlaySound(number, 0); }

void PlaySound(int number, int position) {
    SoundEntry* e = CommandEntry(number);
    if (!e) return;
    // The cast turns a negative position into a very large unsigned value, so this one comparison
    // also rejects negative positions.
    if (static_cast<uint32_t>(position) > kMaxPlayPosition) {
        core::SetError(kErrorPosition);
        return;
    }
    e->paused = 0;
    e->playing = 1;
    // With looping cleared, Update watches the first buffer and clears playing once the device
    // stops reporting it as playing.
    e->looping = 0;
    if (!e->buffers) return;
    e->buffers->Stop();
    e->buffers->Reset();
    if (audio::Buffer* b = FirstBuffer(e)) b->SetCurrentPosition(static_cast<uint32_t>(position));
    e->buffers->Play(0, 0);
}

void LoopSound(int number) {
    if (SoundEntry* e = CommandEntry(number)) StartLoop(e, kNotSet, kNotSet, kNotSet);
}

void LoopSound(int number, int start) {
    if (SoundEntry* e = CommandEntry(number)) StartLoop(e, static_cast<uint32_t>(start), kNotSet, kNotSet);
}

void LoopSound(int number, int start, int end) {
    if (SoundEntry* e = CommandEntry(number))
        StartLoop(e, static_cast<uint32_t>(start), static_cast<uint32_t>(end), kNotSet);
}

void LoopSound(int number, int start, int end, int initialPosition) {
    if (SoundEntry* e = CommandEntry(number))
        StartLoop(e, static_cast<uint32_t>(start), static_cast<uint32_t>(end), static_cast<uint32_t>(initialPosition));
}

void StopSound(int number) {
    SoundEntry* e = CommandEntry(number);
    if (!e) return;
    e->playing = 0;
    if (e->buffers) {
        e->buffers->Stop();
        e->buffers->Reset();
    }
    e->looping = 0;
    e->paused = 0;
    // Stopping, resetting and clearing the flags together means Update ignores the sound from now
    // on, and a later Resume starts from position 0.
    if (e->buffers) e->buffers->Stop();
}

void PauseSound(int number) {
    SoundEntry* e = CommandEntry(number);
    if (!e) return;
    // Only paused is set and playing is left as it was. Stop, rather than Reset, keeps the cursor
    // where it is so that ResumeSound continues from there.
    e->paused = 1;
    if (e->buffers) e->buffers->Stop();
}

void ResumeSound(int number) {
    SoundEntry* e = CommandEntry(number);
    if (!e) return;
    e->paused = 0;
    // A looping sound goes on looping from where it was paused; whatever
    // resumes is playing again.
    if (e->buffers && !e->buffers->buffers.empty()) {
        // CSound::Play picks the first idle buffer. With no buffers, the playing flag is left
        // unchanged.
        e->buffers->Play(0, e->looping ? audio::kPlayLooping : 0u);
        e->playing = 1;
    }
}

//------------------------------------------------------------------------------
// Pan, speed, volume
//------------------------------------------------------------------------------
void SetSoundPan(int number, int pan) {
    SoundEntry* e = CommandEntry(number);
    if (!e) return;
    // Pan is not stored in the entry. SoundPan reads it back from the first buffer.
    if (pan < audio::kPanLeft || pan > audio::kPanRight) {
        core::SetError(kErrorPan);
        return;
    }
    if (audio::Buffer* b = FirstBuffer(e)) b->SetPan(pan);
}

void SetSoundSpeed(int number, int frequency) {
    SoundEntry* e = CommandEntry(number);
    if (!e) return;
    const auto hz = static_cast<uint32_t>(frequency);
    // A negative frequency becomes a huge unsigned value and fails the upper bound.
    if (hz < audio::kFrequencyMin || hz > audio::kFrequencyMax) {
        core::SetError(kErrorSpeed);
        return;
    }
    if (audio::Buffer* b = FirstBuffer(e)) b->SetFrequency(hz);
}

void SetSoundVolume(int number, int percent) {
    SoundEntry* e = CommandEntry(number);
    if (!e) return;
    // The unsigned cast rejects negative percentages as well as values above 100.
    if (static_cast<uint32_t>(percent) > 100) {
        core::SetError(kErrorVolume);
        return;
    }
    e->volume = percent;
    // 100 % is full level, 0 % is 96 dB down.
    const auto level = static_cast<int32_t>((100 - percent) / 100.0 * -9600.0);
    if (audio::Buffer* b = FirstBuffer(e)) b->SetVolume(level);
}

void SetSoundVolumeDirect(int number, int value) {
    SoundEntry* e = CommandEntry(number);
    if (!e) return;
    // The raw value is stored and sent without any range check, so after this call SoundVolume
    // returns that device value instead of a percentage.
    e->volume = value;
    if (audio::Buffer* b = FirstBuffer(e)) b->SetVolume(value);
}

//------------------------------------------------------------------------------
// 3D sound and the listener
//------------------------------------------------------------------------------
void PositionSound(int number, float x, float y, float z) {
    SoundEntry* e = CommandEntry(number);
    // 2D sounds have no buffer3d, so their positions stay untouched.
    if (!e || !e->buffer3d) return;
    e->x = ToDevice(x);
    e->y = ToDevice(y);
    e->z = ToDevice(z);
    // The distance is measured from the last position actually sent. The stored x, y and z always
    // hold the newest position, so the queries can report a spot the device has not yet been
    // given.
    const float dx = e->x - e->committedX, dy = e->y - e->committedY, dz = e->z - e->committedZ;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Small moves are kept but not sent: a sound placed every frame at nearly
    // the same spot costs no device call.
    if (distance > kMoveThreshold) {
        e->buffer3d->SetPosition({e->x, e->y, e->z}, audio::Apply::kDeferred);
        e->committedX = e->x;
        e->committedY = e->y;
        e->committedZ = e->z;
    }
}

void PositionListener(float x, float y, float z) {
    if (!Ready()) return;
    // These are kept in device units and are returned converted back by ListenerPositionX/Y/Z. The
    // device gets them deferred, and Update commits them.
    gSound.listenerX = ToDevice(x);
    gSound.listenerY = ToDevice(y);
    gSound.listenerZ = ToDevice(z);
    if (gSound.listener)
        gSound.listener->SetPosition({gSound.listenerX, gSound.listenerY, gSound.listenerZ}, audio::Apply::kDeferred);
}

void RotateListener(float x, float y, float z) {
    if (!Ready()) return;
    // The angles are stored in degrees exactly as given, and the ListenerAngle queries return them
    // unchanged.
    gSound.angleX = x;
    gSound.angleY = y;
    gSound.angleZ = z;
    Matrix3 m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    m = Multiply(RotationX(x * kRadiansPerDegree), m);
    m = Multiply(RotationY(y * kRadiansPerDegree), m);
    // The result is Rz·Ry·Rx. With all angles at zero m is the identity, so front {0, 0, 1} and up
    // {0, 1, 0} match the Constructor's defaults. With x = 90, m = Rx gives front {0, -1, 0} and
    // up {0, 0, 1}.
    m = Multiply(RotationZ(z * kRadiansPerDegree), m);
    if (gSound.listener)
        gSound.listener->SetOrientation({m[2][0], m[2][1], m[2][2]}, {m[1][0], m[1][1], m[1][2]},
                                        audio::Apply::kDeferred);
}

// The scale is not stored. Only sounds that exist now are changed, and a sound loaded later is not
// affected by this call.
void ScaleListener(float scale) {
    if (!Ready()) return;
    gSound.sounds.ForEach([scale](int32_t, SoundEntry* e) {
        if (!e->buffer3d) return;
        e->buffer3d->SetMinDistance(scale, audio::Apply::kDeferred);
        // For example, scale 1 gives a minimum distance of 1 and a maximum of 3000 device units.
        e->buffer3d->SetMaxDistance(scale * 3000.0f, audio::Apply::kDeferred);
    });
}

void UnsupportedSoundCommand() {
    if (!Ready()) return;
    core::SetError(kErrorUnsupported);
}

//------------------------------------------------------------------------------
// Queries
//------------------------------------------------------------------------------
int SoundExist(int number) {
    // An out-of-range number is reported through CheckNumber and gives 0, as does a missing sound.
    if (!Ready() || !CheckNumber(number)) return 0;
    return gSound.sounds.Contains(number) ? 1 : 0;
}

int SoundType(int number) {
    // These queries go through the same device, range and existence checks as the commands, and
    // return 0 when a check fails.
    const SoundEntry* e = CommandEntry(number);
    return e ? e->is3d : 0;
}

int SoundPlaying(int number) {
    const SoundEntry* e = CommandEntry(number);
    return e ? e->playing : 0;
}

int SoundLooping(int number) {
    const SoundEntry* e = CommandEntry(number);
    return e ? e->looping : 0;
}

int SoundPaused(int number) {
    const SoundEntry* e = CommandEntry(number);
    return e ? e->paused : 0;
}

int SoundPan(int number) {
    const SoundEntry* e = CommandEntry(number);
    // A 3D buffer is made without the pan control, so 3D sounds report 0.
    if (!e || e->is3d) return 0;
    int32_t pan = 0;
    if (audio::Buffer* b = FirstBuffer(e)) b->GetPan(&pan);
    return pan;
}

int SoundSpeed(int number) {
    const SoundEntry* e = CommandEntry(number);
    uint32_t hz = 0;
    // FirstBuffer accepts a null entry, so a missing sound or one without buffers reports 0 Hz.
    if (audio::Buffer* b = FirstBuffer(e)) b->GetFrequency(&hz);
    return static_cast<int>(hz);
}

int SoundVolume(int number) {
    const SoundEntry* e = CommandEntry(number);
    return e ? e->volume : 0;
}

float SoundPositionX(int number) {
    const SoundEntry* e = CommandEntry(number);
    return e ? ToCommand(e->x) : 0.0f;
}

float SoundPositionY(int number) {
    const SoundEntry* e = CommandEntry(number);
    return e ? ToCommand(e->y) : 0.0f;
}

float SoundPositionZ(int number) {
    const SoundEntry* e = CommandEntry(number);
    return e ? ToCommand(e->z) : 0.0f;
}

float ListenerPositionX() { return Ready() ? ToCommand(gSound.listenerX) : 0.0f; }
float ListenerPositionY() { return Ready() ? ToCommand(gSound.listenerY) : 0.0f; }
float ListenerPositionZ() { return Ready() ? ToCommand(gSound.listenerZ) : 0.0f; }
float ListenerAngleX() { return Ready() ? gSound.angleX : 0.0f; }
float ListenerAngleY() { return Ready() ? gSound.angleY : 0.0f; }
float ListenerAngleZ() { return Ready() ? gSound.angleZ : 0.0f; }

float GetSoundPositionX(int number) {
    const SoundEntry* e = EntryOrMessage(number, "GetSoundPositionX");
    // This returns the stored device-unit value without ToCommand. For the same sound it therefore
    // differs from SoundPositionX by the factor kCommandUnits.
    return e ? e->x : 0.0f;
}

float GetSoundPositionY(int number) {
    const SoundEntry* e = EntryOrMessage(number, "GetSoundPositionY");
    return e ? e->y : 0.0f;
}

float GetSoundPositionZ(int number) {
    const SoundEntry* e = EntryOrMessage(number, "GetSoundPositionZ");
    return e ? e->z : 0.0f;
}

// These return 0 whether or not the device is ready.
float SoundReservedValue1() { return 0.0f; }
float SoundReservedValue2() { return 0.0f; }
float SoundReservedValue3() { return 0.0f; }
float SoundReservedValue4() { return 0.0f; }
float SoundReservedValue5() { return 0.0f; }
float SoundReservedValue6() { return 0.0f; }

}  // namespace orvel
