// The model importer and the text X writer: every format the scene fixture
// is written in, hand-made MD2 and MD3 files, damaged files, texture names
// that climb out of the model's folder, handedness and the X round trip.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/model_fixtures.hpp"
#include "model/stream_summary.hpp"
#include "platform/model/model.hpp"
#include "platform/model/model_internal.hpp"

namespace orvel::test {
namespace {

namespace fs = std::filesystem;
using model::ImportModel;

// Each test gets its own temporary folder holding a "models" subfolder, where fixtures are written
// and imported from. TearDown removes the whole folder, so nothing is shared between tests.
class ModelImport : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the pattern must be
    // a writable buffer. The ASSERT ends SetUp on failure, before dir_ is set.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvel-model-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // "models" is the folder the imported files sit in. Sibling folders such as "secret" and
        // "elsewhere" are made beside it by the tests on names that climb out.
        fs::create_directories(dir_ + "/models");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A failed import is reported with its reason, but the summary is still returned, so callers
    // check s.ok themselves. The second expectation applies only after a success: the stream must
    // then read back to its end.
    StreamSummary Import(const std::string& path, const model::ImportLimits& limits = {}) {
        std::vector<uint8_t> stream;
        std::string reason;
        const bool ok = ImportModel(path.c_str(), &stream, &reason, limits);
        EXPECT_TRUE(ok) << path << ": " << reason;
        StreamSummary s = Summarise(stream);
        EXPECT_TRUE(!ok || s.ok) << path << ": the stream does not read back";
        return s;
    }

