#include "DialogStandIns.h"

#include "PreferenceStore.h"
#include "Replaceable.h"
#include "ScriptEditor.h"
#include "dialogs/RequiredPropertiesDialog.h"

#include <vector>

namespace kinovane::shell {

namespace {

CReplaceable<ObjectPicker>& Picker()
{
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

// Ticks the object and everything below it.
void TickAll(IUserObject* tree, ICheckTable& checks)
{
    std::vector<ComPtr<IUserObject>> pending{ComPtr<IUserObject>(tree)};
    while (!pending.empty()) {
        const ComPtr<IUserObject> object = std::move(pending.back());
        pending.pop_back();
        checks.SetEntry(object.Get(), 1);
        ComPtr<IUserObject> child;
        for (HRESULT hr = object->GetFirstChild(child.put()); hr == S_OK && child;) {
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            pending.push_back(std::move(child));
            child = std::move(next);
        }
    }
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
    return Picker().Replace(std::move(picker));
}

bool PickObjects(ObjectPickRequest& request) noexcept
{
    const ObjectPicker picker = Picker().Current();
    try {
        // Without the picker dialog nothing is chosen.
        return picker && picker(request);
    } catch (...) {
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
        // Without the merge dialog every object of the source takes part.
        return !chooser || chooser(owner, source, flags);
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
    if (!request.tree || !request.checks)
        return false;
    const CheckTreeChooser chooser = CheckTree().Current();
    try {
        if (chooser)
            return chooser(request);
        // Without the check tree every object takes part.
        TickAll(request.tree, *request.checks);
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
            const std::string key = CurrentPreferencePlaces().registryKey;
            return RunScriptEditor(host, object, property, debugInfo, key.c_str());
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    try {
        return runner(host, object, property, debugInfo);
    } catch (...) {
        return -1;
    }
}

ValueEditor HandInTextEditor()
{
    return SetValueEditor(
        [](IEditCharacter* host, IUserObject* dataType, IUserObject* object, const wchar_t* property, HWND) {
            wchar_t name[65] = {};
            if (!dataType || FAILED(dataType->GetName(name, 64)) ||
                (_wcsicmp(name, L"ScriptCode") != 0 && _wcsicmp(name, L"MultiLineText") != 0))
                return false;
            EditScriptText(host, object, property, nullptr);
            return true;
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
        request.object = nullptr;
        request.window = nullptr;
    }
    // An opener that has no such window clears the number.
    return request.dialog != 0;
}

} // namespace kinovane::shell
