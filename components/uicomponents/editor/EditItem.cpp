/*
 * Builds the parts that the editor's small configuration objects share: a stream format of one
 * version number, an owned string, creation-time setters and the picture loader. Creation goes
 * through the Init methods, which write the fields directly, while later changes go through the
 * put protocol, where sinks may refuse. Strings are copied before the old value is freed.
 * CLineMarker::Init passes a file name on to LoadLocalPicture, and the marker then holds the
 * resulting picture object.
 */
#include "EditItem.h"

#include "StreamHelpers.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

#include <olectl.h>

namespace kinovane {

HRESULT SaveItemVersion(IStream* stream) noexcept
{
    if (!stream)
        return E_POINTER;
    const ULONG version = kItemStreamVersion;
    return WriteExact(stream, &version, sizeof version);
}

HRESULT LoadItemVersion(IStream* stream) noexcept
{
    if (!stream)
        return E_POINTER;
    ULONG version = 0;
    if (HRESULT hr = ReadExact(stream, &version, sizeof version); FAILED(hr))
        return hr;
    // Older and equal versions pass: 768 gives S_OK, 769 gives E_FAIL.
    return version > kItemStreamVersion ? E_FAIL : S_OK;
}

HRESULT CBstrValue::Set(BSTR text) noexcept
{
    BSTR copy = nullptr;
    if (text) {
        // The copy is made before the old text is freed, so passing this object's own text works.
        // The explicit length keeps embedded null characters.
        copy = SysAllocStringLen(text, SysStringLen(text));
        if (!copy)
            return E_OUTOFMEMORY;
    }
    SysFreeString(text_);
    text_ = copy;
    return S_OK;
}

HRESULT CBstrValue::Assign(const wchar_t* text) noexcept
{
    BSTR copy = SysAllocString(text);
    // SysAllocString also answers null for a null argument, so a null copy is an error just when
    // there was text to copy.
    if (!copy && text)
        return E_OUTOFMEMORY;
    SysFreeString(text_);
    text_ = copy;
    return S_OK;
}

HRESULT CBstrValue::CopyOut(BSTR* out) const noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!text_)
        return S_OK;
    *out = SysAllocStringLen(text_, SysStringLen(text_));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CColoredText::Init(BSTR text, OLE_COLOR textColor, OLE_COLOR backColor, VARIANT_BOOL caseSensitive) noexcept
{
    textColor_ = textColor;
    backColor_ = backColor;
    caseSensitive_ = caseSensitive;
    return text_.Set(text);
}

HRESULT CTextBlock::Init(BSTR begin, BSTR end, VARIANT_BOOL caseSensitive, VARIANT_BOOL multiLine,
                         VARIANT_BOOL allowColoring, OLE_COLOR textColor, OLE_COLOR backColor) noexcept
{
    caseSensitive_ = caseSensitive;
    multiLine_ = multiLine;
    allowColoring_ = allowColoring;
    textColor_ = textColor;
    backColor_ = backColor;
    if (HRESULT hr = begin_.Set(begin); FAILED(hr))
        return hr;
    return end_.Set(end);
}

STDMETHODIMP CLineMarker::get_Picture(IPictureDisp** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = picture_.CopyOut();
    return S_OK;
}

STDMETHODIMP CLineMarker::putref_Picture(IPictureDisp* value) noexcept
{
    // Setting the same picture again succeeds without asking or telling the sinks.
    if (SameComObject(picture_.Get(), value))
        return S_OK;
    if (!RequestEdit(NotifyPoint(), kPictureId))
        return S_FALSE;
    picture_ = ComPtr<IPictureDisp>(value);
    MarkDirty();
    NotifyChanged(NotifyPoint(), kPictureId);
    return S_OK;
}

HRESULT CLineMarker::Init(BSTR name, LONG line, const VARIANT* picture, OLE_COLOR textColor,
                          OLE_COLOR backColor) noexcept
{
    line_ = line;
    textColor_ = textColor;
    backColor_ = backColor;
    // The type must match exactly; a by-reference or other variant leaves picture_ as it is. The
    // load result is dropped, so a bad file does not fail the creation.
    if (picture && V_VT(picture) == VT_BSTR)
        LoadLocalPicture(V_BSTR(picture), picture_.put());
    else if (picture && V_VT(picture) == VT_DISPATCH && V_DISPATCH(picture))
        BestEffort(V_DISPATCH(picture)->QueryInterface(IID_IPictureDisp, picture_.put_void()));
    return name_.Set(name);
}

HRESULT CEventString::Init(BSTR text, VARIANT_BOOL caseSensitive) noexcept
{
    caseSensitive_ = caseSensitive;
    return text_.Set(text);
}

HRESULT LoadLocalPicture(BSTR path, IPictureDisp** picture) noexcept
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    // Rejected before the view below is built, whose length comes from the BSTR prefix; a plain
    // wide string must not be passed.
    if (!path || !*path)
        return E_INVALIDARG;
    const std::wstring_view text(path, SysStringLen(path));
    // URLs and network shares are not local files.
    if (text.find(L"://") != std::wstring_view::npos || text.starts_with(L"\\\\") || text.starts_with(L"//"))
        return E_ACCESSDENIED;
    ComPtr<IStream> stream;
    if (HRESULT hr = LoadFileToStream(path, stream.put()); FAILED(hr))
        return hr;
    ULONGLONG size = 0;
    if (HRESULT hr = GetStreamSize(stream.Get(), &size); FAILED(hr))
        return hr;
    // OleLoadPicture takes the size as a LONG, whose maximum is 0x7FFFFFFF; 0x80000000 would turn
    // negative in the cast.
    if (size > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    return OleLoadPicture(stream.Get(), static_cast<LONG>(size), FALSE, IID_IPictureDisp,
                          reinterpret_cast<void**>(picture));
}

} // namespace kinovane
