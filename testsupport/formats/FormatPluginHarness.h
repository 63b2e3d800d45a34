// A format plug-in as the host uses it: the real DLL loaded from the
// program's "Plugins" folder, registered with a host that records its
// listeners and its Output pane, and its schema methods called as the host
// calls them, by delivering method-call events to the registered handlers.
#pragma once

#include "FormatPlugins.h"
#include "ListeningHost.h"
#include "com/ComPtr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kinovane::testing {

// The listening host with an Output pane and a current character.
class CRecordingHost final : public CListeningHost {
public:
    std::vector<std::wstring> output;
    ComPtr<ICharacter> current;

    STDMETHODIMP OutputText(LPCWSTR text) noexcept override
    {
        output.emplace_back(text ? text : L"");
        return S_OK;
    }
    STDMETHODIMP GetCharacter(ICharacter** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = current.CopyOut();
        return current ? S_OK : E_FAIL;
    }
};

// What one delivered call gave back.
struct MethodResult {
    HRESULT hr = E_FAIL;
    VARTYPE type = VT_EMPTY; // of return value 0
    LONG code = -1;          // its 32-bit value
    LONG handled = 0;
    LONG prevented = 0;
};

class CFormatPluginHarness {
public:
    // Loads `dll` (a file name in "Plugins") without registering it.
    explicit CFormatPluginHarness(const wchar_t* dll);
    ~CFormatPluginHarness();
    CFormatPluginHarness(const CFormatPluginHarness&) = delete;
    CFormatPluginHarness& operator=(const CFormatPluginHarness&) = delete;

    bool Loaded() const { return module_ && register_ && schema_; }
    int Register(BOOL startup) { return register_(host_.Get(), startup); }
    int Schema(const char* name, void* buffer) { return schema_(name, buffer); }
    std::string SchemaText();

    CRecordingHost& Host() { return *host_.Get(); }
    // The cookies live for a source path; those of one filter path.
    std::vector<ULONG> LiveCookies(const std::wstring& sourcePath) const;
    ULONG CookieOf(const std::wstring& sourcePath, const std::wstring& filterPath) const;

    // Delivers a call with these parameters (the caller keeps them) and
    // `returns` return slots to the handler of the filter path.
    MethodResult Call(const std::wstring& sourcePath, const std::wstring& filterPath, std::vector<VARIANT> parameters,
                      LONG returns = 1);
    // "Import" and "Export" with the path and character, as the host calls them.
    int Import(const std::wstring& importer, const std::string& path, ICharacter* target);
    int Export(const std::wstring& exporter, const std::string& path, ICharacter* source);

private:
    HMODULE module_ = nullptr;
    RegisterEventHandlersProc register_ = nullptr;
    GetSchemaProc schema_ = nullptr;
    ComPtr<CRecordingHost> host_;
};

} // namespace kinovane::testing
