// ShortcutTreeInterface.h - the shortcut bar of the schema trees (coclass
// ShortcutTree): a drop-down list of the root's Shortcut objects above an
// object tree rooted at the chosen shortcut's target. Declared here, outside
// the type library; the bar also answers ISelectionContainer,
// IOleCommandTarget and IOleWindow, and raises the object tree's control and
// tree events.
#pragma once

#include "Kinovane_h.h"
#include "ObjectTreeControl.h"

struct IShortcutTree : public IDispatch {
    // Lists the shortcuts of the root (none empties the bar) and roots the
    // tree at the first one's target.
    virtual HRESULT STDMETHODCALLTYPE SetRoot(IUserObject* root) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Clipboard(IUnknown** pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_Clipboard(IUnknown* newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TreeControl(IQdObjectTree** pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHiddenFlags(ULONG mask, ULONG flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHiddenFlags(ULONG mask, ULONG* pFlags) = 0;
};

__CRT_UUID_DECL(IShortcutTree, 0x5c798ac3, 0x1934, 0x4488, 0x94, 0xf6, 0x11, 0x34, 0xcb, 0xaa, 0x20, 0x83)
