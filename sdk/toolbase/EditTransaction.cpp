/*
 * Opens one edit scope and passes the transaction's calls on to it. NewEditScope asks the root of
 * the object's tree for a new scope, or the host's character when there is no object, and the
 * constructor begins it. Commit and Cancel both take the scope out of the member, so whichever
 * runs first ends the transaction.
 */
#include "EditTransaction.h"

#include <utility>

namespace kinovane {

HRESULT NewEditScope(IEditCharacter* host, IUnknown* object, ComPtr<IEditScope>& out) noexcept
{
    out = nullptr;
    ComPtr<IEditScopeSource> source;
    if (object) {
        ComPtr<IUserObject> user;
        ComPtr<IUserClassRoot> root;
        if (FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))) || !user || FAILED(user->GetRoot(root.put())) ||
            !root || FAILED(root.As(&source)))
            return E_NOINTERFACE;
    } else {
        ComPtr<ICharacter> character;
        if (!host || FAILED(host->GetCharacter(character.put())) || !character || FAILED(character.As(&source)))
            return E_NOINTERFACE;
    }
    return source->NewEditScope(host, out.put());
}

CEditTransaction::CEditTransaction(IEditCharacter* host, IUnknown* object, const wchar_t* caption,
                                   ULONG heldUpdates) noexcept
{
    // A scope whose Begin fails is dropped, so the destructor never commits a scope that was not
    // begun.
    if (SUCCEEDED(NewEditScope(host, object, scope_)) && scope_ && FAILED(scope_->Begin(caption, heldUpdates)))
        scope_ = nullptr;
}

HRESULT CEditTransaction::Lock(IUnknown* object, DWORD part, LONG at, DWORD flags) noexcept
{
    return scope_ ? scope_->Lock(object, part, at, flags) : E_UNEXPECTED;
}

HRESULT CEditTransaction::Commit() noexcept
{
    // The member is emptied before the call, so a failed Commit also closes the transaction and is
    // not tried again by the destructor.
    ComPtr<IEditScope> scope = std::move(scope_);
    return scope ? scope->Commit() : S_FALSE;
}

HRESULT CEditTransaction::Cancel() noexcept
{
    ComPtr<IEditScope> scope = std::move(scope_);
    return scope ? scope->Cancel() : S_FALSE;
}

} // namespace kinovane
