// Model files through the object commands: LoadObject of every format the
// importer reads, textures found beside the model, a damaged file's 7018
// and its reason, and objects saved as text X files and loaded back.

#include <string>

#include "basic3d/basic3d.hpp"
#include "model/model_fixtures.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic3d.hpp>
#include <orvel/core.hpp>
#include <orvel/file.hpp>
#include <orvel/image.hpp>

namespace orvel::test {
namespace {

// Fixture with a fresh temporary directory per test. SetUp clears any pending runtime error before
// the ErrorOf checks.
class LoadModelTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
    }
    // A 2 x 2 picture the scene's texture record names, beside the model.
    void WriteTexture() {
        // Image 90 only serves to write textures/brick.png beside the model and is deleted, so the
        // loader must find the picture by its path.
        MakeImage(90, 2, 2);
        MakeDirectory(dir_ / "textures");
        SaveImageFile(dir_ / "textures/brick.png", 90);
        DeleteImage(90);
    }
    // Sums vertices over all limbs, so a model split into several limbs still counts as one total.
    int Vertices(int object) {
        int n = 0;
        for (int limb = 0; limb < LimbCount(object); ++limb) n += LimbVertexCount(object, limb);
        return n;
    }
    TempDir dir_;
};

TEST_F(LoadModelTest, EveryFormatLoadsAsAnObject) {
    WriteTexture();
    int object = 1;
    for (const ModelFormat& f : SceneFormats()) {
        const std::string path = dir_ / (std::string("scene.") + f.extension);
        ASSERT_TRUE(WriteScene(f, path)) << f.extension;
        EXPECT_EQ(ErrorOf([&] { LoadObject(path, object); }), 0u) << f.extension << ": " << GetLastLoadError();
        ASSERT_EQ(ObjectExist(object), 1) << f.extension;
        // Formats that keep mesh placement yield both boxes: 2 × 24 = 48 vertices.
        if (f.placed) EXPECT_EQ(Vertices(object), 48) << f.extension << ": both boxes";
        else EXPECT_GT(Vertices(object), 0) << f.extension;
        if (f.texture) {
            bool textured = false;
            for (basic3d::Mesh* m : basic3d::FindObject(object)->meshes)
                for (const basic3d::TextureRecord& t : m->textures) textured |= t.image != 0;
            EXPECT_TRUE(textured) << f.extension << ": the texture beside the model";
        }
        // Each format loads into its own object number, so earlier objects stay alive during later
        // loads.
        ++object;
    }
}

TEST_F(LoadModelTest, DamagedFilesGiveAReason) {
    const std::string path = dir_ / "broken.obj";
    // The face names vertex 9 while the file defines one vertex; the load must fail with 7018,
    // create no object and leave a reason.
    ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>{'v', ' ', '1', '\n', 'f', ' ', '9', ' ', '9', '\n'}));
    EXPECT_EQ(ErrorOf([&] { LoadObject(path, 1); }), 7018u);
    EXPECT_EQ(ObjectExist(1), 0);
    EXPECT_FALSE(GetLastLoadError().empty());
    ASSERT_TRUE(WriteBytes(dir_ / "notes.txt", std::vector<uint8_t>{'h', 'i'}));
    EXPECT_EQ(ErrorOf([&] { LoadObject(dir_ / "notes.txt", 1); }), 7018u);
}

TEST_F(LoadModelTest, ObjectsSavedAsTextXLoadBack) {
    MakeObjectBox(1, 2, 4, 6);
    MakeMeshFromObject(1, 1);
    AddLimb(1, 1, 1);
    OffsetLimb(1, 1, 5, 0, 0);
    EXPECT_EQ(ErrorOf([&] { SaveObject(dir_ / "box.x", 1); }), 0u);
    // Saving to a file that already exists gives 106.
    EXPECT_EQ(ErrorOf([&] { SaveObject(dir_ / "box.x", 1); }), 106u);
    EXPECT_EQ(ErrorOf([&] { SaveObject(dir_ / "box.3ds", 1); }), 7030u) << "other formats are read only";
    EXPECT_EQ(ErrorOf([&] { LoadObject(dir_ / "box.x", 2); }), 0u) << GetLastLoadError();
    EXPECT_EQ(Vertices(2), 48);
    EXPECT_NEAR(ObjectSizeY(2), 4.0f, 1e-4f);
    // The 2-wide box spans -1..1, and the limb offset by 5 spans 4..6, so the whole object is 7
    // wide.
    EXPECT_NEAR(ObjectSizeX(2), 7.0f, 1e-4f) << "the limb's offset kept";
}

}  // namespace
}  // namespace orvel::test
