// Splitting class strings into the library and the class part.
#include "ClassString.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

// The rows cover a plain local string, a prefix in capitals, a library part with a slash of its
// own, a missing slash, and class strings without a prefix. The capitals row also shows that the
// library keeps its spelling.
TEST(ClassString, SplitsLocalStringsAtTheLastSlash)
{
    struct Case {
        const wchar_t* text;
        HRESULT result;
        bool local;
        const wchar_t* library;
        const wchar_t* classPart;
    };
    const Case cases[] = {
        {L"local@lustranoui.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}", S_OK, true, L"lustranoui.dll",
         L"{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}"},
        {L"LOCAL@LustranoUI.dll/Some.ProgId", S_OK, true, L"LustranoUI.dll", L"Some.ProgId"},
        {L"local@sub/dir.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}", S_OK, true, L"sub/dir.dll",
         L"{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}"},
        {L"local@nothing.dll", E_FAIL, false, L"", L""},
        {L"{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}", S_OK, false, L"", L"{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}"},
        {L"Plain.ProgId", S_OK, false, L"", L"Plain.ProgId"},
    };
    for (const Case& row : cases) {
        // Made anew for every row, so nothing from the row before can satisfy the checks.
        ClassString parts;
        EXPECT_EQ(SplitClassString(row.text, parts), row.result) << row.text;
        EXPECT_EQ(parts.local, row.local) << row.text;
        EXPECT_EQ(parts.library, row.library) << row.text;
        EXPECT_EQ(parts.classPart, row.classPart) << row.text;
    }
}

TEST(ClassString, RefusesMissingAndOverlongStrings)
{
    ClassString parts;
    EXPECT_EQ(SplitClassString(nullptr, parts), E_INVALIDARG);
    // Tests both sides of the limit: 1,023 characters pass and 1,024 are refused.
    std::wstring longest(kMaxClassString, L'x');
    EXPECT_EQ(SplitClassString(longest.c_str(), parts), S_OK);
    longest += L'x';
    EXPECT_EQ(SplitClassString(longest.c_str(), parts), E_INVALIDARG);
}

TEST(ClassString, ResolvesClassIdsAndReportsBadOnes)
{
    CLSID clsid{};
    // The braces form is parsed as text, so this class need not be registered.
    EXPECT_EQ(ClassIdOf(L"{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}", clsid), S_OK);
    EXPECT_EQ(clsid.Data1, 0x6BC4F97Bu);
    EXPECT_TRUE(FAILED(ClassIdOf(L"{not a clsid}", clsid)));
    // Without a brace the text goes to the ProgID look-up, so this test relies on the name not
    // being registered.
    EXPECT_TRUE(FAILED(ClassIdOf(L"No.Such.ProgId.Anywhere", clsid)));
}

} // namespace
} // namespace kinovane
