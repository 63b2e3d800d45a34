// Object arguments of the model's methods as scripts and plug-ins pass them.
// Each is asked for the interface it is declared as, so that an object of
// another kind (a bone given as an animation) is refused instead of being
// called through the wrong table; and an object of another character than
// the callee's is refused, since it would be stored by its ID and then stand
// for one of this character's objects.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

namespace kinovane {

// Whether `object` belongs to the character (object tree) of `owner`. An
// owner outside any tree (a mesh made on its own) takes objects of any tree;
// an object that is no tree object cannot be stored by ID and is let through.
bool SameCharacter(IUnknown* owner, IUnknown* object) noexcept;

// `given` as the object it claims to be, of `owner`'s character: S_OK with
// `checked` set, else E_INVALIDARG (null included) and `checked` null.
template <typename Interface>
HRESULT CheckObjectArgument(IUnknown* owner, Interface* given, ComPtr<Interface>& checked) noexcept
{
    checked = nullptr;
    if (!given)
        return E_INVALIDARG;
    if (FAILED(given->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(checked.put()))) || !checked ||
        !SameCharacter(owner, checked.Get())) {
        checked = nullptr;
        return E_INVALIDARG;
    }
    return S_OK;
}

// The same for an argument that may be null (S_OK with `checked` null).
template <typename Interface>
HRESULT CheckOptionalObjectArgument(IUnknown* owner, Interface* given, ComPtr<Interface>& checked) noexcept
{
    checked = nullptr;
    return given ? CheckObjectArgument(owner, given, checked) : S_OK;
}

} // namespace kinovane
