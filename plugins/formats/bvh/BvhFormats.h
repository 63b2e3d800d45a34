// The BVH plug-in's format objects: one reader behind two importers
// ("BioVision BVH Files" and "Poser BVH Files") and one writer behind two
// exporters (six and three channels, or nine). Nothing is kept between calls.
#pragma once

#include "BvhLayout.h"
#include "FormatPlugins.h"
#include "Replaceable.h"

#include <functional>
#include <string>

namespace kinovane::bvh {

// Shows a reader's error, "<text> (line number: <n>)", to the person
// importing: by default a message box captioned "Import BVH" owned by the
// window (none without a window). Tests put their own in place.
using BvhErrorReporter = std::function<void(HWND window, const std::string& message)>;
CReplaceable<BvhErrorReporter>& BvhErrorReport();

// Results: 0 success, 2 the file cannot be opened, 3 out of memory, -1
// after an error message, with the target as it was.
class CBvhImport : public IImportPlugin {
public:
    virtual ~CBvhImport() = default;
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".bvh"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "BioVision BVH Files"; }
    int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter* current, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

class CPoserBvhImport final : public CBvhImport {
public:
    const char* STDMETHODCALLTYPE GetDescription() override { return "Poser BVH Files"; }
};

// The one argument of the writer.
struct BvhExportRequest {
    std::int32_t variant = 0; // 0 BioVision, 1 Poser
    const char* path = nullptr;
    ICharacter* source = nullptr;
    IUserObject* settings = nullptr;
    HWND window = nullptr;
};

// 0 success, 2 the file cannot be written, 3 out of memory. The file is
// written beside the target and put in its place once complete.
int WriteBvh(const BvhExportRequest& request);

class CBvhExport : public IExportPlugin {
public:
    virtual ~CBvhExport() = default;
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".bvh"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "BioVision Files"; }
    int STDMETHODCALLTYPE Export(const char* path, ICharacter* source, IUserObject*, HWND parent) override
    {
        return WriteBvh({Variant(), path, source, nullptr, parent});
    }
    void STDMETHODCALLTYPE Destroy() override { delete this; }

protected:
    virtual std::int32_t Variant() const { return 0; }
};

class CPoserBvhExport final : public CBvhExport {
public:
    const char* STDMETHODCALLTYPE GetDescription() override { return "Poser BVH Files"; }

protected:
    std::int32_t Variant() const override { return 1; }
};

// The text of the file WriteBvh writes, for the tests and the benchmark.
// Throws std::bad_alloc.
std::string BvhText(ICharacter* source, std::int32_t variant);

// The reader's halves: a checked file into the target (0, 3 out of memory).
int BuildCharacter(const BvhFile& file, const std::string& animationName, ICharacter* target);

} // namespace kinovane::bvh
