// The collection editor control: lists the items of any automation
// collection (an object with "Add", "Remove" and "_NewEnum", reached by name)
// with an icon and a numbered name, and offers New and Delete on a tool bar.
// It tells the host which item is selected, so that the host can show that
// item's properties beside it.
#pragma once

#include "ConnectionPoint.h"
#include "DualDispatch.h"
#include "Module.h"
#include "WindowedControl.h"
#include "LustranoUI_h.h"
#include "SelectionContainer.h"

#include <string>

namespace kinovane {

// Tool bar commands.
inline constexpr int kCollectionNew = 0;
inline constexpr int kCollectionDelete = 1;

class CCollectionEditor
    : public CDualDispatch<CWindowedControl<IQdCollectionEditor, IQdCollectionEvents, ISelectionContainer>,
                           IQdCollectionEditor> {
public:
    CCollectionEditor() noexcept;

    // IQdCollectionEditor
    STDMETHODIMP get_CLSID(BSTR* pVal) noexcept override;
    // The class New makes ("{...}" of a library class); S_FALSE when a
    // property sink refuses the edit.
    STDMETHODIMP put_CLSID(BSTR newVal) noexcept override;
    STDMETHODIMP get_Collection(IDispatch** pVal) noexcept override;
    // Holds the collection, refills the list from its "_NewEnum", selects the
    // first row and reports it. A collection without one shows no rows.
    STDMETHODIMP putref_Collection(IDispatch* newVal) noexcept override;

    // IQdCollectionEvents: the editor answers it but nothing advises it.
    STDMETHODIMP ItemSelected(IUnknown*, IDispatch*, long) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ItemChanged(IDispatch*, DISPID, LPCWSTR, VARIANT*, long) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ItemAdded(IDispatch*, IDispatch*, long) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ItemRemoved(IDispatch*, IDispatch*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ItemNotify(IDispatch*, IDispatch*, long, long, long) noexcept override { return S_OK; }
    // Replays each change through the methods above; their answers are
    // ignored and the call answers S_OK.
    STDMETHODIMP Batch(long count, QdCollectionChange* changes) noexcept override;
    STDMETHODIMP Reserved1() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved2() noexcept override { return E_NOTIMPL; }

    // ISelectionContainer: answered, and does nothing.
    STDMETHODIMP CountObjects(DWORD, ULONG*) noexcept override { return S_OK; }
    STDMETHODIMP GetObjects(DWORD, ULONG, IUnknown**) noexcept override { return S_OK; }
    STDMETHODIMP SelectObjects(ULONG, IUnknown**, DWORD) noexcept override { return S_OK; }

    HWND ToolBar() const noexcept { return toolBar_; }
    HWND List() const noexcept { return list_; }
    // New needs a parsable class and an "Add"; Delete needs a "Remove".
    bool NewEnabled() const noexcept;
    bool DeleteEnabled() const noexcept;
    // The tool bar commands, as a click on their buttons runs them. Failures
    // of the collection's methods are not reported. New calls "Add" and
    // appends a row even when the object could not be made (with null); Delete
    // removes the selected row before calling "Remove" with its index (-1
    // without a selection), so a refused removal leaves list and collection
    // apart.
    void OnNew() noexcept;
    void OnDelete() noexcept;

protected:
    ~CCollectionEditor() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    void OnWindowCreated() override;

private:
    void Fill() noexcept;
    void AppendRow(IDispatch* item) noexcept;
    void UpdateButtons() noexcept;
    void ReportSelection() noexcept;
    void FireSelected(IDispatch* item) noexcept;
    void LayoutChildren() noexcept;
    void DrawRow(const DRAWITEMSTRUCT& draw) noexcept;
    bool CollectionHas(const wchar_t* name) const noexcept;
    HFONT CurrentFont() const noexcept;

    CModuleLock moduleLock_;
    std::wstring clsid_;
    ComPtr<IDispatch> collection_;
    HWND toolBar_ = nullptr;
    HWND list_ = nullptr;
    HICON defaultIcon_ = nullptr;
    ComPtr<IFontDisp> font_;
    CConnectionPoint* collectionPoint_ = nullptr;
};

} // namespace kinovane
