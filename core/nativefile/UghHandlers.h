// The built-in import and export of ".ugh" files: the two format objects and
// the event-handler classes that answer the user interface's "Import_ugh"
// and "Export_ugh" objects ("Import", "Export" and "GetSettings"), built on
// the plug-in kit's listener base like every format plug-in's handlers.
#pragma once

#include "Com_Impl.h"
#include "FormatPlugins.h"
#include "com/HeldReference.h"

namespace kinovane {

// The format objects. Embedded in their handler classes; the host may also
// make its own with new and end them through Destroy.
class CUghImport final : public IImportPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".ugh"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Kinovane Files"; }
    int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter* current, HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

class CUghExport final : public IExportPluginWithSettings {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetExtension() override { return ".ugh"; }
    const char* STDMETHODCALLTYPE GetDescription() override { return "Kinovane Files"; }
    // The settings are not used: the file holds the whole character.
    int STDMETHODCALLTYPE Export(const char* path, ICharacter* source, IUserObject* settings, HWND parent) override;
    int STDMETHODCALLTYPE ExportSettings(const char* path, ICharacter* source, IUserObject* settings,
                                         HWND parent) override;
    void STDMETHODCALLTYPE Destroy() override { delete this; }
};

} // namespace kinovane

// The listener settings shared by a format class and its method handlers:
// method calls on its own schema object of the user interface.
class Import_ugh_impl_options : public CListenerImpl {
public:
    eEventSourceType GetSource() override { return esUserInterface; }
    DWORD GetEvents() override { return eventMethodCall; }
    DWORD GetFilter() override { return lfSource; }
    eListenerType GetType() override { return ltInstance; }
    LPCWSTR GetSourcePath() override { return L"./Schema/Importers/Import_ugh"; }
    LPCWSTR GetFilterPath() override { return L""; }
};

class Export_ugh_impl_options : public CListenerImpl {
public:
    eEventSourceType GetSource() override { return esUserInterface; }
    DWORD GetEvents() override { return eventMethodCall; }
    DWORD GetFilter() override { return lfSource; }
    eListenerType GetType() override { return ltInstance; }
    LPCWSTR GetSourcePath() override { return L"./Schema/Exporters/Export_ugh"; }
    LPCWSTR GetFilterPath() override { return L""; }
};

class Import_ugh_impl;
class Export_ugh_impl;

// "Import": [0] path (BSTR), [1] target character, [2] settings (both
// IDispatch). Loads the file into the target; the method's return value is
// the format code. Wrong types: a message through the host's OutputText
// and E_INVALIDARG, nothing marked.
class Import_ugh_impl_Import_impl : public Import_ugh_impl_options {
public:
    LPCWSTR GetFilterPath() override { return L"class:Importer/Import"; }
    HRESULT STDMETHODCALLTYPE onEvent(tagVornEvent* event) noexcept override;
    Import_ugh_impl* m_pparent = nullptr;
};

// "GetSettings": [0] path (BSTR), [1] object (IDispatch). Answers true and no
// settings object, so the host goes on without asking anything.
class Import_ugh_impl_GetSettings_impl : public Import_ugh_impl_options {
public:
    LPCWSTR GetFilterPath() override { return L"class:SupportsIo/GetSettings"; }
    HRESULT STDMETHODCALLTYPE onEvent(tagVornEvent* event) noexcept override;
    Import_ugh_impl* m_pparent = nullptr;
};

// "Export": [0] path (BSTR), [1] source character, [2] settings.
class Export_ugh_impl_Export_impl : public Export_ugh_impl_options {
public:
    LPCWSTR GetFilterPath() override { return L"class:Exporter/Export"; }
    HRESULT STDMETHODCALLTYPE onEvent(tagVornEvent* event) noexcept override;
    Export_ugh_impl* m_pparent = nullptr;
};

class Export_ugh_impl_GetSettings_impl : public Export_ugh_impl_options {
public:
    LPCWSTR GetFilterPath() override { return L"class:SupportsIo/GetSettings"; }
    HRESULT STDMETHODCALLTYPE onEvent(tagVornEvent* event) noexcept override;
    Export_ugh_impl* m_pparent = nullptr;
};

namespace kinovane {

// What both format classes share: the format object and the two method
// handlers. Connect creates and connects the handlers, then listens itself;
// Disconnect stops and releases the handlers, then itself.
template <class Self, class Options, class Format, class MethodHandler, class SettingsHandler>
class CUghFormatClass : public Options {
public:
    static constexpr int kListenerCount = 2;

    ~CUghFormatClass() override { ReleaseListeners(false); }

    // Creates both handlers, each linked to this class; a handler that cannot
    // be made is left out. S_OK.
    HRESULT CreateListeners(IEditCharacter*) noexcept
    {
        ReleaseListeners(true);
        m_listeners[0] = MakeHandler<MethodHandler>();
        m_listeners[1] = MakeHandler<SettingsHandler>();
        return S_OK;
    }
    HRESULT Connect(IEditCharacter* editChar) noexcept
    {
        if (CreateListeners(editChar) != S_OK)
            return E_FAIL;
        for (CListenerImpl* listener : m_listeners)
            if (listener)
                listener->Connect(editChar);
        return CListenerImpl::Connect(editChar);
    }
    HRESULT Disconnect() noexcept
    {
        ReleaseListeners(true);
        return CListenerImpl::Disconnect();
    }

    CListenerImpl* Listener(int index) const noexcept { return m_listeners[index]; }

    Format format_;

private:
    template <class Handler>
    CListenerImpl* MakeHandler() noexcept
    {
        CComImpl<Handler>* handler = nullptr;
        if (FAILED(CComImpl<Handler>::CreateInstance(&handler)) || !handler)
            return nullptr;
        NewReference(handler);
        handler->m_pparent = static_cast<Self*>(this);
        return handler;
    }
    void ReleaseListeners(bool disconnect) noexcept
    {
        for (CListenerImpl*& listener : m_listeners)
            if (listener) {
                if (disconnect)
                    listener->Disconnect();
                ReleaseReference(listener->GetUnknown());
                listener = nullptr;
            }
    }

    CListenerImpl* m_listeners[kListenerCount] = {};
};

} // namespace kinovane

class Import_ugh_impl
    : public kinovane::CUghFormatClass<Import_ugh_impl, Import_ugh_impl_options, kinovane::CUghImport,
                                       Import_ugh_impl_Import_impl, Import_ugh_impl_GetSettings_impl> {};

class Export_ugh_impl
    : public kinovane::CUghFormatClass<Export_ugh_impl, Export_ugh_impl_options, kinovane::CUghExport,
                                       Export_ugh_impl_Export_impl, Export_ugh_impl_GetSettings_impl> {};
