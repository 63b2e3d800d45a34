// The "Edit Script" window: opening, layout, the tool bar and status bar,
// keys, commands and the code editor's notifications.
#include "ScriptEditor.h"

#include "ControlHost.h"
#include "ModalWindow.h"
#include "OleValues.h"
#include "RegistryKey.h"
#include "SinkAdvise.h"
#include "TextConversion.h"
#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "FileDialogs.h"
#include "tree/ObjectFlags.h"
#include "tree/ProgramServices.h"

#include <commctrl.h>
#include <olectl.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace kinovane {

namespace {

constexpr const wchar_t* kCodeEditorClass = L"local@lustranoui.dll/{02E65072-FA9B-49DE-96CC-19CD5CAAEC63}";
// Delay of the one-shot timer RequestStateUpdate starts. Every new request starts the wait again,
// so a run of keystrokes or scroll steps leads to one UpdateStates, 100 ms after the last of them.
constexpr UINT kStateDelayMs = 100;
constexpr int kInset = 5;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 21;
// A button's width of 70 plus a gap of 5: each button to the left of Cancel starts this much
// further left.
constexpr int kButtonStep = 75;
constexpr int kDeclarationHeight = 20;
constexpr int kStatusLinePart = 150;
// The program's icons of a breakpoint and of the line a paused script stands on.
constexpr int kBreakpointIcon = 90;
constexpr int kCutIcon = 34;
constexpr int kCopyIcon = 35;
constexpr int kPasteIcon = 36;
constexpr int kDeleteIcon = 37;
constexpr int kCurrentLineIcon = 91;
// The events ReadOpeningState asks the class for; onEvent acts on the destructor one, to learn
// that the edited object has gone.
constexpr DWORD kObjectEvents = DWORD(eventDestructor | eventProperty);

// The tool bar: each entry a command or a separator (0). The window shows
// the first 14, a script's window 16, a debugging window all 24.
constexpr std::array<UINT, 24> kToolbarEntries = {
    kScriptNew,
    kScriptOpen,
    kScriptSaveAs,
    0,
    kScriptUndo,
    kScriptRedo,
    0,
    kScriptCut,
    kScriptCopy,
    kScriptPaste,
    kScriptDelete,
    0,
    kScriptBack,
    kScriptForward,
    0,
    kScriptToggleBreakpoint,
    0,
    kScriptStopRun,
    kScriptResumeRun,
    0,
    kScriptStepInto,
    kScriptStepOver,
    kScriptStepOut,
    kScriptRunToLine,
};
// These two counts cut kToolbarEntries from its front, so its order matters. The first 14 end with
// kScriptForward, and 16 adds a separator and kScriptToggleBreakpoint. An entry put in before
// those points must raise both counts.
constexpr size_t kPlainEntries = 14;
constexpr size_t kScriptEntries = 16;

// The component colours of a language and their defaults (OLE colours).
struct ComponentDefault {
    // The name serves twice: as the name of the child object that holds the colours under the
    // language's preferences, and as the key ComponentColours looks up. The colours follow the OLE
    // rule: with the high bit set they name a system colour by its index, otherwise they are
    // 0x00BBGGRR, so 0xFF0000 is blue and 0xFF is red.
    const wchar_t* name;
    OLE_COLOR fore;
    OLE_COLOR back;
};
constexpr ComponentDefault kComponents[] = {
    {L"Text", 0x80000008, 0x80000005},           {L"Selection", 0x80000005, 0x8000000D},
    {L"Comments", 0x7F00, 0x80000005},           {L"Strings", 0xFF00FF, 0x80000005},
    {L"LanguageKeywords", 0xFF0000, 0x80000005}, {L"ApplicationKeywords", 0xFF, 0x80000005},
    {L"BlockCompletion", 0x80FF, 0x80000005},    {L"Breakpoints", 0x80000008, 0x7F7FFF},
    {L"CurrentLine", 0x80000008, 0x7FFF7F},
};

// Gives null both for a null start and for a path that cannot be resolved, so callers can chain
// lookups and test only the last result.
ComPtr<IUserObject> ChildAt(IUserObject* from, const wchar_t* path) noexcept
{
    ComPtr<IUserObject> found;
    if (from && FAILED(from->GetObjectByPath(path, found.put())))
        found.Reset();
    return found;
}

std::wstring StringOf(IUserObject* object, const wchar_t* property)
{
    // Starts as null because the getter may succeed without a string; that case, a null object and
    // a failed read all come back as an empty text, and callers cannot tell them apart.
    BSTR text = nullptr;
    if (!object || FAILED(object->GetValueStringByName(property, &text)))
        return {};
    // Takes the string over before the copy is made, so that it is freed even when building the
    // std::wstring throws. The copy runs to the first null character.
    CBstr owned(text);
    return text ? std::wstring(text) : std::wstring();
}

std::wstring PathOf(IUserObject* object)
{
    BSTR path = nullptr;
    if (!object || FAILED(object->GetPath(&path)))
        return {};
    CBstr owned(path);
    return path ? std::wstring(path) : std::wstring();
}

HRESULT SetLongValue(IUserObject* object, const wchar_t* property, LONG value) noexcept
{
    // Only the type and the number are filled in. A VT_I4 value owns nothing, so it needs no
    // clearing after the call. The object must not be null: it is not checked here.
    VARIANT number;
    V_VT(&number) = VT_I4;
    V_I4(&number) = value;
    return object->SetValueByName(property, &number);
}

// An OLE picture of one of the program's icons; null when it has none.
ComPtr<IDispatch> IconPicture(int index) noexcept
{
    HICON icon = GetIcon(index);
    if (!icon)
        return nullptr;
    PICTDESC description{};
    description.cbSizeofstruct = sizeof(description);
    description.picType = PICTYPE_ICON;
    description.icon.hicon = icon;
    ComPtr<IDispatch> picture;
    // The table keeps the icon; the picture only borrows it.
    if (FAILED(OleCreatePictureIndirect(&description, IID_IDispatch, FALSE, picture.put_void())))
        picture.Reset();
    return picture;
}

// Whether the key was down when the key message now handled was sent: the
// keyboard may already have let it go (a quick Ctrl+F) by the time the
// window's loop takes the message.
bool KeyDown(int key) noexcept
{
    // The high bit says the key is down; the low bit is the toggle state, as of Caps Lock, and
    // must not count.
    return (GetKeyState(key) & 0x8000) != 0;
}

bool ClipboardHasText() noexcept
{
    // Unicode text is found as well, since Windows offers CF_TEXT for it by conversion.
    return IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_OEMTEXT);
}

} // namespace

