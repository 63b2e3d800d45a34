#include "undo/UndoDescription.h"

namespace kinovane {

std::wstring FormatUndoDescription(const wchar_t* prefix, IUserObject* object)
{
    // Names hold at most 63 characters; the buffer has room for one more.
    wchar_t name[65] = {};
    if (object)
        object->GetName(name, 65);
    return std::wstring(prefix ? prefix : L"") + name;
}

HRESULT CopyUnitDescription(const std::wstring& text, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace kinovane
