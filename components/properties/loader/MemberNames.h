// The names and descriptions of the members of the types a loader has read,
// kept with their type information: some platforms find a member's
// documentation by a search of all the type's members, so reading it anew for
// every property of every source makes filling the browser quadratic.
#pragma once

#include "OleValues.h"
#include "com/ComPtr.h"

#include <oaidl.h>
#include <unordered_map>

namespace kinovane::properties {

class CMemberNames {
public:
    struct Texts {
        CBstr name;
        CBstr description;
    };

    // The texts of member `id` of the type, read from it the first time they
    // are asked for (both null when the type has none). Null when memory runs
    // out; the caller then reads them itself.
    const Texts* Find(ITypeInfo* info, MEMBERID id) noexcept;

private:
    struct Type {
        ComPtr<ITypeInfo> info; // holds the key alive: no other type takes its address
        std::unordered_map<MEMBERID, Texts> members;
    };
    std::unordered_map<ITypeInfo*, Type> types_;
};

} // namespace kinovane::properties