int RunScriptEditor(IEditCharacter* host, IUserObject* object, const wchar_t* property, IUserObject* debugInfo,
                    const char* programKey) noexcept
{
    // Every way to fail before the window runs gives -1; otherwise the result is the code the
    // window was ended with, such as kScriptEditorResume or kScriptEditorStop.
    if (!host || !object || !property || !*property)
        return -1;
    ComPtr<CScriptEditor> editor;
    // Attach takes over the reference the new object starts with; the pointer then keeps the
    // editor alive until the modal loop has returned.
    editor.Attach(new (std::nothrow) CScriptEditor());
    if (!editor)
        return -1;
    try {
        editor->property_ = property;
        // Without a program key settingsKey_ stays empty, and both RestorePlaceAndFont and
        // KeepPlaceAndFont then leave the registry alone.
        if (programKey && *programKey)
            editor->settingsKey_ = std::string(programKey) + "\\ScriptEditor";
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // These must be set before the dialog is created, because OnInitDialog already reads the
    // object, the host and the debugging state. A null debugInfo means that no script is paused,
    // which the rest of the class tests again and again.
    editor->host_ = ComPtr<IEditCharacter>(host);
    editor->object_ = ComPtr<IUserObject>(object);
    editor->debugInfo_ = ComPtr<IUserObject>(debugInfo);
    HWND owner = nullptr;
    host->GetWindow(&owner);
    HWND window = uikit::CreateHeldDialog(editor.Get(), kScriptEditorTemplate, owner);
    if (!window)
        return -1;
    return int(uikit::RunModalWindow(window));
}

CScriptEditor* CScriptEditor::FromWindow(HWND window) noexcept
{
    return uikit::HeldDialogObject<CScriptEditor>(window);
}

CScriptEditor::~CScriptEditor()
{
    // OnDestroy does not clear window_, so a handle kept here may belong to a window already
    // destroyed; IsWindow tells the two cases apart.
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
}

HWND CScriptEditor::CodeWindow() const noexcept
{
    return editorHost_ ? editorHost_->ControlWindow() : nullptr;
}

BOOL CScriptEditor::OnDialogInit(HWND window) noexcept
{
    // Set before anything else: the steps of OnInitDialog create child windows in it and look up
    // its controls.
    window_ = window;
    OnInitDialog();
    return FALSE; // the code editor has the focus
}

bool CScriptEditor::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    // The return value says whether the message was dealt with here, and result is then its
    // answer. False lets the usual handling go on, which WM_DESTROY needs even after OnDestroy has
    // run.
    result = 0;
    switch (message) {
    case WM_DESTROY:
        OnDestroy();
        return false;
    case WM_SIZE:
        OnSize();
        return true;
    case WM_CLOSE:
        // The question comes while the window still stands, with the editor and its text in place;
        // only then is the modal loop told to end.
        AskToCommit();
        uikit::EndModalWindow(window_, kScriptEditorClosed);
        return true;
    case WM_TIMER:
        if (wParam != kScriptStateTimer)
            return false;
        // A window timer repeats until it is killed. Stopping it first makes it a single shot for
        // each request.
        KillTimer(window_, kScriptStateTimer);
        UpdateStates();
        return true;
    case WM_COMMAND:
        // Menu items, tool bar buttons and the dialog's own buttons share one set of ids and all
        // end here. Notifications of other controls come this way too, and ids that ExecuteCommand
        // does not know fall through its default case.
        ExecuteCommand(LOWORD(wParam));
        return true;
    case kMsgMemberListComplete:
    case kMsgMemberListCancel:
        // Only the open list asks: the dialog manager's own messages of these numbers go on.
        if (!MemberListOpen())
            return false;
        CloseMemberList(message == kMsgMemberListComplete);
        return true;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
        // Menu items come with control 0; the context menu's are drawn here.
        if (wParam != 0)
            return false;
        if (message == WM_MEASUREITEM)
            uikit::MeasureIconMenuItem(contextMenu_, GetModuleHandleW(nullptr),
                                       *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        else
            uikit::DrawIconMenuItem(contextMenu_, GetModuleHandleW(nullptr),
                                    *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    case uikit::kMsgModalKeyQuery:
        result = OnKeyQuery(reinterpret_cast<const MSG*>(lParam));
        return true;
    default:
        return false;
    }
}

// ---- Opening ----

void CScriptEditor::OnInitDialog() noexcept
{
    if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kScriptEditorIcon)))
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // Made before LoadBreakpoints and MarkCurrentLine, so that the pictures are there when the
    // markers are set. A null picture is allowed for.
    breakpointPicture_ = IconPicture(kBreakpointIcon);
    currentLinePicture_ = IconPicture(kCurrentLineIcon);
    // The order of these steps counts. ReadOpeningState finds the text, the language colours and
    // the read-only state that SetUpCodeEditor puts into the control, and CreateToolbar picks its
    // buttons by isScript_, which is also read there. The font restored further down needs the
    // finished editor.
    CreateCodeEditor();
    ReadOpeningState();
    SetUpCodeEditor();
    CreateToolbar();
    CreateStatusBar();

    // The kept place, or the default rectangle centred over the screen.
    RECT place{300, 300, 800, 600};
    const bool kept = RestorePlaceAndFont(place);
    // The default rectangle gives 500 by 300. Stored edges may be crossed, with the right one left
    // of the left one; the size is then 0 and not negative.
    const int width = std::max(0L, place.right - place.left);
    const int height = std::max(0L, place.bottom - place.top);
    if (!kept) {
        // On a screen of 1920 by 1080 the default size lands at (1920 - 500) / 2 = 710 and (1080 -
        // 300) / 2 = 390. One stored edge is enough to skip the centring.
        place.left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        place.top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    MoveWindow(window_, place.left, place.top, width, height, FALSE);
    // Called directly because Windows sends WM_SIZE only when the size changes, and the bars and
    // the editor made above still have to be placed.
    OnSize();

    SetCaption();
    LoadBreakpoints();
    MarkCurrentLine();
    UpdateStates();
    if (editorHost_ && editorHost_->ControlWindow())
        SetFocus(editorHost_->ControlWindow());
    UpdateStatusBar();
}

void CScriptEditor::CreateCodeEditor() noexcept
{
    // Gets the host first and then the control inside it. The size of 5 by 5 only serves until
    // OnSize lays the window out.
    CControlHost* host = nullptr;
    if (FAILED(CControlHost::CreateInstance(&host)) || !host)
        return;
    editorHost_.Attach(host);
    ComPtr<IDispatch> control;
    if (FAILED(CreateHostedControl(host, window_, nullptr, kCodeEditorClass, 0, 0, 5, 5, control.put(), TRUE)) ||
        !control || FAILED(control.As(&editor_))) {
        // The two pointers are dropped together, so a control without the expected interface is
        // not left half in use. The window still opens, and the methods that need the editor test
        // for null.
        editorHost_ = nullptr;
        editor_ = nullptr;
    }
}

