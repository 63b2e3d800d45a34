// The tool box control: the headers of all groups stacked, the open group's
// tools between the headers above and below it. A click on a header opens
// that group, a click on a tool selects it, dragging a tool starts an OLE
// drag of its data, and the right button asks the host for a context menu.
#pragma once

#include "ToolGroup.h"
#include "ConnectionPoint.h"
#include "WindowedControl.h"
#include "SinkAdvise.h"

#include <functional>
#include <memory>
#include <vector>

namespace kinovane {

// Layout of the tool box for a client rectangle. Coordinates are the
// client's; `open` is the open group's index.
struct ToolBoxLayout {
    RECT client{};
    int groups = 0;
    int open = 0;
    int headerHeight = 25;
    int rowHeight = 19;
    int toolCount = 0;

    // May be negative when the headers alone do not fit; ToolArea is then empty.
    int ToolAreaHeight() const noexcept;
    int ToolAreaTop() const noexcept;
    // Headers up to the open one stack from the top, the rest from the bottom.
    RECT HeaderRect(int group) const noexcept;
    RECT ToolArea() const noexcept;
    // Whole rows that fit, at most toolCount.
    int VisibleTools() const noexcept;
    // Row 0 at the top of the tool area; not checked against the count.
    RECT ToolRect(int row) const noexcept;
    // What lies at a y: a header (returns true, `index` the group) or a tool
    // row of the open group (false, `index` the row, maybe not a visible one).
    bool HitTest(int y, int* index) const noexcept;
};

// How OLE drags are run: DoDragDrop, unless replaced (tests replace it,
// since a real drag follows the real mouse).
using DragRunner = std::function<HRESULT(IDataObject*, IDropSource*, DWORD allowed, DWORD* effect)>;
// Process-wide and guarded by a lock; answers the runner it replaces (empty
// for the default).
DragRunner SetToolBoxDragRunner(DragRunner runner);
HRESULT RunToolBoxDrag(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect);

class CToolBox : public CDualDispatch<CWindowedControl<IQdToolBox, IDropSource>, IQdToolBox>, public IToolBoxPainter {
public:
    CToolBox() noexcept;

    // IQdToolBox
    STDMETHODIMP get_Appearance(short* pVal) noexcept override;
    STDMETHODIMP put_Appearance(short newVal) noexcept override;
    STDMETHODIMP get_Font(IFontDisp** pVal) noexcept override;
    STDMETHODIMP putref_Font(IFontDisp* newVal) noexcept override;
    // Always appends: `index` is ignored. `image` is a picture or a file name;
    // one that does not load leaves the group without an image.
    STDMETHODIMP CreateGroup(BSTR name, long index, VARIANT* image, IQdToolGroup** group) noexcept override;
    // By exact name or by object (not by number); S_OK with no change when
    // not found. The
    // removed group forgets the box; the open group stays in range.
    STDMETHODIMP RemoveGroup(VARIANT* item) noexcept override;
    STDMETHODIMP RemoveAll() noexcept override;
    // Null (S_OK) out of range.
    STDMETHODIMP GetGroup(long index, IQdToolGroup** group) noexcept override;
    // S_OK even when not found, and then `index` and `group` are left
    // untouched (not set to -1 and null): callers must initialise them.
    STDMETHODIMP FindGroup(VARIANT* item, long* index, IQdToolGroup** group) noexcept override;
    STDMETHODIMP get_ViewType(short* pVal) noexcept override;
    STDMETHODIMP put_ViewType(short newVal) noexcept override;
    STDMETHODIMP get_ToolHeight(long* pVal) noexcept override;
    STDMETHODIMP put_ToolHeight(long newVal) noexcept override;
    STDMETHODIMP get__NewEnum(IUnknown** ppEnum) noexcept override;

    // IDropSource
    STDMETHODIMP QueryContinueDrag(BOOL escapePressed, DWORD keyState) noexcept override;
    STDMETHODIMP GiveFeedback(DWORD effect) noexcept override;

    void RepaintToolBox() noexcept override { Repaint(); }

    // State the tests and the host's panel read.
    int OpenGroup() const noexcept { return open_; }
    int HotTool() const noexcept { return hot_; }
    int SelectedTool() const noexcept { return selected_; }
    COLORREF SelectionColor() const noexcept { return selectionColor_; }
    ToolBoxLayout Layout() const noexcept;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    PropertyChoices ChoicesFor(DISPID id) noexcept override;

protected:
    ~CToolBox() override;

private:
    // Repaints the font's changes while the font is the one made at creation.
    class CFontLink final : public CComObject<IPropertyNotifySink> {
    public:
        explicit CFontLink(CToolBox* box) noexcept : box_(box) {}
        STDMETHODIMP OnChanged(DISPID) noexcept override;
        STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_OK; }
        void Detach() noexcept { box_ = nullptr; }

    private:
        CToolBox* box_;
    };

    template <class T>
    HRESULT PutProperty(T& field, T value, DISPID id) noexcept;
    void DropPaintBitmap() noexcept;
    void RepaintRow(int row) noexcept;
    void Paint(HDC target, const RECT& bounds) noexcept;
    void OnButtonDown(POINT point) noexcept;
    void OnMouseMove(POINT point) noexcept;
    void FireContextMenu(LONG x, LONG y) noexcept;
    void FireSelected(IQdToolInfo* tool) noexcept;
    HFONT CurrentFont() const noexcept;
    RECT ClientArea(const RECT& bounds) const noexcept;
    CToolGroup* Open() const noexcept;

    CModuleLock moduleLock_;
    std::vector<ComPtr<CToolGroup>> groups_;
    int open_ = 0;
    int hot_ = -1;
    int selected_ = -1;
    long toolHeight_ = 19;
    short appearance_ = 0;
    short viewType_ = 0;
    ComPtr<IFontDisp> font_;
    ComPtr<IFontDisp> initialFont_;
    ComPtr<CFontLink> fontLink_;
    std::unique_ptr<CSinkAdvise> fontAdvise_;
    COLORREF selectionColor_ = 0;
    POINT pressPoint_{};
    bool dragArmed_ = false;
    bool tracking_ = false;
    HBITMAP paintBitmap_ = nullptr;
    SIZE paintSize_{};
    CConnectionPoint* collectionPoint_ = nullptr;
    CConnectionPoint* toolBoxPoint_ = nullptr;
};

} // namespace kinovane
