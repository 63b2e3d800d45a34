/*
 * Turns scroll bar movements, buttons and host events into edits of one bone's keys in one
 * animation. Window messages pass through DialogProc to Handle, which sends scrolls to Jog and
 * buttons and lists to OnCommand. Update stores the bone and animation that Jog and Navigate later
 * work on, and recentres the usable thumbs. Jog picks one of six tools by page and space and
 * drives it through Begin, Move and End inside one undo group. While updating_ is set, onEvent
 * ignores host events; applying_ holds off refreshes during a Move.
 */
#include "KeySliders.h"

#include "KeyFrameListInterface.h"
#include "KeySlidersResources.h"
#include "WindowRouting.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "model/ModelClassIDs.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace kinovane::animeditors {

namespace {

// Read only while Create fills tools_, so it must be set before that call; a later change does not
// reach tools already made.
KeyToolMaker g_maker = nullptr;

constexpr int kBars[3] = {IDC_SLIDER_X, IDC_SLIDER_Y, IDC_SLIDER_Z};
constexpr int kSteps = 10000; // scroll units per degree or model unit
constexpr int kPageStep = 100000;
// The list position doubles as the space number for the tool maker and the index into tools_, so
// this order must stay.
constexpr const wchar_t* kSpaces[] = {L"World", L"Local", L"Bone"};
// The chosen position goes unchanged to put_ApplyTo, so reordering these texts changes what the
// tools are told.
constexpr const wchar_t* kApplyTo[] = {L"Current Frame", L"Current + Frames Before", L"Current + Frames After",
                                       L"Animation Loop", L"All Frames"};
constexpr const wchar_t* kPages[] = {L"Rotate", L"Translate"};

// Gives an empty string for a null object or one without IUserObject. Asking for 63 of the 64
// zeroed characters leaves the last one as terminator.
std::wstring NameOf(IUnknown* object)
{
    ComPtr<IUserObject> user;
    wchar_t name[64] = {};
    if (object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(user.put()))))
        BestEffort(user->GetName(name, 63));
    return name;
}

// Compares with S_OK instead of using SUCCEEDED, because S_FALSE is a success code too and would
// count as a match.
bool IsClass(IUserObject* object, DWORD id) noexcept
{
    return object && object->DerivesFromID(id) == S_OK;
}

} // namespace

void SetKeyToolMaker(KeyToolMaker maker) noexcept
{
    g_maker = maker;
}

HRESULT CKeySlidersDialog::CreateInstance(CKeySlidersDialog** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CKeySlidersDialog();
    return *out ? S_OK : E_OUTOFMEMORY;
}

CKeySlidersDialog::~CKeySlidersDialog()
{
    for (ComPtr<IVisualPlugin>& tool : tools_)
        if (tool)
            BestEffort(tool->Shutdown());
}

