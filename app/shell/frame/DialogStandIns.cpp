/*
 * Puts a replaceable function in front of each dialog the shell asks for. Each asking function
 * takes a copy of the replacement in place and calls it; with none, it runs the program's own
 * dialog, except that editor windows then answer false until HandInEditorWindows has installed an
 * opener. HandInValueEditors and HandInEditorWindows install dispatchers that choose an editor by
 * data type and a window by template number. The object reference editor asks through PickObjects,
 * so a replaced picker serves it as well.
 */
#include "DialogStandIns.h"

#include "AcceleratorDialog.h"
#include "DataTypeEditors.h"

#include "FrameCommands.h"
#include "MainFrame.h"
#include "OleValues.h"
#include "PreferenceStore.h"
#include "Replaceable.h"
#include "ScriptEditor.h"
#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"
#include "dialogs/BatchConvertDialog.h"
#include "dialogs/EditTransformDialog.h"
#include "dialogs/FindObjectDialog.h"
#include "dialogs/JointEditor.h"
#include "dialogs/MergeDialog.h"
#include "dialogs/ObjectPickerDialog.h"
#include "dialogs/PresentationDialogs.h"
#include "dialogs/RequiredPropertiesDialog.h"

#include <vector>

namespace kinovane::shell {

namespace {

CReplaceable<ObjectPicker>& Picker()
{
    // Made at the first call, so a replacement can be put in place during static initialisation
    // elsewhere without depending on the order of the source files. The other holders below work
    // the same way.
    static CReplaceable<ObjectPicker> picker;
    return picker;
}

CReplaceable<MergeChooser>& Chooser()
{
    static CReplaceable<MergeChooser> chooser;
    return chooser;
}

CReplaceable<CheckTreeChooser>& CheckTree()
{
    static CReplaceable<CheckTreeChooser> chooser;
    return chooser;
}

// Copies the dialog's choice of every object of the tree into the caller's table.
void CopyInclusion(IUserObject* tree, ICheckTable& from, ICheckTable& to)
{
    // An explicit stack replaces recursion, so a deep tree uses heap and not call stack. The order
    // of the visits does not matter, because each object's entry is written on its own.
    std::vector<ComPtr<IUserObject>> pending{ComPtr<IUserObject>(tree)};
    while (!pending.empty()) {
        // The reference is moved out before pop_back destroys the element; from here this local
        // keeps the object alive while its children are read.
        const ComPtr<IUserObject> object = std::move(pending.back());
        pending.pop_back();
        LONG value = 0;
        // Only a successful lookup that gives exactly 1 counts as included. A failed lookup, a 0
        // or another value such as 2 is written as 0, so each object visited gets a definite
        // entry.
        to.SetEntry(object.Get(), SUCCEEDED(from.GetEntry(object.Get(), &value)) && value == 1 ? 1 : 0);
        for (ComPtr<IUserObject>& child : ChildrenOf(object.Get()))
            pending.push_back(std::move(child));
    }
}

// "Merge": the user chooses the objects of the source that take part; the
// others leave the source (the copy being merged) before the merge.
bool RunMergeDialog(HWND owner, ICharacter* source, ULONG flags)
{
    // A null source, or one that is no IUserObject, answers false without a dialog, which the
    // caller can't tell from a cancel.
    ComPtr<IUserObject> top;
    if (!source || FAILED(source->QueryInterface(IID_PPV_ARGS(top.put()))))
        return false;
    // The second Merge brings animations only.
    CMergeDialog dialog(top.Get(), L"Merge", false, (flags & 4) != 0);
    if (dialog.Run(owner) != IDOK)
        return false;
    // Reached only after OK, so a cancelled dialog leaves the source whole.
    MergeObjects({dialog.Inclusion(), source}, nullptr, top.Get(), 0, 0, true);
    return true;
}

// The program's object picker over the request.
bool RunObjectPicker(ObjectPickRequest& request)
{
    // Each of these stays null when the request names nothing or the object lacks the interface.
    // Neither case stops the picker; the dialog is then given null for that setting.
    ComPtr<IUserObject> start, current;
    ComPtr<IUserClass> filter;
    if (request.root)
        BestEffort(request.root->QueryInterface(IID_PPV_ARGS(start.put())));
    if (request.current)
        BestEffort(request.current->QueryInterface(IID_PPV_ARGS(current.put())));
    if (request.filter)
        BestEffort(request.filter->QueryInterface(IID_PPV_ARGS(filter.put())));
    ObjectPickerSettings settings;
    settings.start = start.Get();
    settings.current = current.Get();
    settings.filter = filter.Get();
    // Callers that name no kind of choice offer objects.
    settings.selectionType = request.selectionType ? request.selectionType : LONG(PickerSelection::Objects);
    settings.showEmbedded = request.showEmbedded;
    settings.listMode = request.multiple;
    settings.caption = request.title;
    CObjectPickerDialog dialog(std::move(settings));
    if (dialog.Run(request.owner) != IDOK)
        return false;
    const ObjectPickerResult& result = dialog.Result();
    // Both answers are emptied first, so an OK with nothing chosen can't hand back what an earlier
    // use of the same request left in them. A cancel returns above and leaves them untouched.
    request.chosen = nullptr;
    request.collection = nullptr;
    // A multiple request whose result has no list falls through to the single object, so its
    // answer can arrive in `chosen` with `collection` null.
    if (request.multiple && result.chosenList)
        BestEffort(result.chosenList->QueryInterface(IID_PPV_ARGS(request.collection.put())));
    else if (result.chosen)
        BestEffort(result.chosen->QueryInterface(IID_PPV_ARGS(request.chosen.put())));
    return true;
}

// The editor of an object reference ("ObjectRef") or an object path
// ("ObjectPath"): the picker offers the objects of the data type's filter
// class and stores the choice, an empty reference or path when cleared.
// False, with no dialog, for other data types and for a type without filter.
bool EditObjectReference(IUserObject* dataType, IUserObject* object, const wchar_t* property, HWND owner)
{
    // The comparison is with S_OK and not SUCCEEDED, because S_FALSE is a success code too and
    // would pass for a match.
    const bool path = dataType->DerivesFromName(L"ObjectPath") == S_OK;
    ComPtr<IUserObject> filterObject;
    ComPtr<IDispatch> filter;
    if ((!path && dataType->DerivesFromName(L"ObjectRef") != S_OK) ||
        FAILED(dataType->GetValueObjectRefByName(L"Filter", filterObject.put())) || !filterObject ||
        FAILED(filterObject.As(&filter)))
        return false;
    // Starting values for a data type that supplies none of its own: selection kind 1, embedded
    // objects not shown.
    LONG selectionType = 1;
    BOOL showEmbedded = FALSE;
    BestEffort(dataType->GetValueLongByName(L"SelectionType", &selectionType));
    BestEffort(dataType->GetValueBoolByName(L"ShowEmbedded", &showEmbedded));
    // The members of a class start at the class the "ParentProperty" names,
    // else at the nearest class above the edited object; others at the root.
    ComPtr<IUserObject> start;
    if (selectionType == LONG(PickerSelection::Members)) {
        ComPtr<IUserObject> parentProperty;
        // One character longer than the length given to GetName and zeroed, so a name that fills
        // all 64 still ends in a zero.
        wchar_t name[65] = {};
        if (SUCCEEDED(dataType->GetValueObjectRefByName(L"ParentProperty", parentProperty.put())) && parentProperty &&
            SUCCEEDED(parentProperty->GetName(name, 64)))
            BestEffort(object->GetValueObjectRefByName(name, start.put()));
        // Also reached when "ParentProperty" names a property but the edited object holds no
        // reference in it.
        if (!start)
            BestEffort(object->GetParentByDerivedClassID(kClassClass, start.put()));
    } else {
        ComPtr<IUserClassRoot> root;
        if (SUCCEEDED(object->GetRoot(root.put())) && root)
            BestEffort(root.As(&start));
    }
    ComPtr<IUserObject> current;
    if (path) {
        CBstr text;
        // The stored path is resolved from the edited object. An empty or unresolvable one leaves
        // `current` null, and the picker gets no object to select first.
        if (SUCCEEDED(object->GetValueStringByName(property, text.put())) && text.Get() && *text.Get())
            BestEffort(object->GetObjectByPath(text.Get(), current.put()));
    } else {
        BestEffort(object->GetValueObjectRefByName(property, current.put()));
    }
    // The request carries plain pointers, so these owners, like `filter`, must live until
    // PickObjects has returned.
    ComPtr<IDispatch> startObject, currentObject;
    if (start)
        BestEffort(start.As(&startObject));
    if (current)
        BestEffort(current.As(&currentObject));
    ObjectPickRequest request;
    request.owner = owner;
    request.root = startObject.Get();
    request.current = currentObject.Get();
    request.filter = filter.Get();
    request.selectionType = selectionType;
    request.showEmbedded = showEmbedded != FALSE;
    // A cancel answers true as well: the value belongs to this editor and stays as it was. False
    // is kept for data types this function does not serve.
    if (!PickObjects(request))
        return true;
    CVariant value;
    if (path) {
        CBstr chosenPath;
        ComPtr<IUserObject> chosen;
        // With nothing chosen, or when the path can't be read, `chosenPath` stays empty and the
        // property is given "" below.
        if (request.chosen && SUCCEEDED(request.chosen.As(&chosen)))
            BestEffort(chosen->GetPath(chosenPath.put()));
        V_VT(&value.Get()) = VT_BSTR;
        V_BSTR(&value.Get()) = SysAllocString(chosenPath.Get() ? chosenPath.Get() : L"");
    } else {
        V_VT(&value.Get()) = VT_UNKNOWN;
        // Null is set before the query, so a cleared choice stores an empty reference. The
        // reference that QueryInterface adds belongs to the variant.
        V_UNKNOWN(&value.Get()) = nullptr;
        if (request.chosen)
            BestEffort(request.chosen->QueryInterface(IID_PPV_ARGS(&V_UNKNOWN(&value.Get()))));
    }
    BestEffort(object->SetValueByName(property, &value.Get()));
    return true;
}

CReplaceable<ObjectEditor>& Editor()
{
    static CReplaceable<ObjectEditor> editor;
    return editor;
}

CReplaceable<ScriptEditorRunner>& ScriptEditor()
{
    static CReplaceable<ScriptEditorRunner> runner;
    return runner;
}

CReplaceable<EditorWindowOpener>& Opener()
{
    static CReplaceable<EditorWindowOpener> opener;
    return opener;
}

} // namespace

ObjectPicker SetObjectPicker(ObjectPicker picker)
{
    // Hands back the picker that was in place, so a caller can restore it by setting it again.
    return Picker().Replace(std::move(picker));
}

bool PickObjects(ObjectPickRequest& request) noexcept
{
    // The call runs on a copy, so a picker that replaces itself while it runs does not destroy the
    // function being executed.
    const ObjectPicker picker = Picker().Current();
    try {
        return picker ? picker(request) : RunObjectPicker(request);
    } catch (...) {
        // An exception reads as a cancel. The request may be partly filled by then, so its answers
        // count only after true.
        return false;
    }
}

MergeChooser SetMergeChooser(MergeChooser chooser)
{
    return Chooser().Replace(std::move(chooser));
}

bool ChooseMerge(HWND owner, ICharacter* source, ULONG flags) noexcept
{
    const MergeChooser chooser = Chooser().Current();
    try {
        if (chooser)
            return chooser(owner, source, flags);
        return RunMergeDialog(owner, source, flags);
    } catch (...) {
        return false;
    }
}

CheckTreeChooser SetCheckTreeChooser(CheckTreeChooser chooser)
{
    return CheckTree().Replace(std::move(chooser));
}

bool ChooseCheckedObjects(CheckTreeRequest& request) noexcept
{
    // Checked before the replacement is asked, so a replacement can rely on both pointers being
    // set.
    if (!request.tree || !request.checks)
        return false;
    const CheckTreeChooser chooser = CheckTree().Current();
    try {
        if (chooser)
            return chooser(request);
        // Only mode 1 sets the third argument; 0 and 2 both pass false.
        CMergeDialog dialog(request.tree, request.title, request.mode == 1, false);
        if (dialog.Run(request.owner) != IDOK)
            return false;
        // The table the caller reads holds every object, shown or not.
        CopyInclusion(request.tree, dialog.Inclusion(), *request.checks);
        // Copied only after OK, so after a cancel the caller's record, like its check table, is
        // unchanged.
        request.extension.name = dialog.Extension().name;
        request.extension.version = dialog.Extension().version;
        request.extension.guid = dialog.Extension().guid;
        return true;
    } catch (...) {
        return false;
    }
}

ObjectEditor SetObjectEditor(ObjectEditor editor)
{
    return Editor().Replace(std::move(editor));
}

bool EditObjectModally(IEditCharacter* host, IUserObject* object, const wchar_t* title, bool undo, HWND owner) noexcept
{
    const ObjectEditor editor = Editor().Current();
    if (!editor)
        return EditObject(host, object, title, undo, owner);
    try {
        return editor(host, object, title, undo, owner);
    } catch (...) {
        return false;
    }
}

ScriptEditorRunner SetScriptEditorRunner(ScriptEditorRunner runner)
{
    return ScriptEditor().Replace(std::move(runner));
}

int EditScriptText(IEditCharacter* host, IUserObject* object, const wchar_t* property, IUserObject* debugInfo) noexcept
{
    const ScriptEditorRunner runner = ScriptEditor().Current();
    if (!runner) {
        // The editor keeps its place and font under the program's key.
        try {
            // A local copy, because the editor gets a bare pointer into it that must stay valid
            // for the whole modal run.
            const std::string key = CurrentPreferencePlaces().registryKey;
            return RunScriptEditor(host, object, property, debugInfo, key.c_str());
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    try {
        return runner(host, object, property, debugInfo);
    } catch (...) {
        // A runner that throws gives the "could not open" answer and not 0, which would mean that
        // the user closed the editor.
        return -1;
    }
}

ValueEditor HandInValueEditors()
{
    return SetValueEditor(
        [](IEditCharacter* host, IUserObject* dataType, IUserObject* object, const wchar_t* property, HWND owner) {
            if (!dataType || !object)
                return false;
            // ObjectRef and ObjectPath share one function, which tells them apart again by the
            // data type's name.
            switch (const DataTypeEditor kind = ChooseDataTypeEditor(dataType)) {
            case DataTypeEditor::ObjectRef:
            case DataTypeEditor::ObjectPath:
                return EditObjectReference(dataType, object, property, owner);
            case DataTypeEditor::Text:
                // The answer is dropped: without debug info there is no paused run to resume or
                // stop.
                EditScriptText(host, object, property, nullptr);
                return true;
            default:
                return EditWithWindow(kind, host, dataType, object, property, owner);
            }
        });
}

EditorWindowOpener SetEditorWindowOpener(EditorWindowOpener opener)
{
    return Opener().Replace(std::move(opener));
}

bool OpenEditorWindow(EditorWindowRequest& request) noexcept
{
    const EditorWindowOpener opener = Opener().Current();
    if (!opener)
        return false;
    try {
        opener(request);
    } catch (...) {
        // A window that failed to open has shown nothing.
    }
    // `declined` is not reset here, so a request that was declined once would answer false again
    // if reused. True means only that the opener did not decline, not that a window was shown.
    return !request.declined;
}

EditorWindowOpener HandInEditorWindows()
{
    // Each branch returns once its window is dealt with; falling past them all is what marks the
    // request as declined. A branch added here must return too.
    return SetEditorWindowOpener([](EditorWindowRequest& request) {
        if (request.dialog == kAboutDialog) {
            CAboutDialog dialog;
            dialog.Run(request.owner);
            return;
        }
        if (request.dialog == kHelpTipsDialog) {
            CTipOfTheDayDialog dialog(CurrentPreferencePlaces().registryKey);
            dialog.Run(request.owner);
            return;
        }
        if (request.dialog == kBatchConvertDialog) {
            ComPtr<IUserObject> userInterface;
            if (request.host)
                BestEffort(request.host->GetUserInterface(userInterface.put()));
            CBatchConvertDialog dialog(request.host, userInterface.Get());
            dialog.Run(request.owner);
            return;
        }
        if (request.dialog == kFindObjectDialog) {
            CFindObjectDialog dialog(request.host);
            dialog.Run(request.owner);
            return;
        }
        if (request.dialog == kSetAcceleratorKeyDialog || request.dialog == kEditTransformDialog) {
            ComPtr<IUserObject> object;
            // A missing or unsuitable subject opens nothing but is not a decline, so
            // OpenEditorWindow still answers true.
            if (!request.subject || FAILED(request.subject->QueryInterface(IID_PPV_ARGS(object.put()))))
                return;
            if (request.dialog == kSetAcceleratorKeyDialog) {
                RunSetAcceleratorDialog(request.owner, object.Get());
            } else {
                CEditTransformDialog dialog(object.Get());
                dialog.Run(request.owner);
            }
            return;
        }
        if (request.dialog == kJointEditorDialog) {
            // One editor for the program's life: a second bone moves the open window to it.
            static ComPtr<CJointEditor> editor;
            ComPtr<IBone> bone;
            // The bone is tested first, so an unsuitable subject creates no editor. Create runs
            // only while `editor` is null, so a later request tries again after a failure.
            if (!request.subject || FAILED(request.subject->QueryInterface(IID_PPV_ARGS(bone.put()))) ||
                (!editor && FAILED(CJointEditor::Create(editor.put()))))
                return;
            editor->Open(request.host, bone.Get(), request.owner);
            return;
        }
        request.declined = true;
    });
}

} // namespace kinovane::shell
