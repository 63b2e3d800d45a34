/*
 * Gives callers guarded access to a texture's image, palette and path, and passes changes on as
 * events and undo requests. Calls that need the image first run a pending load, then take lock_ to
 * copy the state out. LockTexture and LockPalette instead return with lock_ still held and hand
 * out pointers into the texture's own memory, so each such call needs one unlock from the same
 * thread. Writes through those pointers announce nothing by themselves: the caller follows them
 * with AddDirtyRect or SetPaletteDirty, which mark the texture dirty and fire the event.
 */
#include "texture/Texture.h"

#include "TextureBlitter.h"
#include "classes/UserClassRoot.h"
#include "com/HeldReference.h"

#include <cstring>
#include <limits>
#include <new>

namespace kinovane {

namespace {

constexpr LONG kDataChangedParams = 5;

} // namespace

size_t TextureImageBytes(LONG width, LONG height) noexcept
{
    if (width <= 0 || height <= 0)
        return 0;
    // Widening before the multiplication keeps it from overflowing 32 bits. A width of 536870911
    // gives a pitch of 2147483644 and passes; 536870912 gives 2147483648, one more than a LONG
    // holds, and yields 0.
    const unsigned long long pitch = static_cast<unsigned long long>(width) * 4;
    if (pitch > static_cast<unsigned long long>(std::numeric_limits<LONG>::max()))
        return 0;
    const unsigned long long bytes = pitch * static_cast<unsigned long long>(height);
    if (bytes > static_cast<unsigned long long>(std::numeric_limits<ptrdiff_t>::max()))
        return 0;
    return static_cast<size_t>(bytes);
}

CTexture::~CTexture() = default;

void CTexture::EnsureLoaded() noexcept
{
    if (!loaded_)
        LoadFromPath();
}

void CTexture::EnterOuterLock() noexcept
{
    lock_.Enter();
    outerOwner_ = GetCurrentThreadId();
    // Owner and depth change only after Enter, so the lock itself protects them. LockTexture
    // followed by LockPalette on one thread makes the depth 2, and two unlocks of either kind
    // bring it back to 0.
    ++outerDepth_;
}

HRESULT CTexture::LeaveOuterLock() noexcept
{
    // Only the thread that locked may unlock: leaving a critical section that
    // the caller does not own would corrupt it.
    if (outerOwner_ != GetCurrentThreadId() || outerDepth_ <= 0)
        return E_UNEXPECTED;
    // The owner is cleared before Leave. Afterwards another thread could already have entered and
    // stored its own id, which a late reset would wipe out, and its unlock would then fail.
    if (--outerDepth_ == 0)
        outerOwner_ = 0;
    lock_.Leave();
    return S_OK;
}

STDMETHODIMP CTexture::get_path(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(lock_);
    *pVal = hasPath_ ? SysAllocStringLen(path_.data(), UINT(path_.size())) : nullptr;
    // A null result is an error only when a path is set: a texture without a path returns null
    // with S_OK, while an empty path is still a non-null BSTR.
    return (hasPath_ && !*pVal) ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP CTexture::get_Width(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    // Loading comes before the guard, so this method does not itself hold lock_ while the host
    // loads. The other getters of image properties keep the same order.
    EnsureLoaded();
    CLockGuard lock(lock_);
    *pVal = width_;
    return S_OK;
}

STDMETHODIMP CTexture::get_Height(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    EnsureLoaded();
    CLockGuard lock(lock_);
    *pVal = height_;
    return S_OK;
}

STDMETHODIMP CTexture::get_PixelFormat(eTextureFormat* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    EnsureLoaded();
    CLockGuard lock(lock_);
    *pVal = format_;
    return S_OK;
}

STDMETHODIMP CTexture::get_BytesPerPixel(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    EnsureLoaded();
    CLockGuard lock(lock_);
    *pVal = bytesPerPixel_;
    return S_OK;
}

STDMETHODIMP CTexture::get_Filter(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(lock_);
    *pVal = filter_;
    return S_OK;
}

STDMETHODIMP CTexture::SetDirty(LONG bDirty) noexcept
{
    dirty_ = bDirty != 0;
    return S_OK;
}

STDMETHODIMP CTexture::LockTexture(LONG* pwidth, LONG* pheight, LONG* ppitch, BYTE** ppcolors) noexcept
{
    // Each out pointer may be null. A texture without an image still returns S_OK, with a null
    // pixel pointer and the lock held, so the caller must unlock in that case too.
    EnsureLoaded();
    EnterOuterLock();
    if (pwidth)
        *pwidth = width_;
    if (pheight)
        *pheight = height_;
    if (ppitch)
        *ppitch = bytesPerPixel_ * width_;
    if (ppcolors)
        *ppcolors = pixels_.get();
    return S_OK;
}

STDMETHODIMP CTexture::LockPalette(LONG* pnumColors, tagPaletteColor** ppalette) noexcept
{
    EnsureLoaded();
    EnterOuterLock();
    if (pnumColors)
        *pnumColors = kPaletteSize;
    if (ppalette)
        *ppalette = palette_;
    return S_OK;
}

STDMETHODIMP CTexture::AddDirtyRect(LONG left, LONG top, LONG right, LONG bottom) noexcept
{
    EnsureLoaded();
    // Right and bottom are exclusive. An empty or inverted rectangle, such as 0, 0, 0, 0 for a
    // texture without an image, marks and fires nothing but still succeeds.
    if (right > left && bottom > top) {
        dirty_ = true;
        NotifyDataChanged(left, top, right, bottom, 0);
    }
    return S_OK;
}

STDMETHODIMP CTexture::SetPaletteDirty(LONG, LONG bNotify) noexcept
{
    EnsureLoaded();
    LONG width, height;
    {
        // The size is copied under the guard and the event fired after the guard ends, so this
        // method does not hold lock_ while handlers run.
        CLockGuard lock(lock_);
        if (format_ != BGR_8)
            return E_FAIL;
        dirty_ = true;
        width = width_;
        height = height_;
    }
    if (bNotify)
        NotifyDataChanged(0, 0, width, height, 0);
    return S_OK;
}

namespace {

HRESULT CheckPaletteRange(LONG firstColor, LONG numColors, const tagPaletteColor* palette) noexcept
{
    if (!palette)
        return E_POINTER;
    // Comparing against the difference avoids overflow in firstColor + numColors, and the count is
    // checked first so the difference stays within 0 to 256. From 250, 6 colours pass (250 > 250
    // is false) but 7 fail (250 > 249).
    if (firstColor < 0 || numColors < 0 || numColors > CTexture::kPaletteSize ||
        firstColor > CTexture::kPaletteSize - numColors)
        return E_INVALIDARG;
    return S_OK;
}

} // namespace

STDMETHODIMP CTexture::GetPalette(LONG firstColor, LONG numColors, tagPaletteColor* ppalette) noexcept
{
    EnsureLoaded();
    if (HRESULT hr = CheckPaletteRange(firstColor, numColors, ppalette); FAILED(hr))
        return hr;
    CLockGuard lock(lock_);
    std::memcpy(ppalette, palette_ + firstColor, size_t(numColors) * sizeof(tagPaletteColor));
    return S_OK;
}

STDMETHODIMP CTexture::SetPalette(LONG firstColor, LONG numColors, tagPaletteColor* ppalette) noexcept
{
    if (HRESULT hr = CheckPaletteRange(firstColor, numColors, ppalette); FAILED(hr))
        return hr;
    {
        CLockGuard lock(lock_);
        // The source may be a pointer from LockPalette and so overlap palette_, which memmove
        // permits and memcpy does not.
        std::memmove(palette_ + firstColor, ppalette, size_t(numColors) * sizeof(tagPaletteColor));
    }
    SetPaletteDirty(1, 1);
    return S_OK;
}

STDMETHODIMP CTexture::CreateTextureBlitter(ITextureBlitter** ppBlitter) noexcept
{
    if (!ppBlitter)
        return E_POINTER;
    // The qualification is needed: inside the class the plain name finds this member, which would
    // call itself without end.
    return ::kinovane::CreateTextureBlitter(ppBlitter);
}

STDMETHODIMP CTexture::GetPaletteSize(LONG* pSize) noexcept
{
    if (!pSize)
        return E_POINTER;
    *pSize = kPaletteSize;
    return S_OK;
}

STDMETHODIMP CTexture::CreateTextureUndoUnit(LPCWSTR undoDesc) noexcept
{
    EnsureLoaded();
    // Without a root there is no one to record the unit; S_FALSE tells the caller so without
    // counting as a failure.
    return root_ ? root_->RequestTextureUndo(this, undoDesc) : S_FALSE;
}

STDMETHODIMP CTexture::CreateTextureUndoUnitEx(LONG left, LONG top, LONG right, LONG bottom, LPCWSTR undoDesc) noexcept
{
    EnsureLoaded();
    return root_ ? root_->RequestTextureUndoEx(this, left, top, right, bottom, undoDesc) : S_FALSE;
}

void CTexture::NotifyDataChanged(LONG left, LONG top, LONG right, LONG bottom, LONG flag) noexcept
{
    if (suppressed_ || !root_)
        return;
    // Handlers get the values by position: left, top, right, bottom, flag. VT_I4 owns no memory,
    // so the array needs no clearing afterwards.
    VARIANT params[kDataChangedParams];
    const LONG values[kDataChangedParams] = {left, top, right, bottom, flag};
    for (LONG i = 0; i < kDataChangedParams; ++i) {
        V_VT(&params[i]) = VT_I4;
        V_I4(&params[i]) = values[i];
    }
    FireCustomEventByName(L"RefreshTextureData", params, kDataChangedParams);
}

void CTexture::NotifySize() noexcept
{
    if (!root_)
        return;
    root_->NotifyPropertyChangedByName(AsUserObject(), L"Width");
    root_->NotifyPropertyChangedByName(AsUserObject(), L"Height");
}

HRESULT CreateFreeTexture(ITexture** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* texture = new (std::nothrow) CTexture();
    if (!texture)
        return E_OUTOFMEMORY;
    NewReference(texture);
    *out = texture;
    return S_OK;
}

} // namespace kinovane
