// The host of the plug-in host's tests: user-interface roots made and shut
// down as the frame does, the host's listener records, a hidden window, the
// format objects handed in and resolved through the loader, root events and
// log lines recorded. A program folder of the test's own with a "Plugins"
// folder that the test fills from the test plug-ins.
#pragma once

#include "EditCharacter2.h"
#include "FormatObjectTable.h"
#include "HostListeners.h"
#include "LogCapture.h"
#include "PluginLoader.h"
#include "RootEventHost.h"
#include "TestHost.h"
#include "UserInterfaceBuilder.h"
#include "classes/RootKinds.h"
#include "com/ComIdentity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kinovane::testing {

class CPluginTestHost final : public CTestHostOf<IEditCharacter2> {
public:
    CPluginTestHost()
    {
        window = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }

    pluginhost::CPluginLoader* loader = nullptr;
    std::vector<DWORD> rootEvents;
    std::vector<std::wstring> logLines;
    ComPtr<IUserClassRoot> userInterface;
    LONG vertexWeights = 4;
    // The host's character import filters, parts separated by nulls as the frame hands them out.
    std::wstring importFilters;

    STDMETHODIMP CreateUserInterface(LPCWSTR name, LPCWSTR, LPCWSTR, IUserClassRoot** ppRoot) noexcept override
    {
        *ppRoot = nullptr;
        auto* record = new (std::nothrow) CUserInterfaceRoot();
        if (!record)
            return E_OUTOFMEMORY;
        ComPtr<IUserClassRoot> root;
        root.Attach(static_cast<IUserClassRoot*>(record));
        record->InitRoot(static_cast<IEditCharacter2*>(this), name);
        if (HRESULT hr = root->Startup(); FAILED(hr)) {
            root->Shutdown();
            return hr;
        }
        *ppRoot = root.Detach();
        return S_OK;
    }
    STDMETHODIMP DestroyRoot(IUserClassRoot* root) noexcept override
    {
        ComPtr<IUserObject> top;
        root->QueryInterface(IID_PPV_ARGS(top.put()));
        listeners.Disconnect(top.Get());
        return root->Shutdown();
    }
    STDMETHODIMP GetUserInterface(IUserObject** ppUI) noexcept override
    {
        *ppUI = nullptr;
        return userInterface ? userInterface->QueryInterface(IID_PPV_ARGS(ppUI)) : E_FAIL;
    }
    STDMETHODIMP Listen(eEventSourceType source, IKinovaneEvents* listener, ULONG events, ULONG filter,
                        eListenerType type, LPCWSTR sourcePath, LPCWSTR filterPath, ULONG* cookie) noexcept override
    {
        std::vector<IUserObject*> roots;
        ComPtr<IUserObject> top;
        if (userInterface && source != esActiveChar)
            userInterface->QueryInterface(IID_PPV_ARGS(top.put()));
        roots.push_back(top.Get());
        return listeners.Add(source, listener, events, filter, type, sourcePath, filterPath, roots, cookie);
    }
    STDMETHODIMP StopListening(ULONG cookie) noexcept override { return listeners.Remove(cookie); }
    STDMETHODIMP LogText(LPCWSTR text) noexcept override
    {
        logLines.emplace_back(text ? text : L"");
        return S_OK;
    }
    STDMETHODIMP GetNumVertexWeights(LONG* weights) noexcept override
    {
        *weights = vertexWeights;
        return S_OK;
    }
    STDMETHODIMP SetNumVertexWeights(LONG weights) noexcept override
    {
        vertexWeights = weights;
        return S_OK;
    }
    STDMETHODIMP GetImportFilterList(BSTR* list) noexcept override
    {
        *list = SysAllocStringLen(importFilters.data(), UINT(importFilters.size()));
        return *list ? S_OK : E_OUTOFMEMORY;
    }
    // The test's character, when it gives one, and its skeleton.
    ComPtr<ICharacter> character;
    STDMETHODIMP GetCharacter(ICharacter** out) noexcept override
    {
        *out = ComPtr<ICharacter>(character).Detach();
        return *out ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetSkeleton(ISkeleton** out) noexcept override
    {
        *out = nullptr;
        return character ? character->GetSkeleton(out) : E_FAIL;
    }

    // ---- IEditCharacter2 ----
    STDMETHODIMP CreateHelpText(IVornHelpText**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DisplayHelpText(LPCWSTR, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP CreateVisualPluginFromDll(BSTR dll, BSTR classText, IVisualPlugin** tool) noexcept override
    {
        return loader ? loader->CreateVisualPluginFromDll(dll, classText, tool) : E_FAIL;
    }
    STDMETHODIMP GetMeshPoseByFrame(LONG, IAnimation*, IMesh*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMeshPoseByTime(ULONG, IAnimation*, IMesh*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved1() noexcept override { return S_OK; }
    STDMETHODIMP Reserved2() noexcept override { return S_OK; }
    STDMETHODIMP Reserved3() noexcept override { return S_OK; }
    STDMETHODIMP Reserved4() noexcept override { return S_OK; }
    STDMETHODIMP AddImportPlugin(void* object) noexcept override
    {
        return loader ? loader->AddImportPlugin(static_cast<IImportPlugin*>(object)) : E_FAIL;
    }
    STDMETHODIMP AddExportPlugin(void* object) noexcept override
    {
        return loader ? loader->AddExportPlugin(static_cast<IExportPlugin*>(object)) : E_FAIL;
    }

    shell::CHostListeners listeners;

    // The host's other two parts: root events and the table of format objects.
    struct CEvents final : public IRootEventHost {
        explicit CEvents(CPluginTestHost* owner) : host(owner) {}
        CPluginTestHost* host;
        STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override { return host->QueryInterface(iid, out); }
        STDMETHODIMP_(ULONG) AddRef() noexcept override { return host->AddRef(); }
        STDMETHODIMP_(ULONG) Release() noexcept override { return host->Release(); }
        STDMETHODIMP FireRootEvent(DWORD code, LPCWSTR, IUserClassRoot*) noexcept override
        {
            host->rootEvents.push_back(code);
            return S_OK;
        }
    } events{this};
    struct CTable final : public IFormatObjectTable {
        explicit CTable(CPluginTestHost* owner) : host(owner) {}
        CPluginTestHost* host;
        STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override { return host->QueryInterface(iid, out); }
        STDMETHODIMP_(ULONG) AddRef() noexcept override { return host->AddRef(); }
        STDMETHODIMP_(ULONG) Release() noexcept override { return host->Release(); }
        STDMETHODIMP ResolveFormatObject(UINT token, DWORD kind, void** object) noexcept override
        {
            *object = host->loader ? host->loader->Tokens().Resolve(token, kind) : nullptr;
            return *object ? S_OK : E_INVALIDARG;
        }
    } table{this};

protected:
    ~CPluginTestHost() override
    {
        if (window)
            DestroyWindow(window);
    }
    void* FindInterface(REFIID iid) noexcept override
    {
        if (iid == __uuidof(IRootEventHost))
            return static_cast<IRootEventHost*>(&events);
        if (iid == __uuidof(IFormatObjectTable))
            return static_cast<IFormatObjectTable*>(&table);
        return CTestHostOf<IEditCharacter2>::FindInterface(iid);
    }
};

// A program folder of the test's own below the test program's folder, with
// "Plugins" and "Schema\UI"; removed at the end.
class CPluginFolder {
public:
    CPluginFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        wchar_t module[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, module, MAX_PATH);
        binaries_ = std::filesystem::path(module).parent_path();
        folder_ = binaries_ / (std::string("pluginhost-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "Plugins");
        std::filesystem::create_directories(folder_ / "Schema" / "UI");
    }
    ~CPluginFolder()
    {
        // The loader never frees a DLL it kept; the test lets go of them so that the folder can go.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / "Plugins", ignored))
            while (HMODULE module = GetModuleHandleW(entry.path().c_str()))
                FreeLibrary(module);
        std::filesystem::remove_all(folder_, ignored);
    }
    CPluginFolder(const CPluginFolder&) = delete;
    CPluginFolder& operator=(const CPluginFolder&) = delete;

    // Copies a test plug-in into "Plugins" as `asName` (its own name when empty); its full path.
    std::wstring AddPlugin(const char* plugin, const std::string& asName = {})
    {
        const std::filesystem::path target =
            folder_ / "Plugins" / (asName.empty() ? std::string(plugin) + ".dll" : asName);
        std::filesystem::copy_file(binaries_ / "testplugins" / (std::string(plugin) + ".dll"), target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target.wstring();
    }
    // Writes a file below the folder.
    std::wstring Write(const std::string& relative, std::string_view bytes)
    {
        const std::filesystem::path target = folder_ / relative;
        FILE* file = _wfopen(target.c_str(), L"wb");
        if (file) {
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        return target.wstring();
    }
    // The folder with a trailing backslash, as the loader takes it.
    std::wstring Path() const { return folder_.wstring() + L"\\"; }

private:
    std::filesystem::path binaries_;
    std::filesystem::path folder_;
};

// The log of a loaded test plug-in (empty when it is not loaded).
inline std::string PluginLog(const std::wstring& path)
{
    HMODULE module = GetModuleHandleW(path.c_str());
    if (!module)
        return {};
    using LogProc = const char* (*)();
    auto log = reinterpret_cast<LogProc>(reinterpret_cast<void*>(GetProcAddress(module, "TestPluginLog")));
    return log ? log() : "";
}

} // namespace kinovane::testing
