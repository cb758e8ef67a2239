// Orvel 3D objects — the object and mesh tables, their checks, the life of
// an object from creation to deletion, placement maths and bounds, and the
// library's entry points.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic3d/render.hpp"
#include <orvel/basic3d.hpp>
#include "display/display.hpp"

namespace orvel {
namespace camera { void AutoCamSetCamera(float x, float y, float z, float radius) __attribute__((weak)); }
}  // namespace orvel

namespace orvel::basic3d {

// Keeps the library's shared state S: a table of objects indexed by number, a mesh table, and a
// draw list of object numbers in the order they were stored. CreateObjectRecord or
// CreateObjectChain stores a record with a root frame, and FinishNewObject then flattens the frame
// tree, saves the vertices, computes bounds and builds the world matrix. DeleteObjectRecord frees
// an object, and for a source it frees the source's instances first. Placement runs BuildRotation,
// then UpdateObjectMatrix (scale, rotation, position and glue), then UpdateCombinedMatrices down
// the frames. The Check functions set a core error code and return false when a number fails.
Basic3DState S;

// Only the first eight values are set to 1; the rest stay zero from the value-initialisation.
MaterialValues DefaultMaterial() {
    MaterialValues m{};
    for (int i = 0; i < 8; ++i) m[static_cast<std::size_t>(i)] = 1.0f;   // diffuse and ambient white
    return m;
}

// Frames are freed without recursion: a file may chain thousands of siblings.
void FrameTreeDeleter::operator()(Frame* frame) const {
    std::vector<Frame*> pending{frame};
    while (!pending.empty()) {
        Frame* f = pending.back();
        pending.pop_back();
        if (!f) continue;
        // Releasing first means deleting f no longer frees its child or sibling through their
        // owning pointers, so the destructors never chain; the null that a leaf pushes is skipped
        // on the next pop.
        pending.push_back(f->child.release());
        pending.push_back(f->sibling.release());
        delete f;
    }
}

// Discards the old contents: vertices become vertexTotal × vertexSize zero bytes and indices
// become indexTotal zeros, so vertexSize must be set before the call.
void Mesh::Resize(uint32_t vertexTotal, uint32_t indexTotal) {
    vertices.assign(static_cast<std::size_t>(vertexTotal) * vertexSize, 0);
    indices.assign(indexTotal, 0);
    vertexCount = vertexTotal;
    indexCount = indexTotal;
    changed = 1;
}

//------------------------------------------------------------------------------
// Table and checks
//------------------------------------------------------------------------------
namespace {

// Capacity rule shared by both tables: old + 50, or number + 5 when the
// number lies beyond that.
template <typename T>
bool GrowFor(std::vector<T*>& table, int number, bool stepOf50) {
    const std::size_t capacity = table.size();
    // A number already inside the table needs no growth.
    if (static_cast<std::size_t>(number) < capacity) return true;
    // With 100 slots, number 120 grows the table to 150 and number 200 grows it to 205; with
    // stepOf50 false, number 120 grows it to 125.
    std::size_t grown = stepOf50 && static_cast<std::size_t>(number) < capacity + 50
                            ? capacity + 50
                            : static_cast<std::size_t>(number) + 5;
    try {
        table.resize(grown, nullptr);
    } catch (const std::bad_alloc&) {
        return false;   // the old table stays as it was
    }
    return true;
}

// 0 and negative numbers are illegal, as is anything above kMaxNumber.
bool InRange(int number) { return number >= 1 && number <= kMaxNumber; }

}  // namespace

// Returns null for a number outside the current table as well as for an empty slot, and sets no
// error; it does no kMaxNumber check.
Object* FindObject(int number) {
    if (number < 1 || static_cast<std::size_t>(number) >= S.objects.size()) return nullptr;
    return S.objects[static_cast<std::size_t>(number)];
}

int ObjectCapacity() { return static_cast<int>(S.objects.size()); }

// A record with a root frame passes. A record without one passes only if it has an instanceSource
// and either acceptInstance or S.instancesCountAsObjects is set. A bad number gives
// kObjectNumberIllegal, and any other failure gives kObjectMissing.
bool CheckObject(int number, bool acceptInstance) {
    if (!InRange(number)) {
        core::SetError(kObjectNumberIllegal);
        return false;
    }
    const Object* o = FindObject(number);
    if (!o || !(o->root || (o->instanceSource && (acceptInstance || S.instancesCountAsObjects)))) {
        core::SetError(kObjectMissing);
        return false;
    }
    return true;
}

// Succeeds for a slot beyond the table, an empty slot, or a record that is not Present(); the
// table is not grown here.
bool CheckNewObject(int number) {
    if (!InRange(number)) {
        core::SetError(kObjectNumberIllegal);
        return false;
    }
    // An instance counts as taken too: building over it would drop it unfreed.
    if (const Object* o = FindObject(number); o && o->Present()) {
        core::SetError(kObjectExists);
        return false;
    }
    return true;
}

// Limb numbers may run from 0 to kMaxNumber. An instance's limbs are looked up in its source's
// frame list, because that is where its frames are.
bool CheckObjectLimb(int number, int limb, bool acceptInstance) {
    if (!CheckObject(number, acceptInstance)) return false;
    if (limb < 0 || limb > kMaxNumber) {
        core::SetError(kLimbNumberIllegal);
        return false;
    }
    // CheckObject has already found the record, so FindObject is not null here.
    Object& o = *FindObject(number);
    const Object& owner = o.instanceSource ? *o.instanceSource : o;
    if (static_cast<std::size_t>(limb) >= owner.frames.size() || !owner.frames[static_cast<std::size_t>(limb)]) {
        core::SetError(kLimbMissing);
        return false;
    }
    return true;
}

// Indexes without a bounds check, so the limb must already have passed CheckObjectLimb.
Frame* LimbFrame(Object& object, int limb) {
    Object& owner = object.instanceSource ? *object.instanceSource : object;
    return owner.frames[static_cast<std::size_t>(limb)];
}

// The same two-stage check as CheckObject, for the mesh table and with the mesh error codes.
bool CheckMesh(int number) {
    if (!InRange(number)) {
        core::SetError(kMeshNumberIllegal);
        return false;
    }
    if (static_cast<std::size_t>(number) >= S.meshes.size() || !S.meshes[static_cast<std::size_t>(number)]) {
        core::SetError(kMeshMissing);
        return false;
    }
    return true;
}

//------------------------------------------------------------------------------
// Object life
//------------------------------------------------------------------------------
namespace {

// Every new frame gets an empty mesh; a null name, or one of 256 characters or more, is not
// copied.
FramePtr NewFrame(const char* name) {
    FramePtr f(new Frame);
    if (name && std::strlen(name) < 256) f->name = name;
    f->mesh = std::make_unique<Mesh>();
    return f;
}

// Keeps each number at most once in the draw list, so storing into a slot that is already listed
// does not add it twice.
void AppendToDrawList(int number) {
    if (std::find(S.drawList.begin(), S.drawList.end(), number) == S.drawList.end()) S.drawList.push_back(number);
}

}  // namespace

// Takes ownership of object: if the table cannot grow, the object is deleted and must not be used
// afterwards. A record already in the slot is overwritten without being freed.
void StoreObject(int number, Object* object) {
    if (!GrowFor(S.objects, number, true)) {
        delete object;
        return;
    }
    object->number = number;
    S.objects[static_cast<std::size_t>(number)] = object;
    AppendToDrawList(number);
    // listsOutOfDate makes RebuildLists refresh the render list on its next call; collisionRebuild
    // is raised alongside it.
    S.listsOutOfDate = true;
    S.collisionRebuild = true;
}

// Grows the table before allocating, so a failed grow leaks nothing and returns null;
// StoreObject's own grow then finds the room.
Object* CreateObjectRecord(int number, const char* name) {
    if (!GrowFor(S.objects, number, true)) return nullptr;
    auto* o = new Object;
    o->root = NewFrame(name);
    StoreObject(number, o);
    return o;
}

// Builds count frames as a single chain of children, each with the same name; a count of 0 or 1
// gives just the root. The parent links set here are set again by BuildFrameList.
Object* CreateObjectChain(int number, const char* name, int count) {
    Object* o = CreateObjectRecord(number, name);
    if (!o) return nullptr;
    Frame* last = o->root.get();
    for (int i = 1; i < count; ++i) {
        last->child = NewFrame(name);
        last->child->parent = last;
        last = last->child.get();
    }
    return o;
}

// Fills animatedFrames in step with the animations: entry i is the first frame whose name matches
// animation i's frameName, or null when no frame does. An animation record holding no animations
// is dropped altogether.
void MapAnimationsToFrames(Object& object) {
    object.animatedFrames.clear();
    if (!object.animation) return;
    if (object.animation->animations.empty()) {
        object.animation.reset();
        return;
    }
    for (const Animation& a : object.animation->animations) {
        Frame* driven = nullptr;
        // The search is linear for each animation, and a duplicate frame name always resolves to
        // the earliest frame in the list.
        for (Frame* f : object.frames)
            if (f->name == a.frameName) {
                driven = f;
                break;
            }
        object.animatedFrames.push_back(driven);
    }
}

// Flattens the frame tree into frames, the order that limb numbers index, collects each frame's
// mesh, and repairs the parent links on the way.
void BuildFrameList(Object& object) {
    object.frames.clear();
    object.meshes.clear();
    // Depth first: a frame, then its children, then its next sibling.
    std::vector<Frame*> pending;
    if (object.root) pending.push_back(object.root.get());
    while (!pending.empty()) {
        Frame* f = pending.back();
        pending.pop_back();
        object.frames.push_back(f);
        if (f->mesh) object.meshes.push_back(f->mesh.get());
        // A sibling shares its predecessor's parent. The sibling is pushed before the child, so
        // the child is popped first, which gives the order described above.
        if (f->sibling) {
            f->sibling->parent = f->parent;
            pending.push_back(f->sibling.get());
        }
        if (f->child) {
            f->child->parent = f;
            pending.push_back(f->child.get());
        }
    }
    // Both counters change on every rebuild, so a stored value that differs shows that the frame
    // list or the shape has changed since it was read.
    ++object.frameListVersion;
    ++object.collision.shapeVersion;
    // Frames may have gone: the animations find theirs again.
    for (Frame* f : object.frames) f->animated = 0;
    MapAnimationsToFrames(object);
    object.playback.poseDirty = 1;
    S.listsOutOfDate = true;
    S.collisionRebuild = true;
}

// Reads each vertex's position as three floats at byte offset position × 4 within its stride. An
// empty mesh, a layout with no position, a stride too short for the position, or a buffer smaller
// than vertexCount × stride each give a default Bounds.
void ComputeMeshBounds(Mesh& mesh) {
    Bounds& b = mesh.bounds;
    const VertexLayout layout = LayoutOf(mesh.fvf, mesh.declaration.data());
    const std::size_t stride = mesh.vertexSize;
    if (!layout.valid || layout.position < 0 || mesh.vertexCount == 0 ||
        stride < static_cast<std::size_t>(layout.position) * 4 + 12 ||
        mesh.vertices.size() < static_cast<std::size_t>(mesh.vertexCount) * stride) {
        b = Bounds{};
        return;
    }
    const uint8_t* first = mesh.vertices.data() + static_cast<std::size_t>(layout.position) * 4;
    // The first pass finds the axis-aligned box, and the centre is the middle of that box.
    float lo[3] = {1000000.0f, 1000000.0f, 1000000.0f}, hi[3] = {-1000000.0f, -1000000.0f, -1000000.0f};
    const uint8_t* at = first;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i, at += stride) {
        float p[3];
        std::memcpy(p, at, 12);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    b.min = {lo[0], lo[1], lo[2]};
    b.max = {hi[0], hi[1], hi[2]};
    b.centre = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    // The second pass takes the radius from the box centre to the farthest vertex. For example,
    // vertices (0,0,0) and (2,0,0) give a centre of (1,0,0) and a radius of 1.
    float r2 = 0;
    at = first;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i, at += stride) {
        float p[3];
        std::memcpy(p, at, 12);
        const float dx = p[0] - b.centre.x, dy = p[1] - b.centre.y, dz = p[2] - b.centre.z;
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    b.radius = b.scaledRadius = std::sqrt(r2);
}

namespace {

// Each frame's matrix relative to the object (its tree's transforms and the
// limbs' own placement, animation aside), parents before children.
std::vector<Matrix> FrameToObjectMatrices(const Object& object) {
    std::vector<Matrix> result(object.frames.size());
    for (std::size_t i = 0; i < object.frames.size(); ++i) {
        const Frame* f = object.frames[i];
        // Row vectors: the limb's user placement acts before the loaded transform.
        Matrix local = maths::Multiply(f->user, f->transform);
        std::size_t parent = 0;
        bool found = false;
        // The parent is searched for among earlier entries, which works because BuildFrameList
        // lists every parent before its children. A frame whose parent is not found is taken as
        // relative to the object.
        if (f->parent)
            for (std::size_t j = 0; j < i; ++j)
                if (object.frames[j] == f->parent) {
                    parent = j;
                    found = true;
                    break;
                }
        // The frame's own matrix comes first, then its parent's chain up to the object.
        result[i] = found ? maths::Multiply(local, result[parent]) : local;
    }
    return result;
}

}  // namespace

// Recomputes every mesh's bounds, then fits an object-space box around each mesh's eight box
// corners after they are transformed. The cullRadius, shape code and shape value survive the reset
// of Bounds; when no mesh has vertices, everything else stays default.
void ComputeObjectBounds(Object& object) {
    ++object.collision.shapeVersion;
    Bounds& b = object.bounds;
    const std::vector<Matrix> toObject = FrameToObjectMatrices(object);
    Vec3 lo{1000000.0f, 1000000.0f, 1000000.0f}, hi{-1000000.0f, -1000000.0f, -1000000.0f};
    int meshes = 0;
    std::size_t only = 0;
    for (std::size_t i = 0; i < object.frames.size(); ++i) {
        Mesh* m = object.frames[i]->mesh.get();
        if (!m) continue;
        ComputeMeshBounds(*m);
        if (m->vertexCount == 0) continue;
        // The mesh's box corners in object space hold every vertex.
        for (int c = 0; c < 8; ++c) {
            maths::Vec<3> p{(c & 1) ? m->bounds.max.x : m->bounds.min.x, (c & 2) ? m->bounds.max.y : m->bounds.min.y,
                            (c & 4) ? m->bounds.max.z : m->bounds.min.z};
            p = maths::TransformCoord(p, toObject[i]);
            lo = {std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2])};
            hi = {std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2])};
        }
        ++meshes;
        // only is read just when exactly one mesh was counted.
        only = i;
    }
    const float cullRadius = b.cullRadius;
    const int32_t code = b.shapeCode, value = b.shapeValue;
    b = Bounds{};
    b.cullRadius = cullRadius;
    b.shapeCode = code;
    b.shapeValue = value;
    if (meshes == 0) return;
    b.min = lo;
    b.max = hi;
    b.centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    // One mesh where the object is: its own radius is the object's.
    if (meshes == 1 && maths::IsIdentity(toObject[only])) {
        b.radius = b.scaledRadius = object.frames[only]->mesh->bounds.radius;
        return;
    }
    // Otherwise a second pass: the radius reaches every vertex (not only the corners).
    float r2 = 0;
    for (std::size_t i = 0; i < object.frames.size(); ++i) {
        const Mesh* m = object.frames[i]->mesh.get();
        if (!m || m->vertexCount == 0) continue;
        const VertexLayout layout = LayoutOf(m->fvf, m->declaration.data());
        if (!layout.valid || layout.position < 0) continue;
        const Matrix& t = toObject[i];
        const uint8_t* at = m->vertices.data() + static_cast<std::size_t>(layout.position) * 4;
        for (uint32_t v = 0; v < m->vertexCount; ++v, at += m->vertexSize) {
            float p[3];
            std::memcpy(p, at, 12);
            // The vertex is multiplied as a row vector, with the translation taken from the fourth
            // row and no divide by w.
            const float dx = p[0] * t.m[0][0] + p[1] * t.m[1][0] + p[2] * t.m[2][0] + t.m[3][0] - b.centre.x;
            const float dy = p[0] * t.m[0][1] + p[1] * t.m[1][1] + p[2] * t.m[2][1] + t.m[3][1] - b.centre.y;
            const float dz = p[0] * t.m[0][2] + p[1] * t.m[1][2] + p[2] * t.m[2][2] + t.m[3][2] - b.centre.z;
            r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
        }
    }
    b.radius = b.scaledRadius = std::sqrt(r2);
}

