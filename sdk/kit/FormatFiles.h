// The whole-file reads and writes of the format plug-ins: a reader takes
// the file into memory before it checks anything, a writer builds its bytes
// first and replaces the target only with a complete file.
#pragma once

#include "FileView.h"
#include "ReadError.h"
#include "WorkMemory.h"

#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace kinovane::kit {

// 0 with the file's bytes, 2 when it cannot be opened, 3 when memory runs
// out. Throws nothing.
int ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) noexcept;

// A whole file's bytes for a reader, read into work memory or viewed in
// place. Under Wine the copy of a read is cheap; what costs is each 4 KB page
// of memory the process has not touched yet (some 3 us), while a view adds
// its own calls to the Wine server (mapping, view, unmapping and closing,
// some 0.15 ms) and takes its pages straight from the system's cache. So a
// file is read when it is small, or when the work memory keeps a block for
// it from earlier work (an import of a file of its size before: every later
// one then pays no new page); a larger file without such a block is viewed,
// and closed to writers while the view lives. A file that cannot be viewed
// (open for writing elsewhere) is read. Either way the bytes cannot change
// under the reader.
class CFileBytes {
public:
    // The size from which a file is viewed unless the work memory keeps a
    // block for it, and the size from which copying it costs more than the
    // view's calls even into memory already used.
    static constexpr std::size_t kViewFrom = 128 * 1024;
    static constexpr std::size_t kAlwaysViewFrom = 4 * 1024 * 1024;

    // 0 with the file's bytes, 2 when it cannot be opened or read, 3 when
    // memory runs out. Throws nothing.
    int Open(const char* path) noexcept;
    std::span<const std::uint8_t> Bytes() const noexcept { return bytes_; }
    bool Viewed() const noexcept { return view_.Data() != nullptr; }

private:
    CFileView view_;
    WorkVector<std::uint8_t> read_;
    std::span<const std::uint8_t> bytes_;
};

// 0 once `bytes` took the place of the file at `path` (written beside it
// first, so a failure leaves any old file as it was), 2 when it cannot be
// written, 3 when memory runs out. Throws nothing.
int SaveBytesReplacing(const char* path, const std::vector<std::uint8_t>& bytes) noexcept;

// An importer's steps: the file's bytes (CFileBytes) checked into `Records`
// by `read` (0, or the code of a refused file, before anything is made),
// then `build` with the records (its code). 2 when the file cannot be
// opened, 3 when memory runs out while reading.
template <class Records, class Read, class Build>
int ImportWholeFile(const char* path, Read&& read, Build&& build)
{
    Records records;
    {
        CFileBytes file;
        if (const int code = file.Open(path); code != 0)
            return code;
        try {
            if (const int refused = read(file.Bytes(), records); refused != 0)
                return refused;
        } catch (const std::bad_alloc&) {
            return 3;
        }
    }
    return build(records);
}

// The same with a reader of the checked cursor's kind: a file it refuses
// gives 1 ("not a file of this format").
template <class Records, class Build>
int ImportCheckedFile(const char* path, bool (*read)(std::span<const std::uint8_t>, Records&, ReadError&),
                      Build&& build)
{
    return ImportWholeFile<Records>(
        path,
        [read](std::span<const std::uint8_t> bytes, Records& records) {
            ReadError error;
            return read(bytes, records, error) ? 0 : 1;
        },
        build);
}

// The folder part of a path, its last separator included; empty for none.
std::string FolderOf(const std::string& path);

// An importer of a document that reads it whole: `import` (bytes, the
// file's folder ending in a separator) gives the result. 2 when the file
// cannot be opened, 3 when memory runs out while reading.
template <class Import>
int ImportDocumentFile(const char* path, Import&& import)
{
    if (!path)
        return 2;
    std::vector<std::uint8_t> bytes;
    if (const int read = ReadWholeFile(path, bytes); read != 0)
        return read;
    return import(bytes, FolderOf(path));
}

} // namespace kinovane::kit
