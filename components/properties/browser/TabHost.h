// QdTab: the tab host of the drop-down pop-up. Each tab holds one editor
// control, made by the tab's class and activated in the tab strip; one tab
// lets its control cover the whole strip, several put their controls under
// the tab headers.
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "Properties_h.h"
#include "WindowedControl.h"

#include <string>
#include <vector>

namespace kinovane {
class CControlHost;
}

namespace kinovane::properties {

// What the tab host answers to a WM_KEYDOWN sent to its window: 0 when it
// used the key, this when it did not.
inline constexpr LRESULT kKeyNotHandled = 1;

class CTabHost : public CDualDispatch<CWindowedControl<IQdTab>, IQdTab> {
public:
    CTabHost() noexcept;

    // S_OK whatever happens: without a tab strip nothing is added; a class
    // that cannot be made leaves an empty tab. The library's own classes
    // are made through "local@properties.dll"; a "local@" string or a
    // library's file name is refused (the tab stays empty); any other class
    // must be registered.
    STDMETHODIMP AddTab(BSTR name, BSTR clsid, IDispatch** control) noexcept override;
    STDMETHODIMP RemoveAll() noexcept override;
    STDMETHODIMP get_Tabs(IUnknown** tabs) noexcept override;

    // The stream holds the version word alone.
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;

    HWND Strip() const noexcept { return strip_; }
    // The class string a tab's class gives; empty when it is refused.
    static std::wstring ClassStringFor(BSTR clsid);

protected:
    ~CTabHost() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    void OnWindowCreated() override;

private:
    struct Tab {
        CControlHost* host = nullptr; // one reference
        ComPtr<IDispatch> control;
    };
    void LayoutTab(int index) noexcept;
    LRESULT OnKey(WPARAM key) noexcept;

    CModuleLock moduleLock_;
    ComPtr<IFontDisp> font_;
    HWND strip_ = nullptr;
    std::vector<Tab> tabs_;
};

} // namespace kinovane::properties
