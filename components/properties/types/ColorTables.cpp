/*
 * Turns colour values into names and back by walking two constant tables in step with lists of
 * names loaded from the string resources. ColorNameOf and ColorValueOf take a table from
 * SystemColorTable or NamedColorTable, and NamesOf picks the list that belongs to it, so entry i
 * of the table and name i go together. The lists are shared state, built on first use and kept
 * from then on. Building them can throw std::bad_alloc, which both lookups pass on to their
 * callers. MixColors and TranslatedColor work on the value alone and need neither table.
 */
#include "ColorTables.h"

#include "Module.h"

#include <olectl.h>

#include <vector>

namespace kinovane::properties {
namespace {

// The low bits are the index that GetSysColor takes: 0x80000005 is index 5. Lookups compare the
// whole value, so the 0x80000000 flag has to be part of the entry.
constexpr ColorEntry kSystemTable[] = {
    {101, 0x80000015}, {103, 0x8000000F}, {105, 0x80000014}, {107, 0x80000010}, {108, 0x8000000A}, {109, 0x80000002},
    {110, 0x8000000C}, {111, 0x80000001}, {112, 0x80000012}, {113, 0x80000009}, {116, 0x80000011}, {117, 0x8000000D},
    {118, 0x8000000E}, {120, 0x8000000B}, {121, 0x80000003}, {122, 0x80000013}, {123, 0x80000018}, {124, 0x80000017},
    {125, 0x80000004}, {126, 0x80000007}, {127, 0x80000000}, {128, 0x80000005}, {129, 0x80000006}, {130, 0x80000008},
};

// Red is the high byte here, the reverse of a COLORREF: 0xFF0000 is pure red. Order settles ties:
// 0xFF00FF stands at 236 and again at 271, so the name of 236 is given for it, while both names
// read back to the same value.
constexpr ColorEntry kNamedTable[] = {
    {190, 0xF0F8FF}, {191, 0xFAEBD7}, {192, 0x00FFFF}, {193, 0x7FFFD4}, {194, 0xF0FFFF}, {195, 0xF5F5DC},
    {196, 0xFFE4C4}, {197, 0x000000}, {198, 0xFFEBCD}, {199, 0x0000FF}, {200, 0x8A2BE2}, {201, 0xA52A2A},
    {202, 0xDEB887}, {203, 0x5F9EA0}, {204, 0x7FFF00}, {205, 0xD2691E}, {206, 0xFF7F50}, {207, 0x6495ED},
    {208, 0xFFF8DC}, {209, 0xDC143C}, {210, 0x00FFFF}, {211, 0x00008B}, {212, 0x008B8B}, {213, 0xB8860B},
    {214, 0xA9A9A9}, {215, 0x006400}, {216, 0xBDB76B}, {217, 0x8B008B}, {218, 0x556B2F}, {219, 0xFF8C00},
    {220, 0x9932CC}, {221, 0x8B0000}, {222, 0xE9967A}, {223, 0x8FBC8F}, {224, 0x483D8B}, {225, 0x2F4F4F},
    {226, 0x00CED1}, {227, 0x9400D3}, {228, 0xFF1493}, {229, 0x00BFFF}, {230, 0x696969}, {231, 0x1E90FF},
    {232, 0xD19275}, {233, 0xB22222}, {234, 0xFFFAF0}, {235, 0x228B22}, {236, 0xFF00FF}, {237, 0xDCDCDC},
    {238, 0xF8F8FF}, {239, 0xFFD700}, {240, 0xDAA520}, {241, 0x808080}, {242, 0x008000}, {243, 0xADFF2F},
    {244, 0xF0FFF0}, {245, 0xFF69B4}, {246, 0xCD5C5C}, {247, 0x4B0082}, {248, 0xFFFFF0}, {249, 0xF0E68C},
    {250, 0xE6E6FA}, {251, 0xFFF0F5}, {252, 0x7CFC00}, {253, 0xFFFACD}, {254, 0xADD8E6}, {255, 0xF08080},
    {256, 0xE0FFFF}, {257, 0xFAFAD2}, {258, 0xD3D3D3}, {259, 0x90EE90}, {260, 0xFFB6C1}, {261, 0xFFA07A},
    {262, 0x20B2AA}, {263, 0x87CEFA}, {264, 0x8470FF}, {265, 0x778899}, {266, 0xB0C4DE}, {267, 0xFFFFE0},
    {268, 0x00FF00}, {269, 0x32CD32}, {270, 0xFAF0E6}, {271, 0xFF00FF}, {272, 0x800000}, {273, 0x66CDAA},
    {274, 0x0000CD}, {275, 0xBA55D3}, {276, 0x9370D8}, {277, 0x3CB371}, {278, 0x7B68EE}, {279, 0x00FA9A},
    {280, 0x48D1CC}, {281, 0xC71585}, {282, 0x191970}, {283, 0xF5FFFA}, {284, 0xFFE4E1}, {285, 0xFFE4B5},
    {286, 0xFFDEAD}, {287, 0x000080}, {288, 0xFDF5E6}, {289, 0x808000}, {290, 0x6B8E23}, {291, 0xFFA500},
    {292, 0xFF4500}, {293, 0xDA70D6}, {294, 0xEEE8AA}, {295, 0x98FB98}, {296, 0xAFEEEE}, {297, 0xD87093},
    {298, 0xFFEFD5}, {299, 0xFFDAB9}, {300, 0xCD853F}, {301, 0xFFC0CB}, {302, 0xDDA0DD}, {303, 0xB0E0E6},
    {304, 0x800080}, {305, 0xFF0000}, {306, 0xBC8F8F}, {307, 0x4169E1}, {308, 0x8B4513}, {309, 0xFA8072},
    {310, 0xF4A460}, {311, 0x2E8B57}, {312, 0xFFF5EE}, {313, 0xA0522D}, {314, 0xC0C0C0}, {315, 0x87CEEB},
    {316, 0x6A5ACD}, {317, 0x708090}, {318, 0xFFFAFA}, {319, 0x00FF7F}, {320, 0x4682B4}, {321, 0xD2B48C},
    {322, 0x008080}, {323, 0xD8BFD8}, {324, 0xFF6347}, {325, 0x40E0D0}, {326, 0xEE82EE}, {327, 0xD02090},
    {328, 0xF5DEB3}, {329, 0xFFFFFF}, {330, 0xF5F5F5}, {331, 0xFFFF00}, {332, 0x9ACD32},
};

// Names loaded once per table, in table order.
const std::vector<std::wstring>& NamesOf(std::span<const ColorEntry> table)
{
    // The first call fills both lists, whichever table it was given. If an allocation throws, the
    // static stays uninitialised and the next call tries again.
    static const std::vector<std::wstring> systemNames = [] {
        std::vector<std::wstring> names;
        for (const ColorEntry& entry : kSystemTable)
            names.push_back(ColorEntryName(entry));
        return names;
    }();
    static const std::vector<std::wstring> namedNames = [] {
        std::vector<std::wstring> names;
        for (const ColorEntry& entry : kNamedTable)
            names.push_back(ColorEntryName(entry));
        return names;
    }();
    // The table is recognised by its address, not its content, so callers must pass one of the two
    // tables above; a copy of the system table would get the wrong names.
    return table.data() == kSystemTable ? systemNames : namedNames;
}

} // namespace

std::span<const ColorEntry> SystemColorTable() noexcept
{
    return kSystemTable;
}

std::span<const ColorEntry> NamedColorTable() noexcept
{
    return kNamedTable;
}

std::wstring ColorEntryName(const ColorEntry& entry)
{
    wchar_t text[256] = L"";
    // A name longer than 255 characters is cut to fit the buffer. LoadStringW returns 0 for a
    // missing string, which gives an empty name but keeps its place in the list.
    const int length = LoadStringW(ModuleInstance(), entry.nameId, text, 256);
    return std::wstring(text, std::size_t(length > 0 ? length : 0));
}

bool ColorNameOf(std::span<const ColorEntry> table, uint32_t value, std::wstring& name)
{
    // All 32 bits must match, so a plain colour with anything in its top byte is not found. On
    // false the caller's name is left as it was.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].value == value) {
            name = NamesOf(table)[i];
            return true;
        }
    return false;
}

