// The bytes of a global memory block (clipboard blocks, streams on global
// memory), locked for the lifetime of this object.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace kinovane {

class CGlobalLock {
public:
    explicit CGlobalLock(HGLOBAL block) noexcept
        : block_(block), data_(block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr),
          size_(data_ ? GlobalSize(block) : 0)
    {
    }
    ~CGlobalLock()
    {
        if (data_)
            GlobalUnlock(block_);
    }
    CGlobalLock(const CGlobalLock&) = delete;
    CGlobalLock& operator=(const CGlobalLock&) = delete;

    // Null when the block could not be locked.
    BYTE* Data() const noexcept { return data_; }
    // The block's size, which may exceed what was asked for when it was made.
    size_t Size() const noexcept { return size_; }

private:
    HGLOBAL block_;
    BYTE* data_;
    size_t size_;
};

// A new movable block holding a copy of `size` bytes (one byte when `size` is
// 0, so that the block exists), or null when it cannot be made. The caller
// owns the block, or hands it to whoever takes it (a clipboard, a medium, a
// stream).
inline HGLOBAL NewGlobalBlock(const void* bytes, size_t size) noexcept
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block)
        return nullptr;
    {
        const CGlobalLock locked(block);
        if (locked.Data()) {
            if (size)
                std::memcpy(locked.Data(), bytes, size);
            return block;
        }
    }
    GlobalFree(block);
    return nullptr;
}

} // namespace kinovane
