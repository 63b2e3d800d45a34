// The MilkShape 3D plug-in's format objects: the reader of ".ms3d" files
// into a new character and the writer of a character into one. Each call
// builds and frees its own working data; nothing is kept between calls.
#pragma once

#include "FormatPlugins.h"
#include "Ms3dLayout.h"

#include <string>

namespace kinovane::ms3d {

// The properties the importer keeps on the objects it makes and the
// exporter writes back: declared by "fileschema\milkshape_ms3d.xml".
constexpr const wchar_t* kFileSchema = L"milkshape_ms3d.xml";

// Results: 0 success, 1 not an MS3D file (or a damaged one), 2 the file
// cannot be opened, 3 out of memory.
class CMs3dImport final : public IImportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".ms3d"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Milkshape3D Files"; }
    // Reads the whole file and checks it before anything is made in the
    // target: a file that is refused leaves the target as it was.
    int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter* current, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

// Results: 0 success, 1 a character the file cannot hold (more than 128
// joints or materials, whose indices are signed bytes, more than 256 file
// groups, or more than 65535 vertices, triangles or keys in a list; nothing
// is written), 2 the file cannot be written, 3 out of memory. The file is
// written beside the target and put in its place once complete; the
// character is only read.
class CMs3dExport final : public IExportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".ms3d"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Milkshape3D Files"; }
    int STDMETHODCALLTYPE Export(const char* path, ICharacter* source, IUserObject* settings, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

// The halves, for the tests and the benchmark. BuildCharacter fills a
// target from records that ReadMs3dFile accepted (0, or 3 when memory runs
// out); `path` gives the folder textures are found in and the smoothing
// groups' name. GatherCharacter gathers a character into records: 0, or 1
// when the file cannot hold it. Both throw nothing.
int BuildCharacter(const Ms3dFile& file, const std::string& path, ICharacter* target);
int GatherCharacter(ICharacter* source, Ms3dFile& file);

// A texture file named in an MS3D file as the program opens it: slashes
// become backslashes, a name with a drive or a colon stays as it is, any
// other is taken from `folder` (the MS3D file's, ending in a backslash),
// each leading "..\" one folder up and a leading ".\" dropped.
std::string ResolveTexturePath(const std::string& folder, const std::string& name);

} // namespace kinovane::ms3d
