// The BVH plug-in: two importers and two exporters of ".bvh" motion files,
// answered through the kit's format classes. No settings and no dialog.
#include "BvhFormats.h"
#include "FormatHandlers.h"
#include "PluginEntry.h"

using kinovane::bvh::CBvhExport;
using kinovane::bvh::CBvhImport;
using kinovane::bvh::CPoserBvhExport;
using kinovane::bvh::CPoserBvhImport;

// These names are declared first because each handler below takes its format class as a template
// argument before that class is defined, while the format class in turn takes the finished handler
// as an argument of its own.
class Import_bvh_impl;
class Import_bvh1_impl;
class Export_bvh_impl;
class Export_bvh1_impl;

// A format is built from three classes in a fixed order: options holding the schema path, a
// handler over those options, then the format class joining both to the plug-in class that does
// the work.
class Import_bvh_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_bvh"> {};
class Import_bvh_impl_Import_impl : public kinovane::kit::CImportHandler<Import_bvh_impl_options, Import_bvh_impl> {};
class Import_bvh_impl : public kinovane::kit::CFormatClass<Import_bvh_impl, Import_bvh_impl_options, CBvhImport,
                                                           Import_bvh_impl_Import_impl> {
public:
    // The literal is separate from the identifier, so renaming the class does not change this
    // string.
    static constexpr const wchar_t* kClassName = L"Import_bvh_impl";
};

class Import_bvh1_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_poser_bvh"> {};
class Import_bvh1_impl_Import_impl : public kinovane::kit::CImportHandler<Import_bvh1_impl_options, Import_bvh1_impl> {
};
class Import_bvh1_impl : public kinovane::kit::CFormatClass<Import_bvh1_impl, Import_bvh1_impl_options, CPoserBvhImport,
                                                            Import_bvh1_impl_Import_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Import_bvh1_impl";
};

// The exporters follow the importers' pattern, with CExportHandler in place of CImportHandler and
// a schema path under Exporters.
class Export_bvh_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Exporters/Export_bvh"> {};
class Export_bvh_impl_Export_impl : public kinovane::kit::CExportHandler<Export_bvh_impl_options, Export_bvh_impl> {};
class Export_bvh_impl : public kinovane::kit::CFormatClass<Export_bvh_impl, Export_bvh_impl_options, CBvhExport,
                                                           Export_bvh_impl_Export_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Export_bvh_impl";
};

class Export_bvh1_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Exporters/Export_poser_bvh"> {};
class Export_bvh1_impl_Export_impl : public kinovane::kit::CExportHandler<Export_bvh1_impl_options, Export_bvh1_impl> {
};
class Export_bvh1_impl : public kinovane::kit::CFormatClass<Export_bvh1_impl, Export_bvh1_impl_options, CPoserBvhExport,
                                                            Export_bvh1_impl_Export_impl> {
public:
    static constexpr const wchar_t* kClassName = L"Export_bvh1_impl";
};

// A new format class has to be added to this list as well as defined above, because the macro
// receives the classes by name.
KINOVANE_PLUGIN_ENTRY(101, Import_bvh_impl, Export_bvh_impl, Export_bvh1_impl, Import_bvh1_impl)
