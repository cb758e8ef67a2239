// 3D objects: the object stream — a full object written and read back field
// for field, the chunks that appear only in some meshes, long names, lower
// case magic, the text variant, and damaged streams that must yield nothing.

#include <cstring>
#include <string>

#include "basic3d/basic3d.hpp"
#include "common/chunk_stream.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/basic3d.hpp>
#include <orvel/core.hpp>

namespace orvel::test {
namespace {

using namespace basic3d;

// Each test starts with no runtime error, so the error code from LoadObject reflects only that
// call.
class ObjectFileTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
    }
};

// How often a chunk header (code, size) occurs in a stream.
int CountHeaders(const std::vector<uint8_t>& s, int32_t code, int32_t size) {
    // Code and size are packed in native byte order, the same way the stream writes them.
    uint8_t pattern[8];
    std::memcpy(pattern, &code, 4);
    std::memcpy(pattern + 4, &size, 4);
    int n = 0;
    // Every byte offset is scanned, not just chunk boundaries, so a match inside data would count
    // too.
    for (size_t i = 0; i + 8 <= s.size(); ++i) n += std::memcmp(s.data() + i, pattern, 8) == 0;
    return n;
}

Matrix Numbered(float start) {
    Matrix m;
    // The matrix is filled row by row with start..start + 15, so every matrix built with a
    // different start can be told apart byte for byte.
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = start + static_cast<float>(i);
    return m;
}

// An object that uses every part of the stream: a declaration mesh without
// indices, an indexed mesh with bones, textures and multi-materials, a child
// and a sibling, an animation chain with keys and a baked table, custom data.
Object* RichObject() {
    // The caller owns the returned object. The tests wrap it in a unique_ptr.
    auto* o = new Object;
    o->root = FramePtr(new Frame);
    Frame& root = *o->root;
    root.name = "root";
    root.transform = Numbered(1);
    root.offset = {1, 2, 3};
    root.rotation = {4, 5, 6};
    root.scale = {7, 8, 9};
    root.mesh = std::make_unique<Mesh>();
    Mesh& decl = *root.mesh;
    // A 12-byte position followed by a 4-byte colour gives the 16-byte vertex set below. The 0xFF
    // entry ends the list.
    const gfx::VertexElement elements[] = {{0, 0, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_POSITION, 0},
                                           {0, 12, gfx::DECLTYPE_D3DCOLOR, 0, gfx::DECLUSAGE_COLOR, 0},
                                           {0xFF, 0, gfx::DECLTYPE_UNUSED, 0, 0, 0}};
    std::memcpy(decl.declaration.data(), elements, sizeof elements);
    decl.vertexSize = 16;
    decl.Resize(3, 0);
    // Each byte gets i × 7, truncated to 8 bits, so a shift or a lost byte would show up in the
    // comparison.
    for (size_t i = 0; i < decl.vertices.size(); ++i) decl.vertices[i] = static_cast<uint8_t>(i * 7);
    decl.primitiveType = 4;
    decl.drawPrimitiveCount = 1;
    decl.usesEffect = 1;
    decl.effectFile = "glow.fx";
    decl.frameList.push_back(FramePtr(new Frame));
    decl.frameList[0]->name = "bone frame";

    root.child = FramePtr(new Frame);
    Frame& child = *root.child;
    child.name = "child";
    child.mesh = std::make_unique<Mesh>();
    Mesh& m = *child.mesh;
    MakeMesh(m, 0x112, 4, 6);
    // A float is written every 4 bytes, giving each float slot its own value.
    for (size_t i = 0; i < m.vertices.size(); i += 4) {
        const float f = static_cast<float>(i) * 0.5f;
        std::memcpy(m.vertices.data() + i, &f, 4);
    }
    m.indices = {0, 1, 2, 2, 3, 0};
    m.bones.push_back({"arm", {0, 3}, {0.25f, 0.75f}, Numbered(100)});
    // A bone with no vertices or weights checks that empty lists come back empty.
    m.bones.push_back({"empty", {}, {}, Numbered(200)});
    TextureRecord t;
    t.name = "wood.png";
    t.stage = 1;
    t.colourOp = 4;
    t.coordMode = 12;
    t.settingA = 33;
    t.settingB = -4;
    // A default record follows the filled one, so both a full and an empty texture are written.
    m.textures = {t, TextureRecord{}};
    MultiMaterial mm;
    mm.textureName = "metal.png";
    mm.material[16] = 12.5f;
    mm.start = 3;
    mm.vertexCount = 4;
    mm.primitiveCount = 1;
    m.multiMaterials = {mm};
    m.multiMaterialOn = 1;
    m.material[9] = 0.5f;
    m.materialFlag = 1;
    m.wireframe = 1;
    m.light = 0;
    m.ghost = 1;
    m.ghostMode = 4;
    m.visible = 0;
    m.localMatrix = 1;
    m.keptValue = 77;
    m.biasOn = 1;
    m.biasSlope = 0.25f;
    m.bias = -0.5f;
    m.zRead = 0;
    m.zWrite = 0;
    m.alphaTestMode = 207;

    child.sibling = FramePtr(new Frame);
    child.sibling->name = "sibling";

    o->animation = std::make_shared<AnimationSet>();
    AnimationSet& set = *o->animation;
    set.name = "walk";
    set.length = 40;
    Animation a;
    a.frameName = "child";
    a.positions = {{0, {1, 2, 3}, {0, 0, 0}}, {40, {4, 5, 6}, {1, 1, 1}}};
    a.rotations = {{0, {1, 0, 0, 0}}};
    Animation b;
    b.frameName = "root";
    b.scales = {{10, {2, 2, 2}, {0, 0, 0}}};
    b.matrices = {{5, Numbered(10), Numbered(30)}};
    b.baked = true;
    b.bakedFrames = {0, 20};
    b.rows = 2;
    b.columns = 3;
    // The baked table holds rows × columns = 2 × 3 = 6 matrices.
    for (int i = 0; i < 6; ++i) b.bakedMatrices.push_back(Numbered(static_cast<float>(i)));
    Animation c;
    c.frameName = "sibling";
    // Animation c has no keys, so the chain also carries an empty link.
    set.animations = {a, b, c};
    o->customData = {9, 8, 7};
    return o;
}

