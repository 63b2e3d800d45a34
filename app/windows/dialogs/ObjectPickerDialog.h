// The object picker: a modal dialog that chooses one object (or, in list
// mode, several) deriving from a filter class, among the objects of a tree,
// the classes derived from a class, the properties of a class or the members
// of a class. The object-reference editors, the host's choose-object
// services and the tools open it.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "dialogs/ObjectPickerDialogResources.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace kinovane {

// What the picker offers.
enum class PickerSelection : LONG { Objects = 1, Classes = 2, Properties = 3, Members = 4 };

struct ObjectPickerSettings {
    IUserObject* start = nullptr;   // where the search starts (may be null)
    IUserObject* current = nullptr; // selected first (may be null)
    IUserClass* filter = nullptr;   // null: the class "Instance" of the start object's tree
    LONG selectionType = 1;         // a PickerSelection
    bool showEmbedded = false;      // also below a candidate, or inherited properties
    bool listMode = false;          // a list of several choices, no tree
    std::wstring caption;           // empty: the caption built from the classes
};

// What the user chose after IDOK: the object (null when cleared) or, in list
// mode, the chosen objects in list order (empty when cleared).
struct ObjectPickerResult {
    ComPtr<IUserObject> chosen;
    ComPtr<IEnumUserObjects> chosenList;
};

class CObjectPickerDialog {
public:
    explicit CObjectPickerDialog(ObjectPickerSettings settings);
    ~CObjectPickerDialog();
    CObjectPickerDialog(const CObjectPickerDialog&) = delete;
    CObjectPickerDialog& operator=(const CObjectPickerDialog&) = delete;

    // Runs modally over `owner`: IDOK, IDCANCEL, or -1 when the dialog could
    // not open (then nothing is chosen).
    INT_PTR Run(HWND owner);
    const ObjectPickerResult& Result() const noexcept { return result_; }

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void FindCandidates();
    void MarkCandidate(IUserObject* object);
    void SearchBelow(IUserObject* from, bool stopAtCandidates);
    BYTE& FlagOf(IUserObject* object);
    void OnInitDialog();
    void FillTree();
    void ShowPage(bool tree);
    void SetCurrent(IUserObject* object);
    void OnTreeSelection(LPARAM itemData);
    void OnListSelection(HWND list);
    void Accept();
    void Clear();
    void DrawRow(const DRAWITEMSTRUCT& draw) const;

    ObjectPickerSettings settings_;
    ComPtr<IUserObject> start_, current_, filterObject_, searchRoot_;
    ComPtr<IUserClass> filter_;
    std::wstring builtCaption_;
    // One byte per object ID in pages of 4096: bit 1 on the way to a
    // candidate (shown in the tree), bit 2 a candidate (selectable).
    std::vector<std::unique_ptr<BYTE[]>> flagPages_;
    std::vector<ComPtr<IUserObject>> candidates_, held_;
    ObjectPickerResult result_;
    HWND window_ = nullptr;
    HIMAGELIST images_ = nullptr;
    bool filling_ = false;
};

} // namespace kinovane
