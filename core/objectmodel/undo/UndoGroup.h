// One undo group held open for a scope: every change recorded inside it is
// one step for the user, and the group is closed on every way out of the
// scope, early error returns and exceptions included.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <optional>

namespace kinovane {

class CUndoGroup {
public:
    // What happens to the group when the scope ends before End was called.
    enum class AtScopeEnd { Commit, Drop };

    // The object's group, through its root (queued with the other steps
    // while the root records events). A null object opens nothing.
    CUndoGroup(IUserObject* object, const wchar_t* description, AtScopeEnd atScopeEnd = AtScopeEnd::Commit) noexcept;
    // A group of the undo handler itself.
    CUndoGroup(IUndoEvents* handler, const wchar_t* description, AtScopeEnd atScopeEnd = AtScopeEnd::Commit) noexcept;
    // The program's group, through its host (a command of the main frame).
    CUndoGroup(IEditCharacter* host, const wchar_t* description, AtScopeEnd atScopeEnd = AtScopeEnd::Commit) noexcept;
    ~CUndoGroup() { End(atScopeEnd_ == AtScopeEnd::Commit); }
    CUndoGroup(const CUndoGroup&) = delete;
    CUndoGroup& operator=(const CUndoGroup&) = delete;

    // Closes the group now: committed, its steps become one; dropped, they
    // are discarded. Later ends do nothing.
    void End(BOOL commit) noexcept;

private:
    // Every begin is ended, also one that failed: a handler that could not
    // open the group (units prevented) keeps its place until the end, so
    // that the end does not close a group opened around this one.
    ComPtr<IUserObject> object_;
    ComPtr<IUndoEvents> handler_;
    ComPtr<IEditCharacter> host_;
    AtScopeEnd atScopeEnd_ = AtScopeEnd::Commit;
};

} // namespace kinovane
