// Dialogs of the editor that come with its panes and dialogs, not with the
// shell: the object picker, the merge chooser, the check tree that picks the
// objects of an export, and the object editor. The shell asks through these
// functions; the picker is the object picker dialog; until the chooser and
// the check tree exist the stand-ins answer (the chooser as "merge
// everything", the check tree with every object ticked); the object editor
// is the required-properties dialog. Tests put their own answers in place.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "commands/SelectionPass.h"
#include "schema/SchemaExtension.h"
#include "tree/ValueEditor.h"

#include <functional>
#include <string>

namespace kinovane::shell {

// What the object picker shows and, after OK, what was chosen.
struct ObjectPickRequest {
    HWND owner = nullptr;
    IDispatch* root = nullptr;    // the objects under it are offered
    IDispatch* current = nullptr; // selected first
    IDispatch* filter = nullptr;  // a class: only instances derived from it
    LONG selectionType = 0;
    bool showEmbedded = false;
    bool multiple = false;
    std::wstring title;
    ComPtr<IDispatch> chosen;    // single selection
    ComPtr<IUnknown> collection; // multiple selection
};
// True when the user chose (OK); "Clear" is a choice of nothing. An empty
// picker restores the dialog.
using ObjectPicker = std::function<bool(ObjectPickRequest& request)>;
ObjectPicker SetObjectPicker(ObjectPicker picker);
bool PickObjects(ObjectPickRequest& request) noexcept;

// Whether `source` is merged, after the user chose what takes part; `flags`
// as the host's merge received them.
using MergeChooser = std::function<bool(HWND owner, ICharacter* source, ULONG flags)>;
MergeChooser SetMergeChooser(MergeChooser chooser);
bool ChooseMerge(HWND owner, ICharacter* source, ULONG flags) noexcept;

// The check tree over `tree`: which objects take part, and the name, guid
// and version the user gave the exported schema.
struct CheckTreeRequest {
    HWND owner = nullptr;
    IUserObject* tree = nullptr;
    std::wstring title;
    int mode = 0;
    ICheckTable* checks = nullptr; // filled from the tree's ticks
    SchemaExtensionRecord extension;
};
// True when the user confirmed (OK).
using CheckTreeChooser = std::function<bool(CheckTreeRequest& request)>;
CheckTreeChooser SetCheckTreeChooser(CheckTreeChooser chooser);
bool ChooseCheckedObjects(CheckTreeRequest& request) noexcept;

// Whether the user accepted the edits of `object` in the modal dialog
// captioned `title` over `owner`; `undo` false keeps them out of the host's
// undo stack.
using ObjectEditor =
    std::function<bool(IEditCharacter* host, IUserObject* object, const wchar_t* title, bool undo, HWND owner)>;
ObjectEditor SetObjectEditor(ObjectEditor editor);
bool EditObjectModally(IEditCharacter* host, IUserObject* object, const wchar_t* title, bool undo, HWND owner) noexcept;

// The script editor ("Edit Script") on the text property `property` of
// `object`, run modally; `debugInfo` (may be null) is the paused run of a
// debugged script. Answers 1 to resume the script, 2 to stop it, 0 when the
// editor was closed, -1 when it could not open. Tests put their own runner
// in place; an empty function restores the editor.
using ScriptEditorRunner =
    std::function<int(IEditCharacter* host, IUserObject* object, const wchar_t* property, IUserObject* debugInfo)>;
ScriptEditorRunner SetScriptEditorRunner(ScriptEditorRunner runner);
int EditScriptText(IEditCharacter* host, IUserObject* object, const wchar_t* property, IUserObject* debugInfo) noexcept;

// Hands the object model the program's editors of values that no listener of
// their data type edits, chosen by the data type (DataTypeEditors.h): an
// object reference ("ObjectRef") or object path ("ObjectPath") with a filter
// class opens the object picker, the data types "ScriptCode" and
// "MultiLineText" open the script editor, the others their window or file
// dialog. Answers the editor handed in before.
ValueEditor HandInValueEditors();

// The windows the commands open that come with the editor's dialogs and
// have no launcher of their own (DialogLaunchers.h): the request names the
// window by its template number and hands what it is shown with. Until
// those windows exist no opener is in place: the request answers false and
// nothing opens.
struct EditorWindowRequest {
    UINT dialog = 0;
    HWND owner = nullptr;
    IEditCharacter* host = nullptr;
    IUnknown* subject = nullptr; // the object shown first
    std::wstring startPath;      // the customisation window's first object
    bool declined = false;       // out: the opener has no such window
};
using EditorWindowOpener = std::function<void(EditorWindowRequest& request)>;
EditorWindowOpener SetEditorWindowOpener(EditorWindowOpener opener);
bool OpenEditorWindow(EditorWindowRequest& request) noexcept;

// Puts the program's own editor windows behind the opener: the About box
// (303) and the Tip of the Day (277), modal, Find Object (346) and Batch
// Conversion (426), modal, "Set Accelerator Key" (392) and Edit Transform
// (451), modal, for the subject, and the Joint Editor (327, modeless) of the
// subject bone; the opener declines the windows that do not exist yet.
// Answers the opener handed in before.
EditorWindowOpener HandInEditorWindows();

} // namespace kinovane::shell