namespace {

// Deletes the record and removes its number from the draw list, leaving the slot in the table as
// null. Instances and reflections are not handled here; DeleteObjectRecord deals with them first.
void FreeObject(int number) {
    delete S.objects[static_cast<std::size_t>(number)];
    S.objects[static_cast<std::size_t>(number)] = nullptr;
    S.drawList.erase(std::remove(S.drawList.begin(), S.drawList.end(), number), S.drawList.end());
    S.listsOutOfDate = true;
    S.collisionRebuild = true;
}

}  // namespace

// AutoCamSetCamera is declared weak, so when nothing defines it, its address is null and the call
// is skipped.
void CallAutoCamera(float x, float y, float z, float radius) {
    if (camera::AutoCamSetCamera) camera::AutoCamSetCamera(x, y, z, radius);
}

// Runs after the frames have been attached to a created record. An object that ends up with no
// frames is freed and kObjectNotBuilt is set. savedVertices only takes the first copy, so calling
// this again does not overwrite the originals.
bool FinishNewObject(int number, float radius) {
    Object* o = FindObject(number);
    if (!o) return false;
    BuildFrameList(*o);
    if (o->frames.empty()) {
        core::SetError(kObjectNotBuilt);
        FreeObject(number);
        return false;
    }
    for (Mesh* m : o->meshes)
        if (m->savedVertices.empty()) m->savedVertices = m->vertices;
    for (Frame* f : o->frames) f->matrixCurrent = 0;
    // A small non-zero cullRadius makes ApplyScale fill scaledCullRadius, and ComputeObjectBounds
    // keeps the value.
    o->bounds.cullRadius = 0.001f;
    ComputeObjectBounds(*o);
    o->position = o->previousPosition = {};
    o->angle = {};
    // The order matters here: ApplyScale uses the radius just computed, and UpdateDirectionVectors
    // reads the rotation that BuildRotation has just written.
    ApplyScale(*o, 1.0f, 1.0f, 1.0f);
    BuildRotation(*o);
    UpdateDirectionVectors(*o);
    UpdateObjectMatrix(*o, nullptr);
    MarkMoved(*o);
    // A radius of -1 asks the camera to frame the object's own bounding radius.
    CallAutoCamera(0.0f, 0.0f, 0.0f, radius == -1.0f ? o->bounds.radius : radius);
    // RebuildLists clears insertPending when it puts the object into the render list.
    o->insertPending = 1;
    S.listsOutOfDate = true;
    return true;
}

