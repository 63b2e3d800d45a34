// A group of the tool box: a header with a name and a picture, and the tools
// shown below it while the group is open.
#pragma once

#include "ToolInfo.h"

#include <vector>

namespace kinovane {

// Apartment-threaded; holds a reference on each tool.
class CToolGroup
    : public CDualDispatch<
          CComObject<IQdToolGroup, IConnectionPointContainer, IPersistStreamInit, Alias<IPersist, IPersistStreamInit>>,
          IQdToolGroup> {
public:
    CToolGroup() noexcept = default;

    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP put_Name(BSTR newVal) noexcept override;
    STDMETHODIMP get_Image(IPictureDisp** pVal) noexcept override;
    STDMETHODIMP putref_Image(IPictureDisp* newVal) noexcept override;
    // Always appends (`index` is ignored); an image that does not load leaves
    // the tool without one. Repaints the box.
    STDMETHODIMP CreateTool(BSTR name, long index, VARIANT* image, VARIANT* data, IQdToolInfo** tool) noexcept override;
    // By exact name or by object (not by number); S_OK with no change when
    // not found.
    STDMETHODIMP RemoveTool(VARIANT* item) noexcept override;
    STDMETHODIMP RemoveAll() noexcept override;
    STDMETHODIMP GetTool(long index, IQdToolInfo** tool) noexcept override;
    // S_OK even when not found, and then the outputs are left untouched.
    STDMETHODIMP FindTool(VARIANT* item, long* index, IQdToolInfo** tool) noexcept override;
    STDMETHODIMP Draw(hyper hdc, RECT* rect) noexcept override;
    // Rows from the top of `rect`: the first always, later ones while they end
    // inside it. `appearance` is ignored.
    STDMETHODIMP DrawTools(hyper hdc, long rowHeight, OLE_COLOR selectionColor, short appearance, long hot,
                           long selected, RECT* rect) noexcept override;
    STDMETHODIMP get__NewEnum(IUnknown** ppEnum) noexcept override;

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    STDMETHODIMP GetClassID(CLSID* clsid) noexcept override;
    STDMETHODIMP IsDirty() noexcept override { return dirty_ ? S_OK : S_FALSE; }
    // Only the version record is kept: name, image and tools are not saved.
    STDMETHODIMP Load(IStream* stream) noexcept override { return ReadStreamVersion(stream); }
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;
    STDMETHODIMP InitNew() noexcept override { return S_OK; }

    // The tool box this group and its tools repaint; null detaches them.
    void SetToolBox(IToolBoxPainter* box) noexcept;
    // Sets the fields of a new group without marking it changed.
    HRESULT Init(const wchar_t* name, IPictureDisp* image) noexcept;
    const std::wstring& Name() const noexcept { return name_; }
    const std::vector<ComPtr<CToolInfo>>& Tools() const noexcept { return tools_; }

protected:
    ~CToolGroup() override;

private:
    void Changed() noexcept;
    void Repaint() noexcept;

    CModuleLock moduleLock_;
    std::wstring name_;
    ComPtr<IPictureDisp> image_;
    std::vector<ComPtr<CToolInfo>> tools_;
    IToolBoxPainter* box_ = nullptr;
    bool dirty_ = false;
};

} // namespace kinovane
