#include "FileSchema.h"

#include "CreateFromDll.h"
#include "FileHandle.h"
#include "Kinovane_h.h"
#include "WholeFile.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <shlwapi.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace kinovane::kit {

namespace {

// A schema file's bytes as last read, and the size and time of writing they
// were read at. Every import merges the same file into a new character:
// asking the file system for its attributes answers in-process, where
// opening, reading and closing it again takes three round trips to the Wine
// server, most of a small merge. A file changed since is read again.
struct SchemaBytes {
    std::wstring path;
    ULONGLONG size = 0;
    FILETIME written{};
    std::vector<std::uint8_t> bytes;
};

std::mutex& SchemaBytesLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<SchemaBytes>& SchemaBytesRead()
{
    static std::vector<SchemaBytes> read;
    return read;
}

// A memory stream of the file's bytes as they are now; E_FAIL when it cannot
// be read.
HRESULT CurrentSchemaBytes(const std::wstring& path, ComPtr<IStream>& stream, ULONG& size)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return E_FAIL;
    const ULONGLONG length = ULONGLONG(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    const std::lock_guard<std::mutex> guard(SchemaBytesLock());
    std::vector<SchemaBytes>& read = SchemaBytesRead();
    SchemaBytes* entry = nullptr;
    for (SchemaBytes& known : read)
        if (known.path == path)
            entry = &known;
    if (!entry || entry->size != length || CompareFileTime(&entry->written, &data.ftLastWriteTime) != 0) {
        const CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        std::vector<std::uint8_t> bytes;
        if (!file.Valid() || FAILED(ReadWholeFile(file.Get(), bytes, MAXDWORD)))
            return E_FAIL;
        if (!entry)
            entry = &read.emplace_back();
        entry->path = path;
        entry->size = length;
        entry->written = data.ftLastWriteTime;
        entry->bytes = std::move(bytes);
    }
    size = ULONG(entry->bytes.size());
    stream.Attach(SHCreateMemStream(entry->bytes.data(), UINT(entry->bytes.size())));
    return stream ? S_OK : E_OUTOFMEMORY;
}

} // namespace

std::wstring FileSchemaPath(const wchar_t* fileName)
{
    const std::wstring folder = ProgramFolder();
    if (folder.empty() || !fileName)
        return {};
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
        ComPtr<IStream> stream;
        ULONG size = 0;
        if (path.empty() || FAILED(CurrentSchemaBytes(path, stream, size)))
            return E_FAIL;
        return root->MergeSchemaXMLFromStream(stream.Get(), size);
    });
}

} // namespace kinovane::kit
