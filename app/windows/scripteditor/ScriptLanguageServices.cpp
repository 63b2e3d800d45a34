// The "Edit Script" window's language services: the colouring and the
// accessors the language's syntax gives, the member and parameter lists that
// open while the user types, the highlight of a block's opening when its end
// is typed, and the tip on the expression under the mouse. Everything comes
// from the language object's schema methods; without a language none of it
// happens.
#include "ScriptEditor.h"

#include "AnsiText.h"
#include "ControlHost.h"
#include "OleValues.h"
#include "ScriptLanguage.h"
#include "TextConversion.h"
#include "XmlDocument.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cstdlib>

namespace kinovane {

namespace {

// Turns the editor's notifications into calls on the script language object and shows the answers
// as colours, highlights, lists and tips. Opening loads the syntax XML into the editor and fills
// the accessor table, whose indexes later tell which accessor a list belongs to. Typing a
// registered string can highlight a block and open the member list, which then runs its own
// message loop until something closes it. Meanwhile typed characters and caret moves change its
// selection or close it, with or without inserting the chosen item. These handlers share the
// list's line and column, the active accessor and the loop flag.
constexpr int kListMaxWidth = 500;
constexpr int kListMaxHeight = 250;
constexpr LONG kQuietMove = 8; // MoveTo without scrolling or notifying
// Bit tested in the flags of a selection change; without it, leaving the list's place closes the
// list but does not insert its item.
constexpr long kTypedSelChange = 8;
constexpr size_t kBlockTextLength = 63;
// Bounds the copy into the accessor's begin buffer, so it has to be kept in step with that
// buffer's size.
constexpr size_t kAccessorLength = 15;
constexpr size_t kTipColumns = 64;
// Stands in when an accessor has no "end" attribute. OnChar leaves the list open while the typed
// character does not match the rule.
constexpr const char* kDefaultEndRule = "not(is(alphanum) or is(_))";

// The arguments of one call, cleared together.
class CLanguageArguments {
public:
    CLanguageArguments() = default;
    // The script goes first, borrowed from the reference this holds.
    explicit CLanguageArguments(IUserObject* script) : script_(script)
    {
        // No reference is added for the VARIANT; script_ holds the one that keeps this pointer
        // valid for the lifetime of the arguments.
        VARIANT value;
        V_VT(&value) = VT_UNKNOWN;
        V_UNKNOWN(&value) = script;
        values.push_back(value);
    }
    ~CLanguageArguments()
    {
        // Just the strings are freed. Clearing the script's VARIANT would release a reference that
        // was not taken for it.
        for (VARIANT& value : values)
            if (V_VT(&value) == VT_BSTR)
                VariantClear(&value);
    }
    // A copy would hold the same BSTR pointers, and the two destructors would free them twice.
    CLanguageArguments(const CLanguageArguments&) = delete;
    CLanguageArguments& operator=(const CLanguageArguments&) = delete;
    CLanguageArguments& Text(const std::wstring& text)
    {
        VARIANT value;
        V_VT(&value) = VT_BSTR;
        // The length is passed explicitly, so a null character inside the text does not cut it
        // short.
        V_BSTR(&value) = SysAllocStringLen(text.data(), UINT(text.size()));
        values.push_back(value);
        return *this;
    }
    CLanguageArguments& Number(LONG number)
    {
        VARIANT value;
        V_VT(&value) = VT_I4;
        V_I4(&value) = number;
        values.push_back(value);
        return *this;
    }
    std::vector<VARIANT> values;

private:
    ComPtr<IUserObject> script_;
};

bool SameNoCase(const std::string& a, const char* b) noexcept
{
    return _stricmp(a.c_str(), b) == 0;
}

const CXmlElement* ChildNamed(const CXmlElement& parent, const char* tag) noexcept
{
    for (const CXmlElement* child = parent.GetFirstChild(); child; child = child->GetNextSibling())
        if (SameNoCase(child->GetTag(), tag))
            return child;
    return nullptr;
}

// A begin or end of a comment or string: at most 63 characters, with "\n",
// "\r" and "\t" read as the characters they name.
std::wstring BlockText(const std::string& text)
{
    // The cut comes before the escapes are read, so it counts raw characters: a backslash left
    // last by the cut stands for itself. "a\tb" goes in as four characters and comes out as three,
    // while an unknown pair such as "\x" is kept whole.
    const std::string cut = text.substr(0, kBlockTextLength);
    std::string out;
    for (size_t i = 0; i < cut.size(); ++i) {
        if (cut[i] != '\\' || i + 1 >= cut.size()) {
            out.push_back(cut[i]);
            continue;
        }
        const char next = cut[++i];
        if (next == 'n')
            out.push_back('\n');
        else if (next == 'r')
            out.push_back('\r');
        else if (next == 't')
            out.push_back('\t');
        else
            out.append({'\\', next});
    }
    return AnsiToWide(out);
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(tolower((unsigned char)c)); });
    return text;
}

