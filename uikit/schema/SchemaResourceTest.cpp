/*
 * Checks resource reading against the test program's own resources, and the wrap of the command
 * counter.
 */
#include "SchemaResource.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

TEST(SchemaResource, ReadsTheProgramsManifestResourcesAsText)
{
    std::wstring text;
    // A null module means the running program, so resource 910 must be linked into this test.
    ASSERT_TRUE(ReadSchemaResourceText(nullptr, 910, text));
    EXPECT_EQ(text, L"<schema name=\"t\">\u00e9</schema>\n");
    // The string still holds the text of 910, which shows that a failed read empties it.
    EXPECT_FALSE(ReadSchemaResourceText(nullptr, 911, text));
    EXPECT_TRUE(text.empty());
}

TEST(SchemaResource, AMissingResourceFailsWithoutTouchingTheRoot)
{
    EXPECT_EQ(LoadSchemaResource(911, nullptr), E_FAIL);
}

TEST(SchemaResource, CommandIdentifiersWrapWithinTheirRange)
{
    unsigned counter = 59998;
    EXPECT_EQ(NextCommandId(counter), 59999u);
    EXPECT_EQ(NextCommandId(counter), 50000u);
    EXPECT_EQ(NextCommandId(counter), 50001u);
    counter = 49000;
    EXPECT_EQ(NextCommandId(counter), 49001u); // the owner's starting value is kept until the end
}

} // namespace
} // namespace kinovane
