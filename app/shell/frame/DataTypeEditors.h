// The program's editors of values by their data type: the "..." of a
// property in Properties (or IUserProperty::EditValue) that no listener of
// the data type took over opens the editor its data type names.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::shell {

enum class DataTypeEditor {
    None,
    Joint,         // the Joint Editor of a bone (modeless)
    Transform,     // Edit Transform
    TextureFile,   // an open-file dialog over the host's texture formats
    CharacterFile, // an open-file dialog over the host's character formats
    Accelerator,   // "Set Accelerator Key"
    Text,          // the script editor
    Folder,        // the folder browser
    ObjectPath,    // the object picker, storing a path
    File,          // an open- or save-file dialog over the data type's "Filter"
    ObjectRef,     // the object picker, storing a reference
};

// The editor of a data type: by its name (any letter case) and the data
// types it derives from.
DataTypeEditor ChooseDataTypeEditor(IUserObject* dataType) noexcept;

// Runs the editors that open a window or a file dialog (Joint, Transform,
// Accelerator, the file kinds and Folder) on `property` of `object`; false
// when the editor cannot run (a "Joint" on an object that is no bone, a
// file type without a filter) or for another kind.
bool EditWithWindow(DataTypeEditor kind, IEditCharacter* host, IUserObject* dataType, IUserObject* object,
                    const wchar_t* property, HWND owner) noexcept;

// The templates of the windows the editors open through the editor-window
// opener (DialogStandIns.h), the request's subject the edited object.
inline constexpr UINT kJointEditorDialog = 327;
inline constexpr UINT kEditTransformDialog = 451;
inline constexpr UINT kSetAcceleratorKeyDialog = 392;

} // namespace kinovane::shell
