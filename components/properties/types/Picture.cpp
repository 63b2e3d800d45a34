/*
 * Implements a COM object that holds an image path and an OLE picture, either loaded from that
 * path or handed over by a caller. put_Path, SetPictureObject and LoadState replace path_ and
 * picture_ together, and the name and extension are cut from path_ on each request. IDispatch
 * calls try the object's own members and turn to the held picture when that fails; IPicture calls
 * go straight to the held picture. put_Path and SetPictureObject also set modified_ and then
 * notify the listeners, which LoadState does not do.
 */
#include "Picture.h"

#include "EditorInfo.h"
#include "Records.h"
#include "StreamHelpers.h"
#include "com/BestEffort.h"
#include "com/TypeInfo.h"

#include <cwchar>

namespace kinovane::properties {
namespace {

// These IDs go out through changes_ when the path or the picture is replaced.
constexpr DISPID kPathId = 1000;
constexpr DISPID kExtensionId = 1001;
constexpr DISPID kPictureId = 1002;

// The text after the last `mark` of a path, or null when there is none.
HRESULT TextAfterLast(BSTR path, wchar_t mark, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // "C:\pictures\logo.bmp" gives "logo.bmp" for a backslash and "bmp" for a dot. A path that
    // ends in the mark gives an empty string, not null.
    const wchar_t* found = path ? wcsrchr(path, mark) : nullptr;
    if (!found)
        return S_OK;
    *out = SysAllocString(found + 1);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The picture a file holds. OleLoadPictureFile would do, but the system this
// runs on may only have a stub of it; reading the file into a stream and
// loading the picture from that gives the same object.
HRESULT LoadPictureFile(BSTR path, ComPtr<IDispatch>& loaded) noexcept
{
    if (!path)
        return E_INVALIDARG;
    ComPtr<IStream> stream;
    if (HRESULT hr = LoadFileToStream(path, stream.put()); FAILED(hr))
        return hr;
    // Size 0 lets the loader read the whole stream. FALSE makes the picture keep its original
    // format.
    return OleLoadPicture(stream.Get(), 0, FALSE, __uuidof(IDispatch), loaded.put_void());
}

} // namespace

CPicture::CPicture() noexcept
{
    changes_ = AddPoint(__uuidof(IPropertyNotifySink));
}

// The answer is null when nothing is held and also when the held object does not offer IPicture,
// so callers need just one test.
ComPtr<IPicture> CPicture::HeldPicture() const noexcept
{
    ComPtr<IPicture> picture;
    if (picture_)
        BestEffort(picture_->QueryInterface(__uuidof(IPicture), picture.put_void()));
    return picture;
}

STDMETHODIMP CPicture::GetTypeInfoCount(UINT* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = picture_ ? 2 : 1;
    return S_OK;
}

STDMETHODIMP CPicture::GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept
{
    // Index 1 stands for the held picture's type information, which the picture itself knows as
    // index 0; it exists only while a picture is held, in step with GetTypeInfoCount.
    if (index == 1 && picture_) {
        ComPtr<IDispatch> dispatch;
        if (HRESULT hr = picture_->QueryInterface(__uuidof(IDispatch), dispatch.put_void()); FAILED(hr))
            return hr;
        return dispatch->GetTypeInfo(0, locale, info);
    }
    return DispatchGetTypeInfo(__uuidof(IQdPicture), index, info);
}

// The wrapper's names win over equal names of the picture. If the picture cannot be asked, the
// wrapper's own error is returned.
STDMETHODIMP CPicture::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    const HRESULT own = DispatchGetIDsOfNames(__uuidof(IQdPicture), names, count, ids);
    if (SUCCEEDED(own) || !picture_)
        return own;
    ComPtr<IDispatch> dispatch;
    if (FAILED(picture_->QueryInterface(__uuidof(IDispatch), dispatch.put_void())))
        return own;
    return dispatch->GetIDsOfNames(iid, names, count, locale, ids);
}

// Uses the same order as GetIDsOfNames, so an ID found in the picture reaches it once the wrapper
// has refused it. An ID that the wrapper answers successfully never gets to the picture.
STDMETHODIMP CPicture::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excepInfo, UINT* argErr) noexcept
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    const HRESULT own = DispatchInvoke(__uuidof(IQdPicture), static_cast<IQdPicture*>(this), id, flags, params, result,
                                       excepInfo, argErr);
    if (SUCCEEDED(own) || !picture_)
        return own;
    ComPtr<IDispatch> dispatch;
    if (FAILED(picture_->QueryInterface(__uuidof(IDispatch), dispatch.put_void())))
        return own;
    return dispatch->Invoke(id, iid, locale, flags, params, result, excepInfo, argErr);
}

