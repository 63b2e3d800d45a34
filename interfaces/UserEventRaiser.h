// UserEventRaiser.h - the class root's entry for events that the views raise.
//
// The views do not change the tree when the user double-clicks, selects or
// drags an object; they raise the event through the root so that listeners
// can react, and learn from the result whether a listener took care of it.
#pragma once

#include "Kinovane_h.h"

struct IUserEventRaiser : public IUnknown {
    // S_OK when a listener prevented the default action, E_FAIL otherwise.
    virtual HRESULT STDMETHODCALLTYPE FireDblClick(IUserObject* pobj, LONG button) = 0;
    virtual HRESULT STDMETHODCALLTYPE FireSelChange(IUserObject* pobj, DWORD flags) = 0;
    // pEffect receives the drop effect that listeners allowed; S_OK when a
    // listener prevented the default, E_FAIL otherwise.
    virtual HRESULT STDMETHODCALLTYPE FireDropEffect(IUserObject* pobj, IUserObject* pdest, DWORD keys,
                                                     DWORD* pEffect) = 0;
    virtual HRESULT STDMETHODCALLTYPE FireDrop(IUserObject* pobj, IUserObject* pdest, DWORD keys, DWORD effect) = 0;
    // Renders the tree into one pane of the view (render and post-render walk).
    virtual HRESULT STDMETHODCALLTYPE FireRender(IEditCharacter* editChar, ICharacterView* viewer, SHORT pane,
                                                 SHORT viewDir) = 0;
    // Delivers a record built by the caller (size, type, canPreventDefault and
    // the union filled in); S_OK when a listener prevented the default.
    virtual HRESULT STDMETHODCALLTYPE FireEvent(IUserObject* pobj, tagVornEvent* pevent) = 0;
    // Tell the property-notify sinks advised on the object that a property
    // changed; no event, no undo unit.
    virtual HRESULT STDMETHODCALLTYPE NotifyPropertyChangedByName(IUserObject* pobj, LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotifyPropertyChanged(IUserObject* pobj, DISPID propID) = 0;
};

__CRT_UUID_DECL(IUserEventRaiser, 0x3a53944b, 0xcf79, 0x41da, 0x89, 0x7a, 0x05, 0x3a, 0x15, 0x28, 0xfa, 0x1c)
