// The required-properties dialog: a property browser on one object, a note
// on the star that marks required rows, and an OK that refuses to end the
// dialog while a required property has no value.
#include "dialogs/RequiredPropertiesDialog.h"

#include "ControlHost.h"
#include "OleValues.h"
#include "PropertyProvider.h"
#include "Properties_h.h"
#include "SchemaMirror.h"
#include "classes/BuiltinClassIDs.h"
#include "tree/ProgramServices.h"
#include "WindowRouting.h"
#include "com/BestEffort.h"

namespace kinovane {

namespace {

// Lets the user edit one object in a hosted property browser and decides whether OK may end the
// dialog. EditObject makes the dialog object on the stack, and Run hands its address to the
// window, whose procedure passes each message on to it. On opening, the browser and its helpers
// are built first and the object is selected last; on WM_DESTROY they are taken apart again. OK
// asks FindMissingRequiredProperty and either ends the dialog or reports the property found, while
// Cancel ends it without a check.
constexpr wchar_t kBrowserClass[] = L"local@properties.dll/{30EB490E-6FFE-11D5-A1ED-0020781851AC}";

// The browser's ISelectionContainer::SelectObjects flag that selects.
constexpr DWORD kSelect = 2;

} // namespace

ComPtr<IUserProperty> FindMissingRequiredProperty(IUserObject* object) noexcept
{
    ComPtr<IUserClass> cls;
    ComPtr<IEnumUserObjects> properties;
    LONG count = 0;
    // Without an object or a readable class there is nothing to find missing, so the answer is
    // null and OK is let through.
    if (!object || FAILED(object->GetClass(cls.put())) || !cls ||
        FAILED(cls->GetPropertiesAll(properties.put(), &count)) || !properties)
        return nullptr;
    properties->Reset();
    for (;;) {
        ComPtr<IUserObject> item;
        ULONG fetched = 0;
        if (properties->Next(1, item.put(), &fetched) != S_OK || fetched != 1 || !item)
            return nullptr;
        ComPtr<IUserProperty> property;
        DWORD flags = 0;
        // A property whose flags cannot be read counts as not required.
        if (FAILED(item.As(&property)) || FAILED(property->get_PropFlags(&flags)) || !(flags & kPropRequired))
            continue;
        CVariant value;
        ComPtr<IUserDataType> type;
        CBstr text;
        // The test is on the formatted text, not on the kind of value: a number 0 that formats as
        // "0" is a value, while an empty string is not. A property without a data type yields no
        // text and so counts as missing.
        object->GetValue(property.Get(), value.put());
        if (SUCCEEDED(property->get_DataType(type.put())) && type)
            type->ValueToString(object, property.Get(), &value.Get(), text.put());
        if (!text.Get() || !*text.Get())
            return property;
    }
}

CRequiredPropertiesDialog::CRequiredPropertiesDialog(IEditCharacter* host, IUserObject* object, const wchar_t* title,
                                                     bool undo) noexcept
    : undo_(undo), object_(object), host_(host), title_(title ? title : L"")
{
}

// Defined here because the header only declares the control host, the schema mirror and the
// provider, and releasing them needs their full types.
CRequiredPropertiesDialog::~CRequiredPropertiesDialog() = default;

INT_PTR CRequiredPropertiesDialog::Run(HWND owner) noexcept
{
    // The call returns only after the dialog has ended, so the address passed along stays valid
    // for the window's whole life.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_REQUIRED_PROPERTIES), owner, &Procedure,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CRequiredPropertiesDialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = DialogObject<CRequiredPropertiesDialog>(window, message, lParam);
    if (message == WM_INITDIALOG) {
        self->window_ = window;
        self->OnInitDialog();
        return TRUE;
    }
    // Some messages, such as WM_SETFONT, reach a dialog before WM_INITDIALOG, when no object is
    // tied to the window yet.
    if (!self)
        return FALSE;
    switch (message) {
    // The child windows still exist at this point, so the hosted control can be taken down in an
    // orderly way.
    case WM_DESTROY:
        self->OnDestroy();
        return FALSE;
    case WM_SIZE:
        self->Layout();
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            self->OnOk();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// A part that cannot be made leaves its pointer null and the dialog opens without it, so the later
// steps test what they use.
void CRequiredPropertiesDialog::OnInitDialog() noexcept
{
    if (SUCCEEDED(CControlHost::CreateInstance(controlHost_.put()))) {
        ComPtr<IDispatch> control;
        // The size of 250 by 250 is only a start; Layout below gives the control its real place.
        if (SUCCEEDED(CreateHostedControl(controlHost_.Get(), window_, nullptr, kBrowserClass, 0, 0, 250, 250,
                                          control.put(), TRUE)) &&
            control && SUCCEEDED(control.As(&selection_)))
            selection_.As(&browser_);
    }
    // Must come before the schema mirror is attached, which needs the edit manager obtained here.
    panes::PrepareBrowser(browser_.Get(), 4, 120, editManager_, provider_);
    schemaMirror_.Attach(new (std::nothrow) CSchemaMirror());
    ComPtr<IUserClassRoot> root;
    if (schemaMirror_ && object_ && editManager_ && SUCCEEDED(object_->GetRoot(root.put())) && root)
        schemaMirror_->Attach(root.Get(), editManager_.Get(), host_.Get());
    SetWindowTextW(window_, title_.c_str());
    Layout();
    // Switched before the object is selected, so the switch already holds when the first edit can
    // be made. OnDestroy undoes it under the same condition.
    if (!undo_ && host_)
        host_->PreventUndoUnits(TRUE);
    // Last, so that the browser finds its provider and mirror in place when it loads the object.
    if (selection_) {
        IUnknown* objects[1] = {object_.Get()};
        selection_->SelectObjects(1, objects, kSelect);
    }
}

// Keeps a 5 pixel margin left, right and below. For a client area of 400 by 300 the note takes 5,0
// to 395,20, the browser 5,20 to 395,269, OK starts at 260,274 and Cancel at 330,274, with 5
// pixels between the buttons and above them.
void CRequiredPropertiesDialog::Layout() noexcept
{
    RECT client{};
    GetClientRect(window_, &client);
    client.left += 5;
    client.right -= 5;
    client.bottom -= 5;
    const int width = client.right - client.left;
    MoveWindow(GetDlgItem(window_, IDC_REQUIRED_FIELD_NOTE), client.left, client.top, width, 20, TRUE);
    // The control may have failed to load, and then only the note and the buttons are placed.
    if (controlHost_ && controlHost_->Control()) {
        const RECT place{client.left, client.top + 20, client.right, client.bottom - 26};
        controlHost_->OnPosRectChange(&place);
    }
    MoveWindow(GetDlgItem(window_, IDCANCEL), client.right - 65, client.bottom - 21, 65, 21, TRUE);
    MoveWindow(GetDlgItem(window_, IDOK), client.right - 135, client.bottom - 21, 65, 21, TRUE);
}

void CRequiredPropertiesDialog::OnOk() noexcept
{
    // Asked afresh at each press, so values filled in since the last refusal count.
    const ComPtr<IUserProperty> missing = FindMissingRequiredProperty(object_.Get());
    if (!missing) {
        EndDialog(window_, IDOK);
        return;
    }
    CBstr name;
    BestEffort(missing->get_Name(name.put()));
    // If the name cannot be read, the message still appears and ends after the colon.
    const std::wstring text = std::wstring(L"A value must be set for property: ") + (name.Get() ? name.Get() : L"");
    ReportMessage(window_, text.c_str(), L"Required Properties Not Set", MB_OK);
}

// Takes down the users of the browser before the control itself: the mirror is detached while the
// edit manager is still held, the browser's interfaces are released and the provider disconnected,
// and the control host goes last.
void CRequiredPropertiesDialog::OnDestroy() noexcept
{
    if (!undo_ && host_)
        host_->PreventUndoUnits(FALSE);
    if (schemaMirror_) {
        schemaMirror_->Detach();
        schemaMirror_ = nullptr;
    }
    browser_ = nullptr;
    selection_ = nullptr;
    if (provider_) {
        provider_->Disconnect();
        provider_ = nullptr;
    }
    editManager_ = nullptr;
    if (controlHost_) {
        controlHost_->DetachControl();
        controlHost_ = nullptr;
    }
}

bool EditObject(IEditCharacter* host, IUserObject* object, const wchar_t* title, bool undo, HWND owner) noexcept
{
    CRequiredPropertiesDialog dialog(host, object, title, undo);
    // Cancel and a dialog that could not be made both give false.
    return dialog.Run(owner) == IDOK;
}

} // namespace kinovane
