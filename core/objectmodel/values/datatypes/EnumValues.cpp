// Enum and Flags: values named by the EnumVal entries of the property's
// enumeration list.
#include "DataTypeValues.h"
#include "ValueOps.h"
#include "VariantHelpers.h"

#include <algorithm>

namespace kinovane::datatypes {

namespace {

// Names count with at most this many characters, as everywhere in the tree.
constexpr size_t kMaxEnumName = 63;

std::wstring_view CutEnumName(const std::wstring& name) noexcept
{
    return std::wstring_view(name).substr(0, kMaxEnumName);
}

bool NamePrefixMatches(std::wstring_view name, std::wstring_view part) noexcept
{
    return part.size() <= name.size() && TextsEqualIgnoringCase(name.substr(0, part.size()), part);
}

// The enumeration for reading a text: E_INVALIDARG without text or property.
HRESULT EntriesForText(BSTR text, ValueSite& site, std::vector<EnumEntry>& entries)
{
    if (!text || !site.HasProperty())
        return E_INVALIDARG;
    return site.EnumEntries(entries);
}

// The value in the kind's type and the enumeration for writing it as text.
HRESULT EntriesForValue(const VARIANT& value, VARTYPE type, ValueSite& site, VARIANT& typed,
                        std::vector<EnumEntry>& entries)
{
    if (!site.HasProperty())
        return E_INVALIDARG;
    HRESULT hr = ChangeType(value, type, site.Conventions().locale, typed);
    if (FAILED(hr))
        return hr;
    return site.EnumEntries(entries);
}

HRESULT SetIntegerResult(VARTYPE type, uint32_t bits, VARIANT& result)
{
    VariantInit(&result);
    result.vt = type;
    result.ulVal = bits; // VT_I4 and VT_UI4 share these 32 bits
    return S_OK;
}

// The first entry named by the text, else the text's decimal number; a text
// that is neither fails with the conversion's error.
HRESULT EnumFromText(const ValueOps&, BSTR text, VARIANT& result, ValueSite& site)
{
    std::vector<EnumEntry> entries;
    HRESULT hr = EntriesForText(text, site, entries);
    if (FAILED(hr))
        return hr;
    const std::wstring_view wanted = TextOf(text).substr(0, kMaxEnumName);
    for (const EnumEntry& entry : entries)
        if (entry.value && TextsEqualIgnoringCase(CutEnumName(entry.name), wanted))
            return SetIntegerResult(VT_I4, static_cast<uint32_t>(*entry.value), result);
    VARIANT textValue;
    VariantInit(&textValue);
    textValue.vt = VT_BSTR;
    textValue.bstrVal = text;
    return ChangeType(textValue, VT_I4, kFixedTextLocale, result);
}

// The name of the first entry with the value, else the value in decimal.
HRESULT EnumToText(const ValueOps&, const VARIANT& value, BSTR& text, ValueSite& site)
{
    CVariant typed;
    std::vector<EnumEntry> entries;
    HRESULT hr = EntriesForValue(value, VT_I4, site, typed.Get(), entries);
    if (FAILED(hr))
        return hr;
    for (const EnumEntry& entry : entries)
        if (entry.value && *entry.value == typed.Get().lVal)
            return AllocText(CutEnumName(entry.name), text);
    return ChangeTypeToText(typed.Get(), kFixedTextLocale, text);
}

HRESULT FlagsFromText(const ValueOps&, BSTR text, VARIANT& result, ValueSite& site)
{
    std::vector<EnumEntry> entries;
    HRESULT hr = EntriesForText(text, site, entries);
    if (FAILED(hr))
        return hr;
    return SetIntegerResult(VT_UI4, ParseFlagsText(entries, TextOf(text)), result);
}

// The names of every entry that shares a bit with the value, joined by "|".
// Bits that no entry covers do not show, nor does an entry of value 0.
HRESULT FlagsToText(const ValueOps&, const VARIANT& value, BSTR& text, ValueSite& site)
{
    CVariant typed;
    std::vector<EnumEntry> entries;
    HRESULT hr = EntriesForValue(value, VT_UI4, site, typed.Get(), entries);
    if (FAILED(hr))
        return hr;
    std::wstring names;
    bool first = true;
    for (const EnumEntry& entry : entries) {
        if (!entry.value || (static_cast<uint32_t>(*entry.value) & typed.Get().ulVal) == 0)
            continue;
        if (!first)
            names += L'|';
        names += CutEnumName(entry.name);
        first = false;
    }
    return AllocText(names, text);
}

constexpr ValueOps kEnum{VT_I4, RecordKind::Variant, CoerceByCommonRule, EnumFromText, EnumToText};
constexpr ValueOps kFlags{VT_UI4, RecordKind::Variant, CoerceByCommonRule, FlagsFromText, FlagsToText};

} // namespace

const ValueOps& EnumOps() noexcept
{
    return kEnum;
}

const ValueOps& FlagsOps() noexcept
{
    return kFlags;
}

} // namespace kinovane::datatypes

namespace kinovane {

uint32_t ParseFlagsText(const std::vector<EnumEntry>& entries, std::wstring_view text) noexcept
{
    uint32_t flags = 0;
    // Every part before a "|" counts, an empty one too; an empty remainder
    // after the last "|" does not.
    for (size_t start = 0; start < text.size();) {
        const size_t bar = std::min(text.find(L'|', start), text.size());
        const std::wstring_view part = text.substr(start, bar - start);
        for (const EnumEntry& entry : entries) {
            if (entry.value && datatypes::NamePrefixMatches(datatypes::CutEnumName(entry.name), part)) {
                flags |= static_cast<uint32_t>(*entry.value);
                break;
            }
        }
        start = bar + 1;
    }
    return flags;
}

} // namespace kinovane
