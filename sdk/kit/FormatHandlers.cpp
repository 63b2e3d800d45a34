/*
 * Carries a host's event calls to the format plug-ins and their result codes back. HasArguments
 * checks an event before its values are used, and RefuseArguments reports a mismatch. RunImport
 * and RunExport turn the COM arguments into the ANSI path and interfaces a format takes, and
 * FinishCall stores a code in the event. During the format's call its host is the thread's running
 * one, which is where OutputToRunningHost sends text.
 */
#include "FormatHandlers.h"

#include "TextConversion.h"
#include "com/ComPtr.h"

#include <optional>
#include <utility>

namespace kinovane::kit {

bool HasArguments(const tagVornEvent& event, std::initializer_list<VARTYPE> types, LONG returns) noexcept
{
    const tagVornMethodCall& call = event.method;
    // Only too few parameters fail; extra ones pass unchecked. The types below must match exactly,
    // as nothing is converted.
    if (!call.paramValues || call.numParams < LONG(types.size()))
        return false;
    if (returns > 0 && (!call.returnValues || call.numRetVals < returns))
        return false;
    LONG i = 0;
    for (VARTYPE type : types)
        if (V_VT(&call.paramValues[i++]) != type)
            return false;
    return true;
}

HRESULT RefuseArguments(IEditCharacter* host, const wchar_t* className, const wchar_t* method) noexcept
{
    if (host) {
        try {
            const std::wstring text =
                std::wstring(L"Invalid parameter type in ") + className + L"::" + method + L" event handler.";
            host->OutputText(text.c_str());
        } catch (const std::bad_alloc&) {
        }
    }
    // Returned even when memory ran out for the message, which is then dropped.
    return E_INVALIDARG;
}

void FinishCall(tagVornEvent& event, int code) noexcept
{
    // Written without a check, so the event must have room for a return value, as HasArguments
    // confirms when `returns` is at least 1.
    VARIANT& slot = event.method.returnValues[0];
    V_I4(&slot) = code;
    V_VT(&slot) = VT_I4;
    event.preventDefault = 1;
    event.handled = 1;
}

namespace {

// The path in the ANSI code page; none when memory runs out, and the format
// object then receives a null path.
std::optional<std::string> AnsiPath(BSTR path) noexcept
{
    try {
        return WideToAnsi(static_cast<const wchar_t*>(path));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The host whose Import or Export call runs on this thread.
thread_local IEditCharacter* g_runningHost = nullptr;

// Sets the running host for a scope and puts the earlier one back at its end, so a call nested in
// another on the same thread leaves the outer host in place.
class RunningHost {
public:
    explicit RunningHost(IEditCharacter* host) noexcept : before_(std::exchange(g_runningHost, host)) {}
    ~RunningHost() { g_runningHost = before_; }
    RunningHost(const RunningHost&) = delete;
    RunningHost& operator=(const RunningHost&) = delete;

private:
    IEditCharacter* before_;
};

} // namespace

void OutputToRunningHost(const wchar_t* text) noexcept
{
    if (g_runningHost && text)
        g_runningHost->OutputText(text);
}

HRESULT RunImport(IEditCharacter* host, IImportPlugin& format, BSTR path, IDispatch* target, int* result) noexcept
{
    HWND window = nullptr;
    ComPtr<ICharacter> current;
    if (host) {
        host->GetWindow(&window);
        host->GetCharacter(current.put());
    }
    const ComPtr<ICharacter> character = Ask<ICharacter>(target);
    const std::optional<std::string> ansi = AnsiPath(path);
    const RunningHost running(host);
    const int code = format.Import(ansi ? ansi->c_str() : nullptr, character.Get(), current.Get(), window);
    if (result)
        *result = code;
    // A format's failure travels in `result` alone; the HRESULT stays S_OK whatever the code.
    return S_OK;
}

HRESULT RunExport(IEditCharacter* host, IExportPlugin& format, BSTR path, IDispatch* source, IDispatch* options,
                  bool withSettings, int* result) noexcept
{
    HWND window = nullptr;
    if (host)
        host->GetWindow(&window);
    const ComPtr<ICharacter> character = Ask<ICharacter>(source);
    const ComPtr<IUserObject> settings = withSettings ? Ask<IUserObject>(options) : ComPtr<IUserObject>();
    const std::optional<std::string> ansi = AnsiPath(path);
    // Points into `ansi`, which must outlive the format's call.
    const char* file = ansi ? ansi->c_str() : nullptr;
    const RunningHost running(host);
    // The cast is unchecked: `withSettings` may be true only for a format that really is an
    // IExportPluginWithSettings.
    const int code = withSettings ? static_cast<IExportPluginWithSettings&>(format).ExportSettings(
                                        file, character.Get(), settings.Get(), window)
                                  : format.Export(file, character.Get(), nullptr, window);
    if (result)
        *result = code;
    return S_OK;
}

} // namespace kinovane::kit