// Only instances that appear in the draw list are found, because the scan walks the draw-list
// numbers.
void MarkInstancesMoved(const Object& source) {
    for (int32_t n : S.drawList)
        if (Object* other = FindObject(n); other && other->instanceSource == &source) MarkMoved(*other);
}

void DeleteObjectRecord(int number) {
    Object* o = FindObject(number);
    if (!o) return;
    // An instance only lowers its source's instanceCount before it is freed.
    if (o->IsInstance()) {
        --o->instanceSource->instanceCount;
    } else {
        // Instances drawing this object's frames go first.
        if (o->instanceCount > 0) {
            // The numbers are gathered first because FreeObject erases entries from the draw list
            // being walked.
            std::vector<int32_t> instances;
            for (int32_t n : S.drawList)
                if (const Object* other = FindObject(n); other && other->instanceSource == o) instances.push_back(n);
            for (int32_t n : instances) FreeObject(n);
        }
        if (o->reflectionPlane) SetReflectionOff(number);
    }
    // (Objects glued to it follow nothing until a new object takes the number.)
    FreeObject(number);
}

//------------------------------------------------------------------------------
// Placement
//------------------------------------------------------------------------------
bool BuildRotation(Object& o) {
    // Free flight supplies a whole matrix, and the angles are ignored.
    if (o.freeFlight) {
        o.rotation = o.freeFlightMatrix;
        return true;
    }
    // Any other order leaves rotation unchanged and returns false, which UpdateObjectMatrix uses
    // to skip the pivot.
    if (o.rotationOrder != 0 && o.rotationOrder != 1) return false;
    // The products of the three axis rotations, written out: order 0 is
    // Rx x Ry x Rz, order 1 is Rz x Ry x Rx (row vectors, the left acts first).
    const float a = o.angle.x * kDegreesToRadians, b = o.angle.y * kDegreesToRadians, c = o.angle.z * kDegreesToRadians;
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c), cc = std::cos(c);
    Matrix& r = o.rotation;
    // With order 0 and only angle.y at 90, row 0 becomes (0,0,-1) and row 2 becomes (1,0,0), so
    // the look row points along +x.
    if (o.rotationOrder == 0) {
        r.m[0][0] = cb * cc, r.m[0][1] = cb * sc, r.m[0][2] = -sb;
        r.m[1][0] = sa * sb * cc - ca * sc, r.m[1][1] = sa * sb * sc + ca * cc, r.m[1][2] = sa * cb;
        r.m[2][0] = ca * sb * cc + sa * sc, r.m[2][1] = ca * sb * sc - sa * cc, r.m[2][2] = ca * cb;
    } else {
        r.m[0][0] = cc * cb, r.m[0][1] = sc * ca + cc * sb * sa, r.m[0][2] = sc * sa - cc * sb * ca;
        r.m[1][0] = -sc * cb, r.m[1][1] = cc * ca - sc * sb * sa, r.m[1][2] = cc * sa + sc * sb * ca;
        r.m[2][0] = sb, r.m[2][1] = -cb * sa, r.m[2][2] = cb * ca;
    }
    // Only the 3×3 part is derived; the translation row and the last column are reset to identity
    // values.
    r.m[0][3] = r.m[1][3] = r.m[2][3] = r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
    r.m[3][3] = 1.0f;
    return true;
}

