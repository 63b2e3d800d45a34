// The edit transaction of a character's tree (IEditScope): the one way the
// program, the plug-ins and scripts make an undo step of an edit. The host's
// undo group holds the step; each locked part is recorded by the model's own
// unit for it, once; the end either keeps the step and tells each key list
// once, or reverts the group and leaves nothing.
#pragma once

#include "EditScope.h"
#include "Kinovane_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane {

class CEditScope final : public CComObject<IEditScope> {
public:
    // A transaction over the tree of `root`; its group and held updates go to
    // `host`, or without one (or a host without undo groups) the group to the
    // root itself.
    static HRESULT Create(IEditCharacter* host, IUserObject* root, IEditScope** out) noexcept;

    STDMETHODIMP Begin(LPCWSTR caption, ULONG heldUpdates) noexcept override;
    STDMETHODIMP Lock(IUnknown* object, DWORD part, LONG at, DWORD flags) noexcept override;
    STDMETHODIMP Commit() noexcept override;
    STDMETHODIMP Cancel() noexcept override;

private:
    CEditScope() = default;
    // A scope let go while open keeps what it did, as Commit.
    ~CEditScope() override;

    struct Locked {
        ComPtr<IUnknown> identity;
        DWORD part = 0;
        LONG at = 0;
    };

    HRESULT Record(IUnknown* object, IUserObject* user, DWORD part, LONG at, DWORD flags) noexcept;
    void OpenGroup() noexcept;
    // Ends the group and the held updates.
    void Close(bool commit) noexcept;

    ComPtr<IEditCharacter> host_;
    ComPtr<IUserObject> root_;
    bool groupOnRoot_ = false;
    LONG depth_ = 0;
    ULONG held_ = 0;
    std::wstring caption_;
    std::vector<Locked> locks_;
};

} // namespace kinovane
