/*
 * Gives tools a shared identity and creates tools from a text. CIdentifiedTool keeps the
 * ToolIdentity handed to it, derives the key code and the category from it, and answers the name,
 * description, caption and icon calls from that copy. Creation walks a table of texts and
 * creators: CreateBuiltinTool compares identifiers in any case, CreateProgramTool compares names
 * exactly and passes a name it lacks on to CreateViewBuiltinTool. The two differ in what a refused
 * text leaves in the output.
 */
#include "BuiltinTools.h"

#include "ContextMenuTool.h"
#include "ExtrudeTool.h"
#include "HideTools.h"
#include "IkTool.h"
#include "KeyTools.h"
#include "MirrorTool.h"
#include "SelectBoneTool.h"
#include "SplitBoneTool.h"
#include "SplitTools.h"

#include <cwchar>
#include <new>

namespace kinovane {

// ---- the identity every such tool shows ----

CIdentifiedTool::CIdentifiedTool(const ToolIdentity& identity) noexcept : identity_(identity)
{
    SetIdentity(identity);
}

void CIdentifiedTool::SetIdentity(const ToolIdentity& identity) noexcept
{
    // Copies the pointers, not the characters, so the texts must outlive the tool.
    identity_ = identity;
    // The low byte of VkKeyScanA is the virtual key code; the mask drops the shift state held in
    // the high byte.
    key_ = identity.key ? ULONG(VkKeyScanA(identity.key) & 0xFF) : 0;
    try {
        category_ = identity.category;
    } catch (const std::bad_alloc&) {
        // An exception must not leave a noexcept function, so a failed allocation leaves the
        // category empty.
        category_.clear();
    }
}

STDMETHODIMP CIdentifiedTool::get_Name(BSTR* pVal) noexcept
{
    return CopyTextOut(identity_.name, pVal);
}

STDMETHODIMP CIdentifiedTool::get_Desc(BSTR* pVal) noexcept
{
    return CopyTextOut(identity_.description, pVal);
}

STDMETHODIMP CIdentifiedTool::GetIcon(HICON* icon) noexcept
{
    if (!icon)
        return E_POINTER;
    *icon = ToolIcon(identity_.icon);
    return S_OK;
}

// ---- creation ----

namespace {

using ToolCreator = HRESULT (*)(IVisualPlugin**) noexcept;

struct NamedCreator {
    const wchar_t* text;
    ToolCreator create;
};

constexpr NamedCreator kIdentifiedTools[] = {
    {L"{2062B50D-F41C-4995-A334-436934958206}", &CreateSelectBoneTool},
    {L"{A3E9F1FA-1E28-4bbe-8E2B-EEA2E3E602DA}", &CreateRotateKeyTool},
    {L"{63FE5D88-C868-4214-915D-2B70834F7B88}", &CreateRotateKeyLocalTool},
    {L"{EB1A387F-F172-4e72-AA8D-5D2254A2269D}", &CreateTranslateKeyTool},
    {L"{8BD96CF3-1040-4d7e-83F5-5FB868F92966}", &CreateTranslateKeyLocalTool},
    {L"{A82484CA-AFDB-4f8f-8AA5-5F6C6393B0C7}", &CreateScaleKeyTool},
};

constexpr NamedCreator kProgramTools[] = {
    {L"Select Bone", &CreateSelectBoneTool},
    {L"Hide Vertex", &CreateHideVertexTool},
    {L"Hide Face", &CreateHideFaceTool},
    {L"Mirror", &CreateMirrorTool},
    {L"Extrude", &CreateExtrudeTool},
    {L"Split", &CreateSplitTool},
    {L"Split Edges", &CreateSplitEdgeTool},
    {L"Split Bone", &CreateSplitBoneTool},
    {L"Rotate Key", &CreateRotateKeyTool},
    {L"Rotate Key Local", &CreateRotateKeyLocalTool},
    {L"Translate Key", &CreateTranslateKeyTool},
    {L"Translate Key Local", &CreateTranslateKeyLocalTool},
    {L"Scale Key", &CreateScaleKeyTool},
    {L"Inverse Kinematics", &CreateAnimateIKTool},
};

} // namespace

HRESULT CreateBuiltinTool(const wchar_t* identifier, IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    // From here a refused text leaves *tool as the caller set it; only a creator's failure writes
    // null.
    if (!identifier)
        return E_FAIL;
    for (const NamedCreator& entry : kIdentifiedTools)
        if (_wcsicmp(identifier, entry.text) == 0) {
            const HRESULT hr = entry.create(tool);
            if (FAILED(hr))
                *tool = nullptr;
            return hr;
        }
    return E_FAIL;
}

HRESULT CreateProgramTool(const wchar_t* name, IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    if (!name)
        return E_INVALIDARG;
    for (const NamedCreator& entry : kProgramTools)
        if (std::wcscmp(name, entry.text) == 0)
            return entry.create(tool);
    // The output is already null here, and the result for such a name is whatever this call
    // answers.
    return CreateViewBuiltinTool(name, tool);
}

} // namespace kinovane
