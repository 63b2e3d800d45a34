/*
 * Runs a small tool window that acts on one current bone and draws a circle around a separate
 * marked bone. Creating the window registers one sink object with the host for bone events and
 * with the view for post-render calls, and destroying it undoes both. Commands and events end in
 * Refresh, which reads the flags back from the bone, so the buttons show the stored state and not
 * what a click asked for. The sink outlives the window if others still hold it, which is why it
 * reaches the window through a pointer that can be cleared.
 */
#include "BonePopup.h"

#include "TextConversion.h"
#include <string>
#include "BonePopupResources.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "com/ComObject.h"
#include "model/ModelClassIDs.h"

#include <commctrl.h>
#include "undo/UndoGroup.h"

namespace kinovane {

namespace {

// Outer width in pixels, frame included, because it is applied with SetWindowPos; the client area
// is narrower.
constexpr int kWidth = 129;
// Each event requested here has its case in OnBoneEvent, so a new case there also needs its flag
// here. A test pins the combined value.
constexpr ULONG kBoneEvents = eventDestructor | eventRefresh | eventProperty | eventSelChange;

// One table drives both the tool bar and the tool tips. A row's position is also the index of its
// picture in the button bitmap, so rows and pictures must be reordered together.
struct ButtonRow {
    int command;
    BYTE style;
    UINT tip;
};
constexpr ButtonRow kButtons[] = {
    {ID_BONE_ANCHORED, BTNS_CHECK, IDS_BONE_ANCHORED},
    {ID_BONE_LOCKED, BTNS_CHECK, IDS_BONE_LOCKED},
    {ID_BONE_LOCK_BRANCH, BTNS_BUTTON, IDS_BONE_LOCK_BRANCH},
    {ID_BONE_UNLOCK_BRANCH, BTNS_BUTTON, IDS_BONE_UNLOCK_BRANCH},
    {ID_BONE_EDIT_JOINT, BTNS_BUTTON, IDS_BONE_EDIT_JOINT},
};

// Gives null both for a null object and for one that lacks the interface, so callers need a single
// test.
template <class T>
ComPtr<T> As(IUnknown* object)
{
    ComPtr<T> result;
    if (object)
        BestEffort(object->QueryInterface(IID_PPV_ARGS(result.put())));
    return result;
}

// VARIANT_TRUE is -1, not 1, so the C++ bool is mapped explicitly. OnCommand ignores the result,
// since the refresh after it reads the real value again.
HRESULT SetBool(IUserObject* object, const wchar_t* name, bool on)
{
    VARIANT value;
    V_VT(&value) = VT_BOOL;
    V_BOOL(&value) = on ? VARIANT_TRUE : VARIANT_FALSE;
    return object->SetValueByName(name, &value);
}

// "Locked" on the bone and on every bone below it, depth first; the joint,
// the local matrix, attachments and key lists are passed over with their subtrees.
void LockBranch(IUserObject* bone, LONG locked)
{
    // The result of the write is not looked at, so a bone that refuses the value does not keep the
    // bones below it from being reached. Started at an arm with a hand below it, this writes arm,
    // then hand, and leaves the arm's siblings alone.
    VARIANT value;
    V_VT(&value) = VT_I4;
    V_I4(&value) = locked;
    bone->SetValueByName(L"Locked", &value);
    ComPtr<IUserObject> child;
    for (HRESULT hr = bone->GetFirstChild(child.put()); SUCCEEDED(hr) && child;) {
        if (child->DerivesFromID(kClassBone) == S_OK)
            LockBranch(child.Get(), locked);
        // A separate pointer is needed because child must stay referenced until its sibling has
        // been fetched. A failed call or a null sibling ends the loop.
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
}

} // namespace

// The COM part: the bone listener and the view's post-render sink. The host
// and the view may hold it past the window; it forwards only while attached.
class CBonePopup::CSinks final : public CComObject<IKinovaneEvents, IViewPostRenderSink> {
public:
    // The owner is held as a plain pointer, not counted, so the owner has to call Detach before it
    // goes away.
    explicit CSinks(CBonePopup* owner) noexcept : owner_(owner) {}
    void Detach() noexcept { owner_ = nullptr; }

    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        if (!event)
            return E_POINTER;
        // After Detach the event is still answered with S_OK but goes nowhere.
        if (owner_)
            owner_->OnBoneEvent(*event);
        return S_OK;
    }
    STDMETHODIMP OnRender(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP OnPostRender(SHORT pane, SHORT) noexcept override
    {
        if (owner_)
            owner_->DrawOverlay(pane);
        return S_OK;
    }

private:
    CBonePopup* owner_;
};

CBonePopup::CBonePopup() noexcept
{
    // Attach takes over the reference the new object starts with. If the allocation fails, sinks_
    // stays null and Create answers E_FAIL.
    sinks_.Attach(new (std::nothrow) CSinks(this));
}

CBonePopup::~CBonePopup()
{
    // Destroyed here, while this object still answers the window's messages.
    if (Exists())
        DestroyWindow(Handle());
    // Detach comes after the window is gone, because destroying it still uses the sink's
    // registrations. From here on a late call finds no owner.
    if (sinks_)
        sinks_->Detach();
}

HRESULT CBonePopup::Create(IEditCharacter* host, HWND owner, const RECT& rect) noexcept
{
    if (!host)
        return E_POINTER;
    if (!sinks_ || Exists())
        return E_FAIL;
    // The host must be stored before the window is made: WM_CREATE arrives inside that call, and
    // OnCreate already uses host_.
    host_ = ComPtr<IEditCharacter>(host);
    const HWND made = CreateWindowOfClass(L"KinovaneBonePopup", WS_EX_TOOLWINDOW,
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, rect, owner);
    return made ? S_OK : E_FAIL;
}

bool CBonePopup::OnCreate() noexcept
{
    host_->GetViewer(view_.put());
    // A failed registration does not stop creation. The window then works without bone events, and
    // a zero cookie tells OnDestroy that there is nothing to stop.
    if (FAILED(host_->Listen(esActiveChar, sinks_.Get(), kBoneEvents, SOURCE_PHASE, ltClass, L"class:Bone", nullptr,
                             &cookie_)))
        cookie_ = 0;
    if (view_) {
        IViewPostRenderSink* sink = sinks_.Get();
        advise_ = std::make_unique<CSinkAdvise>(view_.Get(), sink, __uuidof(IViewPostRenderSink));
    }

    RECT frame{};
    GetWindowRect(Handle(), &frame);
    // Only the width changes: SWP_NOMOVE makes the two zeros meaningless, and the height is passed
    // back as it was. A 280 by 70 window becomes 129 by 70.
    SetWindowPos(Handle(), nullptr, 0, 0, kWidth, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    // Read after the resize, since the tool bar takes its size from this rectangle.
    GetClientRect(Handle(), &client);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    toolbar_ =
        CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                        WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | TBSTYLE_TRANSPARENT |
                            TBSTYLE_WRAPABLE | CCS_NODIVIDER,
                        0, 0, client.right, client.bottom, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!toolbar_)
        return false;
    // The tool bar needs the structure size before any button is added, and the bitmap size before
    // it receives pictures.
    SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 15));
    SendMessageW(toolbar_, TB_SETBUTTONSIZE, 0, MAKELPARAM(18, 17));
    // The pictures' magenta is their background: masked, the bar shows through.
    images_ = ImageList_LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_BONE_POPUP_BUTTONS), 16, 0,
                                   RGB(255, 0, 255), IMAGE_BITMAP, LR_CREATEDIBSECTION);
    if (images_) {
        SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
    } else {
        // Without an image list the tool bar loads the bitmap itself. The buttons still have
        // pictures, but the magenta is not masked out.
        TBADDBITMAP images{GetModuleHandleW(nullptr), IDB_BONE_POPUP_BUTTONS};
        SendMessageW(toolbar_, TB_ADDBITMAP, std::size(kButtons), reinterpret_cast<LPARAM>(&images));
    }
    TBBUTTON buttons[std::size(kButtons)]{};
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        buttons[i].iBitmap = int(i);
        buttons[i].idCommand = kButtons[i].command;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = kButtons[i].style;
    }
    SendMessageW(toolbar_, TB_ADDBUTTONSW, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
    // Setting the state to enabled alone also clears the checked bit, so both toggles start
    // unpressed until a bone is set.
    SendMessageW(toolbar_, TB_SETSTATE, ID_BONE_LOCKED, MAKELPARAM(TBSTATE_ENABLED, 0));
    SendMessageW(toolbar_, TB_SETSTATE, ID_BONE_ANCHORED, MAKELPARAM(TBSTATE_ENABLED, 0));
    return true;
}

