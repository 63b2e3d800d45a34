// The "Edit Script" window: the text of one string property of one object
// (the code of a script, or any long text) in the code editor, with the
// script's breakpoints as line markers, and the window in which a paused
// script is debugged. It runs in a nested modal loop of its own, so the
// caller waits for its result.
//
// The edited text reaches the object only through Apply, OK, or the question
// asked when the window closes with changes; each write is one undo group on
// the object. A read-only window writes nothing.
#pragma once

#include "Kinovane_h.h"
#include "LustranoUI_h.h"
#include "CharRule.h"
#include "InfoTip.h"
#include "ListPopup.h"
#include "ModalWindow.h"
#include "FindReplaceDialogs.h"
#include "IconMenu.h"
#include "ScriptEditorResources.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "events/EventConnection.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CSinkAdvise;

namespace kinovane {

class CControlHost;

inline constexpr UINT kScriptEditorTemplate = IDD_SCRIPT_EDITOR;
inline constexpr UINT kScriptEditorButtons = IDB_SCRIPT_EDITOR_BUTTONS;
inline constexpr UINT kScriptEditorIcon = 325;
inline constexpr int kScriptDeclarationBox = IDC_SCRIPT_DECLARATION;
inline constexpr int kScriptApplyButton = IDC_SCRIPT_APPLY;
// The marker of the line a paused or highlighted script stands on; every
// other marker is a breakpoint.
inline constexpr const wchar_t* kCurrentLineMarker = L"CurrentLine";
// Coalesces the command-state updates after edits and caret moves.
inline constexpr UINT_PTR kScriptStateTimer = 1;

// The member list asks the window to close it: completing (Enter or a double
// click) or not.
inline constexpr UINT kMsgMemberListComplete = uikit::kListPopupChosen;
inline constexpr UINT kMsgMemberListCancel = WM_USER + 2;

// One text of the language that opens a member list ("." or "(" say), with
// the types the language is asked about, the character that reopens the
// list of an open call and the rule of the characters that close the list.
struct ScriptAccessor {
    int beginLength = 0;
    wchar_t begin[16] = {};
    DWORD type = 0;
    char delimiter = 0;
    CCharRule endRule;
};

// What the window's loop answers.
inline constexpr int kScriptEditorClosed = 0;
inline constexpr int kScriptEditorResume = 1;
inline constexpr int kScriptEditorStop = 2;

// The commands of the window's menu, tool bar, context menu and keys.
enum ScriptEditorCommand : UINT {
    kScriptNew = 32912,
    kScriptOpen = 32913,
    kScriptSaveAs = 32915,
    kScriptClose = 33138,
    kScriptUndo = 32917,
    kScriptRedo = 32918,
    kScriptCut = 32919,
    kScriptCopy = 32920,
    kScriptPaste = 32921,
    kScriptDelete = 32922,
    kScriptSelectAll = 32942,
    kScriptToggleBreakpoint = 590,
    kScriptBack = 32999,
    kScriptForward = 402,
    kScriptResumeRun = 287,
    kScriptStopRun = 591,
    kScriptStepInto = 592,
    kScriptStepOver = 593,
    kScriptStepOut = 594,
    kScriptRunToLine = 595,
    kScriptFind = 33122,
    kScriptReplace = 33123,
    kScriptFindNext = 33125,
};

// Opens the window on `property` of `object` over the host's main window and
// runs it until it ends: 1 after OK (Resume), 2 after Cancel (Stop), 0 after
// the close box, Close or the stop button. `debugInfo` (may be null) is the
// paused run of a debugged script. `programKey` (below HKEY_CURRENT_USER; may
// be null) is the program's key: an existing sub-key "ScriptEditor" gives the
// window its place and font and keeps them when it closes. -1, with nothing
// shown, without a host, an object or a property name.
int RunScriptEditor(IEditCharacter* host, IUserObject* object, const wchar_t* property, IUserObject* debugInfo,
                    const char* programKey = nullptr) noexcept;

class CScriptEditor final : public CComObject<IKinovaneEvents, IQdEditEvents> {
public:
    // The window object behind an open "Edit Script" window; null for any other window.
    static CScriptEditor* FromWindow(HWND window) noexcept;

    HWND Window() const noexcept { return window_; }
    IQdEdit* Editor() const noexcept { return editor_.Get(); }
    // The code editor's own window, which takes the typed characters.
    HWND CodeWindow() const noexcept;
    IUserObject* EditedObject() const noexcept { return object_.Get(); }
    bool ReadOnly() const noexcept { return readOnly_; }
    bool Debugging() const noexcept { return debugInfo_ != nullptr; }
    // The lines that carry a breakpoint marker, in marker order.
    std::vector<LONG> BreakpointLines() const;

