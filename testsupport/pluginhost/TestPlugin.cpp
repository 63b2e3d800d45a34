// A plug-in DLL for the loader's tests. Each test plug-in is this file built
// with a chosen set of exports (the definitions below); every call it gets
// is noted in its log, which the tests read through the extra export
// "TestPluginLog" while the DLL stays loaded.
#include "EditCharacter2.h"
#include "FormatPlugins.h"
#include "VisualPlugin.h"
#include "com/ComObject.h"

#include <string>

// C linkage keeps the exported names undecorated, so a lookup by plain name, as PluginLog does for
// "TestPluginLog", finds them. Several switches below define the same export, so for example
// PLUGIN_FORMATS and PLUGIN_HUGE cannot be set in one build.
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)

namespace {

// The string is made on first use and belongs to this DLL alone, so each loaded test plug-in has
// its own log. Appending takes no lock, so the noted calls have to come one at a time.
std::string& Log()
{
    static std::string log;
    return log;
}

void Note(const std::string& line)
{
    Log() += line;
    Log() += '\n';
}

// Keeps only the two pointers, so the texts must outlive the object; string literals do. It has to
// be made with new, because Destroy deletes it.
class CImporter final : public IImportPlugin {
public:
    CImporter(const char* extensions, const char* description) : extensions_(extensions), description_(description) {}
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return extensions_; }
    const char* STDMETHODCALLTYPE GetDescription() override { return description_; }
    // The result tells the test that the call arrived with a window: 0 for a ".tst" path, else 2.
    int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter*, HWND parent) override
    {
        // Absent arguments leave their word out: "a.tst" with a target and a live window gives
        // "import a.tst target window". IsWindow asks the system, so a stale handle counts as no
        // window.
        Note(std::string("import ") + path + (target ? " target" : "") + (IsWindow(parent) ? " window" : ""));
        // Only the path decides the result, and the comparison is case-sensitive: "a.tst" gives 0,
        // "A.TST" gives 2.
        return std::string(path).ends_with(".tst") ? 0 : 2;
    }
    void STDMETHODCALLTYPE Destroy() override
    {
        // Noted before the delete, since the text comes from a member. The extensions tell several
        // importers of one DLL apart in the log.
        Note(std::string("destroy importer ") + extensions_);
        delete this;
    }

private:
    const char* extensions_;
    const char* description_;
};

class CExporter final : public IExportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".tst"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Test Export"; }
    int STDMETHODCALLTYPE Export(const char* path, ICharacter* source, IUserObject* settings, HWND parent) override
    {
        // With everything given, the line reads "export a.tst source settings window". The result
        // is 0 whatever the path.
        Note(std::string("export ") + path + (source ? " source" : "") + (settings ? " settings" : "") +
             (IsWindow(parent) ? " window" : ""));
        return 0;
    }
    void STDMETHODCALLTYPE Destroy() override
    {
        Note("destroy exporter");
        delete this;
    }
};

class CTextureImporter final : public ITextureImporter {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".ttx"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Test Texture"; }
    int STDMETHODCALLTYPE Import(const char* path, ITexture* texture, int flags) override
    {
        // Both branches end in a blank, so the flags stand apart from what precedes them: "texture
        // import a.ttx texture 0", or "texture import a.ttx 0" without a texture.
        Note(std::string("texture import ") + path + (texture ? " texture " : " ") + std::to_string(flags));
        return 0;
    }
    void STDMETHODCALLTYPE Destroy() override
    {
        Note("destroy texture importer");
        delete this;
    }
};

class CTextureExporter final : public ITextureExporter {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".ttx"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Test Texture"; }
    int STDMETHODCALLTYPE Export(const char* path, ITexture* texture, eTextureFormat format) override
    {
        Note(std::string("texture export ") + path + (texture ? " texture " : " ") + std::to_string(int(format)));
        return 0;
    }
    void STDMETHODCALLTYPE Destroy() override
    {
        Note("destroy texture exporter");
        delete this;
    }
};

