// A texture of a model: an image held as BGRA_8888 pixels (rows top to
// bottom, pitch width x 4) beside a palette of 256 entries. It loads its
// pixels lazily from its path through the host, lends them locked in place,
// takes pixels of any layout through the texture blitter and announces each
// change with the custom event "RefreshTextureData".
#pragma once

#include "model/ModelObject.h"
#include "tree/Locks.h"

#include <atomic>
#include <memory>
#include <string>

namespace kinovane {

class CTexture final : public CModelObject<ITexture> {
public:
    static constexpr LONG kPaletteSize = 256;

    ~CTexture() override;

    // ---- ITexture ----
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return RenameTo(newVal); }
    STDMETHODIMP get_ID(ULONG* pVal) noexcept override { return GetID(pVal); }
    STDMETHODIMP get_path(BSTR* pVal) noexcept override;
    STDMETHODIMP put_path(BSTR newVal) noexcept override { return SetPath(newVal, 0); }
    STDMETHODIMP get_Width(LONG* pVal) noexcept override;
    STDMETHODIMP get_Height(LONG* pVal) noexcept override;
    STDMETHODIMP get_PixelFormat(eTextureFormat* pVal) noexcept override;
    STDMETHODIMP put_PixelFormat(eTextureFormat) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_BytesPerPixel(LONG* pVal) noexcept override;
    STDMETHODIMP get_Filter(LONG* pVal) noexcept override;
    STDMETHODIMP SetPath(BSTR path, LONG Filter) noexcept override;
    STDMETHODIMP GetColors(LONG left, LONG top, LONG right, LONG bottom, eTextureFormat format, LONG bufferPitch,
                           BYTE* pcolors, tagPaletteColor* ppalette, LONG paletteSize) noexcept override;
    STDMETHODIMP SetColors(LONG left, LONG top, LONG right, LONG bottom, eTextureFormat format, LONG bufferPitch,
                           BYTE* pcolors, tagPaletteColor* ppalette, LONG paletteSize) noexcept override;
    STDMETHODIMP IsDirty() noexcept override { return dirty_ ? S_OK : S_FALSE; }
    STDMETHODIMP SetDirty(LONG bDirty) noexcept override;
    STDMETHODIMP Reset() noexcept override;
    STDMETHODIMP LockTexture(LONG* pwidth, LONG* pheight, LONG* ppitch, BYTE** ppcolors) noexcept override;
    STDMETHODIMP UnlockTexture() noexcept override { return LeaveOuterLock(); }
    STDMETHODIMP Create(LONG Width, LONG Height, eTextureFormat format, LONG bufferPitch, BYTE* pcolors,
                        tagPaletteColor* ppalette, LONG paletteSize) noexcept override;
    STDMETHODIMP ConvertToBumpMap() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP AddDirtyRect(LONG left, LONG top, LONG right, LONG bottom) noexcept override;
    STDMETHODIMP LockPalette(LONG* pnumColors, tagPaletteColor** ppalette) noexcept override;
    STDMETHODIMP UnlockPalette() noexcept override { return LeaveOuterLock(); }
    STDMETHODIMP SetPaletteDirty(LONG bDirty, LONG bNotify) noexcept override;
    STDMETHODIMP IsPaletteDirty() noexcept override { return paletteChanged_ ? S_OK : S_FALSE; }
    STDMETHODIMP GetPalette(LONG firstColor, LONG numColors, tagPaletteColor* ppalette) noexcept override;
    STDMETHODIMP SetPalette(LONG firstColor, LONG numColors, tagPaletteColor* ppalette) noexcept override;
    STDMETHODIMP CreateTextureBlitter(ITextureBlitter** ppBlitter) noexcept override;
    STDMETHODIMP GetPaletteSize(LONG* pSize) noexcept override;
    STDMETHODIMP CreateTextureUndoUnit(LPCWSTR undoDesc) noexcept override;
    STDMETHODIMP CreateTextureUndoUnitEx(LONG left, LONG top, LONG right, LONG bottom,
                                         LPCWSTR undoDesc) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }

    // Runs the host's load of the path now; 0 when it loaded or when nothing
    // could be tried (no root, no caching, no host), else the host's result.
    HRESULT LoadFromPath() noexcept;
    // Fires "RefreshTextureData" with the rectangle and flag, unless
    // notifications are suppressed or the texture has no root.
    void NotifyDataChanged(LONG left, LONG top, LONG right, LONG bottom, LONG flag) noexcept;

    // The path and Filter a new texture gets from its creator, stored
    // without an event before its creation is recorded.
    void InitPath(BSTR path, LONG filter) noexcept;
    // Once created, a texture with a path loads its pixels at once, quietly.
    void LoadInitialImage() noexcept;

private:
    // Loads when no load has been tried yet.
    void EnsureLoaded() noexcept;
    // Enters the texture's lock for a caller that unlocks it later.
    void EnterOuterLock() noexcept;
    HRESULT LeaveOuterLock() noexcept;
    // Checks a rectangle and caller buffer against the image, under the lock.
    HRESULT CheckTransfer(LONG left, LONG top, LONG right, LONG bottom, eTextureFormat format, LONG bufferPitch,
                          const BYTE* pcolors, const tagPaletteColor* ppalette, LONG paletteSize,
                          bool emptyAllowed) const noexcept;
    void NotifySize() noexcept;

    mutable CCriticalSection lock_;
    std::atomic<DWORD> outerOwner_{0}; // the thread that holds LockTexture or LockPalette
    LONG outerDepth_ = 0;              // their nesting, changed by the owner only

    std::wstring path_;
    bool hasPath_ = false;
    LONG width_ = 0;
    LONG height_ = 0;
    eTextureFormat format_ = BGRA_8888;
    LONG bytesPerPixel_ = 4;
    LONG filter_ = 0;
    std::unique_ptr<BYTE[]> pixels_;
    tagPaletteColor palette_[kPaletteSize]{};
    std::atomic<bool> dirty_{false};
    std::atomic<bool> paletteChanged_{false};
    std::atomic<bool> suppressed_{false};
    std::atomic<bool> loaded_{false};
    bool loading_ = false; // guards against a host that reads the texture while it loads it
};

// Bytes of a BGRA_8888 image of the size, or 0 when the size is empty or
// too large for a row pitch of 32 bits and the address space.
size_t TextureImageBytes(LONG width, LONG height) noexcept;

// A texture outside any model (the 3D view's own pictures), with one
// reference for the caller; it is filled through the host's LoadTexture.
HRESULT CreateFreeTexture(ITexture** out) noexcept;

} // namespace kinovane