void UpdateDirectionVectors(Object& o) {
    // (0,0,1), (0,1,0) and (1,0,0) turned by the rotation are its rows.
    const Matrix& r = o.freeFlight ? o.freeFlightMatrix : o.rotation;
    o.look = {r.m[2][0], r.m[2][1], r.m[2][2]};
    o.up = {r.m[1][0], r.m[1][1], r.m[1][2]};
    o.right = {r.m[0][0], r.m[0][1], r.m[0][2]};
}

// Rebuilds world from the angles, pivot, scale and position, optionally relative to a glue frame;
// a locked matrix is left as it was set. The rows are scaled, so scale.x stretches along the
// object's right vector.
void UpdateObjectMatrix(Object& o, const Frame* glueFrame) {
    if (o.matrixLocked) return;
    // (An unknown rotation order keeps the rotation, pivot included.)
    if (BuildRotation(o) && o.usePivot) o.rotation = maths::Multiply(o.pivot, o.rotation);
    // scale x rotation x translation: rows of the rotation scaled, then the position.
    const float scale[3] = {o.scale.x, o.scale.y, o.scale.z};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) o.scaleRotation.m[row][col] = o.rotation.m[row][col] * scale[row];
        o.scaleRotation.m[row][3] = 0.0f;
    }
    o.scaleRotation.m[3][0] = o.scaleRotation.m[3][1] = o.scaleRotation.m[3][2] = 0.0f;
    o.scaleRotation.m[3][3] = 1.0f;
    o.world = o.scaleRotation;
    o.world.m[3][0] = o.position.x, o.world.m[3][1] = o.position.y, o.world.m[3][2] = o.position.z;
    // The glued world is taken relative to the target frame's combined matrix, which must already
    // be current (FollowGlue updates it first).
    if (o.glued && glueFrame) {
        // A negative glueLimb selects position-only mode, and its magnitude is the limb number, as
        // FollowGlue reads it.
        if (o.glueLimb < 0) {
            // Mode 1 takes only the limb's position, not its turn or scale.
            const Matrix& c = glueFrame->combined;
            o.world = maths::Multiply(o.world, maths::Translation(c.m[3][0], c.m[3][1], c.m[3][2]));
        } else {
            o.world = maths::Multiply(o.world, glueFrame->combined);
        }
        // scaleRotation then carries the glue frame's turn and scale as well, with the translation
        // stripped.
        o.scaleRotation = o.world;
        o.scaleRotation.m[3][0] = o.scaleRotation.m[3][1] = o.scaleRotation.m[3][2] = 0.0f;
    }
    // An instance's frames belong to its source, so an instance does not mark them stale.
    if (!o.instanceSource)
        for (Frame* f : o.frames) f->matrixCurrent = 0;
}

