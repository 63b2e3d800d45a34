/*
 * Checks the splitting of delimited text and the wrapper names joined from its pieces, each with a
 * table of cases run in a loop.
 */
#include "TextPieces.h"
#include "UserInterfaceBuilder.h"

#include <gtest/gtest.h>

using namespace kinovane::pluginhost;

namespace {

TEST(TextPieces, SplitsAtTheDelimiterSkippingLeadingBlanks)
{
    struct Case {
        const wchar_t* text;
        bool dropUnterminated;
        std::vector<std::wstring> pieces;
    };
    // With `dropUnterminated`, `a;b` loses its `b` because no delimiter closes it.
    const Case cases[] = {
        {L"  a;;b", false, {L"a", L"", L"b"}},
        {L"a;b", true, {L"a"}},
        {L"   \t\r\n ", false, {}},
        {L"", false, {}},
        {L".bmp; .dib;", false, {L".bmp", L".dib"}},
        {L".bmp; .dib", false, {L".bmp", L".dib"}},
        {L"a ;b", false, {L"a ", L"b"}},
        {L"a;\0b", false, {L"a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitWideText(c.text, L';', c.dropUnterminated), c.pieces) << c.text;
}

TEST(TextPieces, WrapperNamesJoinTheNonEmptyPiecesWithDotsAsUnderscores)
{
    struct Case {
        const char* extensions;
        const wchar_t* name; // null: no piece at all
    };
    // `;;` has two empty pieces, which add nothing to the prefix, while a text without pieces
    // gives no name at all.
    const Case cases[] = {
        {".md2", L"Import_md2"},
        {".bmp;.dib", L"Import_bmp_dib"},
        {".bmp; .dib;", L"Import_bmp_dib"},
        {";;", L"Import"},
        {"", nullptr},
        {"  ", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::wstring> name = FormatWrapperName(L"Import", c.extensions);
        // An assertion rather than an expectation, so that a missing name ends the test before it
        // is dereferenced.
        ASSERT_EQ(name.has_value(), c.name != nullptr) << c.extensions;
        if (c.name)
            EXPECT_EQ(*name, c.name);
    }
}

} // namespace
