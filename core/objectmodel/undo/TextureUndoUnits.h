// Undo units of textures: the whole image (reset and re-created in turn) or
// a rectangle of it (exchanged with the texture's present pixels).
#pragma once

#include "WorkMemory.h"
#include "undo/UndoUnits.h"

namespace kinovane {

// Sizes of a kept image checked before anything is reserved: the row pitch
// and the whole buffer in bytes; false when they do not fit.
bool TextureBufferBytes(LONG width, LONG height, LONG bytesPerPixel, LONG& pitch, size_t& bytes) noexcept;

// The pixels a unit keeps come from the work memory: a stroke's unit takes
// the pages of units the undo stack let go instead of faulting in fresh
// ones for every stroke.
using KeptPixels = WorkVector<BYTE>;

// The whole image: its first Do empties the texture, the next re-creates it
// from the kept pixels and palette, and so on in turn.
class CTextureUndoUnit : public CComObject<IOleUndoUnit> {
public:
    HRESULT Init(std::wstring description, IEditCharacter* host, IUserObject* object) noexcept;
    STDMETHODIMP Do(IOleUndoManager* pUndoManager) noexcept override;
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override { return CopyUnitDescription(description_, pBstr); }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    std::wstring description_;
    DWORD objectId_ = kNoObjectID;
    LONG width_ = 0;
    LONG height_ = 0;
    eTextureFormat format_ = BGRA_8888;
    LONG pitch_ = 0;
    KeptPixels pixels_;
    std::vector<tagPaletteColor> palette_; // 256 entries, or none
    bool recreateNext_ = false;
    ComPtr<IUserObject> root_;
    ComPtr<IEditCharacter> host_;
};

// A rectangle of the image: each Do saves the present pixels of the
// rectangle and writes the kept ones, then keeps what it saved.
class CTextureRectUndoUnit : public CComObject<IOleUndoUnit> {
public:
    HRESULT Init(std::wstring description, IEditCharacter* host, IUserObject* object, LONG left, LONG top, LONG right,
                 LONG bottom) noexcept;
    STDMETHODIMP Do(IOleUndoManager* pUndoManager) noexcept override;
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override { return CopyUnitDescription(description_, pBstr); }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    std::wstring description_;
    DWORD objectId_ = kNoObjectID;
    LONG left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    eTextureFormat format_ = BGRA_8888;
    LONG pitch_ = 0;
    KeptPixels apply_; // the content the next Do writes
    KeptPixels saved_;
    std::vector<tagPaletteColor> palette_; // 256 entries, or none
    ComPtr<IUserObject> root_;
    ComPtr<IEditCharacter> host_;
};

} // namespace kinovane
