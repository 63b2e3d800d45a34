// The values of a COLLADA document's text: the arrays of a "source" (and
// the "p", "vcount" and "v" index lists) turned into numbers once, and the
// float, colour and matrix readers of effects and skins. Numbers are read in
// the C form whatever the machine's locale.
#pragma once

#include "XmlElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kinovane::collada {

enum eColladaValueKind : std::uint32_t {
    colladaIntegers = 8,
    colladaBooleans = 16,
    colladaFloats = 32,
    colladaNames = 64,
};

// The numbers of one array element; only the array of its kind is filled.
struct CColladaValues {
    std::uint32_t kind = colladaIntegers;
    std::vector<std::int32_t> integers;
    std::vector<std::uint8_t> booleans;
    std::vector<float> floats;
    std::vector<std::string> names;
};

// Owns the value records of one import and attaches each to its element
// through the element's user-data slot, so an array is read once however
// often it is referred to.
class CColladaValueStore {
public:
    CColladaValueStore() = default;
    CColladaValueStore(const CColladaValueStore&) = delete;
    CColladaValueStore& operator=(const CColladaValueStore&) = delete;
    // Takes the records off their elements.
    ~CColladaValueStore();

    // The element's record, read from its text on the first call. Throws
    // std::bad_alloc.
    const CColladaValues& ParseIntArray(CXmlElement& element);
    const CColladaValues& ParseFloatArray(CXmlElement& element);
    const CColladaValues& ParseBoolArray(CXmlElement& element);
    const CColladaValues& ParseNameArray(CXmlElement& element);
    // Reads every array child of a "source" (tags without regard to case).
    void ParseSource(CXmlElement& source);

private:
    const CColladaValues& Parse(CXmlElement& element, std::uint32_t kind);
    std::vector<std::unique_ptr<CColladaValues>> records_;
    std::vector<CXmlElement*> elements_;
};

// Splits the text at IsSpace and converts each token (cut at 63 bytes):
// integers as atoi does (a token without a number gives 0), floats in the C
// form (a value beyond the float range or not a number gives 0), booleans 1
// for "true" in any letter case, names as written.
void ReadValues(const std::string& text, CColladaValues& values);

// The text of the first descendant named "float" (the element itself first)
// as a float; 0 when there is none.
float ReadFloatChild(const CXmlElement& element);
// The first descendant "color" as 0xAABBGGRR, each channel value × 255
// truncated (values outside 0 to 1 held at the nearest end; missing ones
// 0); 0xFF000000 when there is no colour.
std::uint32_t ReadColorChild(const CXmlElement& element);
// Sixteen floats of the element's text in the order written; missing ones 0.
void ParseMatrixText(const CXmlElement& element, float matrix[16]);

} // namespace kinovane::collada
