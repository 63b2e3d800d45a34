/*
 * Builds one fixed table of key names and virtual-key codes and hands out a pointer to it. The
 * "(none)" entry comes first, then the character keys, whose codes are asked of the keyboard
 * layout, then the keys with constant codes.
 */
#include "KeyNames.h"
#include <array>
#include <string_view>

namespace {

// Keys named by the character they type; their codes depend on the layout.
constexpr std::string_view kCharacters = "0123456789abcdefghijklmnopqrstuvwxyz`-=[]\\;',./";
// Runs parallel to kCharacters: the same index must give the same key, and the assertion below
// checks only the lengths.
constexpr const wchar_t* kCharacterNames[] = {
    L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9",  L"A", L"B", L"C", L"D", L"E", L"F",
    L"G", L"H", L"I", L"J", L"K", L"L", L"M", L"N", L"O", L"P",  L"Q", L"R", L"S", L"T", L"U", L"V",
    L"W", L"X", L"Y", L"Z", L"`", L"-", L"=", L"[", L"]", L"\\", L";", L"'", L",", L".", L"/",
};
static_assert(std::size(kCharacterNames) == kCharacters.size());

// Keys with fixed codes whatever the layout.
constexpr KeyNameEntry kNamedKeys[] = {
    {L"Space", VK_SPACE},  {L"Insert", VK_INSERT}, {L"Home", VK_HOME}, {L"End", VK_END},
    {L"PageUp", VK_PRIOR}, {L"PageDown", VK_NEXT}, {L"Tab", VK_TAB},   {L"Backspace", VK_BACK},
    {L"Enter", VK_RETURN}, {L"Delete", VK_DELETE}, {L"F1", VK_F1},     {L"F2", VK_F2},
    {L"F3", VK_F3},        {L"F4", VK_F4},         {L"F5", VK_F5},     {L"F6", VK_F6},
    {L"F7", VK_F7},        {L"F8", VK_F8},         {L"F9", VK_F9},     {L"F10", VK_F10},
    {L"F11", VK_F11},      {L"F12", VK_F12},
};
// One "(none)" entry, 47 characters and 22 named keys make 70. A key added to either list needs
// the count in the header raised too, or BuildTable would write past the array.
static_assert(1 + std::size(kCharacterNames) + std::size(kNamedKeys) == kKeyNameCount);

using KeyNameTable = std::array<KeyNameEntry, kKeyNameCount>;

KeyNameTable BuildTable()
{
    KeyNameTable table{};
    size_t index = 0;
    table[index++] = {L"(none)", -1};
    for (size_t i = 0; i < kCharacters.size(); ++i) {
        // The low byte is the key; the high byte holds the shift state.
        int32_t key = VkKeyScanA(kCharacters[i]) & 0xFF;
        table[index++] = {kCharacterNames[i], key};
    }
    for (const KeyNameEntry& entry : kNamedKeys)
        table[index++] = entry;
    return table;
}

} // namespace

const KeyNameEntry* GetKeyNameTable(int* count) noexcept
{
    // Initialised once, even when several threads make the first call together; the returned
    // pointer stays valid until the program's statics are destroyed.
    static const KeyNameTable table = BuildTable();
    if (count != nullptr)
        *count = kKeyNameCount;
    return table.data();
}
