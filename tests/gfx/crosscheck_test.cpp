// An independent check of the device against another fixed-function
// pipeline: Mesa's OpenGL 1.x through OSMesa (built only when the library is
// there). The same lit, textured, fogged floor is drawn by both, and the two
// pictures must agree within a small tolerance.
//
// Where the two differ by design, the scene is set up so that they agree:
// - pixel centres: ours sit at whole coordinates, OpenGL's at halves, so the
//   OpenGL projection is moved by half a pixel;
// - rows: OpenGL's first row is the bottom one;
// - depth: OpenGL's clip volume runs -w..w in z, ours 0..w; the scene has
//   nothing behind the near plane, and only the order of depths matters;
// - fog: OpenGL is given each vertex's eye depth as its fog coordinate, the
//   distance the device's vertex fog uses;
// - lights: no spot lights (the cone shapes differ), a local viewer in both,
//   specular added after texturing in both (separate specular colour), and
//   a range long enough never to cut a light;
// - saturation: the device saturates the colour once the specular colour is
//   added, before fog; Mesa carries a sum above 1 through the fog blend. The
//   lights here never take a channel above 1 before fog.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gfx/device.hpp"
#include "platform/window/window.hpp"

namespace orvel::gfx {
namespace {

constexpr int kSize = 128;

Matrix Identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

struct Vec3 { float x, y, z; };
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Norm(Vec3 a) { const float l = std::sqrt(Dot(a, a)); return {a.x / l, a.y / l, a.z / l}; }

Matrix LookAt(Vec3 eye, Vec3 at, Vec3 up) {
    const Vec3 z = Norm(Sub(at, eye)), x = Norm(Cross(up, z)), y = Cross(z, x);
    Matrix m = Identity();
    m.m[0][0] = x.x; m.m[1][0] = x.y; m.m[2][0] = x.z;
    m.m[0][1] = y.x; m.m[1][1] = y.y; m.m[2][1] = y.z;
    m.m[0][2] = z.x; m.m[1][2] = z.y; m.m[2][2] = z.z;
    m.m[3][0] = -Dot(x, eye);
    m.m[3][1] = -Dot(y, eye);
    m.m[3][2] = -Dot(z, eye);
    return m;
}

Matrix Perspective(float fovY, float zn, float zf) {
    Matrix m{};
    m.m[0][0] = m.m[1][1] = 1.0f / std::tan(fovY / 2);
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -zn * zf / (zf - zn);
    return m;
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

struct Vertex { float x, y, z, nx, ny, nz, u, v; };

// The floor: a grid of 16 x 16 quads, x -4..4, z 0..8, facing up.
std::vector<Vertex> Floor() {
    std::vector<Vertex> v;
    const int n = 16;
    auto at = [](int i, int j) {
        const float x = -4 + 8.0f * i / 16, z = 8.0f * j / 16;
        return Vertex{x, 0, z, 0, 1, 0, x / 8, z / 8};   // a checker cell a unit: little minification
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            for (auto [a, b] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}}) v.push_back(at(i + a, j + b));
    return v;
}

const Vec3 kEye{0, 3, -1.5f};
const Vec3 kSunDirection{0.3f, -1, 0.5f};
const Vec3 kLamp{1, 1.5f, 3};
const float kLampAttenuation[3] = {0.5f, 0.1f, 0.05f};
constexpr float kFogStart = 3, kFogEnd = 12;

uint32_t Checker(int x, int y) { return ((x / 2 + y / 2) & 1) ? 0xFFB09060u : 0xFF406080u; }

std::vector<uint32_t> DrawWithDevice(const std::vector<Vertex>& floor, const Matrix& view, const Matrix& proj) {
    platform::RequestBackend("headless");
    Direct3D* d3d = CreateDirect3D(32);
    PresentParameters pp{};
    pp.backBufferWidth = pp.backBufferHeight = kSize;
    pp.backBufferFormat = FMT_X8R8G8B8;
    pp.windowed = 1;
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = FMT_D24S8;
    Device* d = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VP, &pp, &d), kOk);
    Texture* t = nullptr;
    d->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
    LockedRect r;
    t->LockRect(0, &r, nullptr, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] = Checker(x, y);
    t->UnlockRect(0);
    d->SetTexture(0, t);
    d->SetSamplerState(0, SAMP_MINFILTER, FILTER_LINEAR);
    d->SetSamplerState(0, SAMP_MAGFILTER, FILTER_LINEAR);
    d->SetRenderState(RS_CULLMODE, CULL_NONE);
    d->SetRenderState(RS_ZENABLE, 1);
    d->SetRenderState(RS_SPECULARENABLE, 1);
    d->SetRenderState(RS_AMBIENT, 0xFF202020);
    d->SetRenderState(RS_COLORVERTEX, 0);
    d->SetRenderState(RS_FOGENABLE, 1);
    d->SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
    d->SetRenderState(RS_FOGCOLOR, 0xFF808890);
    d->SetRenderState(RS_FOGSTART, Bits(kFogStart));
    d->SetRenderState(RS_FOGEND, Bits(kFogEnd));
    Light sun{};
    sun.type = LIGHT_DIRECTIONAL;
    sun.diffuse = {0.5f, 0.5f, 0.45f, 1};
    sun.specular = {0.2f, 0.2f, 0.2f, 1};
    sun.direction = {kSunDirection.x, kSunDirection.y, kSunDirection.z};
    d->SetLight(0, sun);
    d->LightEnable(0, true);
    Light lamp{};
    lamp.type = LIGHT_POINT;
    lamp.diffuse = {0.6f, 0.5f, 0.3f, 1};
    lamp.specular = {0.5f, 0.5f, 0.5f, 1};
    lamp.ambient = {0.1f, 0.1f, 0.1f, 1};
    lamp.position = {kLamp.x, kLamp.y, kLamp.z};
    lamp.range = 1000;
    lamp.attenuation0 = kLampAttenuation[0];
    lamp.attenuation1 = kLampAttenuation[1];
    lamp.attenuation2 = kLampAttenuation[2];
    d->SetLight(1, lamp);
    d->LightEnable(1, true);
    Material m{};
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {0.8f, 0.8f, 0.8f, 1};
    m.specular = {0.4f, 0.4f, 0.4f, 1};
    m.emissive = {0.05f, 0, 0, 0};
    m.power = 12;
    d->SetMaterial(m);
    d->SetTransform(TS_VIEW, view);
    d->SetTransform(TS_PROJECTION, proj);
    d->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFFFF00FF, 1.0f, 0);
    d->SetFVF(FVF_XYZ | FVF_NORMAL | FVF_TEX1);
    EXPECT_EQ(d->DrawPrimitiveUP(PT_TRIANGLELIST, static_cast<uint32_t>(floor.size() / 3), floor.data(), sizeof(Vertex)), kOk);
    std::vector<uint32_t> out(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        std::memcpy(&out[y * kSize], d->CurrentRenderTarget()->Row(y), kSize * 4);
    t->Release();
    d->Release();
    d3d->Release();
    return out;
}

