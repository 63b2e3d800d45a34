// "Find Object": finds an object of the current character by name, forwards
// or backwards from the selection, and makes it the selection. A search
// goes round the character's tree at most once: back at its start it
// reports "Object not found".
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "dialogs/FindObjectDialogResources.h"

#include <windows.h>

#include <functional>

namespace kinovane {

struct FindObjectOptions {
    bool matchCase = false;
    bool wholeWord = false;
    bool forward = true;
    bool showHidden = false; // else objects flagged Hidden are passed over
};

// Whether `name` matches `text`: equal (whole word) or containing it,
// ordinal or ignoring letter case. Both count to 63 characters.
bool ObjectNameMatches(const wchar_t* name, const wchar_t* text, const FindObjectOptions& options) noexcept;

// The next object of `root`'s tree after `start` in pre-order (backwards:
// reverse pre-order) whose name matches, wrapping past the end; null when
// the search came back to `start`. A start outside the tree (or null)
// starts at `root`.
ComPtr<IUserObject> FindObjectByName(IUserObject* root, IUserObject* start, const wchar_t* text,
                                     const FindObjectOptions& options);

class CFindObjectDialog {
public:
    // `root` null: the host's current character.
    explicit CFindObjectDialog(IEditCharacter* host, IUserObject* root = nullptr) noexcept;
    CFindObjectDialog(const CFindObjectDialog&) = delete;
    CFindObjectDialog& operator=(const CFindObjectDialog&) = delete;

    // Runs modally over `owner` until Cancel; -1 when it could not open.
    INT_PTR Run(HWND owner);

    // Tells the user that nothing was found; the message box unless a test
    // puts its own in place.
    std::function<void(HWND dialog)> reportNotFound;

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Find(bool forward);

    ComPtr<IEditCharacter> host_;
    ComPtr<IUserObject> root_;
    HWND window_ = nullptr;
};

} // namespace kinovane
