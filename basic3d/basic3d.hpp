// Orvel 3D objects — the object model shared by the object library's files
// and by the libraries that draw, animate, collide or import objects.
//
// Objects live in a slot array indexed by number (1 to 22,000,000) beside a
// draw list that keeps creation order; free-standing meshes have a table of
// their own. An object is a tree of frames ("limbs"), each of which may own a
// mesh; the frame list flattens the tree depth first, so a limb number is an
// index into it. Frames own their child and sibling; the lists only point.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/core.hpp"
#include "core/core_internal.hpp"
#include "maths/formulas.hpp"
#include "platform/gfx/device.hpp"
#include "platform/model/model.hpp"

namespace orvel::basic3d {

using maths::Matrix;

constexpr int32_t kMaxNumber = 22000000;
constexpr int kMaxDeleteCallbacks = 25;
constexpr int kDeclarationElements = 65;
constexpr float kDegreesToRadians = static_cast<float>(0.01745329238474369);

// Runtime errors of the object library.
enum Error : uint32_t {
    kMeshNumberIllegal = 7001, kMeshNotMade = 7002, kMeshMissing = 7003,
    kObjectNumberIllegal = 7006, kObjectExists = 7007, kObjectMissing = 7008,
    kObjectNotBuilt = 7018, kLimbNumberIllegal = 7021, kLimbMissing = 7023,
    kLimbNotNext = 7026, kLimbNotAttached = 7028, kNotAnObjectFile = 7030,
    kFileMissing = 105, kFileExists = 106, kImageMissing = 501,
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// Box, centre and radius of an object or a mesh.
struct Bounds {
    Vec3 min, max, centre;
    float radius = 0, scaledRadius = 0;
    float cullRadius = 0, scaledCullRadius = 0;
    int32_t shapeCode = 0, shapeValue = 0;   // 2 for the boxed shapes
};

// One texture stage of a mesh, with the stage and sampler values the
// renderer sets (the device's numbers).
struct TextureRecord {
    std::string name;                  // the image's file name (under 256 characters)
    int32_t image = 0;                 // image number; 0: none
    int32_t stage = 0;
    int32_t colourOp = 2, colourArg1 = 0, colourArg2 = 0;   // select the diffuse colour
    int32_t addressU = 1, addressV = 1;                     // wrap
    int32_t magFilter = 2, minFilter = 2, mipFilter = 2;    // linear
    int32_t coordMode = 0;             // 0 stage coordinates, 1 sphere map, 2 cube reflection, 3/10-17 sets
    int32_t settingA = 0, settingB = 0;
};

struct Bone {
    std::string name;
    std::vector<int32_t> vertices;     // influenced vertices
    std::vector<float> weights;        // one per vertex
    Matrix offset = maths::Identity();
};

// A range of a mesh's indices drawn with its own material and texture.
struct MultiMaterial {
    std::string textureName;
    int32_t image = 0;
    std::array<float, 17> material{};
    int32_t start = 0, vertexCount = 0, primitiveCount = 0;
};

struct Frame;
struct FrameTreeDeleter {
    void operator()(Frame* frame) const;
};
using FramePtr = std::unique_ptr<Frame, FrameTreeDeleter>;

// Material: diffuse, ambient, specular, emissive (r, g, b, a each), power.
using MaterialValues = std::array<float, 17>;
MaterialValues DefaultMaterial();

struct Mesh {
    uint32_t fvf = 0;                  // 0: the declaration describes the vertex
    uint32_t vertexSize = 0;
    std::vector<uint8_t> savedVertices;   // copy taken when the object was finished
    std::vector<uint8_t> vertices;     // vertexCount x vertexSize
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0, indexCount = 0;
    uint32_t primitiveType = 4;        // triangle list
    uint32_t drawVertexCount = 0, drawPrimitiveCount = 0;
    std::array<uint8_t, kDeclarationElements * 8> declaration{};
    uint8_t usesEffect = 0;
    std::string effectFile;
    std::vector<Bone> bones;
    std::vector<TextureRecord> textures;
    std::vector<FramePtr> frameList;   // frames the mesh's bones refer to, as stored in files
    MaterialValues material = DefaultMaterial();
    uint8_t materialFlag = 0;          // kept with the material in files
    uint8_t multiMaterialOn = 0;
    std::vector<MultiMaterial> multiMaterials;
    uint8_t wireframe = 0, light = 1, cull = 1, fog = 1, ambient = 1, transparency = 0, ghost = 0;
    uint8_t visible = 1, zRead = 1, zWrite = 1, localMatrix = 0;
    int32_t alphaTestMode = 0, ghostMode = 2;
    uint8_t biasOn = 0;
    float biasSlope = 0, bias = 0;
    int32_t cullDirection = 0;         // 0 default, 2 counter-clockwise, 3 clockwise
    float mipBias = 0;
    int32_t keptValue = 0;             // stored with the mesh in files
    uint8_t changed = 1;               // vertex data changed since the last draw
    Bounds bounds;