// Host, view and tools must be in place before the dialog is created: CreateDialogParamW sends
// WM_INITDIALOG before it returns, and OnInit already asks the host for the selection. View and
// owner may be null, the host may not.
HRESULT CKeySlidersDialog::Create(IEditCharacter* host, ICharacterView* view, HWND owner) noexcept
{
    if (!host)
        return E_POINTER;
    host_ = ComPtr<IEditCharacter>(host);
    view_ = ComPtr<ICharacterView>(view);
    owner_ = owner;
    BestEffort(host_->Listen(esActiveChar, this, ULONG(-1), ULONG(-1), ltInstance, nullptr, nullptr, &cookie_));
    for (int page = 0; page < 2; ++page)
        for (int space = 0; space < 3; ++space) {
            // Tools 0 to 2 rotate and 3 to 5 translate; page 1 in space 2 lands at 1 * 3 + 2 = 5.
            // An empty slot is no error here, Jog just ignores scrolls for it.
            ComPtr<IVisualPlugin>& tool = tools_[size_t(page * 3 + space)];
            if (g_maker && SUCCEEDED(g_maker(page, space, tool.put())) && tool)
                BestEffort(tool->Startup(host, view));
        }
    // The window holds the object until it is destroyed.
    NewReference(this);
    window_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_KEY_SLIDERS), owner, &DialogProc,
                                 reinterpret_cast<LPARAM>(this));
    if (window_ && owner) {
        // Over the middle of the owner's work area, clear of its menu bar.
        RECT area{}, own{};
        GetClientRect(owner, &area);
        // SetWindowPos needs screen coordinates here. With an area from 100 to 900 and a window
        // 300 wide, the left edge becomes 100 + (800 - 300) / 2 = 350.
        MapWindowPoints(owner, nullptr, reinterpret_cast<POINT*>(&area), 2);
        GetWindowRect(window_, &own);
        const LONG width = own.right - own.left, height = own.bottom - own.top;
        SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                     area.top + (area.bottom - area.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!window_) {
        // Read before the release, which may run calls that overwrite the thread's last error.
        const DWORD error = GetLastError();
        ReleaseReference(this);
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    return S_OK;
}

INT_PTR CALLBACK CKeySlidersDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = DialogObject<CKeySlidersDialog>(dialog, message, lParam);
    if (!self)
        return FALSE;
    // Keeps the object alive until this call returns. Without it, the release at WM_DESTROY could
    // delete the object while Handle or Close is still running on it.
    const ComPtr<CKeySlidersDialog> hold(self);
    // CreateDialogParamW has not returned yet, so Create has not stored the handle that OnInit
    // needs.
    if (message == WM_INITDIALOG)
        self->window_ = dialog;
    const INT_PTR result = self->Handle(message, wParam, lParam);
    if (message == WM_DESTROY) {
        ForgetDialogObject(dialog);
        self->window_ = nullptr;
        // The window's own hold on the object ends with it.
        ReleaseReference(self);
    }
    return result;
}

INT_PTR CKeySlidersDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    switch (message) {
    case WM_INITDIALOG:
        OnInit();
        return TRUE;
    case WM_HSCROLL: {
        const int bar = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        const int code = LOWORD(wParam);
        // The thumb position in the message has only 16 bits, while positions here run into the
        // millions, so the 32-bit values are read from the control.
        SCROLLINFO info{sizeof info, SIF_TRACKPOS | SIF_POS};
        GetScrollInfo(reinterpret_cast<HWND>(lParam), SB_CTL, &info);
        Jog(bar, code, code == SB_THUMBTRACK ? info.nTrackPos : info.nPos);
        return TRUE;
    }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == IDC_SLIDER_PAGES && header->code == TCN_SELCHANGE)
            Update(bone_.Get(), animation_.Get(), Page());
        return TRUE;
    }
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {150, 100};
        return TRUE;
    }
    case WM_CLOSE:
        Close();
        return TRUE;
    // Stops the events, then drops the bone and animation so that Jog and Navigate return early
    // from here on. The owner's message is posted, not sent, so it is not handled in the middle of
    // the destruction.
    case WM_DESTROY:
        if (host_ && cookie_)
            BestEffort(host_->StopListening(cookie_));
        cookie_ = 0;
        bone_ = nullptr;
        animation_ = nullptr;
        if (owner_)
            PostMessageW(owner_, kKeySlidersReleased, reinterpret_cast<WPARAM>(window_), 0);
        return TRUE;
    default:
        return FALSE;
    }
}

