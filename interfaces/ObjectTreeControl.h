// ObjectTreeControl.h - the slot behind the object tree control's dual
// interface IQdObjectTree (declared in the type library): HighlightObject,
// through which the control's owner moves the selection and the drop
// highlight. It stays outside the library, so scripts never reach it.
#pragma once

#include "Kinovane_h.h"

#include <ocidl.h>

// Kinds of object a tree holds, as ISelectionContainer and HighlightObject
// name them.
constexpr DWORD kTreeSelected = 2;
constexpr DWORD kTreeRoot = 8;
constexpr DWORD kTreeHighlighted = 16;

struct IQdObjectTreeControl : public IQdObjectTree {
    // Ignored while the tree's events are blocked. kTreeSelected selects the
    // object's row; kTreeHighlighted moves the drop highlight to it (none, or
    // an object without a row, only clears it); other kinds do nothing.
    virtual HRESULT STDMETHODCALLTYPE HighlightObject(IUnknown* reserved, IUnknown* object, DWORD kind) = 0;
};
