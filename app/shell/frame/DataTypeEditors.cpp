/*
 * Chooses an editor for a data type and runs the ones that open a window or a file dialog.
 * ChooseDataTypeEditor turns the type into a DataTypeEditor kind; EditWithWindow takes that kind
 * and goes either to the editor-window opener or to a file or folder dialog. A path chosen in a
 * dialog is written straight into the object's property as a string. Between edits only the last
 * filter index of the file kinds is kept.
 */
#include "DataTypeEditors.h"

#include "DialogStandIns.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/ComPtr.h"
#include "commands/SaveFileBrowser.h"
#include "FileDialogs.h"

#include <cwchar>
#include <string>

namespace kinovane::shell {

namespace {

bool Named(const wchar_t* name, std::initializer_list<const wchar_t*> names) noexcept
{
    for (const wchar_t* candidate : names)
        if (_wcsicmp(name, candidate) == 0)
            return true;
    return false;
}

std::wstring StringValue(IUserObject* object, const wchar_t* name)
{
    // A failed read and a null string both come back as empty, so callers test for empty alone.
    CBstr text;
    if (FAILED(object->GetValueStringByName(name, text.put())) || !text.Get())
        return {};
    return text.Get();
}

bool StorePath(IUserObject* object, const wchar_t* property, const std::wstring& path) noexcept
{
    // When the string cannot be allocated the property is not touched and the result is false.
    CVariant value;
    V_VT(&value.Get()) = VT_BSTR;
    V_BSTR(&value.Get()) = SysAllocString(path.c_str());
    return V_BSTR(&value.Get()) && SUCCEEDED(object->SetValueByName(property, &value.Get()));
}

bool ReadableFile(const std::string& path) noexcept
{
    // Only existence is checked, not the right to open the file. An empty path has no attributes
    // and so counts as not readable.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The filter chosen last in each file editor's dialog, from one edit to the next.
LONG& LastFilter(DataTypeEditor kind) noexcept
{
    // One index for each kind and not for each data type: two File types with different filters
    // share it.
    static LONG file = 0, texture = 0, character = 0;
    return kind == DataTypeEditor::TextureFile ? texture : kind == DataTypeEditor::CharacterFile ? character : file;
}

// The file editors: the current value as the first name (a file that no
// longer exists is not offered, except for characters), the chosen path stored.
bool BrowseFileValue(DataTypeEditor kind, IEditCharacter* host, IUserObject* dataType, IUserObject* object,
                     const wchar_t* property, HWND owner)
{
    std::string filter;
    const char* title = "Import File";
    bool save = false;
    if (kind == DataTypeEditor::File) {
        const std::wstring filterText = StringValue(dataType, L"Filter");
        if (!filterText.empty())
            filter = CommonDialogFilters(WideToAnsi(filterText));
        // Stays 0 when the data type has no Function value, which leaves the open dialog.
        LONG function = 0;
        if (SUCCEEDED(dataType->GetValueLongByName(L"Function", &function)) && function != 0)
            save = true, title = "Export File";
    } else {
        // Without a host the list is never asked for; the filter stays empty and the function ends
        // below with false.
        CBstr list;
        const HRESULT hr = !host                                 ? E_FAIL
                           : kind == DataTypeEditor::TextureFile ? host->GetTextureImportFilterList(list.put())
                                                                 : host->GetImportFilterList(list.put());
        // The host's list separates its parts by nulls: it is read whole.
        if (SUCCEEDED(hr) && !TextOf(list.Get()).empty())
            filter = AnsiFilterList(list.Get());
        title = kind == DataTypeEditor::TextureFile ? "Browse Texture Files" : "Browse Character Files";
    }
    // Without a filter there is nothing to choose from.
    if (filter.empty())
        return false;

    // Zero-filled, because the copy below adds no terminator; the strict size test leaves room for
    // the null.
    char path[kSavePathSize] = {};
    std::string current = WideToAnsi(StringValue(object, property));
    // The dialog gets backslashes: C:/nowhere/hero.kch is offered as C:\nowhere\hero.kch. Only
    // this copy changes, so a cancel leaves the stored value with its slashes.
    for (char& c : current)
        if (c == '/')
            c = '\\';
    if (current.size() < kSavePathSize && (kind == DataTypeEditor::CharacterFile || ReadableFile(current)))
        current.copy(path, current.size());
    LONG& filterIndex = LastFilter(kind);
    const BOOL chosen = save ? BrowseSaveFile(owner, filter.c_str(), nullptr, title, path, &filterIndex)
                             : BrowseOpenFile(owner, filter.c_str(), title, path, &filterIndex);
    if (chosen)
        StorePath(object, property, AnsiToWide(path));
    // True means that the dialog was run; a cancel counts too, and then the property keeps its
    // value.
    return true;
}

bool BrowseFolderValue(IUserObject* object, const wchar_t* property, HWND owner)
{
    std::wstring folder;
    if (BrowseForFolder(owner, L"Choose file folder", folder))
        StorePath(object, property, folder);
    return true;
}

// The windows behind the editor-window opener, shown for the edited object.
bool OpenForObject(UINT dialog, IEditCharacter* host, IUserObject* object, HWND owner)
{
    EditorWindowRequest request;
    request.dialog = dialog;
    request.owner = owner;
    request.host = host;
    request.subject = object;
    return OpenEditorWindow(request);
}

} // namespace

DataTypeEditor ChooseDataTypeEditor(IUserObject* dataType) noexcept
{
    wchar_t name[65] = {};
    if (!dataType || FAILED(dataType->GetName(name, 64)))
        return DataTypeEditor::None;
    // Derivation from ObjectRef is tested before the names, so it wins over a name in the table.
    // S_FALSE is a success code too, hence the comparison with S_OK.
    if (dataType->DerivesFromName(L"ObjectRef") == S_OK)
        return DataTypeEditor::ObjectRef;
    struct ByName {
        std::initializer_list<const wchar_t*> names;
        DataTypeEditor kind;
    };
    const ByName byName[] = {
        {{L"Joint"}, DataTypeEditor::Joint},
        {{L"Transform"}, DataTypeEditor::Transform},
        {{L"TextureFile"}, DataTypeEditor::TextureFile},
        {{L"CharacterFile"}, DataTypeEditor::CharacterFile},
        {{L"Accelerator", L"VirtualKey"}, DataTypeEditor::Accelerator},
        {{L"ScriptCode", L"MultiLineText"}, DataTypeEditor::Text},
        {{L"FileFolder"}, DataTypeEditor::Folder},
    };
    for (const ByName& entry : byName)
        if (Named(name, entry.names))
            return entry.kind;
    // The remaining bases come after the names, so that a type named TextureFile keeps its own
    // editor even if it derives from File.
    if (dataType->DerivesFromName(L"ObjectPath") == S_OK)
        return DataTypeEditor::ObjectPath;
    if (dataType->DerivesFromName(L"File") == S_OK)
        return DataTypeEditor::File;
    return DataTypeEditor::None;
}

bool EditWithWindow(DataTypeEditor kind, IEditCharacter* host, IUserObject* dataType, IUserObject* object,
                    const wchar_t* property, HWND owner) noexcept
{
    if (!dataType || !object || !property)
        return false;
    // The strings built on the way may throw, and an exception leaving a noexcept function would
    // end the program.
    try {
        switch (kind) {
        case DataTypeEditor::Joint: {
            // Only a bone has a joint to edit.
            ComPtr<IBone> bone;
            if (FAILED(object->QueryInterface(IID_PPV_ARGS(bone.put()))) || !bone)
                return false;
            return OpenForObject(kJointEditorDialog, host, object, owner);
        }
        case DataTypeEditor::Transform:
            return OpenForObject(kEditTransformDialog, host, object, owner);
        case DataTypeEditor::Accelerator:
            return OpenForObject(kSetAcceleratorKeyDialog, host, object, owner);
        case DataTypeEditor::TextureFile:
        case DataTypeEditor::CharacterFile:
        case DataTypeEditor::File:
            return BrowseFileValue(kind, host, dataType, object, property, owner);
        case DataTypeEditor::Folder:
            return BrowseFolderValue(object, property, owner);
        // Text, ObjectPath and ObjectRef can be chosen above but are not run here.
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

} // namespace kinovane::shell
