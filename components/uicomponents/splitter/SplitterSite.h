// What every node of the splitter tree asks of its splitter: its window,
// brushes, fonts and sizer width, layout requests, the pane numbers, making
// new nodes, mouse tracking, and raising the host's events.
#pragma once

#include "LustranoUI_h.h"

namespace kinovane {

class CSplitterNode;
class CContainerNode;
class CPane;
class CPaneArray;
class CTabPane;

// Child kinds, as saved in a layout.
enum ChildKind : short { kKindPane = 0, kKindTabPane = 1, kKindArray = 2 };

// Hit codes of HitTest.
enum HitCodeBits : short { kHitSizer = 1, kHitHeader = 2, kHitTab = 4, kHitButton = 8 };

// Visible-state bits of a pane.
enum VisibleBits : short { kShown = 0x1, kOpen = 0x2, kFloating = 0x4, kRemoved = 0x8 };

// The built-in pane buttons.
inline constexpr long kCloseButton = -1;
inline constexpr long kLockButton = -2;

// Implemented by the splitter control; nodes hold it uncounted until Cleanup,
// and call it on the window's thread only. Handles it answers stay the
// splitter's. The Fire calls run the host's handlers synchronously: a handler
// may change the tree, so callers re-check what they hold afterwards.
class ISplitterSite {
public:
    // Null before the control has a window.
    virtual HWND GetWindow() noexcept = 0;
    virtual HBRUSH GetBackgroundBrush() noexcept = 0;
    virtual OLE_COLOR GetBackColor() noexcept = 0;
    virtual HFONT GetTabFont() noexcept = 0;
    virtual HFONT GetHeaderFont() noexcept = 0;
    virtual int GetSizerWidth() noexcept = 0;
    // Lays the tree out in the window's client area (less the edge); nothing
    // without a window or with an empty client area.
    virtual void Relayout() noexcept = 0;
    // A fresh pane ID; each call advances the count.
    virtual long NextPaneId() noexcept = 0;
    // The pane with that ID among the panes of a layout being loaded.
    virtual CPane* FindPaneById(long id) noexcept = 0;
    // New nodes with the splitter's defaults, one reference for the caller.
    virtual HRESULT CreatePaneObject(IUnknown* creator, CPane** pane) noexcept = 0;
    virtual HRESULT CreateArrayObject(IUnknown* creator, CPaneArray** array) noexcept = 0;
    virtual HRESULT CreateTabPaneObject(IUnknown* creator, CTabPane** tabPane) noexcept = 0;
    // Starts a mouse drag (sizer, header or button, by hit code) at a window
    // point; the splitter holds the child and button and captures the mouse
    // until it ends. Nothing without a child or a window.
    virtual void BeginTracking(CSplitterNode* child, IQdPaneButton* button, short code, long x, long y) noexcept = 0;

    virtual void FireButtonClick(CPane* pane, IQdPaneButton* button) noexcept = 0;
    // false when the host cancelled.
    virtual bool FireBeforeVisibleStateChange(CPane* pane, short newState, short oldState) noexcept = 0;
    virtual void FireVisibleStateChange(CPane* pane, short newState, short oldState) noexcept = 0;
    virtual void FireControlEvent(CPane* pane, IDispatch* control, DISPID id, const DISPPARAMS* params) noexcept = 0;
    virtual bool FireBeforeActivePaneChange(CTabPane* tabPane, CPane* newPane, CPane* oldPane) noexcept = 0;
    virtual void FireActivePaneChange(CTabPane* tabPane, CPane* newPane, CPane* oldPane) noexcept = 0;
    virtual void FireChildInserted(CSplitterNode* child, CSplitterNode* before, CContainerNode* container) noexcept = 0;
    virtual void FireChildRemoved(CSplitterNode* child, CContainerNode* container) noexcept = 0;
    virtual void FireFocusChange(CPane* pane, CPane* previous) noexcept = 0;

protected:
    ~ISplitterSite() = default;
};

} // namespace kinovane
