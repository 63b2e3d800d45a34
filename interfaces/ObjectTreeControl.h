// ObjectTreeControl.h - the object tree control of the editor's panes
// (coclass QdObjectTree): its dual interface IQdObjectTree, with the
// dispatch IDs of its members, and one slot behind it (HighlightObject)
// through which the control's owner moves the selection and the drop
// highlight. Declared here, outside the type library.
#pragma once

#include "Kinovane_h.h"

#include <ocidl.h>

// Kinds of object a tree holds, as ISelectionContainer and HighlightObject
// name them.
constexpr DWORD kTreeSelected = 2;
constexpr DWORD kTreeRoot = 8;
constexpr DWORD kTreeHighlighted = 16;

// Dispatch IDs of the members.
enum ObjectTreeDispid : DISPID {
    kDispidTreeSort = 3,
    kDispidTreeClipboard = 4,
    kDispidTreeAppearance = 5,
    kDispidTreeSetDefaultIcon = 6,
    kDispidTreeSetHiddenFlags = 100,
    kDispidTreeGetHiddenFlags = 101,
    kDispidTreeBlockEvents = 1000,
    kDispidTreeAddHideFilter = 2000,
    kDispidTreeRemoveHideFilter = 2001,
    kDispidTreeRemoveAllHideFilters = 2002,
    kDispidTreeFindHideFilter = 2004,
    kDispidTreeGetHideFilters = 2005,
};

// Hidden flags and hide filters choose the objects that get no row; each
// change rebuilds the rows.
struct IQdObjectTree : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Sort(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Sort(VARIANT_BOOL newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Clipboard(IUnknown** pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_Clipboard(IUnknown* newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Appearance(SHORT* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Appearance(SHORT newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultIcon(OLE_HANDLE icon) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHiddenFlags(ULONG mask, ULONG flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHiddenFlags(ULONG mask, ULONG* pFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE BlockEvents(LONG block) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddHideFilter(BSTR className) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHideFilter(BSTR className) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAllHideFilters(BSTR className) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindHideFilter(BSTR className, LONG* pIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHideFilters(IEnumString** ppEnum, LONG* pCount) = 0;
};

__CRT_UUID_DECL(IQdObjectTree, 0xc1f4dab2, 0xf3ca, 0x48f2, 0xac, 0xf8, 0x04, 0xb2, 0x70, 0xef, 0x72, 0xbc)

// The class of the control, made directly by the main frame.
inline constexpr CLSID kClsidQdObjectTree = {
    0x181e2d84, 0x0a40, 0x4226, {0x83, 0xeb, 0x2d, 0x90, 0x1c, 0x99, 0xbb, 0xff}};

struct IQdObjectTreeControl : public IQdObjectTree {
    // Ignored while the tree's events are blocked. kTreeSelected selects the
    // object's row; kTreeHighlighted moves the drop highlight to it (none, or
    // an object without a row, only clears it); other kinds do nothing.
    virtual HRESULT STDMETHODCALLTYPE HighlightObject(IUnknown* reserved, IUnknown* object, DWORD kind) = 0;
};
