// The widgets: a gizmo drawn in every pane that gathers up to six tools of
// any plug-in, reached through the host's tool wrappers by name. A click on
// an icon makes that tool current, a click on a handle sets its locks, a drag
// inside the circle moves the gizmo within the pane, and any other press is
// the current tool's. Each widget keeps its place in every pane in the
// registry from one run to the next.
#pragma once

#include "ViewDrawing.h"
#include "XformTools.h"

#include <span>
#include <string>
#include <vector>

namespace kinovane::xformtools {

struct WrappedTool {
    const wchar_t* name; // the tool wrapper's name
    int bitmap;          // the icon's bitmap resource
};

struct WidgetSpec {
    std::span<const WrappedTool> tools;
    LONG animationType; // the animation the tools edit (0 skeletal, 1 vertex); -1 none
};

// The registry key of a widget's positions, below HKEY_CURRENT_USER.
std::string WidgetKeyName(const wchar_t* widgetName);
inline constexpr int kWidgetPanes = 4;
inline constexpr char kWidgetPositionValue[] = "Position";

class CWidgetTool final : public CXformTool<IWidget> {
public:
    using CXformTool::CXformTool;

    // ---- the dual interface and the property interfaces: the current tool's ----
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argument) noexcept override;
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override;
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID locale, BSTR* name) noexcept override;
    STDMETHODIMP GetDisplayString(DISPID id, BSTR* text) noexcept override;
    STDMETHODIMP MapPropertyToPage(DISPID id, CLSID* page) noexcept override;
    STDMETHODIMP GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept override;
    STDMETHODIMP GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept override;

    // ---- IVisualPlugin ----
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetActive(LONG active) noexcept override;
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;
    bool AnswersRender2d() noexcept override { return true; }

protected:
    void OnStartup() noexcept override;
    void OnShutdown() noexcept override;

private:
    struct Entry {
        LONG image = 0;
        std::wstring path;
    };
    ComPtr<IUserObject> Wrapper(int index) noexcept;
    template <class I>
    ComPtr<I> Current() noexcept
    {
        ComPtr<I> found;
        if (const ComPtr<IUserObject> wrapper = Wrapper(current_))
            BestEffort(wrapper->QueryInterface(IID_PPV_ARGS(found.put())));
        return found;
    }
    LONG MakeImage(IVornRender2D* drawing, int bitmap) noexcept;
    void ConstraintFromLocks(int index) noexcept;
    void RefreshOwnWrapper() noexcept;
    bool ValidPane(SHORT pane) const noexcept { return pane >= 0 && pane < kWidgetPanes; }

    std::vector<Entry> tools_;
    int current_ = 0;
    int hoveredIcon_ = -1;
    int hoveredHandle_ = -1;
    int hoverShape_ = -1;      // the handle outlined under the cursor
    int constraintShape_ = -1; // the handle that shows the current tool's locks
    ComPtr<IVisualPlugin> dragTool_;
    bool consumed_ = false;
    bool movingWidget_ = false; // the press was inside the circle: the drag moves the gizmo
    float positions_[kWidgetPanes][2] = {};
    float last_[2] = {0, 0};
};

} // namespace kinovane::xformtools
