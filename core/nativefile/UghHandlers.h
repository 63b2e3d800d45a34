// The built-in import and export of ".ugh" files: the two format objects and
// the event-handler classes that answer the user interface's "Import_ugh"
// and "Export_ugh" objects ("Import", "Export" and "GetSettings"), built on
// the plug-in kit's listener base like every format plug-in's handlers.
#pragma once

#include "FormatHandlers.h"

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

class Import_ugh_impl;
class Export_ugh_impl;

// Method calls on the ".ugh" importer and exporter objects of the user
// interface, declared with the kit's format classes as every format plug-in
// declares its own.
class Import_ugh_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_ugh"> {};
class Export_ugh_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Exporters/Export_ugh"> {};

// "Import": [0] path (BSTR), [1] target character, [2] settings (both
// IDispatch). Loads the file into the target; the method's return value is
// the format code. Wrong types: a message through the host's OutputText
// and E_INVALIDARG, nothing marked.
class Import_ugh_impl_Import_impl : public kinovane::kit::CImportHandler<Import_ugh_impl_options, Import_ugh_impl> {};
// "Export": [0] path (BSTR), [1] source character, [2] settings.
class Export_ugh_impl_Export_impl : public kinovane::kit::CExportHandler<Export_ugh_impl_options, Export_ugh_impl> {};

// "GetSettings": [0] path (BSTR), [1] object (IDispatch). Answers true and no
// settings object, so the host goes on without asking anything.
class Import_ugh_impl_GetSettings_impl : public Import_ugh_impl_options {
public:
    DWORD GetEvents() override { return eventMethodCall; }
    LPCWSTR GetFilterPath() override { return L"class:SupportsIo/GetSettings"; }
    HRESULT STDMETHODCALLTYPE onEvent(tagVornEvent* event) noexcept override;
    Import_ugh_impl* m_pparent = nullptr;
};

class Export_ugh_impl_GetSettings_impl : public Export_ugh_impl_options {
public:
    DWORD GetEvents() override { return eventMethodCall; }
    LPCWSTR GetFilterPath() override { return L"class:SupportsIo/GetSettings"; }
    HRESULT STDMETHODCALLTYPE onEvent(tagVornEvent* event) noexcept override;
    Export_ugh_impl* m_pparent = nullptr;
};

class Import_ugh_impl
    : public kinovane::kit::CFormatClass<Import_ugh_impl, Import_ugh_impl_options, kinovane::CUghImport,
                                         Import_ugh_impl_Import_impl, Import_ugh_impl_GetSettings_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Import_ugh_impl";
};

class Export_ugh_impl
    : public kinovane::kit::CFormatClass<Export_ugh_impl, Export_ugh_impl_options, kinovane::CUghExport,
                                         Export_ugh_impl_Export_impl, Export_ugh_impl_GetSettings_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Export_ugh_impl";
};
