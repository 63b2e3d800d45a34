// Two dialogs of the editor that come with its panes and dialogs, not with
// the shell: the object picker and the merge chooser. The shell asks through
// these functions; until the dialogs exist the stand-ins answer (the picker
// as cancelled, the chooser as "merge everything"), and tests put their own
// answers in place.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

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
// True when the user chose (OK).
using ObjectPicker = std::function<bool(ObjectPickRequest& request)>;
ObjectPicker SetObjectPicker(ObjectPicker picker);
bool PickObjects(ObjectPickRequest& request) noexcept;

// Whether `source` is merged, after the user chose what takes part; `flags`
// as the host's merge received them.
using MergeChooser = std::function<bool(HWND owner, ICharacter* source, ULONG flags)>;
MergeChooser SetMergeChooser(MergeChooser chooser);
bool ChooseMerge(HWND owner, ICharacter* source, ULONG flags) noexcept;

} // namespace kinovane::shell
