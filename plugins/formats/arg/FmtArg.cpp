// The ARG plug-in: one importer and one exporter of ".arg" files, answered
// through the kit's format classes. No settings and no dialog.
#include "ArgFormats.h"
#include "FormatHandlers.h"
#include "PluginEntry.h"

using kinovane::arg::CArgExport;
using kinovane::arg::CArgImport;

// Declared ahead because the classes refer to each other: the handler takes the format class as a
// template argument, and the format class in turn takes the handler.
class Import_arg_impl;
class Export_arg_impl;

class Import_arg_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_arg"> {};
class Import_arg_impl_Import_impl : public kinovane::kit::CImportHandler<Import_arg_impl_options, Import_arg_impl> {};
class Import_arg_impl : public kinovane::kit::CFormatClass<Import_arg_impl, Import_arg_impl_options, CArgImport,
                                                           Import_arg_impl_Import_impl> {
public:
    // Appears in the message for refused arguments, "Invalid parameter type in
    // Import_arg_impl::Import event handler.", so renaming it changes what the host prints.
    static constexpr const wchar_t* kClassName = L"Import_arg_impl";
};

class Export_arg_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Exporters/Export_arg"> {};
class Export_arg_impl_Export_impl : public kinovane::kit::CExportHandler<Export_arg_impl_options, Export_arg_impl> {};
class Export_arg_impl : public kinovane::kit::CFormatClass<Export_arg_impl, Export_arg_impl_options, CArgExport,
                                                           Export_arg_impl_Export_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Export_arg_impl";
};

// The importer comes first, and ArgPluginTest.cpp expects the registrations in that order.
KINOVANE_PLUGIN_ENTRY(102, Import_arg_impl, Export_arg_impl)
