/*
 * Keeps the state of the edited document and forwards dirty, undo and group calls to the character
 * or the undo handler, with a fixed answer when that object is missing. ResetUndoHandler and
 * DropUndoHandler change only the document's own pointer. A root must therefore be given the new
 * history with ConnectUndo after a reset, and be disconnected or reconnected after a drop.
 */
#include "Document.h"

#include "PreferenceStore.h"
#include "ProgramServicesSetup.h"
#include "ShellPaths.h"
#include "undo/UndoHandler.h"

namespace kinovane::shell {

CDocument::CDocument(IUndoHostCallback& undoCallback, IEditCharacter& host) noexcept
    : undoCallback_(undoCallback), host_(host)
{
}

// Defined here because the header only declares CUndoHandler, and releasing it needs the full
// type.
CDocument::~CDocument() = default;

HRESULT CDocument::IsDirty() const noexcept
{
    return character_ ? character_->IsDirty() : S_FALSE;
}

void CDocument::SetDirty(LONG dirty) noexcept
{
    if (character_)
        character_->SetDirty(dirty);
}

void CDocument::SetPathAndTitle(const std::string& path)
{
    SetPath(path);
    // Taken from the stored path, which SetPath may have shortened, and not from the argument.
    title_ = FileTitleOf(path_);
}

void CDocument::AddRecentFile(const std::string& path, const std::string& importerName)
{
    // The change is made on a copy, so an exception leaves the list as it was and the listener
    // uncalled.
    std::vector<std::string> list = recentFiles_;
    AddRecentEntry(list, path, importerName);
    recentFiles_ = std::move(list);
    if (recentFilesChanged_)
        recentFilesChanged_(recentFiles_);
}

void CDocument::RemoveRecentFile(size_t index) noexcept
{
    if (index >= recentFiles_.size())
        return;
    recentFiles_.erase(recentFiles_.begin() + ptrdiff_t(index));
    if (recentFilesChanged_)
        recentFilesChanged_(recentFiles_);
}

void CDocument::ResetUndoHandler(IUserClassRoot* root) noexcept
{
    // The old history goes first, so a failure below leaves none instead of one over the former
    // root.
    undoHandler_ = nullptr;
    ComPtr<CUndoHandler> handler;
    ComPtr<IUserObject> top;
    if (!root || FAILED(CUndoHandler::Create(ComponentUndoManagers(), handler)) ||
        FAILED(root->QueryInterface(__uuidof(IUserObject), top.put_void())))
        return;
    handler->Init(&undoCallback_, &host_, top.Get(), maxUndoUnits_);
    undoHandler_ = handler;
}

void CDocument::DropUndoHandler() noexcept
{
    undoHandler_ = nullptr;
}

void CDocument::ConnectUndo(IUserClassRoot* root) const noexcept
{
    // Without a history this passes null, the same as DisconnectUndo.
    if (root)
        root->SetUndoEventHandler(undoHandler_.Get());
}

void CDocument::DisconnectUndo(IUserClassRoot* root) noexcept
{
    if (root)
        root->SetUndoEventHandler(nullptr);
}

void CDocument::SetMaxUndoUnits(LONG units) noexcept
{
    // Kept even without a history; the next ResetUndoHandler passes it to Init.
    maxUndoUnits_ = units;
    if (undoHandler_)
        undoHandler_->SetStackSize(maxUndoUnits_);
}

HRESULT CDocument::Undo(LONG count) noexcept
{
    return undoHandler_ ? undoHandler_->Undo(count) : E_FAIL;
}

HRESULT CDocument::Redo(LONG count) noexcept
{
    return undoHandler_ ? undoHandler_->Redo(count) : E_FAIL;
}

HRESULT CDocument::BeginUndoGroup(LPCWSTR description) noexcept
{
    // S_OK lets callers bracket their changes in a group whether or not a history exists.
    return undoHandler_ ? undoHandler_->undoGroupBegin(description) : S_OK;
}

HRESULT CDocument::EndUndoGroup(LONG commit) noexcept
{
    return undoHandler_ ? undoHandler_->undoGroupEnd(commit) : S_OK;
}

HRESULT CDocument::IsExecutingUndoUnit() noexcept
{
    return undoHandler_ ? undoHandler_->IsExecutingUndoUnit() : E_FAIL;
}

HRESULT CDocument::PreventUndoUnits(LONG prevent) noexcept
{
    return undoHandler_ ? undoHandler_->PreventUndoUnits(prevent) : E_FAIL;
}

HRESULT CDocument::PreventUpdates(ULONG flags, LONG prevent) noexcept
{
    return undoHandler_ ? undoHandler_->undoUpdates(flags, prevent, nullptr) : E_FAIL;
}

void CDocument::ClearHistory() noexcept
{
    if (undoHandler_)
        undoHandler_->Clear();
}

} // namespace kinovane::shell
