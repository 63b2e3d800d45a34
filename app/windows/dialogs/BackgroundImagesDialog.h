// "Set Background Images": the picture behind each of the six flat views of
// the 3D view, with its offsets and scale. Every change goes to the view at
// once; nothing is kept to undo and "Done" only closes the dialog.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "dialogs/BackgroundImagesResources.h"

#include <windows.h>

namespace kinovane {

// The limits of the fields: a typed scale outside 0.01 to 10 and offsets
// outside -32000 to 32000 are taken as the nearest limit.
inline constexpr float kBackgroundScaleLeast = 0.01f;
inline constexpr float kBackgroundScaleMost = 10.0f;
inline constexpr LONG kBackgroundOffsetLimit = 32000;
float ClampBackgroundScale(float scale) noexcept;
LONG ClampBackgroundOffset(LONG offset) noexcept;
// The view the dialog starts on: the focused pane's, the first (Top) for
// the 3D view and anything else outside 0 to 5.
SHORT BackgroundStartView(SHORT viewDirection) noexcept;

class CBackgroundImagesDialog {
public:
    CBackgroundImagesDialog(ICharacterView* view, IEditCharacter* host, SHORT viewDirection) noexcept;
    CBackgroundImagesDialog(const CBackgroundImagesDialog&) = delete;
    CBackgroundImagesDialog& operator=(const CBackgroundImagesDialog&) = delete;

    // Runs modally over `owner`: IDOK when closed with "Done", IDCANCEL when
    // closed otherwise, -1 when the dialog could not open.
    INT_PTR Run(HWND owner);

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit();
    void ShowView(SHORT view);
    void OnOffsetChanged(int field);
    void OnScaleChanged();
    void OnScaleScrolled();
    void Browse();
    void Clear();
    void Apply();
    void ShowScale(float scale);

    ComPtr<ICharacterView> view_;
    ComPtr<IEditCharacter> host_;
    SHORT current_ = 0;
    float scale_ = 1;
    LONG offsetX_ = 0;
    LONG offsetY_ = 0;
    // While the fields are filled their change handlers do nothing.
    bool filling_ = false;
    HWND window_ = nullptr;
};

} // namespace kinovane
