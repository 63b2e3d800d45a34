// The COLLADA plug-in's format object and the records its reader fills: a
// document read whole and checked into plain records (textures, materials
// through their effects, joint nodes, meshes, skins) before anything is
// made in the target character.
#pragma once

#include "BlendWeights.h"
#include "FormatError.h"
#include "FormatPlugins.h"
#include "FormatReading.h"
#include "math/Math3d.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CXmlDocument;

namespace kinovane::collada {

// Faces index vertices in 16 bits: more vertices in all are refused.
inline constexpr std::size_t kMaxColladaVertices = 65536;

struct ColladaTexture {
    std::string name;
    std::string path; // a local path, or empty
};

struct ColladaMaterial {
    std::string name;
    kit::MaterialValues values;
    int texture = -1; // into the textures, -1 for none
};

struct ColladaBone {
    std::string name; // the node's id
    int parent = -1;  // an earlier bone, -1 at the top
    CMat4 world;      // the bind pose, from a skin's inverse bind matrix
    bool placed = false;
};

// One triangle in the editor's winding (the document's reversed).
struct ColladaFace {
    std::array<std::uint16_t, 3> vertex{};
    std::array<tagVertex3d, 3> normal{};
    std::array<tagVertex2d, 3> uv{};
    int material = -1;
    int group = -1; // the primitive element it came from
};

// One "mesh" or "convex_mesh" of a geometry.
struct ColladaPart {
    std::vector<std::array<float, 3>> positions;
    std::vector<ColladaFace> faces;
    std::vector<kit::BlendWeights> weights; // by vertex, bones into ColladaScene::bones; may be empty
    bool hasNormals = false;
    CMat4 bindShape; // row vectors, as the character's matrices are
};

struct ColladaScene {
    std::vector<ColladaTexture> textures;
    std::vector<ColladaMaterial> materials;
    std::vector<ColladaBone> bones;
    std::vector<ColladaPart> parts;
    int groups = 0; // one group and smoothing group per primitive element
};

// Reads a parsed document; `folder` (ending in a separator) is where
// relative image paths start. False, with `error` saying why, for a
// document without a COLLADA element or with more vertices than the
// character's faces can index. Damaged parts (an unresolved reference, an
// index past its array, a primitive without its lists) are skipped. Throws
// std::bad_alloc.
bool ReadColladaDocument(CXmlDocument& document, const std::string& folder, ColladaScene& scene,
                         kit::FormatError& error);

// A whole document's bytes parsed tolerantly and read (ReadColladaDocument);
// also false for bytes that are not an XML document. Throws std::bad_alloc.
bool ReadColladaFile(std::span<const std::uint8_t> bytes, const std::string& folder, ColladaScene& scene,
                     kit::FormatError& error);

// Makes the records in the target: textures, materials, bones, then every
// part appended to the default mesh. 0, 1 when the target lacks a model,
// default mesh or skeleton or its mesh cannot take the vertices (the target
// unchanged), 3 when memory runs out.
int BuildColladaScene(const ColladaScene& scene, ICharacter* target);

// A whole document's bytes read and made in the target, with the results
// of CColladaImport::Import but 2.
int ImportColladaBytes(std::span<const std::uint8_t> bytes, const std::string& folder, ICharacter* target);

// Results: 0 success, 1 not a COLLADA document (or a target without model,
// default mesh or skeleton, or more than 65,536 vertices; the target
// unchanged), 2 the file cannot be opened, 3 out of memory.
class CColladaImport final : public IImportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".dae;.xml"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Collada 1.5 Files"; }
    int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter* current, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

} // namespace kinovane::collada
