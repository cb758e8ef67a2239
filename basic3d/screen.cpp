// Orvel 3D objects — objects seen through the cameras: where an object lands
// on the screen, picking an object at a screen point, orientation from the
// current camera, and the placement routines the camera and light
// libraries use to follow objects.

#include <cmath>
#include <cstring>
#include <limits>

#include "basic3d/basic3d.hpp"
#include "camera/camera.hpp"
#include "common/object_placement.hpp"

#include <orvel/basic3d.hpp>

namespace orvel::camera {
// Weak: objects work without the camera library (then nothing is on screen).
const CameraRecord* CurrentCamera() __attribute__((weak));
}  // namespace orvel::camera

namespace orvel::basic3d {
namespace {

Matrix FromDevice(const gfx::Matrix& d) {
    Matrix m;
    std::memcpy(&m, &d, sizeof m);
    return m;
}

// CurrentCamera is declared weak, so its address is null when no camera library is linked. Testing
// it before the call avoids calling through a null address, and every screen query then sees no
// camera.
const camera::CameraRecord* Camera() { return camera::CurrentCamera ? camera::CurrentCamera() : nullptr; }

// The object's world position, glue followed.
Vec3 WorldPosition(Object& o) {
    // RefreshObject runs first so the world matrix includes the latest position and glue. The
    // translation is read from the fourth row because these matrices take row vectors (point times
    // matrix).
    RefreshObject(o);
    return {o.world.m[3][0], o.world.m[3][1], o.world.m[3][2]};
}

// A projected point in viewport pixels. inFront is false both when the point is at or behind the
// eye and when its depth lies outside the near-far range.
struct ScreenPoint {
    float x = 0, y = 0;
    bool inFront = false;
};

ScreenPoint Project(const camera::CameraRecord& c, const Vec3& p) {
    // Row-vector order: a point is carried to clip space by p * view * projection, so view comes
    // first in the product.
    const Matrix viewProjection = maths::Multiply(FromDevice(c.view), FromDevice(c.projection));
    const maths::Vec<4> h = maths::Transform(maths::Vec<4>{p.x, p.y, p.z, 1.0f}, viewProjection);
    ScreenPoint s;
    // A w of zero or less means the point is on or behind the eye plane, where dividing by w would
    // flip or blow up the coordinates. The default point (0, 0, not in front) is returned instead.
    if (h[3] <= 0.0f) return s;
    const gfx::Viewport& v = c.cameraView;
    // Normalised x in -1..1 becomes a pixel column. For example, x/w = 0 on a viewport at x 0 with
    // width 640 gives 0 + 1 * 0.5 * 640 = 320, the centre.
    s.x = static_cast<float>(v.x) + (h[0] / h[3] + 1.0f) * 0.5f * static_cast<float>(v.width);
    // y is flipped because normalised y grows upward while rows grow downward: y/w = 1 lands on
    // v.y, the top row.
    s.y = static_cast<float>(v.y) + (1.0f - h[1] / h[3]) * 0.5f * static_cast<float>(v.height);
    // Depth is tested in clip space (0 <= z <= w), which is the 0..1 depth range after division.
    s.inFront = h[2] >= 0.0f && h[2] <= h[3];
    return s;
}

// Distance along a ray (origin o, unit direction d) to a triangle, or a
// negative value when it misses.
float RayTriangle(const maths::Vec<3>& o, const maths::Vec<3>& d, const maths::Vec<3>& a, const maths::Vec<3>& b,
                  const maths::Vec<3>& c) {
    // Solves o + t*d = a + u*e1 + v*e2 for t, u and v by determinants. p and q are reused so each
    // determinant needs only one dot product.
    const maths::Vec<3> e1 = maths::Subtract<3>(b, a), e2 = maths::Subtract<3>(c, a);
    const maths::Vec<3> p = maths::Cross(d, e2);
    const float det = maths::Dot<3>(e1, p);
    // A near-zero determinant means the ray runs parallel to the triangle's plane, and that counts
    // as a miss. The sign of det is never tested, so both windings are hit.
    if (std::fabs(det) < 1e-12f) return -1.0f;
    const float inv = 1.0f / det;
    const maths::Vec<3> t = maths::Subtract<3>(o, a);
    const float u = maths::Dot<3>(t, p) * inv;
    // u and v are the barycentric weights of b and c. The point is inside the triangle only while
    // u >= 0, v >= 0 and u + v <= 1.
    if (u < 0.0f || u > 1.0f) return -1.0f;
    const maths::Vec<3> q = maths::Cross(t, e1);
    const float v = maths::Dot<3>(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return -1.0f;
    // t is the distance along d, in world units when d has unit length. It is negative for a
    // triangle behind the origin, which callers treat as a miss.
    return maths::Dot<3>(e2, q) * inv;
}

// The nearest hit of a ray on an object's triangles as drawn; negative for none.
float RayObject(Object& o, const maths::Vec<3>& origin, const maths::Vec<3>& dir) {
    RefreshObject(o);
    // Bounding sphere first: most objects are missed there.
    const Vec3 c = o.bounds.centre;
    const maths::Vec<3> centre = maths::TransformCoord(maths::Vec<3>{c.x, c.y, c.z}, o.world);
    const maths::Vec<3> toCentre = maths::Subtract<3>(centre, origin);
    const float along = maths::Dot<3>(toCentre, dir);
    const float r = o.bounds.scaledRadius;
    // The squared distance from the centre to the ray's line is |toCentre|^2 - along^2. For
    // example, a length of 5 with along 4 gives 9, so any radius under 3 is rejected. The whole
    // line is tested, so spheres behind the origin still go on to the triangle test.
    if (maths::LengthSquared<3>(toCentre) - along * along > r * r) return -1.0f;
    // An instance draws its source's frames and meshes, but which limbs show still comes from the
    // instance itself.
    Object& owner = o.instanceSource ? *o.instanceSource : o;
    float best = -1.0f;
    for (std::size_t i = 0; i < owner.frames.size(); ++i) {
        // For an instance, only limbs whose state is set are tested. Limbs past the end of the
        // state list count as hidden.
        if (o.IsInstance() && (i >= o.instanceLimbStates.size() || !o.instanceLimbStates[i])) continue;
        const Frame* f = owner.frames[i];
        const Mesh* m = f->mesh.get();
        // Hidden or empty meshes are skipped, so only what is drawn can be hit.
        if (!m || !m->visible || m->vertexCount == 0) continue;
        const VertexLayout l = LayoutOf(m->fvf, m->declaration.data());
        // Without a valid layout and a position offset, positions cannot be read out of the raw
        // vertex bytes.
        if (!l.valid || l.position < 0) continue;
        auto at = [&](uint32_t v) {
            maths::Vec<3> p;
            // The position offset is counted in 4-byte units, hence * 4. The 12 bytes copied are
            // three floats, and each vertex starts vertexSize bytes after the previous one.
            std::memcpy(p.data(), m->vertices.data() + static_cast<std::size_t>(v) * m->vertexSize + l.position * 4, 12);
            // Each vertex goes through its frame's combined matrix, so triangles are tested in the
            // same space as the ray.
            return maths::TransformCoord(p, f->combined);
        };
        const std::vector<uint32_t> tris = TriangleIndices(*m);
        // Indices come in threes; the t + 2 bound drops a trailing incomplete group.
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
            const float hit = RayTriangle(origin, dir, at(tris[t]), at(tris[t + 1]), at(tris[t + 2]));
            // Keeps the smallest non-negative distance across all limbs, so the nearest surface
            // wins. best stays -1 when nothing is hit.
            if (hit >= 0.0f && (best < 0.0f || hit < best)) best = hit;
        }
    }
    return best;
}

// Distance of the last successful pick, read back through PickDistance. Each pick resets it to 0
// before doing anything else.
float gPickDistance = 0.0f;

}  // namespace

//------------------------------------------------------------------------------
// Placement for the camera and light libraries
//------------------------------------------------------------------------------
bool GetObjectPlacement(int object, ObjectPlacement* out) {
    Object* o = FindObject(object);
    // A missing or absent object, or a null out, returns false with out untouched.
    if (!o || !o->Present() || !out) return false;
    const Vec3 p = WorldPosition(*o);
    *out = ObjectPlacement{};
    out->position[0] = p.x, out->position[1] = p.y, out->position[2] = p.z;
    out->angles[0] = o->angle.x, out->angles[1] = o->angle.y, out->angles[2] = o->angle.z;
    // Pairs each source axis with its destination array so one loop copies all three.
    const Vec3* axes[3] = {&o->look, &o->up, &o->right};
    float* to[3] = {out->look, out->up, out->right};
    for (int i = 0; i < 3; ++i) to[i][0] = axes[i]->x, to[i][1] = axes[i]->y, to[i][2] = axes[i]->z;
    // Copied as raw bytes: the placement's freeFlight field must match the object's matrix in size
    // and layout.
    std::memcpy(&out->freeFlight, &o->freeFlightMatrix, sizeof out->freeFlight);
    out->freeFlightOn = o->freeFlight;
    out->rotationOrder = o->rotationOrder;
    return true;
}

void SetObjectPosition(int object, float x, float y, float z) { PositionObject(object, x, y, z); }
void SetObjectAngles(int object, float ax, float ay, float az) { RotateObject(object, ax, ay, az); }

}  // namespace orvel::basic3d

