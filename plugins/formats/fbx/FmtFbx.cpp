// The FBX plug-in: the importer and the exporter of ".fbx" files, answered through the kit's
// format classes. No settings and no dialog.
#include "FbxFormats.h"
#include "FormatHandlers.h"
#include "PluginEntry.h"

using kinovane::fbx::CFbxExport;
using kinovane::fbx::CFbxImport;

// Declared ahead because each handler names its format class as a template argument before that
// class is defined.
class Import_fbx_impl;
class Export_fbx_impl;

class Import_fbx_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_fbx"> {};
class Import_fbx_impl_Import_impl : public kinovane::kit::CImportHandler<Import_fbx_impl_options, Import_fbx_impl> {};
// The class passes itself to its base, which lets the kit's template reach static members such as
// kClassName without a virtual call.
class Import_fbx_impl : public kinovane::kit::CFormatClass<Import_fbx_impl, Import_fbx_impl_options, CFbxImport,
                                                           Import_fbx_impl_Import_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Import_fbx_impl";
};

// The export side mirrors the import: options with their schema path, a handler, and one format
// class that joins both with CFbxExport.
class Export_fbx_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Exporters/Export_fbx"> {};
class Export_fbx_impl_Export_impl : public kinovane::kit::CExportHandler<Export_fbx_impl_options, Export_fbx_impl> {};
class Export_fbx_impl : public kinovane::kit::CFormatClass<Export_fbx_impl, Export_fbx_impl_options, CFbxExport,
                                                           Export_fbx_impl_Export_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Export_fbx_impl";
};

// The entry lists the classes the plug-in answers for, so a further format class has to be added
// here too.
KINOVANE_PLUGIN_ENTRY(101, Import_fbx_impl, Export_fbx_impl)
