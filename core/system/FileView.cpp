/*
 * Maps a whole file for reading and holds the file, the mapping and the view until closed. Opening
 * first drops the earlier view, then works on local handles and moves them into the members at the
 * end, so a failure leaves the object empty.
 */
#include "FileView.h"

namespace kinovane {

namespace {

HRESULT LastError() noexcept
{
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

} // namespace

HRESULT CFileView::Open(const wchar_t* path) noexcept
{
    Close();
    if (!path)
        return E_INVALIDARG;
    CFileHandle file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return LastError();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size))
        return LastError();
    // The system refuses to map a file of length zero. The handle is still kept, so writers stay
    // locked out.
    if (size.QuadPart == 0) {
        file_ = std::move(file);
        return S_OK; // nothing to map
    }
    if (ULONGLONG(size.QuadPart) > SIZE_MAX)
        return E_OUTOFMEMORY;
    CFileHandle mapping(CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.Valid())
        return LastError();
    // On failure the error is read before the local handles close.
    const void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
    if (!view)
        return LastError();
    file_ = std::move(file);
    mapping_ = std::move(mapping);
    data_ = static_cast<const std::uint8_t*>(view);
    size_ = std::size_t(size.QuadPart);
    return S_OK;
}

void CFileView::Close() noexcept
{
    if (data_)
        UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
    mapping_.Close();
    file_.Close();
}

} // namespace kinovane
