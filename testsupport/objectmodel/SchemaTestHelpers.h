// Small readers of trees for the tests of schema XML.
#pragma once

#include "TestTree.h"

#include <string>

namespace kinovane::testing {

// Reads single facts out of an object tree and returns them as plain values that a test can
// compare in one expression. At, LongOf, TextOf and SchemaText note a failure without stopping the
// test when a call does not give S_OK; FlagsOf ignores the result. StartRootOf builds the root
// such a test reads from: it initialises it, sets the guid mode and then starts it.
inline ComPtr<IUserObject> At(IUserObject* from, const wchar_t* path)
{
    ComPtr<IUserObject> found;
    EXPECT_EQ(from->GetObjectByPath(path, found.put()), S_OK) << path;
    return found;
}

// Records no test failure, so a test can state that a path is absent, where At would report an
// error.
inline bool Exists(IUserObject* from, const wchar_t* path)
{
    ComPtr<IUserObject> found;
    return SUCCEEDED(from->GetObjectByPath(path, found.put()));
}

inline LONG LongOf(IUserObject* object, const wchar_t* name)
{
    LONG value = 0;
    EXPECT_EQ(object->GetValueLongByName(name, &value), S_OK) << name;
    return value;
}

inline std::wstring TextOf(IUserObject* object, const wchar_t* name)
{
    BSTR text = nullptr;
    EXPECT_EQ(object->GetValueStringByName(name, &text), S_OK) << name;
    // A null BSTR counts as empty text in COM, and a wstring must not be built from a null
    // pointer.
    std::wstring result = text ? text : L"";
    SysFreeString(text);
    return result;
}

inline DWORD FlagsOf(IUserObject* object)
{
    DWORD flags = 0;
    object->GetFlags(0xFFFFFFFF, &flags);
    return flags;
}

inline std::wstring SchemaText(IUserClassRoot* root)
{
    BSTR xml = nullptr;
    EXPECT_EQ(root->GetSchemaXML(&xml), S_OK);
    std::wstring text = xml ? xml : L"";
    SysFreeString(xml);
    return text;
}

// A root of the given kind, started with a host (may be null).
template <typename Root>
ComPtr<IUserClassRoot> StartRootOf(Root*& record, IUnknown* host = nullptr, bool guidMode = false)
{
    record = new Root();
    ComPtr<IUserClassRoot> root;
    root.Attach(static_cast<IUserClassRoot*>(record));
    EXPECT_EQ(record->InitRoot(host, L"Root"), S_OK);
    record->SetGuidMode(guidMode);
    EXPECT_EQ(root->Startup(), S_OK);
    return root;
}

} // namespace kinovane::testing
