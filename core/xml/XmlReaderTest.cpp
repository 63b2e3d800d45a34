/*
 * Feeds short XML texts to CXmlDocument and checks the result code and the tree it leaves, in
 * three modes: strict, lenient (Parse with strict false) and tolerant (ParseTolerant). Most tests
 * walk a table or list of inputs. Each input gets a document of its own, because a parse adds to
 * what the document already holds, as the test on appending shows. Expected values are exact down
 * to single spaces, so they also record where the reader keeps or drops whitespace.
 */
#include "EveryPrefix.h"
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {
using Tags = std::vector<std::string>;

struct ResultCase {
    const char* what;
    // Zero-terminated and without a length, so a text with a NUL byte inside cannot stand in this
    // table; the test on bytes above ASCII builds a sized string for that.
    const char* text;
    int expected;
};

// A text that merely stops short, such as "<a x=", expects xmlUnexpectedEnd, while a byte that
// cannot stand where it is, such as the b in "</b>" closing <a>, expects xmlSyntaxError.
const ResultCase kStrictResults[] = {
    {"self-closing root", "<a/>", xmlOk},
    {"empty body", "<a></a>", xmlOk},
    {"declaration and comment first", "<?xml version=\"1.0\"?>\r\n<!-- note -- -> -->\n<a/>", xmlOk},
    {"bytes after the root are never read", "<a/> junk <", xmlOk},
    {"empty input", "", xmlUnexpectedEnd},
    {"whitespace only", " \t\r\n ", xmlUnexpectedEnd},
    {"only a comment", "<!-- c -->", xmlUnexpectedEnd},
    {"stray byte before the root", "x<a/>", xmlSyntaxError},
    {"closing tag of another name", "<a></b>", xmlSyntaxError},
    {"closing tag in other letter case", "<a></A>", xmlSyntaxError},
    {"empty tag and closing names", "< ></ >", xmlSyntaxError},
    {"slash not followed by >", "<a/ >", xmlSyntaxError},
    {"closing tag ended by />", "<a></b/>", xmlSyntaxError},
    {"/> after the content", "<a><b/>/>", xmlSyntaxError},
    {"space after =", "<a x= '1'/>", xmlSyntaxError},
    {"spaces on both sides of =", "<a x = '1'/>", xmlSyntaxError},
    {"unquoted value", "<a x=1/>", xmlSyntaxError},
    // Only the five named entities: character references are not read.
    {"numeric character reference", "<a x='&#60;'/>", xmlSyntaxError},
    {"numeric character reference in a name", "<a&#32;b/>", xmlSyntaxError},
    {"unknown entity", "<a x='&nbsp;'/>", xmlSyntaxError},
    {"entity names are case-sensitive", "<a x='&LT;'/>", xmlSyntaxError},
    {"empty entity", "<a x='&;'/>", xmlSyntaxError},
    {"entity without ; within 9 bytes", "<a x='&abcdefghijk;'/>", xmlSyntaxError},
    {"declaration that is not a comment", "<!DOCTYPE a><a/>", xmlSyntaxError},
    {"ends after <", "<", xmlUnexpectedEnd},
    {"ends in the tag", "<a", xmlUnexpectedEnd},
    {"ends after /", "<a/", xmlUnexpectedEnd},
    {"ends in an attribute name", "<a x", xmlUnexpectedEnd},
    {"ends after =", "<a x=", xmlUnexpectedEnd},
    {"ends in a value", "<a x='1", xmlUnexpectedEnd},
    {"ends in an entity", "<a x='&am", xmlUnexpectedEnd},
    {"ends in text", "<a>text", xmlUnexpectedEnd},
    {"ends in a child", "<a><b>", xmlUnexpectedEnd},
    {"ends in a closing tag", "<a></a", xmlUnexpectedEnd},
    {"ends in a comment", "<!-- never closed --", xmlUnexpectedEnd},
    {"ends in a comment's opening", "<!-", xmlUnexpectedEnd},
    {"ends in a processing instruction", "<?xml ?", xmlUnexpectedEnd},
    // Text is only read right after the start tag; later bytes are taken for an attribute.
    {"text after a child", "<a><b/>text</a>", xmlUnexpectedEnd},
};

TEST(XmlReader, StrictResults)
{
    // EXPECT lets the remaining rows run after a mismatch, and the description and text in the
    // message tell which row failed.
    for (const ResultCase& c : kStrictResults) {
        CXmlDocument document;
        EXPECT_EQ(ParseText(document, c.text), c.expected) << c.what << ": " << c.text;
    }
}

// Where the strict mode refuses an unknown entity, the lenient one puts the last byte it read in
// its place. For "&abcdefghiZ" it gives up after the nine bytes a to i, so the i stands in, and Z
// follows as an ordinary byte: "iZ".
TEST(XmlReader, LenientModeSkipsStrayBytesAndStandsInForUnknownEntities)
{
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {"stray<a v='x'/>", "x"},       {"<a v='x&nbsp;y'/>", "x;y"}, // the last byte read, the ';'
        {"<a v='&abcdefghiZ'/>", "iZ"},                               // nine bytes without ';'
        {"<a v='&#60;'/>", ";"},                                      // no character references: the ';' stands in
        {"<a v='&amp;'/>", "&"},
    };
    // ASSERT ends the whole test at the first text that does not parse, since its attribute value
    // would mean nothing.
    for (const Case& c : cases) {
        CXmlDocument document;
        ASSERT_EQ(ParseText(document, c.text, false), xmlOk) << c.text;
        EXPECT_EQ(document.GetAttribute("v"), c.value) << c.text;
    }
}

