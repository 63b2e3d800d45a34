// The FBX plug-in: the exporter of ".fbx" files, answered through the kit's
// format classes. No settings and no dialog.
#include "FbxFormats.h"
#include "FormatHandlers.h"
#include "PluginEntry.h"

using kinovane::fbx::CFbxExport;

class Export_fbx_impl;

class Export_fbx_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Exporters/Export_fbx"> {};
class Export_fbx_impl_Export_impl : public kinovane::kit::CExportHandler<Export_fbx_impl_options, Export_fbx_impl> {};
class Export_fbx_impl : public kinovane::kit::CFormatClass<Export_fbx_impl, Export_fbx_impl_options, CFbxExport,
                                                           Export_fbx_impl_Export_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Export_fbx_impl";
};

KINOVANE_PLUGIN_ENTRY(101, Export_fbx_impl)
