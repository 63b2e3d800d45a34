// FormatPlugins.h - the plain format objects of importers and exporters:
// tables of operations without reference counting, owned by whoever made
// them and ended through Destroy. Paths are ANSI; results are the format
// codes (0 success, 1 wrong kind of file, 2 file cannot be opened, 3 out of
// memory, other values per format).
#pragma once

#include "Kinovane_h.h"

struct IImportPlugin {
    virtual const char* STDMETHODCALLTYPE GetVersion() = 0;
    // The extensions read, with dots, separated by ";".
    virtual const char* STDMETHODCALLTYPE GetExtension() = 0;
    virtual const char* STDMETHODCALLTYPE GetDescription() = 0;
    virtual int STDMETHODCALLTYPE Import(const char* path, ICharacter* target, ICharacter* current, HWND parent) = 0;
    virtual void STDMETHODCALLTYPE Destroy() = 0;
};

struct IExportPlugin {
    virtual const char* STDMETHODCALLTYPE GetVersion() = 0;
    virtual const char* STDMETHODCALLTYPE GetExtension() = 0;
    virtual const char* STDMETHODCALLTYPE GetDescription() = 0;
    // settings may be null.
    virtual int STDMETHODCALLTYPE Export(const char* path, ICharacter* source, IUserObject* settings, HWND parent) = 0;
    virtual void STDMETHODCALLTYPE Destroy() = 0;
};

// Exporters with options add a sixth operation with the same arguments.
struct IExportPluginWithSettings : public IExportPlugin {
    virtual int STDMETHODCALLTYPE ExportSettings(const char* path, ICharacter* source, IUserObject* settings,
                                                 HWND parent) = 0;
};

// Texture importers and exporters: the same plain shape, over textures. Import
// and Export return 0 on success and any other value on failure; the importer
// flags are reserved (0), the exporter's format is the depth the user asked for.
struct ITextureImporter {
    virtual const char* STDMETHODCALLTYPE GetVersion() = 0;
    virtual const char* STDMETHODCALLTYPE GetExtension() = 0;
    virtual const char* STDMETHODCALLTYPE GetDescription() = 0;
    virtual int STDMETHODCALLTYPE Import(const char* path, ITexture* texture, int flags) = 0;
    virtual void STDMETHODCALLTYPE Destroy() = 0;
};

struct ITextureExporter {
    virtual const char* STDMETHODCALLTYPE GetVersion() = 0;
    virtual const char* STDMETHODCALLTYPE GetExtension() = 0;
    virtual const char* STDMETHODCALLTYPE GetDescription() = 0;
    virtual int STDMETHODCALLTYPE Export(const char* path, ITexture* texture, eTextureFormat format) = 0;
    virtual void STDMETHODCALLTYPE Destroy() = 0;
};

// The factories a texture plug-in exports by name: *count gets the number of
// objects; with a null array nothing else happens, otherwise the objects are
// created into array[0 .. *count - 1]. 0 on success.
using CreateTextureImportersProc = int(STDMETHODCALLTYPE*)(ITextureImporter** array, int* count);
using CreateTextureExportersProc = int(STDMETHODCALLTYPE*)(ITextureExporter** array, int* count);
