// What the editor's small configuration objects share (coloured texts, text
// blocks, line markers, event strings, and the selection object): a dual
// interface, one IPropertyNotifySink connection point, a persistence that
// stores only a version, and the put protocol of their properties.
#pragma once

#include "ConnectionPoint.h"
#include "DualDispatch.h"
#include "Module.h"
#include "LustranoUI_h.h"

#include <string>

namespace kinovane {

// The version that item streams carry; a newer one is refused.
inline constexpr ULONG kItemStreamVersion = 768;

// E_POINTER for a null stream; loading refuses a newer version with E_FAIL
// (the version is read either way) and a short stream with the read error.
HRESULT SaveItemVersion(IStream* stream) noexcept;
HRESULT LoadItemVersion(IStream* stream) noexcept;

// An owned BSTR property value; null stands for "none".
class CBstrValue {
public:
    CBstrValue() noexcept = default;
    ~CBstrValue() { SysFreeString(text_); }
    CBstrValue(const CBstrValue&) = delete;
    CBstrValue& operator=(const CBstrValue&) = delete;

    BSTR Get() const noexcept { return text_; }
    // Copies the text (null clears); E_OUTOFMEMORY keeps the old value.
    HRESULT Set(BSTR text) noexcept;
    // From a plain string (not a BSTR).
    HRESULT Assign(const wchar_t* text) noexcept;
    // A new copy for the caller to free; null (S_OK) for none.
    HRESULT CopyOut(BSTR* out) const noexcept;

private:
    BSTR text_ = nullptr;
};

// Apartment-threaded; the property-change sinks are called synchronously.
template <class Interface, const CLSID* Clsid, class... More>
class CEditItem : public CDualDispatch<CComObject<Interface, IConnectionPointContainer, IPersistStreamInit, More...,
                                                  Alias<IPersist, IPersistStreamInit>>,
                                       Interface> {

public:
    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override { return points_.Enum(points); }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override
    {
        return points_.Find(iid, point);
    }

    // IPersistStreamInit
    STDMETHODIMP GetClassID(CLSID* clsid) noexcept override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = *Clsid;
        return S_OK;
    }
    STDMETHODIMP IsDirty() noexcept override { return dirty_ ? S_OK : S_FALSE; }
    STDMETHODIMP Load(IStream* stream) noexcept override { return LoadItemVersion(stream); }
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override
    {
        const HRESULT hr = SaveItemVersion(stream);
        if (SUCCEEDED(hr) && clearDirty)
            dirty_ = false;
        return hr;
    }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP InitNew() noexcept override { return S_OK; }

protected:
    CEditItem() noexcept { notify_ = points_.Add(this, IID_IPropertyNotifySink); }

    // The put protocol: an unchanged value does nothing; a refusal keeps the
    // old value and answers S_FALSE; else store, mark dirty and tell the sinks.
    template <class T>
    HRESULT PutValue(DISPID id, T& field, T value) noexcept
    {
        if (field == value)
            return S_OK;
        if (!RequestEdit(notify_, id))
            return S_FALSE;
        field = value;
        dirty_ = true;
        NotifyChanged(notify_, id);
        return S_OK;
    }
    // Strings are stored even when unchanged, and always reported.
    HRESULT PutText(DISPID id, CBstrValue& field, BSTR value) noexcept
    {
        if (!RequestEdit(notify_, id))
            return S_FALSE;
        if (HRESULT hr = field.Set(value); FAILED(hr))
            return hr;
        dirty_ = true;
        NotifyChanged(notify_, id);
        return S_OK;
    }
    template <class T>
    static HRESULT GetValue(const T& field, T* out) noexcept
    {
        if (!out)
            return E_POINTER;
        *out = field;
        return S_OK;
    }

    void MarkDirty() noexcept { dirty_ = true; }
    CConnectionPoint* NotifyPoint() const noexcept { return notify_; }

private:
    CModuleLock moduleLock_;
    CConnectionPoints points_;
    CConnectionPoint* notify_ = nullptr;
    bool dirty_ = false;
};

class CColoredText : public CEditItem<IQdColoredText, &CLSID_QdColoredText> {
public:
    STDMETHODIMP get_Text(BSTR* out) noexcept override { return text_.CopyOut(out); }
    STDMETHODIMP put_Text(BSTR value) noexcept override { return PutText(1, text_, value); }
    STDMETHODIMP get_TextColor(OLE_COLOR* out) noexcept override { return GetValue(textColor_, out); }
    STDMETHODIMP put_TextColor(OLE_COLOR value) noexcept override { return PutValue(2, textColor_, value); }
    STDMETHODIMP get_BackColor(OLE_COLOR* out) noexcept override { return GetValue(backColor_, out); }
    STDMETHODIMP put_BackColor(OLE_COLOR value) noexcept override { return PutValue(3, backColor_, value); }
    STDMETHODIMP get_CaseSensitive(VARIANT_BOOL* out) noexcept override { return GetValue(caseSensitive_, out); }
    STDMETHODIMP put_CaseSensitive(VARIANT_BOOL value) noexcept override { return PutValue(4, caseSensitive_, value); }

    // Initial values of the creation method, set without notifications. The
    // Init calls set the plain values first: a text that cannot be copied
    // answers E_OUTOFMEMORY with them already changed.
    HRESULT Init(BSTR text, OLE_COLOR textColor, OLE_COLOR backColor, VARIANT_BOOL caseSensitive) noexcept;

protected:
    CBstrValue text_;
    OLE_COLOR textColor_ = 0x80000008;
    OLE_COLOR backColor_ = 0x80000005;
    VARIANT_BOOL caseSensitive_ = VARIANT_TRUE;
};