class CFunction final : public IFunctionPlugin {
public:
    // The object owns its name, so the pointer that GetName and GetCaption return stays good until
    // Destroy.
    explicit CFunction(std::string name) : name_(std::move(name)) {}
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetName() override { return name_.c_str(); }
    const char* STDMETHODCALLTYPE GetCaption() override { return name_.c_str(); }
    int STDMETHODCALLTYPE Execute(IEditCharacter*) override { return 0; }
    void STDMETHODCALLTYPE Destroy() override
    {
        Note("destroy function " + name_);
        delete this;
    }

private:
    std::string name_;
};

// Has no Destroy: this object lives by its reference count, unlike the format and function
// plug-ins above.
class CTool final : public kinovane::CComObject<IVisualPlugin2, kinovane::Alias<IVisualPlugin, IVisualPlugin2>> {
public:
    explicit CTool(const wchar_t* name) : name_(name) {}
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return Copy(name_, pVal); }
    STDMETHODIMP get_Version(BSTR* pVal) noexcept override { return Copy(L"1.0", pVal); }
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override
    {
        *pVal = 0;
        return S_OK;
    }
    STDMETHODIMP put_Key(ULONG) noexcept override { return S_OK; }
    STDMETHODIMP get_Category(BSTR* pVal) noexcept override { return Copy(L"Test", pVal); }
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override { return Copy(L"A test tool", pVal); }
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override
    {
        *pVal = 0;
        return S_OK;
    }
    // Neither the host nor the view is kept, so Shutdown has no reference to give back.
    STDMETHODIMP Startup(IEditCharacter* host, ICharacterView*) noexcept override
    {
        Note(host ? "tool startup with host" : "tool startup");
        return S_OK;
    }
    STDMETHODIMP Shutdown() noexcept override
    {
        Note("tool shutdown");
        return S_OK;
    }
    STDMETHODIMP SetActive(LONG) noexcept override { return S_OK; }
    STDMETHODIMP SetStartPoint(LONG, SHORT, SHORT, float, float) noexcept override { return S_OK; }
    STDMETHODIMP SetCurPoint(LONG, SHORT, SHORT, float, float) noexcept override { return S_OK; }
    STDMETHODIMP SetLastPoint(LONG, SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return S_OK; }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG*) noexcept override { return S_OK; }
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP GetIcon(HICON* icon) noexcept override
    {
        *icon = nullptr;
        return S_OK;
    }
    STDMETHODIMP Render2d(SHORT, SHORT) noexcept override { return S_OK; }

private:
    // Hands out a fresh BSTR that the caller must free. The text must not be null, because
    // SysAllocString then returns null and the result would read as out of memory.
    static HRESULT Copy(const wchar_t* text, BSTR* out) noexcept
    {
        *out = SysAllocString(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    const wchar_t* name_;
};

// The count-then-fill protocol over a list of makers.
template <typename Make>
int Fill(void** array, int* count, int made, Make&& make)
{
    if (!count)
        return 1;
    // The first call, with a null array, only learns the number and makes no objects, so a host
    // that stops here has nothing to destroy.
    if (!array) {
        *count = made;
        return 0;
    }
    // On the second call *count comes in as the room in the array. With three to make and room for
    // two, slots 0 and 1 are filled and the maker is not called for the third; a zero or negative
    // room makes none.
    for (int i = 0; i < made && i < *count; ++i)
        array[i] = make(i);
    *count = made;
    return 0;
}

} // namespace

PLUGIN_EXPORT const char* TestPluginLog()
{
    // The pointer goes into the live string, so the next Note or the unloading of the DLL can
    // invalidate it. PluginLog copies the text at once for that reason.
    return Log().c_str();
}