    void ExecuteCommand(UINT id) noexcept;
    // The search options Find, Replace and Find Next (F3) share.
    const ScriptSearchOptions& Search() const noexcept { return search_; }
    // The editor's text goes to the property in one undo group, with the breakpoints.
    void Apply() noexcept;
    void ToggleBreakpoint(LONG line) noexcept;
    void UpdateStates() noexcept;

    // ---- The language's services (none without a language) ----
    const std::vector<ScriptAccessor>& Accessors() const noexcept { return accessors_; }
    // The member or parameter list; it shows while it is open.
    uikit::CListPopup& MemberList() noexcept { return memberList_; }
    bool MemberListOpen() const noexcept { return memberList_.Exists() && IsWindowVisible(memberList_.Handle()); }
    // The line and start column of the open list.
    LONG MemberListLine() const noexcept { return listLine_; }
    LONG MemberListColumn() const noexcept { return listColumn_; }
    // The accessor of the open list, -1 none.
    int ActiveAccessor() const noexcept { return activeAccessor_; }
    // The lines of the block highlight (a block's opening and its end), -1 none.
    LONG BlockOpenLine() const noexcept { return highlightLines_[0]; }
    LONG BlockCloseLine() const noexcept { return highlightLines_[1]; }
    uikit::CInfoTip& ReturnsTip() noexcept { return returnsTip_; }
    uikit::CInfoTip& ExpressionTip() noexcept { return expressionTip_; }
    // Closes the member list; completing inserts its item when it matches.
    void CloseMemberList(bool complete, LONG adjust = 0) noexcept;

    // ---- IKinovaneEvents: the edited object going away ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // ---- IQdEditEvents ----
    STDMETHODIMP ContextMenu(IQdEdit* editor, long x, long y) noexcept override;
    STDMETHODIMP SelChange(IQdEdit* editor, long flags) noexcept override;
    STDMETHODIMP Change(IQdEdit* editor) noexcept override;
    STDMETHODIMP TextInserted(IQdEdit*, BSTR, long, long, long, long) noexcept override { return S_OK; }
    STDMETHODIMP TextDeleted(IQdEdit*, BSTR, long, long, long, long) noexcept override { return S_OK; }
    STDMETHODIMP VScroll(IQdEdit* editor, long position) noexcept override;
    STDMETHODIMP HScroll(IQdEdit* editor, long position) noexcept override;
    STDMETHODIMP EventStringTyped(IQdEdit* editor, IQdEventString* eventString) noexcept override;
    STDMETHODIMP KeyPress(IQdEdit* editor, long character, long phase) noexcept override;
    STDMETHODIMP Hover(IQdEdit* editor, long line, long column, long hide) noexcept override;
    STDMETHODIMP MouseDown(IQdEdit* editor, long button, long x, long y) noexcept override;
    STDMETHODIMP MouseUp(IQdEdit*, long, long, long) noexcept override { return S_OK; }
    STDMETHODIMP DblClick(IQdEdit*, long, long, long) noexcept override { return S_OK; }

private:
    friend int RunScriptEditor(IEditCharacter*, IUserObject*, const wchar_t*, IUserObject*, const char*) noexcept;

    CScriptEditor() noexcept = default;
    ~CScriptEditor() override;

    template <class T>
    friend INT_PTR CALLBACK uikit::HeldDialogProc(HWND, UINT, WPARAM, LPARAM);
    BOOL OnDialogInit(HWND window) noexcept;
    void OnDialogGone() noexcept { window_ = nullptr; }
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnInitDialog() noexcept;
    void OnDestroy() noexcept;
    void OnSize() noexcept;
    LRESULT OnKeyQuery(const MSG* message) noexcept;
    void CreateCodeEditor() noexcept;
    void ReadOpeningState() noexcept;
    void FindLanguage() noexcept;
    void ReadComponentColours() noexcept;
    void SetUpCodeEditor() noexcept;
    void CreateToolbar() noexcept;
    void CreateStatusBar() noexcept;
    void SetCaption() noexcept;
    // The place and font kept under the program's key; false when there are none.
    bool RestorePlaceAndFont(RECT& place) noexcept;
    void KeepPlaceAndFont() noexcept;
    void LoadBreakpoints() noexcept;
    void MarkCurrentLine() noexcept;
    void UpdateStatusBar() noexcept;
    void RequestStateUpdate() noexcept;
    void AskToCommit() noexcept;
    void WriteBreakpoints() noexcept;
    // The file dialogs' filters from the language (text files without one).
    std::string FileFilters(bool withAllFiles, std::string& extension) const;
    void OpenTextFile() noexcept;
    void SaveTextFile() noexcept;
    void FireDebugEvent(const wchar_t* name, bool withLine) noexcept;
    // The find text from the selection on one line, else the word at the caret.
    void PrefillSearch();
    std::wstring EditorText() const;
    // The object's name, at most 64 characters.
    static std::wstring NameOf(IUserObject* object);
    LONG CaretLine() const noexcept;
    bool InSelectionBar(POINT screen) const noexcept;

