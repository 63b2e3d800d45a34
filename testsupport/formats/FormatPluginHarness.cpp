/*
 * Loads a format plug-in's DLL, finds its two exported functions and calls its schema methods
 * through the handlers it registers with a recording host. Registration fills the host's list of
 * Listen calls; Call looks up the live cookie for a source and filter path there and delivers a
 * method-call event to it. Import and Export wrap Call with a file path and a character. Check
 * Loaded first, then call Register before any of these, because a call without a live handler is a
 * test failure.
 */
#include "FormatPluginHarness.h"

#include "CreateFromDll.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kinovane::testing {

// A DLL that does not load, or lacks an export, leaves null pointers behind, which Loaded reports.
// Register, Schema and SchemaText call through them unchecked.
CFormatPluginHarness::CFormatPluginHarness(const wchar_t* dll)
{
    host_.Attach(new CRecordingHost());
    const std::wstring path = ProgramFolder() + L"Plugins\\" + dll;
    module_ = LoadLibraryW(path.c_str());
    if (!module_)
        return;
    // The step through void* lets the cast between unrelated function pointer types pass without a
    // compiler warning.
    register_ = reinterpret_cast<RegisterEventHandlersProc>(
        reinterpret_cast<void*>(GetProcAddress(module_, "RegisterEventHandlers")));
    schema_ = reinterpret_cast<GetSchemaProc>(reinterpret_cast<void*>(GetProcAddress(module_, "GetSchema")));
}

CFormatPluginHarness::~CFormatPluginHarness()
{
    // Runs while the host still exists, since the plug-in is handed it for this call.
    if (register_)
        register_(host_.Get(), FALSE);
    host_ = nullptr;
    // The DLL stays loaded, as the host keeps its plug-ins until it ends.
}

// Asks for the size with a null buffer first, then has the text written into a string of that
// size. A size of zero or less gives an empty string.
std::string CFormatPluginHarness::SchemaText()
{
    const int size = Schema("schema/ui", nullptr);
    if (size <= 0)
        return {};
    std::string text(std::size_t(size), '\0');
    Schema("schema/ui", text.data());
    return text;
}

// A refused Listen is recorded with cookie 0 and is skipped. Cookies are never reused, so one in
// `stopped` is dead for good: with 1, 2 and 3 registered and 2 stopped, the result is 1 and 3.
std::vector<ULONG> CFormatPluginHarness::LiveCookies(const std::wstring& sourcePath) const
{
    std::vector<ULONG> cookies;
    for (const ListenCall& call : host_->calls)
        if (call.sourcePath == sourcePath && call.cookie &&
            std::find(host_->stopped.begin(), host_->stopped.end(), call.cookie) == host_->stopped.end())
            cookies.push_back(call.cookie);
    return cookies;
}

// Returns the earliest live registration that matches, or 0, which the host never hands out.
ULONG CFormatPluginHarness::CookieOf(const std::wstring& sourcePath, const std::wstring& filterPath) const
{
    for (ULONG cookie : LiveCookies(sourcePath))
        for (const ListenCall& call : host_->calls)
            if (call.cookie == cookie && call.filterPath == filterPath)
                return cookie;
    return 0;
}

MethodResult CFormatPluginHarness::Call(const std::wstring& sourcePath, const std::wstring& filterPath,
                                        std::vector<VARIANT> parameters, LONG returns)
{
    // One slot more than asked for, so results[0] can be read even when `returns` is 0; the type
    // is then VT_EMPTY.
    std::vector<VARIANT> results(std::size_t(std::max<LONG>(returns, 0)) + 1);
    for (VARIANT& result : results)
        VariantInit(&result);
    tagVornEvent event{};
    event.size = sizeof event;
    event.type = eventMethodCall;
    event.phase = SOURCE_PHASE;
    event.canPreventDefault = 1;
    event.method.Name = filterPath.substr(filterPath.find('/') + 1).c_str();
    event.method.numParams = LONG(parameters.size());
    event.method.paramValues = parameters.data();
    event.method.numRetVals = returns;
    event.method.returnValues = returns > 0 ? results.data() : nullptr;
    MethodResult got;
    const ULONG cookie = CookieOf(sourcePath, filterPath);
    if (!cookie) {
        ADD_FAILURE() << "no live handler for this call";
        return got;
    }
    got.hr = host_->Deliver(cookie, event);
    got.type = V_VT(&results[0]);
    // Reads the 32 bits whatever the type is, so the code means something only once `type` is
    // checked.
    got.code = results[0].lVal;
    got.handled = event.handled;
    got.prevented = event.preventDefault;
    return got;
}

namespace {

// Borrows the BSTR without copying it. The caller frees the string, so the VARIANT must not be
// cleared as well.
VARIANT Text(BSTR text)
{
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = text;
    return value;
}

// Takes no reference on the object, and null is allowed: Import and Export pass a null object as
// their third parameter.
VARIANT Object(IDispatch* object)
{
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_DISPATCH;
    V_DISPATCH(&value) = object;
    return value;
}

} // namespace

// Without a live handler this returns -1, the default code, and the type check fails too.
int CFormatPluginHarness::Import(const std::wstring& importer, const std::string& path, ICharacter* target)
{
    BSTR file = SysAllocString(AnsiToWide(path).c_str());
    const MethodResult result = Call(L"./Schema/Importers/" + importer, L"class:Importer/Import",
                                     {Text(file), Object(target), Object(nullptr)});
    SysFreeString(file);
    EXPECT_EQ(result.type, VT_I4);
    return result.code;
}

int CFormatPluginHarness::Export(const std::wstring& exporter, const std::string& path, ICharacter* source)
{
    BSTR file = SysAllocString(AnsiToWide(path).c_str());
    const MethodResult result = Call(L"./Schema/Exporters/" + exporter, L"class:Exporter/Export",
                                     {Text(file), Object(source), Object(nullptr)});
    SysFreeString(file);
    EXPECT_EQ(result.type, VT_I4);
    return result.code;
}

} // namespace kinovane::testing
