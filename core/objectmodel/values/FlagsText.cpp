/*
 * Builds a flag word from names by copying the names and numbers of a list's children into plain
 * entries, then handing these to the ParseFlagsText overload that matches the text. The tree lock
 * is held from the first child to the final result.
 */
#include "values/FlagsText.h"

#include "com/ComPtr.h"
#include "classes/BuiltinClassIDs.h"
#include "DataTypeValues.h"
#include "tree/Locks.h"
#include "tree/Naming.h"

namespace kinovane {

namespace {
// A list keeps room for this many values; longer lists are read no further.
constexpr size_t kMaxFlagEntries = 32;
} // namespace

HRESULT ParseFlagsText(IUserObject* list, const wchar_t* text, DWORD* value) noexcept
{
    if (!list || !text || !value)
        return E_INVALIDARG;
    *value = 0;
    try {
        CTreeLockGuard lock;
        std::vector<EnumEntry> entries;
        ComPtr<IUserObject> child;
        for (HRESULT hr = list->GetFirstChild(child.put()); hr == S_OK && entries.size() < kMaxFlagEntries;) {
            // A child that is no EnumVal, or whose Value does not convert to a 32-bit integer, is
            // passed over and does not use up one of the 32 places.
            VARIANT number;
            VariantInit(&number);
            if (child->IsInstanceOfID(kClassEnumVal) == S_OK &&
                SUCCEEDED(child->GetValueByName(const_cast<LPWSTR>(L"Value"), &number)) &&
                SUCCEEDED(VariantChangeType(&number, &number, 0, VT_I4))) {
                wchar_t name[kMaxNameLength + 1] = {};
                child->GetName(name, LONG(kMaxNameLength + 1));
                entries.push_back({name, V_I4(&number)});
            }
            VariantClear(&number);
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
        *value = kinovane::ParseFlagsText(entries, text);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace kinovane
