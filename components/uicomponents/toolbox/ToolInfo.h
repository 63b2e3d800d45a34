// A tool of the tool box: a name, a tooltip kept for the host, a picture and
// the host's data value, which is also what a drag of the tool carries.
#pragma once

#include "DualDispatch.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/DataAdviseSinks.h"
#include "Module.h"
#include "StreamVersion.h"
#include "LustranoUI_h.h"

#include <string>

namespace kinovane {

// What groups and tools know of their tool box: it repaints after a change.
// A plain pointer: the tool box tells its parts when it goes.
class IToolBoxPainter {
public:
    virtual void RepaintToolBox() noexcept = 0;

protected:
    ~IToolBoxPainter() = default;
};

class CToolInfo : public CDualDispatch<CComObject<IQdToolInfo, IConnectionPointContainer, IPersistStreamInit,
                                                  IDataObject, Alias<IPersist, IPersistStreamInit>>,
                                       IQdToolInfo> {
public:
    CToolInfo() noexcept;

    // IQdToolInfo
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP put_Name(BSTR newVal) noexcept override;
    STDMETHODIMP get_ToolTip(BSTR* pVal) noexcept override;
    STDMETHODIMP put_ToolTip(BSTR newVal) noexcept override;
    STDMETHODIMP get_Image(IPictureDisp** pVal) noexcept override;
    STDMETHODIMP putref_Image(IPictureDisp* newVal) noexcept override;
    STDMETHODIMP get_Data(VARIANT* pVal) noexcept override;
    STDMETHODIMP put_Data(VARIANT newVal) noexcept override;
    STDMETHODIMP Draw(hyper hdc, RECT* rect) noexcept override;

    // IConnectionPointContainer: a tool offers no connection points.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    // IPersistStreamInit
    STDMETHODIMP GetClassID(CLSID* clsid) noexcept override;
    STDMETHODIMP IsDirty() noexcept override { return dirty_ ? S_OK : S_FALSE; }
    // Only the version record is kept: name, tip, image and data are not saved.
    STDMETHODIMP Load(IStream* stream) noexcept override { return ReadStreamVersion(stream); }
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;
    STDMETHODIMP InitNew() noexcept override { return S_OK; }

    // IDataObject: the tool's data for a drag. An object in Data that is a
    // data object itself answers; otherwise the data as text (CF_TEXT).
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) noexcept override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) noexcept override;
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) noexcept override;
    STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) noexcept override;
    STDMETHODIMP DUnadvise(DWORD connection) noexcept override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advise) noexcept override;

    // Not counted; null detaches the tool.
    void SetToolBox(IToolBoxPainter* box) noexcept { box_ = box; }
    const std::wstring& Name() const noexcept { return name_; }
    IPictureDisp* Image() const noexcept { return image_.Get(); }
    // The data object a drag of this tool carries (one reference).
    ComPtr<IDataObject> DragData() noexcept;
    // Sets the fields of a new tool without marking it changed.
    HRESULT Init(const wchar_t* name, IPictureDisp* image, const VARIANT* data) noexcept;

protected:
    ~CToolInfo() override;

private:
    void Changed() noexcept;
    ComPtr<IDataObject> DataObjectInData() const noexcept;

    CModuleLock moduleLock_;
    std::wstring name_;
    std::wstring toolTip_;
    ComPtr<IPictureDisp> image_;
    VARIANT data_;
    IToolBoxPainter* box_ = nullptr;
    bool dirty_ = false;
    CDataAdviseSinks adviseSinks_;
};

// BSTR helpers of the parts: a copy for an out parameter.
HRESULT CopyToBstr(const std::wstring& text, BSTR* out) noexcept;

} // namespace kinovane