void ExpectSameMatrix(const Matrix& a, const Matrix& b) { EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0); }

TEST_F(ObjectFileTest, EveryFieldComesBack) {
    std::unique_ptr<Object> original(RichObject());
    const std::vector<uint8_t> stream = SaveObjectToBuffer(*original);
    std::unique_ptr<Object> loaded(LoadObjectFromBuffer(stream.data(), stream.size()));
    ASSERT_TRUE(loaded);
    // Writing the loaded object must reproduce the very same bytes, so no field can be dropped or
    // reordered without failing here.
    EXPECT_EQ(SaveObjectToBuffer(*loaded), stream) << "writing the loaded object gives the same bytes";

    const Frame& root = *loaded->root;
    EXPECT_EQ(root.name, "root");
    ExpectSameMatrix(root.transform, Numbered(1));
    EXPECT_FLOAT_EQ(root.scale.z, 9);
    const Mesh& decl = *root.mesh;
    // The declaration mesh carries no fvf and uses its declaration instead.
    EXPECT_EQ(decl.fvf, 0u);
    EXPECT_EQ(decl.declaration, original->root->mesh->declaration);
    EXPECT_EQ(decl.vertices, original->root->mesh->vertices);
    EXPECT_TRUE(decl.indices.empty());
    EXPECT_EQ(decl.usesEffect, 1);
    EXPECT_EQ(decl.effectFile, "glow.fx");
    ASSERT_EQ(decl.frameList.size(), 1u);
    EXPECT_EQ(decl.frameList[0]->name, "bone frame");

    ASSERT_TRUE(root.child && root.child->sibling);
    EXPECT_EQ(root.child->sibling->name, "sibling");
    const Mesh& m = *root.child->mesh;
    const Mesh& src = *original->root->child->mesh;
    EXPECT_EQ(m.indices, src.indices);
    ASSERT_EQ(m.bones.size(), 2u);
    EXPECT_EQ(m.bones[0].vertices, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(m.bones[0].weights, (std::vector<float>{0.25f, 0.75f}));
    ExpectSameMatrix(m.bones[1].offset, Numbered(200));
    ASSERT_EQ(m.textures.size(), 2u);
    EXPECT_EQ(m.textures[0].name, "wood.png");
    EXPECT_EQ(m.textures[0].coordMode, 12);
    EXPECT_EQ(m.textures[0].settingB, -4);
    ASSERT_EQ(m.multiMaterials.size(), 1u);
    EXPECT_EQ(m.multiMaterials[0].textureName, "metal.png");
    EXPECT_FLOAT_EQ(m.multiMaterials[0].material[16], 12.5f);
    EXPECT_EQ(m.multiMaterials[0].start, 3);
    EXPECT_EQ(m.material, src.material);
    EXPECT_EQ((std::vector<int>{m.wireframe, m.light, m.ghost, m.ghostMode, m.visible, m.localMatrix, m.keptValue,
                                m.biasOn, m.zRead, m.zWrite, m.alphaTestMode}),
              (std::vector<int>{1, 0, 1, 4, 0, 1, 77, 1, 0, 0, 207}));
    EXPECT_FLOAT_EQ(m.bias, -0.5f);

    ASSERT_TRUE(loaded->animation);
    const AnimationSet& set = *loaded->animation;
    EXPECT_EQ(set.name, "walk");
    EXPECT_EQ(set.length, 40);
    ASSERT_EQ(set.animations.size(), 3u) << "the chain of animations";
    EXPECT_EQ(set.animations[0].positions.size(), 2u);
    EXPECT_FLOAT_EQ(set.animations[0].positions[1].value[2], 6);
    EXPECT_FLOAT_EQ(set.animations[0].positions[1].data[0], 1);
    const Animation& b = set.animations[1];
    EXPECT_EQ(b.matrices.size(), 1u);
    ExpectSameMatrix(b.matrices[0].second, Numbered(30));
    EXPECT_TRUE(b.baked);
    EXPECT_EQ(b.bakedFrames, (std::vector<int32_t>{0, 20}));
    EXPECT_EQ(b.rows, 2);
    EXPECT_EQ(b.columns, 3);
    ASSERT_EQ(b.bakedMatrices.size(), 6u) << "2 rows of 3";
    ExpectSameMatrix(b.bakedMatrices[5], Numbered(5));
    EXPECT_EQ(set.animations[2].frameName, "sibling");
    EXPECT_EQ(loaded->customData, (std::vector<uint8_t>{9, 8, 7}));

    // The declaration chunk says 4 although 520 bytes follow; only the
    // declaration mesh has it. Index chunk only where there are indices.
    EXPECT_EQ(CountHeaders(stream, 120, 4), 1);
    EXPECT_EQ(CountHeaders(stream, 116, 12), 1);
    EXPECT_EQ(CountHeaders(stream, 116, 0), 0);
}

TEST_F(ObjectFileTest, NamesMagicAndTextVariant) {
    std::unique_ptr<Object> o(new Object);
    o->root = FramePtr(new Frame);
    // The 300-character name is cut to 255 on load.
    o->root->name = std::string(300, 'n');
    o->root->mesh = std::make_unique<Mesh>();
    MakeMesh(*o->root->mesh, 0x002, 3, 0);
    o->root->offset = {5, 6, 7};
    std::vector<uint8_t> stream = SaveObjectToBuffer(*o);
    // The magic starts at byte 4. Writing it in lower case checks that the comparison ignores
    // case.
    std::memcpy(stream.data() + 4, "magicovx", 8);
    std::unique_ptr<Object> loaded(LoadObjectFromBuffer(stream.data(), stream.size()));
    ASSERT_TRUE(loaded) << "the magic string is compared without case";
    EXPECT_EQ(loaded->root->name, std::string(255, 'n'));
    // The offset read after the long name shows the reader skipped all 300 bytes, not just the 255
    // it kept.
    EXPECT_FLOAT_EQ(loaded->root->offset.z, 7) << "the stream stays in step after a long name";
    EXPECT_EQ(loaded->root->mesh->vertexCount, 3u);

    // Changing a letter of the magic must make the whole load fail.
    stream[4] = 'X';
    EXPECT_EQ(LoadObjectFromBuffer(stream.data(), stream.size()), nullptr);

    const std::vector<uint8_t> text = SaveObjectToBuffer(*o, true);
    const std::string s(text.begin(), text.end());
    // rfind with a start of 0 tests whether the text starts with the expected prefix.
    EXPECT_EQ(s.rfind("8,\"MAGICOVX\",1062,0,0,", 0), 0u) << s.substr(0, 40);
    EXPECT_NE(s.find("106,12,5.000000,6.000000,7.000000,\r\n"), std::string::npos);
}

TEST_F(ObjectFileTest, DamagedStreamsYieldNothing) {
    std::unique_ptr<Object> original(RichObject());
    const std::vector<uint8_t> stream = SaveObjectToBuffer(*original);
    // Every cut short stream: nothing, never half an object.
    for (size_t n = 0; n < stream.size(); ++n) {
        std::unique_ptr<Object> o(LoadObjectFromBuffer(stream.data(), n));
        EXPECT_FALSE(o) << n;
    }
    // Counts far beyond the bytes left are refused before anything is allocated.
    struct Patch {
        int32_t code, value;
    };
    // Each patch targets a chunk of the given code whose size field is 4. It replaces the count
    // that follows with one that is huge or negative.
    for (const Patch& p : {Patch{113, 0x7FFFFFF0}, Patch{114, 0x7FFFFFF0}, Patch{121, 0x7FFFFFF0},
                           Patch{127, -2}, Patch{124, 0x40000000}, Patch{138, 0x7FFFFFFF}, Patch{212, 0x7FFFFFFF}}) {
        std::vector<uint8_t> bad = stream;
        uint8_t header[8];
        const int32_t four = 4;
        std::memcpy(header, &p.code, 4);
        std::memcpy(header + 4, &four, 4);
        bool patched = false;
        // All matching headers are patched, not just the first.
        for (size_t i = 0; i + 12 <= bad.size(); ++i)
            if (std::memcmp(bad.data() + i, header, 8) == 0) {
                std::memcpy(bad.data() + i + 8, &p.value, 4);
                patched = true;
            }
        // This fails the test when the chunk is absent, which would leave the patch untested.
        ASSERT_TRUE(patched) << p.code;
        EXPECT_EQ(LoadObjectFromBuffer(bad.data(), bad.size()), nullptr) << p.code;
    }
    // An index past the vertices is damage, not something to draw.
    std::vector<uint8_t> bad = stream;
    // These are six 16-bit indices, 0 1 2 2 3 0, low byte first. Setting byte 8 to 9 turns the
    // fifth index into 9, past the 4 vertices.
    const uint8_t indices[12] = {0, 0, 1, 0, 2, 0, 2, 0, 3, 0, 0, 0};
    for (size_t i = 0; i + 12 <= bad.size(); ++i)
        if (std::memcmp(bad.data() + i, indices, 12) == 0) bad[i + 8] = 9;
    EXPECT_EQ(LoadObjectFromBuffer(bad.data(), bad.size()), nullptr);

    // Through the command: 7018 and the number stays free.
    TempDir dir;
    const std::string path = dir / "cut.ovx";
    // Half the stream is written, so LoadObject has to reject a cut-off file and leave object 1
    // unmade.
    ASSERT_TRUE(WriteWholeFile(path.c_str(), stream.data(), stream.size() / 2));
    EXPECT_EQ(ErrorOf([&] { LoadObject(path, 1); }), 7018u);
    EXPECT_EQ(ObjectExist(1), 0);
    EXPECT_EQ(ErrorOf([&] { LoadObject(dir / "missing.ovx", 1); }), 105u);
}

TEST_F(ObjectFileTest, LongSiblingChainsNeitherRecurseNorOverflow) {
    // 100,000 siblings nest 100,000 deep in the stream.
    std::unique_ptr<Object> o(new Object);
    o->root = FramePtr(new Frame);
    o->root->child = FramePtr(new Frame);
    Frame* last = o->root->child.get();
    // Each new frame hangs off the previous sibling, so the chain is 100000 long.
    for (int i = 0; i < 100000; ++i) {
        last->sibling = FramePtr(new Frame);
        last = last->sibling.get();
    }
    const std::vector<uint8_t> stream = SaveObjectToBuffer(*o);
    std::unique_ptr<Object> loaded(LoadObjectFromBuffer(stream.data(), stream.size()));
    ASSERT_TRUE(loaded);
    BuildFrameList(*loaded);
    // The expected count is the root, plus the child, plus 100000 siblings, which makes 100002
    // frames.
    EXPECT_EQ(loaded->frames.size(), 100002u);
}

}  // namespace
}  // namespace orvel::test
