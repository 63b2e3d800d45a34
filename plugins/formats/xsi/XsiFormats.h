// The dotXSI plug-in's format object: a scene's images as textures, its
// materials (from the library and the models' global materials, each once)
// and the geometry of every mesh model appended to the default mesh.
#pragma once

#include "FormatPlugins.h"
#include "XsiScene.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kinovane::xsi {

// Faces index vertices in 16 bits: more vertices in all are refused.
inline constexpr std::size_t kMaxXsiVertices = 65536;

// The scene made in the target: 0, 1 when the target lacks a model,
// default mesh or skeleton or its mesh cannot take the vertices (the
// target unchanged), 3 when memory runs out. `folder` (ending in a
// separator) is where relative image files start.
int BuildXsiScene(const XsiScene& scene, const std::string& folder, ICharacter* target);

// A whole file's text (ParseXsiText) and its scene (ReadXsiScene): false,
// with `error` saying why and where, for bytes that are not a dotXSI scene
// this reader takes. Throws std::bad_alloc.
bool ReadXsiFile(std::span<const std::uint8_t> bytes, XsiScene& scene, kit::FormatError& error);

// A file's bytes read and made: 0, 1 for bytes that are not a dotXSI scene
// this reader takes (nothing made), 3 when memory runs out, or
// BuildXsiScene's result.
int ImportXsiBytes(std::span<const std::uint8_t> bytes, const std::string& folder, ICharacter* target);

// Results: 0 success, 1 not a readable dotXSI scene or a target without
// model, default mesh or skeleton (the target unchanged), 2 the file cannot
// be opened, 3 out of memory.
class CXsiImport final : public IImportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".xsi"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "SoftImage XSI Files"; }
    int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter* current, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

} // namespace kinovane::xsi
