// The picture object (QdPicture): the path of an image file and the OLE
// picture loaded from it. It is that picture towards anyone who asks for
// IPicture or IPictureDisp, and its IDispatch reaches the picture's
// properties (Width, Height, Handle) after its own.
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "OleValues.h"
#include "PersistStreamInit.h"
#include "PictureObject.h"
#include "PointContainer.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

#include <ocidl.h>
#include <olectl.h>

namespace kinovane::properties {

class CPicture
    : public CComObject<IQdPictureObject, Alias<IDispatch, IQdPictureObject>, Alias<IPictureDisp, IQdPictureObject>,
                        IPicture, Implementation<CPointContainer>, Inherited<IConnectionPointContainer>,
                        Implementation<CPersistStreamInit<CPicture>>, Inherited<IPersistStreamInit>,
                        Alias<IPersistStream, IPersistStreamInit>, Alias<IPersist, IPersistStreamInit>> {
public:
    CPicture() noexcept;

    // IDispatch: the wrapper's own members first, then the picture's.
    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) noexcept override;

    // IQdPicture
    STDMETHODIMP get_Name(BSTR* name) noexcept override;
    STDMETHODIMP get_Path(BSTR* path) noexcept override;
    STDMETHODIMP put_Path(BSTR path) noexcept override;
    STDMETHODIMP get_Extension(BSTR* extension) noexcept override;
    STDMETHODIMP get_Picture(IPictureDisp** picture) noexcept override;
    STDMETHODIMP SetPictureObject(IUnknown* picture) noexcept override;

    // IPicture, passed to the held picture; without one each does nothing.
    STDMETHODIMP get_Handle(OLE_HANDLE* handle) noexcept override;
    STDMETHODIMP get_hPal(OLE_HANDLE* palette) noexcept override;
    STDMETHODIMP get_Type(SHORT* type) noexcept override;
    STDMETHODIMP get_Width(OLE_XSIZE_HIMETRIC* width) noexcept override;
    STDMETHODIMP get_Height(OLE_YSIZE_HIMETRIC* height) noexcept override;
    STDMETHODIMP Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                        OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT bounds) noexcept override;
    STDMETHODIMP set_hPal(OLE_HANDLE palette) noexcept override;
    STDMETHODIMP get_CurDC(HDC* dc) noexcept override;
    STDMETHODIMP SelectPicture(HDC dcIn, HDC* dcOut, OLE_HANDLE* bitmap) noexcept override;
    STDMETHODIMP get_KeepOriginalFormat(BOOL* keep) noexcept override;
    STDMETHODIMP put_KeepOriginalFormat(BOOL keep) noexcept override;
    STDMETHODIMP PictureChanged() noexcept override;
    STDMETHODIMP SaveAsFile(IStream* stream, BOOL saveMemCopy, LONG* size) noexcept override;
    STDMETHODIMP get_Attributes(DWORD* attributes) noexcept override;

    // Persistence: UI4 version, string record Path, value record of the
    // picture (VT_DISPATCH).
    static const CLSID& ClassId() noexcept { return CLSID_QdPicture; }
    bool IsModified() const noexcept { return modified_; }
    void ClearModified() noexcept { modified_ = false; }
    HRESULT LoadState(IStream* stream);
    HRESULT SaveState(IStream* stream, BOOL clearDirty);

private:
    // The held picture's IPicture, or null.
    ComPtr<IPicture> HeldPicture() const noexcept;

    CModuleLock moduleLock_;
    CConnectionPoint* changes_ = nullptr;
    CBstr path_;
    ComPtr<IUnknown> picture_;
    bool modified_ = false;
};

} // namespace kinovane::properties