void CScriptEditor::ReadOpeningState() noexcept
{
    if (!object_)
        return;
    ComPtr<IUserClass> cls;
    if (SUCCEEDED(object_->GetClass(cls.put())) && cls) {
        ComPtr<IUserObject> classObject;
        try {
            // The connection is made on the object's class, so events of other objects can arrive
            // too; onEvent compares the sender with object_ for that reason.
            if (SUCCEEDED(cls.As(&classObject)))
                objectEvents_ =
                    std::make_unique<CEventConnection>(classObject.Get(), static_cast<IKinovaneEvents*>(this),
                                                       kObjectEvents, SOURCE_PHASE, nullptr, ltClass);
        } catch (const std::bad_alloc&) {
            // Out of memory: the window does not hear the object go.
        }
    }
    BSTR text = nullptr;
    if (SUCCEEDED(object_->GetValueStringByName(property_.c_str(), &text))) {
        CBstr owned(text);
        openingText_ = text ? text : L"";
        // Tells a property that was read and is empty from one that could not be read:
        // openingText_ is empty in both cases.
        hasOpeningText_ = true;
    }
    // Compared with S_OK, not tested with SUCCEEDED, because S_FALSE also counts as a success and
    // would make every object a script.
    isScript_ = object_->DerivesFromID(kClassScript) == S_OK;

    // A paused script, a system object while the user interface keeps them
    // locked, and a read-only property are shown without being written.
    readOnly_ = debugInfo_ != nullptr;
    DWORD flags = 0;
    if (SUCCEEDED(object_->GetFlags(kFlagSystem, &flags)) && (flags & kFlagSystem)) {
        ComPtr<IUserClassRoot> root;
        ComPtr<IUserObject> top;
        // Stays FALSE when the root or its setting cannot be read, so a system object is then
        // shown read-only.
        BOOL editSystem = FALSE;
        if (SUCCEEDED(object_->GetRoot(root.put())) && root && SUCCEEDED(root.As(&top)))
            top->GetValueBoolByName(L"EditSystemObjects", &editSystem);
        // The flag is only ever added to: a paused script stays read-only even where system
        // objects may be edited. For example, with debugInfo_ set and EditSystemObjects on, true
        // || false is still true.
        readOnly_ = readOnly_ || !editSystem;
    }
    ComPtr<IUserProperty> property;
    DWORD propertyFlags = 0;
    if (cls && SUCCEEDED(cls->ClassGetPropertyByName(property_.c_str(), property.put())) && property &&
        SUCCEEDED(property->get_PropFlags(&propertyFlags)) && (propertyFlags & kPropReadOnly))
        readOnly_ = true;

    // Also fills preferences_ through ReadComponentColours, which SetUpCodeEditor relies on.
    // Without a language there is no declaration to show, and the colours stay the control's own.
    FindLanguage();
    if (!language_)
        return;
    // The language explains what the script is declared as.
    VARIANT argument;
    // The argument borrows the pointer: object_ keeps its reference through the call, so the
    // variant must not be cleared, or a reference it never took would be released.
    V_VT(&argument) = VT_UNKNOWN;
    V_UNKNOWN(&argument) = object_.Get();
    CVariant declaration;
    if (SUCCEEDED(language_->InvokeMethod(L"GetDeclaration", &argument, 1, declaration.put(), 1))) {
        CVariant text;
        // The declaration can come back as another type, so it is converted to a string first; if
        // that fails, the box keeps its text.
        if (SUCCEEDED(VariantChangeType(text.put(), &declaration.Get(), 0, VT_BSTR)) && V_BSTR(&text.Get()))
            SetDlgItemTextW(window_, kScriptDeclarationBox, V_BSTR(&text.Get()));
    }
}

void CScriptEditor::FindLanguage() noexcept
{
    // An object without a Language, or with an empty one, is edited as plain text: language_ stays
    // null and FileFilters then falls back to text files.
    const std::wstring name = StringOf(object_.Get(), L"Language");
    ComPtr<IUserObject> ui;
    if (name.empty() || !host_ || FAILED(host_->GetUserInterface(ui.put())) || !ui)
        return;
    const ComPtr<IUserObject> languages = ChildAt(ui.Get(), L"./schema/scriptlanguages");
    if (!languages)
        return;
    ComPtr<IUserObject> child;
    for (HRESULT hr = languages->GetFirstChild(child.put()); hr == S_OK && child;) {
        // Letter case is ignored, so a Language of "lua" finds a child named "Lua". The first
        // match wins.
        if (_wcsicmp(NameOf(child.Get()).c_str(), name.c_str()) == 0) {
            language_ = child;
            break;
        }
        // The next sibling goes into a pointer of its own because child must stay alive while it
        // is asked for it; only then does it take its place.
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = std::move(next);
    }
    if (language_)
        ReadComponentColours();
}

void CScriptEditor::ReadComponentColours() noexcept
{
    ComPtr<IUserObject> ui;
    if (!host_ || FAILED(host_->GetUserInterface(ui.put())) || !ui)
        return;
    const ComPtr<IUserObject> folder = ChildAt(ui.Get(), L"./Schema/Preferences/ScriptEditor");
    if (!folder)
        return;
    const std::wstring language = NameOf(language_.Get());
    preferences_ = ChildAt(folder.Get(), (L"./" + language).c_str());
    // Stored preferences are used as they are and never filled up with defaults; a component they
    // lack gets its colours from the fallback in ComponentColours.
    if (preferences_)
        return;
    // The first opening for a language gives it its default colours.
    if (FAILED(folder->CreateChildByName(language.c_str(), L"LanguagePreferences", nullptr, preferences_.put())) ||
        !preferences_)
        return;
    for (const ComponentDefault& component : kComponents) {
        ComPtr<IUserObject> made;
        // One component that cannot be made does not stop the others.
        if (FAILED(preferences_->CreateChildByName(component.name, L"ScriptComponent", nullptr, made.put())) || !made)
            continue;
        // The cast keeps the bits: 0x80000008 is stored as a negative LONG, and ComponentColours
        // reads the same 32 bits back as a DWORD.
        SetLongValue(made.Get(), L"ForegroundColor", LONG(component.fore));
        SetLongValue(made.Get(), L"BackgroundColor", LONG(component.back));
    }
}

CScriptEditor::Colours CScriptEditor::ComponentColours(const wchar_t* component, Colours fallback) const noexcept
{
    // ChildAt takes a null start, so this also works before or without preferences_ and then ends
    // in the fallback.
    const ComPtr<IUserObject> object = ChildAt(preferences_.Get(), (std::wstring(L"./") + component).c_str());
    if (!object)
        return fallback;
    // Preset with the fallback, so each of the two colours falls back on its own: a component that
    // stores only its foreground keeps the fallback's background.
    DWORD fore = fallback.fore, back = fallback.back;
    object->GetValueDWORDByName(L"ForegroundColor", &fore);
    object->GetValueDWORDByName(L"BackgroundColor", &back);
    return {fore, back};
}

