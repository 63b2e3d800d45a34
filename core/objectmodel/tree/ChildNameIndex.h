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
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tree/WorkMemory.h"

namespace kinovane {

class CUserObject;

class CChildNameIndex {
public:
    // Enters a child under its present name; may throw std::bad_alloc, and
    // then the index must be dropped (it would miss the child).
    void Add(CUserObject* child);
    // Takes the child out under its present name: call it before the name changes.
    void Remove(CUserObject* child) noexcept;

    // The indexed children whose name equals `name` (the name as given, cut
    // stored names compared), appended to `out`.
    void Find(std::wstring_view name, std::vector<CUserObject*>& out) const;
    // Whether a child other than `except` has the name.
    bool IsTaken(std::wstring_view name, const CUserObject* except) const noexcept;

    // The number from which numbered names of the base may be free: every
    // lower one is taken. 1 when nothing is known.
    unsigned FirstFreeNumber(std::wstring_view base) const;
    // Every numbered name of the base below `number` is known to be taken.
    void SetFirstFreeNumber(std::wstring_view base, unsigned number);

    size_t Count() const noexcept { return live_; }

private:
    static uint64_t HashName(std::wstring_view name) noexcept;
    static std::wstring FoldedKey(std::wstring_view name);
    // A name leaves: the numbers it held may be free again.
    void Freed(std::wstring_view name) noexcept;

    // The children by hash in one open-addressed table (linear probing, a
    // power-of-two size, at most three quarters used): no allocation per
    // child, and a lookup reads neighbouring slots. A slot is one word: the
    // child's address with the top 16 bits of its name's hash above it, so
    // that probes rarely read a child that does not match. A removed child
    // leaves a marker so that probes go on past it; growing drops the markers.
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kRemoved = 1;
    static constexpr unsigned kTagShift = 48;
    static uintptr_t Tag(uint64_t hash) noexcept { return uintptr_t(hash >> kTagShift) << kTagShift; }
    static CUserObject* ChildIn(uintptr_t slot) noexcept
    {
        return reinterpret_cast<CUserObject*>(slot & ((uintptr_t(1) << kTagShift) - 1));
    }
    static uint32_t StartBits(uint64_t hash) noexcept { return uint32_t(hash ^ (hash >> 32)); }
    static size_t Start(uint64_t hash, size_t size) noexcept { return size_t(StartBits(hash)) & (size - 1); }
    void Grow();
    // Calls visit(slot index) for each child filed under the hash, until it answers false.
    template <typename Visit>
    void ForEachWithHash(uint64_t hash, Visit&& visit) const;

    WorkVector<uintptr_t> slots_;
    // Beside each filled slot the bits of the hash that place it, so that
    // growing moves the entries without reading every child's name again.
    WorkVector<uint32_t> starts_;
    size_t live_ = 0;
    size_t removed_ = 0;
    std::unordered_map<std::wstring, unsigned> firstFree_;
};

} // namespace kinovane
