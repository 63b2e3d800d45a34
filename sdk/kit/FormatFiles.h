// The whole-file reads and writes of the format plug-ins: a reader takes
// the file into memory before it checks anything, a writer builds its bytes
// first and replaces the target only with a complete file.
#pragma once

#include "FileView.h"
#include "WorkMemory.h"

#include <cstdint>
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

// The folder part of a path, its last separator included; empty for none.
std::string FolderOf(const std::string& path);

} // namespace kinovane::kit
