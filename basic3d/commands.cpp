// Orvel 3D objects — the object commands: files and copies, placement,
// drawing states, texturing and the queries.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "basic3d/basic3d.hpp"
#include "common/angles.hpp"
#include "platform/model/model.hpp"
#include "image/image.hpp"
#include "platform/system/regular_file.hpp"

#include <orvel/basic3d.hpp>

namespace orvel::model {
// The importer is a platform part of its own; without it only object files load.
bool ImportModel(const char* path, std::vector<uint8_t>* stream, std::string* reason, const ImportLimits& limits)
    __attribute__((weak));
// A weak declaration with no definition linked resolves to a null function pointer, so callers
// test model::ImportModel, model::IsModelExtension or model::ExportTextX before calling them.
bool IsModelExtension(const char* extension) __attribute__((weak));
bool ExportTextX(const uint8_t* stream, size_t size, const char* path, std::string* reason) __attribute__((weak));
}  // namespace orvel::model

namespace orvel::basic3d {
namespace {

// The object behind a number that passed its check; null otherwise.
// Placement takes instances too: an instance is drawn where it is placed.
Object* Checked(int number, bool acceptInstance = false) {
    // FindObject is reached only after CheckObject accepts the number, so the commands below treat
    // a null result as "stop now"; acceptInstance decides whether an instance number passes.
    return CheckObject(number, acceptInstance) ? FindObject(number) : nullptr;
}

template <typename Fn>
void ForEachMesh(Object& o, Fn fn) {
    // Visits o.meshes in stored order; with an empty list fn never runs, and the per-mesh commands
    // then change only the object-level flags they set themselves.
    for (Mesh* m : o.meshes) fn(*m);
}

void Moved(Object& o) { MarkMoved(o); }

// Free-flight turns: the rotation goes in front of the free-flight matrix,
// which starts from the current angles when the object was not in free
// flight.
void FreeFlightTurn(int number, const Matrix& turn) {
    Object* o = Checked(number, true);
    if (!o) return;
    // On the first turn after Euler angles were in use, the matrix is seeded from the rotation
    // those angles give; without this the turn would apply to whatever an earlier free flight left
    // behind and the object would jump.
    if (!o->freeFlight) {
        BuildRotation(*o);
        o->freeFlightMatrix = o->rotation;
        o->freeFlight = 1;
    }
    // The matrix accumulates the turns; the angles are read back from it so ObjectAngleX/Y/Z and a
    // later SetAngles start from the turned orientation.
    o->freeFlightMatrix = maths::Multiply(turn, o->freeFlightMatrix);
    o->angle = AnglesOfMatrix(o->freeFlightMatrix);
    o->secondUpdate = 0;
    // The look, right and up vectors must follow the new orientation because Move steps along
    // them.
    UpdateDirectionVectors(*o);
    Moved(*o);
}

// A null pointer leaves that angle as it was, which is how the single-axis rotate commands change
// one angle only.
void SetAngles(int number, const float* x, const float* y, const float* z) {
    Object* o = Checked(number, true);
    if (!o) return;
    // With free flight cleared, the next FreeFlightTurn reseeds its matrix from these angles
    // instead of continuing the old one.
    o->freeFlight = 0;
    if (x) o->angle.x = *x;
    if (y) o->angle.y = *y;
    if (z) o->angle.z = *z;
    o->secondUpdate = 0;
    BuildRotation(*o);
    UpdateDirectionVectors(*o);
    Moved(*o);
}

// axis points at one of the object's direction vectors (look, right or up), so one routine serves
// all six move commands. Example: look (0, 0, 1), position (1, 2, 3), distance 5 gives (1, 2, 8).
void Move(int number, const Vec3 Object::*axis, float distance) {
    Object* o = Checked(number, true);
    if (!o) return;
    const Vec3& d = o->*axis;
    o->previousPosition = o->position;
    o->position = {o->position.x + d.x * distance, o->position.y + d.y * distance, o->position.z + d.z * distance};
    Moved(*o);
}

// The extension after the last dot, or empty.
std::string ExtensionOf(const char* file) {
    // The last slash is checked as well because a dot in a folder name is not an extension:
    // "a.b/model" gives empty, "dir/ship.X" gives "X" with its case kept.
    const char* dot = std::strrchr(file, '.');
    const char* slash = std::strrchr(file, '/');
    if (!dot || (slash && slash > dot)) return {};
    return dot + 1;
}

// Load the images a loaded object's texture records name, beside the file
// first, then as given.
// (An imported model's names are relative to its folder and never leave it:
// the importer sees to that. An object file's names are the images' own.)
void LoadTexturesOf(Object& o, const std::string& folder, bool imported) {
    for (Mesh* m : o.meshes) {
        // A texture that is not there leaves the mesh untextured (no error:
        // model files often name pictures that did not travel with them).
        auto loadIfThere = [](const std::string& path) {
            // Readability is checked on the media path first so LoadInternalImage is only asked
            // for files that are there; anything else yields image 0.
            return platform::IsReadableRegularFile(core::MediaPath(path.c_str())) ? image::LoadInternalImage(path.c_str(), 0) : 0;
        };
        auto load = [&](const std::string& name) {
            if (name.empty()) return 0;
            int image = 0;
            // The folder, which ends in a slash, is tried for every imported name and for
            // object-file names without a slash. Example: folder "media/ships/" and name
            // "hull.png" try "media/ships/hull.png"; an object file's "tex/hull.png" skips the
            // folder.
            if (!folder.empty() && (imported || name.find('/') == std::string::npos)) image = loadIfThere(folder + name);
            // Imported names never fall back to the bare name, so they are looked for only under
            // the model's folder.
            if (imported) return image;
            // For an object file, a name not found beside the file is then tried as given.
            return image ? image : loadIfThere(name);
        };
        for (TextureRecord& t : m->textures) t.image = load(t.name);
        // Multi-material records carry their own texture names and are resolved the same way.
        for (MultiMaterial& mm : m->multiMaterials) mm.image = load(mm.textureName);
    }
}

}  // namespace

// The object stream of a file: an .ovx file as it is, or a model converted
// by the importer. Raises 105 or 7018 and returns false.
bool StreamOfFile(const char* file, std::vector<uint8_t>& stream, bool* imported) {
    // Cleared first so GetLastLoadError describes only this load; each failure below sets it or
    // leaves the importer's reason in it.
    S.lastLoadError.clear();
    if (imported) *imported = false;
    const std::string path = core::MediaPath(file);
    const std::string ext = ExtensionOf(path.c_str());
    // An md3 extension skips the existence check below and goes straight to the importer.
    const bool md3 = strcasecmp(ext.c_str(), "md3") == 0;
    if (!md3 && !platform::IsReadableRegularFile(path)) {
        S.lastLoadError = "the file does not exist";
        core::SetError(kFileMissing);
        return false;
    }
    // An ovx file is read as it stands, with no conversion, and imported stays false.
    if (strcasecmp(ext.c_str(), "ovx") == 0) {
        if (!ReadWholeFile(path.c_str(), stream)) {
            S.lastLoadError = "the file could not be read";
            core::SetError(kFileMissing);
            return false;
        }
        return true;
    }
    // Other model formats go through the importer, which makes the same stream.
    auto starts = [&](const char* prefix) { return strncasecmp(ext.c_str(), prefix, std::strlen(prefix)) == 0; };
    // starts compares only a prefix, case-insensitively, so "X", "MD2" and "3ds" match, as does a
    // longer extension beginning with one of these; IsModelExtension is asked only when it is
    // linked.
    const bool importable = starts("x") || starts("md2") || md3 || starts("3ds") || starts("mdl") ||
                            (model::IsModelExtension && model::IsModelExtension(ext.c_str()));
    // An unknown extension and a known one with no importer linked both raise kObjectNotBuilt;
    // only the stored text tells them apart.
    if (!importable || !model::ImportModel) {
        S.lastLoadError = importable ? "no model importer is built" : "not a model file this engine reads";
        core::SetError(kObjectNotBuilt);
        return false;
    }
    // The importer writes its own reason into S.lastLoadError and works within the limits set by
    // SetModelImportLimits.
    if (!model::ImportModel(path.c_str(), &stream, &S.lastLoadError, S.importLimits)) {
        core::SetError(kObjectNotBuilt);
        return false;
    }
    // imported becomes true only after the importer succeeds, so LoadObject treats texture names
    // as imported ones only for converted models.
    if (imported) *imported = true;
    return true;
}

// Accepts an ovx name always and an x name only when textXToo is set and the exporter is linked; a
// null name has length 0 and fails both. An existing file is refused with kFileExists, so a save
// never overwrites. path receives the normalised name.
bool CheckSaveName(const char* file, std::string& path, bool textXToo) {
    const std::size_t length = file ? std::strlen(file) : 0;
    // The length tests keep the suffix pointer inside the string: "a.ovx" has length 5 and is
    // compared from its second character.
    const bool ovx = length >= 4 && strcasecmp(file + length - 4, ".ovx") == 0;
    const bool textX = textXToo && model::ExportTextX && length >= 2 && strcasecmp(file + length - 2, ".x") == 0;
    if (!ovx && !textX) {
        core::SetError(kNotAnObjectFile);
        return false;
    }
    path = core::NormalisePath(file);
    if (access(path.c_str(), F_OK) == 0) {
        core::SetError(kFileExists);
        return false;
    }
    return true;
}

// The angles of a rotation matrix built in x, y, z order, in degrees.
Vec3 AnglesOfMatrix(const Matrix& m) {
    // Rounding can push the entry slightly past ±1, where asin returns NaN; the clamp keeps y
    // defined.
    const float sinY = std::clamp(-m.m[0][2], -1.0f, 1.0f);
    const float y = std::asin(sinY);
    float x, z;
    // When cos(y) is near zero the x and z turns act about the same axis and cannot be separated,
    // so z is fixed at 0 and x takes the whole turn. Example: the identity gives sinY 0, x =
    // atan2(0, 1) = 0, z = atan2(0, 1) = 0, so (0, 0, 0).
    if (std::fabs(std::cos(y)) > 1e-6f) {
        x = std::atan2(m.m[1][2], m.m[2][2]);
        z = std::atan2(m.m[0][1], m.m[0][0]);
    } else {
        x = std::atan2(-m.m[2][1], m.m[1][1]);
        z = 0.0f;
    }
    const float toDegrees = 1.0f / kDegreesToRadians;
    return {WrapDegrees(x * toDegrees), WrapDegrees(y * toDegrees), WrapDegrees(z * toDegrees)};
}

void RefreshObject(Object& o) {
    // Glue is followed before the combined matrices are rebuilt, so limb matrices reflect the glue
    // target's current placement.
    FollowGlue(o);
    o.positionChanged = 0;
    UpdateCombinedMatrices(o);
}

}  // namespace orvel::basic3d

