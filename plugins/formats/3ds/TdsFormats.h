// The 3DS plug-in's format object: an Autodesk 3DS scene read into a
// character. Each named object becomes a bone, each triangle object a face
// group of the default mesh bound to its bone; the materials, smoothing
// groups and the keyframer's hierarchy come along. Keyframe tracks are not read.
#pragma once

#include "FormatError.h"
#include "FormatPlugins.h"
#include "FormatReading.h"
#include "Replaceable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kinovane::tds {

struct TdsMaterial {
    std::string name;
    kit::MaterialValues values;
    bool twoSided = false;
    bool hasMap = false;
    std::string map;
};

struct TdsFace {
    std::uint16_t a = 0, b = 0, c = 0;
};

struct TdsMaterialGroup {
    std::string material;
    std::vector<std::uint16_t> faces;
};

struct TdsMesh {
    std::vector<std::array<float, 3>> points; // in the editor's axes (x, z, -y)
    std::vector<TdsFace> faces;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint32_t> smoothing; // one mask per face, or none
    std::vector<TdsMaterialGroup> materialGroups;
    bool skipped = false; // beyond the vertex limit
};

struct TdsObject {
    std::string name;
    std::vector<TdsMesh> meshes;
    bool hasMatrix = false;
    std::array<float, 16> matrix{}; // in the editor's axes
};

struct TdsNode {
    int id = 0;
    bool hasHeader = false;
    std::string name;
    int parent = -1;
};

struct TdsFile {
    std::vector<TdsMaterial> materials;
    std::vector<TdsObject> objects;
    std::vector<TdsNode> nodes;
    std::vector<int> parents; // per object: its keyframer parent object, or -1
    long vertexTotal = 0;     // of every point list, read or skipped
};

// Reads the chunks; false, with `error` saying why and at which byte, for a damaged file: a
// chunk shorter than its header or reaching beyond its parent or the file,
// a list beyond its chunk, a face or material-group index beyond its list,
// a node hierarchy that runs in a circle, no main chunk. Throws std::bad_alloc.
bool ReadTdsFile(std::span<const std::uint8_t> bytes, TdsFile& file, kit::FormatError& error);

// The file made in the target: 0, 1 when the target lacks a model,
// skeleton or default mesh or its mesh cannot take the points, 3 when
// memory runs out.
int BuildTds(const TdsFile& file, ICharacter* target);

// What the importer tells the user when objects were left out (the message
// and its caption); the program shows a message box, tests put their own.
using TdsReporter = std::function<void(HWND parent, const char* text, const char* caption)>;
TdsReporter ReplaceTdsReporter(TdsReporter reporter);

class C3dsImport final : public IImportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".3ds"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Autodesk 3DS Files"; }
    // 0 success, 1 a damaged file or a target without model, skeleton or
    // default mesh (the target unchanged), 2 the file cannot be opened, 3
    // out of memory. Objects that would pass 65,535 vertices are left out
    // and the user is told.
    int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter* current, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

} // namespace kinovane::tds
