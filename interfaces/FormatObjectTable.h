// FormatObjectTable.h - how an importer or exporter object of the user
// interface finds the plain format object it stands for. The host registers
// each plain object under a token it issues and stores the token in the
// object's "Handle"; the object asks the host, through this interface on the
// host interface, for the plain object when one of its methods runs. A token
// the host did not issue, issued for another kind of object or withdrawn when
// its object was destroyed reaches nothing.
#pragma once

#include <unknwn.h>

enum FormatObjectKind : DWORD {
    fokImporter = 1,        // IImportPlugin
    fokExporter = 2,        // IExportPlugin
    fokTextureImporter = 3, // ITextureImporter
    fokTextureExporter = 4, // ITextureExporter
};

struct IFormatObjectTable : public IUnknown {
    // S_OK and the plain object (not reference counted: the host owns it), or
    // E_INVALIDARG and null for a token that names no live object of `kind`.
    virtual HRESULT STDMETHODCALLTYPE ResolveFormatObject(UINT token, DWORD kind, void** object) = 0;
};

__CRT_UUID_DECL(IFormatObjectTable, 0x2184f679, 0xc177, 0x46b7, 0x92, 0x67, 0xe5, 0xaa, 0x96, 0xfe, 0x8a, 0x80)