namespace orvel {

using namespace basic3d;

//------------------------------------------------------------------------------
// Files and copies
//------------------------------------------------------------------------------
void LoadObject(StringArg file, int object) {
    // The number is validated before the file is touched, so a bad number never costs a read.
    if (!CheckNewObject(object)) return;
    if (!file.c_str()) {
        core::SetError(kFileMissing);
        return;
    }
    std::vector<uint8_t> stream;
    bool imported = false;
    if (!StreamOfFile(file, stream, &imported)) return;
    // A stream that does not parse yields null, reported as damaged data; nothing is stored then.
    Object* o = LoadObjectFromBuffer(stream.data(), stream.size());
    if (!o) {
        S.lastLoadError = "the object data is damaged";
        core::SetError(kObjectNotBuilt);
        return;
    }
    StoreObject(object, o);
    // If finishing the new object fails, its textures are not loaded.
    if (!FinishNewObject(object, -1.0f)) return;
    const std::string path = core::MediaPath(file);
    // The folder keeps its trailing slash so names append directly: "media/ships/a.x" gives
    // "media/ships/"; a path with no slash gives an empty folder, so only names as given are
    // tried.
    const std::size_t slash = path.rfind('/');
    LoadTexturesOf(*o, slash == std::string::npos ? std::string() : path.substr(0, slash + 1), imported);
}

void SaveObject(StringArg file, int object) {
    std::string path;
    if (!CheckObject(object) || !CheckSaveName(file, path, true)) return;
    const bool textX = path.size() >= 2 && strcasecmp(path.c_str() + path.size() - 2, ".x") == 0;
    // For an x file the stream is built without the text writer, because it is reloaded and handed
    // to the exporter rather than written out.
    std::vector<uint8_t> stream = SaveObjectToBuffer(*FindObject(object), textX ? false : S.textWriter);
    if (textX) {
        // X frames have one matrix: the limbs' own placement goes into it.
        std::unique_ptr<Object> copy(LoadObjectFromBuffer(stream.data(), stream.size()));
        // Only the reloaded copy is changed, so the live object keeps its limb offsets, rotations
        // and scales.
        if (copy) {
            BuildFrameList(*copy);
            for (Frame* f : copy->frames) {
                // Each limb's user placement is folded into its frame transform, then offset,
                // rotation and scale are reset to neutral so the placement is not applied twice.
                f->transform = maths::Multiply(f->user, f->transform);
                f->offset = f->rotation = {};
                f->scale = {1, 1, 1};
            }
            stream = SaveObjectToBuffer(*copy);
        }
        std::string reason;
        // No copy, no exporter linked, or an exporter refusal all raise kNotAnObjectFile; reason
        // stays empty unless the exporter filled it.
        if (!copy || !model::ExportTextX || !model::ExportTextX(stream.data(), stream.size(), path.c_str(), &reason)) {
            S.lastLoadError = reason;
            core::SetError(kNotAnObjectFile);
        }
        return;
    }
    if (!WriteWholeFile(path.c_str(), stream.data(), stream.size())) core::SetError(kFileMissing);
}

std::string GetLastLoadError() { return S.lastLoadError; }

// Zero or negative arguments leave the matching limit as it was, so one call can change a single
// limit.
void SetModelImportLimits(int vertices, int indices, int bones, int keys, int megabytes, int seconds) {
    model::ImportLimits& l = S.importLimits;
    if (vertices > 0) l.vertices = static_cast<uint64_t>(vertices);
    if (indices > 0) l.indices = static_cast<uint64_t>(indices);
    if (bones > 0) l.bones = static_cast<uint64_t>(bones);
    if (keys > 0) l.keys = static_cast<uint64_t>(keys);
    // Megabytes become bytes by a shift of 20: 64 gives 67,108,864.
    if (megabytes > 0) l.bytes = static_cast<uint64_t>(megabytes) << 20;
    // Seconds are capped at 86400 so the milliseconds, at most 86,400,000, fit in 32 bits.
    if (seconds > 0) l.milliseconds = static_cast<uint32_t>(std::min(seconds, 86400)) * 1000u;
}

// Only exactly 1 turns text writing on; any other value turns it off.
void SetObjectFileText(int on) { S.textWriter = on == 1; }

void CloneObject(int object, int sourceObject, int shareAnimation) {
    if (!CheckNewObject(object) || !CheckObject(sourceObject, true)) return;
    Object* source = FindObject(sourceObject);
    // An instance is cloned from the object it draws, so the clone gets real frames and meshes;
    // that source is never an instance itself, because InstanceObject refuses instance sources.
    if (source->instanceSource) source = source->instanceSource;
    // Saving the source to a stream and loading it back gives the clone its own frames and meshes.
    const std::vector<uint8_t> stream = SaveObjectToBuffer(*source);
    Object* o = LoadObjectFromBuffer(stream.data(), stream.size());
    if (!o) {
        core::SetError(kObjectNotBuilt);
        return;
    }
    // With shareAnimation set and the source animated, the animation read back from the stream is
    // replaced by the source's.
    if (shareAnimation && source->animation) o->animation = source->animation;
    o->customData = source->customData;
    StoreObject(object, o);
    if (!FinishNewObject(object, -1.0f)) return;
    // Copied after FinishNewObject, so the clone reports the source's bounds.
    o->bounds = source->bounds;
    // Render settings and images the stream does not carry by number.
    for (std::size_t i = 0; i < o->meshes.size() && i < source->meshes.size(); ++i) {
        // Meshes are paired by index up to the shorter list, carrying over settings and image
        // numbers the stream does not hold.
        Mesh& to = *o->meshes[i];
        const Mesh& from = *source->meshes[i];
        to.multiMaterials = from.multiMaterials;
        to.textures = from.textures;
        to.cullDirection = from.cullDirection;
        to.mipBias = from.mipBias;
    }
}

void InstanceObject(int object, int sourceObject) {
    // CheckObject without instance acceptance refuses an instance as a source, which keeps every
    // instance one step from a real object.
    if (!CheckNewObject(object) || !CheckObject(sourceObject)) return;
    Object* source = FindObject(sourceObject);
    auto* o = new Object;
    o->instanceSource = source;
    o->bounds = source->bounds;
    o->refreshDistance = source->refreshDistance;
    o->usePivot = source->usePivot;
    o->pivot = source->pivot;
    // One state per source frame, all 255, which SetLimbVisible and LimbVisible treat as shown.
    o->instanceLimbStates.assign(source->frames.size(), 255);
    ++source->instanceCount;
    StoreObject(object, o);
    UpdateObjectMatrix(*o, nullptr);
}

void DeleteObject(int object) {
    Object* o = Checked(object, true);
    if (!o) return;
    // Copied first so a callback that adds or removes callbacks cannot disturb the loop; each runs
    // with the object number and its user value, in the order added, before the record is deleted.
    const auto callbacks = o->deleteCallbacks;
    for (const auto& [callback, value] : callbacks) callback(object, value);
    DeleteObjectRecord(object);
}

void DeleteObjects(int first, int last) {
    // A zero at either end or a reversed range does nothing. first is raised to 1 and last lowered
    // to the highest stored number: (-5, 3) deletes 1 to 3 where present, and gaps raise no error.
    if (first == 0 || last == 0 || last < first) return;
    first = std::max(first, 1);
    last = std::min(last, static_cast<int>(S.objects.size()) - 1);
    for (int n = first; n <= last; ++n)
        if (const Object* o = FindObject(n); o && o->Present()) DeleteObject(n);
}

void AddObjectDeleteCallback(int object, void (*callback)(int, int), int userValue) {
    Object* o = Checked(object, true);
    // A null callback, or a list already at kMaxDeleteCallbacks entries, is ignored without an
    // error.
    if (!o || !callback || o->deleteCallbacks.size() >= kMaxDeleteCallbacks) return;
    o->deleteCallbacks.emplace_back(callback, userValue);
}

//------------------------------------------------------------------------------
// Placement
//------------------------------------------------------------------------------
void PositionObject(int object, float x, float y, float z) {
    Object* o = Checked(object, true);
    if (!o) return;
    o->previousPosition = o->position;
    o->position = {x, y, z};
    Moved(*o);
}

// The rotate commands set absolute Euler angles and end free flight; the single-axis forms keep
// the other two angles.
void RotateObject(int object, float ax, float ay, float az) { SetAngles(object, &ax, &ay, &az); }
void XRotateObject(int object, float angle) { SetAngles(object, &angle, nullptr, nullptr); }
void YRotateObject(int object, float angle) { SetAngles(object, nullptr, &angle, nullptr); }
void ZRotateObject(int object, float angle) { SetAngles(object, nullptr, nullptr, &angle); }

void PointObject(int object, float x, float y, float z) {
    Object* o = Checked(object, true);
    if (!o) return;
    float ax, ay, az;
    // Angles are computed from the object's current position toward the point and set like
    // RotateObject's, so pointing also ends free flight.
    AnglesToFacePoint(o->position.x, o->position.y, o->position.z, x, y, z, &ax, &ay, &az);
    SetAngles(object, &ax, &ay, &az);
}

void MoveObject(int object, float distance) { Move(object, &Object::look, distance); }
// Left and down move along the right and up vectors with the distance negated.
void MoveObjectLeft(int object, float distance) { Move(object, &Object::right, -distance); }
void MoveObjectRight(int object, float distance) { Move(object, &Object::right, distance); }
void MoveObjectUp(int object, float distance) { Move(object, &Object::up, distance); }
void MoveObjectDown(int object, float distance) { Move(object, &Object::up, -distance); }

// Degrees are converted to radians; left, pitch up and roll right negate the angle so each pair
// turns opposite ways.
void TurnObjectLeft(int object, float angle) { FreeFlightTurn(object, maths::RotationY(-angle * kDegreesToRadians)); }
void TurnObjectRight(int object, float angle) { FreeFlightTurn(object, maths::RotationY(angle * kDegreesToRadians)); }
void PitchObjectUp(int object, float angle) { FreeFlightTurn(object, maths::RotationX(-angle * kDegreesToRadians)); }
void PitchObjectDown(int object, float angle) { FreeFlightTurn(object, maths::RotationX(angle * kDegreesToRadians)); }
void RollObjectLeft(int object, float angle) { FreeFlightTurn(object, maths::RotationZ(angle * kDegreesToRadians)); }
void RollObjectRight(int object, float angle) { FreeFlightTurn(object, maths::RotationZ(-angle * kDegreesToRadians)); }

void ScaleObject(int object, float x, float y, float z) {
    Object* o = Checked(object, true);
    if (!o) return;
    // Scales are percentages: 100 keeps the size, 200 gives 2.0, 50 gives 0.5.
    ApplyScale(*o, x / 100.0f, y / 100.0f, z / 100.0f);
    o->secondUpdate = 0;
    Moved(*o);
}

void SetObjectRotationXYZ(int object) {
    if (Object* o = Checked(object, true)) {
        // Order 0 here and 1 in SetObjectRotationZYX; only the stored order changes, the angles
        // stay.
        o->rotationOrder = 0;
        Moved(*o);
    }
}

void SetObjectRotationZYX(int object) {
    if (Object* o = Checked(object, true)) {
        o->rotationOrder = 1;
        Moved(*o);
    }
}

void FixObjectPivot(int object) {
    Object* o = Checked(object);
    if (!o) return;
    // The current rotation is folded in after any existing pivot, so repeated fixes accumulate.
    BuildRotation(*o);
    o->pivot = o->usePivot ? maths::Multiply(o->pivot, o->rotation) : o->rotation;
    o->usePivot = 1;
    // With the turn moved into the pivot, angles, free flight and both matrices are reset; the
    // object looks the same but now reads angle (0, 0, 0).
    o->angle = {};
    o->freeFlight = 0;
    o->rotation = maths::Identity();
    o->freeFlightMatrix = maths::Identity();
    UpdateDirectionVectors(*o);
    Moved(*o);
}

void GlueObjectToLimb(int object, int targetObject, int limb, int mode) {
    if (!CheckObject(object) || !CheckObjectLimb(targetObject, limb, true)) return;
    Object& o = *FindObject(object);
    // The self-glue test comes after both checks, so an invalid number still raises its error.
    if (targetObject == object) return;   // an object cannot follow itself
    o.glued = 1;
    o.glueObject = targetObject;
    // Mode 1 is recorded by storing the limb negated; UnglueObject takes the absolute value to
    // find the limb again.
    o.glueLimb = mode == 1 ? -limb : limb;
    // Mode 2 also zeroes the object's own position before gluing.
    if (mode == 2) o.position = {};
    Moved(o);
}

void UnglueObject(int object) {
    Object* o = Checked(object);
    if (!o || !o->glued) return;
    // If the target still exists, the object is left at the limb's world position, the combined
    // matrix's translation row, so it stays where it was drawn; orientation is not kept.
    if (Object* target = FindObject(o->glueObject); target && target->Present()) {
        FollowGlue(*target);
        UpdateCombinedMatrices(*target);
        // An instance has no frames of its own; its source's frames hold the combined matrices.
        const Object& owner = target->instanceSource ? *target->instanceSource : *target;
        const std::size_t limb = static_cast<std::size_t>(o->glueLimb < 0 ? -o->glueLimb : o->glueLimb);
        if (limb < owner.frames.size()) {
            const Matrix& c = owner.frames[limb]->combined;
            o->position = {c.m[3][0], c.m[3][1], c.m[3][2]};
        }
    }
    o->glued = 0;
    Moved(*o);
}

void SetObjectToObjectOrientation(int object, int otherObject, int limb, int copyPivot) {
    Object* o = Checked(object);
    if (!o || !CheckObject(otherObject, true)) return;
    Object& other = *FindObject(otherObject);
    // A limb of 0 or more copies that limb's world orientation into free flight; a negative limb
    // copies the other object's orientation state as it stands, the pivot only when copyPivot is
    // nonzero.
    if (limb >= 0) {
        if (!CheckObjectLimb(otherObject, limb, true)) return;
        FollowGlue(other);
        UpdateCombinedMatrices(other);
        Matrix m = LimbFrame(other, limb)->combined;
        // The translation is cleared so only orientation is copied, not the limb's position.
        m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
        o->freeFlightMatrix = m;
        o->freeFlight = 1;
        o->angle = AnglesOfMatrix(m);
    } else {
        o->freeFlight = other.freeFlight;
        o->freeFlightMatrix = other.freeFlightMatrix;
        o->rotationOrder = other.rotationOrder;
        o->angle = other.angle;
        if (copyPivot) {
            o->usePivot = other.usePivot;
            o->pivot = other.pivot;
        }
    }
    BuildRotation(*o);
    UpdateDirectionVectors(*o);
    Moved(*o);
}

// The position and angle queries accept instances and return 0 when the check fails.
float ObjectPositionX(int object) { Object* o = Checked(object, true); return o ? o->position.x : 0.0f; }
float ObjectPositionY(int object) { Object* o = Checked(object, true); return o ? o->position.y : 0.0f; }
float ObjectPositionZ(int object) { Object* o = Checked(object, true); return o ? o->position.z : 0.0f; }
float ObjectAngleX(int object) { Object* o = Checked(object, true); return o ? o->angle.x : 0.0f; }
float ObjectAngleY(int object) { Object* o = Checked(object, true); return o ? o->angle.y : 0.0f; }
float ObjectAngleZ(int object) { Object* o = Checked(object, true); return o ? o->angle.z : 0.0f; }

//------------------------------------------------------------------------------
// Drawing states
//------------------------------------------------------------------------------
void HideObject(int object) { if (Object* o = Checked(object, true)) o->visible = 0; }
void ShowObject(int object) { if (Object* o = Checked(object, true)) o->visible = 1; }

void GhostObjectOn(int object, int mode) {
    Object* o = Checked(object);
    if (!o) return;
    ForEachMesh(*o, [&](Mesh& m) {
        m.ghost = 1;
        // A mode of -1 switches ghosting on but keeps each mesh's current ghost mode.
        if (mode != -1) m.ghostMode = mode;
    });
    o->ghosted = 1;
    // Ghosting, transparency, Z depth and camera lock each call UpdateDrawnLate after changing
    // their flag.
    UpdateDrawnLate(*o);
}

void GhostObjectOff(int object) {
    Object* o = Checked(object);
    if (!o) return;
    ForEachMesh(*o, [](Mesh& m) { m.ghost = 0; });
    o->ghosted = 0;
    UpdateDrawnLate(*o);
}

namespace {
void SetSortedFlags(Object& o, int type) {
    // Types 2, 3, 5 and 6 are drawn sorted; type 5 is also marked as water.
    o.sortedTransparency = (type == 2 || type == 3 || type == 5 || type == 6) ? 1 : 0;
    o.waterTransparency = type == 5 ? 1 : 0;
    UpdateDrawnLate(o);
}
}  // namespace

void SetObjectTransparency(int object, int type) {
    Object* o = Checked(object);
    if (!o) return;
    ForEachMesh(*o, [&](Mesh& m) {
        m.transparency = type != 0;
        // Example: type 6 gives transparency, alpha test and sorting; type 4 gives transparency
        // and alpha test without sorting.
        m.alphaTestMode = (type == 4 || type == 6) ? 207 : 0;
    });
    SetSortedFlags(*o, type);
}

void SetObjectWireframe(int object, int flag) {
    if (Object* o = Checked(object)) ForEachMesh(*o, [&](Mesh& m) { m.wireframe = flag == 1; });
}

void SetObjectCull(int object, int mode) {
    Object* o = Checked(object);
    if (!o) return;
    ForEachMesh(*o, [&](Mesh& m) {
        // Zero or negative turns culling off but keeps the previous direction; a positive mode
        // also becomes the direction.
        m.cull = mode > 0;
        if (mode > 0) m.cullDirection = mode;
    });
}

void SetObjectLight(int object, int flag) {
    if (Object* o = Checked(object)) ForEachMesh(*o, [&](Mesh& m) { m.light = flag == 1; });
}
void SetObjectFog(int object, int flag) {
    if (Object* o = Checked(object)) ForEachMesh(*o, [&](Mesh& m) { m.fog = flag == 1; });
}
void SetObjectAmbient(int object, int flag) {
    if (Object* o = Checked(object)) ForEachMesh(*o, [&](Mesh& m) { m.ambient = flag == 1; });
}

void SetObjectFilter(int object, int stage, int filter) {
    Object* o = Checked(object);
    if (!o || stage < 0 || stage > 7) return;
    ForEachMesh(*o, [&](Mesh& m) {
        // Meshes with fewer records get records added up to this stage, so the filter can be set
        // before a texture is.
        if (m.textures.size() <= static_cast<std::size_t>(stage)) m.textures.resize(static_cast<std::size_t>(stage) + 1);
        TextureRecord& t = m.textures[static_cast<std::size_t>(stage)];
        t.stage = stage;
        // The stored value is one more than the argument, for both magnification and minification.
        t.magFilter = t.minFilter = filter + 1;
    });
}

void SetObject(int object, int solid, int transparency, int cull, int filter, int light, int fog, int ambient) {
    Object* o = Checked(object);
    if (!o) return;
    ForEachMesh(*o, [&](Mesh& m) {
        // Solid 0 means wireframe; culling is on only for exactly 1 and its direction is left
        // unchanged.
        m.wireframe = solid == 0;
        m.transparency = transparency != 0;
        m.cull = cull == 1;
        // Light, fog and ambient set to -1 keep each mesh's setting, and a filter of -1 leaves
        // stage 0 alone.
        if (light != -1) m.light = light == 1;
        if (fog != -1) m.fog = fog == 1;
        if (ambient != -1) m.ambient = ambient == 1;
    });
    if (filter != -1) SetObjectFilter(object, 0, filter);
    // Sorting follows the same transparency types as SetObjectTransparency, but alpha testing is
    // not changed here.
    SetSortedFlags(*o, transparency);
}

void DisableObjectZDepth(int object) {
    if (Object* o = Checked(object)) { o->noZDepth = 1; UpdateDrawnLate(*o); }
}
void EnableObjectZDepth(int object) {
    if (Object* o = Checked(object)) { o->noZDepth = 0; UpdateDrawnLate(*o); }
}
void DisableObjectZRead(int object) {
    if (Object* o = Checked(object)) ForEachMesh(*o, [](Mesh& m) { m.zRead = 0; });
}
void EnableObjectZRead(int object) {
    if (Object* o = Checked(object)) ForEachMesh(*o, [](Mesh& m) { m.zRead = 1; });
}
void DisableObjectZWrite(int object) {
    if (Object* o = Checked(object)) ForEachMesh(*o, [](Mesh& m) { m.zWrite = 0; });
}
void EnableObjectZWrite(int object) {
    if (Object* o = Checked(object)) ForEachMesh(*o, [](Mesh& m) { m.zWrite = 1; });
}
void DisableObjectBias(int object) {
    if (Object* o = Checked(object)) ForEachMesh(*o, [](Mesh& m) { m.biasOn = 0; });
}
void EnableObjectBias(int object, float slope, float bias) {
    if (Object* o = Checked(object))
        ForEachMesh(*o, [&](Mesh& m) {
            m.biasOn = 1;
            m.biasSlope = slope;
            m.bias = bias;
        });
}
void LockObjectOn(int object) {
    if (Object* o = Checked(object)) { o->lockedToCamera = 1; UpdateDrawnLate(*o); }
}
void LockObjectOff(int object) {
    if (Object* o = Checked(object)) { o->lockedToCamera = 0; UpdateDrawnLate(*o); }
}
void SetObjectMask(int object, uint32_t mask) { if (Object* o = Checked(object, true)) o->cameraMask = mask; }
void SetObjectFOV(int object, float degrees) { if (Object* o = Checked(object)) o->fieldOfView = degrees; }

void FadeObject(int object, float percent) {
    Object* o = Checked(object);
    if (!o) return;
    // 50 percent gives level 0.5 and byte 127 (127.5 truncated); above 100 the byte is clamped to
    // 255.
    const float level = percent / 100.0f;
    o->fade = level;
    const auto byte = static_cast<uint8_t>(std::clamp(level * 255.0f, 0.0f, 255.0f));
    ForEachMesh(*o, [&](Mesh& m) {
        const VertexLayout l = LayoutOf(m.fvf, m.declaration.data());
        // Meshes with a diffuse vertex colour get all four of its bytes, alpha included, set to
        // that byte, and are marked changed.
        if (l.valid && l.diffuse >= 0) {
            for (uint32_t v = 0; v < m.vertexCount; ++v)
                std::memset(m.vertices.data() + static_cast<std::size_t>(v) * m.vertexSize + l.diffuse * 4, byte, 4);
            m.changed = 1;
        } else {
            // Meshes without vertex colour get a grey material of the level in the first two
            // colour groups, zeros after, and their last entry carried over.
            m.material = {level, level, level, 1, level, level, level, 1, 0, 0, 0, 0, 0, 0, 0, 0, m.material[16]};
        }
    });
}

void TextureObject(int object, int image) { TextureObjectStage(object, 0, image); }

void TextureObjectStage(int object, int stage, int image) {
    Object* o = Checked(object);
    if (!o) return;
    // Image 0 skips the existence check and is passed on; any other number must name an existing
    // image.
    if (image != 0 && !image::Exists(image)) {
        core::SetError(kImageMissing);
        return;
    }
    TextureMeshes(*o, image, stage);
}

namespace {

// Add to (scroll) or multiply (scale) one coordinate set's u and v.
void ChangeTextureCoordinates(int object, int set, float u, float v, bool scale) {
    Object* o = Checked(object);
    if (!o || set < 0 || set > 2) return;
    ForEachMesh(*o, [&](Mesh& m) {
        const VertexLayout l = LayoutOf(m.fvf, m.declaration.data());
        // Only sets 0 to 2 pass; meshes whose layout lacks the set or its v component are skipped
        // while the others still change.
        if (!l.valid || set >= l.textureSets || l.texture[set][1] < 0) return;
        for (uint32_t i = 0; i < m.vertexCount; ++i) {
            // Coordinates are floats at 4-byte offsets in the vertex; memcpy reads and writes them
            // without alignment or aliasing concerns.
            uint8_t* vertex = m.vertices.data() + static_cast<std::size_t>(i) * m.vertexSize;
            float tc[2];
            std::memcpy(&tc[0], vertex + l.texture[set][0] * 4, 4);
            std::memcpy(&tc[1], vertex + l.texture[set][1] * 4, 4);
            // Nothing wraps: scrolling u by 0.1 takes 0.95 to 1.05; scaling by 2 takes 0.5 to 1.0.
            if (scale) { tc[0] *= u; tc[1] *= v; } else { tc[0] += u; tc[1] += v; }
            std::memcpy(vertex + l.texture[set][0] * 4, &tc[0], 4);
            std::memcpy(vertex + l.texture[set][1] * 4, &tc[1], 4);
        }
        m.changed = 1;
    });
}

}  // namespace

void ScrollObjectTexture(int object, float u, float v) { ChangeTextureCoordinates(object, 0, u, v, false); }
void ScrollObjectTexture(int object, int set, float u, float v) { ChangeTextureCoordinates(object, set, u, v, false); }
void ScaleObjectTexture(int object, float u, float v) { ChangeTextureCoordinates(object, 0, u, v, true); }
void ScaleObjectTexture(int object, int set, float u, float v) { ChangeTextureCoordinates(object, set, u, v, true); }

//------------------------------------------------------------------------------
// Queries
//------------------------------------------------------------------------------
int ObjectExist(int object) {
    // Only a number outside 1 to kMaxNumber raises an error; an unused number in range returns 0
    // quietly.
    if (object < 1 || object > kMaxNumber) {
        core::SetError(kObjectNumberIllegal);
        return 0;
    }
    const Object* o = FindObject(object);
    return o && o->Present() ? 1 : 0;
}

int ObjectVisible(int object) { Object* o = Checked(object, true); return o ? o->visible : 0; }

float ObjectSizeX(int object) {
    Object* o = Checked(object, true);
    // Bounds extent times the object's scale: bounds from -1 to 1 with scale 2 give 4.
    return o ? (o->bounds.max.x - o->bounds.min.x) * o->scale.x : 0.0f;
}
float ObjectSizeY(int object) {
    Object* o = Checked(object, true);
    return o ? (o->bounds.max.y - o->bounds.min.y) * o->scale.y : 0.0f;
}
float ObjectSizeZ(int object) {
    Object* o = Checked(object, true);
    return o ? (o->bounds.max.z - o->bounds.min.z) * o->scale.z : 0.0f;
}
float ObjectSize(int object) { Object* o = Checked(object, true); return o ? o->bounds.scaledRadius : 0.0f; }

int TotalObjectFrames(int object) {
    Object* o = Checked(object, true);
    if (!o) return 0;
    // An instance answers from its source, which holds the animation and frames; no animation
    // gives 0.
    const Object& owner = o->instanceSource ? *o->instanceSource : *o;
    return owner.animation ? owner.animation->length : 0;
}

int LimbCount(int object) {
    Object* o = Checked(object, true);
    if (!o) return 0;
    const Object& owner = o->instanceSource ? *o->instanceSource : *o;
    return static_cast<int>(owner.frames.size());
}

}  // namespace orvel
