// The program's built-in tools besides Hide Vertex and Hide Face: their
// classes with their names, keys, descriptions, captions and settings, and
// their creation by name (the program's start-up) and by identifier (tool
// plug-ins ask the host for six of them). Until a tool's gestures are built
// it drags as the tool base does, and its action answers E_NOTIMPL.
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

class CMirrorTool final : public CBuiltinTool<CIdentifiedTool, IQdMirror, QdMirror> {
public:
    CMirrorTool() noexcept;
    KINOVANE_TOOL_SETTING(SHORT, Origin, origin_)
    KINOVANE_TOOL_SETTING(SHORT, direction, direction_)
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, MirrorAll, mirrorAll_)
    KINOVANE_TOOL_SETTING(float, x, point_[0])
    KINOVANE_TOOL_SETTING(float, y, point_[1])
    KINOVANE_TOOL_SETTING(float, z, point_[2])
    KINOVANE_TOOL_ACTION_TO_COME(Mirror)

private:
    SHORT origin_ = 0;
    SHORT direction_ = 0;
    VARIANT_BOOL mirrorAll_ = VARIANT_FALSE;
    std::array<float, 3> point_{};
};

class CExtrudeTool final : public CBuiltinTool<CIdentifiedTool, IQdExtrude, QdExtrude, false> {
public:
    CExtrudeTool() noexcept;
    KINOVANE_TOOL_SETTING(float, x, amount_[0])
    KINOVANE_TOOL_SETTING(float, y, amount_[1])
    KINOVANE_TOOL_SETTING(float, z, amount_[2])
    KINOVANE_TOOL_LOCKS(locks_)
    KINOVANE_TOOL_ACTION_TO_COME(Extrude)

private:
    std::array<float, 3> amount_{};
    std::array<VARIANT_BOOL, 3> locks_{VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
};

class CSplitTool final : public CBuiltinTool<CIdentifiedTool, IQdSplit, QdSplit> {
public:
    CSplitTool() noexcept;
    KINOVANE_TOOL_ACTION_TO_COME(Split)
};

class CSplitEdgeTool final : public CBuiltinTool<CIdentifiedTool, IQdSplitEdge, QdSplitEdge, false> {
public:
    CSplitEdgeTool() noexcept;
    KINOVANE_TOOL_SETTING(float, Tolerance, tolerance_)
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, Adjacent, adjacent_)

private:
    float tolerance_ = 20.0f;
    VARIANT_BOOL adjacent_ = VARIANT_TRUE;
};

// The key tools work in world space, in the selected bones' local space, or
// along the bones' own aim axes (the key panel's "Bone").
enum class KeySpace { world, local, bone };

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
