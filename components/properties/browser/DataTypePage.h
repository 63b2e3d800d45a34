// QdBrowserPropPage: the property page of the browser's data types. It works
// on a private copy of the browser's types in an edit manager of its own,
// shows them as a tree of types, drop-downs with their control values, and
// pop-ups, edits the selected one in a nested browser, and copies the result
// back to the browser on Apply.
#pragma once

#include "Module.h"
#include "Properties_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "IconMenu.h"

#include <commctrl.h>
#include <ocidl.h>

#include <vector>

namespace kinovane {
class CControlHost;
}

namespace kinovane::properties {

class CNestedBrowserSink;

// The page's commands: tool bar buttons, context menu entries, and the
// Restore Defaults button.
enum PageCommand : int {
    kCommandDelete = 174,
    kCommandCut = 178,
    kCommandCopy = 179,
    kCommandPaste = 180,
    kCommandNewType = 181,
    kCommandNewDropDown = 182,
    kCommandNewPopup = 183,
    kCommandNewValue = 184,
    kCommandRestoreDefaults = 203,
};
inline constexpr int kPageTree = 218;
inline constexpr int kPageHelp = 202;

class CDataTypePage : public CComObject<IPropertyPage> {
public:
    CDataTypePage() noexcept;

    STDMETHODIMP SetPageSite(IPropertyPageSite* site) noexcept override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) noexcept override;
    STDMETHODIMP Deactivate() noexcept override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) noexcept override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) noexcept override;
    STDMETHODIMP Show(UINT command) noexcept override;
    STDMETHODIMP Move(LPCRECT rect) noexcept override;
    STDMETHODIMP IsPageDirty() noexcept override;
    // The browser's types become the page's: all removed, then the page's
    // copied in, in order.
    STDMETHODIMP Apply() noexcept override;
    STDMETHODIMP Help(LPCOLESTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) noexcept override { return S_FALSE; }

    // What the nested browser reports.
    void OnNestedChange(IQdProperty* property) noexcept;

protected:
    ~CDataTypePage() override;

private:
    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit() noexcept;
    void OnDestroy() noexcept;
    void FillTree() noexcept;
    HTREEITEM InsertNode(HTREEITEM parent, IUnknown* object, int image) noexcept;
    HTREEITEM InsertType(IQdPropertyType* type) noexcept;
    HTREEITEM InsertDropDown(HTREEITEM parent, IQdDropDownInfo* info) noexcept;
    IUnknown* ObjectOf(HTREEITEM item) const noexcept;
    HTREEITEM Selected() const noexcept;
    void OnSelected() noexcept;
    void UpdateCommands() noexcept;
    void OnCommand(int command) noexcept;
    void NewItem(int command) noexcept;
    void DeleteSelection() noexcept;
    void RestoreDefaults() noexcept;
    void ShowContextMenu(int x, int y) noexcept;
    void MeasureMenuItem(MEASUREITEMSTRUCT& item) noexcept;
    void DrawMenuItem(const DRAWITEMSTRUCT& item) noexcept;
    void SetDirty(bool dirty) noexcept;

    CModuleLock moduleLock_;
    ComPtr<IPropertyPageSite> site_;
    std::vector<ComPtr<IUnknown>> objects_;
    ComPtr<IQdEditManager> browserTypes_;
    ComPtr<IQdEditManager> working_;
    ComPtr<CControlHost> nestedHost_;
    ComPtr<IQdPropertyBrowser> nested_;
    ComPtr<CNestedBrowserSink> nestedSink_;
    ComPtr<IConnectionPoint> nestedPoint_;
    DWORD nestedCookie_ = 0;
    HWND window_ = nullptr;
    HWND tree_ = nullptr;
    HWND toolBar_ = nullptr;
    HIMAGELIST images_ = nullptr;
    uikit::IconMenuState menu_;
    bool dirty_ = false;
};

// Copies a type into a manager: a new type of the source's base class that
// loads the source's saved settings, name, drop-downs and pop-ups. The new
// type, or null when it could not be made.
ComPtr<IQdPropertyType> CopyTypeInto(IQdPropertyType* source, IQdEditManager* manager) noexcept;

} // namespace kinovane::properties
