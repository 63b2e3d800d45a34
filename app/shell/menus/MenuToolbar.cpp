// The menu manager's tool bar: one button per ToolButton object (groups show
// their children, separators a gap), its icons, tool tips and states.
#include "MenuManager.h"

#include "CommandObjects.h"
#include "ProgramLog.h"
#include "ShellPaths.h"
#include "TextConversion.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kinovane::shell {

namespace {

// The pointer comes back borrowed from the button's dwData. The reference belongs to the button,
// so a caller that may delete the button must take its own first. Null means the bar had no button
// at that index.
IUserObject* ButtonObject(HWND toolbar, int index) noexcept
{
    TBBUTTON button{};
    if (!SendMessageW(toolbar, TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&button)))
        return nullptr;
    return reinterpret_cast<IUserObject*>(button.dwData);
}

int ButtonCount(HWND toolbar) noexcept
{
    return toolbar ? int(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0)) : 0;
}

// InsertToolButton takes one reference for each button, and this gives it back. The object is read
// before the delete because dwData goes with the button, and it is released last because that may
// end its life.
void DeleteButton(HWND toolbar, int index) noexcept
{
    IUserObject* object = ButtonObject(toolbar, index);
    SendMessageW(toolbar, TB_DELETEBUTTON, WPARAM(index), 0);
    ReleaseReference(object);
}