// Walks the frames in list order, so a parent's combined matrix is computed before its children
// read it, and top frames take the object's world. An instance computes into its source's frames,
// so a shared frame has to be recomputed just before each use.
void UpdateCombinedMatrices(Object& o) {
    const Matrix& world = o.world;
    Object& owner = o.instanceSource ? *o.instanceSource : o;
    for (Frame* f : owner.frames) {
        // Most frames have no limb placement and no pose: skip the products
        // of identities. An animated frame's pose replaces its loaded matrix.
        const Matrix& parent = f->parent ? f->parent->combined : world;
        const Matrix& own = f->animated ? f->animation : f->transform;
        const bool user = !maths::IsIdentity(f->user);
        if (!user && maths::IsIdentity(own)) {
            f->combined = parent;
        } else {
            // Row-vector order: the user placement, then the frame's own matrix, then the parent
            // chain.
            f->combined = maths::Multiply(user ? maths::Multiply(f->user, own) : own, parent);
        }
        f->matrixCurrent = 1;
    }
}

// Brings the target up to date first. If the target is glued to a third object, it follows its own
// glue, but not when it is glued back to this object, which would recurse without end. The
// target's frames are then combined, and the chosen limb becomes the glue frame. A missing target,
// the object itself, or a target that is not present falls back to an unglued update. A limb
// beyond the owner's frames gives a null frame, and the object is then placed as if unglued.
void FollowGlue(Object& o) {
    if (!o.glued) {
        UpdateObjectMatrix(o, nullptr);
        return;
    }
    Object* target = FindObject(o.glueObject);
    const int limb = o.glueLimb < 0 ? -o.glueLimb : o.glueLimb;
    if (!target || target == &o || !target->Present()) {
        UpdateObjectMatrix(o, nullptr);
        return;
    }
    if (target->glued && target->glueObject != o.number) FollowGlue(*target);
    else UpdateObjectMatrix(*target, nullptr);
    UpdateCombinedMatrices(*target);
    Object& owner = target->instanceSource ? *target->instanceSource : *target;
    const Frame* frame = static_cast<std::size_t>(limb) < owner.frames.size() ? owner.frames[static_cast<std::size_t>(limb)] : nullptr;
    UpdateObjectMatrix(o, frame);
}

