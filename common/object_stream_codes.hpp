// Orvel common — the chunk codes of the object stream (.ovx files), shared by
// the 3D object library's reader and writer and by the model importers that
// produce the same stream. Layout of each chunk: see basic3d/object_file.cpp.
#pragma once

#include <cstdint>

namespace orvel::ovx {

inline constexpr char kMagic[] = "MAGICOVX";   // written as int 8, then the characters
inline constexpr int32_t kVersion = 1062;       // followed by two int 0
inline constexpr int kDeclarationBytes = 520;   // 65 vertex elements of 8 bytes

enum Code : int32_t {
    kEnd = 0,
    // top level
    kRootFrame = 1, kAnimationSet = 2, kCustomData = 406,
    // frame
    kFrameName = 101, kFrameMatrix = 102, kFrameMesh = 103, kFrameChild = 104, kFrameSibling = 105,
    kFrameOffset = 106, kFrameRotation = 107, kFrameScale = 108,
    // mesh
    kMeshFvf = 111, kMeshVertexSize = 112, kMeshVertexCount = 113, kMeshIndexCount = 114,
    kMeshVertices = 115, kMeshIndices = 116, kMeshPrimitiveType = 117, kMeshDrawVertexCount = 118,
    kMeshDrawPrimitiveCount = 119, kMeshDeclaration = 120, kMeshBoneCount = 121, kMeshBones = 122,
    kMeshMultiMaterialOn = 123, kMeshMultiMaterialCount = 124, kMeshMaterialFlag = 125,
    kMeshMaterial = 126, kMeshTextureCount = 127, kMeshTextures = 128,
    kMeshWireframe = 129, kMeshLight = 130, kMeshCull = 131, kMeshFog = 132, kMeshAmbient = 133,
    kMeshTransparency = 134, kMeshGhost = 135, kMeshGhostMode = 136, kMeshLocalMatrix = 137,
    kMeshFrameList = 138, kMeshMultiMaterials = 139, kMeshVisible = 140,
    kMeshEffect = 154, kMeshKeptValue = 155, kMeshBiasOn = 156, kMeshBiasSlope = 157,
    kMeshBias = 158, kMeshZRead = 159, kMeshZWrite = 160, kMeshAlphaTest = 166,
    // texture record
    kTextureName = 141, kTextureStage = 142, kTextureColourOp = 143, kTextureArg1 = 144,
    kTextureArg2 = 145, kTextureAddressU = 146, kTextureAddressV = 147, kTextureMagFilter = 148,
    kTextureMinFilter = 149, kTextureMipFilter = 150, kTextureCoordMode = 151,
    kTextureSettingA = 152, kTextureSettingB = 153,
    // multi-material record
    kMaterialTexture = 161, kMaterialValues = 162, kMaterialStart = 163,
    kMaterialVertexCount = 164, kMaterialPrimitiveCount = 165,
    // animation set and animations
    kSetName = 201, kSetLength = 202, kSetFirstAnimation = 203,
    kAnimFrameName = 211, kAnimPositionCount = 212, kAnimPositionKeys = 213,
    kAnimRotationCount = 214, kAnimRotationKeys = 215, kAnimScaleCount = 216, kAnimScaleKeys = 217,
    kAnimMatrixCount = 218, kAnimMatrixKeys = 219, kAnimNext = 220,
    kBakedStart = 400, kBakedFrames = 401, kBakedFrameCount = 402, kBakedRows = 403,
    kBakedColumns = 404, kBakedMatrices = 405,
    // bone record
    kBoneName = 301, kBoneVertexCount = 302, kBoneVertices = 303, kBoneWeights = 304, kBoneOffset = 305,
};

// Key record sizes in bytes.
inline constexpr int kPositionKeyBytes = 28;   // int time, vector, vector of interpolation data
inline constexpr int kRotationKeyBytes = 20;   // int time, quaternion (w, x, y, z)
inline constexpr int kScaleKeyBytes = 28;
inline constexpr int kMatrixKeyBytes = 132;    // int time, two matrices

}  // namespace orvel::ovx
