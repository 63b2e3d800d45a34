/*
 * Locates an XML file in the fileschema folder under the program's own and merges it into the
 * class root of a given object.
 */
#include "FileSchema.h"

#include "CreateFromDll.h"
#include "Kinovane_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

namespace kinovane::kit {

std::wstring FileSchemaPath(const wchar_t* fileName)
{
    const std::wstring folder = ProgramFolder();
    if (folder.empty() || !fileName)
        return {};
    // Joined without a separator, so ProgramFolder has to end in one.
    return folder + L"fileschema\\" + fileName;
}

HRESULT MergeFileSchema(IUnknown* target, const wchar_t* fileName) noexcept
{
    if (!target || !fileName)
        return E_INVALIDARG;
    return ComBoundary([&] {
        ComPtr<IUserClassRoot> root;
        if (FAILED(target->QueryInterface(IID_PPV_ARGS(root.put()))) || !root)
            return E_NOINTERFACE;
        const std::wstring path = FileSchemaPath(fileName);
        // An empty path fails here, before any merge is tried.
        return path.empty() ? E_FAIL : root->MergeSchemaXMLFile(path.c_str());
    });
}

} // namespace kinovane::kit