// DrawSolid skips objects marked drawnLate; the sorted and late passes pick them up by their own
// flags.
void UpdateDrawnLate(Object& o) {
    o.drawnLate = (o.noZDepth || o.sortedTransparency || o.lockedToCamera || o.ghosted) ? 1 : 0;
}

// The radius scales by the largest factor, so the sphere still contains the stretched mesh: radius
// 2 with scale (1,3,2) gives a scaledRadius of 6. A shadow caster instead adds a fixed 3000 to its
// cull radius. A cullRadius of 0 or less leaves scaledCullRadius as it was.
void ApplyScale(Object& o, float x, float y, float z) {
    o.scale = {x, y, z};
    const float largest = std::max({x, y, z});
    o.bounds.scaledRadius = o.bounds.radius * largest;
    if (o.bounds.cullRadius > 0.0f)
        o.bounds.scaledCullRadius = o.castsShadow ? o.bounds.cullRadius + 3000.0f : o.bounds.cullRadius * largest;
}

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
namespace {

// Deletes every object and mesh and empties every table and the draw list. The capacity restarts
// from zero, so later stores grow the table again.
void FreeAll() {
    for (Object*& o : S.objects) {
        delete o;
        o = nullptr;
    }
    for (Mesh*& m : S.meshes) {
        delete m;
        m = nullptr;
    }
    S.objects.clear();
    S.drawList.clear();
    S.meshes.clear();
    S.collisionDirty.clear();
    S.collisionRebuild = true;
}

// Fog off and light 0 as a white directional light: the scene is lit before
// any light command.
void SetDeviceDefaults() {
    gfx::Device* d = S.device;
    // Without a device, nothing is set.
    if (!d) return;
    d->SetRenderState(gfx::RS_FOGENABLE, 0);
    d->SetRenderState(gfx::RS_FOGCOLOR, 0);
    d->SetRenderState(gfx::RS_FOGVERTEXMODE, gfx::FOG_LINEAR);
    // Fog start and end are float states passed as their bit patterns, which memcpy copies without
    // breaking aliasing rules.
    float start = 0.0f, end = 50000.0f;
    uint32_t bits;
    std::memcpy(&bits, &start, 4);
    d->SetRenderState(gfx::RS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    d->SetRenderState(gfx::RS_FOGEND, bits);
    gfx::Light light{};
    light.type = gfx::LIGHT_DIRECTIONAL;
    light.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.direction = {0.1f, -0.7f, 0.2f};
    light.range = 5000.0f;
    light.attenuation0 = 1.0f;
    d->SetLight(0, light);
    d->LightEnable(0, true);
}

}  // namespace

// Takes the display's device and applies the defaults, and S.shared starts zeroed. It reports
// success even when there is no device.
bool Constructor() {
    S.device = display::GetDevice();
    SetDeviceDefaults();
    std::memset(S.shared, 0, sizeof S.shared);
    return true;
}

// Device objects are released before the tables are freed, then the switches are cleared.
void Destructor() {
    ReleaseRenderResources();
    FreeAll();
    S.device = nullptr;
    S.instancesCountAsObjects = false;
    S.textWriter = false;
}

void SetErrorHandler(ErrorRecord* record) { S.errors = record; }

// record is written to at once, so it must not be null. Passing core data also frees every object
// and mesh.
void PassCoreData(CoreData* record) {
    S.core = record;
    record->passCount = 1;
    record->stencilMode = record->shadowCount = record->reflectionCount = 0;
    FreeAll();
    S.listsOutOfDate = true;
}

// Mode 0 drops the device resources, and mode 1 takes the new device and applies the defaults
// again; any other mode does nothing.
void RefreshD3D(int mode) {
    if (mode == 0) ReleaseRenderResources();
    if (mode == 1) {
        S.device = display::GetDevice();
        SetDeviceDefaults();
    }
}

// The fifth entry is left null.
extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, &RefreshD3D,
};

}  // namespace orvel::basic3d
