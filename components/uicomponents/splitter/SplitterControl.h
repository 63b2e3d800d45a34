// QdSplitter: the docking splitter, a windowed control that divides its
// window into a tree of pane arrays, tab panes and panes, paints the tree,
// tracks the mouse for sizer dragging, pane dragging with docking and
// floating, and pane-button presses, tells its host what happens through
// IQdSplitterEvents, and saves and loads the arrangement.
#pragma once

#include "DualDispatch.h"
#include "WindowedControl.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "EventArgs.h"
#include "LustranoUI_h.h"
#include "SplitterSite.h"
#include "Module.h"
#include "SinkAdvise.h"

#include <ocidl.h>
#include <olectl.h>

#include <memory>
#include <vector>

namespace kinovane {

class CSplitterNode;

class CSplitterControl : public CDualDispatch<CWindowedControl<IQdSplitter>, IQdSplitter>, public ISplitterSite {
public:
    // IQdSplitter
    STDMETHODIMP get_Root(IQdPaneArray** root) noexcept override;
    STDMETHODIMP get_CreatingLayout(VARIANT_BOOL* value) noexcept override;
    // While true, nodes take sizes as given and raise no relayout; turning it
    // off lays the whole tree out once.
    STDMETHODIMP put_CreatingLayout(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_SizerAppearance(short* value) noexcept override;
    STDMETHODIMP put_SizerAppearance(short value) noexcept override;
    STDMETHODIMP get_BackColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_BackColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_Appearance(short* value) noexcept override;
    STDMETHODIMP put_Appearance(short value) noexcept override;
    STDMETHODIMP get_SizerWidth(short* value) noexcept override;
    STDMETHODIMP put_SizerWidth(short value) noexcept override;
    STDMETHODIMP get_TabFont(IFontDisp** font) noexcept override;
    STDMETHODIMP putref_TabFont(IFontDisp* font) noexcept override;
    STDMETHODIMP get_HeaderFont(IFontDisp** font) noexcept override;
    STDMETHODIMP putref_HeaderFont(IFontDisp* font) noexcept override;
    STDMETHODIMP GetFocusPane(IQdPane** pane) noexcept override;
    // The layout calls need a window and a root (E_FAIL otherwise). Loading
    // checks the whole layout before the tree changes: a refused layout leaves
    // tree and stream as they were; a loaded one leaves the stream after it.
    // E_INVALIDARG for a null stream or one without IStream.
    STDMETHODIMP LoadLayout(IUnknown* stream) noexcept override;
    STDMETHODIMP SaveLayout(IUnknown* stream) noexcept override;
    STDMETHODIMP LoadLayoutFromByteArray(VARIANT bytes) noexcept override;
    // A VT_UI1 array; the old content of `bytes` is overwritten, not cleared.
    STDMETHODIMP SaveLayoutToByteArray(VARIANT* bytes) noexcept override;
    // A file that cannot be opened answers E_INVALIDARG (as a missing stream
    // would), not the system's error.
    STDMETHODIMP LoadLayoutFromFile(BSTR path) noexcept override;
    // Written beside the file and moved over it: a failure leaves the old file.
    STDMETHODIMP SaveLayoutToFile(BSTR path) noexcept override;
    STDMETHODIMP get_DefaultHeaderSize(LONG* value) noexcept override;
    STDMETHODIMP put_DefaultHeaderSize(LONG value) noexcept override;
    STDMETHODIMP get_DefaultPaneAppearance(short* value) noexcept override;
    STDMETHODIMP put_DefaultPaneAppearance(short value) noexcept override;
    STDMETHODIMP get_DefaultHeaderAppearance(short* value) noexcept override;
    STDMETHODIMP put_DefaultHeaderAppearance(short value) noexcept override;
    STDMETHODIMP get_DefaultHeaderBackColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_DefaultHeaderBackColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_DefaultHeaderTextColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_DefaultHeaderTextColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_DefaultHeaderStyle(short* value) noexcept override;
    STDMETHODIMP put_DefaultHeaderStyle(short value) noexcept override;
    STDMETHODIMP get_DefaultTabPosition(short* value) noexcept override;
    STDMETHODIMP put_DefaultTabPosition(short value) noexcept override;
    STDMETHODIMP get_DefaultTabStyle(short* value) noexcept override;
    STDMETHODIMP put_DefaultTabStyle(short value) noexcept override;
    STDMETHODIMP get_DefaultTabHeight(LONG* value) noexcept override;
    STDMETHODIMP put_DefaultTabHeight(LONG value) noexcept override;
    STDMETHODIMP get_DefaultTabActiveTextColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_DefaultTabActiveTextColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_DefaultTabInactiveTextColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_DefaultTabInactiveTextColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_DefaultTabInactiveBackColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_DefaultTabInactiveBackColor(OLE_COLOR value) noexcept override;

    // The in-place active object: keyboard messages go to the focused pane's
    // control or window first, then to the container.
    STDMETHODIMP TranslateAccelerator(LPMSG message) noexcept override;

    // IPersistStreamInit: the control's own properties (not the layout)
    STDMETHODIMP Load(LPSTREAM stream) noexcept override;
    STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;

    // ISplitterSite
    HWND GetWindow() noexcept override { return Window(); }
    HBRUSH GetBackgroundBrush() noexcept override { return backgroundBrush_; }
    OLE_COLOR GetBackColor() noexcept override { return backColor_; }
    HFONT GetTabFont() noexcept override;
    HFONT GetHeaderFont() noexcept override;
    int GetSizerWidth() noexcept override { return sizerWidth_; }
    void Relayout() noexcept override;
    long NextPaneId() noexcept override { return nextPaneId_++; }
    CPane* FindPaneById(long id) noexcept override;
    HRESULT CreatePaneObject(IUnknown* creator, CPane** pane) noexcept override;
    HRESULT CreateArrayObject(IUnknown* creator, CPaneArray** array) noexcept override;
    HRESULT CreateTabPaneObject(IUnknown* creator, CTabPane** tabPane) noexcept override;
    void BeginTracking(CSplitterNode* child, IQdPaneButton* button, short code, long x, long y) noexcept override;
    void FireButtonClick(CPane* pane, IQdPaneButton* button) noexcept override;
    bool FireBeforeVisibleStateChange(CPane* pane, short newState, short oldState) noexcept override;
    void FireVisibleStateChange(CPane* pane, short newState, short oldState) noexcept override;
    void FireControlEvent(CPane* pane, IDispatch* control, DISPID id, const DISPPARAMS* params) noexcept override;
    bool FireBeforeActivePaneChange(CTabPane* tabPane, CPane* newPane, CPane* oldPane) noexcept override;
    void FireActivePaneChange(CTabPane* tabPane, CPane* newPane, CPane* oldPane) noexcept override;
    void FireChildInserted(CSplitterNode* child, CSplitterNode* before, CContainerNode* container) noexcept override;
    void FireChildRemoved(CSplitterNode* child, CContainerNode* container) noexcept override;
    void FireFocusChange(CPane* pane, CPane* previous) noexcept override;

protected:
    CSplitterControl() noexcept;
    ~CSplitterControl() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(HDC dc, const RECT& bounds) override;
    PropertyChoices ChoicesFor(DISPID id) noexcept override;

private:
    // What a drop of a dragged pane would do.
    enum DropKind { kDropNone = 0, kDropDock = 1, kDropFloat = 2, kDropTab = 3 };
    struct DropTarget {
        DropKind kind = kDropNone;
        int index = -1;
        CSplitterNode* container = nullptr;
        CSplitterNode* before = nullptr;
        RECT feedback{}; // screen coordinates
    };
    struct Tracking {
        bool active = false;
        CSplitterNode* child = nullptr; // held with a reference while tracking
        ComPtr<IQdPaneButton> button;
        short code = 0;
        POINT start{};
        POINT current{};
        RECT childRect{};
        short sizerPos = 0;
        LONG rangeMin = 0;
        LONG rangeMax = 0;
        bool dragStarted = false;
        DropTarget target;
    };

    LRESULT WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    // The window's answer to TCM_GETITEMRECT, as a tab control gives it, for
    // the tab pane under a point: on entry the rectangle's top left is a
    // client point inside the tab pane, on return it is the rectangle of the
    // pane's tab `index` (an index among all its panes) in client
    // coordinates. False, with the rectangle as it was, when no tab pane lies
    // there or that tab does not show.
    bool TabRectAt(LONG index, RECT* rect) noexcept;
    SIZE ClientSize() const noexcept;
    template <class Value>
    HRESULT PutProperty(DISPID id, Value& field, Value value, void (CSplitterControl::*step)()) noexcept;
    void StepLayout() noexcept;
    void StepRedraw() noexcept {}
    void StepBackColor() noexcept;
    HRESULT PutFont(DISPID id, ComPtr<IFont>& field, IFontDisp* font) noexcept;
    void FontsChanged() noexcept;
    // Advises the font's change notices to fontSink_ for the holder's life.
    std::unique_ptr<CSinkAdvise> AdviseFontSink(IFont* font) noexcept;
    void Paint(HDC hdc, const RECT& client) noexcept;
    void ResetTracking() noexcept;
    void RunTrackingLoop() noexcept;
    void OnButtonDown(POINT point) noexcept;
    void OnDoubleClick(POINT point) noexcept;
    void OnMouseMove(POINT point, WPARAM keys) noexcept;
    void OnButtonUp(POINT point) noexcept;
    void OnCaptureLost() noexcept;
    void DrawSizerBar(POINT point) noexcept;
    void DrawFeedback(const DropTarget& target) noexcept;
    DropTarget ComputeDropTarget(POINT point, bool control) noexcept;
    // Stages of ComputeDropTarget; false when the point settles on "no drop" at once.
    bool TargetUnderPoint(POINT point, bool control, DropTarget& target, CSplitterNode*& hit) noexcept;
    void TargetOnTab(CTabPane* tabPane, POINT point, DropTarget& target) noexcept;
    void TargetNearEdge(CSplitterNode* hit, POINT point, DropTarget& target) noexcept;
    void TargetOutside(POINT point, DropTarget& target) noexcept;
    void RefuseTabDocking(DropTarget& target) noexcept;
    RECT FeedbackRect(const DropTarget& target, POINT point, CSplitterNode* hit) noexcept;
    bool RootSearch(CSplitterNode* node, POINT point, bool horizontal, CPaneArray*& found, int& index) noexcept;
    void Drop(CSplitterNode* dragged, const DropTarget& target) noexcept;
    HCURSOR CursorFor(short sizerPos) noexcept;
    std::vector<ComPtr<IQdSplitterEvents>> EventSinks() noexcept;
    HRESULT ReadLayoutFrom(IStream* stream) noexcept;

    CPaneArray* root_ = nullptr; // one reference
    bool creating_ = false;
    short sizerAppearance_ = EDGE_RAISED;
    OLE_COLOR backColor_ = 0x8000000F;
    short appearance_ = 0;
    short sizerWidth_ = 7;
    ComPtr<IFont> tabFont_;
    ComPtr<IFont> headerFont_;
    ComPtr<IPropertyNotifySink> fontSink_;
    std::unique_ptr<CSinkAdvise> tabFontAdvise_;
    std::unique_ptr<CSinkAdvise> headerFontAdvise_;
    LONG defaultHeaderSize_ = 21;
    short defaultPaneAppearance_ = 0;
    short defaultHeaderAppearance_ = BDR_RAISEDINNER;
    OLE_COLOR defaultHeaderBackColor_ = 0x8000000F;
    OLE_COLOR defaultHeaderTextColor_ = 0x80000012;
    short defaultHeaderStyle_ = 11;
    short defaultTabPosition_ = 1;
    short defaultTabStyle_ = 3;
    LONG defaultTabHeight_ = 23;
    OLE_COLOR defaultTabActiveTextColor_ = 0x80000012;
    OLE_COLOR defaultTabInactiveTextColor_ = 0x80000012;
    OLE_COLOR defaultTabInactiveBackColor_ = 0x80000014;
    HBRUSH backgroundBrush_ = nullptr;
    HBRUSH feedbackBrush_ = nullptr;
    long nextPaneId_ = 0;
    std::vector<CPane*> loadList_;
    Tracking tracking_;
    ComPtr<CVisibleStateChangeArgs> visibleArgs_;
    ComPtr<CActivePaneChangeArgs> activeArgs_;
    ComPtr<CControlEventArgs> controlArgs_;
    CConnectionPoint* eventPoint_ = nullptr;
    CModuleLock moduleLock_;
};

} // namespace kinovane
