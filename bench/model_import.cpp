// Model import benchmark: a model of 100,000 triangles (a 224 x 224 grid of
// quads with normals and texture coordinates, 50,625 vertices) written as OBJ
// and as glTF, then imported into the object stream again and again. Prints
// imports per second and milliseconds per import for each format.
//
//   bench_model_import [runs]

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include "basic3d/basic3d.hpp"
#include "bench/bench_util.hpp"
#include "platform/model/model.hpp"

namespace {

constexpr int kQuads = 224;   // per side: 2 x 224 x 224 = 100,352 triangles

// A gently waved grid, so normals differ from vertex to vertex.
aiScene* Grid() {
    // The scene is built by hand and returned as a raw pointer; the caller owns it.
    auto* scene = new aiScene();
    auto* mesh = new aiMesh();
    // There are 225 vertices per side, so 225 x 225 = 50,625 vertices.
    const int side = kQuads + 1;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = side * side;
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    mesh->mNormals = new aiVector3D[mesh->mNumVertices];
    mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
    mesh->mNumUVComponents[0] = 2;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            const int i = z * side + x;
            const float y = 0.5f * std::sin(x * 0.1f) * std::cos(z * 0.1f);
            mesh->mVertices[i] = aiVector3D(static_cast<float>(x), y, static_cast<float>(z));
            // The normal leans against the slope of the wave and is normalized to unit length.
            mesh->mNormals[i] = aiVector3D(-0.05f * std::cos(x * 0.1f), 1, 0.05f * std::sin(z * 0.1f)).Normalize();
            // Texture coordinates run from 0 to 1 across the grid; for example, x = 224 gives u =
            // 1.0.
            mesh->mTextureCoords[0][i] = aiVector3D(x / float(kQuads), z / float(kQuads), 0);
        }
    mesh->mNumFaces = 2 * kQuads * kQuads;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (int z = 0, f = 0; z < kQuads; ++z)
        for (int x = 0; x < kQuads; ++x) {
            // b is the right neighbour of a, c is the vertex one row below it, and d is diagonal
            // to it. For example, z = 1, x = 2 gives a 227, b 228, c 452, d 453.
            const unsigned a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            // Each quad becomes two triangles, (a, c, b) and (b, c, d), both with the same
            // winding.
            for (const auto& t : {std::array<unsigned, 3>{a, c, b}, std::array<unsigned, 3>{b, c, d}}) {
                mesh->mFaces[f].mNumIndices = 3;
                // f runs on across both loops and ends at 2 x 224 x 224 = 100,352, which matches
                // mNumFaces.
                mesh->mFaces[f++].mIndices = new unsigned[3]{t[0], t[1], t[2]};
            }
        }
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{mesh};
    scene->mNumMaterials = 1;
    // The mesh's material index defaults to 0, so it refers to this single default material.
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial()};
    scene->mRootNode = new aiNode("grid");
    scene->mRootNode->mNumMeshes = 1;
    // The root node points at mesh 0, the only mesh, so the exporters reach it through the node
    // tree.
    scene->mRootNode->mMeshes = new unsigned[1]{0};
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    orvel::bench::StayOnOneCore();
    // The run count is at least 1, so an argument of zero, a negative number or a non-number still
    // gives one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string dir = (std::filesystem::temp_directory_path() / "orvel-bench-model").string();
    std::filesystem::create_directories(dir);
    {
        // The unique_ptr deletes the scene, and with it the meshes, when this block ends after
        // both exports.
        const std::unique_ptr<aiScene> scene(Grid());
        Assimp::Exporter exporter;
        // OBJ is written first; if it fails, the glTF export is skipped and the exporter's error
        // is printed.
        if (exporter.Export(scene.get(), "obj", dir + "/grid.obj") != AI_SUCCESS ||
            exporter.Export(scene.get(), "gltf2", dir + "/grid.gltf") != AI_SUCCESS) {
            std::fprintf(stderr, "could not write the model: %s\n", exporter.GetErrorString());
            return 1;
        }
    }
    std::printf("model import: %d triangles, median of %d runs\n", 2 * kQuads * kQuads, runs);
    // The same model as the engine's own file, read as LoadObject reads it
    // (file, stream, frame list and bounds): what the imports are held to.
    double ovxMs = 0;
    {
        std::vector<uint8_t> stream;
        std::string reason;
        // The glTF import produces the engine's stream, which is saved as the .ovx baseline file.
        if (!orvel::model::ImportModel((dir + "/grid.gltf").c_str(), &stream, &reason)) {
            std::fprintf(stderr, "gltf: %s\n", reason.c_str());
            return 1;
        }
        const std::string ovx = dir + "/grid.ovx";
        orvel::basic3d::WriteWholeFile(ovx.c_str(), stream.data(), stream.size());
        std::vector<double> times;
        for (int i = 0; i < runs; ++i)
            times.push_back(orvel::bench::TimeMs([&] {
                std::vector<uint8_t> bytes;
                orvel::basic3d::ReadWholeFile(ovx.c_str(), bytes);
                std::unique_ptr<orvel::basic3d::Object> o(orvel::basic3d::LoadObjectFromBuffer(bytes.data(), bytes.size()));
                if (!o) std::exit(1);
                orvel::basic3d::BuildFrameList(*o);
                orvel::basic3d::ComputeObjectBounds(*o);
            }));
        // The median of the runs is the divisor for each format's ratio below.
        ovxMs = orvel::bench::Median(times);
        std::printf("  %-5s %8.1f ms per load\n", "ovx", ovxMs);
    }
    for (const char* format : {"obj", "gltf"}) {
        const std::string path = dir + "/grid." + format;
        std::vector<double> times;
        std::size_t bytes = 0;
        for (int i = 0; i < runs; ++i) {
            // The stream is declared inside the run loop, so each import fills a fresh vector; the
            // size reported is from the last run.
            std::vector<uint8_t> stream;
            std::string reason;
            times.push_back(orvel::bench::TimeMs([&] {
                if (!orvel::model::ImportModel(path.c_str(), &stream, &reason)) {
                    std::fprintf(stderr, "%s: %s\n", format, reason.c_str());
                    std::exit(1);
                }
            }));
            bytes = stream.size();
        }
        const double ms = orvel::bench::Median(times);
        // The ratio is import time over the .ovx load time. For example, 30 ms against 10 ms
        // prints 33.33 imports/s and 3.0x.
        std::printf("  %-5s %8.1f ms per import  %6.2f imports/s  (stream %zu bytes)  %.1fx the .ovx load (target 3x)\n",
                    format, ms, 1000.0 / ms, bytes, ms / ovxMs);
    }
    // The temporary folder and every file written into it are removed.
    std::filesystem::remove_all(dir);
    return 0;
}