namespace orvel {

using namespace basic3d;

void SetObjectToCameraOrientation(int object) {
    if (!CheckObject(object, true)) return;
    Object& o = *FindObject(object);
    const camera::CameraRecord* c = Camera();
    // With no camera the object is left unchanged.
    if (!c) return;
    o.look = {c->look[0], c->look[1], c->look[2]};
    o.up = {c->up[0], c->up[1], c->up[2]};
    o.right = {c->right[0], c->right[1], c->right[2]};
    o.angle = {c->angles[0], c->angles[1], c->angles[2]};
    // The camera keeps a view rotation; the object's is its inverse.
    Matrix inverse;
    float determinant;
    // If the camera's matrix cannot be inverted, the object keeps its previous free-flight matrix.
    // The axes, angles and order are still taken from the camera.
    if (maths::Inverse(FromDevice(c->freeFlightMatrix), inverse, determinant)) o.freeFlightMatrix = inverse;
    o.freeFlight = c->freeFlight;
    // A camera's order 1 turns x, y, z, as an object's order 0 does.
    o.rotationOrder = c->rotationOrder == 1 ? 0 : 1;
    o.positionChanged = 1;
}

float ObjectScreenX(int object) {
    if (!CheckObject(object, true)) return 0.0f;
    const camera::CameraRecord* c = Camera();
    // Returns 0 for a missing object, for no camera, and for a point behind the eye, where Project
    // leaves its default.
    return c ? Project(*c, WorldPosition(*FindObject(object))).x : 0.0f;
}

float ObjectScreenY(int object) {
    if (!CheckObject(object, true)) return 0.0f;
    const camera::CameraRecord* c = Camera();
    return c ? Project(*c, WorldPosition(*FindObject(object))).y : 0.0f;
}

int ObjectInScreen(int object) {
    if (!CheckObject(object, true)) return 0;
    const camera::CameraRecord* c = Camera();
    if (!c) return 0;
    const ScreenPoint s = Project(*c, WorldPosition(*FindObject(object)));
    const gfx::Viewport& v = c->cameraView;
    // Half-open bounds: on a 640-wide view at x 0, columns 0 to 639 count as on screen and 640
    // does not.
    return s.inFront && s.x >= static_cast<float>(v.x) && s.x < static_cast<float>(v.x + v.width) &&
                   s.y >= static_cast<float>(v.y) && s.y < static_cast<float>(v.y + v.height)
               ? 1
               : 0;
}

int PickObject(int screenX, int screenY, int first, int last) {
    // Cleared first so a failed pick never leaves an earlier distance readable.
    gPickDistance = 0.0f;
    const camera::CameraRecord* c = Camera();
    // Object numbers start at 1, so a result of 0 always means nothing was picked.
    if (!c || first < 1 || last < first) return 0;
    // The ray from the camera through the pixel's centre, in world space.
    const gfx::Viewport& v = c->cameraView;
    // A zero-size viewport would divide by zero below.
    if (v.width == 0 || v.height == 0) return 0;
    // Maps the pixel centre into -1..1. On a 640-wide view at x 0, pixel 0 gives 0.5 / 640 * 2 - 1
    // ≈ -0.998 and pixel 639 gives ≈ 0.998.
    const float nx = (static_cast<float>(screenX - static_cast<int>(v.x)) + 0.5f) / static_cast<float>(v.width) * 2.0f - 1.0f;
    // Flipped like Project, so screen row v.y maps to normalised y near +1.
    const float ny = 1.0f - (static_cast<float>(screenY - static_cast<int>(v.y)) + 0.5f) / static_cast<float>(v.height) * 2.0f;
    Matrix inverse;
    float determinant;
    // The inverse of view * projection takes normalised points back to world space. A singular
    // matrix ends the pick with nothing found.
    if (!maths::Inverse(maths::Multiply(FromDevice(c->view), FromDevice(c->projection)), inverse, determinant)) return 0;
    // Depths 0 and 1 are the near and far planes, so the two points lie on the pixel's line of
    // sight.
    const maths::Vec<3> nearPoint = maths::TransformCoord(maths::Vec<3>{nx, ny, 0.0f}, inverse);
    const maths::Vec<3> farPoint = maths::TransformCoord(maths::Vec<3>{nx, ny, 1.0f}, inverse);
    // The ray starts at the camera position rather than on the near plane. Its direction is
    // normalised so RayObject's distances are world units.
    const maths::Vec<3> origin{c->position[0], c->position[1], c->position[2]};
    const maths::Vec<3> dir = maths::Normalize<3>(maths::Subtract<3>(farPoint, nearPoint));
    int found = 0;
    float best = std::numeric_limits<float>::max();
    // Clamps last to the highest index in the object table.
    last = std::min(last, static_cast<int>(S.objects.size()) - 1);
    for (int n = first; n <= last; ++n) {
        Object* o = FindObject(n);
        if (!o || !o->Present() || !o->visible) continue;
        const float hit = RayObject(*o, origin, dir);
        // The strict < keeps the lower-numbered object when two hits are equally far.
        if (hit >= 0.0f && hit < best) {
            best = hit;
            found = n;
        }
    }
    if (found) gPickDistance = best;
    return found;
}

// Distance from the camera to the last picked surface, or 0 after a failed pick.
float PickDistance() { return gPickDistance; }

}  // namespace orvel
