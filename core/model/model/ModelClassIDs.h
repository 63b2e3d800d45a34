// The fixed class IDs of the character model's classes; they name these
// classes only in character roots.
#pragma once

#include <windows.h>

namespace kinovane {

// Each ID has one row in the class table of ModelClasses.cpp, so a new value needs a row there
// too. The enum is unscoped with DWORD as its base, which lets the values be passed as class IDs
// without a cast.
enum ModelClassID : DWORD {
    kClassCharacter = 40,
    kClassAnimation = 41,
    kClassSkeleton = 42,
    kClassBone = 43,
    kClassEvent = 44,
    kClassModel = 45,
    kClassMesh = 46,
    kClassSmoothingGroup = 47,
    kClassTexture = 48,
    kClassMaterial = 49,
    kClassTextureLayer = 50,
    kClassAttachment = 51,
    kClassColorMap = 52,
    kClassDetailMap = 53,
    kClassAlphaMap = 54,
    kClassBumpMap = 55,
    kClassMatrix4x4 = 56,
    kClassAnimKeyList = 57,
    kClassRotateKeyList = 58,
    kClassScaleKeyList = 59,
    kClassTranslateKeyList = 60,
    kClassGroup = 61,
    kClassMeshKeyList = 62,
    kClassJoint = 63,
    kClassSelectionGroup = 64,
    kClassAnimationLink = 65,
    // Folder classes are numbered apart from the object classes, and with gaps.
    kClassTextureFolder = 101,
    kClassSmoothingGroupFolder = 102,
    kClassMaterialFolder = 103,
    kClassAnimationFolder = 107,
    kClassMeshFolder = 108,
    kClassGroupFolder = 113,
};

} // namespace kinovane