void CBonePopup::OnDestroy() noexcept
{
    // Also runs when OnCreate fails part way, so each step copes with a member that was never set.
    // Members are cleared as they are released, which makes a second run harmless.
    if (host_ && cookie_)
        host_->StopListening(cookie_);
    // Ends the post-render connection while the view is still referenced.
    advise_.reset();
    cookie_ = 0;
    ReleaseBones();
    view_ = nullptr;
    toolbar_ = nullptr;
    if (images_)
        ImageList_Destroy(images_);
    images_ = nullptr;
}

void CBonePopup::ReleaseBones() noexcept
{
    current_ = nullptr;
    marked_ = nullptr;
}

LRESULT CBonePopup::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        if (!OnCreate()) {
            OnDestroy();
            // Minus one makes window creation fail, and Create then returns E_FAIL.
            return -1;
        }
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_CLOSE:
        // Closing hides the window and drops both bones but keeps the registrations, so a later
        // selection event can set a current bone while it is hidden.
        ShowWindow(Handle(), SW_HIDE);
        ReleaseBones();
        return 0;
    case WM_TIMER:
        // Makes the timer fire once. Whoever wants the window shown starts a timer on it, and any
        // timer ID will do.
        KillTimer(Handle(), wParam);
        ShowWindow(Handle(), SW_SHOWNOACTIVATE);
        RedrawView();
        return 0;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

