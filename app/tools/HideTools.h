// Hide Vertex and Hide Face: a click on one vertex or face, or a box dragged
// over several, hides them (no modifier or Shift), shows them again (Alt) or
// toggles each by its own state (Ctrl) in the selected mesh, one undo step a
// gesture. Picking is the view's (IVornHitTest).
#pragma once

#include "BuiltinTool.h"
#include "VisualPluginBase.h"
#include "VornHitTest.h"

#include <vector>

namespace kinovane {

class CHideToolBase : public CVisualPluginBase {
public:
    // How the elements under the gesture change, sampled at the press.
    enum eMode : int { modeHide = 1, modeHideShift = 2, modeShow = 3, modeToggle = 4 };

    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override;
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP GetIcon(HICON* icon) noexcept override;

    ULONG GetMeshFlags() noexcept override { return MESH_NOTIFY | MESH_UPDATE; }
    const wchar_t* GetCaption() noexcept override { return name_; }

    bool BackFaces() const noexcept { return backFaces_ != VARIANT_FALSE; }
    void SetBackFaces(bool on) noexcept { backFaces_ = on ? VARIANT_TRUE : VARIANT_FALSE; }

    // One element's flags under a mode: bit 0 selected, bit 1 hidden.
    static constexpr USHORT ApplyMode(USHORT flags, int mode) noexcept
    {
        constexpr USHORT kSelectedBit = 1, kHiddenBit = 2;
        switch (mode) {
        case modeShow:
            return USHORT(flags & ~(kHiddenBit | kSelectedBit));
        case modeToggle:
            return USHORT((flags ^ kHiddenBit) & ~kSelectedBit);
        default:
            return USHORT((flags | kHiddenBit) & ~kSelectedBit);
        }
    }
    static int SampleMode() noexcept;

protected:
    CHideToolBase(const wchar_t* name, const wchar_t* description, const wchar_t* noMesh, char key, int icon) noexcept;

    // The hit tests of the tool's elements: the one under a click (S_OK and
    // its index) or those inside a box.
    virtual HRESULT HitClick(IVornHitTest* hits, ULONG flags, LONG* index) noexcept = 0;
    virtual HRESULT HitBox(IVornHitTest* hits, ULONG flags, IEnumIndex** found) noexcept = 0;
    // The box's elements handed to `visitor` while the view picks them;
    // E_NOTIMPL (having handed over nothing) where the tool or the view
    // only lists them.
    virtual HRESULT VisitBox(IVornHitVisit*, ULONG, IVornHitVisitor*) noexcept { return E_NOTIMPL; }
    // Applies the mode to the listed elements (indices out of range are
    // passed over); true when the flags of one of them changed.
    virtual bool Apply(const LONG* indices, ULONG count, int mode) noexcept = 0;
    // True for a tool whose gesture turns only the selection and hidden bits
    // of vertices and notes each turn (CTurnNoter) as it makes it: its
    // undo step then holds the turned bits alone, taken after the picking,
    // where a box over a large mesh would otherwise copy every vertex's flags
    // before it.
    virtual bool NotesVertexTurns() const noexcept { return false; }
    // Notes the turned bits of vertices, four vertices a byte. The turns of
    // vertices that share a byte gather in a register until the next vertex
    // falls in another byte: a box hands over neighbours one after the
    // other, and storing and reloading the one byte for each made every
    // vertex wait for the store of the one before.
    class CTurnNoter {
    public:
        explicit CTurnNoter(BYTE* notes) noexcept : notes_(notes) {}
        CTurnNoter(const CTurnNoter&) = delete;
        CTurnNoter& operator=(const CTurnNoter&) = delete;
        ~CTurnNoter() { Flush(); }
        void Note(ULONG index, USHORT before, USHORT after) noexcept
        {
            if (index / 4 != at_) {
                Flush();
                at_ = index / 4;
            }
            pending_ ^= BYTE(((before ^ after) & kTurnedFlags) << (index % 4 * 2));
        }

