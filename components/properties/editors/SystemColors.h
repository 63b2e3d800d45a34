// QdSystemColors: an owner-drawn list of the system colours or of the named
// colours, each line a swatch and a name; a pick sets the selection.
#pragma once

#include "DualDispatch.h"
#include "EditorList.h"
#include "Module.h"
#include "Properties_h.h"
#include "WindowedControl.h"
#include "com/ComPart.h"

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

    // The list answers IOleInPlaceObjectWindowless through a tear-off, so
    // that the tab host can offer it the keys of the drop-down.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override;

protected:
    ~CSystemColors() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    void OnWindowCreated() override;
    PropertyChoices ChoicesFor(DISPID id) noexcept override;

private:
    // Keys offered by the tab host are consumed: the list keeps them from the
    // drop-down's host (Escape included).
    class CKeyReceiver final : public CComPart<IOleInPlaceObjectWindowless, CSystemColors> {
    public:
        using CComPart::CComPart;
        STDMETHODIMP GetWindow(HWND* window) noexcept override { return owner_.GetWindow(window); }
        STDMETHODIMP ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }
        STDMETHODIMP InPlaceDeactivate() noexcept override { return owner_.InPlaceDeactivate(); }
        STDMETHODIMP UIDeactivate() noexcept override { return owner_.UIDeactivate(); }
        STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) noexcept override
        {
            return owner_.SetObjectRects(position, clip);
        }
        STDMETHODIMP ReactivateAndUndo() noexcept override { return E_NOTIMPL; }
        STDMETHODIMP OnWindowMessage(UINT message, WPARAM, LPARAM, LRESULT* result) noexcept override;
        STDMETHODIMP GetDropTarget(IDropTarget** target) noexcept override;
    };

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
    CKeyReceiver keys_{*this};
};

} // namespace kinovane::properties