std::vector<uint32_t> DrawWithMesa(const std::vector<Vertex>& floor, const Matrix& view, const Matrix& proj) {
    std::vector<uint32_t> buffer(kSize * kSize);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
    if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kSize, kSize)) return {};
    auto* fogCoord = reinterpret_cast<void (*)(GLfloat)>(OSMesaGetProcAddress("glFogCoordf"));
    if (!fogCoord) return {};
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslatef(1.0f / kSize, -1.0f / kSize, 0);   // pixel centres (see the top)
    glMultMatrixf(&proj.m[0][0]);                   // our rows are its columns: the same map
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view.m[0][0]);                   // lights are placed in world space
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    const GLfloat ambient[4] = {0x20 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const GLfloat sunPos[4] = {-kSunDirection.x, -kSunDirection.y, -kSunDirection.z, 0};
    const GLfloat sunDiffuse[4] = {0.5f, 0.5f, 0.45f, 1}, sunSpecular[4] = {0.2f, 0.2f, 0.2f, 1}, none[4] = {0, 0, 0, 1};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, sunPos);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sunDiffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sunSpecular);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    const GLfloat lampPos[4] = {kLamp.x, kLamp.y, kLamp.z, 1};
    const GLfloat lampDiffuse[4] = {0.6f, 0.5f, 0.3f, 1}, lampSpecular[4] = {0.5f, 0.5f, 0.5f, 1}, lampAmbient[4] = {0.1f, 0.1f, 0.1f, 1};
    glEnable(GL_LIGHT1);
    glLightfv(GL_LIGHT1, GL_POSITION, lampPos);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, lampDiffuse);
    glLightfv(GL_LIGHT1, GL_SPECULAR, lampSpecular);
    glLightfv(GL_LIGHT1, GL_AMBIENT, lampAmbient);
    glLightf(GL_LIGHT1, GL_CONSTANT_ATTENUATION, kLampAttenuation[0]);
    glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, kLampAttenuation[1]);
    glLightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, kLampAttenuation[2]);
    const GLfloat md[4] = {1, 1, 1, 1}, ma[4] = {0.8f, 0.8f, 0.8f, 1}, ms[4] = {0.4f, 0.4f, 0.4f, 1}, me[4] = {0.05f, 0, 0, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, md);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ma);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, ms);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, me);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 12);
    std::vector<uint32_t> texels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) texels[y * 16 + x] = Checker(x, y);
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, kFogStart);
    glFogf(GL_FOG_END, kFogEnd);
    const GLfloat fogColour[4] = {0x80 / 255.0f, 0x88 / 255.0f, 0x90 / 255.0f, 1};
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    for (const Vertex& v : floor) {
        // The eye depth: z of the vertex in view space.
        const float z = v.x * view.m[0][2] + v.y * view.m[1][2] + v.z * view.m[2][2] + view.m[3][2];
        fogCoord(z);
        glNormal3f(v.nx, v.ny, v.nz);
        glTexCoord2f(v.u, v.v);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
    glFinish();
    // Bottom row first: turned the other way up.
    std::vector<uint32_t> out(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        std::memcpy(&out[y * kSize], &buffer[(kSize - 1 - y) * kSize], kSize * 4);
    glDeleteTextures(1, &texture);
    OSMesaDestroyContext(context);
    return out;
}

// A picture as a binary PPM, kept when the two disagree.
std::string Keep(const std::vector<uint32_t>& pixels, const char* name) {
    const std::string path = ::testing::TempDir() + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6 %d %d 255\n", kSize, kSize);
        for (uint32_t c : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                          static_cast<unsigned char>(c)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
    return path;
}

TEST(CrossCheck, LitTexturedFoggedFloorAgreesWithMesa) {
    const std::vector<Vertex> floor = Floor();
    const Matrix view = LookAt(kEye, {0, 0, 3}, {0, 1, 0}), proj = Perspective(1.2f, 1.0f, 50.0f);
    const std::vector<uint32_t> ours = DrawWithDevice(floor, view, proj);
    const std::vector<uint32_t> mesa = DrawWithMesa(floor, view, proj);
    ASSERT_EQ(mesa.size(), ours.size()) << "OSMesa gave no picture";
    // Pixels both drew, away from the floor's outline (where the two may
    // round a covered pixel differently).
    auto background = [](uint32_t c) { return (c & 0xFFFFFF) == 0xFF00FF; };
    int compared = 0, far = 0;
    double total = 0;
    int worst = 0;
    for (int y = 1; y < kSize - 1; ++y)
        for (int x = 1; x < kSize - 1; ++x) {
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int i = (y + dy) * kSize + x + dx;
                    edge = edge || background(ours[i]) || background(mesa[i]);
                }
            if (edge) continue;
            const uint32_t a = ours[y * kSize + x], b = mesa[y * kSize + x];
            int diff = 0;
            for (int s = 0; s < 24; s += 8) diff = std::max(diff, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
            ++compared;
            total += diff;
            worst = std::max(worst, diff);
            far += diff > 8;
        }
    std::printf("compared %d pixels: mean difference %.3f, worst %d, %d above 8\n", compared, total / compared, worst, far);
    EXPECT_GT(compared, kSize * kSize / 3);
    EXPECT_LT(total / compared, 2.0) << "worst " << worst;
    EXPECT_LT(far, compared / 100) << "worst " << worst;
    if (HasFailure())
        ADD_FAILURE() << "pictures kept: " << Keep(ours, "crosscheck-device.ppm") << " and "
                      << Keep(mesa, "crosscheck-mesa.ppm");
}

}  // namespace
}  // namespace orvel::gfx
