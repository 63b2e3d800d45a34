// EditCharacter2.h - the host's second interface: eleven operations that
// follow the 63 slots of IEditCharacter in the main frame's one table. It is
// declared outside the type library and never marshalled.
#pragma once

#include "HelpText.h"
#include "Kinovane_h.h"

struct IVisualPlugin;

struct IEditCharacter2 : public IEditCharacter {
    virtual HRESULT STDMETHODCALLTYPE CreateHelpText(IVornHelpText** ppHelp) = 0;
    // A null text only hides the frame's pop-up; 0 milliseconds means 5000.
    virtual HRESULT STDMETHODCALLTYPE DisplayHelpText(LPCWSTR text, LONG milliseconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVisualPluginFromDll(BSTR dllPath, BSTR classText,
                                                                IVisualPlugin** ppPlugin) = 0;
    // The current character's default mesh posed at the frame of the
    // animation, written into `mesh`.
    virtual HRESULT STDMETHODCALLTYPE GetMeshPoseByFrame(LONG frame, IAnimation* anim, IMesh* mesh) = 0;
    // The same at a time in milliseconds.
    virtual HRESULT STDMETHODCALLTYPE GetMeshPoseByTime(ULONG time, IAnimation* anim, IMesh* mesh) = 0;
    // Four slots kept free: they do nothing and answer S_OK.
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    // A plug-in's format object handed over by its "...Ex" factory.
    virtual HRESULT STDMETHODCALLTYPE AddImportPlugin(void* plugin) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddExportPlugin(void* plugin) = 0;
};

__CRT_UUID_DECL(IEditCharacter2, 0x0281134b, 0xa52e, 0x49ca, 0x82, 0x74, 0x53, 0x61, 0xaf, 0x63, 0x5f, 0x82)