    std::string dir_;
};

// Boxes are laid out as min x, y, z then max x, y, z, and each of the six is compared within 1e-4.
// `what` names the box in the failure message.
void ExpectBox(const std::array<float, 6>& b, const std::array<float, 6>& want, const std::string& what) {
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(b[i], want[i], 1e-4) << what << " bound " << i;
}

bool IsBody(const std::string& name) { return name == "body"; }

// The body's box in world space, left-handed (see model_fixtures.hpp).
constexpr std::array<float, 6> kBodyBounds = {0, 2, -6, 2, 4, -4};

// Runs over every entry of SceneFormats. Each format's flags decide which checks apply, so a
// writer that drops frame names, places, the texture or the animation is only held to what it
// keeps.
TEST_F(ModelImport, EveryFormatGivesTheSceneInTheEnginesConvention) {
    for (const auto& format : SceneFormats()) {
        SCOPED_TRACE(format.extension);
        const std::string path = dir_ + "/models/scene." + format.extension;
        ASSERT_TRUE(WriteScene(format, path));
        const StreamSummary s = Import(path);
        ASSERT_TRUE(s.ok);

        // Each box is 12 triangles, so together they make 24; Triangles counts only frames with an
        // index chunk.
        EXPECT_EQ(s.Triangles(), 24);   // two boxes
        for (const auto& f : s.frames) {
            if (!f.hasMesh) continue;
            // Both bits of 0x012 must be set in the mesh's format word; other bits may vary by
            // format.
            EXPECT_EQ(f.fvf & 0x012u, 0x012u) << "position and normal";
            EXPECT_FALSE(f.hasDeclarationChunk);
            EXPECT_TRUE(f.hasIndexChunk);
            // 48 is the two boxes' 24 vertices each, the most one frame could hold if both boxes
            // shared a mesh.
            EXPECT_LE(f.vertexCount, 48u);
        }
        if (format.frames) {
            ASSERT_NE(s.Frame("body"), nullptr);
            ASSERT_NE(s.Frame("wheel"), nullptr);
            // The body's own box is checked only when the frame names survive, because IsBody
            // selects the frame by name.
            if (format.placed) ExpectBox(s.Bounds(IsBody), kBodyBounds, "body");
        }
        // Both boxes together: the body's and the wheel's (-0.5..0.5 around (1, 2, -3)).
        if (format.placed) ExpectBox(s.Bounds(), {0, 1.5f, -6, 2, 4, -2.5f}, "all");
        if (format.texture) {
            bool found = false;
            for (const auto& f : s.frames)
                for (const auto& t : f.textures) found |= t == "textures/brick.png";
            EXPECT_TRUE(found) << "diffuse texture";
        }
        if (format.animation) {
            ASSERT_TRUE(s.hasAnimation);
            ASSERT_TRUE(s.channels.count("wheel"));
            const ChannelSummary& wheel = s.channels.at("wheel");
            ASSERT_FALSE(wheel.positions.empty());
            ASSERT_FALSE(wheel.rotations.empty());
            // Ticks: the last key at 10 (some writers keep time in seconds and
            // write it back at their own rate; the key values stay).
            const auto& last = wheel.positions.back();
            // The author's key at z = 4 becomes z = -4 once z is mirrored into the left-handed
            // convention.
            EXPECT_NEAR(last.second[2], -4, 1e-4) << "moves away from the viewer, left-handed";
            // Rotations are stored w, x, y, z. A 90-degree turn about y is (h, 0, h, 0) with h =
            // sqrt(0.5); mirroring z flips the y part, giving (h, 0, -h, 0). So turned[0] must be
            // h and turned[2] must be -h.
            const auto& turned = wheel.rotations.back().second;
            // 90 degrees about y, mirrored: the y part changes sign.
            const float h = std::sqrt(0.5f);
            // A quaternion and its negation are the same rotation, so the sign of w is divided out
            // before comparing.
            const float sign = turned[0] < 0 ? -1.0f : 1.0f;
            EXPECT_NEAR(sign * turned[0], h, 1e-4);
            EXPECT_NEAR(sign * turned[2], -h, 1e-4);
            // Only a positive length is required, since a writer may rescale the ticks.
            EXPECT_GT(s.animationLength, 0);
        }
    }
}

// The X import is twins[0], and the OBJ and glTF imports must match its world bounds and triangle
// count. Each extension is written only through its SceneFormats entry, then imported.
TEST_F(ModelImport, RightHandedFileAndItsLeftHandedTwinAgree) {
    // X files are left-handed, OBJ and glTF right-handed: the same scene
    // lands at the same place with the same winding.
    std::vector<StreamSummary> twins;
    for (const char* ext : {"x", "obj", "gltf"}) {
        for (const auto& format : SceneFormats()) {
            if (std::string(format.extension) == ext) {
                ASSERT_TRUE(WriteScene(format, dir_ + "/models/twin." + ext));
            }
        }
        twins.push_back(Import(dir_ + "/models/twin." + ext));
    }
    for (std::size_t i = 1; i < twins.size(); ++i) {
        ExpectBox(twins[i].Bounds(), twins[0].Bounds(), "twin " + std::to_string(i));
        EXPECT_EQ(twins[i].Triangles(), twins[0].Triangles());
    }
}

// Only the glTF and Collada writers are asked to keep the skin. The body's frame must carry
// exactly one bone, "wheel".
TEST_F(ModelImport, BonesKeepTheirVerticesWeightsAndOffsets) {
    for (const auto& format : SceneFormats()) {
        if (std::string(format.extension) != "gltf" && std::string(format.extension) != "dae") continue;
        SCOPED_TRACE(format.extension);
        const std::string path = dir_ + "/models/skinned." + format.extension;
        ASSERT_TRUE(WriteSkinnedScene(format, path));
        const StreamSummary s = Import(path);
        const FrameSummary* body = s.Frame("body");
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->bones.size(), 1u);
        const FrameSummary::Bone& bone = body->bones[0];
        EXPECT_EQ(bone.name, "wheel");
        // The corners at z = 3 of the top face and of the four sides.
        ASSERT_EQ(bone.vertices.size(), 12u);
        ASSERT_EQ(bone.weights.size(), 12u);
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_FLOAT_EQ(bone.weights[i], 1.0f);
            // The author's z = 3 is the engine's -3.
            ASSERT_LT(static_cast<uint32_t>(bone.vertices[i]), body->vertexCount);
            // Positions are three floats per vertex, so a vertex's z is at 3 * index + 2. The
            // index was bounds-checked on the line above.
            EXPECT_FLOAT_EQ(body->positions[3 * bone.vertices[i] + 2], -3.0f);
        }
        // Row-vector form: the translation (-1, -2, 3 mirrored) in the last row.
        EXPECT_NEAR(bone.offset[12], -1, 1e-5);
        EXPECT_NEAR(bone.offset[13], -2, 1e-5);
        EXPECT_NEAR(bone.offset[14], 3, 1e-5);
        EXPECT_NEAR(bone.offset[15], 1, 1e-5);
    }
}