    // Language services (ScriptLanguageServices.cpp).
    // Calls a method of the language: true only when it succeeded and each
    // result has the type asked for.
    bool CallLanguage(const wchar_t* method, std::vector<VARIANT>& params, VARIANT* results,
                      std::initializer_list<VARTYPE> types) noexcept;
    bool CallForText(const wchar_t* method, std::vector<VARIANT>& params, std::wstring& text) noexcept;
    bool CallForNumber(const wchar_t* method, std::vector<VARIANT>& params, LONG& number) noexcept;
    // A method of (script, the line up to the caret, the caret's column) that answers a number.
    bool AskAtCaret(const wchar_t* method, const std::wstring& lineText, long column, LONG& number);
    void CaretPosition(long& line, long& column) const noexcept;
    void LoadSyntax() noexcept;
    void CreateLanguageWindows() noexcept;
    void OnEventString(const std::wstring& typed);
    void OnChar(wchar_t character, long phase) noexcept;
    void OnMemberListSelChange(long flags) noexcept;
    void ForgetBlockHighlight() noexcept;
    void OpenMemberList(LONG line, LONG column, const std::wstring* text, int accessor, int item) noexcept;
    void FillMemberList(const std::wstring& xml, std::wstring& returnTypes);
    void RunMemberListLoop() noexcept;
    void InsertSelectedItem(LONG adjust, BSTR item) noexcept;
    std::wstring ExpressionAt(LONG line, LONG column, LONG flags) noexcept;
    int AccessorAt(const std::wstring& text, LONG start) const noexcept;
    std::wstring LineText(LONG line) const;
    std::wstring LineUpToCaret(LONG line, LONG column) const;
    LONG IndexOf(LONG line, LONG column) const noexcept;

    // A component's colours: foreground and background as OLE colours.
    struct Colours {
        OLE_COLOR fore;
        OLE_COLOR back;
    };
    Colours ComponentColours(const wchar_t* component, Colours fallback) const noexcept;
    // The same with the component's default colours as the fallback.
    Colours ComponentColours(const wchar_t* component) const noexcept;
    // A marker's picture as AddLineMarker takes it: the picture borrowed, or empty.
    static VARIANT PictureValue(IDispatch* picture) noexcept;

    ComPtr<IEditCharacter> host_;
    ComPtr<IUserObject> object_;
    std::wstring property_;
    std::string settingsKey_; // the program's "ScriptEditor" key; empty for none
    std::wstring openingText_;
    bool hasOpeningText_ = false;
    ComPtr<IUserObject> debugInfo_;
    ComPtr<IUserObject> language_;
    ComPtr<IUserObject> preferences_; // the language's component colours
    bool readOnly_ = false;
    bool isScript_ = false;

    HWND window_ = nullptr;
    HWND toolbar_ = nullptr;
    HWND statusBar_ = nullptr;
    HIMAGELIST buttonImages_ = nullptr;
    // The code editor's context menu while it is tracked.
    uikit::IconMenuState contextMenu_;
    ComPtr<CControlHost> editorHost_;
    ComPtr<IQdEdit> editor_;
    ComPtr<IQdTextSelection> selection_;
    std::unique_ptr<CSinkAdvise> editorAdvise_;
    std::unique_ptr<CEventConnection> objectEvents_;
    ComPtr<IDispatch> breakpointPicture_;
    ComPtr<IDispatch> currentLinePicture_;
    ComPtr<IQdLineMarker> currentLineMarker_;
    ScriptSearchOptions search_;

    std::vector<ScriptAccessor> accessors_;
    int activeAccessor_ = -1;
    LONG listLine_ = -1;
    LONG listColumn_ = -1;
    bool listLoopRuns_ = false;
    // The options the language gave the open list.
    bool listFixed_ = false;
    bool listInput_ = true;
    bool listComplete_ = true;
    LONG highlightLines_[2] = {-1, -1};
    uikit::CListPopup memberList_;
    uikit::CInfoTip expressionTip_;
    uikit::CInfoTip returnsTip_;
};

} // namespace kinovane
