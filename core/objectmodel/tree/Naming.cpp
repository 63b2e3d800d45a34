/*
 * Compares names with A to Z folded, keeps sorted tables of them and makes numbered names. Names
 * are cut to 63 characters on entering a table and on being looked up, and insertion, sorting and
 * search share one comparison, so that the binary searches agree with the stored order. After
 * Append a table must be sorted before it is searched or inserted into. The unique-name search
 * runs in the header's template, with the table's Contains as its test.
 */
#include "tree/Naming.h"

#include <algorithm>

namespace kinovane {

int CompareNames(std::wstring_view a, std::wstring_view b) noexcept
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const wchar_t ca = FoldNameChar(a[i]);
        const wchar_t cb = FoldNameChar(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // Equal as far as the shorter one goes: the shorter sorts first, Node before Node1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CopyWideN(wchar_t* dest, int size, const wchar_t* src, int length) noexcept
{
    if (!dest || size < 1)
        return 0;
    int count = 0;
    if (src) {
        // A given length is trusted without looking for a terminator, so src must have that many
        // characters. With size 4 and length 10, three are copied and the terminator fills the
        // fourth place.
        const int available = length < 0 ? int(wcslen(src)) : length;
        count = std::min(available, size - 1);
        std::copy_n(src, count, dest);
    }
    dest[count] = L'\0';
    return count;
}

int ReplaceChar(char* text, int length, char from, char to) noexcept
{
    int replaced = 0;
    for (int i = 0; text && i < length; ++i) {
        if (text[i] == from) {
            text[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

void CNameTable::InsertSorted(std::wstring_view name)
{
    const std::wstring_view cut = CutName(name);
    auto at = std::upper_bound(names_.begin(), names_.end(), cut, [](std::wstring_view value, std::wstring_view entry) {
        return CompareNames(value, entry) < 0;
    });
    names_.emplace(at, cut);
}

void CNameTable::InsertSortedCopy(std::wstring_view name)
{
    InsertSorted(copies_.emplace_back(CutName(name)));
}

void CNameTable::Append(std::wstring_view name)
{
    names_.emplace_back(CutName(name));
}

void CNameTable::Sort()
{
    std::stable_sort(names_.begin(), names_.end(),
                     [](std::wstring_view a, std::wstring_view b) { return CompareNames(a, b) < 0; });
}

bool CNameTable::Contains(std::wstring_view name) const noexcept
{
    return std::binary_search(names_.begin(), names_.end(), CutName(name),
                              [](std::wstring_view a, std::wstring_view b) { return CompareNames(a, b) < 0; });
}

std::wstring_view UniqueNameBase(std::wstring_view wanted) noexcept
{
    std::wstring_view base = CutName(wanted);
    // Node007 gives Node; a name of digits alone gives the empty base.
    while (!base.empty() && base.back() >= L'0' && base.back() <= L'9')
        base.remove_suffix(1);
    return base;
}

std::wstring_view WriteNumberedName(std::wstring_view base, unsigned number, wchar_t* out) noexcept
{
    // The digits by hand: the runtime's formatting (to_wstring) goes through
    // its printf machinery, which cost more than the rest of naming a child.
    wchar_t digits[10];
    // Digits are filled in from the end of the array: 120 puts 0, 2 and 1 into places 9, 8 and 7.
    // The loop tests last, so that 0 still writes one digit.
    size_t count = 0;
    do {
        digits[sizeof digits / sizeof digits[0] - ++count] = wchar_t(L'0' + number % 10);
        number /= 10;
    } while (number != 0);
    // A candidate must fit in a stored name: the base gives way to the number.
    const size_t keep = std::min(base.size(), kMaxNameLength - count);
    std::copy_n(base.data(), keep, out);
    std::copy_n(digits + sizeof digits / sizeof digits[0] - count, count, out + keep);
    return std::wstring_view(out, keep + count);
}

std::wstring NumberedName(std::wstring_view base, unsigned number)
{
    wchar_t candidate[kMaxNameLength];
    // The view points into the local buffer, so it is copied into a string before returning.
    return std::wstring(WriteNumberedName(base, number, candidate));
}

unsigned SplitNumberedName(std::wstring_view name, std::wstring_view& base) noexcept
{
    // A return of 0 leaves base untouched, so callers must check the number before using it.
    if (name.size() >= kMaxNameLength)
        return 0;
    size_t digits = 0;
    while (digits < name.size() && name[name.size() - 1 - digits] >= L'0' && name[name.size() - 1 - digits] <= L'9')
        ++digits;
    // Ten digits may not fit in an unsigned; no search gets that far.
    if (digits == 0 || digits > 9 || name[name.size() - digits] == L'0')
        return 0;
    unsigned number = 0;
    for (size_t i = name.size() - digits; i < name.size(); ++i)
        number = number * 10 + unsigned(name[i] - L'0');
    base = name.substr(0, name.size() - digits);
    return number;
}

std::wstring MakeUniqueName(const CNameTable& table, std::wstring_view wanted)
{
    return MakeUniqueNameWith(wanted, [&table](std::wstring_view name) { return table.Contains(name); });
}

HRESULT MakeUniqueName(const CNameTable& table, const wchar_t* wanted, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // An exception leaving a noexcept function would end the process, so a failed string
    // allocation becomes a result code here.
    try {
        const std::wstring name = MakeUniqueName(table, wanted ? std::wstring_view(wanted) : std::wstring_view());
        *out = SysAllocStringLen(name.data(), UINT(name.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace kinovane
