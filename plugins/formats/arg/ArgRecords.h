// The records of an ARG file in memory, field for field as the file lays
// them out. The reader fills them from the bytes before anything is made in
// the character; the writer gathers the character into them before the file
// is created.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinovane::arg {

// Major version in the high 16 bits, minor in the low.
constexpr std::uint32_t kVersion11 = 0x00010001;
constexpr std::uint32_t kVersion12 = 0x00010002;

// Sizes of the text fields; each holds one character fewer than its size.
constexpr std::size_t kNameField = 64;
constexpr std::size_t kParameterField = 256;
constexpr std::size_t kPathField = 1024;

struct ArgEvent {
    std::string name;
    std::int32_t frame = 0; // 0-based
    std::string parameter;
};

struct ArgAnimation {
    std::string name;
    std::int16_t index = 0;
    float fps = 0.0f;
    std::uint8_t looping = 0;
    std::int32_t frames = 0;
    std::vector<ArgEvent> events;
};

struct ArgKey {
    std::int32_t frame = 0; // 0-based
    float values[3] = {};
};

// The keys of one bone in one animation.
struct ArgKeyList {
    std::int16_t animation = -1;
    std::vector<ArgKey> rotation;    // Euler angles, radians
    std::vector<ArgKey> translation; // x, y, z
    std::vector<ArgKey> scaling;     // x, y, z
};

struct ArgAttachment {
    std::string name;
    float matrix[16] = {};
};

struct ArgBone {
    std::string name;
    std::uint8_t id = 0;
    float matrix[16] = {};
    std::int16_t jointType = 0;
    // Pitch start and sweep, yaw start and sweep, roll start and sweep.
    float limits[6] = {};
    std::vector<ArgAttachment> attachments;
    std::vector<ArgBone> children;
    std::vector<ArgKeyList> keyLists;
};

struct ArgFace {
    std::uint16_t flags = 0;
    std::int16_t material = -1;
    std::int16_t group = -1;
    std::int16_t smoothing = -1;
    std::uint16_t index[3] = {};
    float normals[3][3] = {};
    float uv[3][2] = {};
    float faceNormal[3] = {};
    std::uint32_t diffuse[3] = {};
    std::uint32_t specular[3] = {};
    std::uint16_t uvGroup[3] = {};
};

struct ArgVertex {
    float position[3] = {};
    float weights[3] = {};
    std::uint8_t bones[4] = {};
    std::uint16_t flags = 0;
};

struct ArgTexture {
    std::string name;
    std::int16_t index = 0;
    std::string path;
};

struct ArgSmoothingGroup {
    std::string name;
    std::int16_t index = 0;
    float threshold = 0.0f;
};

struct ArgTextureLayer {
    std::int16_t type = 0;
    std::int16_t texture = -1;
};

struct ArgMaterial {
    std::string name;
    std::int16_t index = 0;
    std::uint32_t diffuse = 0, ambient = 0, specular = 0, emissive = 0;
    float shininess = 0.0f;
    float opacity = 0.0f;
    std::vector<ArgTextureLayer> layers;
};

struct ArgGroup {
    std::string name;
    std::int16_t index = 0;
};

struct ArgFile {
    std::uint32_t version = kVersion12;
    std::string name;
    std::vector<ArgAnimation> animations;
    std::vector<ArgBone> bones; // the roots
    std::vector<ArgFace> faces;
    std::vector<ArgVertex> vertices;
    std::vector<ArgTexture> textures;
    std::vector<ArgSmoothingGroup> smoothingGroups;
    std::vector<ArgMaterial> materials;
    std::vector<ArgGroup> groups; // 1.2 only
};

} // namespace kinovane::arg