// UTF-16 text of an ASCII string, with or without its byte-order mark.
std::string Utf16(std::string_view ascii, bool bigEndian, bool mark)
{
    std::string bytes;
    // The mark is U+FEFF in the chosen byte order. Neither literal holds a zero byte, so appending
    // them as C strings adds both bytes.
    if (mark)
        bytes += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        // An ASCII character fills only the low byte of its unit, so the other byte is zero: '<'
        // becomes 3C 00 in little-endian order and 00 3C in big-endian order.
        bytes.push_back(bigEndian ? '\0' : c);
        bytes.push_back(bigEndian ? c : '\0');
    }
    return bytes;
}

// What files of other programs hold: the tolerant mode reads each, and the
// strict mode of the program's own files keeps refusing it.
TEST(XmlReader, TolerantModeReadsWhatTheStrictModeRefuses)
{
    struct Case {
        const char* what;
        // A std::string because UTF-16 text is full of zero bytes, at which a C string would end.
        std::string bytes;
        const char* text;  // the root's text as the tolerant mode reads it
        const char* value; // its attribute v
    };
    // The document type holds '>' inside a quoted value and again inside its brackets, and neither
    // may end the declaration. In the last two-part texts the space after the first run survives:
    // "1 2", " 3" and "4\n" join to "1 2 34\n", so leading whitespace is dropped only at the start
    // of the element's text.
    const Case cases[] = {
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF<a v='1'>x</a>", "x", "1"},
        {"UTF-16 LE with its mark", Utf16("<?xml version='1.0' encoding='UTF-16'?><a v='1'>x y</a>", false, true),
         "x y", "1"},
        {"UTF-16 BE with its mark", Utf16("<a v='2'>z</a>", true, true), "z", "2"},
        {"UTF-16 LE without a mark", Utf16("<a v='3'>w</a>", false, false), "w", "3"},
        {"document type with an internal subset",
         "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e 'x>y'>]>\n<a v='1'>t</a>", "t", "1"},
        {"CDATA section", "<a v='1'>1 <![CDATA[<b> & ]]> 2</a>", "1 <b> &  2", "1"},
        {"decimal character reference", "<a v='&#233;'>&#233;</a>", "\xC3\xA9", "\xC3\xA9"},
        {"hexadecimal character reference", "<a v='&#xFC;'>&#xfc;&#x1F600;</a>", "\xC3\xBC\xF0\x9F\x98\x80",
         "\xC3\xBC"},
        {"text after a child", "<a v='1'>1 2<b/> 3<!-- c -->4\n</a>", "1 2 34\n", "1"},
    };
    for (const Case& c : cases) {
        CXmlDocument tolerant;
        ASSERT_EQ(tolerant.ParseTolerant(c.bytes.data(), c.bytes.size()), xmlOk) << c.what;
        EXPECT_EQ(tolerant.GetTag(), "a") << c.what;
        EXPECT_EQ(tolerant.GetText(), c.text) << c.what;
        EXPECT_EQ(tolerant.GetAttribute("v"), c.value) << c.what;
        // A second document, since parsing into the first would append to the tree just checked.
        CXmlDocument strict;
        // Only the refusal is checked, not its code, because the codes differ by construct: in the
        // strict table a document type gives xmlSyntaxError and text after a child
        // xmlUnexpectedEnd.
        EXPECT_NE(strict.Parse(c.bytes.data(), c.bytes.size(), true), xmlOk) << c.what;
    }
}

