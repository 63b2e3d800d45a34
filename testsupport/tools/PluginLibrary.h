// A tool plug-in as the host gets it: loaded once for the whole test program
// from "Plugins" beside it, its exports looked up by name.
#pragma once

#include "CreateFromDll.h"
#include "VisualPlugin.h"
#include "com/ComPtr.h"

#include <gtest/gtest.h>

#include <string>

namespace kinovane::testing {

using CreateToolsProc = LONG(STDAPICALLTYPE*)(IVisualPlugin**, ULONG*);
using CreateByNameProc = HRESULT(STDAPICALLTYPE*)(const char*, IVisualPlugin**);
using GetClassObjectProc = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using SimpleProc = HRESULT(STDAPICALLTYPE*)();

struct CPluginLibrary {
    explicit CPluginLibrary(const wchar_t* file) : module(LoadLibraryW((ProgramFolder() + L"Plugins\\" + file).c_str()))
    {
    }
    template <class Proc>
    Proc Find(const char* name) const
    {
        return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    // A tool made by its identifier text.
    ComPtr<IVisualPlugin> ByName(const char* text) const
    {
        ComPtr<IVisualPlugin> tool;
        EXPECT_EQ(Find<CreateByNameProc>("CreateVisualPluginByName")(text, tool.put()), S_OK) << text;
        return tool;
    }
    HMODULE module;
};

// The object's interface, expected to be there.
template <class I>
ComPtr<I> InterfaceOf(IUnknown* object)
{
    ComPtr<I> result;
    EXPECT_EQ(object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(result.put())), S_OK);
    return result;
}

} // namespace kinovane::testing
