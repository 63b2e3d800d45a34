/*
 * Opens the frame's tool windows and two dialogs. A table ties each modeless window to the
 * function that makes it; a caller finds the row by its slot and gets back the window together
 * with the object behind it, or an empty result on failure. The two dialogs have functions of
 * their own and return a dialog result.
 */
#include "DialogLaunchers.h"

#include "FrameCommands.h"
#include "KeySliders.h"
#include "KeyTools.h"
#include "KeyframeEditor.h"
#include "MainFrame.h"
#include "PreferenceStore.h"
#include "dialogs/AssignWeightsDialog.h"
#include "dialogs/BackgroundImagesDialog.h"
#include "dialogs/EditVertexDialog.h"
#include "dialogs/TransformOptionsWindow.h"

#include <algorithm>
#include <new>
#include <string>

namespace kinovane::shell {

namespace {

// The object the frame keeps of a window, by its events interface (the
// identity every one of them answers).
template <class T>
ComPtr<IUnknown> Kept(T* object) noexcept
{
    return ComPtr<IUnknown>(static_cast<IKinovaneEvents*>(object));
}

LaunchedWindow LaunchKeyframeEditor(const ModelessLaunch& launch) noexcept
{
    LaunchedWindow made;
    ComPtr<animeditors::CKeyframeEditor> editor;
    if (FAILED(animeditors::CKeyframeEditor::Create(editor.put())))
        return made;
    editor->SetHost(launch.host, launch.view);
    // Building the key string can run out of memory, and the function is noexcept; the result is
    // still empty then.
    try {
        const std::string key = CurrentPreferencePlaces().registryKey;
        made.window = editor->CreateModeless(launch.owner, key, launch.closedMessage);
    } catch (const std::bad_alloc&) {
        return made;
    }
    // The object is handed over only with a window; otherwise the editor is released on return.
    if (made.window)
        made.object = Kept(editor.Get());
    return made;
}

LaunchedWindow LaunchAssignVertices(const ModelessLaunch& launch) noexcept
{
    LaunchedWindow made;
    made.window = OpenAssignWeightsDialog(launch.owner, launch.host, launch.view, launch.closedMessage, made.object);
    // The call may have filled the object before it failed; a result without a window carries
    // none.
    if (!made.window)
        made.object = nullptr;
    return made;
}

LaunchedWindow LaunchKeySliders(const ModelessLaunch& launch) noexcept
{
    LaunchedWindow made;
    // The window drives the program's own key tools.
    animeditors::SetKeyToolMaker(&CreateKeyToolInSpace);
    animeditors::CKeySlidersDialog* created = nullptr;
    if (FAILED(animeditors::CKeySlidersDialog::CreateInstance(&created)))
        return made;
    ComPtr<animeditors::CKeySlidersDialog> dialog;
    // Attach takes over the reference CreateInstance gave, so an early return below releases the
    // dialog.
    dialog.Attach(created);
    // It posts its closing message to its owner, which is the frame.
    if (FAILED(dialog->Create(launch.host, launch.view, launch.owner)) || !dialog->Window())
        return made;
    made.window = dialog->Window();
    made.object = Kept(dialog.Get());
    return made;
}

LaunchedWindow LaunchTransformOptions(const ModelessLaunch& launch) noexcept
{
    LaunchedWindow made;
    ComPtr<CTransformOptionsWindow> window;
    if (FAILED(CTransformOptionsWindow::Create(window.put())))
        return made;
    made.window = window->CreateModeless(launch.host, launch.owner, launch.closedMessage);
    if (made.window)
        made.object = Kept(window.Get());
    return made;
}

// Each slot listed has one row; ModelessLauncherOf takes the first match, so a second row for a
// slot would not be found.
constexpr ModelessLauncher kModelessLaunchers[] = {
    {ModelessWindow::TransformOptions, kTransformOptionsDialog, "Transform Options", false, &LaunchTransformOptions},
    {ModelessWindow::KeySliders, kKeySlidersDialog, "Keyframe Sliders", true, &LaunchKeySliders},
    {ModelessWindow::KeyframeEditor, kKeyframeEditorDialog, "Keyframe Editor", true, &LaunchKeyframeEditor},
    {ModelessWindow::AssignVertices, kAssignVerticesDialog, "Assign Vertices", true, &LaunchAssignVertices},
};

} // namespace

std::span<const ModelessLauncher> ModelessLaunchers() noexcept
{
    return kModelessLaunchers;
}

const ModelessLauncher* ModelessLauncherOf(ModelessWindow slot) noexcept
{
    const auto found = std::find_if(std::begin(kModelessLaunchers), std::end(kModelessLaunchers),
                                    [slot](const ModelessLauncher& row) { return row.slot == slot; });
    // Null for a slot without a row. The pointer leads into the constant table and stays valid for
    // the whole run.
    return found == std::end(kModelessLaunchers) ? nullptr : found;
}

INT_PTR LaunchBackgroundImages(HWND owner, IEditCharacter* host, ICharacterView* view, SHORT viewDirection) noexcept
{
    // Without a view nothing is opened, and the caller sees the same result as after Cancel.
    if (!view)
        return IDCANCEL;
    try {
        CBackgroundImagesDialog dialog(view, host, viewDirection);
        return dialog.Run(owner);
    } catch (...) {
        return -1;
    }
}

INT_PTR LaunchEditVertex(HWND owner, IEditCharacter* host, IMesh* mesh) noexcept
{
    // With no vertex selected the dialog is not built, and the result is that of a cancel.
    if (ReadSelectedVertices(mesh).count < 1)
        return IDCANCEL;
    try {
        CEditVertexDialog dialog(host, mesh);
        return dialog.Run(owner);
    } catch (...) {
        // A value apart from the button results, so a failure is not taken for a cancel.
        return -1;
    }
}

} // namespace kinovane::shell