// The strict mode keeps text as written; the tolerant one decodes it.
TEST(XmlReader, OnlyTheTolerantModeDecodesEntitiesInText)
{
    // The five references take 25 bytes; the tolerant mode turns them into five characters and the
    // strict mode keeps all 25.
    const std::string text = "<a>&quot;&amp;&lt;&gt;&apos;</a>";
    CXmlDocument tolerant, strict;
    ASSERT_EQ(tolerant.ParseTolerant(text.data(), text.size()), xmlOk);
    ASSERT_EQ(strict.Parse(text.data(), text.size(), true), xmlOk);
    EXPECT_EQ(tolerant.GetText(), "\"&<>'");
    EXPECT_EQ(strict.GetText(), "&quot;&amp;&lt;&gt;&apos;");
}

// Tolerance widens what may be read, not what counts as complete. A CDATA section ends only at
// "]]>", so in the first case "]]</a>" is still its content, and the <a/> after the open bracket
// still belongs to the document type. The cut UTF-16 text converts without trouble and then fails
// because its root is never closed.
TEST(XmlReader, TolerantModeStillRefusesBrokenDocuments)
{
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"unterminated CDATA", "<a><![CDATA[x]]</a>"}, {"unterminated document type", "<!DOCTYPE a [ <a/>"},
        {"mismatched closing tag", "<a>x<b/>y</c>"},   {"UTF-16 cut inside the root", Utf16("<a><b/>", false, true)},
        {"nothing but a mark", "\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) {
        CXmlDocument document;
        EXPECT_NE(document.ParseTolerant(c.bytes.data(), c.bytes.size()), xmlOk) << c.what;
    }
}

// The third spelling also shows that whitespace may stand before the '>' of both the start tag and
// the closing tag.
TEST(XmlReader, EmptyElementAndEmptyBodyParseAlike)
{
    for (const char* text : {"<item/>", "<item></item>", "<item\t></item >"}) {
        CXmlDocument document;
        ASSERT_EQ(ParseText(document, text), xmlOk) << text;
        EXPECT_EQ(document.GetTag(), "item");
        EXPECT_EQ(document.GetAttributeCount(), 0u);
        EXPECT_EQ(document.GetText(), "");
        EXPECT_EQ(document.GetFirstChild(), nullptr);
    }
}

TEST(XmlReader, AttributesKeepDocumentOrderAndEitherQuote)
{
    CXmlDocument document;
    // A value ends only at the kind of quote that opened it, so the other kind may appear inside.
    // The line feed before "third" separates attributes just as a space does.
    ASSERT_EQ(ParseText(document, "<a first=\"it's\" second='say \"hi\"'\n third=\"\" name='n'/>"), xmlOk);
    ASSERT_EQ(document.GetAttributeCount(), 4u);
    const char* names[] = {"first", "second", "third", "name"};
    const char* values[] = {"it's", "say \"hi\"", "", "n"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(document.GetAttributeAt(i)->name, names[i]);
        EXPECT_EQ(document.GetAttributeAt(i)->value, values[i]);
    }
    // Finds the attribute called "name" wherever it stands, here in fourth place.
    EXPECT_EQ(document.GetNameAttribute(), "n");
}

// In "a&amp;amp;b" the reader turns "&amp;" into '&' and goes on after the ';', so the following
// "amp;" is plain text and the value is "a&amp;b".
TEST(XmlReader, AttributeValuesDecodeTheFiveEntities)
{
    CXmlDocument document;
    ASSERT_EQ(ParseText(document, "<a v=\"&lt;&amp;&gt;&quot;&apos;\" w='a&amp;amp;b'/>"), xmlOk);
    EXPECT_EQ(document.GetAttribute("v"), "<&>\"'");
    EXPECT_EQ(document.GetAttribute("w"), "a&amp;b") << "decoded once only";
}

// The name runs up to the '=', so it is stored as "x" plus a space, and a lookup of the bare "x"
// misses it.
TEST(XmlReader, WhitespaceBeforeTheEqualsSignBelongsToTheName)
{
    CXmlDocument document;
    ASSERT_EQ(ParseText(document, "<a x ='1'/>"), xmlOk);
    EXPECT_EQ(document.FindAttribute("x"), nullptr);
    EXPECT_EQ(document.GetAttribute("x "), "1");
}

