// ObjectClipboardInterface.h - the Edit commands and the drag and drop of the object
// trees: cut, copy, paste, delete, move and drop of tree objects, each change
// one undo group of the tree's undo handler.
#pragma once

#include "Kinovane_h.h"

struct IObjectClipboard : public IUnknown {
    // Copy, then Delete; nothing is deleted when the copy failed.
    virtual HRESULT STDMETHODCALLTYPE Cut(IUnknown* object) = 0;
    // Puts the object with its persisted descendants on the clipboard.
    virtual HRESULT STDMETHODCALLTYPE Copy(IUnknown* object) = 0;
    // Appends a copy of the clipboard's object, or of `source` when given, to
    // `target`. A format of 0 first checks that the clipboard holds an object
    // that `target` can contain.
    virtual HRESULT STDMETHODCALLTYPE Paste(IUnknown* target, IUnknown* source, UINT format) = 0;
    // Removes the object in an undo group; a null object asks the owner window
    // to delete its current selection.
    virtual HRESULT STDMETHODCALLTYPE Delete(IUnknown* object) = 0;
    // The drop effects (DROPEFFECT_COPY, _MOVE, _LINK) allowed for dropping
    // `dragged` on `target` with the given MK_ key state.
    virtual HRESULT STDMETHODCALLTYPE GetDropEffect(IUnknown* target, IUnknown* dragged, DWORD keyState, DWORD reserved,
                                                    DWORD* pEffect) = 0;
    // Drops `dragged` on `target`: before `before` (a move), or as `effect` says.
    virtual HRESULT STDMETHODCALLTYPE Drop(IUnknown* target, IUnknown* dragged, IUserObject* before, DWORD keyState,
                                           DWORD reserved, DWORD effect) = 0;
    // Moves the object under `parent` before `before` (null: to the end).
    virtual HRESULT STDMETHODCALLTYPE Move(IUserObject* parent, IUserObject* object, IUserObject* before) = 0;
    // A texture dropped on a material or texture layer.
    virtual HRESULT STDMETHODCALLTYPE DropTexture(IUnknown* target, IUnknown* texture) = 0;
};

__CRT_UUID_DECL(IObjectClipboard, 0xd06b63c8, 0x1492, 0x4093, 0x9c, 0x45, 0x38, 0x1c, 0xc8, 0x05, 0xfd, 0xff)
