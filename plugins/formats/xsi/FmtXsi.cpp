// The dotXSI plug-in: one importer of ".xsi" scenes in the text form,
// answered through the kit's format classes.
#include "FormatHandlers.h"
#include "PluginEntry.h"
#include "XsiFormats.h"

using kinovane::xsi::CXsiImport;

class Import_xsi_impl;

class Import_xsi_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_xsi"> {};
class Import_xsi_impl_Import_impl : public kinovane::kit::CImportHandler<Import_xsi_impl_options, Import_xsi_impl> {};
class Import_xsi_impl : public kinovane::kit::CFormatClass<Import_xsi_impl, Import_xsi_impl_options, CXsiImport,
                                                           Import_xsi_impl_Import_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Import_xsi_impl";
};

KINOVANE_PLUGIN_ENTRY(101, Import_xsi_impl)