#ifdef PLUGIN_HANDLERS
PLUGIN_EXPORT int RegisterEventHandlers(IEditCharacter* host, int startup)
{
    // The startup value is written as a number, so calls for starting and stopping stay distinct:
    // "register 1 host" against "register 0 host".
    Note(std::string("register ") + std::to_string(startup) + (host ? " host" : ""));
    return 0;
}
#endif

#ifdef PLUGIN_REMOTE
// A hidden window of the program's thread through which a test in another
// process changes the document as the user would: WM_APP marks the current
// character changed (wParam TRUE) or clean.
namespace {

constexpr wchar_t kRemoteClass[] = L"KinovaneTestRemote";
// Holds a counted reference from the startup call to the shutdown call.
IEditCharacter* g_remoteHost = nullptr;
HWND g_remoteWindow = nullptr;

LRESULT CALLBACK RemoteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The HRESULT of SetDirty travels back as the message result, so a sender that waits for the
    // answer sees whether the change was made. Without a host the answer is E_FAIL.
    if (message == WM_APP)
        return g_remoteHost ? g_remoteHost->SetDirty(LONG(wParam)) : E_FAIL;
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

PLUGIN_EXPORT int RegisterEventHandlers(IEditCharacter* host, int startup)
{
    // A nonzero startup sets up the window and the host reference, zero takes both down. The zero
    // call must come before the DLL is unloaded, since the window's procedure is code in it.
    if (startup) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = RemoteProc;
        // Finds this DLL by its file name, so it has to be built and loaded under exactly that
        // name.
        windowClass.hInstance = GetModuleHandleW(L"TestPluginRemote.dll");
        windowClass.lpszClassName = kRemoteClass;
        RegisterClassW(&windowClass);
        // A top-level window without WS_VISIBLE: it never shows, yet another process can find it
        // by its class name, which would not work for a message-only window.
        g_remoteWindow = CreateWindowExW(0, kRemoteClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                         windowClass.hInstance, nullptr);
        g_remoteHost = host;
        if (host)
            host->AddRef();
        return 0;
    }
    // The window goes first, so no WM_APP can reach a host that has been released. DestroyWindow
    // works only on the thread that created the window, so both calls must come on the same one.
    if (g_remoteWindow)
        DestroyWindow(g_remoteWindow);
    // Cleared, like the host below, so that a repeated shutdown call finds nothing left to do.
    g_remoteWindow = nullptr;
    if (g_remoteHost)
        g_remoteHost->Release();
    g_remoteHost = nullptr;
    return 0;
}
#endif

#ifdef PLUGIN_SCHEMA
// 1: a folder with a preference of its own; 2: a text that does not parse.
PLUGIN_EXPORT int GetSchema(const char* name, void* buffer)
{
#if PLUGIN_SCHEMA == 1
    static const char text[] = "<schema><Folder name=\"FromPlugin\"><Folder name=\"Inner\"/></Folder></schema>";
#else
    // One Folder is opened and never closed, so the end tag of schema does not match.
    static const char text[] = "<schema><Folder name=\"Broken\"></schema>";
#endif
    // The comparison ignores case, so "Schema/UI" is answered too. Any other name, or none, gets
    // length 0, meaning no text.
    if (!name || lstrcmpiA(name, "schema/ui") != 0)
        return 0;
    // A null buffer asks for the length only. No size is passed in, so the caller must bring at
    // least as many bytes as that first call returned; no terminating null is written.
    if (buffer)
        memcpy(buffer, text, sizeof(text) - 1);
    return int(sizeof(text) - 1);
}
#endif

#ifdef PLUGIN_FAILING_FILL
// Reports three importers, then fails to make them.
PLUGIN_EXPORT int CreateImportPlugins(void** array, int* count)
{
    // The count query succeeds and the fill fails, leaving array and count untouched, so the host
    // must not use any slot after the error.
    if (!array) {
        *count = 3;
        return 0;
    }
    Note("failing fill");
    return 1;
}
#endif

