// Writing files so that a failure never leaves a half-written file behind:
// all bytes or an error, and new contents that replace a file only once they
// are complete on disk.
#pragma once

#include <windows.h>

#include <functional>

namespace kinovane {

// The last system error as an HRESULT; E_FAIL when the system reports none.
HRESULT LastErrorResult() noexcept;

// Writes every byte or fails: a short write is an error (STG_E_MEDIUMFULL).
HRESULT WriteAllBytes(HANDLE file, const void* bytes, size_t length) noexcept;

// Writes a new file beside `path` with `write`, flushes it, and only then
// renames it over `path`. On any failure the temporary file is deleted and
// `path` keeps its old contents. E_ACCESSDENIED, before anything is written,
// when `path` is a read-only file; E_HANDLE when the new file cannot be
// created (a missing folder, no rights); otherwise the error of the write, the
// flush or the rename. Paths are wide; `path` may be a bare name.
HRESULT SaveFileReplacing(const wchar_t* path, const std::function<HRESULT(HANDLE file)>& write) noexcept;

} // namespace kinovane