STDMETHODIMP CPicture::get_Name(BSTR* name) noexcept
{
    return TextAfterLast(path_.Get(), L'\\', name);
}
STDMETHODIMP CPicture::get_Extension(BSTR* extension) noexcept
{
    return TextAfterLast(path_.Get(), L'.', extension);
}
STDMETHODIMP CPicture::get_Path(BSTR* path) noexcept
{
    return CopyBstrOut(path_.Get(), path);
}

// Stores the path and then tries to load it. A failed load is returned to the caller, but the new
// path stays; only a failure to store the path leaves the object as it was.
STDMETHODIMP CPicture::put_Path(BSTR path) noexcept
{
    if (HRESULT hr = AssignBstr(path_, path); FAILED(hr))
        return hr;
    ComPtr<IDispatch> loaded;
    const HRESULT result = LoadPictureFile(path_.Get(), loaded);
    // The old picture is dropped even when loading failed, so it is never left standing beside the
    // new path.
    picture_ = nullptr;
    if (SUCCEEDED(result) && loaded) {
        ComPtr<IPictureDisp> picture;
        BestEffort(loaded->QueryInterface(__uuidof(IPictureDisp), picture.put_void()));
        picture_ = ComPtr<IUnknown>(picture.Get());
    }
    modified_ = true;
    // Reported after the fields are set, so that a listener reading back gets the new values, and
    // also after a failed load, because the path has changed all the same.
    for (DISPID id : {kPathId, kExtensionId, kPictureId, DISPID(-800)})
        ReportChanged(changes_, id);
    return result;
}

STDMETHODIMP CPicture::get_Picture(IPictureDisp** picture) noexcept
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    if (!picture_)
        return S_OK;
    return picture_->QueryInterface(__uuidof(IPictureDisp), reinterpret_cast<void**>(picture));
}

STDMETHODIMP CPicture::SetPictureObject(IUnknown* picture) noexcept
{
    // The old path does not belong to the new picture. It stays null unless the giver is itself an
    // IQdPicture with a path to pass on.
    path_.Reset(nullptr);
    ComPtr<IQdPicture> other;
    if (picture && SUCCEEDED(picture->QueryInterface(__uuidof(IQdPicture), other.put_void())))
        BestEffort(other->get_Path(path_.put()));
    picture_ = ComPtr<IUnknown>(picture);
    modified_ = true;
    ReportChanged(changes_, kPictureId);
    return S_OK;
}

// Serves as the whole body of a method, since it returns on both ways through. The local pointer
// keeps the picture alive during the call, even if picture_ is replaced meanwhile.
#define KINOVANE_FORWARD_PICTURE(call)                                                                                 \
    if (ComPtr<IPicture> held = HeldPicture())                                                                         \
        return held->call;                                                                                             \
    return S_OK;

