#include "tree/ChildNameIndex.h"

#include "tree/UserObject.h"

namespace kinovane {

uint64_t CChildNameIndex::HashName(std::wstring_view name) noexcept
{
    // FNV-1a over the folded characters of the counted part of the name.
    uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : CutName(name)) {
        hash ^= uint64_t(FoldNameChar(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

std::wstring CChildNameIndex::FoldedKey(std::wstring_view name)
{
    std::wstring key(CutName(name));
    for (wchar_t& c : key)
        c = FoldNameChar(c);
    return key;
}

void CChildNameIndex::Add(CUserObject* child)
{
    byName_.emplace(HashName(child->Name()), child);
}

void CChildNameIndex::Remove(CUserObject* child) noexcept
{
    auto [first, last] = byName_.equal_range(HashName(child->Name()));
    for (auto at = first; at != last; ++at) {
        if (at->second == child) {
            byName_.erase(at);
            Freed(child->Name());
            return;
        }
    }
}

void CChildNameIndex::Freed(std::wstring_view name) noexcept
{
    if (firstFree_.empty())
        return;
    std::wstring_view base;
    const unsigned number = SplitNumberedName(CutName(name), base);
    if (number == 0) {
        // A cut name may stand for the numbered names of several bases.
        if (CutName(name).size() >= kMaxNameLength)
            firstFree_.clear();
        return;
    }
    try {
        auto known = firstFree_.find(FoldedKey(base));
        if (known != firstFree_.end() && known->second > number)
            known->second = number;
    } catch (const std::bad_alloc&) {
        firstFree_.clear();
    }
}

void CChildNameIndex::Find(std::wstring_view name, std::vector<CUserObject*>& out) const
{
    auto [first, last] = byName_.equal_range(HashName(name));
    for (auto at = first; at != last; ++at)
        if (NamesEqual(CutName(at->second->Name()), name))
            out.push_back(at->second);
}

bool CChildNameIndex::IsTaken(std::wstring_view name, const CUserObject* except) const noexcept
{
    auto [first, last] = byName_.equal_range(HashName(name));
    for (auto at = first; at != last; ++at)
        if (at->second != except && NamesEqual(CutName(at->second->Name()), CutName(name)))
            return true;
    return false;
}

unsigned CChildNameIndex::FirstFreeNumber(std::wstring_view base) const
{
    if (firstFree_.empty())
        return 1;
    auto known = firstFree_.find(FoldedKey(base));
    return known == firstFree_.end() ? 1 : known->second;
}

void CChildNameIndex::SetFirstFreeNumber(std::wstring_view base, unsigned number)
{
    if (number > 1)
        firstFree_[FoldedKey(base)] = number;
}

} // namespace kinovane
