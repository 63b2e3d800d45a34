// The COLLADA plug-in: one importer of ".dae" and ".xml" documents,
// answered through the kit's format classes.
#include "ColladaFormats.h"
#include "FormatHandlers.h"
#include "PluginEntry.h"

using kinovane::collada::CColladaImport;

class Import_dae_xml_impl;

class Import_dae_xml_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_dae_xml"> {};
class Import_dae_xml_impl_Import_impl
    : public kinovane::kit::CImportHandler<Import_dae_xml_impl_options, Import_dae_xml_impl> {};
class Import_dae_xml_impl : public kinovane::kit::CFormatClass<Import_dae_xml_impl, Import_dae_xml_impl_options,
                                                               CColladaImport, Import_dae_xml_impl_Import_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Import_dae_xml_impl";
};

KINOVANE_PLUGIN_ENTRY(101, Import_dae_xml_impl)
