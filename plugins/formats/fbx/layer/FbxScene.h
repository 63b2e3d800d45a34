// The FBX layer's scene: what a file holds, in the file's own terms and
// units (doubles, degrees, seconds), kept apart from both the character and
// the bytes, so that the writer and a reader share one model. Objects refer
// to each other by their position in the scene's lists.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kinovane::fbx {

using FbxMatrix = std::array<double, 16>; // row by row, translation in elements 12 to 14
using FbxVector3 = std::array<double, 3>;
using FbxColour = std::array<double, 4>;

FbxMatrix FbxIdentity() noexcept;
// a x b in the row-vector convention (a applied first).
FbxMatrix FbxMultiply(const FbxMatrix& a, const FbxMatrix& b) noexcept;
// The inverse (Gauss-Jordan with partial pivoting); the identity for a
// singular matrix, which no bind pose or node transform should be.
FbxMatrix FbxInverse(const FbxMatrix& m) noexcept;

// Sorts entries by key(entry), keeping their order among equal keys, and
// keeps only the last of the entries that share a key: what a file gives
// twice counts as it gives it last.
template <class T, class Key>
void FbxKeepLastOfEachKey(std::vector<T>& entries, Key key)
{
    const auto before = [&](const T& a, const T& b) { return key(a) < key(b); };
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::stable_sort(entries.begin(), entries.end(), before);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (kept > 0 && key(entries[kept - 1]) == key(entries[i]))
            entries[kept - 1] = entries[i];
        else
            entries[kept++] = entries[i];
    }
    entries.resize(kept);
}

enum class FbxAttribute { None, Skeleton, Mesh };

// The element words of a layer as files write them; the numbers are the
// ones the layer's callers hand in.
enum class FbxMapping { None = 0, ByControlPoint = 1, ByPolygonVertex = 2, ByPolygon = 3, AllSame = 4 };
enum class FbxReference { Direct = 0, Index = 1, IndexToDirect = 2 };
const char* FbxMappingWord(FbxMapping mapping) noexcept;
const char* FbxReferenceWord(FbxReference reference) noexcept;

// The channels of a take node, in this order.
enum FbxChannel : std::size_t {
    kRotationX,
    kRotationY,
    kRotationZ,
    kTranslationX,
    kTranslationY,
    kTranslationZ,
    kScalingX,
    kScalingY,
    kScalingZ,
    kChannelCount
};

// Linear keys; times in seconds.
struct FbxCurve {
    double defaultValue = 0.0;
    std::vector<double> times;
    std::vector<float> values;
    bool Empty() const noexcept { return times.empty(); }
};

// A node's curves in one take.
struct FbxTakeNode {
    std::string name;
    std::array<FbxCurve, kChannelCount> curves;
};

struct FbxSkeleton {
    int type = 0; // 0 root, 1 limb, 2 limb node, 3 effector
    FbxColour limbColour{0.8, 0.8, 0.8, 1.0};
};

// A skin link: the control points of its mesh that a node moves, with
// their weights, and the two bind matrices (the mesh's and the node's).
struct FbxLink {
    int mode = 0; // 0 normalize, 1 additive, 2 total one
    std::size_t node = 0;
    FbxMatrix transform = FbxIdentity();
    FbxMatrix transformLink = FbxIdentity();
    std::vector<std::int32_t> indices;
    std::vector<double> weights;
};

struct FbxPolygon {
    std::int32_t material = -1, texture = -1, group = -1;
    std::uint32_t first = 0; // into the mesh's polygon corners
    std::uint32_t count = 0;
};

// Layer 0 of a mesh: its texture, material and texture-coordinate elements.
// The direct arrays of textures and materials hold positions in the scene's
// lists; per-polygon indices are in the polygons.
struct FbxMeshLayer {
    bool hasTextures = false, hasMaterials = false, hasUVs = false;
    FbxMapping textureMapping = FbxMapping::ByPolygon, materialMapping = FbxMapping::ByPolygon,
               uvMapping = FbxMapping::ByPolygonVertex;
    FbxReference textureReference = FbxReference::IndexToDirect, materialReference = FbxReference::IndexToDirect,
                 uvReference = FbxReference::IndexToDirect;
    int textureBlendMode = 0;
    double textureAlpha = 1.0;
    std::vector<std::size_t> textures, materials;
    std::vector<std::array<double, 2>> uvs;
};

