#include "FileSave.h"

#include "FileHandle.h"

#include <climits>
#include <new>
#include <string>

namespace kinovane {

namespace {

// The folder part of a path, with its separator; the current folder for a bare name.
std::wstring FolderOf(const wchar_t* path)
{
    const std::wstring whole(path);
    const size_t slash = whole.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".\\") : whole.substr(0, slash + 1);
}

} // namespace

HRESULT LastErrorResult() noexcept
{
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

HRESULT WriteAllBytes(HANDLE file, const void* bytes, size_t length) noexcept
{
    const BYTE* at = static_cast<const BYTE*>(bytes);
    while (length > 0) {
        const DWORD chunk = length > 0x40000000u ? 0x40000000u : DWORD(length);
        DWORD written = 0;
        if (!WriteFile(file, at, chunk, &written, nullptr))
            return LastErrorResult();
        if (written == 0)
            return STG_E_MEDIUMFULL;
        at += written;
        length -= written;
    }
    return S_OK;
}

HRESULT SaveFileReplacing(const wchar_t* path, const std::function<HRESULT(HANDLE file)>& write) noexcept
{
    if (!path || !*path || !write)
        return E_INVALIDARG;
    // A read-only file stays as it is. The rename below would refuse it on
    // Windows but not everywhere: Wine replaces it, taking the user's
    // protection away with the old contents.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return E_ACCESSDENIED;
    std::wstring folder;
    try {
        folder = FolderOf(path);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The new bytes go beside the file, on the same volume, so that the
    // replacement is a rename.
    wchar_t temporary[MAX_PATH + 1] = {};
    if (!GetTempFileNameW(folder.c_str(), L"kvn", 0, temporary))
        return E_HANDLE;
    CFileHandle file(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        DeleteFileW(temporary);
        return E_HANDLE;
    }
    HRESULT hr = S_OK;
    try {
        hr = write(file.Get());
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    if (SUCCEEDED(hr) && !FlushFileBuffers(file.Get()))
        hr = LastErrorResult();
    if (!file.Close() && SUCCEEDED(hr))
        hr = LastErrorResult();
    if (SUCCEEDED(hr) && !MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        hr = LastErrorResult();
    if (FAILED(hr))
        DeleteFileW(temporary);
    return hr;
}

} // namespace kinovane
