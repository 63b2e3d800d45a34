// The Merge dialog: which objects of a source tree take part in a merge, a
// schema export or an export of the selection, as a tree with check boxes.
// Checking a row checks the rows above it, unchecking one unchecks the rows
// below it; objects never shown keep their first choice: everything but the
// System objects (and, for a merge of animations, only the skeleton and the
// animations).
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "commands/SelectionPass.h"
#include "dialogs/MergeDialogResources.h"
#include "schema/SchemaExtension.h"

#include <windows.h>

#include <string>
#include <unordered_map>

namespace kinovane {

// Every object of the tree without the System flag is included, with all
// its ancestors; with `animationsOnly` only those of its "Skeleton" and
// "Animations".
void MarkInitialInclusion(IUserObject* source, bool animationsOnly, ICheckTable& table) noexcept;

class CMergeDialog {
public:
    CMergeDialog(IUserObject* source, std::wstring caption, bool schemaExtension, bool animationsOnly) noexcept;
    CMergeDialog(const CMergeDialog&) = delete;
    CMergeDialog& operator=(const CMergeDialog&) = delete;

    // Runs modally over `owner`: IDOK or IDCANCEL; -1 when it could not open.
    INT_PTR Run(HWND owner);
    // After IDOK: 1 for an included object, 0 (or no entry) for one left out.
    ICheckTable& Inclusion() noexcept { return inclusion_; }
    // After IDOK, with the schema-extension fields: name, version and guid.
    const SchemaExtensionRecord& Extension() const noexcept { return extension_; }

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void FillExtensions();
    void ChooseExtension();
    void SaveChecks();
    void FillTree();
    HTREEITEM AddRows(HTREEITEM parent, IUserObject* object);
    void FollowCheck(HTREEITEM row);
    void CheckAll();
    void Accept();

    ComPtr<IUserObject> source_;
    std::wstring caption_;
    bool schemaExtension_;
    bool animationsOnly_;
    CCheckTable inclusion_;
    SchemaExtensionRecord extension_;
    std::vector<SchemaExtensionRecord> extensions_;
    DWORD hiddenMask_ = 65; // NoPersist | Hidden
    HWND window_ = nullptr;
    HWND tree_ = nullptr;
    HIMAGELIST images_ = nullptr;
};

} // namespace kinovane
