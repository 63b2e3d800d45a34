/*
 * Turns text such as "Read|Write" into a DWORD by looking up each part among the children of a
 * list object. ParseFlagsText takes the tree lock, lets ReadEntries copy names and values into a
 * fixed array on the stack, then ORs together the values of the entries it finds. Parts that match
 * nothing add no bits and raise no error.
 */
#include "FlagsText.h"

#include "../com/ComPtr.h"
#include "BuiltinClassIDs.h"
#include "Locks.h"
#include "Naming.h"

#include <string>
#include <string_view>

namespace kinovane {

namespace {

// A list keeps room for this many values; longer lists are read no further.
constexpr size_t kMaxFlagEntries = 32;

struct FlagEntry {
    wchar_t name[kMaxNameLength + 1];
    DWORD value;
};

bool BeginsWith(std::wstring_view name, std::wstring_view part) noexcept
{
    return part.size() <= name.size() && NamesEqual(name.substr(0, part.size()), part);
}

size_t ReadEntries(IUserObject* list, FlagEntry (&entries)[kMaxFlagEntries]) noexcept
{
    size_t count = 0;
    ComPtr<IUserObject> child;
    for (HRESULT hr = list->GetFirstChild(child.put()); hr == S_OK && count < kMaxFlagEntries;) {
        if (child->IsInstanceOfID(kClassEnumVal) == S_OK) {
            VARIANT value;
            VariantInit(&value);
            // The conversion works in place, so a value held as the text "4" becomes the number 4.
            // A child whose value does not convert is left out.
            if (SUCCEEDED(child->GetValueByName(const_cast<LPWSTR>(L"Value"), &value)) &&
                SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4))) {
                FlagEntry& entry = entries[count++];
                // The array is not initialised, so the name starts out empty in case GetName
                // writes nothing.
                entry.name[0] = L'\0';
                child->GetName(entry.name, LONG(kMaxNameLength + 1));
                entry.value = DWORD(V_I4(&value));
            }
            VariantClear(&value);
        }
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    return count;
}

} // namespace

HRESULT ParseFlagsText(IUserObject* list, const wchar_t* text, DWORD* value) noexcept
{
    if (!list || !text || !value)
        return E_INVALIDARG;
    *value = 0;
    CTreeLockGuard lock;
    FlagEntry entries[kMaxFlagEntries];
    const size_t count = ReadEntries(list, entries);
    const std::wstring_view whole(text);
    DWORD flags = 0;
    // For "AB|C" the first round takes "AB" (start 0, bar 2), the second "C" (start 3, bar 4), and
    // start 5 ends the loop.
    for (size_t start = 0; start < whole.size();) {
        size_t bar = whole.find(L'|', start);
        if (bar == std::wstring_view::npos)
            bar = whole.size();
        const std::wstring_view part = whole.substr(start, bar - start);
        for (size_t i = 0; i < count; ++i) {
            // Names may be shortened: "Re" finds "Read". When several names begin alike, the first
            // child in list order wins.
            if (BeginsWith(entries[i].name, part)) {
                flags |= entries[i].value;
                break;
            }
        }
        start = bar + 1;
    }
    *value = flags;
    return S_OK;
}

} // namespace kinovane
