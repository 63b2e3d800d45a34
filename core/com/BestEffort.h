// Marks a COM call whose result the caller lets pass on purpose: the call is
// best effort (a cosmetic setting, an out value whose default already stands,
// an interface pointer left null that already says "not there"), so its
// HRESULT is not looked at. Every other result is checked where it is made;
// scripts/chores.txt refuses a get_, put_ or QueryInterface call whose result
// is simply dropped, so a reader can tell a decision from an oversight.
#pragma once

#include <winerror.h>

namespace kinovane {

inline void BestEffort(HRESULT) noexcept {}

} // namespace kinovane