LRESULT CBonePopup::OnNotify(NMHDR* header) noexcept
{
    // The tool tip may ask in Unicode or ANSI form, and the two use different structures, so both
    // codes are handled.
    if (!header || (header->code != TTN_GETDISPINFOW && header->code != TTN_GETDISPINFOA))
        return 0;
    UINT tip = 0;
    for (const ButtonRow& row : kButtons)
        if (UINT_PTR(row.command) == header->idFrom)
            tip = row.tip;
    if (!tip)
        return 0;
    // The tool tip loads the text itself from the program's string table and keeps it.
    if (header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        info->hinst = GetModuleHandleW(nullptr);
        info->lpszText = MAKEINTRESOURCEW(tip);
        info->uFlags |= TTF_DI_SETITEM;
    } else {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
        info->hinst = GetModuleHandleW(nullptr);
        info->lpszText = MAKEINTRESOURCEA(tip);
        info->uFlags |= TTF_DI_SETITEM;
    }
    return 0;
}

void CBonePopup::OnCommand(UINT id) noexcept
{
    // Holds back the refresh that the command's own property events would cause. Locking a branch
    // of three bones thus ends in one refresh below rather than one per write.
    busy_ = true;
    // The command may drop the last other reference to the bone.
    const ComPtr<IUserObject> bone = current_;
    if (bone) {
        BOOL value = FALSE;
        switch (id) {
        case ID_BONE_LOCKED:
            // An unreadable flag is left alone rather than guessed.
            if (SUCCEEDED(bone->GetValueBoolByName(L"Locked", &value)))
                SetBool(bone.Get(), L"Locked", !value);
            break;
        case ID_BONE_ANCHORED:
            if (SUCCEEDED(bone->GetValueBoolByName(L"IsAnchor", &value))) {
                // The group lives until the end of this block, so the change is closed as an undo
                // step before Refresh runs.
                CUndoGroup group(bone.Get(), L"Change IsAnchor");
                SetBool(bone.Get(), L"IsAnchor", !value);
            }
            break;
        case ID_BONE_LOCK_BRANCH:
        case ID_BONE_UNLOCK_BRANCH: {
            const bool lock = id == ID_BONE_LOCK_BRANCH;
            // Gathers the writes to the whole branch into one step, so a single undo restores each
            // bone's former flag.
            CUndoGroup group(bone.Get(), lock ? L"Lock Branch" : L"Unlock Branch");
            LockBranch(bone.Get(), lock ? 1 : 0);
            break;
        }
        case ID_BONE_EDIT_JOINT: {
            ComPtr<IUserProperty> joint;
            if (SUCCEEDED(bone->GetPropertyByName(L"Joint", joint.put())) && joint)
                joint->EditValue(Handle(), bone.Get());
            break;
        }
        default:
            break;
        }
    }
    busy_ = false;
    Refresh();
}

