// The names of the keys that accelerators and key bindings can use, with
// their virtual-key codes, in the order the lists of the editor show them.
#pragma once
#include <cstdint>

struct KeyNameEntry {
    const wchar_t* name;
    int32_t virtualKey; // -1 for "(none)"
};

inline constexpr int kKeyNameCount = 70;

// The table is built on the first call and then kept: the codes of character
// keys follow the keyboard layout active at that moment, and a later change of
// layout does not move them. count, when given, receives kKeyNameCount.
const KeyNameEntry* GetKeyNameTable(int* count) noexcept;
