// The frame's side of the document: replacing its character (a new
// document), asking to save it and its textures, the caption, and what
// follows the active character (its history, the frame's own listener and
// the host's listener records).
#include "MainFrame.h"

#include "ShellPaths.h"
#include "TextureSaveDialog.h"
#include "clipboard/ObjectClipboard.h"
#include "commands/SaveFileBrowser.h"
#include "com/ComIdentity.h"
#include "model/ModelClassIDs.h"
#include "tree/ProgramServices.h"
#include "undo/UndoHandler.h"

namespace kinovane::shell {

namespace {

// The textures of the character's model (all descendants, not below a texture).
std::vector<ComPtr<ITexture>> TexturesOf(ICharacter* character)
{
    std::vector<ComPtr<ITexture>> textures;
    ComPtr<IModel> model;
    ComPtr<IUserObject> modelObject;
    ComPtr<IEnumUserObjects> found;
    LONG count = 0;
    // A failure at any step of this chain gives an empty list, the same answer as for a character
    // without textures, so callers cannot tell the two apart.
    if (!character || FAILED(character->GetModel(model.put())) || !model || FAILED(model.As(&modelObject)) ||
        FAILED(modelObject->GetChildrenByDerivedClassID(kClassTexture, found.put(), &count, 1)) || !found)
        return textures;
    for (;;) {
        ComPtr<IUserObject> object;
        ULONG fetched = 0;
        // The enumerator hands out one object per call. A result other than S_OK ends the walk as
        // well as a count of zero, and the textures gathered until then are still returned.
        if (found->Next(1, object.put(), &fetched) != S_OK || fetched == 0)
            break;
        ComPtr<ITexture> texture;
        if (SUCCEEDED(object.As(&texture)))
            textures.push_back(texture);
    }
    return textures;
}

std::vector<ComPtr<ITexture>> DirtyTexturesOf(ICharacter* character)
{
    std::vector<ComPtr<ITexture>> dirty;
    // Only S_OK counts as dirty; S_FALSE and error codes leave the texture out. The result is a
    // separate list with its own references, so SaveAllTextures can clear dirty flags while it
    // walks it.
    for (const ComPtr<ITexture>& texture : TexturesOf(character))
        if (texture->IsDirty() == S_OK)
            dirty.push_back(texture);
    return dirty;
}

} // namespace

// Returns 1 when the swap is done and 0 when the old character stays. All exits with 0 lie before
// DropSelection; from there on the method runs through, so a new check that can refuse belongs
// above that call.
int CMainFrame::NewCharacter(ICharacter* given, bool reset, bool prompt) noexcept
{
    if (prompt && QuerySave() == kPromptCancelled)
        return 0;
    // The new character is made before the old one goes, so a failure keeps
    // the old; it is announced once the old one has gone.
    ComPtr<ICharacter> created(given);
    // Has to be read before CreateCharacterRoot fills the pointer. It later tells a fresh root,
    // which is added to the host's roots, from a given one, which must already be among them.
    const bool made = !created;
    if (made && FAILED(CreateCharacterRoot(nullptr, nullptr, L"character", false, created.put())))
        return 0;
    ComPtr<IUserClassRoot> newRoot;
    if (!created || FAILED(created.As(&newRoot)))
        return 0;
    // A given character must be one of this host's roots and not the current
    // one, which would be destroyed as the old.
    if (!made && (!HoldsRoot(newRoot.Get()) || SameComObject(created.Get(), document_.Character())))
        return 0;

    // The selection and the trees let go of the old character's objects before DestroyCharacter
    // runs below.
    DropSelection();
    RootTrees(nullptr);
    if (ComPtr<ICharacter> old = document_.TakeCharacter()) {
        ComPtr<IUserClassRoot> oldRoot;
        if (SUCCEEDED(old.As(&oldRoot))) {
            // Listeners hear of the deactivation while the old root still exists. With no old
            // character the whole block is skipped.
            FireRootEvent(rnRootDeactivated, L"RootDeactivated", oldRoot.Get());
            CDocument::DisconnectUndo(oldRoot.Get());
        }
        // The mirror lets go of the old data types before they go.
        MirrorDataTypes(nullptr);
        DestroyCharacter(old.Get());
    }
    document_.SetCharacter(created);
    if (made)
        AddRoot(newRoot.Get());
    // Must come before the clipboard is attached, because Attach is handed the document's current
    // undo handler.
    document_.ResetUndoHandler(newRoot.Get());
    if (clipboard_) {
        ComPtr<IUserObject> top;
        newRoot.As(&top);
        clipboard_->Attach(window_, top.Get(), document_.UndoHandler());
    }
    // Without reset, the path, title and panes stay as they are and ActivateCharacter is not
    // called, so this call does not make the frame listen to the new character.
    if (reset) {
        document_.ClearPath();
        document_.ClearTitle();
        SetTitle();
        ResetViewPanes();
        ActivateCharacter(document_.Character());
    }
    // Stands after the activation because the frame then listens to the character, and onEvent
    // marks the document dirty for many events. Clearing the flag earlier could leave a new
    // document dirty.
    SetDirty(FALSE);
    statusTexts_[0].clear();
    statusTexts_[1].clear();
    UpdateStatusBar();
    UpdateCommandStates();
    return 1;
}

void CMainFrame::ActivateCharacter(ICharacter* character) noexcept
{
    if (helpText_)
        helpText_->Show(0, 0, FALSE, 0, 0);
    ComPtr<IUserClassRoot> root;
    ComPtr<IUserObject> top;
    if (!character || FAILED(character->QueryInterface(__uuidof(IUserClassRoot), root.put_void())) ||
        FAILED(root.As(&top)))
        return;
    document_.ConnectUndo(root.Get());
    RootConnection connection;
    // The frame registers itself as a listener for all events. The cookie is what ends the
    // registration later, so it is stored together with the object it belongs to.
    if (SUCCEEDED(top->Listen(static_cast<IKinovaneEvents*>(this), DWORD(eventAll), DWORD(-1), ltInstance, nullptr,
                              &connection.cookie))) {
        connection.root = top;
        try {
            rootConnections_.push_back(connection);
        } catch (...) {
            // If the list cannot grow, the registration is taken back at once; otherwise nobody
            // would hold the cookie needed to end it.
            top->StopListening(connection.cookie);
        }
    }
    MirrorDataTypes(root.Get());
    listeners_.Connect(esActiveChar, top.Get());
    RootTrees(character);
    // Sent last of the connecting steps, so that listeners who react find the undo connection, the
    // mirrored data types and the trees already set to this root.
    FireRootEvent(rnRootActivated, L"RootActivated", root.Get());
    RedrawView(true);
}

void CMainFrame::DropSelection() noexcept
{
    selected_ = nullptr;
    selectedMesh_ = nullptr;
    selectedBone_ = nullptr;
    selectedAnimation_ = nullptr;
    ShowSelectedAnimation();
}

int CMainFrame::QuerySave() noexcept
{
    // Textures are asked about first, and a cancel there skips the question about the character.
    // Textures already written stay saved if the user cancels at the second question.
    if (QuerySaveTextures() == kPromptCancelled)
        return kPromptCancelled;
    return QuerySaveCharacter() == kPromptCancelled ? kPromptCancelled : kPromptGoOn;
}

int CMainFrame::QuerySaveTextures() noexcept
{
    if (!HasDirtyTextures())
        return kPromptGoOn;
    switch (ReportMessage(window_, L"Save changes to texture images?", L"Kinovane", MB_ICONWARNING | MB_YESNOCANCEL)) {
    case IDYES:
        // One unsaved texture is enough to count as a cancel, which keeps NewCharacter from
        // discarding the character.
        return SaveAllTextures() ? kPromptGoOn : kPromptCancelled;
    case IDNO:
        return kPromptGoOn;
    default:
        return kPromptCancelled;
    }
}

int CMainFrame::QuerySaveCharacter() noexcept
{
    if (document_.IsDirty() != S_OK)
        return kPromptGoOn;
    const std::string& path = document_.Path();
    // With an empty path the question reads "Save changes to Untitled ?".
    const std::wstring text =
        L"Save changes to " + (path.empty() ? std::wstring(L"Untitled") : AnsiToWide(path.c_str())) + L" ?";
    switch (ReportMessage(window_, text.c_str(), L"Kinovane", MB_ICONWARNING | MB_YESNOCANCEL)) {
    case IDYES:
        // A save that did not happen (cancelled or failed) keeps the document.
        return SaveFile(document_.Character(), path, GetNativeIoIndex(kExporters), false) == 0 ? kPromptGoOn
                                                                                               : kPromptCancelled;
    case IDNO:
        return kPromptGoOn;
    default:
        return kPromptCancelled;
    }
}

bool CMainFrame::HasDirtyTextures() noexcept
{
    return !DirtyTexturesOf(document_.Character()).empty();
}

bool CMainFrame::SaveAllTextures() noexcept
{
    bool allSaved = true;
    // Undo units are held off while the textures are saved. The two calls form a pair, so the loop
    // between them must not return early.
    PreventUndoUnits(TRUE);
    for (const ComPtr<ITexture>& texture : DirtyTexturesOf(document_.Character())) {
        int result;
        // Result 2 opens the dialog again for the same texture, while 1 gives up on it and goes on
        // with the next. With three dirty textures and the second cancelled, the first and third
        // are still saved and the method returns false.
        while ((result = SaveTextureAs(texture.Get())) == 2) {
        }
        if (result == 1)
            allSaved = false;
    }
    PreventUndoUnits(FALSE);
    return allSaved;
}

// Returns 0 when the texture was written, 1 when the user cancelled or an exception occurred, and
// 2 when writing failed and the caller should ask again.
int CMainFrame::SaveTextureAs(ITexture* texture) noexcept
{
    try {
        TextureSaveRequest request;
        request.owner = window_;
        BSTR list = nullptr;
        GetTextureExportFilterList(&list);
        // The list's parts are separated by nulls: it is read to its length.
        request.filters = AnsiFilterList(list);
        SysFreeString(list);
        BSTR name = nullptr;
        // Long names are cut after conversion: one of 70 characters in ANSI form keeps its first
        // 63. Without a name the request keeps its default.
        if (SUCCEEDED(texture->get_Name(&name)) && name)
            request.name = WideToAnsi(name).substr(0, 63);
        SysFreeString(name);
        request.filterIndex = textureExportFilter_;
        request.depth = textureExportDepth_;
        if (!BrowseTextureSave(request))
            return 1;
        // Remembered before the save is tried, so that after a failure the dialog comes back with
        // the filter and depth just chosen.
        textureExportFilter_ = request.filterIndex;
        textureExportDepth_ = request.depth;
        BSTR path = SysAllocString(AnsiToWide(request.path.c_str()).c_str());
        const HRESULT saved = SaveTexture(path, request.filterIndex, texture, eTextureFormat(request.depth));
        SysFreeString(path);
        if (FAILED(saved)) {
            ReportMessage(window_, L"An error occurred while saving the texture. Try a different color depth.",
                          L"Kinovane", MB_OK);
            return 2;
        }
        // Cleared only after a successful write; a texture that failed stays dirty and is asked
        // about again.
        texture->SetDirty(FALSE);
        return 0;
    } catch (...) {
        return 1;
    }
}

std::wstring CMainFrame::BuildTitle() const
{
    const std::string& path = document_.Path();
    return L"Kinovane - " + (path.empty() ? std::wstring(L"Untitled") : AnsiToWide(path.c_str()));
}

void CMainFrame::SetTitle() noexcept
{
    if (!window_)
        return;
    try {
        SetWindowTextW(window_, BuildTitle().c_str());
    } catch (...) {
    }
}

} // namespace kinovane::shell
