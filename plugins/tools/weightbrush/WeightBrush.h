// The weight brush, "Paint Vertex Weights": with a bone selected, a press and
// drag over the character's default mesh writes the bone into a channel (a
// bone slot) of every vertex within reach of the cursor and/or a weight into
// that channel, keeping the vertex's other weights consistent by the chosen
// rule. One stroke is one undo step.
#pragma once

#include "ToolPlugin.h"
#include "WeightBrush_h.h"
#include "mesh/MeshLock.h"

#include <memory>
#include <vector>

namespace kinovane::weightbrush {

// The kinds of change a stroke makes, and the rules that keep the weights valid.
enum Assignment : SHORT { kBoneAndWeight = 0, kBoneOnly = 1, kWeightOnly = 2 };
enum Validation : SHORT { kAdjustOthers = 0, kClipValue = 1, kNoValidation = 2 };
inline constexpr LONG kAnySlot = 4;

// What a stroke writes into, and with what, taken at each move of the cursor.
struct StrokeRecords {
    tagVornVertex* vertices;
    LONG count;
    BYTE* visited; // one per vertex: painted by this stroke (the <any> channel)
    BYTE bone;
    float weight;
    SHORT assignment;
};

void LoadBrushIcon(HINSTANCE instance) noexcept;
void DestroyBrushIcon() noexcept;

class CPaintVertexWeights final : public tools::CTool<IPaintVertexWeights> {
public:
    // ---- IPaintVertexWeights ----
    STDMETHODIMP get_Assignment(short* pVal) noexcept override { return ValueOut(assignment_, pVal); }
    STDMETHODIMP put_Assignment(short newVal) noexcept override;
    STDMETHODIMP get_Tolerance(float* pVal) noexcept override { return ValueOut(tolerance_, pVal); }
    STDMETHODIMP put_Tolerance(float newVal) noexcept override;
    STDMETHODIMP get_BackFaces(VARIANT_BOOL* pVal) noexcept override { return ValueOut(backFaces_, pVal); }
    STDMETHODIMP put_BackFaces(VARIANT_BOOL newVal) noexcept override;
    STDMETHODIMP get_Channel(long* pVal) noexcept override { return ValueOut(channel_, pVal); }
    STDMETHODIMP put_Channel(long newVal) noexcept override;
    STDMETHODIMP get_Weight(float* pVal) noexcept override { return ValueOut(weight_, pVal); }
    STDMETHODIMP put_Weight(float newVal) noexcept override;
    STDMETHODIMP get_Validation(short* pVal) noexcept override { return ValueOut(validation_, pVal); }
    STDMETHODIMP put_Validation(short newVal) noexcept override;

    // ---- IVisualPlugin ----
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override { return tools::ZeroNotImplemented(pVal); }
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Category(BSTR* pVal) noexcept override;
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override { return tools::ZeroNotImplemented(pVal); }
    STDMETHODIMP Startup(IEditCharacter* host, ICharacterView* view) noexcept override;
    STDMETHODIMP Shutdown() noexcept override;
    STDMETHODIMP SetActive(LONG) noexcept override { return S_OK; }
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return S_OK; }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG* handled) noexcept override;
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return E_NOTIMPL; }

    // ---- ICategorizeProperties: every property in one category ----
    STDMETHODIMP MapPropertyToCategory(DISPID, PROPCAT* category) noexcept override;
    STDMETHODIMP GetCategoryName(PROPCAT, LCID, BSTR* name) noexcept override;

    ~CPaintVertexWeights() override;

protected:
    const wchar_t* Name() const noexcept override { return L"Paint Vertex Weights"; }
    const wchar_t* Desc() const noexcept override
    {
        return L"Select a bone then click+drag over vertices to set their weighting and assignment.";
    }
    HICON Icon() const noexcept override;
    std::span<const ToolCategory> Categories() const noexcept override { return {}; }
    std::span<const ToolDataType> DataTypes() const noexcept override;
    bool EnumList(DISPID id, std::vector<ToolChoice>& list) override;

private:
    void EndStroke() noexcept;
    // Paints the vertices the view finds within reach of (x, y).
    void PaintAt(SHORT pane, float x, float y) noexcept;

    SHORT assignment_ = kBoneAndWeight;
    float tolerance_ = 10.0f;
    VARIANT_BOOL backFaces_ = VARIANT_FALSE;
    long channel_ = 0;
    float weight_ = 1.0f;
    SHORT validation_ = kNoValidation;

    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> view_;
    bool painting_ = false;
    BYTE bone_ = 0;
    ComPtr<IMesh> strokeMesh_;
    std::unique_ptr<CMeshLock> lock_;
    std::vector<BYTE> visited_;
    LONG processed_ = 0;
};

} // namespace kinovane::weightbrush
