// The MilkShape 3D plug-in: one importer and one exporter of ".ms3d" files,
// answered through the kit's format classes. No settings and no dialog.
#include "FormatHandlers.h"
#include "Ms3dFormats.h"
#include "PluginEntry.h"

using kinovane::ms3d::CMs3dExport;
using kinovane::ms3d::CMs3dImport;

// Declared ahead because each handler names its format class as a template argument, while that
// class in turn names the handler and so has to come after it.
class Import_ms3d_impl;
class Export_ms3d_impl;

// The body stays empty: the importer's options differ from the exporter's only in the schema path
// given as the template argument.
class Import_ms3d_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_ms3d"> {};
class Import_ms3d_impl_Import_impl : public kinovane::kit::CImportHandler<Import_ms3d_impl_options, Import_ms3d_impl> {
};
class Import_ms3d_impl : public kinovane::kit::CFormatClass<Import_ms3d_impl, Import_ms3d_impl_options, CMs3dImport,
                                                            Import_ms3d_impl_Import_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Import_ms3d_impl";
};

class Export_ms3d_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Exporters/Export_ms3d"> {};
class Export_ms3d_impl_Export_impl : public kinovane::kit::CExportHandler<Export_ms3d_impl_options, Export_ms3d_impl> {
};
class Export_ms3d_impl : public kinovane::kit::CFormatClass<Export_ms3d_impl, Export_ms3d_impl_options, CMs3dExport,
                                                            Export_ms3d_impl_Export_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Export_ms3d_impl";
};

// Both format classes go into the one entry, so registering this single DLL offers the importer
// and the exporter together.
KINOVANE_PLUGIN_ENTRY(102, Import_ms3d_impl, Export_ms3d_impl)
