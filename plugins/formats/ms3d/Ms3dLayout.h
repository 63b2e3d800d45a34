// The MilkShape 3D file (".ms3d", version 4) in memory, record for record as
// the file lays it out, with its reader through the checked cursor and its
// writer. The importer reads the whole file into these records and checks
// them before anything is made in the character; the exporter gathers the
// character into them before the file is created.
#pragma once

#include "FormatError.h"
#include "WorkMemory.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kinovane::ms3d {

constexpr char kMagic[10] = {'M', 'S', '3', 'D', '0', '0', '0', '0', '0', '0'};
constexpr std::int32_t kVersion = 4;
// Text fields of names and texture files; each holds at most size - 1
// characters when written and is read up to its first zero or its end.
constexpr std::size_t kNameField = 32;
constexpr std::size_t kPathField = 128;

struct Ms3dVertex {
    std::uint8_t flags = 0;
    float position[3] = {};
    std::int8_t joint = -1; // -1 none
    std::uint8_t references = 0;
};

struct Ms3dTriangle {
    std::uint16_t flags = 0;
    std::uint16_t index[3] = {};
    float normals[3][3] = {};
    float s[3] = {};
    float t[3] = {};
    std::uint8_t smoothing = 0;
    std::uint8_t group = 0;
};

struct Ms3dGroup {
    std::uint8_t flags = 0;
    std::string name;
    std::vector<std::uint16_t> triangles;
    std::int8_t material = -1;
};

struct Ms3dMaterial {
    std::string name;
    float ambient[4] = {}, diffuse[4] = {}, specular[4] = {}, emissive[4] = {};
    float shininess = 0.0f;
    float transparency = 1.0f; // 1 opaque
    std::int8_t mode = 0;
    std::string texture, alphaMap;
};

struct Ms3dKey {
    float time = 0.0f; // seconds
    float value[3] = {};
};

struct Ms3dJoint {
    std::uint8_t flags = 0;
    std::string name, parent;
    float rotation[3] = {}; // radians
    float position[3] = {};
    std::vector<Ms3dKey> rotationKeys, translationKeys;
};

struct Ms3dComment {
    std::int32_t index = 0;
    std::string text;
};

struct Ms3dVertexExtra {
    std::int8_t joints[3] = {-1, -1, -1}; // the second to fourth influences
    std::uint8_t weights[3] = {};         // percent of the first to third
};

// The optional blocks after the joints; a file may end before any of them.
struct Ms3dFile {
    // In work memory: an import's records go back when it ends and the next
    // one reads into them, where the heap maps a large array afresh each
    // time (a fault each 4 KB).
    WorkVector<Ms3dVertex> vertices;
    WorkVector<Ms3dTriangle> triangles;
    std::vector<Ms3dGroup> groups;
    std::vector<Ms3dMaterial> materials;
    float fps = 24.0f;
    float currentTime = 0.0f;
    std::int32_t totalFrames = 0;
    std::vector<Ms3dJoint> joints;

    bool hasComments = false;
    std::vector<Ms3dComment> groupComments, materialComments, jointComments;
    bool hasModelComment = false;
    std::string modelComment;

    // 0 when the file has no weights; 1 to 3 as read, 2 when written.
    std::int32_t vertexExtraVersion = 0;
    std::vector<Ms3dVertexExtra> vertexExtras;

    bool hasJointColours = false;
    std::vector<std::array<float, 3>> jointColours;

    bool hasModelExtras = false;
    float jointSize = 0.0f;
    std::int32_t transparencyMode = 0;
    float alphaRef = 0.0f;
};

// The parents of the joints by index (-1 for a root): the first joint whose
// name equals the parent name, ignoring case; a parent name that names no
// joint makes a root.
std::vector<int> JointParents(const std::vector<Ms3dJoint>& joints);

// Reads a whole file. False, with the reason in `error`, when the bytes are
// not a file this reader takes: another magic, a block that ends early (an
// optional block may be missing altogether, but not cut), a count or
// comment length beyond the bytes left, a triangle naming a vertex or a
// group naming a triangle the file does not hold, a frame rate or joint
// value that is not finite, a joint that is its own parent or ancestor.
bool ReadMs3dFile(std::span<const std::uint8_t> bytes, Ms3dFile& file, kit::FormatError& error);

// The file's bytes: every block, the optional ones with the sub-versions
// this program writes (comments 1, vertex extras 2, joint extras 1, model
// extras 1). Throws std::bad_alloc.
std::vector<std::uint8_t> WriteMs3dFile(const Ms3dFile& file);

} // namespace kinovane::ms3d
