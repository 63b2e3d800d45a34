// The numbers of a COLLADA document's text: arrays, colours and matrices,
// the same whatever the machine's number format.
#include "ColladaValues.h"

#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using namespace kinovane::collada;

// Checks the conversion of element text to arrays, colours, floats and matrices, and the life of
// the records the store attaches to elements. The array cases sit in a table that ExpectArrays
// walks, while ExpectColoursAndMatrices parses small documents. Both helpers run twice, once under
// the locale in force and once under one with a decimal comma, and must give the same results. The
// last test follows a store from its first read to its destruction.
struct ArrayCase {
    const char* what;
    std::uint32_t kind;
    const char* text;
    std::vector<float> numbers; // floats, integers and booleans alike
    std::vector<std::string> names;
};

// Numbers are taken from the front of a token: "1.5kg" gives 1.5, and "3.9" read as an integer
// stops at the point and gives 3.
const ArrayCase kArrays[] = {
    {"floats whatever the count says", colladaFloats, "1 2.5\n-3", {1.0f, 2.5f, -3.0f}, {}},
    {"leading and trailing spaces", colladaFloats, " \t\r\n0.5e1  \n", {5.0f}, {}},
    {"a token without a number", colladaFloats, "x 1.5kg", {0.0f, 1.5f}, {}},
    {"beyond the float range and not a number", colladaFloats, "1e300 nan inf 2", {0.0f, 0.0f, 0.0f, 2.0f}, {}},
    {"booleans", colladaBooleans, "TRUE false 1", {1, 0, 0}, {}},
    {"integers as atoi reads them", colladaIntegers, "7 -2 3.9 x", {7, -2, 3, 0}, {}},
    {"names", colladaNames, "Root Spine_01\tHead", {}, {"Root", "Spine_01", "Head"}},
    {"no text", colladaFloats, "", {}, {}},
};

void ExpectArrays()
{
    for (const ArrayCase& c : kArrays) {
        CColladaValues values;
        values.kind = c.kind;
        ReadValues(c.text, values);
        // All three numeric arrays are joined into one list, so a value that strayed into an array
        // of another kind would also fail the comparison.
        std::vector<float> numbers;
        for (const float v : values.floats)
            numbers.push_back(v);
        for (const std::int32_t v : values.integers)
            numbers.push_back(float(v));
        for (const std::uint8_t v : values.booleans)
            numbers.push_back(float(v));
        EXPECT_EQ(numbers, c.numbers) << c.what;
        EXPECT_EQ(values.names, c.names) << c.what;
    }
}

CXmlElement& Parsed(CXmlDocument& document, const std::string& text)
{
    // The check is an EXPECT because the fatal ASSERT forms need a function that returns void. The
    // returned reference is the document itself, so the caller must keep the document alive while
    // using it.
    EXPECT_EQ(document.ParseTolerant(text.data(), text.size()), xmlOk) << text;
    return document;
}

void ExpectColoursAndMatrices()
{
    // In the first row 0.5 × 255 is 127.5, cut to 0x7F in the second byte. In the third, 0.2 gives
    // 51 (0x33) and 0.4 gives 102 (0x66), with blue and alpha left at 0.
    const struct {
        const char* document;
        std::uint32_t colour;
    } colours[] = {
        {"<diffuse><color>1 0.5 0 1</color></diffuse>", 0xFF007FFFu},
        {"<diffuse><texture texture='x'/></diffuse>", 0xFF000000u},
        {"<diffuse><color>0.2 0.4</color></diffuse>", 0x00006633u},  // missing values are 0
        {"<diffuse><color>2 -1 0 1</color></diffuse>", 0xFF0000FFu}, // held within a byte
    };
    for (const auto& c : colours) {
        CXmlDocument document;
        EXPECT_EQ(ReadColorChild(Parsed(document, c.document)), c.colour) << c.document;
    }
    CXmlDocument shininess;
    EXPECT_FLOAT_EQ(ReadFloatChild(Parsed(shininess, "<shininess><float>0.25</float></shininess>")), 0.25f);

    CXmlDocument twelve;
    float matrix[16];
    ParseMatrixText(Parsed(twelve, "<m>\n 1 2 3 4 5 6 7 8 9 10 11 12</m>"), matrix);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(matrix[i], i < 12 ? float(i + 1) : 0.0f) << i;
}

TEST(ColladaValues, ArraysColoursAndMatricesAsWritten)
{
    ExpectArrays();
    ExpectColoursAndMatrices();
}

TEST(ColladaValues, TheSameUnderACommaLocale)
{
    // The name is copied into a string because later setlocale calls may overwrite the text the
    // pointer refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* comma = nullptr;
    // Locale names differ between systems, so several are tried, and one counts only if its
    // decimal point really is a comma.
    for (const char* name : {"German_Germany.1252", "de-DE", "German"})
        if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
            comma = name;
            break;
        }
    ASSERT_NE(comma, nullptr) << "no locale with a decimal comma";
    // A reader that followed the locale would stop at the point in "2.5" and return 2, which the
    // table would catch.
    ExpectArrays();
    ExpectColoursAndMatrices();
    // The locale belongs to the whole process, so it is put back for later tests. The helpers use
    // only EXPECT checks, so a mismatch in them does not end the test before this line.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(ColladaValues, AnArrayIsReadOnceAndLeftWithoutItsRecordAfterwards)
{
    // Declared outside the inner block so that the elements outlive the store, whose destructor
    // writes to them.
    CXmlDocument document;
    CXmlElement& source = Parsed(document, "<source><float_array count='9'>1 2</float_array>"
                                           "<Name_array>a b</Name_array><int_array>4</int_array></source>");
    CXmlElement* floats = source.FindElement("float_array");
    {
        CColladaValueStore store;
        store.ParseSource(source);
        const CColladaValues& first = store.ParseFloatArray(*floats);
        // Equal addresses show that the second call returned the held record rather than reading
        // the text again.
        EXPECT_EQ(&store.ParseFloatArray(*floats), &first);
        // Two values are expected although the count attribute says 9: the text alone decides the
        // length.
        EXPECT_EQ(first.floats, (std::vector<float>{1, 2}));
        EXPECT_EQ(store.ParseNameArray(*source.FindElement("name_array")).names, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(store.ParseIntArray(*source.FindElement("int_array")).integers, (std::vector<std::int32_t>{4}));
    }
    // The store is gone by now, and a slot that still held a value would be a dangling pointer.
    EXPECT_EQ(floats->GetUserData(), 0u);
}

} // namespace
