// The unique form of a wanted name among a few sibling names, found in one
// pass over them. Trying "Node1", "Node2", ... against every sibling in turn
// costs the square of the number of siblings; one pass that notes which
// numbers of the wanted base are used finds the same name.
//
// The result equals MakeUniqueNameWith over the same names: the wanted name
// when it is free, else its base, else the base with the lowest free number.
// The lowest free number is at most one more than the number of names, so
// only numbers up to that are noted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kinovane {

class CUniqueNameScan {
public:
    // At most kMaxNames names can be noted.
    static constexpr size_t kMaxNames = 62;

    // `names` is the number of names that will be noted.
    CUniqueNameScan(std::wstring_view wanted, size_t names) noexcept;

    // False when the scan cannot stand in for the numbered search: too many
    // names, or a base so long that numbered names cut it.
    bool Usable() const noexcept { return usable_; }
    // Notes one sibling name (a stored name: at most its first 63 characters count).
    void Note(std::wstring_view name) noexcept;
    // More names were noted than announced: the result would not be sure.
    bool Overflowed() const noexcept { return noted_ > kMaxNames; }
    // Whether a noted name equals the wanted one (Result is then another).
    bool WantedTaken() const noexcept { return wantedTaken_; }
    // The unique name, once every sibling name was noted (and none too many).
    std::wstring Result() const;

private:
    std::wstring_view wanted_;
    std::wstring_view base_;
    bool usable_ = false;
    bool wantedTaken_ = false;
    bool baseTaken_ = false;
    size_t noted_ = 0;
    // Bit n: the base followed by n is taken (n from 1 to kMaxNames + 1).
    uint64_t numbers_ = 0;
};

} // namespace kinovane
