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

// A command plug-in object: the host lists it as command 60000 + its index
// and runs Execute when the command is chosen; a non-zero result is a format
// code the host reports. The name "Separator" (any case) marks a gap.
struct IFunctionPlugin {
    virtual const char* STDMETHODCALLTYPE GetVersion() = 0;
    virtual const char* STDMETHODCALLTYPE GetName() = 0;
    virtual const char* STDMETHODCALLTYPE GetCaption() = 0;
    virtual int STDMETHODCALLTYPE Execute(IEditCharacter* host) = 0;
    virtual void STDMETHODCALLTYPE Destroy() = 0;
};

// The exports the host looks up in a plug-in DLL by name. Each is optional.
// RegisterEventHandlers(host, 1) at load, (host, 0) before the DLL's objects go.
using RegisterEventHandlersProc = int(STDMETHODCALLTYPE*)(IEditCharacter* host, int startup);
// GetSchema("schema/ui", null) gives the length of the plug-in's schema text,
// GetSchema("schema/ui", buffer) copies it (no terminator).
using GetSchemaProc = int(STDMETHODCALLTYPE*)(const char* name, void* buffer);
// The count-then-fill factories: CreateImportPlugins, CreateExportPlugins,
// CreateFunctionPlugins, CreateVisualPlugins, CreateTextureImporters and
// CreateTextureExporters. With a null array only *count is written; with an
// array of *count entries the objects are made into it; 0 on success.
using CreatePluginObjectsProc = int(STDMETHODCALLTYPE*)(void** array, int* count);
// CreateImportPluginsEx and CreateExportPluginsEx: the plug-in hands its
// objects to the host's AddImportPlugin and AddExportPlugin.
using CreatePluginsWithHostProc = void(STDMETHODCALLTYPE*)(IEditCharacter* host);
// CreateVisualPluginByName(class text, out tool): one of the DLL's tools by
// its class text (compared without regard to case).
using CreateVisualPluginByNameProc = int(STDMETHODCALLTYPE*)(const char* classText, struct IVisualPlugin** tool);
