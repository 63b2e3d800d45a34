// The property browser control (QdPropertyBrowser): shows the properties of
// the loader's source objects in a list of rows by category, edits them in
// place through their property types, and keeps its settings, fonts and the
// edit manager's types in a saved state.
#pragma once

#include "BrowserSettings.h"
#include "CategorizeProperties.h"
#include "DualDispatch.h"
#include "ListRows.h"
#include "Module.h"
#include "Properties_h.h"
#include "SelectionContainer.h"
#include "TypeCache.h"
#include "WindowedControl.h"

#include <memory>

namespace kinovane::properties {

class CEditManager;
class CEditRequest;
class CListWindow;
class CBrowserListeners;
class CInPlaceEditors;

// Messages the control posts to itself; each runs after the current message.
inline constexpr UINT kReloadMessage = WM_USER + 1;
inline constexpr UINT kHideDropDownMessage = WM_USER + 2;
inline constexpr UINT kReselectMessage = WM_USER + 3;
// The delayed repaint of the list after a row was refreshed.
inline constexpr UINT_PTR kDelayedRepaintTimer = 0xFFFF;
inline constexpr int kSplitterHeight = 7;

class CPropertyBrowser : public CDualDispatch<CWindowedControl<IQdPropertyBrowser, IQdBrowserSite, IQdBrowserUpdate,
                                                               ISelectionContainer, ICategorizeProperties>,
                                              IQdPropertyBrowser> {
public:
    CPropertyBrowser() noexcept;

    // IQdPropertyBrowser
    STDMETHODIMP get_DataLoader(IQdComObjectLoader** loader) noexcept override;
    STDMETHODIMP get_BackColorLabel(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_BackColorLabel(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_TextColorLabel(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_TextColorLabel(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_BackColorValue(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_BackColorValue(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_TextColorValue(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_TextColorValue(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_BackColorHierarchy(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_BackColorHierarchy(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_TextColorHierarchy(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_TextColorHierarchy(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_SelBackColorLabel(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_SelBackColorLabel(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_SelTextColorLabel(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_SelTextColorLabel(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_SelBackColorValue(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_SelBackColorValue(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_SelTextColorValue(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_SelTextColorValue(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_SelBackColorHierarchy(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_SelBackColorHierarchy(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_SelTextColorHierarchy(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_SelTextColorHierarchy(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_BackColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_BackColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_EditManager(IQdEditManager** manager) noexcept override;
    STDMETHODIMP get_ItemHeight(LONG* value) noexcept override;
    // Refuses (E_INVALIDARG) a height outside 1 to 1024: rows, pages and
    // drop-down sizes divide by it.
    STDMETHODIMP put_ItemHeight(LONG value) noexcept override;
    STDMETHODIMP get_Appearance(SHORT* value) noexcept override;
    STDMETHODIMP put_Appearance(SHORT value) noexcept override;
    STDMETHODIMP get_LabelWidth(LONG* value) noexcept override;
    STDMETHODIMP put_LabelWidth(LONG value) noexcept override;
    STDMETHODIMP get_Categorize(VARIANT_BOOL* value) noexcept override;
    STDMETHODIMP put_Categorize(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP LoadFile(BSTR path) noexcept override;
    // Through a file beside the old one that replaces it only when whole: a
    // failed save keeps the old file and answers the error.
    STDMETHODIMP SaveFile(BSTR path) noexcept override;
    STDMETHODIMP get_SortProperties(SHORT* value) noexcept override;
    STDMETHODIMP put_SortProperties(SHORT value) noexcept override;
    STDMETHODIMP get_SortCategories(SHORT* value) noexcept override;
    STDMETHODIMP put_SortCategories(SHORT value) noexcept override;
    STDMETHODIMP get_ShowVariantButton(SHORT* value) noexcept override;
    STDMETHODIMP put_ShowVariantButton(SHORT value) noexcept override;
    STDMETHODIMP get_FontList(IFontDisp** font) noexcept override;
    STDMETHODIMP putref_FontList(IFontDisp* font) noexcept override;
    STDMETHODIMP get_FontDesc(IFontDisp** font) noexcept override;
    STDMETHODIMP putref_FontDesc(IFontDisp* font) noexcept override;
    STDMETHODIMP RefreshPropertyList() noexcept override;
    STDMETHODIMP RefreshPropertyValues() noexcept override;
    STDMETHODIMP RedrawList() noexcept override;
    STDMETHODIMP RedrawProperty(IQdProperty* property) noexcept override;
    STDMETHODIMP RefreshPropertyValue(IQdProperty* property) noexcept override;
    STDMETHODIMP CreateCustomDataType(BSTR name, BSTR sourceType, IQdPropertyType** type) noexcept override;
    STDMETHODIMP RefreshPropertyType(IQdPropertyType* type) noexcept override;
    STDMETHODIMP SelectProperty(BSTR name) noexcept override;

    // IQdBrowserSite
    STDMETHODIMP SetCapture(IQdProperty* property) noexcept override;
    STDMETHODIMP HasCapture(IQdProperty* property) noexcept override;
    STDMETHODIMP SetState(LONG clearMask, LONG setMask) noexcept override;
    STDMETHODIMP GetState(LONG mask, LONG* value) noexcept override;

    // IQdBrowserUpdate
    STDMETHODIMP SetUpdating(BOOL updating) noexcept override;

    // ISelectionContainer: the loader's; E_NOTIMPL without one.
    STDMETHODIMP CountObjects(DWORD flags, ULONG* count) noexcept override;
    STDMETHODIMP GetObjects(DWORD flags, ULONG count, IUnknown** objects) noexcept override;
    STDMETHODIMP SelectObjects(ULONG count, IUnknown** objects, DWORD flags) noexcept override;

    // ICategorizeProperties over the control's own DISPIDs.
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override;
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID locale, BSTR* name) noexcept override;

    // ISpecifyPropertyPages: the stock font and colour pages and the
    // data-type page.
    STDMETHODIMP GetPages(CAUUID* pages) noexcept override;

    // IPersistStreamInit (IPersistStream and IPersistStorage reach it too).
    // A state that does not load whole leaves the control as it was.
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;

    // IOleInPlaceActiveObject: the editing keys and the list's keys.
    STDMETHODIMP TranslateAccelerator(LPMSG message) noexcept override;

    // ---- What the list window and the editors use.
    const BrowserSettings& Settings() const noexcept { return settings_; }
    CRowTree& Rows() noexcept { return rows_; }
    CTypeCache& Types() noexcept { return types_; }
    RowSources Sources() noexcept;
    // The font handles of the list, the caption and the description; the
    // system's GUI font stands in for a missing font.
    HFONT ListFont() const noexcept;
    HFONT CaptionFont() const noexcept;
    HFONT DescFont() const noexcept;
    COLORREF Color(OLE_COLOR color) const noexcept;
    // The requested label width and the effective one (clamped by the list).
    LONG EffectiveLabelWidth() const noexcept { return effectiveLabelWidth_; }
    void SetLabelWidth(LONG width, bool redraw) noexcept;
    // A new layout clamps the requested width anew; the request stays.
    void SetEffectiveLabelWidth(LONG width) noexcept { effectiveLabelWidth_ = width; }
    // Whether the focus is in the control, one of its children or its drop-down.
    bool HasFocusWithin() const noexcept;
    CListRow* SelectedRow() const noexcept { return selected_; }
    CListRow* CapturingRow() const noexcept { return capturing_; }
    void ForgetCapture() noexcept;
    // The selection moved to `row` (null: none); places the editors.
    void OnRowSelected(CListRow* row, bool ensureVisible) noexcept;
    // The editors close while the list scrolls or the divider moves.
    void CloseEditors() noexcept;
    // Commits the pending text of the edit box (Part of every move away).
    void CommitEdit() noexcept;
    // The editing keys (Enter, Escape, F2, F3, F4); true when consumed.
    bool OnEditingKey(UINT key) noexcept;
    bool OnListKey(UINT key) noexcept;
    RECT ListRowRect(int index) noexcept;
    int ListDividerX() noexcept;
    void InvalidateListRow(const CListRow* row) noexcept;
    void RaiseBeforeEdit(CListRow& row, LONG button, LONG delta, bool* cancelled) noexcept;
    void StartDelayedRepaint() noexcept;
    bool Updating() const noexcept { return updating_ > 0; }
    HWND ListWindow() const noexcept;
    HWND DescriptionWindow() const noexcept { return description_; }
    CInPlaceEditors* Editors() noexcept { return editors_.get(); }
    IUnknown* ControlUnknown() noexcept { return static_cast<IQdPropertyBrowser*>(this); }

    // ---- What the listeners forward.
    void OnLoaderBeginUpdate() noexcept;
    void OnLoaderEndUpdate() noexcept;
    void OnPropertyChanged(IQdProperty* property) noexcept;
    void OnCategoryChanged(IQdCategory* category) noexcept;
    void OnTypeAdded(IQdPropertyType* type) noexcept;
    void OnTypeRemoved(IQdPropertyType* type) noexcept;
    void OnFontChanged(IDispatch* font) noexcept;

protected:
    ~CPropertyBrowser() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    void OnWindowCreated() override;

private:
    template <class Value>
    HRESULT PutSetting(DISPID id, Value& field, Value value, void (CPropertyBrowser::*after)() = nullptr) noexcept;
    HRESULT PutColor(int index, OLE_COLOR value) noexcept;
    HRESULT PutFont(DISPID id, int index, IFontDisp* font) noexcept;
    void AfterFontList() noexcept;
    void RefreshList() noexcept;
    void MeasureItemHeight() noexcept;
    // The least row height that holds the text of every row whole.
    LONG WholeTextRowHeight() const noexcept;
    void ConnectFontSinks() noexcept;
    void PostToWindow(UINT message) noexcept;
    void ReloadRows() noexcept;
    void LayoutPanes() noexcept;
    void ApplyAppearance() noexcept;
    void PaintFrame(HDC dc) noexcept;
    // The list's height (with the bar under it) that the description yields
    // to in a short browser.
    LONG RowsRoom() const noexcept;
    RECT SplitterRect() const noexcept;
    void OnSplitterMouse(UINT message, LPARAM lParam) noexcept;
    void DrawSplitterGhost(int top) noexcept;
    void OnDestroyWindow() noexcept;
    void RecreateEditBrush() noexcept;
    // Every advised container in turn; results are ignored.
    template <class Call>
    void RaiseEvent(Call call) noexcept
    {
        try {
            FireEach<IQdPropertyBrowserEvents>(events_, call);
        } catch (const std::bad_alloc&) {
        }
    }

    CModuleLock moduleLock_;
    BrowserSettings settings_;
    BrowserFonts fonts_;
    LONG effectiveLabelWidth_ = 125;
    ComPtr<CEditManager> manager_;
    ComPtr<IQdComObjectLoader> loader_;
    ComPtr<CEditRequest> request_;
    std::unique_ptr<CBrowserListeners> listeners_;
    CTypeCache types_;
    CRowTree rows_;
    CListRow* selected_ = nullptr;
    CListRow* capturing_ = nullptr;
    LONG siteState_ = 0;
    int updating_ = 0;
    CConnectionPoint* events_ = nullptr;
    std::unique_ptr<CListWindow> list_;
    std::unique_ptr<CInPlaceEditors> editors_;
    HWND description_ = nullptr;
    HBRUSH editBrush_ = nullptr;
    bool delayedRepaint_ = false;
    // The splitter drag: the ghost bar's top while dragging, else -1.
    int dragTop_ = -1;
};

} // namespace kinovane::properties
