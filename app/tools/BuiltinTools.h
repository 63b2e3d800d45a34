// The program's built-in tools: the identity a tool shows (name, key,
// description, caption, icon), and their creation by name (the program's
// start-up) and by identifier (tool plug-ins ask the host for six of them).
// The tools themselves live beside this (ExtrudeTool.h, MirrorTool.h,
// SplitTools.h, HideTools.h ...).
#pragma once

#include "BuiltinTool.h"

#include <array>

namespace kinovane {

// A tool's fixed texts and its icon in the program's icon table.
struct ToolIdentity {
    const wchar_t* name;
    const wchar_t* category;
    char key; // 0: none
    const wchar_t* description;
    const wchar_t* caption;
    int icon;
};

class CIdentifiedTool : public CVisualPluginBase {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override;
    STDMETHODIMP GetIcon(HICON* icon) noexcept override;
    const wchar_t* GetCaption() noexcept override { return identity_.caption; }

protected:
    explicit CIdentifiedTool(const ToolIdentity& identity) noexcept;
    void SetIdentity(const ToolIdentity& identity) noexcept;

private:
    ToolIdentity identity_;
};

// The key tools work in world space, in the selected bones' local space, or
// along the bones' own aim axes (the key panel's "Bone").
enum class KeySpace { World, Local, Bone };

// Each makes one new tool (the caller holds its one reference), or stores
// null and answers E_OUTOFMEMORY.
HRESULT CreateSelectBoneTool(IVisualPlugin** tool) noexcept;
HRESULT CreateMirrorTool(IVisualPlugin** tool) noexcept;
HRESULT CreateExtrudeTool(IVisualPlugin** tool) noexcept;
HRESULT CreateSplitTool(IVisualPlugin** tool) noexcept;
HRESULT CreateSplitEdgeTool(IVisualPlugin** tool) noexcept;
HRESULT CreateSplitBoneTool(IVisualPlugin** tool) noexcept;
HRESULT CreateRotateKeyTool(IVisualPlugin** tool) noexcept;
HRESULT CreateRotateKeyLocalTool(IVisualPlugin** tool) noexcept;
HRESULT CreateTranslateKeyTool(IVisualPlugin** tool) noexcept;
HRESULT CreateTranslateKeyLocalTool(IVisualPlugin** tool) noexcept;
HRESULT CreateScaleKeyTool(IVisualPlugin** tool) noexcept;
HRESULT CreateAnimateIKTool(IVisualPlugin** tool) noexcept;

// The tool of one of the six identifiers that tool plug-ins ask the host for
// (compared in any case; not the classes' identifiers): S_OK and the new
// tool; E_FAIL and the output untouched for any other text; a creator's
// failure with a null output.
HRESULT CreateBuiltinTool(const wchar_t* identifier, IVisualPlugin** tool) noexcept;

// The program's built-in tool of that name, as the plug-in host asks at
// start-up ("Hide Vertex", "Rotate Key Local", "ContextMenu" ...):
// E_INVALIDARG for a name of no built-in tool.
HRESULT CreateProgramTool(const wchar_t* name, IVisualPlugin** tool) noexcept;

} // namespace kinovane
