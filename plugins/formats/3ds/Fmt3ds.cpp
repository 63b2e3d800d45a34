// The 3DS plug-in: one importer of Autodesk ".3ds" scenes, answered through
// the kit's format classes.
#include "FormatHandlers.h"
#include "PluginEntry.h"
#include "TdsFormats.h"

using kinovane::tds::C3dsImport;

class Import_3ds_impl;

class Import_3ds_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_3ds"> {};
class Import_3ds_impl_Import_impl : public kinovane::kit::CImportHandler<Import_3ds_impl_options, Import_3ds_impl> {};
class Import_3ds_impl : public kinovane::kit::CFormatClass<Import_3ds_impl, Import_3ds_impl_options, C3dsImport,
                                                           Import_3ds_impl_Import_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Import_3ds_impl";
};

KINOVANE_PLUGIN_ENTRY(101, Import_3ds_impl)
