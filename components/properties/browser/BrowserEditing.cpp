// Where the list, the editors and the control meet: selection changes,
// commits, the editing keys.
#include "PropertyBrowser.h"

#include "InPlaceEditors.h"
#include "ListWindow.h"
#include "com/BestEffort.h"

namespace kinovane::properties {

void CPropertyBrowser::OnRowSelected(CListRow* row, bool ensureVisible) noexcept
{
    // The commit and the event below can run the container's code, which may release the control;
    // this reference keeps the members usable until the method returns.
    ComPtr<IQdPropertyBrowser> keepAlive(this);
    // Must run while selected_ still names the old row, because CommitEdit hands selected_ to the
    // editors: text typed for "title" would otherwise go to the row just chosen.
    CommitEdit();
    // A count, not a flag, so that an outer raise is still in force after this one is undone.
    ++updating_;
    if (editors_)
        editors_->HideAll();
    --updating_;
    CListRow* old = selected_;
    selected_ = row;
    ComPtr<IQdProperty> oldProperty = old ? old->property : ComPtr<IQdProperty>();
    CBstr description;
    if (row) {
        RowSources sources = Sources();
        rows_.Initialise(*row, sources);
        if (row->property)
            BestEffort(row->property->get_Description(description.put()));
    }
    // Clears the text left by the previous row when there is no row, no property or no
    // description.
    if (description_)
        SetWindowTextW(description_, description.Get() ? description.Get() : L"");
    if (Window()) {
        RECT area{};
        ::GetClientRect(Window(), &area);
        InvalidateRect(Window(), &area, FALSE);
    }
    ComPtr<IQdProperty> newProperty = row ? row->property : ComPtr<IQdProperty>();
    RaiseEvent(
        [&](IQdPropertyBrowserEvents* sink) { sink->OnSelectionChange(this, newProperty.Get(), oldProperty.Get()); });
    // A handler of the event may have selected another row. That nested call has already placed
    // the editors for its own row, so going on here would move them to the wrong one.
    if (!row || selected_ != row)
        return;
    (void)ensureVisible; // the list scrolled the row into view before it reported it
    if (editors_) {
        editors_->Place(*row);
        editors_->HideTooltip();
    }
}

void CPropertyBrowser::CloseEditors() noexcept
{
    // The selection stays: the editors come back for it afterwards.
    CommitEdit();
    ++updating_;
    if (editors_)
        editors_->HideAll();
    --updating_;
}

void CPropertyBrowser::CommitEdit() noexcept
{
    if (editors_)
        editors_->Commit(selected_);
}

// True means the key is used up, which holds for the keys listed even when there are no editors.
bool CPropertyBrowser::OnEditingKey(UINT key) noexcept
{
    switch (key) {
    case VK_RETURN:
        CommitEdit();
        return true;
    case VK_ESCAPE:
        if (list_)
            list_->ReleaseMouse();
        ForgetCapture();
        // No CommitEdit on this path, so Escape drops the typed text instead of writing it.
        if (editors_)
            editors_->Escape(selected_);
        return true;
    case VK_F2:
        if (editors_)
            editors_->OpenEditor(kDropDownButton);
        return true;
    case VK_F3:
        if (editors_)
            editors_->OpenEditor(kPopupButton);
        return true;
    case VK_F4:
        if (editors_)
            editors_->OpenEditor(kVariantButton);
        return true;
    default:
        return false;
    }
}

bool CPropertyBrowser::OnListKey(UINT key) noexcept
{
    return list_ && list_->HandleKey(key);
}

RECT CPropertyBrowser::ListRowRect(int index) noexcept
{
    return list_ ? list_->RowRect(index) : RECT{};
}

int CPropertyBrowser::ListDividerX() noexcept
{
    return list_ ? list_->DividerX() : 0;
}

void CPropertyBrowser::InvalidateListRow(const CListRow* row) noexcept
{
    if (list_)
        list_->InvalidateRow(row, 0);
}

} // namespace kinovane::properties