    // Resize the vertex and index data (counts follow).
    void Resize(uint32_t vertices, uint32_t indices);
};

struct Frame {
    std::string name;
    FramePtr child, sibling;
    Frame* parent = nullptr;           // null for the root (not stored)
    Matrix transform = maths::Identity();   // relative to the parent, as loaded
    Matrix user = maths::Identity();        // the limb's offset, rotation and scale
    Matrix animation = maths::Identity();   // set by the animation player
    Matrix combined = maths::Identity();    // frame to world of the last update
    uint8_t animated = 0;              // the animation matrix replaces the transform
    Vec3 offset, rotation, scale{1, 1, 1};  // the limb's own placement
    uint8_t matrixCurrent = 0;
    std::unique_ptr<Mesh> mesh;
    std::unique_ptr<Mesh> shadowMesh;
    std::array<std::unique_ptr<Mesh>, 4> auxMeshes;
};

// Keyframe animation data (stored and read back; played by the animation player).
struct PositionKey {
    int32_t time;
    float value[3];
    float data[3];                     // interpolation data
};
struct RotationKey {
    int32_t time;
    float q[4];                        // w, x, y, z
};
struct MatrixKey {
    int32_t time;
    Matrix matrix, second;
};
struct Animation {
    std::string frameName;             // the frame it drives
    std::vector<PositionKey> positions, scales;
    std::vector<RotationKey> rotations;
    std::vector<MatrixKey> matrices;
    bool baked = false;                // carries a baked bone-matrix table
    int32_t bakedStart = 0;
    std::vector<int32_t> bakedFrames;
    int32_t rows = 0, columns = 0;
    std::vector<Matrix> bakedMatrices; // rows x columns
};
struct AnimationSet {
    std::string name;
    int32_t length = 0;                // in frames
    std::vector<Animation> animations;
};

using DeleteCallback = void (*)(int object, int userValue);

// A frame's pose taken apart: translation, rotation (w, x, y, z) and scale.
struct Pose {
    float t[3] = {0, 0, 0};
    float q[4] = {1, 0, 0, 0};
    float s[3] = {1, 1, 1};
};

// Playback of an object's animation set; each object has its own, also when
// clones share the key data.
struct PlaybackState {
    float frame = 0;                   // current frame (key times count frames)
    float speed = 1;                   // frames per update (speed percent / 100)
    float start = 0, end = -1;         // playing range; end below 0: the set's length
    uint8_t playing = 0, looping = 0;
    float interpolation = 1;           // share of the way to a new pose per update (1: all)
    uint8_t poseDirty = 1;             // the pose must be sampled again
    std::vector<Pose> poses;           // per animation, the pose last applied
    uint32_t skinVersion = ~0u;        // frame-list version the bone frames below belong to
    std::vector<std::vector<Frame*>> boneFrames;   // per mesh, per bone
};

// Collision settings of an object and what the broad phase keeps of it.
struct CollisionState {
    uint8_t on = 1;
    int32_t kind = 1;                  // 0 sphere, 1 box, 2 polygons
    float radius = -1;                 // sphere radius in object units; below 0: the object's own
    uint8_t automatic = 0;             // slid out of what it moves into at each update
    float autoRadius = 0;
    int32_t autoResponse = 1;          // 1 slide along, 0 stop at the contact
    Vec3 resolved;                     // where the last slide left it
    uint8_t resolvedValid = 0;
    std::vector<int32_t> touching;     // objects touched at the last hit check (0 key: all)
    // broad phase
    uint8_t dirty = 0;                 // listed in the state's dirty list
    int32_t slot = -1;                 // index in the sorted broad-phase list
    Vec3 localMin, localMax;           // box in object space, limbs and animation applied
    uint32_t shapeVersion = 0;         // counts changes of the limbs, meshes and pose
    uint32_t boxVersion = ~0u;         // the shape version the box above belongs to
    uint8_t posed = 0;                 // some frame takes its matrix from the animation
    Vec3 worldMin, worldMax;           // axis-aligned box in the world
    Vec3 sphereCentre;                 // the sphere and the turned box in the world
    float sphereRadius = 0;
    Vec3 boxCentre, boxAxis[3];        // unit axes
    float boxHalf[3] = {0, 0, 0};
    uint64_t closedKey = ~0ull;        // mesh counts the closed flags below belong to
    std::vector<uint8_t> closedMeshes; // per mesh: a closed surface (has an inside)
};

struct Object {
    int32_t number = 0;
    // hierarchy
    std::vector<Mesh*> meshes;         // in frame-list order
    std::vector<Frame*> frames;        // depth first; a limb number indexes it
    FramePtr root;
    std::shared_ptr<AnimationSet> animation;   // shared by clones that share animation
    std::vector<Frame*> animatedFrames;        // per animation, the frame it drives (or null)
    uint32_t frameListVersion = 0;             // counts rebuilds of the frame list
    // bounds
    Bounds bounds;
    uint8_t positionChanged = 1, secondUpdate = 0;
    // placement
    Vec3 position, previousPosition, angle, scale{1, 1, 1};
    Vec3 look{0, 0, 1}, up{0, 1, 0}, right{1, 0, 0};
    uint8_t freeFlight = 0, usePivot = 0, glued = 0, matrixLocked = 0;
    int32_t glueObject = 0, glueLimb = 0;
    int32_t rotationOrder = 0;
    float cameraDistance = 0;
    // The world matrix is scale x rotation x translation; the scale and the
    // translation are the fields above, not kept as matrices of their own.
    Matrix rotation = maths::Identity(), scaleRotation = maths::Identity(), world = maths::Identity();
    Matrix freeFlightMatrix = maths::Identity(), pivot = maths::Identity();
    // state
    uint8_t visible = 1, drawnLate = 0, ghosted = 0, sortedTransparency = 0, waterTransparency = 0;
    uint8_t noZDepth = 0, lockedToCamera = 0, reflectionPlane = 0, reflectionClips = 0, refreshDistance = 0;
    int32_t excluded = 0;
    uint8_t castsShadow = 0;
    uint32_t cameraMask = 0xFFFFFFFF;
    float fieldOfView = 0;             // degrees; 0: the camera's
    float fade = 1.0f;
    Object* instanceSource = nullptr;
    int32_t instanceCount = 0;         // instances made from this object
    std::vector<uint8_t> instanceLimbStates;
    std::vector<uint8_t> customData;
    std::vector<std::pair<DeleteCallback, int>> deleteCallbacks;
    uint8_t insertPending = 1;         // the render manager has not listed it yet
    PlaybackState playback;
    CollisionState collision;

