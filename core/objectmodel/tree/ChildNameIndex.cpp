#include "tree/ChildNameIndex.h"

#include "tree/UserObject.h"

#include <new>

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

template <typename Visit>
void CChildNameIndex::ForEachWithHash(uint64_t hash, Visit&& visit) const
{
    if (slots_.empty())
        return;
    const size_t mask = slots_.size() - 1;
    const uintptr_t tag = Tag(hash);
    for (size_t at = Start(hash, slots_.size());; at = (at + 1) & mask) {
        const uintptr_t slot = slots_[at];
        if (slot == kEmpty)
            return;
        if (slot != kRemoved && Tag(slot) == tag && !visit(at))
            return;
    }
}

void CChildNameIndex::Grow()
{
    size_t size = slots_.empty() ? 32 : slots_.size();
    while ((live_ + 1) * 2 > size)
        size *= 2;
    WorkVector<uintptr_t> grown(size, kEmpty);
    WorkVector<uint32_t> grownStarts(size, 0);
    for (size_t i = 0; i < slots_.size(); ++i) {
        const uintptr_t slot = slots_[i];
        if (slot == kEmpty || slot == kRemoved)
            continue;
        size_t at = size_t(starts_[i]) & (size - 1);
        while (grown[at] != kEmpty)
            at = (at + 1) & (size - 1);
        grown[at] = slot;
        grownStarts[at] = starts_[i];
    }
    slots_.swap(grown);
    starts_.swap(grownStarts);
    removed_ = 0;
}

void CChildNameIndex::Add(CUserObject* child)
{
    // An address that does not leave room for the tag cannot be filed; the
    // parent then scans its children instead.
    if (!child || reinterpret_cast<uintptr_t>(child) >> kTagShift)
        throw std::bad_alloc();
    if ((live_ + removed_ + 1) * 4 > slots_.size() * 3)
        Grow();
    const uint64_t hash = HashName(child->Name());
    const size_t mask = slots_.size() - 1;
    size_t at = Start(hash, slots_.size());
    while (slots_[at] != kEmpty && slots_[at] != kRemoved)
        at = (at + 1) & mask;
    if (slots_[at] == kRemoved)
        --removed_;
    slots_[at] = reinterpret_cast<uintptr_t>(child) | Tag(hash);
    starts_[at] = StartBits(hash);
    ++live_;
}

void CChildNameIndex::Remove(CUserObject* child) noexcept
{
    bool found = false;
    ForEachWithHash(HashName(child->Name()), [&](size_t at) {
        if (ChildIn(slots_[at]) != child)
            return true;
        slots_[at] = kRemoved;
        found = true;
        return false;
    });
    if (!found)
        return;
    --live_;
    ++removed_;
    Freed(child->Name());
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
    ForEachWithHash(HashName(name), [&](size_t at) {
        CUserObject* child = ChildIn(slots_[at]);
        if (NamesEqual(CutName(child->Name()), name))
            out.push_back(child);
        return true;
    });
}

bool CChildNameIndex::IsTaken(std::wstring_view name, const CUserObject* except) const noexcept
{
    bool taken = false;
    ForEachWithHash(HashName(name), [&](size_t at) {
        CUserObject* child = ChildIn(slots_[at]);
        taken = child != except && NamesEqual(CutName(child->Name()), CutName(name));
        return !taken;
    });
    return taken;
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