bool ColorValueOf(std::span<const ColorEntry> table, const wchar_t* text, uint32_t& value)
{
    if (!text)
        return false;
    const std::vector<std::wstring>& names = NamesOf(table);
    // The comparison follows the rules of the system default locale and covers the whole text, so
    // surrounding blanks or a partial name do not match.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, names[i].c_str(), -1, text, -1) == CSTR_EQUAL) {
            value = table[i].value;
            return true;
        }
    return false;
}

uint32_t MixColors(uint32_t a, uint32_t b, double t) noexcept
{
    uint32_t result = 0;
    // Works byte by byte, so both colours must share one byte order, which the result then has
    // too. With t = 0.5, bytes 0x00 and 0xFF give 127.5, cut to 0x7F. A t outside 0 to 1 is not
    // clamped: t = 2 gives 510, and the mask leaves 0xFE.
    for (int shift = 0; shift < 24; shift += 8) {
        const double from = (a >> shift) & 0xFF;
        const double to = (b >> shift) & 0xFF;
        result |= (uint32_t(LONG(from + t * (to - from))) & 0xFF) << shift;
    }
    return result;
}

COLORREF TranslatedColor(uint32_t value) noexcept
{
    COLORREF color = 0;
    // A top byte that OLE does not know makes the call fail: 0x12345678 then becomes 0x345678.
    if (FAILED(OleTranslateColor(value, nullptr, &color)))
        color = value & 0x00FFFFFFu;
    return color;
}

} // namespace kinovane::properties
