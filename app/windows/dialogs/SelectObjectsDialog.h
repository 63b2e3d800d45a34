// The Select Objects dialog: the objects below a root that derive from one
// class, listed with the class's icon; the user chooses one of them, or
// types the name of a new one ("New"), or renames the chosen one. The group
// assignment commands open it over the character's tree.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "dialogs/SelectObjectsDialogResources.h"

#include <windows.h>

#include <string>
#include <vector>

namespace kinovane {

class CSelectObjectsDialog {
public:
    // Lists the objects below `root` that derive from the class `classId` of
    // the root's tree.
    CSelectObjectsDialog(IUserObject* root, DWORD classId);
    ~CSelectObjectsDialog();
    CSelectObjectsDialog(const CSelectObjectsDialog&) = delete;
    CSelectObjectsDialog& operator=(const CSelectObjectsDialog&) = delete;

    // Runs the template `dialog` modally over `owner`: IDOK, IDCANCEL, or -1
    // when it could not open. The templates that share these handlers have
    // the list 202 and OK; the name field and its buttons are optional.
    INT_PTR Run(HWND owner, UINT dialog = IDD_SELECT_OBJECTS_NAMED);

    // After IDOK: the chosen object, none after "New".
    IUserObject* Chosen() const noexcept { return chosen_.Get(); }
    // After "New": the name typed for the new object.
    const std::wstring& NewName() const noexcept { return newName_; }

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void OnInitDialog();
    IUserObject* SelectedObject() const;
    void Accept();
    void RenameSelected();
    bool Rename(IUserObject* object, const std::wstring& name);

    ComPtr<IUserObject> root_, chosen_;
    DWORD classId_ = 0;
    std::vector<ComPtr<IUserObject>> rows_; // held while the rows point at them
    std::wstring newName_;
    HWND window_ = nullptr;
    HIMAGELIST images_ = nullptr;
};

} // namespace kinovane