class CTextBlock : public CEditItem<IQdTextBlock, &CLSID_QdTextBlock> {
public:
    STDMETHODIMP get_BlockBegin(BSTR* out) noexcept override { return begin_.CopyOut(out); }
    STDMETHODIMP put_BlockBegin(BSTR value) noexcept override { return PutText(1, begin_, value); }
    STDMETHODIMP get_BlockEnd(BSTR* out) noexcept override { return end_.CopyOut(out); }
    STDMETHODIMP put_BlockEnd(BSTR value) noexcept override { return PutText(2, end_, value); }
    STDMETHODIMP get_TextColor(OLE_COLOR* out) noexcept override { return GetValue(textColor_, out); }
    STDMETHODIMP put_TextColor(OLE_COLOR value) noexcept override { return PutValue(3, textColor_, value); }
    STDMETHODIMP get_BackColor(OLE_COLOR* out) noexcept override { return GetValue(backColor_, out); }
    STDMETHODIMP put_BackColor(OLE_COLOR value) noexcept override { return PutValue(4, backColor_, value); }
    STDMETHODIMP get_CaseSensitive(VARIANT_BOOL* out) noexcept override { return GetValue(caseSensitive_, out); }
    STDMETHODIMP put_CaseSensitive(VARIANT_BOOL value) noexcept override { return PutValue(5, caseSensitive_, value); }
    STDMETHODIMP get_AllowColoring(VARIANT_BOOL* out) noexcept override { return GetValue(allowColoring_, out); }
    STDMETHODIMP put_AllowColoring(VARIANT_BOOL value) noexcept override { return PutValue(6, allowColoring_, value); }
    STDMETHODIMP get_MultiLine(VARIANT_BOOL* out) noexcept override { return GetValue(multiLine_, out); }
    STDMETHODIMP put_MultiLine(VARIANT_BOOL value) noexcept override { return PutValue(7, multiLine_, value); }

    HRESULT Init(BSTR begin, BSTR end, VARIANT_BOOL caseSensitive, VARIANT_BOOL multiLine, VARIANT_BOOL allowColoring,
                 OLE_COLOR textColor, OLE_COLOR backColor) noexcept;

protected:
    CBstrValue begin_;
    CBstrValue end_;
    OLE_COLOR textColor_ = 0x80000008;
    OLE_COLOR backColor_ = 0xFFFFFFFF;
    VARIANT_BOOL caseSensitive_ = VARIANT_TRUE;
    VARIANT_BOOL allowColoring_ = VARIANT_TRUE;
    VARIANT_BOOL multiLine_ = VARIANT_TRUE;
};

class CLineMarker : public CEditItem<IQdLineMarker, &CLSID_QdLineMarker> {
public:
    // The standard dispatch IDs of a name and of a picture.
    static constexpr DISPID kNameId = -800;
    static constexpr DISPID kPictureId = -523;

    STDMETHODIMP get_Name(BSTR* out) noexcept override { return name_.CopyOut(out); }
    STDMETHODIMP put_Name(BSTR value) noexcept override { return PutText(kNameId, name_, value); }
    STDMETHODIMP get_Picture(IPictureDisp** out) noexcept override;
    STDMETHODIMP putref_Picture(IPictureDisp* value) noexcept override;
    STDMETHODIMP get_LineNumber(LONG* out) noexcept override { return GetValue(line_, out); }
    STDMETHODIMP put_LineNumber(LONG value) noexcept override { return PutValue(1, line_, value); }
    STDMETHODIMP get_ID(LONG* out) noexcept override { return GetValue(id_, out); }
    STDMETHODIMP put_ID(LONG value) noexcept override { return PutValue(2, id_, value); }
    STDMETHODIMP get_TextColor(OLE_COLOR* out) noexcept override { return GetValue(textColor_, out); }
    STDMETHODIMP put_TextColor(OLE_COLOR value) noexcept override { return PutValue(3, textColor_, value); }
    STDMETHODIMP get_BackColor(OLE_COLOR* out) noexcept override { return GetValue(backColor_, out); }
    STDMETHODIMP put_BackColor(OLE_COLOR value) noexcept override { return PutValue(4, backColor_, value); }

    // `picture` is a file name (loaded through LoadLocalPicture) or a picture
    // object; one that does not load leaves the marker without a picture.
    HRESULT Init(BSTR name, LONG line, const VARIANT* picture, OLE_COLOR textColor, OLE_COLOR backColor) noexcept;

protected:
    CBstrValue name_;
    ComPtr<IPictureDisp> picture_;
    LONG line_ = 0;
    LONG id_ = 0;
    OLE_COLOR textColor_ = 0xFFFFFFFF;
    OLE_COLOR backColor_ = 0xFFFFFFFF;
};

class CEventString : public CEditItem<IQdEventString, &CLSID_QdEventString> {
public:
    STDMETHODIMP get_Text(BSTR* out) noexcept override { return text_.CopyOut(out); }
    STDMETHODIMP put_Text(BSTR value) noexcept override { return PutText(1, text_, value); }
    STDMETHODIMP get_CaseSensitive(VARIANT_BOOL* out) noexcept override { return GetValue(caseSensitive_, out); }
    STDMETHODIMP put_CaseSensitive(VARIANT_BOOL value) noexcept override { return PutValue(2, caseSensitive_, value); }

    HRESULT Init(BSTR text, VARIANT_BOOL caseSensitive) noexcept;

protected:
    CBstrValue text_;
    VARIANT_BOOL caseSensitive_ = VARIANT_TRUE;
};

// Loads a picture from a local file for a line marker. Addresses of other
// machines are refused: a marker's picture never comes from the network.
HRESULT LoadLocalPicture(BSTR path, IPictureDisp** picture) noexcept;

} // namespace kinovane
