// QdFlagPicker: the list drop-down of enumerated values. One pick sets the
// value; with multiple selection every selected item ORs its bits in.
#pragma once

#include "DualDispatch.h"
#include "EditorList.h"
#include "Module.h"
#include "OleValues.h"
#include "Properties_h.h"
#include "WindowedControl.h"

namespace kinovane::properties {

// A windowed control that owns a child list box and offers its value, entries, font and display
// settings as properties. The setters change the fields first and then bring the list up to date;
// without a window the fields alone hold the state until the list is created. As the font's owner
// it also hears of changes inside the font.
class CFlagPicker : public CDualDispatch<CWindowedControl<IQdFlagPicker>, IQdFlagPicker>, private IPropertyChangeOwner {
public:
    CFlagPicker() noexcept;

    STDMETHODIMP get_Font(IFontDisp** font) noexcept override;
    STDMETHODIMP putref_Font(IFontDisp* font) noexcept override;
    STDMETHODIMP get_Value(VARIANT* value) noexcept override;
    STDMETHODIMP put_Value(VARIANT value) noexcept override;
    STDMETHODIMP get_Enums(IQdCollection** entries) noexcept override;
    STDMETHODIMP putref_Enums(IQdCollection* entries) noexcept override;
    STDMETHODIMP get_ItemHeight(LONG* height) noexcept override;
    STDMETHODIMP put_ItemHeight(LONG height) noexcept override;
    STDMETHODIMP get_MultiSelect(VARIANT_BOOL* multi) noexcept override;
    STDMETHODIMP put_MultiSelect(VARIANT_BOOL multi) noexcept override;
    STDMETHODIMP get_ShowValue(VARIANT_BOOL* show) noexcept override;
    STDMETHODIMP put_ShowValue(VARIANT_BOOL show) noexcept override;

    // The stream holds the version word alone.
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;

    HWND List() const noexcept { return list_; }

protected:
    // Protected, so the control cannot be deleted from outside through this type.
    ~CFlagPicker() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    void OnWindowCreated() override;

private:
    void OnPropertyChanged(CPropertyNotifySink* sink, IDispatch* object, DISPID id) noexcept override;
    void ApplyFont() noexcept;
    void RecreateList() noexcept;
    void FillList() noexcept;
    void SelectValue() noexcept;
    void TakeSelection() noexcept;
    void DrawItem(const DRAWITEMSTRUCT& item) noexcept;

    CModuleLock moduleLock_;
    CEditorFont font_;
    CVariant value_;
    // May be null, which leaves the list empty. The entries are read only when the list is filled,
    // so later changes in the collection show after the next fill.
    ComPtr<IQdCollection> enums_;
    // In pixels; put_ItemHeight keeps it at 1 or more.
    LONG itemHeight_ = 17;
    VARIANT_BOOL multiSelect_ = VARIANT_FALSE;
    VARIANT_BOOL showValue_ = VARIANT_FALSE;
    // Null until the window is created and again from WM_DESTROY on, so methods that can run at
    // such times test it first.
    HWND list_ = nullptr;
};

} // namespace kinovane::properties
