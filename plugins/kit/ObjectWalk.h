// Walks over a character's object tree that the format writers share.
#pragma once

#include "FormatHandlers.h"
#include "FormatReading.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

namespace kinovane::kit {

// The object's own name in the ANSI code page, at most `field` - 1
// characters; empty for an object without one.
inline std::string ObjectName(IUnknown* object, std::size_t field)
{
    const ComPtr<IUserObject> user = Ask<IUserObject>(object);
    std::vector<wchar_t> name(field + 1, L'\0');
    if (user)
        user->GetName(name.data(), LONG(field));
    name[field - 1] = 0;
    return WideToAnsi(static_cast<const wchar_t*>(name.data()));
}

} // namespace kinovane::kit
