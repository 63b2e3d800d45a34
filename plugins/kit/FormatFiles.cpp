/*
 * Reads a file whole into memory, or replaces one through SaveFileReplacing, and turns failures
 * into result codes.
 */
#include "FormatFiles.h"

#include "FileSave.h"
#include "FileStream.h"
#include "TextConversion.h"

#include <new>
#include <string>

namespace kinovane::kit {

int ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) noexcept
{
    CFileStream stream(path, "rb");
    if (!stream.IsOpen())
        return 2;
    const long length = stream.GetLength();
    // Tested before the cast below, which would turn -1 into an enormous size.
    if (length < 0)
        return 2;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return 3;
    }
    // The count read is what the file holds.
    bytes.resize(stream.Read(bytes.data(), bytes.size()));
    return 0;
}

int SaveBytesReplacing(const char* path, const std::vector<std::uint8_t>& bytes) noexcept
{
    if (!path || !*path)
        return 2;
    // The path conversion allocates, and an exception leaving a noexcept function would end the
    // program.
    try {
        const std::wstring target = AnsiToWide(path);
        const HRESULT hr = SaveFileReplacing(
            target.c_str(), [&](HANDLE handle) { return WriteAllBytes(handle, bytes.data(), bytes.size()); });
        return SUCCEEDED(hr) ? 0 : 2;
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

} // namespace kinovane::kit
