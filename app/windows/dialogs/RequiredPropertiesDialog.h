// The dialog behind the host's "EditObject": it shows one object in a hosted
// property browser and lets OK end it only when every property of the
// object's class that is flagged Required has a value.
#pragma once

#include "Kinovane_h.h"
#include "Properties_h.h"
#include "SelectionContainer.h"
#include "com/ComPtr.h"
#include "dialogs/RequiredPropertiesDialogResources.h"

#include <windows.h>

#include <string>

namespace kinovane {

class CControlHost;
class CSchemaMirror;
namespace panes {
class CPropertyProvider;
}

// The first property of the object's class, in the class's property order,
// that is flagged Required and whose value formats to no text or an empty
// one; null when there is none (or the class yields no properties).
ComPtr<IUserProperty> FindMissingRequiredProperty(IUserObject* object) noexcept;

class CRequiredPropertiesDialog {
public:
    // Holds a reference to the host and the object; undo false keeps the
    // edits made in the dialog out of the host's undo stack.
    CRequiredPropertiesDialog(IEditCharacter* host, IUserObject* object, const wchar_t* title, bool undo) noexcept;
    ~CRequiredPropertiesDialog();
    CRequiredPropertiesDialog(const CRequiredPropertiesDialog&) = delete;
    CRequiredPropertiesDialog& operator=(const CRequiredPropertiesDialog&) = delete;

    // Runs the dialog modally over owner; IDOK, IDCANCEL, or -1 when the
    // dialog could not be made.
    INT_PTR Run(HWND owner) noexcept;

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void OnInitDialog() noexcept;
    void OnDestroy() noexcept;
    void Layout() noexcept;
    void OnOk() noexcept;

    HWND window_ = nullptr;
    bool undo_;
    ComPtr<IUserObject> object_;
    ComPtr<IEditCharacter> host_;
    std::wstring title_;
    ComPtr<IQdEditManager> editManager_;
    ComPtr<CSchemaMirror> schemaMirror_;
    ComPtr<IQdPropertyBrowser> browser_;
    ComPtr<ISelectionContainer> selection_;
    ComPtr<CControlHost> controlHost_;
    ComPtr<panes::CPropertyProvider> provider_;
};

// The host's "EditObject": true exactly when the dialog ended with OK.
bool EditObject(IEditCharacter* host, IUserObject* object, const wchar_t* title, bool undo, HWND owner) noexcept;

} // namespace kinovane