// Each hand-made file holds two keyframes of a tetrahedron. Each keyframe must become its own
// frame, named "keyframe 0" and "keyframe 1", with 4 triangles, that is 12 indices.
TEST_F(ModelImport, VertexAnimatedFilesBecomeKeyframeFramesDrivenByScaleKeys) {
    for (const auto& [ext, bytes] : {std::pair{"md2", Md2Bytes()}, std::pair{"md3", Md3Bytes()}, std::pair{"mdl", MdlBytes()}}) {
        SCOPED_TRACE(ext);
        const std::string path = dir_ + "/models/tetra." + ext;
        ASSERT_TRUE(WriteBytes(path, bytes));
        const StreamSummary s = Import(path);
        ASSERT_TRUE(s.ok);
        const FrameSummary* first = s.Frame("keyframe 0");
        const FrameSummary* second = s.Frame("keyframe 1");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // There must be exactly two keyframes: nothing past "keyframe 1".
        EXPECT_EQ(s.Frame("keyframe 2"), nullptr);
        EXPECT_EQ(first->indexCount, 12u);
        EXPECT_EQ(second->indexCount, 12u);
        // The second keyframe is the first scaled by 2: extents 10 and 20.
        const auto a = s.Bounds([](const std::string& n) { return n == "keyframe 0"; });
        const auto b = s.Bounds([](const std::string& n) { return n == "keyframe 1"; });
        for (int c = 0; c < 3; ++c) {
            // The vertices run 0..10 on every axis, giving an extent of 10; the second keyframe,
            // scaled by 2, spans 20.
            EXPECT_NEAR(a[3 + c] - a[c], 10, 1e-3) << "axis " << c;
            EXPECT_NEAR(b[3 + c] - b[c], 20, 1e-3) << "axis " << c;
        }
        // With the keys at ticks 0 and 1, the animation is one tick long. Only the x component of
        // the scale keys is checked.
        EXPECT_EQ(s.animationLength, 1);
        ASSERT_TRUE(s.channels.count("keyframe 1"));
        const auto& scales = s.channels.at("keyframe 1").scales;
        ASSERT_EQ(scales.size(), 2u);
        EXPECT_EQ(scales[0].first, 0);
        EXPECT_FLOAT_EQ(scales[0].second[0], 0);   // hidden at the first keyframe
        EXPECT_EQ(scales[1].first, 1);
        EXPECT_FLOAT_EQ(scales[1].second[0], 1);   // shown at its own
    }
}

