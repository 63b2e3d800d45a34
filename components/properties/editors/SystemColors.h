// QdSystemColors: an owner-drawn list of the system colours or of the named
// colours, each line a swatch and a name; a pick sets the selection.
#pragma once

#include "DualDispatch.h"
#include "EditorList.h"
#include "Module.h"
#include "Properties_h.h"
#include "WindowedControl.h"

namespace kinovane::properties {

class CSystemColors : public CDualDispatch<CWindowedControl<IQdSystemColors>, IQdSystemColors>,
                      private IPropertyChangeOwner {
public:
    CSystemColors() noexcept;

    STDMETHODIMP get_Font(IFontDisp** font) noexcept override;
    STDMETHODIMP putref_Font(IFontDisp* font) noexcept override;
    STDMETHODIMP get_Selection(OLE_COLOR* color) noexcept override;
    STDMETHODIMP put_Selection(OLE_COLOR color) noexcept override;
    STDMETHODIMP get_ColorList(SHORT* list) noexcept override;
    STDMETHODIMP put_ColorList(SHORT list) noexcept override;

    // Version, ColorList, the item height and the font as a value record.
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;

    HWND List() const noexcept { return list_; }
    LONG ItemHeight() const noexcept { return itemHeight_; }

protected:
    ~CSystemColors() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    void OnWindowCreated() override;
    PropertyChoices ChoicesFor(DISPID id) noexcept override;

private:
    void OnPropertyChanged(CPropertyNotifySink* sink, IDispatch* object, DISPID id) noexcept override;
    void ApplyFont() noexcept;
    void RecreateList() noexcept;
    void FillList() noexcept;
    void SelectColor(OLE_COLOR color) noexcept;
    void TakeSelection() noexcept;
    void DrawLine(const DRAWITEMSTRUCT& item) noexcept;

    CModuleLock moduleLock_;
    CEditorFont font_;
    OLE_COLOR selection_ = 0x80000005;
    SHORT colorList_ = 0;
    LONG itemHeight_ = 17;
    HWND list_ = nullptr;
    CConnectionPoint* colorEvents_ = nullptr;
};

} // namespace kinovane::properties
