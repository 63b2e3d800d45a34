// Object names: comparison, bounded copies and unique names among siblings,
// classes and data types.
//
// Names are compared without regard to case for the letters A to Z only, and
// at most kMaxNameLength characters of a stored name count, because every
// place that copies a name keeps it in a 64-character buffer.
#pragma once

#include <oleauto.h>
#include <string>
#include <string_view>
#include <vector>
#include <deque>

namespace kinovane {

inline constexpr size_t kMaxNameLength = 63;

// The letters A to Z folded to a to z; every other character as it is.
constexpr wchar_t FoldNameChar(wchar_t c) noexcept
{
    return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c;
}

// <0, 0 or >0 as a sorts before, equal to or after b, folding A to Z.
int CompareNames(std::wstring_view a, std::wstring_view b) noexcept;
// Inline: naming a child compares names with many siblings' names.
inline bool NamesEqual(std::wstring_view a, std::wstring_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldNameChar(a[i]) != FoldNameChar(b[i]))
            return false;
    return true;
}

// A name cut to the length that stored names keep.
inline std::wstring_view CutName(std::wstring_view name) noexcept
{
    return name.size() > kMaxNameLength ? name.substr(0, kMaxNameLength) : name;
}
inline std::wstring_view CutName(const wchar_t* name) noexcept
{
    return CutName(name ? std::wstring_view(name) : std::wstring_view());
}

// Copies at most size - 1 characters of src (all of it when length < 0) into
// dest and terminates; a null src copies the empty text. Returns the count.
int CopyWideN(wchar_t* dest, int size, const wchar_t* src, int length) noexcept;

// Replaces every `from` in the first `length` characters of text by `to`;
// returns the number of replacements.
int ReplaceChar(char* text, int length, char from, char to) noexcept;

// A table of names (each cut to 63 characters) sorted without regard to case,
// equal names in insertion order. It refers to the names it is given, which
// must outlive it: tables live for one call, over names of objects held then.
class CNameTable {
public:
    void Reserve(size_t count) { names_.reserve(count); }
    // Inserts before the first greater entry, after equal ones.
    void InsertSorted(std::wstring_view name);
    // Inserts a copy that the table keeps, for names that do not outlive the call.
    void InsertSortedCopy(std::wstring_view name);
    // Builds a table from many names at once: append them all, then sort once.
    void Append(std::wstring_view name);
    void Sort();
    bool Contains(std::wstring_view name) const noexcept;
    size_t Count() const noexcept { return names_.size(); }
    std::wstring_view operator[](size_t index) const { return names_[index]; }

private:
    std::vector<std::wstring_view> names_;
    std::deque<std::wstring> copies_; // stable addresses for the views above
};

inline void InsertNameSorted(std::wstring_view name, CNameTable& table)
{
    table.InsertSorted(name);
}

// The base that numbered names are made from: the name cut to 63 characters
// without its trailing digits.
std::wstring_view UniqueNameBase(std::wstring_view wanted) noexcept;
// The base followed by the number, the base cut so that the whole fits in 63 characters.
std::wstring NumberedName(std::wstring_view base, unsigned number);
// NumberedName written into `out` (room for kMaxNameLength characters), as
// a view of `out`.
std::wstring_view WriteNumberedName(std::wstring_view base, unsigned number, wchar_t* out) noexcept;
// The number that ends a name shorter than 63 characters and the base it
// follows, when the name is NumberedName(base, number) of some base: digits
// without a leading zero after a base that does not end in one. 0 otherwise;
// 63-character names are ambiguous (their base may have been cut) and give 0.
unsigned SplitNumberedName(std::wstring_view name, std::wstring_view& base) noexcept;

// MakeUniqueNameWith (below) for a caller that has just found `wanted` taken: a new
// child of a parent with many equal names asked the index the same question
// up to three times.
template <typename Taken>
std::wstring UniqueNameAfterTaken(std::wstring_view wanted, Taken&& taken, unsigned firstNumber = 1,
                                  unsigned* chosen = nullptr)
{
    if (chosen)
        *chosen = 0;
    const std::wstring_view base = UniqueNameBase(wanted);
    // A base without digits removed is the name found taken.
    if (base.size() != CutName(wanted).size() && !taken(base))
        return std::wstring(base);
    for (unsigned number = firstNumber > 0 ? firstNumber : 1;; ++number) {
        std::wstring candidate = NumberedName(base, number);
        if (!taken(std::wstring_view(candidate))) {
            if (chosen)
                *chosen = number;
            return candidate;
        }
    }
}

// The name that `taken` does not refuse: `wanted` itself when it is free,
// else its base followed by nothing, then by the numbers from `firstNumber`
// up, whichever is free first. The caller may start above 1 only when it
// knows every lower number to be taken. `chosen` receives the number used (0
// for none). Never longer than 63 characters when `wanted` is not.
template <typename Taken>
std::wstring MakeUniqueNameWith(std::wstring_view wanted, Taken&& taken, unsigned firstNumber = 1,
                                unsigned* chosen = nullptr)
{
    if (chosen)
        *chosen = 0;
    if (!taken(wanted))
        return std::wstring(wanted);
    return UniqueNameAfterTaken(wanted, taken, firstNumber, chosen);
}

// The name that clashes with no entry of the table: `wanted` itself when it is
// free, else its base (cut to 63 characters, trailing digits removed) followed
// by nothing, 1, 2, ... whichever is free first. Never longer than 63 characters.
std::wstring MakeUniqueName(const CNameTable& table, std::wstring_view wanted);
HRESULT MakeUniqueName(const CNameTable& table, const wchar_t* wanted, BSTR* out) noexcept;

} // namespace kinovane
