// The names of one parent's children, so that finding a child by name and
// making a child's name unique cost the same among ten siblings as among a
// hundred thousand.
//
// Children are found by a hash of their folded name (names compare without
// regard to case for A to Z, at most 63 characters counting); the entries
// point at the children, whose own names settle every comparison. For each
// base of numbered names ("Node" of "Node12") the index also remembers a
// number below which every numbered name is taken, so that the next unique
// name does not try 1, 2, 3, ... again.
//
// The entries are spread over parts, chosen by the top bits of the hash. A
// single table grown by doubling would touch twice its final size in fresh
// pages as it grows (each larger table is new memory, and a fresh page costs
// tens of microseconds under Wine). Parts stop growing at one size and split
// instead: the blocks that one part gives back serve the next part's halves,
// and the work memory keeps them for the next large index.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tree/Naming.h"
#include "WorkMemory.h"

namespace kinovane {

class CUserObject;

class CChildNameIndex {
public:
    // The hash under which a name is filed: of its folded characters, cut to
    // the stored length. A caller that names a child hashes its name once and
    // hands the hash to the lookups and to Add.
    static uint64_t HashName(std::wstring_view name) noexcept;
    // The hash of a name that continues a hashed one with `more` (characters
    // that folding leaves as they are, such as digits), while the whole fits
    // in the stored length.
    static uint64_t ContinueHash(uint64_t hash, std::wstring_view more) noexcept;

    // Enters a child under its present name (whose hash is `hash`); may
    // throw std::bad_alloc, and then the index must be dropped (it would
    // miss the child).
    void Add(CUserObject* child, uint64_t hash);
    void Add(CUserObject* child);
    // Takes the child out under its present name: call it before the name changes.
    void Remove(CUserObject* child) noexcept;

    // The indexed children whose name equals `name` (the name as given, cut
    // stored names compared), appended to `out`.
    void Find(std::wstring_view name, std::vector<CUserObject*>& out) const;
    // Whether a child other than `except` has the name (whose hash is `hash`).
    bool IsTaken(std::wstring_view name, uint64_t hash, const CUserObject* except) const noexcept;
    bool IsTaken(std::wstring_view name, const CUserObject* except) const noexcept
    {
        return IsTaken(name, HashName(name), except);
    }

    // The number from which numbered names of the base (whose hash is
    // `baseHash`) may be free: every lower one is taken. 1 when nothing is known.
    unsigned FirstFreeNumber(std::wstring_view base, uint64_t baseHash) noexcept;
    // The base itself and every numbered name of the base below `number`
    // are known to be taken (a numbered name is only sought then).
    void SetFirstFreeNumber(std::wstring_view base, uint64_t baseHash, unsigned number);
    // Whether a child is known to have the base itself as its name, so that
    // a new child that asks for it need not look.
    bool BaseTaken(std::wstring_view base, uint64_t baseHash) noexcept;

    // A name leaves, or one chosen through the first free number is not
    // entered after all: the numbers it held may be free again.
    void Freed(std::wstring_view name) noexcept;

    size_t Count() const noexcept { return live_; }

private:
    // One part: the children of some hashes in one open-addressed table
    // (linear probing, a power-of-two size, at most three quarters used): no
    // allocation per child, and a lookup reads neighbouring slots. A slot is
    // one word: the child's address with the top 16 bits of its name's hash
    // above it, so that probes rarely read a child that does not match. A
    // removed child leaves a marker so that probes go on past it; growing
    // drops the markers.
    struct Part {
        WorkVector<uintptr_t> slots;
        // Beside each filled slot the bits of the hash that place it, so that
        // growing and splitting move the entries without reading every
        // child's name again.
        WorkVector<uint32_t> starts;
        size_t live = 0;
        size_t removed = 0;
    };
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kRemoved = 1;
    static constexpr unsigned kTagShift = 48;
    // Parts split rather than grow past this many slots: their tables are
    // then of the sizes that the work memory keeps...
    static constexpr size_t kPartSlots = 16384;
    // ...as long as the parts hold this many children on average: children
    // that share one hash all stay in one part, which then grows instead.
    static constexpr size_t kSplitAverage = kPartSlots / 4;
    static constexpr unsigned kMostPartBits = 16;
    static uintptr_t Tag(uint64_t hash) noexcept { return uintptr_t(hash >> kTagShift) << kTagShift; }
    static CUserObject* ChildIn(uintptr_t slot) noexcept
    {
        return reinterpret_cast<CUserObject*>(slot & ((uintptr_t(1) << kTagShift) - 1));
    }
    // The part comes from the top bits of these, the slot in the part from the low ones.
    static uint32_t StartBits(uint64_t hash) noexcept { return uint32_t(hash ^ (hash >> 32)); }
    static size_t Start(uint32_t startBits, size_t size) noexcept { return size_t(startBits) & (size - 1); }
    size_t PartIndex(uint32_t startBits) const noexcept
    {
        return partBits_ ? size_t(startBits >> (32 - partBits_)) : 0;
    }
    static bool Full(const Part& part) noexcept { return (part.live + part.removed + 1) * 4 > part.slots.size() * 3; }
    // The table size for `count` children: at most half used.
    static size_t SizeFor(size_t count) noexcept;
    // Files an entry in a table that has room, without counting it.
    static void Place(Part& part, uintptr_t slot, uint32_t startBits) noexcept;
    static void Grow(Part& part);
    // Doubles the parts: each one's entries go to the two that take its place.
    void Split();
    const Part& PartOf(uint64_t hash) const noexcept { return parts_[PartIndex(StartBits(hash))]; }
    // Calls visit(slot index) for each child of the part filed under the hash, until it answers false.
    template <typename Visit>
    static void ForEachWithHash(const Part& part, uint64_t hash, Visit&& visit);

    std::vector<Part> parts_ = std::vector<Part>(1);
    unsigned partBits_ = 0;
    size_t live_ = 0;
    // The first free numbers by the hash of their base; each entry keeps its
    // base folded, so that a base that shares another's hash is not taken
    // for it (it then has no entry: it starts at 1).
    struct FirstFree {
        std::wstring foldedBase;
        unsigned number = 1;
        // A child has the base itself as its name.
        bool baseTaken = false;
        bool Is(std::wstring_view base) const noexcept
        {
            if (base.size() != foldedBase.size())
                return false;
            for (size_t i = 0; i < base.size(); ++i)
                if (FoldNameChar(base[i]) != foldedBase[i])
                    return false;
            return true;
        }
    };
    std::unordered_map<uint64_t, FirstFree> firstFree_;
    // The entry of the base looked up last (entries stay where they are
    // until the map is cleared), with its hash.
    FirstFree* recent_ = nullptr;
    uint64_t recentHash_ = 0;
    // The entry of the base, when there is one. Children of one parent are
    // mostly named after one base: the entry used last is tried first.
    FirstFree* Known(std::wstring_view base, uint64_t baseHash) noexcept
    {
        if (recent_ && recentHash_ == baseHash)
            return recent_->Is(base) ? recent_ : nullptr;
        return KnownInMap(base, baseHash);
    }
    FirstFree* KnownInMap(std::wstring_view base, uint64_t baseHash) noexcept;
};

} // namespace kinovane
