#include "FormatFiles.h"

#include "FileHandle.h"
#include "FileSave.h"
#include "TextConversion.h"
#include "WholeFile.h"

#include <new>
#include <string>

namespace kinovane::kit {

namespace {

// The kernel's handle for the program's whole-file loop: opening and
// reading is a fixed cost that dominates a small file's import, and the C
// runtime's stream adds its own buffer and calls on top. Shared as the
// runtime's "rb" shares, so a file open elsewhere still reads.
HANDLE OpenForReading(const char* path) noexcept
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

int ReadCode(HRESULT hr) noexcept
{
    return SUCCEEDED(hr) ? 0 : hr == E_OUTOFMEMORY ? 3 : 2;
}

} // namespace

int ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) noexcept
{
    bytes.clear();
    if (!path || !*path)
        return 2;
    CFileHandle file(OpenForReading(path));
    if (!file.Valid())
        return 2;
    return ReadCode(kinovane::ReadWholeFile(file.Get(), bytes));
}

int CFileBytes::Open(const char* path) noexcept
{
    view_.Close();
    read_.clear();
    bytes_ = {};
    if (!path || !*path)
        return 2;
    // One handle gives the size and the bytes: under Wine its opening, its
    // first use and its closing each wait for the Wine server, and asking the
    // path's attributes first would walk the path once more.
    CFileHandle file(OpenForReading(path));
    if (!file.Valid())
        return 2;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.Get(), &size)) {
        const ULONGLONG count = ULONGLONG(size.QuadPart);
        if (count >= kAlwaysViewFrom || (count >= kViewFrom && !WorkMemoryKeeps(std::size_t(count)))) {
            try {
                const std::wstring wide = AnsiToWide(path);
                if (SUCCEEDED(view_.Open(wide.c_str()))) {
                    bytes_ = {view_.Data(), view_.Size()};
                    return 0;
                }
            } catch (const std::bad_alloc&) {
                return 3;
            }
        }
    }
    // Small, kept memory to read into, or open for writing elsewhere (the
    // view shares no writes).
    if (const int code = ReadCode(kinovane::ReadWholeFile(file.Get(), read_)); code != 0)
        return code;
    bytes_ = {read_.data(), read_.size()};
    return 0;
}

int SaveBytesReplacing(const char* path, const std::vector<std::uint8_t>& bytes) noexcept
{
    if (!path || !*path)
        return 2;
    try {
        const std::wstring target = AnsiToWide(path);
        const HRESULT hr = SaveFileReplacing(
            target.c_str(), [&](HANDLE handle) { return WriteAllBytes(handle, bytes.data(), bytes.size()); });
        return SUCCEEDED(hr) ? 0 : 2;
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace kinovane::kit