CScriptEditor::Colours CScriptEditor::ComponentColours(const wchar_t* component) const noexcept
{
    // Looks the component up by its exact name, letter case included. "Comments", for instance,
    // falls back to 0x7F00 on 0x80000005, while a name outside the table gets the colours of
    // ordinary text.
    for (const ComponentDefault& known : kComponents)
        if (wcscmp(known.name, component) == 0)
            return ComponentColours(component, {known.fore, known.back});
    return ComponentColours(component, {0x80000008, 0x80000005});
}

void CScriptEditor::SetUpCodeEditor() noexcept
{
    if (!editor_)
        return;
    // Without preferences the control keeps the colours it came with. The selection gets one pair
    // of colours whether or not the editor has the focus.
    if (preferences_) {
        const Colours text = ComponentColours(L"Text", {0x80000008, 0x80000005});
        BestEffort(editor_->put_TextColor(text.fore));
        BestEffort(editor_->put_BackColor(text.back));
        const Colours selection = ComponentColours(L"Selection", {0x80000005, 0x8000000D});
        BestEffort(editor_->put_TextColorSelInactive(selection.fore));
        BestEffort(editor_->put_BackColorSelInactive(selection.back));
        BestEffort(editor_->put_TextColorSel(selection.fore));
        BestEffort(editor_->put_BackColorSel(selection.back));
    }
    CBstr text(SysAllocString(openingText_.c_str()));
    // Set before the notifications are connected below, so filling in the opening text does not
    // reach Change or SelChange, and before the editor is made read-only.
    BestEffort(editor_->put_Text(text.Get()));
    BestEffort(editor_->put_EnableUndo(VARIANT_TRUE));
    BestEffort(editor_->put_EnableNavigation(VARIANT_TRUE));
    BestEffort(editor_->put_SelectionBar(VARIANT_TRUE));
    BestEffort(editor_->put_AutoIndent(VARIANT_TRUE));
    BestEffort(editor_->put_SelectionBarBorder(VARIANT_TRUE));
    BestEffort(editor_->put_SelectionBarColor(0x8000000F));
    BestEffort(editor_->put_SelectionBarBorderColor(0x80000010));
    BestEffort(editor_->put_ScrollBars(3));
    BestEffort(editor_->put_LeftMargin(10));
    try {
        editorAdvise_ =
            std::make_unique<CSinkAdvise>(editor_.Get(), static_cast<IQdEditEvents*>(this), __uuidof(IQdEditEvents));
    } catch (const std::bad_alloc&) {
        // Out of memory: the window misses the editor's notifications.
    }
    // The selection object is kept for the window's whole life; the caret, clipboard and search
    // commands all work through it and do nothing or fall back when it is null.
    BestEffort(editor_->get_Selection(selection_.put()));
    if (readOnly_)
        BestEffort(editor_->put_ReadOnly(VARIANT_TRUE));
    LoadSyntax();
    CreateLanguageWindows();
}

void CScriptEditor::CreateToolbar() noexcept
{
    // Created with no size: TB_AUTOSIZE sets the height further down, and OnSize reads that height
    // to place everything below the bar.
    toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, 0, 0,
                               0, 0, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!toolbar_)
        return;
    // The control needs the structure's size before any button is added, and the bitmap size must
    // be set before then as well.
    SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 15));
    buttonImages_ = ImageList_LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kScriptEditorButtons), 16, 0,
                                         RGB(192, 192, 192), IMAGE_BITMAP, LR_CREATEDIBSECTION);
    if (buttonImages_)
        SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(buttonImages_));
    const size_t shown = debugInfo_ ? kToolbarEntries.size() : isScript_ ? kScriptEntries : kPlainEntries;
    // Counts buttons, not entries, because separators have no picture in the strip. kScriptUndo is
    // entry 4 of the table but takes image 3, and kScriptCut is entry 7 with image 5. A new button
    // therefore needs its picture at the same place among the buttons.
    int image = 0;
    for (size_t i = 0; i < shown; ++i) {
        TBBUTTON button{};
        button.fsState = TBSTATE_ENABLED;
        if (kToolbarEntries[i] == 0) {
            button.fsStyle = BTNS_SEP;
        } else {
            button.iBitmap = image++;
            button.idCommand = int(kToolbarEntries[i]);
            button.fsStyle = BTNS_BUTTON;
        }
        SendMessageW(toolbar_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    }
    SendMessageW(toolbar_, TB_SETBUTTONSIZE, 0, MAKELPARAM(18, 17));
    SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
    if (debugInfo_) {
        // A paused script goes on or stops from the window's two buttons.
        ShowWindow(GetDlgItem(window_, kScriptApplyButton), SW_HIDE);
        // Only the labels change; the ids stay, so Resume still runs the IDOK branch of
        // ExecuteCommand and Stop the IDCANCEL branch.
        SetDlgItemTextW(window_, IDOK, L"Resume");
        SetDlgItemTextW(window_, IDCANCEL, L"Stop");
    }
}

