// Cut, copy, paste, delete, move and drop of the objects of one tree, for the
// host's Edit commands and the object trees' drag and drop. Every change runs
// in one undo group of the tree's undo handler; objects travel as object
// streams in the "UserObject" clipboard format.
#pragma once

#include "Kinovane_h.h"
#include "ObjectClipboardInterface.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

namespace kinovane {

class CObjectClipboard final : public CComObject<IObjectClipboard> {
public:
    static HRESULT Create(ComPtr<CObjectClipboard>& out) noexcept;

    // `window` owns the clipboard operations and the messages; `root` raises
    // the drag and drop events; `undo` is the root's undo handler.
    void Attach(HWND window, IUserObject* root, IUndoEvents* undo) noexcept;
    void Detach() noexcept;

    STDMETHODIMP Cut(IUnknown* object) noexcept override;
    STDMETHODIMP Copy(IUnknown* object) noexcept override;
    STDMETHODIMP Paste(IUnknown* target, IUnknown* source, UINT format) noexcept override;
    STDMETHODIMP Delete(IUnknown* object) noexcept override;
    STDMETHODIMP GetDropEffect(IUnknown* target, IUnknown* dragged, DWORD keyState, DWORD reserved,
                               DWORD* pEffect) noexcept override;
    STDMETHODIMP Drop(IUnknown* target, IUnknown* dragged, IUserObject* before, DWORD keyState, DWORD reserved,
                      DWORD effect) noexcept override;
    STDMETHODIMP Move(IUserObject* parent, IUserObject* object, IUserObject* before) noexcept override;
    STDMETHODIMP DropTexture(IUnknown* target, IUnknown* texture) noexcept override;

private:
    CObjectClipboard() = default;
    ~CObjectClipboard() override = default;

    HWND window_ = nullptr;
    ComPtr<IUserObject> root_;
    ComPtr<IUndoEvents> undo_;
};

} // namespace kinovane