// Damaged copies are made from the exporter's own output for every scene format, plus the three
// hand-made files. Each must be refused with a non-empty reason and an empty stream.
TEST_F(ModelImport, DamagedFilesOfEveryFormatFailWithAReason) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> good;
    for (const auto& format : SceneFormats()) {
        const std::string path = dir_ + "/models/good." + format.extension;
        ASSERT_TRUE(WriteScene(format, path));
        good.emplace_back(format.extension, ReadBytes(path));
    }
    good.emplace_back("md2", Md2Bytes());
    good.emplace_back("md3", Md3Bytes());
    good.emplace_back("mdl", MdlBytes());
    for (const auto& [ext, bytes] : good) {
        SCOPED_TRACE(ext);
        // Cut short: a text format keeps only its first line, a binary one its first 40 bytes.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 40));
        for (std::size_t i = 0; i < cut.size(); ++i)
            if (cut[i] == '\n') { cut.resize(i + 1); break; }
        const std::string path = dir_ + "/models/damaged." + ext;
        ASSERT_TRUE(WriteBytes(path, cut));
        std::vector<uint8_t> stream;
        std::string reason;
        EXPECT_FALSE(ImportModel(path.c_str(), &stream, &reason)) << ext;
        EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(stream.empty());
    }
    std::vector<uint8_t> stream;
    std::string reason;
    // A missing file and a path that names a folder must be refused too.
    EXPECT_FALSE(ImportModel((dir_ + "/models/none.obj").c_str(), &stream, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(ImportModel(dir_.c_str(), &stream, &reason)) << "a folder";
}

TEST_F(ModelImport, TexturePathsNeverLeaveTheModelsFolder) {
    struct Case { const char* given; const char* kept; };
    // Backslashes become slashes and a leading "./" goes away. A path that is absolute or climbs
    // above the folder keeps only its file name. "*0" and ".." give an empty name.
    const Case cases[] = {
        {"textures/brick.png", "textures/brick.png"},
        {"textures\\brick.png", "textures/brick.png"},
        {"./brick.png", "brick.png"},
        {"../secret/brick.png", "brick.png"},
        {"textures/../../brick.png", "brick.png"},
        {"/etc/brick.png", "brick.png"},
        {"C:\\art\\brick.png", "brick.png"},
        {"*0", ""},
        {"..", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(model::TexturePathInsideFolder(c.given), c.kept) << c.given;

    // Through a real file: the texture beside the model's folder is not named.
    fs::create_directories(dir_ + "/secret");
    // The texture really exists beside the models folder, so dropping the path cannot come from a
    // missing file.
    WriteBytes(dir_ + "/secret/brick.png", {1, 2, 3});
    // Index 1 is used to write a .obj file, so this test depends on the order of SceneFormats.
    const ModelFormat& obj = SceneFormats()[1];
    ASSERT_TRUE(WriteScene(obj, dir_ + "/models/climb.obj", "../secret/brick.png"));
    const StreamSummary s = Import(dir_ + "/models/climb.obj");
    // `any` makes sure at least one texture is named at all; with none, the loop would check
    // nothing.
    bool any = false;
    for (const auto& f : s.frames)
        for (const auto& t : f.textures) {
            any = true;
            EXPECT_EQ(t, "brick.png");
        }
    EXPECT_TRUE(any);
}

// One material library is named both through a relative path that climbs out and through an
// absolute path. The same library copied beside a second model must be read, which shows the first
// refusal comes from where the file lies.
TEST_F(ModelImport, FilesTheModelNamesOutsideItsFolderAreNotOpened) {
    // An OBJ whose material library lies outside its folder: the material
    // (with its texture) is not read; the geometry still is.
    fs::create_directories(dir_ + "/elsewhere");
    {
        // The block closes both streams, so the files are complete before they are imported.
        std::ofstream mtl(dir_ + "/elsewhere/outside.mtl");
        mtl << "newmtl m\nKd 1 0 0\nmap_Kd stolen.png\n";
        std::ofstream obj(dir_ + "/models/reach.obj");
        obj << "mtllib ../elsewhere/outside.mtl\nmtllib " << dir_ << "/elsewhere/outside.mtl\n"
            << "usemtl m\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
    const StreamSummary s = Import(dir_ + "/models/reach.obj");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.Triangles(), 1);
    for (const auto& f : s.frames) EXPECT_TRUE(f.textures.empty());
    // Copied beside the model, the same library is read.
    fs::copy_file(dir_ + "/elsewhere/outside.mtl", dir_ + "/models/inside.mtl");
    {
        std::ofstream obj(dir_ + "/models/near.obj");
        obj << "mtllib inside.mtl\nusemtl m\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
    const StreamSummary near = Import(dir_ + "/models/near.obj");
    bool found = false;
    for (const auto& f : near.frames)
        for (const auto& t : f.textures) found |= t == "stolen.png";
    EXPECT_TRUE(found);
}

// A strip of 70,000 distinct vertices in one OBJ mesh.
void WriteLargeObj(const std::string& path) {
    {
        std::ofstream obj(path);
        // 35,000 columns of two vertices give 70,000 vertices, above the 65,535 a 16-bit index can
        // reach.
        const int columns = 35'000;
        for (int i = 0; i < columns; ++i) obj << "v " << i << " 0 0\nv " << i << " 1 0\n";
        for (int i = 0; i + 1 < columns; ++i) {
            // OBJ indices start at 1. Column i holds vertex 2i+1 at y = 0 and vertex 2i+2 at y =
            // 1. Each pair of neighbouring columns makes two triangles, so 34,999 pairs give
            // 69,998 triangles.
            const int a = 2 * i + 1, b = a + 1, c = a + 2, d = a + 3;
            obj << "f " << a << ' ' << c << ' ' << b << "\nf " << b << ' ' << c << ' ' << d << '\n';
        }
    }
}

TEST_F(ModelImport, LimitsRefuseLargerModels) {
    const std::string path = dir_ + "/models/scene.gltf";
    ASSERT_TRUE(WriteScene(SceneFormats()[3], path));
    struct Case { const char* what; model::ImportLimits limits; };
    // Each case keeps the default limits but lowers one. With vertices at 10, the two boxes' 48
    // vertices exceed it; with indices at 30, their 72 indices do.
    Case cases[] = {{"vertices", {}}, {"indices", {}}, {"keys", {}}, {"bytes", {}}};
    cases[0].limits.vertices = 10;
    cases[1].limits.indices = 30;
    cases[2].limits.keys = 3;
    cases[3].limits.bytes = 200;
    for (const auto& c : cases) {
        std::vector<uint8_t> stream;
        std::string reason;
        EXPECT_FALSE(ImportModel(path.c_str(), &stream, &reason, c.limits)) << c.what;
        // Whichever limit is hit, the reason must contain "limits".
        EXPECT_NE(reason.find("limits"), std::string::npos) << c.what << ": " << reason;
    }
    std::vector<uint8_t> stream;
    std::string reason;
    // The same file with default limits imports, so the refusals above come from the limits alone.
    EXPECT_TRUE(ImportModel(path.c_str(), &stream, &reason)) << reason;

    // Reading stops at the time limit (the file takes far longer than 1 ms).
    const std::string large = dir_ + "/models/large.obj";
    WriteLargeObj(large);
    model::ImportLimits hurried;
    // The 70,000-vertex OBJ cannot be read within 1 ms, and the reason must contain "longer".
    hurried.milliseconds = 1;
    EXPECT_FALSE(ImportModel(large.c_str(), &stream, &reason, hurried));
    EXPECT_NE(reason.find("longer"), std::string::npos) << reason;
}

TEST_F(ModelImport, LargeMeshesAreSplitFor16BitIndices) {
    const std::string path = dir_ + "/models/large.obj";
    WriteLargeObj(path);
    const StreamSummary s = Import(path);
    ASSERT_TRUE(s.ok);
    int meshes = 0;
    for (const auto& f : s.frames) {
        if (!f.hasMesh) continue;
        ++meshes;
        // Each mesh frame must fit 16-bit indices. At least two meshes are needed for 70,000
        // vertices, and splitting must lose no triangle: 2 * 34,999.
        EXPECT_LE(f.vertexCount, 65'535u);
    }
    EXPECT_GE(meshes, 2);
    EXPECT_EQ(s.Triangles(), 2 * 34'999);
}

// The glTF scene is imported to a stream, written as a text X file, then imported again. Frames,
// triangle count, bounds, texture and the wheel's last keys must survive.
TEST_F(ModelImport, TextXRoundTripKeepsFramesCountsAndAnimation) {
    const ModelFormat& gltf = SceneFormats()[3];
    ASSERT_TRUE(WriteScene(gltf, dir_ + "/models/source.gltf"));
    std::vector<uint8_t> stream;
    std::string reason;
    ASSERT_TRUE(ImportModel((dir_ + "/models/source.gltf").c_str(), &stream, &reason)) << reason;
    const StreamSummary before = Summarise(stream);

    const std::string x = dir_ + "/models/saved.x";
    ASSERT_TRUE(model::ExportTextX(stream.data(), stream.size(), x.c_str(), &reason)) << reason;
    const std::vector<uint8_t> text = ReadBytes(x);
    // The file must be longer than 16 bytes before its header is cut out for comparison.
    ASSERT_GT(text.size(), 16u);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 16), "xof 0303txt 0032") << "a text X file";

    const StreamSummary after = Import(x);
    ASSERT_TRUE(after.ok);
    for (const char* name : {"body", "wheel"}) EXPECT_NE(after.Frame(name), nullptr) << name;
    EXPECT_EQ(after.Triangles(), before.Triangles());
    ExpectBox(after.Bounds(), before.Bounds(), "round trip");
    // The body must still sit at the left-handed kBodyBounds, so passing through X adds no second
    // mirroring.
    ExpectBox(after.Bounds(IsBody), kBodyBounds, "body");
    bool found = false;
    for (const auto& f : after.frames)
        for (const auto& t : f.textures) found |= t == "textures/brick.png";
    EXPECT_TRUE(found);
    ASSERT_TRUE(after.channels.count("wheel"));
    const ChannelSummary& wheel = after.channels.at("wheel");
    ASSERT_FALSE(wheel.positions.empty());
    ASSERT_FALSE(wheel.rotations.empty());
    // The last key's tick must equal the source stream's, not just its value.
    EXPECT_EQ(wheel.positions.back().first, before.channels.at("wheel").positions.back().first) << "ticks kept";
    EXPECT_NEAR(wheel.positions.back().second[2], -4, 1e-4);
    const auto q = wheel.rotations.back().second;
    const float sign = q[0] < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q[0], std::sqrt(0.5f), 1e-4);
    EXPECT_NEAR(sign * q[2], -std::sqrt(0.5f), 1e-4);

    // Not a stream, and a stream cut short: refused with a reason.
    const std::vector<uint8_t> junk = {1, 2, 3, 4};
    EXPECT_FALSE(model::ExportTextX(junk.data(), junk.size(), x.c_str(), &reason));
    EXPECT_FALSE(reason.empty());
    // Half the stream ends inside a chunk, so the writer must refuse it just as it refuses four
    // junk bytes.
    EXPECT_FALSE(model::ExportTextX(stream.data(), stream.size() / 2, x.c_str(), &reason));
    EXPECT_FALSE(reason.empty());
}

TEST(ModelExtensions, TheImportersFormats) {
    // Matching ignores case ("X") and a leading dot (".md2"). The whole extension must match, so
    // "xx" and "objx" are rejected; the empty string and nullptr are refused too.
    for (const char* e : {"x", "X", ".md2", "md3", "3ds", "mdl", "obj", "gltf", "glb", "fbx", "dae", "ply", "stl"})
        EXPECT_TRUE(model::IsModelExtension(e)) << e;
    for (const char* e : {"", "ovx", "png", "xx", "objx"}) EXPECT_FALSE(model::IsModelExtension(e)) << e;
    EXPECT_FALSE(model::IsModelExtension(nullptr));
}

}  // namespace
}  // namespace orvel::test
