// The whole-file reads and writes of the format plug-ins: a reader takes
// the file into memory before it checks anything, a writer builds its bytes
// first and replaces the target only with a complete file.
#pragma once

#include "ReadError.h"

#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace kinovane::kit {

// 0 with the file's bytes, 2 when it cannot be opened, 3 when memory runs
// out. Throws nothing.
int ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) noexcept;

// 0 once `bytes` took the place of the file at `path` (written beside it
// first, so a failure leaves any old file as it was), 2 when it cannot be
// written, 3 when memory runs out. Throws nothing.
int SaveBytesReplacing(const char* path, const std::vector<std::uint8_t>& bytes) noexcept;

// An importer's steps: the file read whole, its bytes checked into
// `Records` by `read` (0, or the code of a refused file, before anything is
// made), then `build` with the records (its code). 2 when the file cannot be
// opened, 3 when memory runs out while reading.
template <class Records, class Read, class Build>
int ImportWholeFile(const char* path, Read&& read, Build&& build)
{
    std::vector<std::uint8_t> bytes;
    if (const int code = ReadWholeFile(path, bytes); code != 0)
        return code;
    Records records;
    try {
        if (const int refused = read(bytes, records); refused != 0)
            return refused;
    } catch (const std::bad_alloc&) {
        return 3;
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
        [read](const std::vector<std::uint8_t>& bytes, Records& records) {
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
