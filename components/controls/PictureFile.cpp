#include "PictureFile.h"

#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "StreamHelpers.h"

#include <cwchar>

namespace kinovane {

namespace {

// Pictures of tools and markers are small; a larger file is refused.
constexpr ULONGLONG kMaxPictureBytes = 16 * 1024 * 1024;

bool IsLocalPath(const wchar_t* path) noexcept
{
    if ((path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/'))
        return false; // a share or a device path
    // A scheme ("http:", "file:", "res:") has more than one letter before the colon.
    const wchar_t* colon = wcschr(path, L':');
    return !colon || colon - path == 1;
}

} // namespace

HRESULT LoadPictureFromLocalFile(const wchar_t* path, IPictureDisp** picture) noexcept
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    if (!path || !*path)
        return E_INVALIDARG;
    if (!IsLocalPath(path))
        return E_ACCESSDENIED;
    ComPtr<IStream> stream;
    if (HRESULT hr = LoadFileToStream(path, stream.put()); FAILED(hr))
        return hr;
    ULONGLONG size = 0;
    if (FAILED(GetStreamSize(stream.Get(), &size)) || size == 0 || size > kMaxPictureBytes)
        return E_FAIL;
    return OleLoadPicture(stream.Get(), LONG(size), FALSE, IID_IPictureDisp, reinterpret_cast<void**>(picture));
}

void PictureFromVariant(const VARIANT* value, IPictureDisp** picture) noexcept
{
    *picture = nullptr;
    if (!value)
        return;
    switch (V_VT(value)) {
    case VT_BSTR:
        LoadPictureFromLocalFile(V_BSTR(value), picture);
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (V_UNKNOWN(value))
            BestEffort(V_UNKNOWN(value)->QueryInterface(IID_IPictureDisp, reinterpret_cast<void**>(picture)));
        break;
    default:
        break;
    }
}

} // namespace kinovane