#ifdef PLUGIN_HUGE
// Reports more importers and a longer schema text than any host holds, and
// notes whether it was ever asked for them.
PLUGIN_EXPORT int CreateImportPlugins(void** array, int* count)
{
    // The largest 32-bit signed value: at eight bytes a pointer the array would take nearly 16
    // GiB, and the product overflows 32-bit arithmetic.
    if (!array) {
        *count = 0x7FFFFFFF;
        return 0;
    }
    Note("asked to fill");
    return 1;
}
PLUGIN_EXPORT int GetSchema(const char*, void* buffer)
{
    // Asking for the length alone is expected and leaves no trace; only a call with a buffer is
    // noted. Nothing is ever written to that buffer.
    if (buffer)
        Note("asked for the schema");
    return 0x7FFFFFFF;
}
#endif

#ifdef PLUGIN_NEGATIVE
// Reports a negative number of importers beside one texture importer it
// does make, whose code the host then calls until it destroys it.
PLUGIN_EXPORT int CreateImportPlugins(void** array, int* count)
{
    // The count is -2 on either call, so this line in the log is what shows that a host went on to
    // the fill in spite of it.
    if (array)
        Note("asked to fill importers");
    *count = -2;
    return 0;
}
PLUGIN_EXPORT int CreateTextureImporters(void** array, int* count)
{
    // Cast to the interface before it becomes void*, because the host can only cast back to that
    // interface and must get the same address.
    return Fill(array, count, 1, [](int) -> void* { return static_cast<ITextureImporter*>(new CTextureImporter()); });
}
#endif

#ifdef PLUGIN_FORMATS
PLUGIN_EXPORT int CreateImportPlugins(void** array, int* count)
{
    // A null entry between two importers is skipped by the host.
    return Fill(array, count, 3, [](int i) -> void* {
        // The empty slot still counts: the host is told 3 and gets objects in slots 0 and 2.
        if (i == 1)
            return nullptr;
        // The second importer's list holds separators only, so splitting it yields no extension at
        // all.
        return i == 0 ? static_cast<IImportPlugin*>(new CImporter(".tst;.tsx", "Test Files"))
                      : static_cast<IImportPlugin*>(new CImporter(";;", "No Extensions"));
    });
}
PLUGIN_EXPORT int CreateExportPlugins(void** array, int* count)
{
    return Fill(array, count, 1, [](int) -> void* { return static_cast<IExportPlugin*>(new CExporter()); });
}
PLUGIN_EXPORT int CreateTextureImporters(void** array, int* count)
{
    return Fill(array, count, 1, [](int) -> void* { return static_cast<ITextureImporter*>(new CTextureImporter()); });
}
PLUGIN_EXPORT int CreateTextureExporters(void** array, int* count)
{
    return Fill(array, count, 1, [](int) -> void* { return static_cast<ITextureExporter*>(new CTextureExporter()); });
}
PLUGIN_EXPORT void CreateImportPluginsEx(IEditCharacter* host)
{
    IEditCharacter2* second = nullptr;
    // The importer is made only once the host has proved to offer IEditCharacter2; otherwise
    // nothing is allocated.
    if (host && SUCCEEDED(host->QueryInterface(__uuidof(IEditCharacter2), reinterpret_cast<void**>(&second)))) {
        // AddImportPlugin takes a void* that the test host casts straight back to IImportPlugin,
        // so exactly that interface pointer must be passed.
        second->AddImportPlugin(static_cast<IImportPlugin*>(new CImporter(".bmp;.dib", "Handed In")));
        // Gives back the reference that QueryInterface added.
        second->Release();
    }
}
#endif