// The OR of the values that the "types" list gives the names of `names`
// ("a|b"); unknown names add nothing.
DWORD TypeMask(const CXmlElement& root, const std::string& names)
{
    DWORD mask = 0;
    const CXmlElement* types = ChildNamed(root, "types");
    size_t start = 0;
    while (types && start <= names.size()) {
        // Capping npos at the size lets the last name pass through the same code. For "a|b" the
        // bar is found at 1 and gives "a", then is capped to 3 and gives "b"; start becomes 4,
        // beyond the size of 3, and the loop ends.
        const size_t bar = std::min(names.find('|', start), names.size());
        const std::string name = Lower(names.substr(start, bar - start));
        for (const CXmlElement* type = types->GetFirstChild(); type; type = type->GetNextSibling())
            if (Lower(type->GetAttribute("name")) == name)
                mask |= DWORD(std::strtoul(type->GetAttribute("value").c_str(), nullptr, 10));
        start = bar + 1;
    }
    return mask;
}

bool IsFalse(const std::string& text) noexcept
{
    // Options are on unless told otherwise: "false" in either case turns one off, while empty or
    // other text leaves it on.
    return SameNoCase(text, "false");
}

std::wstring AttributeText(const CXmlElement& element, const char* name)
{
    return AnsiToWide(element.GetAttribute(name));
}

// The text of a BSTR result.
std::wstring TextOf(const VARIANT& value)
{
    // A null BSTR counts as the empty string.
    return V_BSTR(&value) ? std::wstring(V_BSTR(&value), SysStringLen(V_BSTR(&value))) : std::wstring();
}

} // namespace

// ---- Calls ----

bool CScriptEditor::CallLanguage(const wchar_t* method, std::vector<VARIANT>& params, VARIANT* results,
                                 std::initializer_list<VARTYPE> types) noexcept
{
    if (!language_)
        return false;
    // `results` must have room for as many VARIANTs as `types` names. The caller clears them, also
    // after a false return, because a call may succeed and still be rejected below for the type of
    // a result.
    if (FAILED(language_->InvokeMethod(method, params.empty() ? nullptr : params.data(), LONG(params.size()), results,
                                       LONG(types.size()))))
        return false;
    const VARIANT* result = results;
    // Walks the results in step with the expected types. One mismatch fails the whole call, so
    // callers can read the union members without checking the type again.
    return std::all_of(types.begin(), types.end(), [&](VARTYPE type) { return V_VT(result++) == type; });
}

