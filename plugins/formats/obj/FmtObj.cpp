// The OBJ plug-in: one importer and one exporter of Wavefront ".obj" files
// and their MTL libraries, answered through the kit's format classes.
#include "FormatHandlers.h"
#include "ObjFormats.h"
#include "PluginEntry.h"

using kinovane::obj::CObjExport;
using kinovane::obj::CObjImport;

// Declared ahead because each handler below takes its format class as a template argument before
// that class is defined, while the format class in turn takes the handler.
class Import_obj_impl;
class Export_obj_impl;

// The schema path is part of the type, so the handler and the format class, which both name this
// options type, cannot disagree about it.
class Import_obj_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_obj"> {};
class Import_obj_impl_Import_impl : public kinovane::kit::CImportHandler<Import_obj_impl_options, Import_obj_impl> {};
class Import_obj_impl : public kinovane::kit::CFormatClass<Import_obj_impl, Import_obj_impl_options, CObjImport,
                                                           Import_obj_impl_Import_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Import_obj_impl";
};

// The exporter repeats the importer's chain of options, handler and format class, with CObjExport
// doing the work and CExportHandler in place of CImportHandler.
class Export_obj_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Exporters/Export_obj"> {};
class Export_obj_impl_Export_impl : public kinovane::kit::CExportHandler<Export_obj_impl_options, Export_obj_impl> {};
class Export_obj_impl : public kinovane::kit::CFormatClass<Export_obj_impl, Export_obj_impl_options, CObjExport,
                                                           Export_obj_impl_Export_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Export_obj_impl";
};

KINOVANE_PLUGIN_ENTRY(101, Import_obj_impl, Export_obj_impl)
