// The TexFiles plug-in: the host's texture importers and exporters over
// FreeImage. Its objects keep no state; the library's state is FreeImage's
// initialisation, made when the library is attached, and the host that its
// lines about refused and doubtful files go to.
#include "DdsWriter.h"
#include "FormatPlugins.h"
#include "TextureFiles.h"
#include "TextureFormats.h"
#include "TextureReports.h"

#include <new>

namespace kinovane {

namespace {

constexpr const char* kVersion = "1.0";

class CTextureFileImporter final : public ITextureImporter {
public:
    explicit CTextureFileImporter(const TextureImporterRow& row) noexcept : row_(row) {}

    const char* STDMETHODCALLTYPE GetVersion() override { return kVersion; }
    const char* STDMETHODCALLTYPE GetExtension() override { return row_.extensions; }
    const char* STDMETHODCALLTYPE GetDescription() override { return row_.description; }
    int STDMETHODCALLTYPE Import(const char* path, ITexture* texture, int) override
    {
        return LoadTextureFile(path, texture, row_.format);
    }
    void STDMETHODCALLTYPE Destroy() override { delete this; }

private:
    const TextureImporterRow& row_;
};

class CTextureFileExporter final : public ITextureExporter {
public:
    explicit CTextureFileExporter(const TextureExporterRow& row) noexcept : row_(row) {}

    const char* STDMETHODCALLTYPE GetVersion() override { return kVersion; }
    const char* STDMETHODCALLTYPE GetExtension() override { return row_.extensions; }
    const char* STDMETHODCALLTYPE GetDescription() override { return row_.description; }
    int STDMETHODCALLTYPE Export(const char* path, ITexture* texture, eTextureFormat format) override
    {
        const eTextureFormat handedOn = FormatHandedOn(row_.depth, format);
        if (row_.format == FIF_UNKNOWN)
            return WriteDdsFile(path, texture, handedOn);
        return SaveTextureFile(path, texture, handedOn, row_.format);
    }
    void STDMETHODCALLTYPE Destroy() override { delete this; }

private:
    const TextureExporterRow& row_;
};

// Count first; with an array, one object a row, stopping at the first that
// cannot be made (its entry null, the later entries untouched).
template <typename Interface, typename Object, typename Rows>
int CreateObjects(Interface** array, int* count, Rows rows) noexcept
{
    if (!count)
        return 1;
    *count = int(rows.size());
    if (!array)
        return 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        array[i] = new (std::nothrow) Object(rows[i]);
        if (!array[i])
            return 1;
    }
    return 0;
}

} // namespace

} // namespace kinovane

extern "C" __declspec(dllexport) int STDMETHODCALLTYPE CreateTextureImporters(ITextureImporter** array, int* count)
{
    using namespace kinovane;
    return CreateObjects<ITextureImporter, CTextureFileImporter>(array, count, TextureImporterRows());
}

extern "C" __declspec(dllexport) int STDMETHODCALLTYPE CreateTextureExporters(ITextureExporter** array, int* count)
{
    using namespace kinovane;
    return CreateObjects<ITextureExporter, CTextureFileExporter>(array, count, TextureExporterRows());
}

// The host registers at load and leaves before it goes: meanwhile a refused
// or doubtful texture file is reported in its Output.
extern "C" __declspec(dllexport) int STDMETHODCALLTYPE RegisterEventHandlers(IEditCharacter* host, int startup)
{
    kinovane::RegisterReportHost(host, startup != 0);
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        FreeImage_Initialise(FALSE);
    } else if (reason == DLL_PROCESS_DETACH) {
        FreeImage_DeInitialise();
    }
    return TRUE;
}