struct FbxMesh {
    std::vector<std::array<double, 4>> controlPoints;
    std::vector<FbxPolygon> polygons;
    std::vector<std::int32_t> corners;   // control point per polygon corner
    std::vector<std::int32_t> cornerUVs; // texture-coordinate index per corner
    FbxMeshLayer layer0;
    std::vector<FbxLink> links;
};

// The layer's geometry converter: a polygon of three or more corners as
// triangles of corner positions within the polygon (0 to count - 1), in the
// polygon's own turn. A convex polygon is a fan from its first corner, (0,
// k - 1, k); a concave one is cut ear by ear in its plane, so that no
// triangle covers what lies outside it. Fewer than three corners give none.
// Throws std::bad_alloc.
std::vector<std::array<std::uint32_t, 3>> FbxTriangulate(const FbxMesh& mesh, const FbxPolygon& polygon);

struct FbxNode {
    std::string name;
    std::size_t parent = 0; // the root is its own parent
    std::vector<std::size_t> children;
    FbxAttribute attribute = FbxAttribute::None;
    std::size_t mesh = 0; // into the scene's meshes, for a mesh node
    FbxSkeleton skeleton;
    FbxVector3 translation{0, 0, 0}, rotation{0, 0, 0}, scaling{1, 1, 1};
    FbxVector3 geometricTranslation{0, 0, 0}, geometricRotation{0, 0, 0}, geometricScaling{1, 1, 1};
    int rotationOrder = 0; // 0 XYZ, 1 XZY, 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX
    int shading = 0;       // 4: textured ("T")
    std::vector<FbxTakeNode> takes;

    FbxTakeNode* TakeNamed(const std::string& take) noexcept;
};

struct FbxMaterial {
    std::string name;
    std::string shadingModel = "phong";
    FbxColour ambient{0, 0, 0, 1}, diffuse{0, 0, 0, 1}, specular{0, 0, 0, 1}, emissive{0, 0, 0, 1};
    double opacity = 1.0, shininess = 0.0;
    // The texture a file joins to the diffuse colour, as a position in the
    // scene's textures; -1 for none. Files write it through the mesh
    // layer's texture element instead.
    std::ptrdiff_t colourMap = -1;
};

struct FbxTexture {
    std::string name, fileName;
    int use = 0;     // 0 standard
    int mapping = 6; // 6 UV
    bool swapUV = false;
    int alphaSource = 0;
    std::array<int, 4> cropping{0, 0, 0, 0};
    std::array<double, 2> translation{0, 0}, scale{1, 1};
    FbxVector3 rotation{0, 0, 0};
};

// A take of the scene: its name and span in seconds; a negative stop
// means "the last key of its curves".
struct FbxTake {
    std::string name;
    double start = 0.0, stop = -1.0;
};

// The frame rates of the time modes a file names; mode 14 is custom, its
// rate in the scene's customFrameRate.
constexpr int kFbxCustomTimeMode = 14;
double FbxTimeModeRate(int mode) noexcept; // 0 for the default and custom modes
// The standard mode of exactly this rate (within 1e-8), or the custom mode.
int FbxTimeModeOf(double framesPerSecond) noexcept;

// Time in files: 46186158000 ticks a second.
constexpr double kFbxTicksPerSecond = 46186158000.0;

struct FbxScene {
    FbxScene();
    std::vector<FbxNode> nodes; // nodes[0] is the root
    std::vector<FbxMesh> meshes;
    std::vector<FbxMaterial> materials;
    std::vector<FbxTexture> textures;
    std::vector<FbxTake> takes;                         // in the order first made
    std::array<int, 7> created{1970, 1, 1, 0, 0, 0, 0}; // year, month, day, hour, minute, second, millisecond
    int timeMode = 0;
    double customFrameRate = -1.0;

    // A new node under `parent`, last of its children. Throws std::bad_alloc.
    std::size_t AddNode(const std::string& name, std::size_t parent);
    // The node's take of that name, made (and the scene's take listed) when
    // missing; `made` says which. Throws std::bad_alloc.
    FbxTakeNode& TakeOf(std::size_t node, const std::string& take, bool& made);
    FbxTake* TakeNamed(const std::string& take) noexcept;
    // The time mode of the rate; custom rates are kept beside it.
    void SetTimeMode(double framesPerSecond) noexcept;
};

} // namespace kinovane::fbx
