/*
 * Starts a fresh class root with its log lines sent to the console and prints the schema XML it
 * produces; gtest skips it unless disabled tests are requested.
 */
#include "TestTree.h"
#include "ProgramServices.h"
#include <cstdio>
namespace kinovane::testing {
namespace {
TEST(DISABLED_Debug, Log)
{
    SetLogWriter([](const wchar_t* line) { wprintf(L"LOG: %ls\n", line); });
    auto* rootRecord = new CUserClassRoot();
    ComPtr<IUserClassRoot> root;
    root.Attach(static_cast<IUserClassRoot*>(rootRecord));
    rootRecord->InitRoot(nullptr, L"Root");
    EXPECT_EQ(root->Startup(), S_OK);
    BSTR xml = nullptr;
    EXPECT_EQ(root->GetSchemaXML(&xml), S_OK);
    if (xml) wprintf(L"%ls\n", xml);
    SysFreeString(xml);
    root->Shutdown();
    SetLogWriter(nullptr);
}
}
}
