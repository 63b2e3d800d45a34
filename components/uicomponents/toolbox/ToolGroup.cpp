/*
 * Holds the tools of one group, draws the group's header and tool rows, and answers the automation
 * calls that change them. The owning box is a plain pointer that is passed on to each tool, so a
 * change to the group can ask for a repaint, and it has to be cleared before the box goes away.
 * Changes to the name or image mark the group dirty, while adding or removing tools only repaints,
 * in line with Save, which writes no tools. Drawing uses the font and pen the caller has selected
 * into the DC.
 */
#include "ToolGroup.h"

#include "GdiObjects.h"
#include "PartList.h"
#include "ToolRow.h"
#include "PictureFile.h"

namespace kinovane {

// Callers may hold references to tools that outlive the group, so the tools are detached from the
// box here.
CToolGroup::~CToolGroup()
{
    SetToolBox(nullptr);
}

void CToolGroup::SetToolBox(IToolBoxPainter* box) noexcept
{
    box_ = box;
    for (const ComPtr<CToolInfo>& tool : tools_)
        tool->SetToolBox(box);
}

// The string assignment can throw and this method is noexcept, so the work runs inside
// ComBoundary.
HRESULT CToolGroup::Init(const wchar_t* name, IPictureDisp* image) noexcept
{
    return ComBoundary([&] {
        name_ = name ? name : L"";
        image_ = ComPtr<IPictureDisp>(image);
        return S_OK;
    });
}

void CToolGroup::Repaint() noexcept
{
    if (box_)
        box_->RepaintToolBox();
}

void CToolGroup::Changed() noexcept
{
    dirty_ = true;
    Repaint();
}

STDMETHODIMP CToolGroup::get_Name(BSTR* pVal) noexcept
{
    return CopyToBstr(name_, pVal);
}

STDMETHODIMP CToolGroup::put_Name(BSTR newVal) noexcept
{
    return ComBoundary([&] {
        // The length is taken from the BSTR, so characters after an embedded null are kept. A null
        // BSTR gives an empty name.
        name_.assign(newVal ? newVal : L"", newVal ? SysStringLen(newVal) : 0);
        Changed();
        return S_OK;
    });
}

STDMETHODIMP CToolGroup::get_Image(IPictureDisp** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = image_.CopyOut();
    return S_OK;
}

STDMETHODIMP CToolGroup::putref_Image(IPictureDisp* newVal) noexcept
{
    // Setting the same picture again neither marks the group dirty nor repaints.
    if (newVal == image_.Get())
        return S_OK;
    image_ = ComPtr<IPictureDisp>(newVal);
    Changed();
    return S_OK;
}

// The tool joins the list only after its Init has succeeded, so a failure leaves the group as it
// was and the output null.
STDMETHODIMP CToolGroup::CreateTool(BSTR name, long, VARIANT* image, VARIANT* data, IQdToolInfo** tool) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (tool)
            *tool = nullptr;
        ComPtr<CToolInfo> made;
        made.Attach(new (std::nothrow) CToolInfo());
        if (!made)
            return E_OUTOFMEMORY;
        ComPtr<IPictureDisp> picture;
        PictureFromVariant(image, picture.put());
        if (HRESULT hr = made->Init(name, picture.Get(), data); FAILED(hr))
            return hr;
        made->SetToolBox(box_);
        tools_.push_back(made);
        if (tool)
            *tool = static_cast<IQdToolInfo*>(made.CopyOut());
        Repaint();
        return S_OK;
    });
}

STDMETHODIMP CToolGroup::RemoveTool(VARIANT* item) noexcept
{
    const long index = FindPart(tools_, item);
    if (index >= 0) {
        // Keeps the tool alive past the erase, which may drop the last other reference, so that it
        // can still be detached from the box.
        ComPtr<CToolInfo> removed = tools_[size_t(index)];
        tools_.erase(tools_.begin() + index);
        removed->SetToolBox(nullptr);
        Repaint();
    }
    return S_OK;
}

STDMETHODIMP CToolGroup::RemoveAll() noexcept
{
    // Detached before the list is cleared, since a tool someone else still holds would otherwise
    // keep pointing at the box.
    for (const ComPtr<CToolInfo>& tool : tools_)
        tool->SetToolBox(nullptr);
    tools_.clear();
    Repaint();
    return S_OK;
}