    bool IsInstance() const { return instanceSource != nullptr; }
    bool Present() const { return root != nullptr || instanceSource != nullptr; }
};

// Module state of the object library.
struct Basic3DState {
    CoreData* core = nullptr;
    ErrorRecord* errors = nullptr;
    gfx::Device* device = nullptr;
    std::vector<Object*> objects;      // slot array; its size is the capacity
    std::vector<int32_t> drawList;     // object numbers in creation order
    std::vector<Mesh*> meshes;         // the mesh table; its size is the capacity
    bool instancesCountAsObjects = false;
    bool listsOutOfDate = true;        // the render manager rebuilds its view
    bool textWriter = false;           // the object writer writes its text variant
    std::string lastLoadError;         // why the last object or mesh file did not load
    model::ImportLimits importLimits;  // caps on imported model files
    uint8_t shared[68]{};
    // collision broad phase
    std::vector<int32_t> collisionDirty;   // objects moved since the last collision query
    bool collisionRebuild = true;          // objects came or went: list everything again
};

extern Basic3DState S;

// Every change of an object's placement, limbs or pose goes through here:
// the matrix is rebuilt before the next draw and the collision broad phase
// looks at the object again.
inline void MarkMoved(Object& object) {
    object.positionChanged = 1;
    if (!object.collision.dirty) {
        object.collision.dirty = 1;
        S.collisionDirty.push_back(object.number);
    }
}
// Instances draw their source's frames: a reshaped source moves them too.
void MarkInstancesMoved(const Object& source);
// The same for changes of its limbs, meshes or pose: its collision shape is
// measured again.
inline void MarkReshaped(Object& object) {
    ++object.collision.shapeVersion;
    MarkMoved(object);
    if (object.instanceCount > 0) MarkInstancesMoved(object);
}

//------------------------------------------------------------------------------
// Table and checks (each check raises its runtime error and returns false)
//------------------------------------------------------------------------------
Object* FindObject(int number);        // null when free (no check, no error)
bool CheckObject(int number, bool acceptInstance = false);
bool CheckNewObject(int number);
bool CheckObjectLimb(int number, int limb, bool acceptInstance = false);
bool CheckMesh(int number);
// The frame of a checked limb.
Frame* LimbFrame(Object& object, int limb);
int ObjectCapacity();

//------------------------------------------------------------------------------
// Object life
//------------------------------------------------------------------------------
// A record with one root frame named `name` and an empty mesh on it,
// appended to the draw list; `count` frames when a chain is asked for.
Object* CreateObjectRecord(int number, const char* name);
Object* CreateObjectChain(int number, const char* name, int count);
// File an object built elsewhere (a loaded stream) under a number.
void StoreObject(int number, Object* object);
// Lists, saved vertices, bounds, default placement, automatic camera and the
// render manager's mark. False (7018, object freed, slot cleared) when the
// object has no frames. radius -1: the object's own.
bool FinishNewObject(int number, float radius);
void DeleteObjectRecord(int number);
// Flatten the tree into the frame and mesh lists (and map the animations to
// the frames they drive again).
void BuildFrameList(Object& object);
// Per animation, the frame of the object it drives; an empty set is freed.
void MapAnimationsToFrames(Object& object);
// Mesh bounds, then the object's bounds over its frames' meshes.
void ComputeMeshBounds(Mesh& mesh);
void ComputeObjectBounds(Object& object);

//------------------------------------------------------------------------------
// Placement
//------------------------------------------------------------------------------
void UpdateObjectMatrix(Object& object, const Frame* glueFrame);
void UpdateDirectionVectors(Object& object);
// Rotation from the three angles (or the free-flight matrix); false (and
// the rotation kept) for an unknown rotation order.
bool BuildRotation(Object& object);
void UpdateDrawnLate(Object& object);
// The angles (degrees, x-y-z order) of a rotation matrix.
Vec3 AnglesOfMatrix(const Matrix& rotation);
// Matrix and frame matrices current, glue followed: before anything reads
// world positions.
void RefreshObject(Object& object);
// Scale factors (1 = 100 percent) and the scaled radii they imply.
void ApplyScale(Object& object, float x, float y, float z);
// A limb's user matrix from its offset, rotation and scale.
void RebuildLimbMatrix(Frame& frame);
// A frame's matrix relative to its parent: the limb's own placement, then
// the animated pose, which replaces the frame's matrix as loaded while the
// animation player drives the frame.
inline Matrix LocalFrameMatrix(const Frame& frame) {
    return maths::Multiply(frame.user, frame.animated ? frame.animation : frame.transform);
}
// Frame-to-world matrices of every frame (parents first).
void UpdateCombinedMatrices(Object& object);
// Bring a glued object to its limb (matrix rebuilt against the limb).
void FollowGlue(Object& object);

//------------------------------------------------------------------------------
// Meshes
//------------------------------------------------------------------------------
// Float offsets inside a vertex; -1 for an element the format lacks.
struct VertexLayout {
    int strideFloats = 0, strideBytes = 0;
    int position = -1, rhw = -1, normal = -1, pointSize = -1, diffuse = -1, specular = -1;
    int texture[8][4];                 // u, v, w, q of each set
    int textureSets = 0;
    bool valid = false;
};
VertexLayout LayoutOf(uint32_t fvf, const uint8_t* declaration = nullptr);
// Allocate the mesh's data for a format; false when the format is not
// drawable or memory runs out.
bool MakeMesh(Mesh& mesh, uint32_t fvf, uint32_t vertexCount, uint32_t indexCount);
void SetVertex(Mesh& mesh, const VertexLayout& layout, uint32_t index, float x, float y, float z, float nx, float ny,
               float nz, uint32_t diffuse, float u, float v);
// Texture every mesh of an object with an image on a stage (image 0: none).
void TextureMeshes(Object& object, int image, int stage);
void TextureMesh(Mesh& mesh, int image, int stage);
// Deep copies.
std::unique_ptr<Mesh> CopyMesh(const Mesh& mesh);
// The vertex indices of a mesh's triangles, three per triangle, whatever its
// primitive type (lists, strips and fans; indexed or not). Empty for points
// and lines.
std::vector<uint32_t> TriangleIndices(const Mesh& mesh);
FramePtr CopyFrameTree(const Frame& frame, bool withSiblings);

//------------------------------------------------------------------------------
// Object stream
//------------------------------------------------------------------------------
std::vector<uint8_t> SaveObjectToBuffer(const Object& object, bool text = false);
// The object a stream holds, or null (damaged or not a stream); the object
// is not finished or filed.
Object* LoadObjectFromBuffer(const uint8_t* buffer, std::size_t size);
bool ReadWholeFile(const char* name, std::vector<uint8_t>& bytes);
// The object stream of a file named by a program: an .ovx file as it is or
// a model converted by the importer. Raises 105 or 7018 and returns false.
// `imported`, when given, tells which of the two it was.
bool StreamOfFile(const char* file, std::vector<uint8_t>& stream, bool* imported = nullptr);
// A name ending in ".ovx" (or ".x" when textXToo and the model part is
// built) that is not taken yet; raises 7030 or 106.
bool CheckSaveName(const char* file, std::string& path, bool textXToo = false);
bool WriteWholeFile(const char* name, const uint8_t* data, std::size_t size);

//------------------------------------------------------------------------------
// Animation and collision
//------------------------------------------------------------------------------
// Per frame, before the camera loop: plays every object's animation, skins
// its meshes and slides the objects with automatic collision.
void UpdateAnimations();
// Sample the object's animation at its current frame into its frames and
// skinned meshes (the pose moves the whole way, whatever the interpolation).
void ApplyPose(Object& object, bool snap);
// Each frame's matrix relative to its object (limbs and pose applied), by
// frame-list index.
void FramesToObject(const Object& object, std::vector<Matrix>& out);
// Slide every object with automatic collision out of what it moved into.
void ResolveAutomaticCollisions();

//------------------------------------------------------------------------------
// Hooks into other libraries (weak: absent libraries are skipped)
//------------------------------------------------------------------------------
void CallAutoCamera(float x, float y, float z, float radius);

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
void RefreshD3D(int mode);
extern const core::LibraryEntries kEntries;
extern const core::FrameEntries kFrameEntries;

}  // namespace orvel::basic3d