void CScriptEditor::CreateStatusBar() noexcept
{
    // The styles keep the bar from moving itself along the bottom edge and taking the full width,
    // because OnSize puts it on the same row as the buttons, to their left.
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                                 WS_CHILD | WS_VISIBLE | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE, 0, 0, 0, 0,
                                 window_, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void CScriptEditor::SetCaption() noexcept
{
    std::wstring caption = L"Edit Text";
    if (object_) {
        // For a property Script this reads "Edit Text - path::Script  (Read Only)". It uses
        // readOnly_, so ReadOpeningState must have run before.
        caption += L" - " + PathOf(object_.Get()) + L"::" + property_ + L"  " + (readOnly_ ? L"(Read Only)" : L"");
    }
    SetWindowTextW(window_, caption.c_str());
}

void CScriptEditor::LoadBreakpoints() noexcept
{
    if (!object_)
        return;
    ComPtr<IUserObject> child;
    for (HRESULT hr = object_->GetFirstChild(child.put()); hr == S_OK && child;) {
        LONG line = 0;
        // The line is used only when it could be read; otherwise the preset 0 would mark the first
        // line. The test against S_OK keeps children of other classes out.
        if (child->DerivesFromName(L"Breakpoint") == S_OK && SUCCEEDED(child->GetValueLongByName(L"Line", &line)))
            ToggleBreakpoint(line); // two breakpoints on one line cancel out
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = std::move(next);
    }
}

void CScriptEditor::MarkCurrentLine() noexcept
{
    // -1 stands for no line. Lines count from 0 here, so 0 is a real line and cannot serve as the
    // empty value.
    LONG line = -1;
    if (debugInfo_)
        debugInfo_->GetValueLongByName(L"Line", &line);
    else if (object_ && isScript_ && FAILED(object_->GetValueLongByName(L"HighlightLine", &line)))
        line = -1;
    // Leaving here without an editor also leaves HighlightLine as it was, since the line has not
    // been shown.
    if (line == -1 || !selection_ || !editor_)
        return;
    ComPtr<IQdLineMarkerCollection> markers;
    if (SUCCEEDED(editor_->get_LineMarkers(markers.put())) && markers) {
        // The fallback given here differs from the table's own entry for CurrentLine and applies
        // when the preferences hold no such component.
        const Colours colours = ComponentColours(L"CurrentLine", {OLE_COLOR(-1), 0xFF00});
        CBstr name(SysAllocString(kCurrentLineMarker));
        VARIANT picture = PictureValue(currentLinePicture_.Get());
        markers->AddLineMarker(name.Get(), line, &picture, colours.fore, colours.back, currentLineMarker_.put());
    }
    // The column comes first and the line second; this brings the caret to the marked line.
    selection_->MoveTo(0, line, selMove, 7);
    // The highlight is shown once; the script forgets it without an undo step.
    if (object_ && !debugInfo_) {
        // Held back only around this one write and allowed again at once, so that later changes to
        // the object are recorded as usual. Without debugInfo_ this point is reached only for a
        // script whose HighlightLine was set.
        object_->PreventUndoUnits(TRUE);
        SetLongValue(object_.Get(), L"HighlightLine", -1);
        object_->PreventUndoUnits(FALSE);
    }
}

// ---- The kept place and font ----

bool CScriptEditor::RestorePlaceAndFont(RECT& place) noexcept
{
    CRegistryKey key;
    if (settingsKey_.empty() || !key.Open(HKEY_CURRENT_USER, settingsKey_.c_str(), KEY_READ))
        return false;
    bool kept = false;
    // Both arrays run in the same order, so an edge and its value name share an index. An edge
    // that is not stored keeps the caller's default: with only Left stored as 100, the window
    // opens at 100, 300 and is 800 - 100 = 700 wide.
    LONG* edges[] = {&place.left, &place.top, &place.right, &place.bottom};
    const char* names[] = {"Left", "Top", "Right", "Bottom"};
    for (size_t i = 0; i < 4; ++i) {
        if (const std::optional<DWORD> value = ReadDword(key.Handle(), names[i])) {
            *edges[i] = LONG(*value);
            kept = true;
        }
    }
    ComPtr<IFontDisp> fontDisp;
    ComPtr<IFont> font;
    // The place alone is still worth returning when the font cannot be reached, so this answers
    // kept and not false.
    if (!editor_ || FAILED(editor_->get_Font(fontDisp.put())) || !fontDisp || FAILED(fontDisp.As(&font)))
        return kept;
    if (const std::optional<DWORD> size = ReadDword(key.Handle(), "FontSize")) {
        CY points{};
        // CY counts in ten-thousandths, and the stored number is already scaled: 12 points are
        // kept as 120000. It goes into int64 directly for that reason.
        points.int64 = LONGLONG(*size);
        BestEffort(font->put_Size(points));
    }
    if (const std::optional<DWORD> italic = ReadDword(key.Handle(), "FontItalic"))
        BestEffort(font->put_Italic(*italic ? TRUE : FALSE));
    // Unlike the other font values, the name has a default: once the settings key exists but holds
    // no FontName, the editor gets Courier.
    std::string name = "Courier";
    try {
        if (const std::optional<std::string> stored = ReadText(key.Handle(), "FontName", 256))
            name = *stored;
        CBstr face(SysAllocString(AnsiToWide(name).c_str()));
        BestEffort(font->put_Name(face.Get()));
    } catch (const std::bad_alloc&) {
    }
    if (const std::optional<DWORD> strike = ReadDword(key.Handle(), "FontStrike"))
        BestEffort(font->put_Strikethrough(*strike ? TRUE : FALSE));
    if (const std::optional<DWORD> underline = ReadDword(key.Handle(), "FontUnderline"))
        BestEffort(font->put_Underline(*underline ? TRUE : FALSE));
    if (const std::optional<DWORD> weight = ReadDword(key.Handle(), "FontWeight"))
        BestEffort(font->put_Weight(SHORT(*weight)));
    return kept;
}

void CScriptEditor::KeepPlaceAndFont() noexcept
{
    CRegistryKey key;
    if (settingsKey_.empty() || !key.Open(HKEY_CURRENT_USER, settingsKey_.c_str(), KEY_WRITE))
        return;
    // Must run while the window and the editor still exist, so OnDestroy calls it before it lets
    // go of either. The edges are screen coordinates, as MoveWindow expects them at the next
    // opening.
    RECT place{};
    if (GetWindowRect(window_, &place)) {
        WriteDword(key.Handle(), "Left", DWORD(place.left));
        WriteDword(key.Handle(), "Top", DWORD(place.top));
        WriteDword(key.Handle(), "Right", DWORD(place.right));
        WriteDword(key.Handle(), "Bottom", DWORD(place.bottom));
    }
    ComPtr<IFontDisp> fontDisp;
    ComPtr<IFont> font;
    if (!editor_ || FAILED(editor_->get_Font(fontDisp.put())) || !fontDisp || FAILED(fontDisp.As(&font)))
        return;
    CY size{};
    BOOL italic = FALSE, strike = FALSE, underline = FALSE;
    SHORT weight = 0;
    BSTR name = nullptr;
    // Each font value is written only when it could be read; a failed read leaves the earlier
    // stored value in place.
    if (SUCCEEDED(font->get_Size(&size)))
        WriteDword(key.Handle(), "FontSize", DWORD(size.Lo));
    if (SUCCEEDED(font->get_Italic(&italic)))
        WriteDword(key.Handle(), "FontItalic", italic ? 1 : 0);
    if (SUCCEEDED(font->get_Name(&name)) && name) {
        CBstr owned(name);
        try {
            WriteText(key.Handle(), "FontName", WideToAnsi(name));
        } catch (const std::bad_alloc&) {
        }
    }
    if (SUCCEEDED(font->get_Strikethrough(&strike)))
        WriteDword(key.Handle(), "FontStrike", strike ? 1 : 0);
    if (SUCCEEDED(font->get_Underline(&underline)))
        WriteDword(key.Handle(), "FontUnderline", underline ? 1 : 0);
    if (SUCCEEDED(font->get_Weight(&weight)))
        WriteDword(key.Handle(), "FontWeight", DWORD(weight));
}

// ---- Layout ----

void CScriptEditor::OnSize() noexcept
{
    RECT client;
    GetClientRect(window_, &client);
    // The top has no inset, so the tool bar touches the upper edge. In a client area of 500 by 300
    // this gives 5, 0, 495, 295, which the examples below go on with.
    const RECT inset{client.left + kInset, client.top, client.right - kInset, client.bottom - kInset};
    int toolbarHeight = 0;
    if (toolbar_) {
        RECT bar;
        GetWindowRect(toolbar_, &bar);
        toolbarHeight = bar.bottom - bar.top;
        MoveWindow(toolbar_, inset.left, inset.top, inset.right - inset.left, toolbarHeight, TRUE);
    }
    if (HWND box = GetDlgItem(window_, kScriptDeclarationBox))
        MoveWindow(box, inset.left, inset.top + toolbarHeight, inset.right - inset.left, kDeclarationHeight, TRUE);
    if (editorHost_) {
        // 25 is the declaration box of 20 and a gap of 5; 27 is the button row of 21 and a gap of
        // 6. With a tool bar 26 high the editor runs from 0 + 26 + 25 = 51 down to 295 - 27 = 268,
        // and the buttons start at 274.
        RECT area{inset.left, inset.top + toolbarHeight + 25, inset.right, inset.bottom - 27};
        // In a very low window the bottom would come out above the top; the editor then gets no
        // height instead of a reversed rectangle.
        area.bottom = std::max(area.bottom, area.top);
        editorHost_->OnPosRectChange(&area);
    }
    // The buttons are placed from the right edge: Cancel at 495 - 70 = 425, OK at 350 and Apply at
    // 275.
    const int buttonTop = inset.bottom - kButtonHeight;
    const int cancelLeft = inset.right - kButtonWidth;
    MoveWindow(GetDlgItem(window_, IDCANCEL), cancelLeft, buttonTop, kButtonWidth, kButtonHeight, TRUE);
    MoveWindow(GetDlgItem(window_, IDOK), cancelLeft - kButtonStep, buttonTop, kButtonWidth, kButtonHeight, TRUE);
    const int applyLeft = cancelLeft - 2 * kButtonStep;
    MoveWindow(GetDlgItem(window_, kScriptApplyButton), applyLeft, buttonTop, kButtonWidth, kButtonHeight, TRUE);
    if (statusBar_) {
        // Without Apply (a paused script) the status text may use its place.
        const bool applyShown = IsWindowVisible(GetDlgItem(window_, kScriptApplyButton)) || !debugInfo_;
        // With Apply at 275 the bar ends at 270; for a paused script it runs on to 350 - 5 = 345.
        // It never ends left of its own start, so its width is at least 0.
        const int right = std::max(int(inset.left), (applyShown ? applyLeft : cancelLeft - kButtonStep) - kInset);
        MoveWindow(statusBar_, inset.left, buttonTop, right - inset.left, kButtonHeight, TRUE);
        // The first part ends at 150; -1 lets the second reach the bar's right edge.
        const int parts[2] = {kStatusLinePart, -1};
        SendMessageW(statusBar_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    }
}

void CScriptEditor::UpdateStatusBar() noexcept
{
    if (!statusBar_ || !selection_)
        return;
    long line = 0, column = 0;
    BestEffort(selection_->get_CurLine(&line));
    BestEffort(selection_->get_CurColumn(&column));
    wchar_t text[64];
    // The editor counts lines and columns from 0, and the user sees them from 1: the start of the
    // text is shown as "Line: 1, Col: 1".
    swprintf(text, 64, L"Line: %ld, Col: %ld", line + 1, column + 1);
    SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    if (!debugInfo_)
        return;
    LONG paused = -1;
    debugInfo_->GetValueLongByName(L"Line", &paused);
    swprintf(text, 64, L"Script execution paused at line: %ld", long(paused) + 1);
    SendMessageW(statusBar_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(text));
}

// ---- Keys and commands ----

LRESULT CScriptEditor::OnKeyQuery(const MSG* message) noexcept
{
    // The answer is 0 once a command was run for the key and 1 for everything left to others. Only
    // WM_KEYDOWN is looked at, so releasing a key does not run its command again.
    if (!message || message->message != WM_KEYDOWN)
        return 1;
    const bool ctrl = KeyDown(VK_CONTROL);
    const bool shift = KeyDown(VK_SHIFT);
    UINT command = 0;
    // With Shift held none of these keys is taken. wParam is a virtual key code, which for letters
    // equals the capital letter, so Caps Lock makes no difference.
    if (ctrl && !shift) {
        switch (message->wParam) {
        case 'B':
            command = kScriptToggleBreakpoint;
            break;
        case 'F':
            command = kScriptFind;
            break;
        case 'H':
            command = kScriptReplace;
            break;
        case 'N':
            command = kScriptNew;
            break;
        case 'O':
            command = kScriptOpen;
            break;
        default:
            break;
        }
    }
    // F3 repeats the search without opening a dialog or asking the caret for new text.
    if (!ctrl && !shift && message->wParam == VK_F3)
        command = kScriptFindNext;
    if (!command)
        return 1;
    ExecuteCommand(command);
    return 0;
}

void CScriptEditor::ExecuteCommand(UINT id) noexcept
{
    // Branches that break go on to RequestStateUpdate at the end. Those that return are ending the
    // window, have nothing to act on, or do not know the id.
    switch (id) {
    case IDOK:
        if (!object_)
            return; // nothing left to apply to
        // The text is applied before the loop ends, because the caller of RunScriptEditor goes on
        // as soon as it returns.
        Apply();
        uikit::EndModalWindow(window_, kScriptEditorResume);
        return;
    case IDCANCEL:
        AskToCommit();
        uikit::EndModalWindow(window_, kScriptEditorStop);
        return;
    case kScriptApplyButton:
        Apply();
        break;
    case kScriptClose:
        uikit::EndModalWindow(window_, kScriptEditorClosed);
        return;
    case kScriptNew:
        if (editor_) {
            CBstr empty(SysAllocString(L""));
            BestEffort(editor_->put_Text(empty.Get()));
        }
        break;
    case kScriptOpen:
        OpenTextFile();
        break;
    case kScriptSaveAs:
        SaveTextFile();
        break;
    case kScriptUndo:
        // The outcome of this and the following editor commands is not looked at; one that does
        // nothing, as with an empty undo list, passes silently.
        if (editor_)
            editor_->Undo();
        break;
    case kScriptRedo:
        if (editor_)
            editor_->Redo();
        break;
    case kScriptCut:
        if (selection_)
            selection_->Cut();
        break;
    case kScriptCopy:
        if (selection_)
            selection_->Copy();
        break;
    case kScriptPaste:
        if (selection_)
            selection_->Paste();
        break;
    case kScriptDelete:
        if (selection_)
            selection_->Delete();
        break;
    case kScriptSelectAll:
        if (selection_)
            selection_->SelectAll();
        break;
    case kScriptToggleBreakpoint:
        ToggleBreakpoint(CaretLine());
        break;
    case kScriptFind: {
        // Find, Replace and F3 work from the same search_, so a text picked up here is also what a
        // later F3 looks for.
        PrefillSearch();
        CFindTextDialog dialog(selection_.Get(), search_);
        dialog.Run(window_);
        break;
    }
    case kScriptReplace: {
        PrefillSearch();
        CReplaceTextDialog dialog(editor_.Get(), selection_.Get(), search_);
        dialog.Run(window_);
        break;
    }
    case kScriptFindNext:
        FindNextText(window_, selection_.Get(), search_, true);
        break;
    case kScriptBack:
        if (editor_)
            editor_->Back();
        break;
    case kScriptForward:
        if (editor_)
            editor_->Forward();
        break;
    case kScriptResumeRun:
        // The two run commands do something only for a paused script; both then end this window,
        // which lets RunScriptEditor return its code.
        if (debugInfo_)
            uikit::EndModalWindow(window_, kScriptEditorResume);
        return;
    case kScriptStopRun:
        if (debugInfo_)
            uikit::EndModalWindow(window_, kScriptEditorClosed);
        return;
    case kScriptStepInto:
        FireDebugEvent(L"StepInto", false);
        break;
    case kScriptStepOver:
        FireDebugEvent(L"StepOver", false);
        break;
    case kScriptStepOut:
        FireDebugEvent(L"StepOut", false);
        break;
    case kScriptRunToLine:
        FireDebugEvent(L"RunToLine", true);
        break;
    default:
        return;
    }
    RequestStateUpdate();
}

void CScriptEditor::PrefillSearch()
{
    // With nothing at the caret the last search's text stays.
    if (std::wstring text = SearchTextAtCaret(editor_.Get(), selection_.Get()); !text.empty())
        search_.findText = std::move(text);
}

void CScriptEditor::FireDebugEvent(const wchar_t* name, bool withLine) noexcept
{
    if (!debugInfo_)
        return;
    // Carries the caret's line, counted from 0 as the editor does. Only RunToLine sends it; the
    // step events go out with no arguments at all.
    VARIANT line;
    V_VT(&line) = VT_I4;
    V_I4(&line) = CaretLine();
    debugInfo_->FireCustomEventByName(name, withLine ? &line : nullptr, withLine ? 1 : 0);
}

void CScriptEditor::RequestStateUpdate() noexcept
{
    // Setting a timer with an id already in use replaces it, so requests do not pile up but push
    // the one update back.
    if (window_)
        SetTimer(window_, kScriptStateTimer, kStateDelayMs, nullptr);
}

void CScriptEditor::UpdateStates() noexcept
{
    VARIANT_BOOL flag = VARIANT_FALSE;
    // An editor that cannot be asked counts as editable, but without an editor the undo, redo and
    // navigation queries below all answer false.
    const bool editable = !(editor_ && SUCCEEDED(editor_->get_ReadOnly(&flag)) && flag);
    bool hasSelection = false;
    if (selection_) {
        BSTR text = nullptr;
        if (SUCCEEDED(selection_->get_Text(&text)) && text)
            hasSelection = SysStringLen(text) > 0;
        // Outside the test on purpose: freeing a null string is allowed, so each way through ends
        // here.
        SysFreeString(text);
    }
    // Takes one of the editor's yes-or-no queries as a member pointer. A failed call or an absent
    // editor counts as no, and the command is then greyed.
    auto can = [&](HRESULT (STDMETHODCALLTYPE IQdEdit::*query)(VARIANT_BOOL*)) {
        VARIANT_BOOL answer = VARIANT_FALSE;
        return editor_ && SUCCEEDED((editor_.Get()->*query)(&answer)) && answer;
    };
    const bool canPaste = ClipboardHasText();
    struct State {
        UINT id;
        bool enabled;
    };
    const State states[] = {
        {kScriptNew, editable},
        {kScriptOpen, editable},
        {kScriptCut, hasSelection && editable},
        {kScriptDelete, hasSelection && editable},
        {kScriptCopy, hasSelection},
        {kScriptPaste, canPaste && editable},
        {kScriptUndo, can(&IQdEdit::CanUndo) && editable},
        {kScriptRedo, can(&IQdEdit::CanRedo) && editable},
        {kScriptForward, can(&IQdEdit::CanGoForward)},
        {kScriptBack, can(&IQdEdit::CanGoBack)},
    };
    HMENU menu = GetMenu(window_);
    for (const State& state : states) {
        // Both the tool bar and the menu are driven from the one table by command id, so the two
        // cannot disagree about a command listed in it.
        if (toolbar_)
            SendMessageW(toolbar_, TB_ENABLEBUTTON, state.id, MAKELPARAM(state.enabled ? TRUE : FALSE, 0));
        if (menu)
            EnableMenuItem(menu, state.id, MF_BYCOMMAND | (state.enabled ? MF_ENABLED : MF_GRAYED));
    }
    // The running commands depend only on whether a script is paused. A bar built without these
    // buttons finds no such id and is left unchanged.
    for (UINT id :
         {kScriptStopRun, kScriptResumeRun, kScriptStepInto, kScriptStepOver, kScriptStepOut, kScriptRunToLine})
        if (toolbar_)
            SendMessageW(toolbar_, TB_ENABLEBUTTON, id, MAKELPARAM(debugInfo_ ? TRUE : FALSE, 0));
}

// ---- Notifications of the code editor ----

STDMETHODIMP CScriptEditor::ContextMenu(IQdEdit*, long x, long y) noexcept
{
    UpdateStates();
    if (!editor_ || !selection_)
        return S_OK;
    // The point comes in screen coordinates, as InSelectionBar and the menu both want. The bar
    // gets no menu because a right click there already toggles a breakpoint in MouseDown.
    if (InSelectionBar(POINT{x, y}))
        return E_FAIL;
    // Asked afresh for the menu, as the delayed update of the states says nothing about its
    // entries.
    bool hasSelection = false;
    BSTR text = nullptr;
    if (SUCCEEDED(selection_->get_Text(&text)) && text)
        hasSelection = SysStringLen(text) > 0;
    SysFreeString(text);
    const UINT selectionState = hasSelection ? 0 : MF_GRAYED;
    const uikit::IconMenuEntry entries[] = {
        {int(kScriptCut), IDS_SCRIPT_CUT, GetIcon(kCutIcon), selectionState, 0},
        {int(kScriptCopy), IDS_SCRIPT_COPY, GetIcon(kCopyIcon), selectionState, 0},
        {int(kScriptPaste), IDS_SCRIPT_PASTE, GetIcon(kPasteIcon), ClipboardHasText() ? 0u : UINT(MF_GRAYED), 0},
        {int(kScriptDelete), IDS_SCRIPT_DELETE, GetIcon(kDeleteIcon), selectionState, 0},
        {uikit::kIconMenuSeparator, 0, nullptr, 0, 0},
        {int(kScriptSelectAll), IDS_SCRIPT_SELECT_ALL, nullptr, 0, 0},
        {uikit::kIconMenuSeparator, 0, nullptr, 0, 0},
        {int(kScriptToggleBreakpoint), IDS_SCRIPT_BREAKPOINT, GetIcon(kBreakpointIcon), 0, 0},
    };
    // The breakpoint entries only where breakpoints mean something.
    const size_t shown = debugInfo_ || isScript_ ? std::size(entries) : std::size(entries) - 2;
    uikit::TrackIconMenu(contextMenu_, window_, int(x), int(y), entries, shown);
    return S_OK;
}

STDMETHODIMP CScriptEditor::SelChange(IQdEdit*, long flags) noexcept
{
    // The list of members hears of the move first, and the status bar is refreshed at once, while
    // the dearer update of the buttons waits for the timer.
    OnMemberListSelChange(flags);
    RequestStateUpdate();
    UpdateStatusBar();
    return S_OK;
}

STDMETHODIMP CScriptEditor::Change(IQdEdit*) noexcept
{
    RequestStateUpdate();
    return S_OK;
}

STDMETHODIMP CScriptEditor::VScroll(IQdEdit*, long) noexcept
{
    RequestStateUpdate();
    return S_OK;
}

STDMETHODIMP CScriptEditor::HScroll(IQdEdit*, long) noexcept
{
    RequestStateUpdate();
    return S_OK;
}

STDMETHODIMP CScriptEditor::MouseDown(IQdEdit*, long button, long x, long y) noexcept
{
    // A right click in the selection bar marks or unmarks its line.
    if (button != 2 || !editor_ || !editorHost_)
        return S_OK;
    // The point arrives relative to the control, but InSelectionBar takes screen coordinates, so
    // it is converted for the test. CoordsFromPoint below gets the point as it came.
    POINT screen{x, y};
    ClientToScreen(editorHost_->ControlWindow(), &screen);
    if (!InSelectionBar(screen))
        return S_OK;
    long line = 0, column = 0;
    if (SUCCEEDED(editor_->CoordsFromPoint(x, y, &line, &column)))
        ToggleBreakpoint(line);
    return S_OK;
}

bool CScriptEditor::InSelectionBar(POINT screen) const noexcept
{
    if (!editor_ || !editorHost_ || !editorHost_->ControlWindow())
        return false;
    // Back to the control's own coordinates, which is what the editor's test works in. A failed
    // test counts as outside the bar.
    POINT inside = screen;
    ScreenToClient(editorHost_->ControlWindow(), &inside);
    VARIANT_BOOL in = VARIANT_FALSE;
    return SUCCEEDED(editor_->PointInSelectionBar(inside.x, inside.y, &in)) && in;
}

LONG CScriptEditor::CaretLine() const noexcept
{
    // Without an editor, or when the caret cannot be read, this gives 0, which is also the number
    // of the first line.
    long line = 0;
    if (selection_)
        BestEffort(selection_->get_CurLine(&line));
    return LONG(line);
}

// ---- Files ----

std::string CScriptEditor::FileFilters(bool withAllFiles, std::string& extension) const
{
    std::string filters;
    extension = "txt";
    std::string kind = "Text";
    if (language_) {
        // The extension is cut to at most 31 characters. It also goes back to the caller, and
        // SaveTextFile passes it on to the dialog.
        extension = WideToAnsi(StringOf(language_.Get(), L"FileExtension").substr(0, 31));
        kind = WideToAnsi(NameOf(language_.Get()));
    }
    filters = kind + " Files (*." + extension + ")";
    // A filter is a list of pairs, a label and a pattern, each closed by a null character, with
    // one more null at the end of the list. Without a language this builds "Text Files (*.txt)",
    // null, "*.txt", null; the last null comes from c_str().
    filters.push_back('\0');
    filters += "*." + extension;
    filters.push_back('\0');
    if (withAllFiles)
        filters += std::string("All Files (*.*)\0*.*\0", 20);
    return filters;
}

void CScriptEditor::OpenTextFile() noexcept
{
    if (!editor_)
        return;
    try {
        std::string extension;
        const std::string filters = FileFilters(true, extension);
        char path[MAX_PATH] = {};
        // Giving up in the dialog leaves the editor as it is.
        if (!BrowseOpenFile(window_, filters.c_str(), nullptr, path, nullptr))
            return;
        CBstr file(SysAllocString(AnsiToWide(path).c_str()));
        // The file goes into the editor only; object_ is not written here.
        editor_->LoadFile(file.Get());
    } catch (const std::bad_alloc&) {
    }
}

void CScriptEditor::SaveTextFile() noexcept
{
    if (!editor_)
        return;
    try {
        std::string extension;
        // Saving offers only the language's own kind of file, so the pattern for all files is left
        // out.
        const std::string filters = FileFilters(false, extension);
        char path[MAX_PATH] = {};
        if (!BrowseSaveFile(window_, filters.c_str(), extension.c_str(), nullptr, path, nullptr))
            return;
        CBstr file(SysAllocString(AnsiToWide(path).c_str()));
        editor_->SaveFile(file.Get());
    } catch (const std::bad_alloc&) {
    }
}

// ---- Closing ----

void CScriptEditor::OnDestroy() noexcept
{
    // The order matters from here on: the list and the timer go first, then the place and font are
    // read while the window and editor_ are still there, then the notifications are cut, and only
    // after that is the control let go.
    CloseMemberList(false);
    KillTimer(window_, kScriptStateTimer);
    KeepPlaceAndFont();
    // Disconnected before the editor is released, so that it no longer calls into this window
    // while it is taken down.
    editorAdvise_.reset();
    objectEvents_.reset();
    currentLineMarker_ = nullptr;
    selection_ = nullptr;
    editor_ = nullptr;
    if (editorHost_) {
        // The pointers to the selection, the marker and the editor are already dropped, so the
        // host detaches a control that this class no longer holds.
        editorHost_->DetachControl();
        editorHost_ = nullptr;
    }
    if (buttonImages_) {
        // A tool bar does not free an image list given to it, so this belongs to the window.
        ImageList_Destroy(buttonImages_);
        buttonImages_ = nullptr;
    }
    preferences_ = nullptr;
}

STDMETHODIMP CScriptEditor::onEvent(tagVornEvent* event) noexcept
{
    // The sender is compared as a COM object, not by plain pointer, because one object may be
    // reached through different interface pointers.
    if (!event || event->type != eventDestructor || !object_ || !SameComObject(event->obj, object_.Get()))
        return S_OK;
    // The object is gone: the text can no longer be written anywhere.
    objectEvents_.reset();
    // From here on object_ is null, and IDOK in ExecuteCommand does nothing even if it is reached
    // by a key. The text stays in the editor and can still be copied or saved to a file.
    object_ = nullptr;
    EnableWindow(GetDlgItem(window_, kScriptApplyButton), FALSE);
    EnableWindow(GetDlgItem(window_, IDOK), FALSE);
    return S_OK;
}

} // namespace kinovane
