// The bytes of a global memory block (clipboard blocks, streams on global
// memory), locked for the lifetime of this object.
#pragma once

#include <windows.h>

#include <cstddef>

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

} // namespace kinovane
