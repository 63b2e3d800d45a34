// Owners of what the texture formats borrow: a FreeImage bitmap that is
// unloaded with its owner, and a texture lock that is always released.
#pragma once

#include "Kinovane_h.h"

#include <FreeImage.h>

#include <memory>

namespace kinovane {

struct FreeImageUnload {
    void operator()(FIBITMAP* image) const noexcept { FreeImage_Unload(image); }
};
using FreeImagePtr = std::unique_ptr<FIBITMAP, FreeImageUnload>;

// The texture's pixels in place (top row first, rows `pitch` bytes apart)
// for as long as the lock lives; Locked() is false when LockTexture failed.
class CTextureLock {
public:
    explicit CTextureLock(ITexture* texture) noexcept : texture_(texture)
    {
        locked_ = SUCCEEDED(texture_->LockTexture(&width, &height, &pitch, &pixels));
    }
    ~CTextureLock()
    {
        if (locked_)
            texture_->UnlockTexture();
    }
    CTextureLock(const CTextureLock&) = delete;
    CTextureLock& operator=(const CTextureLock&) = delete;

    bool Locked() const noexcept { return locked_; }

    LONG width = 0;
    LONG height = 0;
    LONG pitch = 0;
    BYTE* pixels = nullptr;

private:
    ITexture* texture_;
    bool locked_ = false;
};

} // namespace kinovane
