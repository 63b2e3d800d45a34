// The small modeless window "Show Texture" that shows one texture of the
// character at its own size. The main frame opens it on a double click of a
// texture; it follows the selection to other textures, and the user pans
// the picture by dragging with the left button. When it is destroyed it
// posts kPictureWindowClosed to the host's window so that the frame forgets
// it.
#pragma once

#include "GdiObjects.h"
#include "Kinovane_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <memory>
#include <optional>

namespace kinovane::views {

inline constexpr UINT kPictureWindowTemplate = 429;
inline constexpr UINT kPictureWindowClosed = WM_USER + 9;
inline constexpr UINT kPanCursor = 399;

class CPictureWindow final : public CComObject<IKinovaneEvents> {
public:
    static HRESULT Create(CPictureWindow** out) noexcept;

    // Keeps both; shows the texture at once when the window exists.
    void SetPicture(IEditCharacter* host, ITexture* texture) noexcept;
    // The modeless window from the dialog template in `resources` (the
    // program's module when null); null when it cannot be made.
    HWND CreateModeless(HWND parent, HINSTANCE resources = nullptr) noexcept;
    // Shows `texture` (null: nothing, a white window).
    void LoadTexture(ITexture* texture) noexcept;

    HWND Handle() const noexcept { return window_; }
    ITexture* Texture() const noexcept { return texture_.Get(); }
    bool HasPicture() const noexcept { return bool(picture_); }
    int PictureWidth() const noexcept { return width_; }
    int PictureHeight() const noexcept { return height_; }
    float PanX() const noexcept { return panX_; }
    float PanY() const noexcept { return panY_; }

    // ---- IKinovaneEvents: selection changes and refreshes of the character ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

private:
    CPictureWindow() = default;
    ~CPictureWindow() override;

    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void OnInitDialog() noexcept;
    void OnDestroy() noexcept;
    void Paint(WPARAM given) noexcept;
    void DrawPicture(HDC dc, const RECT& rect) noexcept;
    void DropPicture() noexcept;

    HWND window_ = nullptr;
    ComPtr<IEditCharacter> host_;
    ComPtr<ITexture> texture_;
    ULONG cookie_ = 0;

    // The picture: the texture as BGRA rows, top row first.
    std::unique_ptr<CMemoryDc> pictureDc_;
    CGdiObject<HBITMAP> picture_;
    std::optional<CSelectObject> pictureSelected_;
    int width_ = 256;
    int height_ = 256;
    int sourceWidth_ = 256;
    int sourceHeight_ = 256;

    // The back buffer of the client size, made at the first paint after a resize.
    std::unique_ptr<CMemoryDc> backDc_;
    CGdiObject<HBITMAP> back_;
    std::optional<CSelectObject> backSelected_;
    SIZE backSize_{0, 0};

    float zoom_ = 1.0f;
    float panX_ = 0;
    float panY_ = 0;
    bool dragging_ = false;
    POINT downPoint_{0, 0};
    POINT lastPoint_{0, 0};
};

} // namespace kinovane::views
