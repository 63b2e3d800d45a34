#include "DialogStandIns.h"

#include "Replaceable.h"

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

} // namespace kinovane::shell
