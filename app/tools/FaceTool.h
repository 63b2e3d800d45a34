// "Face": a tool object of the user interface (class FaceTool) that builds a
// triangle, or a two-sided pair, from three vertices of the selected mesh
// clicked in a pane. The program answers its methods natively.
#pragma once

#include "Kinovane_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <array>
#include <functional>

namespace kinovane::tools {

class CFaceTool final : public CComObject<IKinovaneEvents> {
public:
    // Asks whether the back of an existing face is wanted; a message box
    // over the main window unless a test puts its own answer in place.
    using BackfaceQuestion = std::function<bool(HWND owner)>;

    // Hears the tool's methods and Reset, and the refreshes of the active
    // character's meshes, which end the picking.
    HRESULT Connect(IEditCharacter* host) noexcept;
    void Disconnect() noexcept;
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // A click: the nearest vertex within the tool's Tolerance is picked; the
    // third builds the face.
    HRESULT SetStartPoint(IUserObject* tool, SHORT pane, SHORT view, float x, float y) noexcept;
    // The same with the tool's settings read.
    HRESULT Pick(SHORT pane, SHORT view, float x, float y, float tolerance, bool backfaces) noexcept;
    HRESULT Render(SHORT pane) noexcept;
    void Reset() noexcept;

    LONG PickedCount() const noexcept { return numPicked_; }
    const std::array<USHORT, 3>& Picked() const noexcept { return picked_; }
    void SetBackfaceQuestion(BackfaceQuestion question) { question_ = std::move(question); }

private:
    int NearestVertex(IMesh* mesh, SHORT pane, float x, float y, float tolerance) noexcept;
    HRESULT Build(IMesh* mesh, IModel* model, const std::array<USHORT, 3>* front,
                  const std::array<USHORT, 3>* back) noexcept;
    void GiveUp(const wchar_t* help) noexcept;

    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> view_;
    ULONG cookie_ = 0;
    ULONG meshCookie_ = 0;
    LONG numPicked_ = 0;
    std::array<USHORT, 3> picked_{};
    BackfaceQuestion question_;
};

// Whether a face of the mesh has the three indices in the same turning order.
bool FaceExists(IMesh* mesh, const std::array<USHORT, 3>& corners) noexcept;

} // namespace kinovane::tools
