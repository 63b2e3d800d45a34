/*
 * Turns the text of XML elements into integers, booleans, floats or names, and keeps the arrays so
 * that each element is converted once. Text goes through EachToken, which hands one token at a
 * time to the conversion that ReadValues picks by the record's kind. The store owns the resulting
 * records and leaves a pointer to each in its element's user data, where the next call finds it.
 * The colour and matrix readers use ReadValues on a temporary record instead and leave the element
 * untouched.
 */
#include "ColladaValues.h"

#include "TextScanner.h"
#include "TextToFloat.h"
#include "XmlText.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace kinovane::collada {

namespace {

// The scanner's token buffer: longer tokens are cut, as no number needs more.
constexpr std::size_t kTokenBytes = 64;

bool IsLeadingByte(char c)
{
    return c == 0 || c == 9 || c == 10 || c == 13 || c == 32;
}

float TokenFloat(const char* token)
{
    // The range is tested on the double, before narrowing: 1e300 is finite there but has no float
    // value, and converting it would be undefined.
    const double value = ParseCNumberPrefix(token);
    // An infinity or a NaN would spread through every vertex and pose.
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max() ? float(value) : 0.0f;
}

// Calls `take` with each token of the text, zero-terminated.
template <class Take>
void EachToken(const std::string& text, Take&& take)
{
    // Leading blanks are stepped over first, so text that is empty or all blanks returns before a
    // scanner is set up.
    std::size_t start = 0;
    while (start < text.size() && IsLeadingByte(text[start]))
        ++start;
    if (start >= text.size())
        return;
    CTextScanner scanner, token;
    char buffer[kTokenBytes];
    scanner.Attach(const_cast<char*>(text.data() + start), text.size() - start, 1);
    token.Attach(buffer, sizeof buffer, 0);
    while (scanner.Remaining() > 0) {
        if (scanner.ReadUntil(token, IsSpace, true, true, true) == 0)
            break;
        // Empty tokens are dropped. The buffer is overwritten by the next token, so `take` must
        // convert or copy what it is given and not keep the pointer.
        if (buffer[0] != 0)
            take(buffer);
    }
}

} // namespace

void ReadValues(const std::string& text, CColladaValues& values)
{
    // The caller sets the kind beforehand. Values are appended to what the record already holds,
    // and a kind not listed here is read as names.
    switch (values.kind) {
    case colladaIntegers:
        EachToken(text, [&](const char* token) { values.integers.push_back(std::atoi(token)); });
        break;
    case colladaBooleans:
        EachToken(text, [&](const char* token) { values.booleans.push_back(EqualsNoCase(token, "true") ? 1 : 0); });
        break;
    case colladaFloats:
        EachToken(text, [&](const char* token) { values.floats.push_back(TokenFloat(token)); });
        break;
    default:
        EachToken(text, [&](const char* token) { values.names.emplace_back(token); });
        break;
    }
}

CColladaValueStore::~CColladaValueStore()
{
    // The records die with the store, so the slots are cleared to keep elements from pointing at
    // freed memory. The elements must therefore outlive the store.
    for (CXmlElement* element : elements_)
        element->SetUserData(0);
}

const CColladaValues& CColladaValueStore::Parse(CXmlElement& element, std::uint32_t kind)
{
    // A slot of 0 means not yet read. Otherwise the held record is returned whatever kind is asked
    // for now: the first call on an element decides how its text is read.
    if (const auto* held = reinterpret_cast<const CColladaValues*>(element.GetUserData()))
        return *held;
    auto record = std::make_unique<CColladaValues>();
    record->kind = kind;
    ReadValues(element.GetText(), *record);
    // Owned first: the element points at its record only once nothing can fail.
    records_.push_back(std::move(record));
    // The destructor clears only the elements listed here, so the element is listed before its
    // slot is set.
    elements_.push_back(&element);
    // The record is a separate heap object, so this pointer and the returned references stay valid
    // as the vector grows, until the store is destroyed.
    element.SetUserData(reinterpret_cast<std::uintptr_t>(records_.back().get()));
    return *records_.back();
}

const CColladaValues& CColladaValueStore::ParseIntArray(CXmlElement& element)
{
    return Parse(element, colladaIntegers);
}

const CColladaValues& CColladaValueStore::ParseFloatArray(CXmlElement& element)
{
    return Parse(element, colladaFloats);
}

const CColladaValues& CColladaValueStore::ParseBoolArray(CXmlElement& element)
{
    return Parse(element, colladaBooleans);
}

const CColladaValues& CColladaValueStore::ParseNameArray(CXmlElement& element)
{
    return Parse(element, colladaNames);
}

void CColladaValueStore::ParseSource(CXmlElement& source)
{
    // Only direct children are looked at. The results are not returned; they stay attached to the
    // child elements for later calls.
    for (CXmlElement* child = source.GetFirstChild(); child; child = child->GetNextSibling()) {
        const std::string& tag = child->GetTag();
        if (EqualsNoCase(tag, "float_array"))
            ParseFloatArray(*child);
        else if (EqualsNoCase(tag, "int_array"))
            ParseIntArray(*child);
        else if (EqualsNoCase(tag, "bool_array"))
            ParseBoolArray(*child);
        else if (EqualsNoCase(tag, "idref_array") || EqualsNoCase(tag, "name_array"))
            ParseNameArray(*child);
    }
}

float ReadFloatChild(const CXmlElement& element)
{
    const CXmlElement* found = element.FindElement("float");
    return found ? TokenFloat(found->GetText().c_str()) : 0.0f;
}

std::uint32_t ReadColorChild(const CXmlElement& element)
{
    const CXmlElement* found = element.FindElement("color");
    if (!found || found->GetText().empty())
        return 0xFF000000u;
    // A colour that is present but short differs from a missing one: its absent channels become 0,
    // alpha included, so "0.2 0.4" gives 0x00006633 and not an opaque colour.
    CColladaValues values;
    values.kind = colladaFloats;
    ReadValues(found->GetText(), values);
    std::uint32_t colour = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const float value = i < values.floats.size() ? values.floats[i] : 0.0f;
        const float scaled = value * 255.0f;
        // The limits are compared as floats because converting a negative or too large float to an
        // unsigned integer is undefined. A value of 0.5 scales to 127.5 and becomes 127.
        const std::uint32_t channel = scaled >= 255.0f ? 255u : scaled > 0.0f ? std::uint32_t(scaled) : 0u;
        // The first value lands in the lowest byte and the fourth in the highest.
        colour |= channel << (8 * i);
    }
    return colour;
}

void ParseMatrixText(const CXmlElement& element, float matrix[16])
{
    CColladaValues values;
    values.kind = colladaFloats;
    ReadValues(element.GetText(), values);
    // Missing values are not filled from an identity matrix: twelve numbers leave the last four at
    // 0, the sixteenth too. Numbers past the sixteenth are ignored.
    for (std::size_t i = 0; i < 16; ++i)
        matrix[i] = i < values.floats.size() ? values.floats[i] : 0.0f;
}

} // namespace kinovane::collada
