// The OBJ plug-in's format objects: Wavefront OBJ files with their MTL
// material libraries read into a character's default mesh and model, and a
// character's default mesh and materials written as an OBJ and an MTL file.
#pragma once

#include "FormatPlugins.h"
#include "FormatError.h"
#include "FormatReading.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kinovane::obj {

// Faces index vertices in 16 bits: a file of more vertices is refused.
inline constexpr std::size_t kMaxObjVertices = 65536;

// One triangle as the file gives it: vertex indices (0-based, checked),
// texture-coordinate and normal indices (-1 for none), and indices into the
// file's lists of material names, group names and smoothing numbers (-1 for
// none). Corners are in the editor's order (the file's winding reversed).
struct ObjTriangle {
    std::array<std::uint16_t, 3> vertex{};
    std::array<int, 3> uv{-1, -1, -1};
    std::array<int, 3> normal{-1, -1, -1};
    int material = -1;
    int group = -1;
    int smoothing = -1;
};

struct ObjFile {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs;     // (u, -v)
    std::vector<std::array<float, 3>> normals; // unit length, or zero
    std::vector<ObjTriangle> triangles;
    std::vector<std::string> materials; // "usemtl" names, in first use
    std::vector<std::string> groups;    // "g" names, in first mention
    std::vector<long> smoothing;        // "s" numbers, in first mention
    std::vector<std::string> libraries; // "mtllib" names, each once
};

struct MtlMaterial {
    std::string name;
    kit::MaterialValues values;
    // Texture-layer type (0 diffuse, 1 specular, 2 ambient, 3 bump) and file.
    std::vector<std::pair<int, std::string>> maps;
};

// Reads OBJ text; false, with `error` saying why and on which line, for a
// file that is not one (an index 0 or beyond its list, a face of one or two
// corners, a number beyond the float range, too many vertices, nothing at
// all, the last with no line). Throws std::bad_alloc.
bool ReadObjText(std::string_view text, ObjFile& file, kit::FormatError& error);
// Reads MTL text: every "newmtl" with what follows it. Throws std::bad_alloc.
std::vector<MtlMaterial> ReadMtlText(std::string_view text);
// The bytes of a file as 8-bit text: a UTF-8 byte-order mark dropped, UTF-16
// (either order, with its mark) converted to the ANSI code page. False for
// UTF-16 text of an odd length.
bool DecodeText(std::span<const std::uint8_t> bytes, std::string& text);

// An OBJ file with the materials of the MTL libraries it names.
struct ObjRecords {
    ObjFile file;
    std::vector<MtlMaterial> materials;
};

// A whole file's bytes decoded (DecodeText) and read (ReadObjText), then the
// libraries it names read from `folder` (ending in a separator); one that
// cannot be read gives no materials. False, with `error`, for a file that is
// not OBJ text. Throws std::bad_alloc.
bool ReadObjFile(std::span<const std::uint8_t> bytes, const std::string& folder, ObjRecords& records,
                 kit::FormatError& error);

// The file read and checked, then made in the target: materials of the
// libraries, groups, smoothing groups, and vertices and faces appended to
// the default mesh. 0, 1 when the target lacks a model or a default mesh or
// its mesh cannot take the vertices, 3 when memory runs out.
int BuildObj(const ObjFile& file, const std::vector<MtlMaterial>& materials, ICharacter* target);

class CObjImport final : public IImportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".obj"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "WaveFront OBJ Files"; }
    // 0 success, 1 not a readable OBJ file or a target without model or
    // default mesh (the target unchanged), 2 the file cannot be opened, 3
    // out of memory. The MTL libraries it names are read beside it; one that
    // cannot be read gives no materials.
    int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter* current, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

class CObjExport final : public IExportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".obj"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "WaveFront OBJ Files"; }
    // Writes the OBJ file and, when the model has materials, the MTL file
    // of the same name beside it; each replaces its old file only once
    // complete. 0, 1 without default mesh or model, 2 when a file cannot be
    // written (the old files stay), 3 out of memory. The character is only read.
    int STDMETHODCALLTYPE Export(const char* path, ICharacter* source, IUserObject* settings, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

} // namespace kinovane::obj
