// The ARG plug-in's format objects: the reader of ".arg" files into a new
// character and the writer of a character into one. Each call builds and
// frees its own working data; nothing is kept between calls.
#pragma once

#include "ArgRecords.h"
#include "FormatPlugins.h"

namespace kinovane::arg {

// Results besides the shared codes (0 success, 1 not an ARG file, 2 the file
// cannot be opened, 3 out of memory).
class CArgImport final : public IImportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.2"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".arg"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Kinovane ARG Files"; }
    // Reads the whole file and checks it before anything is made in the
    // target: a file that is refused leaves the target as it was.
    int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter* current, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

class CArgExport final : public IExportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.2"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".arg"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Kinovane ARG Files"; }
    // Gathers the character, then writes a new file beside the target and
    // puts it in the target's place once complete. 1 for a mesh of more
    // vertices than faces can index (nothing written), 2 when the file
    // cannot be written, 3 when memory runs out; the character is only read.
    int STDMETHODCALLTYPE Export(const char* path, ICharacter* source, IUserObject* settings, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

// The two halves, for the tests and the benchmark: records into a character
// (0, or 3 when a table cannot be made) and a character into records.
int BuildCharacter(const ArgFile& file, ICharacter* target);
// False, with the mesh left out, when the mesh has more vertices than faces
// can index. Throws std::bad_alloc.
bool GatherCharacter(ICharacter* source, ArgFile& file);

} // namespace kinovane::arg