TEST(XmlReader, TextLosesLeadingAndKeepsTrailingSpaceWithoutDecoding)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Whitespace alone leaves an empty text, because all of it counts as leading, and text stops
    // at the '<' of a child.
    const Case cases[] = {
        {"<a>  two  </a>", "two  "},
        {"<a>\r\n\t line one\nline two\n</a>", "line one\nline two\n"},
        {"<a>&amp; &lt;</a>", "&amp; &lt;"},
        {"<a>   </a>", ""},
        {"<a>x<b/></a>", "x"},
    };
    for (const Case& c : cases) {
        CXmlDocument document;
        ASSERT_EQ(ParseText(document, c.text), xmlOk) << c.text;
        EXPECT_EQ(document.GetText(), c.expected) << c.text;
    }
}

TEST(XmlReader, CommentsAndProcessingInstructionsInContentLeaveNoElement)
{
    CXmlDocument document;
    // "<!---->" is the shortest comment, its end following its opening at once. The sibling link
    // from c must lead straight to b although an instruction and a comment lie between them.
    ASSERT_EQ(ParseText(document, "<a><!-- one --><b/><?pi data?><!----><c></c></a>"), xmlOk);
    EXPECT_EQ(ChildTags(document), (Tags{"b", "c"}));
    const CXmlElement* c = document.GetLastChild();
    EXPECT_EQ(c->GetPreviousSibling(), document.GetFirstChild());
}

TEST(XmlReader, NestedElementsFormTheTree)
{
    CXmlDocument document;
    ASSERT_EQ(ParseText(document, "<root><a><a1/><a2 k='v'>t</a2></a><b/></root>"), xmlOk);
    // The document is itself the root element, so it carries the root's tag and its children are
    // those of <root>.
    EXPECT_EQ(document.GetTag(), "root");
    EXPECT_EQ(ChildTags(document), (Tags{"a", "b"}));
    const CXmlElement* a = document.GetFirstChild();
    EXPECT_EQ(ChildTags(*a), (Tags{"a1", "a2"}));
    const CXmlElement* a2 = a->GetLastChild();
    EXPECT_EQ(a2->GetParent(), a);
    EXPECT_EQ(a2->GetDocument(), &document);
    EXPECT_EQ(a2->GetAttribute("k"), "v");
    EXPECT_EQ(a2->GetText(), "t");
    EXPECT_EQ(a2->GetUserData(), 0u);
}

// Nothing is rolled back on failure. The element b is already linked to its parent when the input
// ends inside its second attribute, so callers must go by the result and not by whether a tree
// exists.
TEST(XmlReader, FailedParseKeepsWhatItRead)
{
    CXmlDocument document;
    ASSERT_EQ(ParseText(document, "<r><a/><b x='1' y='2"), xmlUnexpectedEnd);
    EXPECT_EQ(ChildTags(document), (Tags{"a", "b"}));
    EXPECT_EQ(document.GetLastChild()->GetAttribute("x"), "1");
}

// The text must end with the root's '>'. With a line feed after it, the cut before that line feed
// would hold a complete root and be accepted, since bytes after the root are never read.
TEST(XmlReader, EveryCutOfADocumentEndsUnexpectedly)
{
    // Every construct the reader knows, the root closing at the last byte.
    const std::string text = "<?xml version='1.0'?>\r\n<!-- a note -->\n"
                             "<schema name='s' rule=\"a &amp; b &lt; &quot;c&quot;\">\n"
                             "  <class name='Bone' id='43'>\n"
                             "    <!-- inside --><?pi data?>\n"
                             "    <property name='x' type=\"float\"/>\n"
                             "    <help>some text</help>\n"
                             "  </class>\n"
                             "  <empty></empty>\n"
                             "</schema>";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (bool strict : {true, false}) {
        kinovane::ExpectEveryPrefixRefused(std::span(bytes, text.size()), [strict](std::span<const std::uint8_t> cut) {
            CXmlDocument document;
            const int result = document.Parse(reinterpret_cast<const char*>(cut.data()), cut.size(), strict);
            // Acceptance is reported to the helper through the return value; this check pins the
            // reason for a refusal. A cut document must never answer xmlSyntaxError, in either
            // mode.
            EXPECT_TRUE(result == xmlOk || result == xmlUnexpectedEnd) << result << " after " << cut.size() << " bytes";
            return result == xmlOk;
        });
    }
}

