/*
 * Files a parent's children in open-addressed tables by the hash of their folded names, and keeps
 * for each base of numbered names the first number worth trying. One hash yields a tag kept in the
 * slot and placing bits whose top end picks the part and low end the slot; a matching tag is only
 * a hint, settled by the child's address or name. Adding grows or splits a full part before
 * placing the entry. Removing leaves a marker and then lowers what is remembered about free
 * numbers, so it must run while the child still has the name it was filed under.
 */
#include "tree/ChildNameIndex.h"

#include "tree/UserObject.h"

#include <new>

namespace kinovane {

namespace {

constexpr uint64_t kHashStart = 14695981039346656037ull;

// FNV-1a over the folded characters.
uint64_t FoldHash(uint64_t hash, std::wstring_view text) noexcept
{
    for (wchar_t c : text) {
        hash ^= uint64_t(FoldNameChar(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

uint64_t CChildNameIndex::HashName(std::wstring_view name) noexcept
{
    return FoldHash(kHashStart, CutName(name));
}

// The running FNV value is the whole state, so continuing the hash of "Node" with "12" gives
// exactly the hash of "Node12", provided the base was not cut.
uint64_t CChildNameIndex::ContinueHash(uint64_t hash, std::wstring_view more) noexcept
{
    return FoldHash(hash, more);
}

template <typename Visit>
void CChildNameIndex::ForEachWithHash(const Part& part, uint64_t hash, Visit&& visit)
{
    // A part has no table before its first child, and a half that got nothing in a split has none
    // either; the mask below would be meaningless for it.
    if (part.slots.empty())
        return;
    const size_t mask = part.slots.size() - 1;
    const uintptr_t tag = Tag(hash);
    // The walk ends only at an empty slot, which Full guarantees by counting markers as used: a
    // table of 32 slots holds at most 24 children and markers together.
    for (size_t at = Start(StartBits(hash), part.slots.size());; at = (at + 1) & mask) {
        const uintptr_t slot = part.slots[at];
        if (slot == kEmpty)
            return;
        // The marker's own tag bits are zero and would match a hash whose top 16 bits are zero, so
        // it is ruled out by value first.
        if (slot != kRemoved && Tag(slot) == tag && !visit(at))
            return;
    }
}

size_t CChildNameIndex::SizeFor(size_t count) noexcept
{
    size_t size = 32;
    // 15 children fit in 32 slots; 16 need 64, as 17 * 2 exceeds 32.
    while ((count + 1) * 2 > size)
        size *= 2;
    return size;
}

void CChildNameIndex::Place(Part& part, uintptr_t slot, uint32_t startBits) noexcept
{
    const size_t mask = part.slots.size() - 1;
    size_t at = Start(startBits, part.slots.size());
    while (part.slots[at] != kEmpty && part.slots[at] != kRemoved)
        at = (at + 1) & mask;
    if (part.slots[at] == kRemoved)
        --part.removed;
    part.slots[at] = slot;
    part.starts[at] = startBits;
}

void CChildNameIndex::Grow(Part& part)
{
    // Built aside, so a failed allocation leaves the part intact. The size follows the live
    // children alone: 32 slots with 10 children and 14 markers are rebuilt at 32, merely without
    // the markers.
    Part grown;
    const size_t size = SizeFor(part.live);
    grown.slots.assign(size, kEmpty);
    grown.starts.assign(size, 0);
    for (size_t i = 0; i < part.slots.size(); ++i)
        if (part.slots[i] != kEmpty && part.slots[i] != kRemoved)
            Place(grown, part.slots[i], part.starts[i]);
    grown.live = part.live;
    part = std::move(grown);
}

void CChildNameIndex::Split()
{
    std::vector<Part> split(parts_.size() * 2);
    // The highest placing bit not yet used to choose a part. With two parts it is bit 30, and part
    // 1 divides into parts 2 and 3, matching what PartIndex computes once partBits_ has risen.
    const unsigned bit = 31 - partBits_;
    for (size_t p = 0; p < parts_.size(); ++p) {
        Part& old = parts_[p];
        Part* halves[2] = {&split[2 * p], &split[2 * p + 1]};
        size_t counts[2] = {};
        // Counted first, so that each half is allocated once at its final size. If an allocation
        // throws, the parts already emptied are lost, which is why the index must then be dropped.
        for (size_t i = 0; i < old.slots.size(); ++i)
            if (old.slots[i] != kEmpty && old.slots[i] != kRemoved)
                ++counts[(old.starts[i] >> bit) & 1];
        for (int h = 0; h < 2; ++h) {
            if (!counts[h])
                continue;
            halves[h]->slots.assign(SizeFor(counts[h]), kEmpty);
            halves[h]->starts.assign(halves[h]->slots.size(), 0);
            halves[h]->live = counts[h];
        }
        for (size_t i = 0; i < old.slots.size(); ++i)
            if (old.slots[i] != kEmpty && old.slots[i] != kRemoved)
                Place(*halves[(old.starts[i] >> bit) & 1], old.slots[i], old.starts[i]);
        // Given back at once, so that the next part's halves can take its blocks.
        old = Part();
    }
    parts_.swap(split);
    ++partBits_;
}

void CChildNameIndex::Add(CUserObject* child)
{
    Add(child, HashName(child->Name()));
}

void CChildNameIndex::Add(CUserObject* child, uint64_t hash)
{
    // An address that does not leave room for the tag cannot be filed; the
    // parent then scans its children instead.
    if (!child || reinterpret_cast<uintptr_t>(child) >> kTagShift)
        throw std::bad_alloc();
    const uint32_t startBits = StartBits(hash);
    Part* part = &parts_[PartIndex(startBits)];
    if (Full(*part)) {
        // A single part of 16384 slots is full at 12288 entries and splits. When many children
        // share a hash, splitting cannot relieve their part; the average over all parts then falls
        // below 4096 and the part grows instead.
        if (part->slots.size() >= kPartSlots && partBits_ < kMostPartBits && live_ >= parts_.size() * kSplitAverage) {
            Split();
            part = &parts_[PartIndex(startBits)];
        }
        // Still full when no split took place, or when the new half has no table yet.
        if (Full(*part))
            Grow(*part);
    }
    Place(*part, reinterpret_cast<uintptr_t>(child) | Tag(hash), startBits);
    ++part->live;
    ++live_;
}

void CChildNameIndex::Remove(CUserObject* child) noexcept
{
    const uint64_t hash = HashName(child->Name());
    Part& part = parts_[PartIndex(StartBits(hash))];
    bool found = false;
    ForEachWithHash(part, hash, [&](size_t at) {
        // Compared by address, since other children may bear the same name.
        if (ChildIn(part.slots[at]) != child)
            return true;
        part.slots[at] = kRemoved;
        found = true;
        return false;
    });
    if (!found)
        return;
    --part.live;
    ++part.removed;
    --live_;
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
        if (CutName(name).size() >= kMaxNameLength) {
            firstFree_.clear();
            // The clear destroys the entry recent_ points at, and Known would read it.
            recent_ = nullptr;
        } else if (FirstFree* known = Known(name, HashName(name))) {
            known->baseTaken = false;
        }
        return;
    }
    // Only lowers the number: with 12 remembered, losing "Node5" makes it 5, while losing "Node20"
    // changes nothing.
    if (FirstFree* known = Known(base, HashName(base)); known && known->number > number)
        known->number = number;
}

CChildNameIndex::FirstFree* CChildNameIndex::KnownInMap(std::wstring_view base, uint64_t baseHash) noexcept
{
    if (firstFree_.empty())
        return nullptr;
    auto known = firstFree_.find(baseHash);
    if (known == firstFree_.end() || !known->second.Is(base))
        return nullptr;
    recent_ = &known->second;
    recentHash_ = baseHash;
    return recent_;
}

void CChildNameIndex::Find(std::wstring_view name, std::vector<CUserObject*>& out) const
{
    const uint64_t hash = HashName(name);
    const Part& part = PartOf(hash);
    ForEachWithHash(part, hash, [&](size_t at) {
        CUserObject* child = ChildIn(part.slots[at]);
        // The hash is of the cut name but the comparison takes the name whole, so an overlong name
        // does not match the child that bears its cut form; IsTaken cuts both sides.
        if (NamesEqual(CutName(child->Name()), name))
            out.push_back(child);
        return true;
    });
}

bool CChildNameIndex::IsTaken(std::wstring_view name, uint64_t hash, const CUserObject* except) const noexcept
{
    bool taken = false;
    const std::wstring_view cut = CutName(name);
    const Part& part = PartOf(hash);
    ForEachWithHash(part, hash, [&](size_t at) {
        CUserObject* child = ChildIn(part.slots[at]);
        taken = child != except && NamesEqual(CutName(child->Name()), cut);
        // Stops at the first hit, so a later child cannot overwrite the answer.
        return !taken;
    });
    return taken;
}

unsigned CChildNameIndex::FirstFreeNumber(std::wstring_view base, uint64_t baseHash) noexcept
{
    FirstFree* known = Known(base, baseHash);
    return known ? known->number : 1;
}

void CChildNameIndex::SetFirstFreeNumber(std::wstring_view base, uint64_t baseHash, unsigned number)
{
    // 1 is already the answer for a base without an entry.
    if (number <= 1)
        return;
    if (FirstFree* known = Known(base, baseHash)) {
        known->number = number;
        known->baseTaken = true;
        return;
    }
    // A base displaced here merely starts again at 1, which costs tries but never yields a wrong
    // name.
    FirstFree& entry = firstFree_[baseHash];
    // A new base, or another base of the same hash, whose entry gives way.
    entry.foldedBase.assign(base);
    for (wchar_t& c : entry.foldedBase)
        c = FoldNameChar(c);
    entry.number = number;
    entry.baseTaken = true;
    recent_ = &entry;
    recentHash_ = baseHash;
}

bool CChildNameIndex::BaseTaken(std::wstring_view base, uint64_t baseHash) noexcept
{
    const FirstFree* known = Known(base, baseHash);
    return known && known->baseTaken;
}

} // namespace kinovane