STDMETHODIMP CPicture::get_Handle(OLE_HANDLE* handle) noexcept
{
    KINOVANE_FORWARD_PICTURE(get_Handle(handle));
}
STDMETHODIMP CPicture::get_hPal(OLE_HANDLE* palette) noexcept
{
    KINOVANE_FORWARD_PICTURE(get_hPal(palette));
}
STDMETHODIMP CPicture::get_Type(SHORT* type) noexcept
{
    KINOVANE_FORWARD_PICTURE(get_Type(type));
}
// Without a held picture the out value stays as the caller set it, although the answer is S_OK;
// the same holds for the other getters here.
STDMETHODIMP CPicture::get_Width(OLE_XSIZE_HIMETRIC* width) noexcept
{
    KINOVANE_FORWARD_PICTURE(get_Width(width));
}
STDMETHODIMP CPicture::get_Height(OLE_YSIZE_HIMETRIC* height) noexcept
{
    KINOVANE_FORWARD_PICTURE(get_Height(height));
}
STDMETHODIMP CPicture::Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                              OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT bounds) noexcept
{
    KINOVANE_FORWARD_PICTURE(Render(dc, x, y, cx, cy, xSrc, ySrc, cxSrc, cySrc, bounds));
}
STDMETHODIMP CPicture::set_hPal(OLE_HANDLE palette) noexcept
{
    KINOVANE_FORWARD_PICTURE(set_hPal(palette));
}
STDMETHODIMP CPicture::get_CurDC(HDC* dc) noexcept
{
    KINOVANE_FORWARD_PICTURE(get_CurDC(dc));
}
STDMETHODIMP CPicture::SelectPicture(HDC dcIn, HDC* dcOut, OLE_HANDLE* bitmap) noexcept
{
    KINOVANE_FORWARD_PICTURE(SelectPicture(dcIn, dcOut, bitmap));
}
STDMETHODIMP CPicture::get_KeepOriginalFormat(BOOL* keep) noexcept
{
    KINOVANE_FORWARD_PICTURE(get_KeepOriginalFormat(keep));
}
STDMETHODIMP CPicture::put_KeepOriginalFormat(BOOL keep) noexcept
{
    KINOVANE_FORWARD_PICTURE(put_KeepOriginalFormat(keep));
}
STDMETHODIMP CPicture::PictureChanged() noexcept
{
    KINOVANE_FORWARD_PICTURE(PictureChanged());
}
STDMETHODIMP CPicture::SaveAsFile(IStream* stream, BOOL saveMemCopy, LONG* size) noexcept
{
    KINOVANE_FORWARD_PICTURE(SaveAsFile(stream, saveMemCopy, size));
}
STDMETHODIMP CPicture::get_Attributes(DWORD* attributes) noexcept
{
    KINOVANE_FORWARD_PICTURE(get_Attributes(attributes));
}

#undef KINOVANE_FORWARD_PICTURE

// Reads everything into locals and sets path_ and picture_ at the end, so a stream that fails
// midway leaves the object unchanged.
HRESULT CPicture::LoadState(IStream* stream)
{
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    CBstr path;
    if (HRESULT hr = ReadStringRecord(path.put(), stream); FAILED(hr))
        return hr;
    CVariant value;
    if (HRESULT hr = ReadValueRecord(&value.Get(), stream); FAILED(hr))
        return hr;
    ComPtr<IUnknown> picture;
    // A null object or a value of another type is no error: the path is loaded and no picture is
    // held.
    if (V_VT(&value.Get()) == VT_DISPATCH && V_DISPATCH(&value.Get())) {
        ComPtr<IPictureDisp> disp;
        V_DISPATCH(&value.Get())->QueryInterface(__uuidof(IPictureDisp), disp.put_void());
        picture = ComPtr<IUnknown>(disp.Get());
    }
    path_ = std::move(path);
    picture_ = picture;
    return S_OK;
}

// The order of version, path and picture is the one LoadState reads. With no picture held, a null
// VT_DISPATCH is written in its place.
HRESULT CPicture::SaveState(IStream* stream, BOOL)
{
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteStringRecord(path_.Get(), stream); FAILED(hr))
        return hr;
    VARIANT value;
    V_VT(&value) = VT_DISPATCH;
    ComPtr<IDispatch> dispatch;
    if (picture_)
        BestEffort(picture_->QueryInterface(__uuidof(IDispatch), dispatch.put_void()));
    // The VARIANT borrows the pointer from dispatch, which lives until the record is written, so
    // it must not be cleared.
    V_DISPATCH(&value) = dispatch.Get();
    return WriteValueRecord(&value, stream);
}

} // namespace kinovane::properties
