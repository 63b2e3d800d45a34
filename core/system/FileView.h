// A file mapped into memory for reading. Reading a large file into fresh
// memory pays for every page twice (the copy and the first touch of the
// new page); a view of the file reads its pages straight from the system's
// cache. The file stays open without sharing for writes while the view
// lives, so its bytes cannot change under a reader that checks them first
// and uses them later.
#pragma once

#include "FileHandle.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace kinovane {

class CFileView {
public:
    CFileView() noexcept = default;
    ~CFileView() { Close(); }
    CFileView(const CFileView&) = delete;
    CFileView& operator=(const CFileView&) = delete;

    // Maps the whole file; an empty file gives an empty view. The error of
    // the system call that failed (nothing is mapped then).
    HRESULT Open(const wchar_t* path) noexcept;
    void Close() noexcept;

    const std::uint8_t* Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }

private:
    CFileHandle file_;
    CFileHandle mapping_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace kinovane
