// The document the main frame edits: the current character, the file it
// belongs to (its path, and the title the file dialogs start from), whether
// it changed since it was saved, the files opened lately, and the undo
// handler that records its steps. The frame holds one and shows it: the
// host's slots that read or change the document (GetCharacter, the current
// path, the dirty flag, Undo, Redo and the undo groups) answer from here, so
// tools, editors and commands reach the document, not the window. Which
// character is current, and what the frame's panes show of it, stays the
// frame's to orchestrate.
#pragma once

#include "EditCharacter2.h"
#include "UndoHostCallback.h"
#include "com/ComPtr.h"

#include <functional>
#include <string>
#include <vector>

namespace kinovane {
class CUndoHandler;
} // namespace kinovane

namespace kinovane::shell {

class CDocument {
public:
    // `undoCallback` and `host` are given to every undo handler the document
    // makes; both outlive it (the frame owns all three).
    CDocument(IUndoHostCallback& undoCallback, IEditCharacter& host) noexcept;
    ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // ---- The character ----
    ICharacter* Character() const noexcept { return character_.Get(); }
    void SetCharacter(ComPtr<ICharacter> character) noexcept { character_ = std::move(character); }
    // The character as another of its interfaces; E_FAIL without one.
    template <typename Interface>
    HRESULT CharacterAs(ComPtr<Interface>* out) const noexcept
    {
        return character_ ? character_.As(out) : E_FAIL;
    }
    // The character leaves the document (null when there was none); the
    // caller destroys it.
    ComPtr<ICharacter> TakeCharacter() noexcept { return std::move(character_); }
    // The character's own flag: S_OK when it changed since it was saved,
    // S_FALSE when it did not or there is no character.
    HRESULT IsDirty() const noexcept;
    void SetDirty(LONG dirty) noexcept;

    // ---- The file ----
    // The path of the character's file, "" for a new one; at most
    // MAX_PATH - 1 characters.
    const std::string& Path() const noexcept { return path_; }
    void SetPath(const std::string& path) { path_ = path.substr(0, MAX_PATH - 1); }
    void ClearPath() noexcept { path_.clear(); }
    // The name the file dialogs offer first: that of the last file opened or
    // given as the path.
    const std::string& Title() const noexcept { return title_; }
    void SetTitle(std::string title) noexcept { title_ = std::move(title); }
    void ClearTitle() noexcept { title_.clear(); }
    // A path given by the host: the title follows it.
    void SetPathAndTitle(const std::string& path);

    // ---- Files opened lately ----
    // The entries, oldest first (the menu shows the newest first): a path,
    // with "$" and the name of its importer when one was named.
    const std::vector<std::string>& RecentFiles() const noexcept { return recentFiles_; }
    // The path's entry becomes the newest (moved, or added); the list keeps
    // the newest entries only.
    void AddRecentFile(const std::string& path, const std::string& importerName);
    void RemoveRecentFile(size_t index) noexcept;
    // Told of every change of the list (the menus show it).
    using RecentFilesChanged = std::function<void(const std::vector<std::string>& files)>;
    void OnRecentFilesChanged(RecentFilesChanged listener) noexcept { recentFilesChanged_ = std::move(listener); }

    // ---- The history ----
    // Null when none could be made.
    CUndoHandler* UndoHandler() const noexcept { return undoHandler_.Get(); }
    // A new, empty history over `root` (the old one goes).
    void ResetUndoHandler(IUserClassRoot* root) noexcept;
    void DropUndoHandler() noexcept;
    // The root records its changes into the history; or, with
    // DisconnectUndo, into none.
    void ConnectUndo(IUserClassRoot* root) const noexcept;
    static void DisconnectUndo(IUserClassRoot* root) noexcept;
    // The steps each history keeps (the user interface's preference); the
    // current history follows.
    LONG MaxUndoUnits() const noexcept { return maxUndoUnits_; }
    void SetMaxUndoUnits(LONG units) noexcept;
    // The history's steps and groups as the host's slots answer them: E_FAIL
    // without a history, except for the groups, which then do nothing.
    HRESULT Undo(LONG count) noexcept;
    HRESULT Redo(LONG count) noexcept;
    HRESULT BeginUndoGroup(LPCWSTR description) noexcept;
    HRESULT EndUndoGroup(LONG commit) noexcept;
    HRESULT IsExecutingUndoUnit() noexcept;
    HRESULT PreventUndoUnits(LONG prevent) noexcept;
    HRESULT PreventUpdates(ULONG flags, LONG prevent) noexcept;
    void ClearHistory() noexcept;

private:
    IUndoHostCallback& undoCallback_;
    IEditCharacter& host_;
    ComPtr<ICharacter> character_;
    std::string path_;
    std::string title_;
    std::vector<std::string> recentFiles_;
    RecentFilesChanged recentFilesChanged_;
    ComPtr<CUndoHandler> undoHandler_;
    LONG maxUndoUnits_ = 100;
};

} // namespace kinovane::shell
