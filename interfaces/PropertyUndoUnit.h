// PropertyUndoUnit.h - the second face of a property-change undo unit.
//
// Successive changes of one property of one object outside an undo group are
// folded into the unit on top of the undo stack instead of making a new one.
#pragma once

#include "Kinovane_h.h"

struct IPropertyUndoUnit : public IUnknown {
    // S_OK when the unit records the property `name` (compared without regard
    // to case) of the object with pobj's ID, S_FALSE otherwise.
    virtual HRESULT STDMETHODCALLTYPE IsSameProperty(IUserObject* pobj, LPCWSTR name) = 0;
    // Replaces the value that redo applies.
    virtual HRESULT STDMETHODCALLTYPE UpdateNewValue(VARIANT* pValue) = 0;
};

__CRT_UUID_DECL(IPropertyUndoUnit, 0xb2b7d409, 0x525f, 0x452e, 0xbc, 0x46, 0xeb, 0xae, 0x5e, 0xf4, 0xab, 0xf0)