// An icon file: a bare name from "icons" beside the program, a path without
// a drive from the program folder, any other path as it is.
HICON LoadIconPath(const std::wstring& path) noexcept
{
    try {
        const std::string name = WideToAnsi(path);
        const std::string folder = WideToAnsi(ProgramFolder());
        // With folder "C:\app\", "save.ico" becomes "C:\app\icons\save.ico", while "art\save.ico"
        // holds a backslash and goes to ResolvePath. The plain concatenation relies on
        // ProgramFolder ending in a separator.
        const std::string full = name.find_first_of("\\/:") == std::string::npos
                                     ? folder + "icons\\" + name
                                     : ResolvePath(name.c_str(), folder.c_str());
        if (full.empty())
            return nullptr;
        // Loaded without LR_SHARED, so the caller owns the handle and must destroy it.
        return static_cast<HICON>(LoadImageA(nullptr, full.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void CMenuManager::AttachToolbar(HWND toolbar) noexcept
{
    // Detaching first gives back the references held by the old bar's buttons, even when the same
    // window is attached again.
    DetachToolbar();
    toolbar_ = toolbar;
    if (!toolbar_)
        return;
    // The control needs the structure size before it receives its first button.
    SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(icons_));
}

void CMenuManager::DetachToolbar() noexcept
{
    if (!toolbar_)
        return;
    if (IsWindow(toolbar_)) {
        // Counting down keeps the remaining indexes right, since each delete moves the later
        // buttons one place forward.
        for (int index = ButtonCount(toolbar_) - 1; index >= 0; --index)
            DeleteButton(toolbar_, index);
        SendMessageW(toolbar_, TB_SETIMAGELIST, 0, 0);
    }
    toolbar_ = nullptr;
}

// Compares raw pointers, not COM identity, so the argument must be the same interface pointer that
// was stored at insertion. Without a bar the count is 0 and the answer is -1.
int CMenuManager::FindButton(IUserObject* object) const noexcept
{
    const int count = ButtonCount(toolbar_);
    for (int index = 0; index < count; ++index) {
        if (ButtonObject(toolbar_, index) == object)
            return index;
    }
    return -1;
}

// The point is in the bar's client coordinates, as TB_GETITEMRECT answers in them. The returned
// pointer is borrowed, and a point outside the buttons gives null.
IUserObject* CMenuManager::ButtonObjectAt(POINT point) const noexcept
{
    const int count = ButtonCount(toolbar_);
    for (int index = 0; index < count; ++index) {
        RECT item{};
        if (SendMessageW(toolbar_, TB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item)) &&
            PtInRect(&item, point))
            return ButtonObject(toolbar_, index);
    }
    return nullptr;
}

IUserObject* CMenuManager::GetToolButtonObject(UINT id) noexcept
{
    if (!toolbar_)
        return nullptr;
    const LRESULT index = SendMessageW(toolbar_, TB_COMMANDTOINDEX, id, 0);
    return index >= 0 ? ButtonObject(toolbar_, int(index)) : nullptr;
}

// Answers an image index in icons_, or -1 for no icon. iconNames_ runs parallel to the image list,
// so a name seen before returns its old index without loading the file again. Names are compared
// as given, ignoring case, so two spellings of one path take two images.
int CMenuManager::AddToolbarIcon(const wchar_t* fileName) noexcept
{
    if (!icons_ || !fileName || !*fileName)
        return -1;
    try {
        const std::string name = WideToAnsi(fileName);
        for (size_t i = 0; i < iconNames_.size(); ++i) {
            if (_stricmp(iconNames_[i].c_str(), name.c_str()) == 0)
                return int(i);
        }
        HICON icon = LoadIconPath(fileName);
        if (!icon)
            return -1;
        const int index = ImageList_ReplaceIcon(icons_, -1, icon);
        // The image list keeps its own copy of the picture, so the handle is destroyed whether or
        // not the append succeeded.
        DestroyIcon(icon);
        if (index < 0)
            return -1;
        // Sizing by index rather than appending keeps each name at its image's position: if the
        // list already held 3 unnamed images, the new index 3 makes 4 entries, the first three
        // empty.
        iconNames_.resize(size_t(index) + 1);
        iconNames_[size_t(index)] = name;
        return index;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// Builds the description only; the caller sets dwData and inserts it. A button without a script
// stays enabled, without an image, and gets a fresh command id.
TBBUTTON CMenuManager::ButtonFor(IUserObject* object, IUserObject* parent) noexcept
{
    TBBUTTON button{};
    button.iBitmap = I_IMAGENONE;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_BUTTON;
    if (DerivesFrom(object, L"Separator")) {
        button.fsStyle = TBSTYLE_SEP;
        button.iBitmap = 0;
    } else if (const ComPtr<IUserObject> script = ScriptOf(object)) {
        button.fsState = BYTE((BoolOf(script.Get(), L"Enabled", true) ? TBSTATE_ENABLED : 0) |
                              (BoolOf(script.Get(), L"Checked", false) ? TBSTATE_CHECKED : 0));
        const std::wstring icon = TextOf(script.Get(), L"IconFile");
        if (!icon.empty())
            button.iBitmap = AddToolbarIcon(icon.c_str());
        // AddToolbarIcon's -1 must not reach the control, where I_IMAGECALLBACK has that value and
        // would make the bar ask its owner for an image.
        if (button.iBitmap < 0)
            button.iBitmap = I_IMAGENONE;
        LONG id = 0;
        // WM_COMMAND carries the id in 16 bits, so only the low word is kept: 0x12345 becomes
        // 0x2345. An id of 0x10000 becomes 0 and is replaced below like a missing one.
        if (DerivesFrom(script.Get(), L"Command") && SUCCEEDED(script->GetValueLongByName(L"CommandID", &id)))
            button.idCommand = LOWORD(id);
    }
    if (DerivesFrom(object, L"ToolCheck"))
        button.fsStyle |= TBSTYLE_CHECK;
    // Together with TBSTYLE_CHECK this makes neighbouring buttons exclude each other, so pressing
    // one releases the rest.
    if (DerivesFrom(parent, L"ToolGroup"))
        button.fsStyle |= TBSTYLE_GROUP;
    if (button.idCommand == 0)
        button.idCommand = int(NextCommandId());
    return button;
}

// Works in recursion with InsertToolButton, which calls back here for a group. A child that fails
// to insert does not stop the others, and the result does not report it.
HRESULT CMenuManager::AddToolbarItems(IUserObject* container, bool clearFirst) noexcept
{
    if (!toolbar_ || !container)
        return E_FAIL;
    // Groups come here with clearFirst false, as clearing would wipe the buttons already placed
    // before them.
    if (clearFirst) {
        for (int index = ButtonCount(toolbar_) - 1; index >= 0; --index)
            DeleteButton(toolbar_, index);
    }
    try {
        for (const ComPtr<IUserObject>& child : ChildrenOf(container))
            InsertToolButton(child.Get(), container, nullptr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// A group gets no button of its own: its children are inserted instead, and insertBefore is not
// used for it. Objects that are neither separators nor tool buttons are passed over with S_OK.
HRESULT CMenuManager::InsertToolButton(IUserObject* object, IUserObject* parent, IUserObject* insertBefore) noexcept
{
    if (!toolbar_ || !object)
        return E_FAIL;
    if (DerivesFrom(object, L"ToolGroup"))
        return AddToolbarItems(object, false);
    if (!DerivesFrom(object, L"Separator") && !DerivesFrom(object, L"ToolButton"))
        return S_OK;
    // Where the button goes: before insertBefore's button, or for a member of
    // a group before whatever follows the group (a group standing there is
    // entered for its first button).
    ComPtr<IUserObject> place(insertBefore);
    // Each member goes before the same follower, which keeps their order: with c at index 2 after
    // the group, a goes in at 2, then b at 3, giving a, b, c.
    if (!place && DerivesFrom(parent, L"ToolGroup"))
        place = NextSiblingOf(parent);
    while (place && DerivesFrom(place.Get(), L"ToolGroup")) {
        ComPtr<IUserObject> first = FirstChildOf(place.Get());
        // An empty group offers no button to stand before, so the search moves to its next
        // sibling. With none left, place is empty and the button goes to the end.
        place = first ? first : NextSiblingOf(place.Get());
    }
    int position = place ? FindButton(place.Get()) : -1;
    if (position < 0)
        position = ButtonCount(toolbar_);
    TBBUTTON button = ButtonFor(object, parent);
    button.dwData = reinterpret_cast<DWORD_PTR>(object);
    if (!SendMessageW(toolbar_, TB_INSERTBUTTONW, WPARAM(position), reinterpret_cast<LPARAM>(&button)))
        return E_FAIL;
    // Counted only after the insert succeeded, so a failed insert leaves nothing to release.
    // DeleteButton is the counterpart.
    NewReference(object);
    if (button.fsStyle & TBSTYLE_SEP)
        return S_OK;
    const bool checked = (button.fsState & TBSTATE_CHECKED) != 0;
    if (button.fsStyle & TBSTYLE_CHECK)
        SendMessageW(toolbar_, TB_CHECKBUTTON, WPARAM(button.idCommand), MAKELPARAM(checked, 0));
    SendMessageW(toolbar_, TB_ENABLEBUTTON, WPARAM(button.idCommand),
                 MAKELPARAM((button.fsState & TBSTATE_ENABLED) != 0, 0));
    return S_OK;
}

// Children go first, so removing a group takes off its members; the group itself is not found on
// the bar. If the child list cannot be allocated, the object's own button is still removed.
void CMenuManager::RemoveToolButtons(IUserObject* object) noexcept
{
    if (!toolbar_ || !object)
        return;
    try {
        for (const ComPtr<IUserObject>& child : ChildrenOf(object))
            RemoveToolButtons(child.Get());
    } catch (const std::bad_alloc&) {
    }
    const int index = FindButton(object);
    if (index >= 0)
        DeleteButton(toolbar_, index);
}

void CMenuManager::RefreshToolButton(IUserObject* object) noexcept
{
    // The button may hold the last reference, which the removal releases; this one keeps the
    // object alive until it is inserted again.
    const ComPtr<IUserObject> keep(object);
    const ComPtr<IUserObject> parent = ParentOf(object);
    const ComPtr<IUserObject> next = NextSiblingOf(object);
    RemoveToolButtons(object);
    InsertToolButton(object, parent.Get(), next.Get());
}

// Changes the button in place, so its position, style and object stay. A missing icon name or a
// failed load shows no image.
void CMenuManager::UpdateButtonScript(IUserObject* buttonObject, IUserObject* script) noexcept
{
    const int index = FindButton(buttonObject);
    if (index < 0)
        return;
    TBBUTTON old{};
    SendMessageW(toolbar_, TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&old));
    TBBUTTONINFOW info{sizeof(info)};
    info.dwMask = TBIF_COMMAND | TBIF_IMAGE | TBIF_STATE;
    info.idCommand = int(GetScriptCommandId(script).value_or(NextCommandId()));
    const std::wstring icon = TextOf(script, L"IconFile");
    const int image = icon.empty() ? -1 : AddToolbarIcon(icon.c_str());
    info.iImage = image >= 0 ? image : I_IMAGENONE;
    // TBIF_STATE replaces the whole state, so both flags must be given even if only one changed.
    info.fsState = BYTE((BoolOf(script, L"Enabled", true) ? TBSTATE_ENABLED : 0) |
                        (BoolOf(script, L"Checked", false) ? TBSTATE_CHECKED : 0));
    // The message finds the button by command id, so it needs the old id; the new one takes effect
    // with this call.
    SendMessageW(toolbar_, TB_SETBUTTONINFOW, WPARAM(old.idCommand), reinterpret_cast<LPARAM>(&info));
}

// `checked` selects which state to set, pressed or enabled, and the low word of value switches it:
// -1 gives 0xFFFF and turns it on, 0 turns it off. The search ends at the first button whose
// script matches.
void CMenuManager::SetButtonScriptState(IUserObject* script, bool checked, LONG value) noexcept
{
    const int count = ButtonCount(toolbar_);
    for (int index = 0; index < count; ++index) {
        const ComPtr<IUserObject> buttonScript = ScriptOf(ButtonObject(toolbar_, index));
        if (!buttonScript || !SameComObject(buttonScript.Get(), script))
            continue;
        TBBUTTON button{};
        SendMessageW(toolbar_, TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&button));
        SendMessageW(toolbar_, checked ? TB_CHECKBUTTON : TB_ENABLEBUTTON, WPARAM(button.idCommand),
                     MAKELPARAM(LOWORD(value) != 0, 0));
        return;
    }
}

void CMenuManager::RefreshButtonsOfScript(IUserObject* script) noexcept
{
    // The count is read anew each round because a refresh takes buttons off the bar and inserts
    // them again.
    for (int index = 0; index < ButtonCount(toolbar_); ++index) {
        IUserObject* object = ButtonObject(toolbar_, index);
        const ComPtr<IUserObject> buttonScript = ScriptOf(object);
        if (buttonScript && SameComObject(buttonScript.Get(), script))
            RefreshToolButton(object);
    }
}

// Reads Checked and Enabled afresh from each button's script. Only the state is written, so images
// and command ids stay, and buttons without a script are left alone.
void CMenuManager::UpdateToolbarStates() noexcept
{
    const int count = ButtonCount(toolbar_);
    for (int index = 0; index < count; ++index) {
        const ComPtr<IUserObject> script = ScriptOf(ButtonObject(toolbar_, index));
        if (!script)
            continue;
        TBBUTTON button{};
        SendMessageW(toolbar_, TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&button));
        TBBUTTONINFOW info{sizeof(info)};
        info.dwMask = TBIF_STATE;
        info.fsState = BYTE((BoolOf(script.Get(), L"Checked", false) ? TBSTATE_CHECKED : 0) |
                            (BoolOf(script.Get(), L"Enabled", true) ? TBSTATE_ENABLED : 0));
        SendMessageW(toolbar_, TB_SETBUTTONINFOW, WPARAM(button.idCommand), reinterpret_cast<LPARAM>(&info));
    }
}

bool CMenuManager::OnToolTipText(NMTTDISPINFOA* info) noexcept
{
    if (!info)
        return false;
    IUserObject* object = GetToolButtonObject(UINT(info->hdr.idFrom));
    if (!object)
        return false;
    std::wstring text = GetItemCaption(object);
    const std::wstring accelerator = GetAcceleratorText(object);
    if (!accelerator.empty())
        text += L" (" + accelerator + L")";
    // The request's buffer holds 80 characters: a longer tip is cut.
    const std::string ansi = WideToAnsi(text);
    // One byte is kept for the closing null, so a text of 100 bytes is cut to 79.
    const size_t length = std::min(ansi.size(), sizeof(info->szText) - 1);
    memcpy(info->szText, ansi.data(), length);
    info->szText[length] = 0;
    info->lpszText = info->szText;
    return true;
}

// The return value tells whether the message was handled. result is set to TRUE before the measure
// and draw handlers run, so it has a meaning only when this returns true.
bool CMenuManager::OnOwnerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    result = 0;
    switch (message) {
    case WM_INITMENUPOPUP:
        return OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
    case WM_MEASUREITEM:
        result = TRUE;
        return OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_DRAWITEM:
        result = TRUE;
        return OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header)
            return false;
        if (header->code == TTN_GETDISPINFOA)
            return OnToolTipText(reinterpret_cast<NMTTDISPINFOA*>(lParam));
        if (header->code == TTN_GETDISPINFOW) {
            // A wide owner window's tool bar asks for wide tips.
            auto* wide = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            NMTTDISPINFOA narrow{};
            // The header carries the command id by which OnToolTipText finds the button; it reads
            // nothing else from the request.
            narrow.hdr = wide->hdr;
            if (!OnToolTipText(&narrow))
                return false;
            AnsiToWide(narrow.szText, wide->szText, std::size(wide->szText));
            // Must point into the caller's structure, as the narrow copy ends with this block.
            wide->lpszText = wide->szText;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace kinovane::shell