void CBonePopup::Refresh() noexcept
{
    if (current_) {
        // A flag that cannot be read stays FALSE and shows as an unpressed button.
        BOOL locked = FALSE, anchored = FALSE;
        current_->GetValueBoolByName(L"Locked", &locked);
        current_->GetValueBoolByName(L"IsAnchor", &anchored);
        // A bone may be set before the window exists, so tool bar and title are each guarded. With
        // no current bone both keep what they last showed, and only the view is redrawn.
        if (toolbar_) {
            SendMessageW(toolbar_, TB_CHECKBUTTON, ID_BONE_LOCKED, MAKELPARAM(locked != FALSE, 0));
            SendMessageW(toolbar_, TB_CHECKBUTTON, ID_BONE_ANCHORED, MAKELPARAM(anchored != FALSE, 0));
        }
        // The first 63 characters of the name, in the code page of the window title.
        wchar_t name[64] = {};
        std::string title;
        if (SUCCEEDED(current_->GetName(name, LONG(std::size(name)))) && Exists() &&
            SUCCEEDED(ToCodePage(name, CP_ACP, title)))
            SetWindowTextA(Handle(), title.c_str());
    }
    RedrawView();
}

void CBonePopup::RedrawView() noexcept
{
    if (ComPtr<ICharacterView> view = As<ICharacterView>(view_.Get()))
        view->Redraw(1);
}

void CBonePopup::SetCurrentBone(IUserObject* bone) noexcept
{
    current_ = ComPtr<IUserObject>(bone);
    Refresh();
}

void CBonePopup::SetMarkedBone(IUserObject* bone) noexcept
{
    // Marking the same bone repeatedly costs no redraw. Identity is compared rather than pointers,
    // as one object can be reached through different interfaces.
    if (SameComObject(bone, marked_.Get()))
        return;
    marked_ = ComPtr<IUserObject>(bone);
    RedrawView();
}

void CBonePopup::OnBoneEvent(const tagVornEvent& event) noexcept
{
    switch (event.type) {
    case eventDestructor:
        // Both bones are let go whichever bone was destroyed, without comparing it to them.
        ReleaseBones();
        break;
    case eventProperty:
        if (!busy_ && event.prop.Name &&
            (_wcsicmp(event.prop.Name, L"Locked") == 0 || _wcsicmp(event.prop.Name, L"IsAnchor") == 0))
            Refresh();
        break;
    case eventRefresh:
        // A refresh of the root drops the current bone, but the marked one stays.
        if (event.obj && event.obj->IsRoot() == S_OK) {
            current_ = nullptr;
            Refresh();
        }
        // The null test matters: SameComObject counts two nulls as equal, so an event without an
        // object would otherwise match an unset bone.
        if (event.obj && (SameComObject(event.obj, current_.Get()) || SameComObject(event.obj, marked_.Get())))
            Refresh();
        break;
    case eventSelChange:
        // The cast serves purely as a test. A selected object that is no bone, or a null one,
        // leaves the current bone in place.
        if (As<IBone>(event.obj)) {
            current_ = ComPtr<IUserObject>(event.obj);
            Refresh();
        }
        break;
    default:
        break;
    }
}

void CBonePopup::DrawOverlay(SHORT pane) noexcept
{
    const ComPtr<IBone> bone = As<IBone>(marked_.Get());
    const ComPtr<IVornRender2D> drawing = As<IVornRender2D>(view_.Get());
    const ComPtr<ICharacterView> view = As<ICharacterView>(view_.Get());
    if (!bone || !drawing || !view)
        return;
    BYTE id = 0;
    ULONG color = 0;
    float boneSize = 0;
    tagMatrix world{};
    if (FAILED(bone->get_ID(&id)) || FAILED(view->get_ToolColor(&color)) || FAILED(view->get_BoneSize(&boneSize)) ||
        FAILED(view->GetBoneTransform(id, &world)))
        return;
    // Elements 12 to 14 of the matrix hold the translation, which is the bone's position in the
    // world.
    tagVertex3d position{world.m[12], world.m[13], world.m[14]};
    tagVertexScreen screen{};
    if (FAILED(view->WorldToScreen(pane, &position, 1, &screen)))
        return;
    // The diameter grows by two pixels per unit of bone size and is cut to a whole number: size 3
    // gives 10.5, so 10. The ellipse is placed by its top left corner, hence half the diameter is
    // subtracted, here 5.
    const LONG size = LONG(2 * boneSize + 4.5f);
    const LONG x = LONG(screen.x), y = LONG(screen.y);
    drawing->SetColor(color);
    drawing->DrawEllipse(x - size / 2, y - size / 2, size, size, 32);
}

} // namespace kinovane
