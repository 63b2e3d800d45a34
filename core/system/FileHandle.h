// Owners of the kernel's file and search handles: closed when they go out of
// scope, and closable early where a caller must know that the close worked
// (a written file is complete only once its handle closes without error).
#pragma once

#include <windows.h>

#include <utility>

namespace kinovane {

class CFileHandle {
public:
    CFileHandle() noexcept = default;
    explicit CFileHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~CFileHandle() { Close(); }
    CFileHandle(CFileHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    CFileHandle& operator=(CFileHandle&& other) noexcept
    {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    bool Valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const noexcept { return handle_; }
    // Closes now; false when the system reported an error closing it.
    bool Close() noexcept
    {
        const bool closed = !Valid() || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A FindFirstFile search, ended with FindClose.
class CFindHandle {
public:
    explicit CFindHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~CFindHandle()
    {
        if (Valid())
            FindClose(handle_);
    }
    CFindHandle(const CFindHandle&) = delete;
    CFindHandle& operator=(const CFindHandle&) = delete;
    bool Valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const noexcept { return handle_; }

private:
    HANDLE handle_;
};

} // namespace kinovane