bool CScriptEditor::CallForText(const wchar_t* method, std::vector<VARIANT>& params, std::wstring& text) noexcept
{
    // `text` is written just on success, so callers that ignore the return value keep what they
    // put there beforehand.
    CVariant result;
    if (!CallLanguage(method, params, result.put(), {VT_BSTR}))
        return false;
    try {
        text = TextOf(result.Get());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CScriptEditor::CallForNumber(const wchar_t* method, std::vector<VARIANT>& params, LONG& number) noexcept
{
    CVariant result;
    if (!CallLanguage(method, params, result.put(), {VT_I4}))
        return false;
    // Reached after the type check alone. On failure `number` keeps the caller's preset, which is
    // why callers start from -1 for a position and 0 for an index.
    number = V_I4(&result.Get());
    return true;
}

bool CScriptEditor::AskAtCaret(const wchar_t* method, const std::wstring& lineText, long column, LONG& number)
{
    // The language receives the script, the line text and the column in this order; the helper
    // keeps it the same for its callers.
    CLanguageArguments arguments(object_.Get());
    arguments.Text(lineText).Number(column);
    return CallForNumber(method, arguments.values, number);
}

void CScriptEditor::CaretPosition(long& line, long& column) const noexcept
{
    line = column = 0;
    if (!selection_)
        return;
    BestEffort(selection_->get_CurLine(&line));
    BestEffort(selection_->get_CurColumn(&column));
}

// ---- Opening ----

void CScriptEditor::LoadSyntax() noexcept
{
    if (!language_ || !editor_)
        return;
    try {
        CLanguageArguments none;
        std::wstring syntax;
        if (!CallForText(kLanguageGetSyntax, none.values, syntax) || syntax.empty())
            return;
        const std::string text = WideToAnsi(syntax);
        CXmlDocument root;
        // What parsed before a fault still counts: the rest is left out.
        root.Parse(text.data(), text.size(), false);

        ComPtr<IQdColoredTextCollection> coloured;
        ComPtr<IQdTextBlockCollection> blocks;
        ComPtr<IQdEventStringCollection> events;
        BestEffort(editor_->get_ColoredText(coloured.put()));
        BestEffort(editor_->get_TextBlocks(blocks.put()));
        BestEffort(editor_->get_EventStrings(events.put()));

        // Both helpers accept a missing list: the loop then starts from null and adds nothing.
        // Colours are looked up once per list, not per item.
        auto addBlocks = [&](const char* tag, const wchar_t* component) {
            const CXmlElement* list = ChildNamed(root, tag);
            const Colours colours = ComponentColours(component);
            for (const CXmlElement* item = list ? list->GetFirstChild() : nullptr; item;
                 item = item->GetNextSibling()) {
                CBstr begin(SysAllocString(BlockText(item->GetAttribute("begin")).c_str()));
                CBstr end(SysAllocString(BlockText(item->GetAttribute("end")).c_str()));
                // This comparison is case-sensitive and off by default, unlike the options read
                // through IsFalse: "True" leaves the block on a single line.
                const bool multiLine = item->GetAttribute("multiline") == "true";
                ComPtr<IQdTextBlock> made;
                BestEffort(blocks->AddTextBlock(begin.Get(), end.Get(), VARIANT_TRUE,
                                                multiLine ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_FALSE, colours.fore,
                                                colours.back, made.put()));
            }
        };
        auto addWords = [&](const char* tag, const wchar_t* component) {
            const CXmlElement* list = ChildNamed(root, tag);
            const Colours colours = ComponentColours(component);
            for (const CXmlElement* item = list ? list->GetFirstChild() : nullptr; item;
                 item = item->GetNextSibling()) {
                CBstr name(SysAllocString(AnsiToWide(item->GetAttribute("name").substr(0, kBlockTextLength)).c_str()));
                ComPtr<IQdColoredText> made;
                BestEffort(coloured->AddColoredText(name.Get(), colours.fore, colours.back, VARIANT_TRUE, made.put()));
            }
        };
        auto addEventString = [&](const std::wstring& text) {
            CBstr value(SysAllocString(text.c_str()));
            ComPtr<IQdEventString> made;
            BestEffort(events->AddEventString(value.Get(), VARIANT_TRUE, made.put()));
        };
        if (blocks) {
            addBlocks("comments", L"Comments");
            addBlocks("strings", L"Strings");
        }
        if (coloured) {
            addWords("keywords", L"LanguageKeywords");
            addWords("appkeywords", L"ApplicationKeywords");
        }
        // Accessors depend on event strings to be noticed while typing, so without that collection
        // the accessor table stays empty too.
        if (!events)
            return;
        if (const CXmlElement* list = ChildNamed(root, "accessors")) {
            for (const CXmlElement* item = list->GetFirstChild(); item; item = item->GetNextSibling()) {
                ScriptAccessor accessor;
                const std::wstring begin = AnsiToWide(item->GetAttribute("begin").substr(0, kAccessorLength));
                std::copy(begin.begin(), begin.end(), accessor.begin);
                accessor.beginLength = int(begin.size());
                accessor.type = TypeMask(root, item->GetAttribute("type"));
                // An absent or empty delimiter gives the character 0, which OnChar takes to mean
                // that the accessor has none.
                accessor.delimiter = item->GetAttribute("delimiter").c_str()[0];
                // Asking whether the attribute exists keeps an empty "end" apart from a missing
                // one; just the missing one gets the default rule.
                accessor.endRule.Parse(item->FindAttribute("end") ? item->GetAttribute("end").c_str()
                                                                  : kDefaultEndRule);
                addEventString(begin);
                accessors_.push_back(std::move(accessor));
            }
        }
        // These strings are registered with the editor but not added to accessors_. Typing one
        // therefore reaches OnEventString, which can highlight the block's opening but opens no
        // member list for it.
        if (const CXmlElement* list = ChildNamed(root, "highlights"))
            for (const CXmlElement* item = list->GetFirstChild(); item; item = item->GetNextSibling())
                addEventString(AnsiToWide(item->GetAttribute("tag").substr(0, kBlockTextLength)));
    } catch (const std::bad_alloc&) {
        // Out of memory: the rest of the syntax is left out.
    }
}

void CScriptEditor::CreateLanguageWindows() noexcept
{
    if (!language_)
        return;
    // A placeholder size: OpenMemberList measures and places the list each time before showing it.
    const RECT small{0, 0, 10, 10};
    if (memberList_.Create(window_, small)) {
        memberList_.SetOptions(false, true, true, true);
        // The list speaks in the code's own font.
        ComPtr<IFontDisp> fontDisp;
        ComPtr<IFont> font;
        if (editor_ && SUCCEEDED(editor_->get_Font(fontDisp.put())) && fontDisp && SUCCEEDED(fontDisp.As(&font)))
            memberList_.SetFont(font.Get());
    }
    expressionTip_.Create(window_, small);
    returnsTip_.Create(window_, small);
}

// ---- Text and places ----

std::wstring CScriptEditor::LineText(LONG line) const
{
    BSTR text = nullptr;
    if (!editor_ || FAILED(editor_->GetLineText(line, &text)))
        return {};
    CBstr owned(text);
    return text ? std::wstring(text) : std::wstring();
}

std::wstring CScriptEditor::LineUpToCaret(LONG line, LONG column) const
{
    BSTR text = nullptr;
    // Starts at column 0, so columns counted from the line's start can be used directly as offsets
    // into the returned text.
    if (!editor_ || FAILED(editor_->GetPartialLineText(line, 0, column, &text)))
        return {};
    CBstr owned(text);
    return text ? std::wstring(text) : std::wstring();
}

LONG CScriptEditor::IndexOf(LONG line, LONG column) const noexcept
{
    long index = 0;
    if (editor_)
        BestEffort(editor_->IndexFromCoords(line, column, &index));
    return LONG(index);
}

int CScriptEditor::AccessorAt(const std::wstring& text, LONG start) const noexcept
{
    // Callers pass the language's answer straight in, and -1 there means that no accessor was
    // found.
    if (start < 0)
        return -1;
    for (size_t i = 0; i < accessors_.size(); ++i) {
        const ScriptAccessor& accessor = accessors_[i];
        // The length check comes first because compare throws when the start lies beyond the text.
        // For "a.b" with start 1 and an accessor ".", 1 + 1 fits in 3 and the accessor matches.
        // The first match in table order wins, so the order in the syntax matters when one
        // accessor begins with another.
        if (size_t(start) + size_t(accessor.beginLength) <= text.size() &&
            text.compare(size_t(start), size_t(accessor.beginLength), accessor.begin) == 0)
            return int(i);
    }
    return -1;
}

std::wstring CScriptEditor::ExpressionAt(LONG line, LONG column, LONG flags) noexcept
{
    try {
        // A selection under the mouse is the expression the user means.
        POINT cursor{};
        HWND control = editorHost_ ? editorHost_->ControlWindow() : nullptr;
        VARIANT_BOOL inside = VARIANT_FALSE;
        // The cursor is converted to the control's own coordinates before the hit test. This looks
        // at the mouse and not at `line` and `column`, so the selection is also preferred when the
        // member list asks while the mouse happens to rest on it.
        if (control && selection_ && GetCursorPos(&cursor) && ScreenToClient(control, &cursor) &&
            SUCCEEDED(editor_->PointInSelection(cursor.x, cursor.y, &inside)) && inside) {
            BSTR text = nullptr;
            if (SUCCEEDED(selection_->get_Text(&text)) && text && SysStringLen(text) > 0) {
                CBstr owned(text);
                return std::wstring(text);
            }
            // Frees a string that came back empty; SysFreeString accepts null, so the failed call
            // needs no case of its own.
            SysFreeString(text);
        }
        CLanguageArguments arguments(object_.Get());
        arguments.Text(LineText(line)).Number(column).Number(flags);
        std::wstring expression;
        // A failed call leaves the expression empty, which Hover takes as nothing to show and
        // OpenMemberList passes on.
        CallForText(kLanguageGetExpressionString, arguments.values, expression);
        return expression;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// ---- Notifications ----

STDMETHODIMP CScriptEditor::EventStringTyped(IQdEdit*, IQdEventString* eventString) noexcept
{
    BSTR text = nullptr;
    if (!eventString || FAILED(eventString->get_Text(&text)) || !text)
        return S_OK;
    CBstr owned(text);
    try {
        OnEventString(std::wstring(text));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CScriptEditor::KeyPress(IQdEdit*, long character, long phase) noexcept
{
    // Keeps out values that do not fit one UTF-16 unit, so the cast to wchar_t loses nothing.
    if (character > 0 && character <= 0xFFFF)
        OnChar(wchar_t(character), phase);
    return S_OK;
}

void CScriptEditor::OnEventString(const std::wstring& typed)
{
    if (!language_ || !editor_ || !selection_)
        return;
    int matched = -1;
    // The whole typed string must equal an accessor's begin. A "highlights" string that is not
    // also an accessor leaves `matched` at -1.
    for (size_t i = 0; i < accessors_.size() && matched < 0; ++i)
        if (typed == accessors_[i].begin)
            matched = int(i);
    // Left alone without a match, so a closing tag does not replace the accessor of a list that is
    // already open.
    if (matched >= 0)
        activeAccessor_ = matched;
    long line = 0, column = 0;
    CaretPosition(line, column);
    const LONG n = LONG(typed.size());

    CLanguageArguments arguments(object_.Get());
    // Points at the character before the typed string, given a caret right behind it: with the
    // caret at index 10 and "end" typed, the string fills 7 to 9 and the search gets 10 - 3 - 1 =
    // 6.
    arguments.Text(EditorText()).Number(IndexOf(line, column) - n - 1).Text(typed);
    VARIANT results[2];
    VariantInit(&results[0]);
    VariantInit(&results[1]);
    const bool found = CallLanguage(kLanguageFindBlockOpen, arguments.values, results, {VT_I4, VT_I4});
    // Both numbers are read before the VARIANTs are cleared. A failed call gives start -1, which
    // skips the highlighting.
    const LONG start = found ? V_I4(&results[0]) : -1;
    const LONG length = found ? V_I4(&results[1]) : 0;
    VariantClear(&results[0]);
    VariantClear(&results[1]);
    if (start >= 0 && length >= 1) {
        long openLine = 0, openColumn = 0;
        if (SUCCEEDED(editor_->CoordsFromIndex(start, &openLine, &openColumn))) {
            const Colours colours = ComponentColours(L"BlockCompletion");
            BestEffort(editor_->AddHighlight(openLine, openColumn, length, colours.fore, colours.back));
            BestEffort(editor_->AddHighlight(line, column - n, n, colours.fore, colours.back));
            // RemoveHighlights works by line, so the two lines are all that ForgetBlockHighlight
            // needs to undo this.
            highlightLines_[0] = LONG(openLine);
            highlightLines_[1] = LONG(line);
        }
    }
    // Comes last because opening the list can run its message loop, and this call then returns
    // only after the list has closed.
    if (matched >= 0)
        OpenMemberList(line, column, nullptr, matched, 0);
}

void CScriptEditor::OnChar(wchar_t character, long phase) noexcept
{
    if (!language_ || !selection_)
        return;
    // The two phases do separate work: a nonzero one may open the parameter list, and zero may
    // close an open list. A character is tested against the delimiters in the first and against
    // the end rule in the second.
    if (phase != 0) {
        // A delimiter inside an open call shows its parameters again.
        const auto delimited = std::find_if(accessors_.begin(), accessors_.end(), [&](const ScriptAccessor& accessor) {
            return accessor.delimiter && wchar_t((unsigned char)accessor.delimiter) == character;
        });
        if (delimited == accessors_.end() || MemberListOpen())
            return;
        long line = 0, column = 0;
        CaretPosition(line, column);
        try {
            const std::wstring text = LineUpToCaret(line, column);
            LONG start = -1, item = 0;
            // Needs both a successful call and a position of zero or more; otherwise the delimiter
            // is not inside a call and no list opens.
            if (!AskAtCaret(kLanguageGetParameterListStart, text, column, start) || start < 0)
                return;
            activeAccessor_ = int(delimited - accessors_.begin());
            AskAtCaret(kLanguageGetParameterIndex, text, column, item);
            // The list belongs one column behind the start the language reported, not at the
            // caret, and `item` selects the current parameter. If the index call failed, item is
            // still 0 and the first row is chosen.
            OpenMemberList(line, start + 1, nullptr, activeAccessor_, item);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    if (!MemberListOpen())
        return;
    const wchar_t typed[2] = {character, 0};
    // A character that does not match the end rule is still part of the name, so the list stays.
    // Without an active accessor there is no rule to ask, and the list closes on the character.
    if (activeAccessor_ >= 0 && size_t(activeAccessor_) < accessors_.size() &&
        !accessors_[size_t(activeAccessor_)].endRule.Matches(typed))
        return;
    // Inserts the selected item if the typed text matched one, and otherwise closes without
    // touching the text.
    CloseMemberList(memberList_.HasMatch());
}

void CScriptEditor::OnMemberListSelChange(long flags) noexcept
{
    if (MemberListOpen() && selection_) {
        long line = 0, column = 0;
        CaretPosition(line, column);
        try {
            const std::wstring text = LineUpToCaret(line, column);
            LONG start = -1;
            AskAtCaret(kLanguageGetPreviousAccessor, text, column, start);
            const int accessor = AccessorAt(text, start);
            const LONG length = accessor >= 0 ? accessors_[size_t(accessor)].beginLength : 0;
            // The list stays while the caret's nearest accessor still ends where the list opened.
            // For "obj." that is start 3 + length 1 = column 4. Typing on to "obj.na." moves start
            // to 6, and 7 no longer equals 4, so the list closes.
            if (line != listLine_ || start + length != listColumn_) {
                // Completes just when a new accessor was typed behind the list's start on the same
                // line. Moving the caret away, or deleting back past the accessor, closes the list
                // without inserting.
                const bool complete =
                    (flags & kTypedSelChange) && line == listLine_ && listColumn_ < start && memberList_.HasMatch();
                // The negative length makes the insertion leave out the accessor just typed, which
                // stands between the name and the caret.
                CloseMemberList(complete, -length);
            } else if (LONG item = 0; listFixed_) {
                if (AskAtCaret(kLanguageGetParameterIndex, text, column, item))
                    memberList_.SetCurSel(item);
            } else if (column >= listColumn_ && size_t(listColumn_) <= text.size()) {
                // What was typed since the list opened is the search text: for "obj.na" with
                // listColumn_ 4 it is "na".
                memberList_.SelectByText(text.substr(size_t(listColumn_)).c_str());
            }
        } catch (const std::bad_alloc&) {
        }
    }
    ForgetBlockHighlight();
}

void CScriptEditor::ForgetBlockHighlight() noexcept
{
    // A line of -1 means no highlight. The two entries are set and reset together.
    if (highlightLines_[0] < 0 && highlightLines_[1] < 0)
        return;
    if (editor_) {
        BestEffort(editor_->RemoveHighlights(highlightLines_[0]));
        BestEffort(editor_->RemoveHighlights(highlightLines_[1]));
    }
    highlightLines_[0] = highlightLines_[1] = -1;
}

STDMETHODIMP CScriptEditor::Hover(IQdEdit*, long line, long column, long hide) noexcept
{
    if (hide == 1) {
        expressionTip_.Hide();
        return S_OK;
    }
    if (!language_ || !expressionTip_.Exists())
        return S_OK;
    try {
        // The flags of -1 have all bits set, where OpenMemberList passes the type mask of a single
        // accessor.
        const std::wstring expression = ExpressionAt(line, column, -1);
        if (expression.empty())
            return S_OK;
        CLanguageArguments arguments(object_.Get());
        arguments.Text(EditorText()).Number(IndexOf(line, column)).Text(expression);
        std::wstring xml;
        if (!CallForText(kLanguageGetExpressionInfo, arguments.values, xml))
            return S_OK;
        const std::string text = WideToAnsi(xml);
        CXmlDocument info;
        info.Parse(text.data(), text.size(), false);
        std::string tip = info.GetAttribute("type") + " " + info.GetAttribute("name");
        if (const std::string& desc = info.GetAttribute("desc"); !desc.empty())
            tip += "\r\n" + std::string(52, '-') + "\r\n" + uikit::WrapText(desc, kTipColumns);
        // The separating space is there even when type and name are both empty, so a length of 1
        // still means nothing to show.
        if (tip.size() <= 1)
            return S_OK;
        expressionTip_.Init(AnsiToWide(tip).c_str(), 0, 0, 0, 0, HELP_USE_DEFAULTS);
        expressionTip_.Show(0, 0, 0, HELP_USE_DEFAULTS);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// ---- The member list ----

void CScriptEditor::OpenMemberList(LONG line, LONG column, const std::wstring* text, int accessor, int item) noexcept
{
    if (!memberList_.Exists() || !editor_ || !editorHost_)
        return;
    // Hidden and emptied first, because the call may come while an earlier list is still showing.
    memberList_.Show(SW_HIDE);
    memberList_.ResetContent();
    long left = 0, top = 0, right = 0, bottom = 0;
    VARIANT_BOOL visible = VARIANT_FALSE;
    BestEffort(editor_->GetRectFromCoords(line, column, &left, &top, &right, &bottom, &visible));
    if (!visible) {
        // Scrolled out of sight sideways: the list opens at the line's first visible column.
        long margin = 0, bar = 0, otherLine = 0, otherColumn = 0;
        BestEffort(editor_->get_LeftMargin(&margin));
        BestEffort(editor_->get_SelectionBarWidth(&bar));
        if (SUCCEEDED(editor_->CoordsFromPoint(margin + bar + 2, (top + bottom) / 2, &otherLine, &otherColumn)))
            BestEffort(editor_->GetRectFromCoords(otherLine, otherColumn, &left, &top, &right, &bottom, &visible));
    }
    RECT caret{left, top, right, bottom};
    // The editor reports the rectangle in the control's coordinates, while the list and the tip
    // are placed on the screen.
    MapWindowPoints(editorHost_->ControlWindow(), nullptr, reinterpret_cast<POINT*>(&caret), 2);
    if (!visible)
        return;
    try {
        const DWORD type = accessor >= 0 ? accessors_[size_t(accessor)].type : 0;
        const std::wstring expression = ExpressionAt(line, column, LONG(type));
        CLanguageArguments arguments(object_.Get());
        arguments.Text(text ? *text : EditorText()).Number(IndexOf(line, column)).Text(expression).Number(LONG(type));
        std::wstring xml, returnTypes;
        if (!CallForText(kLanguageGetMemberList, arguments.values, xml))
            return;
        FillMemberList(xml, returnTypes);
        // A list without rows goes on if there are return types, because the tip alone is worth
        // showing.
        if (memberList_.GetCount() == 0 && returnTypes.empty())
            return;

        int width = 0, height = 0;
        memberList_.MeasureSize(kListMaxWidth, kListMaxHeight, &width, &height);
        const RECT placed = uikit::ClampRectToMonitor(width, height, caret);
        SetWindowPos(memberList_.Handle(), HWND_TOP, placed.left, placed.top, placed.right - placed.left,
                     placed.bottom - placed.top, SWP_NOACTIVATE);
        memberList_.SetMatch(false);
        // An accessor's list selects by row and caps it at the last one: item 2 of a two-row list
        // becomes row 1. Without an accessor, the expression's text chooses the row.
        if (accessor >= 0)
            memberList_.SetCurSel(std::min(item, memberList_.GetCount() - 1));
        else
            memberList_.SelectByText(expression.c_str());
        if (!returnTypes.empty()) {
            const bool listAbove = placed.top < caret.top;
            // The tip goes on the side of the line the list leaves free, 5 pixels away. For a
            // caret rectangle from 100 to 116 that is y = 121 under a list placed above, or 100 -
            // 16 - 5 = 79 over one placed below.
            const int y = listAbove ? caret.bottom + 5 : caret.top - (caret.bottom - caret.top) - 5;
            returnsTip_.Init((L"returns " + returnTypes).c_str(), 0, 0, 0, 0, HELP_USE_DEFAULTS);
            returnsTip_.Show(caret.left, y, 0, 0);
        }
        memberList_.Show(SW_SHOWNOACTIVATE);
        // Recorded before the loop starts, because the handlers running inside it compare the
        // caret with this place.
        listLine_ = line;
        listColumn_ = column;
        // A list reopened from within a running loop is served by that loop; starting another
        // would nest them.
        if (!listLoopRuns_)
            RunMemberListLoop();
    } catch (const std::bad_alloc&) {
    }
}

void CScriptEditor::FillMemberList(const std::wstring& xml, std::wstring& returnTypes)
{
    const std::string text = WideToAnsi(xml);
    CXmlDocument list;
    list.Parse(text.data(), text.size(), false);
    // The three flags are kept as members as well as given to the list: the caret handler, the key
    // loop and the closing code read them later.
    listFixed_ = !IsFalse(list.GetAttribute("fixed"));
    listInput_ = !IsFalse(list.GetAttribute("input"));
    listComplete_ = !IsFalse(list.GetAttribute("complete"));
    memberList_.SetOptions(listFixed_, listInput_, listComplete_, !IsFalse(list.GetAttribute("images")));
    for (const CXmlElement* entry = list.GetFirstChild(); entry; entry = entry->GetNextSibling()) {
        if (SameNoCase(entry->GetTag(), "returnval")) {
            // Several return values are joined for the tip, for example "int, string"; they do not
            // become rows of the list.
            returnTypes += (returnTypes.empty() ? L"" : L", ") + AttributeText(*entry, "type");
            continue;
        }
        const std::wstring label = SameNoCase(entry->GetTag(), "parameter")
                                       ? AttributeText(*entry, "name")
                                       : AttributeText(*entry, "type") + L" " + AttributeText(*entry, "name");
        memberList_.AddItem(label.c_str(), AttributeText(*entry, "desc").c_str(),
                            AttributeText(*entry, "image").c_str(), !IsFalse(entry->GetAttribute("selectable")));
    }
}

void CScriptEditor::RunMemberListLoop() noexcept
{
    listLoopRuns_ = true;
    MSG message{};
    bool consumed = false;
    bool outside = false;
    while (listLoopRuns_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1)
            continue;
        // WM_QUIT ends this loop but was meant for the loop outside it, so it is posted again with
        // its exit code.
        if (got == 0) {
            CloseMemberList(false);
            PostQuitMessage(int(message.wParam));
            return;
        }
        consumed = false;
        switch (message.message) {
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
        case WM_NCRBUTTONDBLCLK:
        case WM_NCMBUTTONDOWN:
        case WM_NCMBUTTONDBLCLK:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK: {
            // A press anywhere but in the list ends it.
            POINT at = uikit::PointOf(message.lParam);
            // Non-client messages carry screen coordinates and have lower numbers than
            // WM_LBUTTONDOWN; the client ones are relative to their window and need converting
            // before the comparison.
            const bool client = message.message >= WM_LBUTTONDOWN;
            if (client)
                ClientToScreen(message.hwnd, &at);
            RECT list{};
            GetClientRect(memberList_.Handle(), &list);
            MapWindowPoints(memberList_.Handle(), nullptr, reinterpret_cast<POINT*>(&list), 2);
            outside = !PtInRect(&list, at);
            break;
        }
        case WM_KEYDOWN:
            // Assumed handled until the default case says otherwise, so the keys named here do not
            // reach the editor and move its caret.
            consumed = true;
            switch (message.wParam) {
            case VK_RETURN:
                SendMessageW(memberList_.ListBox(), WM_KEYDOWN, VK_RETURN, 0);
                break;
            case VK_ESCAPE:
                CloseMemberList(false);
                break;
            case VK_UP:
            case VK_DOWN:
                if (listInput_ && memberList_.HasMatch() && memberList_.GetCount() > 0) {
                    const int step = message.wParam == VK_UP ? -1 : 1;
                    // Clamped so that Up on the first row and Down on the last stay where they
                    // are.
                    const int row = std::clamp(memberList_.GetCurSel() + step, 0, memberList_.GetCount() - 1);
                    memberList_.SetCurSel(row);
                } else {
                    InvalidateRect(memberList_.ListBox(), nullptr, TRUE);
                }
                break;
            default:
                consumed = false;
                break;
            }
            break;
        case uikit::kMsgEndModal:
            // The window's own loop ends the window: it must see this message.
            if (message.hwnd == window_) {
                CloseMemberList(false);
                // Posted again after the list closes, so that the outer loop receives it once this
                // one has returned.
                PostMessageW(message.hwnd, message.message, message.wParam, message.lParam);
                return;
            }
            break;
        default:
            break;
        }
        // Leaves the while loop before the press is dispatched; it is sent on below, after the
        // list has closed.
        if (outside)
            break;
        if (!consumed) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Serves the exit by an outside press. When a handler already closed the list, it is no longer
    // open and no item is inserted.
    CloseMemberList(false);
    if (outside) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void CScriptEditor::CloseMemberList(bool complete, LONG adjust) noexcept
{
    activeAccessor_ = -1;
    // Clearing the flag is how the handlers end RunMemberListLoop; the loop sees it after
    // finishing the message in hand.
    listLoopRuns_ = false;
    if (MemberListOpen()) {
        BSTR item = nullptr;
        // Read before the list is hidden and emptied. The caller's wish is not enough: the
        // language can switch completion off with complete="false".
        if (complete && listComplete_)
            BestEffort(memberList_.GetItemText(memberList_.GetCurSel(), &item));
        CBstr owned(item);
        // Hidden before the text changes, so the change does not close it again.
        memberList_.Show(SW_HIDE);
        if (item)
            InsertSelectedItem(adjust, item);
        memberList_.ResetContent();
    }
    returnsTip_.Hide();
}

void CScriptEditor::InsertSelectedItem(LONG adjust, BSTR item) noexcept
{
    if (!selection_)
        return;
    long line = 0, column = 0;
    CaretPosition(line, column);
    // Selects from the end of the typed name back to the list's start and replaces it. With
    // "obj.na.", caret 7, listColumn_ 4 and adjust -1, the range is 6 to 4, so "na" gives way to
    // the item and the last "." stays.
    BestEffort(selection_->MoveTo(column + adjust, line, selMove, kQuietMove));
    BestEffort(selection_->MoveTo(listColumn_, line, selExtend, kQuietMove));
    BestEffort(selection_->put_Text(item));
    if (adjust == 0)
        return;
    BestEffort(selection_->get_CurColumn(&column));
    // Steps back over the text left out above. If the item was "name", the caret stands at 8 after
    // the replacement and 8 - (-1) = 9 puts it behind the "." again.
    BestEffort(selection_->MoveTo(column - adjust, line, selMove, kQuietMove));
}

} // namespace kinovane