void CKeySlidersDialog::OnInit() noexcept
{
    HWND pages = GetDlgItem(window_, IDC_SLIDER_PAGES);
    for (int i = 0; i < 2; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(kPages[i]);
        SendMessageW(pages, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    // The tab and both lists get their selection before UpdateFromSelection, which reads Page and
    // Space.
    SendMessageW(pages, TCM_SETCURSEL, 0, 0);
    for (const wchar_t* text : kSpaces)
        SendDlgItemMessageW(window_, IDC_SLIDER_SPACE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageW(window_, IDC_SLIDER_SPACE, CB_SETCURSEL, 0, 0);
    for (const wchar_t* text : kApplyTo)
        SendDlgItemMessageW(window_, IDC_SLIDER_APPLY_TO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageW(window_, IDC_SLIDER_APPLY_TO, CB_SETCURSEL, 0, 0);
    UpdateFromSelection();
}

int CKeySlidersDialog::Page() const noexcept
{
    const LRESULT page = window_ ? SendDlgItemMessageW(window_, IDC_SLIDER_PAGES, TCM_GETCURSEL, 0, 0) : 0;
    return page == 1 ? 1 : 0;
}

// CB_GETCURSEL answers -1 when nothing is chosen; that falls back to world, so page * 3 + space
// stays within 0 to 5.
int CKeySlidersDialog::Space() const noexcept
{
    const LRESULT space = window_ ? SendDlgItemMessageW(window_, IDC_SLIDER_SPACE, CB_GETCURSEL, 0, 0) : 0;
    return space >= 0 && space <= 2 ? int(space) : 0;
}

void CKeySlidersDialog::UpdateFromSelection() noexcept
{
    ComPtr<IBone> bone;
    ComPtr<IAnimation> animation;
    if (host_) {
        if (FAILED(host_->GetSelBone(bone.put())))
            bone = nullptr;
        if (FAILED(host_->GetSelAnimation(animation.put())))
            animation = nullptr;
    }
    Update(bone.Get(), animation.Get(), Page());
}

// Stores its arguments first, even without a window, since later scrolls and buttons use them. If
// either is null, all three bars are disabled and a prompt names what is missing.
void CKeySlidersDialog::Update(IBone* bone, IAnimation* animation, int page) noexcept
{
    bone_ = ComPtr<IBone>(bone);
    animation_ = ComPtr<IAnimation>(animation);
    if (!window_)
        return;
    if (!bone || !animation) {
        for (int id : kBars)
            EnableWindow(GetDlgItem(window_, id), FALSE);
        SetDlgItemTextW(window_, IDC_SLIDER_FRAME, L"");
        const wchar_t* prompt = bone         ? L"please select an animation"
                                : !animation ? L"please select an animation and a bone"
                                             : L"please select a bone";
        SetDlgItemTextW(window_, IDC_SLIDER_SUBJECT, prompt);
        return;
    }
    // Events raised by the calls below would otherwise start a second Update inside this one.
    updating_ = true;
    const bool boneSpace = Space() == 2;
    LONG frame = 0;
    BestEffort(animation->get_CurrentFrame(&frame));
    wchar_t text[160] = {};
    std::swprintf(text, std::size(text), L"Modifying keys for: %ls:%ls", NameOf(animation).c_str(),
                  NameOf(bone).c_str());
    SetDlgItemTextW(window_, IDC_SLIDER_SUBJECT, text);
    std::swprintf(text, std::size(text), L"frame %ld", long(frame));
    SetDlgItemTextW(window_, IDC_SLIDER_FRAME, text);
    float start = -360, range = 360;
    if (page == 1) {
        SHORT pane = 0, direction = 0;
        // Stays 1 without a view or when a query fails. At a scale of 2 the span is 200 model
        // units, 100 to either side of the middle.
        float scale = 1;
        if (view_ && SUCCEEDED(view_->GetFocusPane(&pane)) && SUCCEEDED(view_->GetViewDir(pane, &direction)))
            BestEffort(view_->GetFrameOfRefScale(pane, direction, &scale));
        start = -100 * scale;
        range = 100 * scale;
    }
    // For rotation, -360 * 10000 + 0.5 truncates to -3599999, and adding 3600000 gives a maximum
    // of 1 and a middle of -1799999. The thumb can thus travel 1800000 units, or 180 degrees,
    // either way.
    const int minimum = int(float(kSteps) * start + 0.5f);
    const int maximum = minimum + int(float(kSteps) * range + 0.5f);
    for (int axis = 0; axis < 3; ++axis) {
        HWND bar = GetDlgItem(window_, kBars[axis]);
        // In bone space only Z is usable; X and Y are disabled and get no new position, as SIF_POS
        // is left out for them.
        const bool usable = !boneSpace || axis == 2;
        SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, minimum, maximum, 0, 0, 0};
        if (usable) {
            info.fMask |= SIF_POS;
            info.nPos = (minimum + maximum) / 2;
        }
        SetScrollInfo(bar, SB_CTL, &info, TRUE);
        EnableWindow(bar, usable);
    }
    updating_ = false;
}

// Handles one scroll code. The first code of a gesture opens the undo group and remembers the
// thumb position, later ones move the thumb and the keys, and SB_ENDSCROLL recentres the thumb and
// closes the group.
void CKeySlidersDialog::Jog(int bar, int code, int position) noexcept
{
    const int axis = bar == IDC_SLIDER_X ? 0 : bar == IDC_SLIDER_Y ? 1 : bar == IDC_SLIDER_Z ? 2 : -1;
    if (axis < 0 || !bone_ || !animation_ || !window_)
        return;
    const int page = Page();
    drag_ = nullptr;
    const ComPtr<IVisualPlugin>& tool = tools_[size_t(page * 3 + Space())];
    if (!tool || FAILED(tool.As(&drag_)))
        return;
    ComPtr<IUnknown> keys, frames;
    ComPtr<IAnimKeyList> keyList;
    if (FAILED(bone_->GetAnimKeyList(animation_.Get(), keys.put())) || !keys || FAILED(keys.As(&keyList)) ||
        FAILED(keyList->GetFrameList(page, frames.put())) || !frames)
        return;

    HWND control = GetDlgItem(window_, bar);
    SCROLLINFO info{sizeof info, SIF_ALL};
    GetScrollInfo(control, SB_CTL, &info);
    bool start = false;
    // Arrow and page codes ask for a start each time, a thumb drag only until tracking_ is set;
    // groupOpen_ keeps repeats within a gesture from starting another.
    if (code >= SB_LINEUP && code <= SB_PAGEDOWN)
        start = true;
    else if (code != SB_ENDSCROLL) {
        start = !tracking_;
        if (code == SB_THUMBTRACK)
            tracking_ = true;
        else if (code == SB_THUMBPOSITION)
            tracking_ = false;
    }
    if (start && !groupOpen_) {
        groupOpen_ = true;
        // The group opens before the tool's Begin and closes after its End, so what the tool
        // records in between falls into one step.
        BestEffort(host_->BeginUndoGroup(L"Keyframe Slider"));
        BestEffort(drag_->Begin());
        startPosition_ = info.nPos;
    }
    if (code == SB_ENDSCROLL) {
        // The thumb springs back; the drag's keys stay as the last move left them.
        SetScrollPos(control, SB_CTL, (info.nMin + info.nMax) / 2, TRUE);
        tracking_ = false;
        if (groupOpen_) {
            BestEffort(drag_->End());
            BestEffort(host_->EndUndoGroup(1));
            groupOpen_ = false;
        }
        return;
    }
    int moved = info.nPos;
    switch (code) {
    case SB_LINELEFT:
        moved -= kSteps;
        break;
    case SB_LINERIGHT:
        moved += kSteps;
        break;
    case SB_PAGELEFT:
        moved -= kPageStep;
        break;
    case SB_PAGERIGHT:
        moved += kPageStep;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        moved = position;
        break;
    default:
        break;
    }
    // Limited before the offset is computed, so the keys go no further than the thumb can show.
    moved = std::clamp(moved, info.nMin, info.nMax);
    SetScrollPos(control, SB_CTL, moved, TRUE);
    float offsets[3] = {0, 0, 0};
    // Measured from the start of the gesture, not from the last move: two arrow clicks give 10000
    // and then 20000 units, so 1 and then 2 degrees in total.
    offsets[axis] = float(moved - startPosition_) / float(kSteps);
    // A refresh raised by Move would otherwise reach Update, which puts the thumb back in the
    // middle during the drag.
    applying_ = true;
    BestEffort(drag_->Move(offsets[0], offsets[1], offsets[2], 0));
    applying_ = false;
}

void CKeySlidersDialog::Navigate(int id) noexcept
{
    if (!animation_)
        return;
    LONG frame = 0;
    BestEffort(animation_->get_CurrentFrame(&frame));
    if (id == IDC_SLIDER_NEXT_FRAME || id == IDC_SLIDER_PREVIOUS_FRAME) {
        BestEffort(animation_->put_CurrentFrame(frame + (id == IDC_SLIDER_NEXT_FRAME ? 1 : -1)));
    } else if (bone_) {
        ComPtr<IUnknown> keys, frames;
        ComPtr<IAnimKeyList> keyList;
        ComPtr<IKeyFrameList> list;
        if (FAILED(bone_->GetAnimKeyList(animation_.Get(), keys.put())) || !keys || FAILED(keys.As(&keyList)) ||
            FAILED(keyList->GetFrameList(Page(), frames.put())) || !frames || FAILED(frames.As(&list)))
            return;
        // -1 stands for no key. Past the last key the search wraps to the first, and the other way
        // round; if that finds none either, the current frame is left alone.
        LONG key = -1;
        if (id == IDC_SLIDER_NEXT_KEY) {
            if (FAILED(list->GetNextFrame(frame, &key)) || key == -1)
                BestEffort(list->GetFirstFrame(&key));
        } else if (FAILED(list->GetPrevFrame(frame, &key)) || key == -1) {
            BestEffort(list->GetLastFrame(&key));
        }
        if (key != -1)
            BestEffort(animation_->put_CurrentFrame(key));
    }
    Update(bone_.Get(), animation_.Get(), Page());
}

void CKeySlidersDialog::OnCommand(int id, int code) noexcept
{
    switch (id) {
    case IDC_SLIDER_SPACE:
        if (code == CBN_SELCHANGE)
            Update(bone_.Get(), animation_.Get(), Page());
        break;
    case IDC_SLIDER_APPLY_TO:
        if (code == CBN_SELCHANGE) {
            const LRESULT index = SendDlgItemMessageW(window_, IDC_SLIDER_APPLY_TO, CB_GETCURSEL, 0, 0);
            // Goes to all the tools, not only the active one, so the choice still holds after a
            // change of page or space.
            for (const ComPtr<IVisualPlugin>& tool : tools_) {
                ComPtr<IQdRotateKey> rotate;
                ComPtr<IQdTranslateKey> translate;
                if (tool && SUCCEEDED(tool.As(&rotate)))
                    BestEffort(rotate->put_ApplyTo(LONG(index)));
                else if (tool && SUCCEEDED(tool.As(&translate)))
                    BestEffort(translate->put_ApplyTo(LONG(index)));
            }
        }
        break;
    case IDC_SLIDER_PREVIOUS_KEY:
    case IDC_SLIDER_PREVIOUS_FRAME:
    case IDC_SLIDER_NEXT_FRAME:
    case IDC_SLIDER_NEXT_KEY:
        if (code == BN_CLICKED)
            Navigate(id);
        break;
    case IDCANCEL:
        Close();
        break;
    default:
        break;
    }
}

// DestroyWindow runs the WM_DESTROY handling before it returns, so the window's reference is
// already gone afterwards. The hold in DialogProc keeps the members readable for the redraw and
// the toolbar.
void CKeySlidersDialog::Close() noexcept
{
    if (window_)
        DestroyWindow(window_);
    if (view_)
        BestEffort(view_->Redraw(1));
    if (host_)
        BestEffort(host_->RefreshToolbar());
}

STDMETHODIMP CKeySlidersDialog::onEvent(tagVornEvent* event) noexcept
{
    if (!event || !event->obj || updating_)
        return S_OK;
    IUserObject* object = event->obj;
    switch (event->type) {
    case eventRemove:
        // What is shown may be gone: the host's selection says what is left.
        UpdateFromSelection();
        break;
    case eventRefresh:
        if (!applying_)
            UpdateFromSelection();
        break;
    case eventProperty:
        if (animation_ && IsClass(object, kClassAnimation))
            Update(bone_.Get(), animation_.Get(), Page());
        break;
    case eventSelChange: {
        // Starts from what is shown, so a newly selected bone keeps the animation and the other
        // way round. A skeleton or an animation folder clears its half; other classes change
        // nothing.
        ComPtr<IBone> bone = bone_;
        ComPtr<IAnimation> animation = animation_;
        if (IsClass(object, kClassBone)) {
            bone = nullptr;
            BestEffort(object->QueryInterface(IID_PPV_ARGS(bone.put())));
        } else if (IsClass(object, kClassAnimation)) {
            animation = nullptr;
            BestEffort(object->QueryInterface(IID_PPV_ARGS(animation.put())));
        } else if (IsClass(object, kClassSkeleton)) {
            bone = nullptr;
        } else if (IsClass(object, kClassAnimationFolder)) {
            animation = nullptr;
        } else {
            break;
        }
        Update(bone.Get(), animation.Get(), Page());
        break;
    }
    default:
        break;
    }
    return S_OK;
}

} // namespace kinovane::animeditors