#ifdef PLUGIN_FUNCTIONS
// 1: three function plug-ins, the middle one a separator; 2: one more.
PLUGIN_EXPORT int CreateFunctionPlugins(void** array, int* count)
{
#if PLUGIN_FUNCTIONS == 1
    static const char* const names[] = {"Alpha", "SEPARATOR", "Beta"};
#else
    static const char* const names[] = {"Gamma"};
#endif
    // Taken from the array, so the reported count follows the list of names when one is added.
    constexpr int kMade = int(sizeof(names) / sizeof(names[0]));
    return Fill(array, count, kMade,
                [](int i) -> void* { return static_cast<IFunctionPlugin*>(new CFunction(names[i])); });
}
#endif

#ifdef PLUGIN_TOOLS
PLUGIN_EXPORT int CreateVisualPlugins(void** array, int* count)
{
    return Fill(array, count, 1, [](int) -> void* {
        // Made with one reference, which the host takes over.
        return static_cast<IVisualPlugin*>(new CTool(L"Test Tool"));
    });
}
PLUGIN_EXPORT int CreateVisualPluginByName(const char* classText, IVisualPlugin** tool)
{
    // Returns HRESULTs, unlike the int results of the array exports. The output is cleared before
    // the name is checked, so a caller with an unknown name gets null; the match ignores case.
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    if (!classText || lstrcmpiA(classText, "Test Tool") != 0)
        return E_FAIL;
    *tool = new CTool(L"Test Tool");
    return S_OK;
}
#endif

#ifdef PLUGIN_LANGUAGE
// The stand-in script language in the program: its class and object, a
// script of it and a tool-bar button whose context menu edits that script.
#include "StandInLanguage.h"

namespace {
// Emptied by the shutdown call, so the object is let go while the host still runs and not when the
// DLL's statics are destroyed.
kinovane::ComPtr<kinovane::testing::CStandInLanguage> g_language;
}

PLUGIN_EXPORT int RegisterEventHandlers(IEditCharacter* host, int startup)
{
    if (startup) {
        g_language = kinovane::testing::CStandInLanguage::Make();
        // When installing fails the object is dropped at once, so the later shutdown call finds
        // null and does not remove what was never installed. The export returns 0 either way.
        if (!g_language->Install(host))
            g_language = nullptr;
    } else if (g_language) {
        // Undoes Install before the reference is dropped, as the object may not outlive the next
        // line.
        g_language->Remove();
        g_language = nullptr;
    }
    return 0;
}

PLUGIN_EXPORT int GetSchema(const char* name, void* buffer)
{
    // Built once, on the first call, so the length query and the copy that follows see the same
    // text.
    static const std::string text = [] {
        const std::wstring wide = std::wstring(LR"(<schema>
  <ClassFolder name="Classes">
    <Class name="ScriptLanguage">
      <Property name="FileExtension" DataType="datatype:Text"/>)") +
                                  kScriptLanguageMethods + LR"(
    </Class>
    <Class name="StandInScript">
      <Inherit Target="class:UIScript"/>
      <Property name="ScriptCode" DataType="datatype:ScriptCode"/>
      <Property name="Language" DataType="datatype:Text"/>
    </Class>
  </ClassFolder>
  <Folder name="ScriptLanguages"><ScriptLanguage name="StandIn" FileExtension="sti"/></Folder>
  <Folder name="Scripts"><StandInScript name="StandInCode" Language="StandIn"/></Folder>
  <ToolBar name="MainToolbar">
    <ToolButton name="StandIn" Caption="Stand-in" Script="./Schema/Scripts/StandInCode"/>
  </ToolBar>
</schema>)";
        // Each wide character is cut to one byte, which holds only for ASCII; any other character
        // added to the schema or to kScriptLanguageMethods would be spoiled here.
        return std::string(wide.begin(), wide.end()); // all ASCII
    }();
    if (!name || lstrcmpiA(name, "schema/ui") != 0)
        return 0;
    if (buffer)
        memcpy(buffer, text.data(), text.size());
    // The length leaves out the terminating null, just as the copy above does.
    return int(text.size());
}
#endif
