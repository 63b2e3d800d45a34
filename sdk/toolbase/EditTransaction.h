// An edit transaction (IEditScope) held for a scope: the one way the program
// and the plug-ins make an undo step of an edit. It is begun on construction
// over the character's tree and committed when the scope ends, unless Commit
// or Cancel ended it before.
#pragma once

#include "EditScope.h"
#include "Kinovane_h.h"
#include "com/ComPtr.h"

namespace kinovane {

class CEditTransaction {
public:
    // A transaction over the tree of `object` (any object of it, or the
    // character of `host` when null), named `caption`, holding the view
    // updates of `heldUpdates`. Its undo group and held updates go to `host`,
    // or without one the group to the tree's root. A tree that hands out no
    // transactions leaves it closed: locks are then refused and nothing is
    // recorded.
    CEditTransaction(IEditCharacter* host, IUnknown* object, const wchar_t* caption, ULONG heldUpdates = 0) noexcept;
    ~CEditTransaction() { Commit(); }
    CEditTransaction(const CEditTransaction&) = delete;
    CEditTransaction& operator=(const CEditTransaction&) = delete;

    bool IsOpen() const noexcept { return scope_ != nullptr; }
    // IEditScope::Lock; E_UNEXPECTED once the transaction is closed.
    HRESULT Lock(IUnknown* object, DWORD part, LONG at = 0, DWORD flags = 0) noexcept;
    // IEditScope::Commit and Cancel; S_FALSE once the transaction is closed.
    HRESULT Commit() noexcept;
    HRESULT Cancel() noexcept;

private:
    ComPtr<IEditScope> scope_;
};

// A new transaction over the tree of `object` (or the character of `host`),
// not yet begun; E_NOINTERFACE when the tree hands out none.
HRESULT NewEditScope(IEditCharacter* host, IUnknown* object, ComPtr<IEditScope>& out) noexcept;

} // namespace kinovane
