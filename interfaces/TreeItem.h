// TreeItem.h - how an object shows itself in the tree views of the editor.
//
// Every object of an object tree answers ITreeItem from its name and flags;
// tools answer it too so that they can be listed like objects. The interface
// lives outside the type library: it is never marshalled.
#pragma once

#include "Kinovane_h.h"

// Kind of item asked for by GetChildren and GetChildCount. Object-tree items
// know only their child objects; any other kind yields nothing.
constexpr LONG kTreeItemChildObjects = 4;

struct ITreeItem : public IUnknown {
    // The label as a new BSTR that the caller frees.
    virtual HRESULT STDMETHODCALLTYPE CopyName(BSTR* pName) = 0;
    // Renames the item; for tree objects the same as IUserObject::SetName.
    virtual HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIcon(HICON* pIcon) = 0;
    // Non-zero when the item's children are shown (the Expanded flag 0x200).
    virtual HRESULT STDMETHODCALLTYPE IsExpanded(LONG* pExpanded) = 0;
    // Non-zero sets the Expanded flag, zero clears it.
    virtual HRESULT STDMETHODCALLTYPE SetExpanded(LONG expanded) = 0;
    // Non-zero unless the item is hidden (the Hidden flag 0x1).
    virtual HRESULT STDMETHODCALLTYPE IsVisible(LONG* pVisible) = 0;
    // Non-zero when the user may rename the item (the Rename flag 0x8).
    virtual HRESULT STDMETHODCALLTYPE CanRename(LONG* pCanRename) = 0;
    // Fills items with at most maxCount children of the given kind, each with
    // a reference that the caller releases; pFetched (may be null) receives
    // how many were written.
    virtual HRESULT STDMETHODCALLTYPE GetChildren(LONG kind, ULONG maxCount, IUserObject** items, ULONG* pFetched) = 0;
    // Kept for layout; does nothing.
    virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChildCount(LONG kind, LONG* pCount) = 0;
};

__CRT_UUID_DECL(ITreeItem, 0x5b5d7f3c, 0x55b5, 0x4587, 0xb4, 0x67, 0xa0, 0x0a, 0x2e, 0xcc, 0x80, 0x3e)