    private:
        // Nothing to write before the first note: at_ starts past every byte.
        void Flush() noexcept
        {
            if (at_ != kNone)
                notes_[at_] ^= pending_;
            pending_ = 0;
        }

        static constexpr ULONG kNone = ~ULONG(0);
        BYTE* notes_;
        ULONG at_ = kNone;
        BYTE pending_ = 0;
    };
    BYTE* TurnNotes() noexcept { return turned_.data(); }
    // Whether the gesture's turns are being noted (into TurnNotes()).
    bool NotingTurns() const noexcept { return noting_; }

    tagVertex2d press_{0, 0};
    tagVertex2d current_{0, 0};
    int mode_ = modeHide;
    VARIANT_BOOL backFaces_ = VARIANT_FALSE;

private:
    static constexpr USHORT kTurnedFlags = 0x3;
    // Cleared notes for every vertex of the selected mesh, so that the pass
    // over the picked ones allocates nothing; false when there is no room.
    bool PrepareTurnNotes() noexcept;
    // The gesture's undo step from the notes; nothing when undo is off.
    void RecordNotedTurns(IUserObject* meshObject) noexcept;

    const wchar_t* name_;
    const wchar_t* description_;
    const wchar_t* noMesh_;
    int icon_;
    bool noting_ = false;
    LONG notedVertices_ = 0;
    std::vector<BYTE> turned_;
};

class CHideVertexTool final : public CBuiltinTool<CHideToolBase, IQdHideVertex, QdHideVertex> {
public:
    CHideVertexTool() noexcept;
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, BackFaces, backFaces_)
    KINOVANE_TOOL_SETTING(float, Tolerance, tolerance_)
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    USHORT GetUndoVertexFlags() noexcept override { return 4; } // the flags alone
    float Tolerance() const noexcept { return tolerance_; }
    void SetTolerance(float tolerance) noexcept { tolerance_ = tolerance; }

protected:
    HRESULT HitClick(IVornHitTest* hits, ULONG flags, LONG* index) noexcept override;
    HRESULT HitBox(IVornHitTest* hits, ULONG flags, IEnumIndex** found) noexcept override;
    HRESULT VisitBox(IVornHitVisit* hits, ULONG flags, IVornHitVisitor* visitor) noexcept override;
    bool Apply(const LONG* indices, ULONG count, int mode) noexcept override;
    bool NotesVertexTurns() const noexcept override { return true; }

private:
    template <int Mode, bool Noting>
    bool ApplyToVertices(const LONG* indices, ULONG count) noexcept;
    template <bool Noting>
    bool ApplyNoting(const LONG* indices, ULONG count, int mode) noexcept;

    float tolerance_ = 10.0f;
};

class CHideFaceTool final : public CBuiltinTool<CHideToolBase, IQdHideFace, QdHideFace> {
public:
    CHideFaceTool() noexcept;
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, BackFaces, backFaces_)
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, HideVertices, hideVertices_)
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    USHORT GetUndoVertexFlags() noexcept override { return 4; }
    USHORT GetUndoFaceFlags() noexcept override { return 16; }
    bool HideVertices() const noexcept { return hideVertices_ != VARIANT_FALSE; }
    void SetHideVertices(bool on) noexcept { hideVertices_ = on ? VARIANT_TRUE : VARIANT_FALSE; }

protected:
    HRESULT HitClick(IVornHitTest* hits, ULONG flags, LONG* index) noexcept override;
    HRESULT HitBox(IVornHitTest* hits, ULONG flags, IEnumIndex** found) noexcept override;
    bool Apply(const LONG* indices, ULONG count, int mode) noexcept override;

private:
    bool ApplyToFace(LONG index, int mode) noexcept;

    VARIANT_BOOL hideVertices_ = VARIANT_FALSE;
    // The vertices a toggle has turned in this gesture: a vertex that several
    // faces share turns once, not once per face.
    std::vector<bool> toggled_;
};

HRESULT CreateHideVertexTool(IVisualPlugin** tool) noexcept;
HRESULT CreateHideFaceTool(IVisualPlugin** tool) noexcept;

} // namespace kinovane