// The root counts as the first level, so 512 nested elements pass and the 513th start tag is
// refused. The 200000 levels show that the descent stops at the limit instead of following the
// input down the stack.
TEST(XmlReader, NestingIsBoundedByTheDepthLimit)
{
    struct Case {
        int levels;
        int expected;
    };
    const Case cases[] = {
        {kXmlMaxDepth, xmlOk},
        {kXmlMaxDepth + 1, xmlTooDeep},
        {200000, xmlTooDeep},
    };
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < c.levels; ++i)
            text += "<e>";
        for (int i = 0; i < c.levels; ++i)
            text += "</e>";
        CXmlDocument document;
        EXPECT_EQ(ParseText(document, text), c.expected) << c.levels << " levels";
    }
}

// A comment opens with '<' just as a child would, but it must not count as a level: inside the
// 512th element a child is refused and a comment is not.
TEST(XmlReader, CommentsAtTheDepthLimitAreStillAccepted)
{
    std::string text;
    for (int i = 0; i < kXmlMaxDepth; ++i)
        text += "<e>";
    text += "<!-- deepest -->";
    for (int i = 0; i < kXmlMaxDepth; ++i)
        text += "</e>";
    CXmlDocument document;
    EXPECT_EQ(ParseText(document, text), xmlOk);
}

TEST(XmlReader, ManyElementsAndAttributesOutgrowOneBlock)
{
    std::string text = "<root";
    for (int i = 0; i < 600; ++i)
        text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    // Each name and value carries its running number, so a lost, doubled or swapped record shows
    // at its index.
    text += ">";
    for (int i = 0; i < 1000; ++i)
        text += "<c" + std::to_string(i) + " v='" + std::to_string(i) + "'/>";
    text += "</root>";

    CXmlDocument document;
    ASSERT_EQ(ParseText(document, text), xmlOk);
    ASSERT_EQ(document.GetAttributeCount(), 600u);
    EXPECT_EQ(document.GetAttributeAt(599)->value, "599");
    // Checked before the walk, because the loop below would pass without comparing anything if the
    // chain of siblings were empty.
    ASSERT_EQ(document.GetChildCount(), 1000u);
    int i = 0;
    for (const CXmlElement* child = document.GetFirstChild(); child; child = child->GetNextSibling(), ++i) {
        ASSERT_EQ(child->GetTag(), "c" + std::to_string(i));
        ASSERT_EQ(child->GetAttribute("v"), std::to_string(i));
    }
}

TEST(XmlReader, BytesAboveAsciiAndNulPassThroughUnchanged)
{
    // A hexadecimal escape takes in every hex digit that follows, so the letters after these
    // escapes must not be a to f; 'g' and 't' end them. In the value, "\0x" is a NUL byte followed
    // by the letter x.
    const char raw[] = "<t\xE4g v='\xFC\0x'>\xE9t\xE9</t\xE4g>";
    // The size is given because a string built from the pointer alone would end at the inner NUL;
    // the 1 taken off is the literal's own terminator.
    const std::string text(raw, sizeof raw - 1);
    CXmlDocument document;
    ASSERT_EQ(ParseText(document, text), xmlOk);
    EXPECT_EQ(document.GetTag(), "t\xE4g");
    EXPECT_EQ(document.GetAttribute("v"), std::string("\xFC\0x", 3));
    EXPECT_EQ(document.GetText(), "\xE9t\xE9");
}

// A second parse extends the tag and text, and adds its attributes and children after the first
// ones. Its </schema> is accepted although the tag has grown to "schemaschema", so the closing
// name is compared with the name read in the same text.
TEST(XmlReader, ParsingAppendsToADocumentThatHoldsATree)
{
    CXmlDocument document;
    ASSERT_EQ(ParseText(document, "<schema name='first'>one<A/></schema>"), xmlOk);
    ASSERT_EQ(ParseText(document, "<?xml version='1.0'?><schema guid='g'>two<B/><C/></schema>"), xmlOk);

    EXPECT_EQ(document.GetTag(), "schemaschema");
    EXPECT_EQ(document.GetText(), "onetwo");
    ASSERT_EQ(document.GetAttributeCount(), 2u);
    EXPECT_EQ(document.GetAttribute("name"), "first");
    EXPECT_EQ(document.GetAttribute("guid"), "g");
    EXPECT_EQ(ChildTags(document), (Tags{"A", "B", "C"}));
    EXPECT_EQ(ParseText(document, "<other></schema>"), xmlSyntaxError)
        << "the closing tag must still match the root of its own text";
}
} // namespace