// An index out of range is not an error: the call returns S_OK with a null tool.
STDMETHODIMP CToolGroup::GetTool(long index, IQdToolInfo** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    if (index >= 0 && size_t(index) < tools_.size())
        *tool = static_cast<IQdToolInfo*>(tools_[size_t(index)].CopyOut());
    return S_OK;
}

STDMETHODIMP CToolGroup::FindTool(VARIANT* item, long* index, IQdToolInfo** tool) noexcept
{
    const long found = FindPart(tools_, item);
    if (found < 0)
        return S_OK;
    if (index)
        *index = found;
    if (tool)
        *tool = static_cast<IQdToolInfo*>(tools_[size_t(found)].CopyOut());
    return S_OK;
}

STDMETHODIMP CToolGroup::Draw(hyper hdc, RECT* rect) noexcept
{
    if (!hdc || !rect)
        return E_POINTER;
    HDC dc = reinterpret_cast<HDC>(hdc);
    RECT edge = *rect;
    DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
    // Keeps the picture and name off the raised edge. A header of (0, 0, 100, 25) leaves (2, 1,
    // 98, 24).
    RECT inside{rect->left + 2, rect->top + 1, rect->right - 2, rect->bottom - 1};
    DrawToolRow(dc, inside, image_.Get(), name_.c_str());
    return S_OK;
}

STDMETHODIMP CToolGroup::DrawTools(hyper hdc, long rowHeight, OLE_COLOR selectionColor, short, long hot, long selected,
                                   RECT* rect) noexcept
{
    if (!hdc || !rect)
        return E_POINTER;
    // With no height the rows would never move down, and all the tools would be drawn over one
    // another.
    if (rowHeight <= 0)
        return S_OK;
    HDC dc = reinterpret_cast<HDC>(hdc);
    COLORREF hotColor = 0;
    OleTranslateColor(selectionColor, nullptr, &hotColor);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    LONG top = rect->top;
    // With rect from 25 to 100 and rows of 30, rows are drawn at 25 and 55; a third would end at
    // 115, so the loop stops.
    for (size_t i = 0; i < tools_.size(); ++i) {
        // The first row always; a later one only while it ends inside rect.
        if (i > 0 && top + rowHeight > rect->bottom)
            break;
        RECT row{rect->left, top, rect->right, top + rowHeight};
        // The selection colour fills the hot row, while the selected row is marked only by its
        // sunken edge. A hot value of -1 matches no row.
        const COLORREF back = long(i) == hot ? hotColor : face;
        const COLORREF oldBack = SetBkColor(dc, back);
        HBRUSH brush = CreateSolidBrush(back);
        FillRect(dc, &row, brush);
        DeleteObject(brush);
        tools_[i]->Draw(reinterpret_cast<hyper>(dc), &row);
        if (long(i) == selected) {
            DrawEdge(dc, &row, BDR_SUNKENOUTER, BF_RECT);
        } else {
            // Rectangle fills its inside with the current brush, so a hollow one is needed to keep
            // the tool just drawn visible.
            const CSelectObject hollow(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, row.left, row.top, row.right, row.bottom);
        }
        SetBkColor(dc, oldBack);
        top += rowHeight;
    }
    return S_OK;
}

STDMETHODIMP CToolGroup::get__NewEnum(IUnknown** ppEnum) noexcept
{
    return EnumerateParts(tools_, ppEnum);
}

STDMETHODIMP CToolGroup::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    if (points)
        *points = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CToolGroup::FindConnectionPoint(REFIID, IConnectionPoint** point) noexcept
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CToolGroup::GetClassID(CLSID* clsid) noexcept
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_QdToolGroup;
    return S_OK;
}

STDMETHODIMP CToolGroup::Save(IStream* stream, BOOL clearDirty) noexcept
{
    const HRESULT hr = WriteStreamVersion(stream);
    // The dirty flag survives a failed write, and also a save whose caller did not ask to clear
    // it.
    if (SUCCEEDED(hr) && clearDirty)
        dirty_ = false;
    return hr;
}

STDMETHODIMP CToolGroup::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    if (!size)
        return E_POINTER;
    // Matches Save, which writes only the version record.
    size->QuadPart = sizeof(DWORD);
    return S_OK;
}

} // namespace kinovane
