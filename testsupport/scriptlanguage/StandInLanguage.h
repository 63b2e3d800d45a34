// A native stand-in for a script language, for the script editor's tests and
// the program test's plug-in: it answers the language methods the editor
// calls (ScriptLanguage.h) for a tiny language of its own.
//
// Its syntax: "--" comments, "\"" strings, keywords "function", "do", "end"
// and "local", the application keyword "obj", the accessors "." (members)
// and "(" (a call: "," reopens it, ")" ends it), one longer than an accessor
// can be, and the highlight "end", which closes the last open "function" or
// "do". "obj" has the members name, move, size and the event onChange;
// "move(" takes x, y and z and returns a boolean. Every call is written down
// in `calls`.
#pragma once

#include "Kinovane_h.h"
#include "ScriptLanguage.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

namespace kinovane::testing {

// The raw string carries the delimiter xml because end="is(%))" contains a parenthesis followed by
// a quote, which would end a plain raw string there. The value 2 of the type Call is the bit that
// Answer tests to tell a parameter list from a member list, so the two must change together.
inline constexpr const wchar_t* kStandInSyntax = LR"xml(<syntax>
  <comments><comment begin="--" end="\n"/></comments>
  <strings><string begin="&quot;" end="&quot;"/></strings>
  <keywords><keyword name="function"/><keyword name="do"/><keyword name="end"/><keyword name="local"/></keywords>
  <appkeywords><keyword name="obj"/></appkeywords>
  <types><type name="Members" value="1"/><type name="Call" value="2"/></types>
  <accessors>
    <accessor begin="." type="members"/>
    <accessor begin="(" end="is(%))" delimiter="," type="call|unknown"/>
    <accessor begin="members_of_every_kind:" type="Members"/>
  </accessors>
  <highlights><highlight tag="end"/></highlights>
</syntax>)xml";

// Answered when the expression is exactly "obj" and the asked type lacks the bit 2. Size has no
// desc, so a list with and without descriptions can be tested at once.
inline constexpr const wchar_t* kStandInMembers = LR"(<members fixed="false">
  <parameter name="name" desc="What the object is called."/>
  <parameter name="move" desc="Moves the object."/>
  <parameter name="size"/>
  <event type="event" name="onChange"/>
</members>)";

inline constexpr const wchar_t* kStandInParameters = LR"(<parameters fixed="true" complete="false">
  <returnval type="boolean"/>
  <parameter name="x"/><parameter name="y"/><parameter name="z"/>
</parameters>)";

// Install puts the object on the language methods as a listener, onEvent picks out the method
// calls it knows, and Answer notes each one in calls and writes the reply into the call's own
// return values. Nothing is kept between calls but that list, so each answer follows from the
// arguments alone. Remove ends the listening, and whoever called Install has to call it.
class CStandInLanguage final : public CComObject<IKinovaneEvents> {
public:
    // The constructor is private, so this is how a test gets one: on the heap and already held by
    // a ComPtr.
    static ComPtr<CStandInLanguage> Make()
    {
        ComPtr<CStandInLanguage> made;
        made.Attach(new CStandInLanguage());
        return made;
    }

    // Answers the language methods of `language`'s class; false when one
    // cannot be listened to.
    bool Install(IUserObject* language)
    {
        // The class is needed through two interfaces: IUserClass finds the methods by name,
        // IUserObject takes the listener. A null language is refused before anything is called on
        // it.
        ComPtr<IUserClass> cls;
        ComPtr<IUserObject> classObject;
        if (!language || FAILED(language->GetClass(cls.put())) || FAILED(cls.As(&classObject)))
            return false;
        // The same names stand in IsLanguageMethod. A method added here alone would be listened
        // to, but onEvent would pass it by without an answer.
        for (const wchar_t* name :
             {kLanguageGetSyntax, kLanguageGetDeclaration, kLanguageGetMemberList, kLanguageGetExpressionString,
              kLanguageGetExpressionInfo, kLanguageGetParameterIndex, kLanguageGetParameterListStart,
              kLanguageGetPreviousAccessor, kLanguageFindBlockOpen}) {
            ComPtr<IUserMethod> method;
            ComPtr<IUserObject> methodObject;
            DWORD cookie = 0;
            if (FAILED(cls->ClassGetMethodByName(name, method.put())) || FAILED(method.As(&methodObject)) ||
                FAILED(classObject->Listen(this, eventMethodCall, 1, ltClass, methodObject.Get(), &cookie)))
                return false;
            // Stored at once, method by method, so that after a failure further down the list
            // Remove still ends the listeners made before it.
            installed_.emplace_back(classObject, cookie);
        }
        return true;
    }
    // The same for every language of the host's user interfaces, present or
    // future (a plug-in registers before the user interface is built).
    bool Install(IEditCharacter* host)
    {
        // The host and its cookie are stored only when Listen succeeded. There is room for one
        // registration, so call Remove before installing on another host.
        ULONG cookie = 0;
        if (!host || FAILED(host->Listen(esUserInterface, this, eventMethodCall, 1, ltClass, L"class:ScriptLanguage",
                                         nullptr, &cookie)))
            return false;
        host_ = ComPtr<IEditCharacter>(host);
        hostCookie_ = cookie;
        return true;
    }
    // Ends both kinds of registration. A second call does nothing, since the list is then empty
    // and host_ is null.
    void Remove()
    {
        for (auto& [object, cookie] : installed_)
            object->StopListening(cookie);
        installed_.clear();
        if (host_)
            host_->StopListening(hostCookie_);
        host_ = nullptr;
    }

    // One line per answered call: the method's name, then its arguments from the second on,
    // numbers bare and the rest in single quotes. A call with the text "obj." and the numbers 4
    // and 0 ends in " 'obj.' 4 0".
    std::vector<std::wstring> calls;

    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        // Other events and other methods return S_OK with their flags untouched, so listening to a
        // whole class does no harm to the methods this language does not answer.
        if (!event || event->type != eventMethodCall || !event->method.Name || !IsLanguageMethod(event->method.Name))
            return S_OK;
        // An exception that left this noexcept method would end the test program. One thrown by
        // Answer becomes E_FAIL instead, and the event is then not marked as handled.
        try {
            Answer(event->method);
        } catch (...) {
            return E_FAIL;
        }
        event->preventDefault = 1;
        event->handled = 1;
        return S_OK;
    }

private:
    CStandInLanguage() = default;

    static bool IsLanguageMethod(const std::wstring& name)
    {
        for (const wchar_t* known :
             {kLanguageGetSyntax, kLanguageGetDeclaration, kLanguageGetMemberList, kLanguageGetExpressionString,
              kLanguageGetExpressionInfo, kLanguageGetParameterIndex, kLanguageGetParameterListStart,
              kLanguageGetPreviousAccessor, kLanguageFindBlockOpen})
            if (name == known)
                return true;
        return false;
    }
    static bool IsWord(wchar_t c) { return std::iswalnum(c) || c == L'_'; }
    static std::wstring Text(const tagVornMethodCall& call, LONG i)
    {
        // A missing argument, one of another type and a null string all read as empty text, so
        // Answer can ask for arguments that a method does not have.
        if (i >= call.numParams || V_VT(&call.paramValues[i]) != VT_BSTR || !V_BSTR(&call.paramValues[i]))
            return {};
        return V_BSTR(&call.paramValues[i]);
    }
    static LONG Number(const tagVornMethodCall& call, LONG i)
    {
        // -1 stands for a missing argument or one that is not VT_I4, the same value that Answer
        // takes as "no accessor" for the expression string.
        return i < call.numParams && V_VT(&call.paramValues[i]) == VT_I4 ? V_I4(&call.paramValues[i]) : -1;
    }
    static void Put(const tagVornMethodCall& call, LONG i, const std::wstring& text)
    {
        if (i >= call.numRetVals)
            return;
        // Clearing first frees whatever the slot held. The new string then belongs to the call's
        // VARIANT and is not freed here.
        VariantClear(&call.returnValues[i]);
        V_VT(&call.returnValues[i]) = VT_BSTR;
        V_BSTR(&call.returnValues[i]) = SysAllocString(text.c_str());
    }
    static void Put(const tagVornMethodCall& call, LONG i, LONG number)
    {
        if (i >= call.numRetVals)
            return;
        VariantClear(&call.returnValues[i]);
        V_VT(&call.returnValues[i]) = VT_I4;
        V_I4(&call.returnValues[i]) = number;
    }
    // The column of the last "(" before `end` that no ")" closed, -1 none.
    static LONG OpenCall(const std::wstring& text, LONG end)
    {
        // A stack of the columns still open. In "obj.move(f(1), " with end 15, the "(" at 8 and 10
        // are pushed and the ")" at 12 takes 10 off, which leaves 8. A ")" with nothing open is
        // ignored.
        std::vector<LONG> open;
        for (LONG i = 0; i < end && i < LONG(text.size()); ++i) {
            if (text[size_t(i)] == L'(')
                open.push_back(i);
            else if (text[size_t(i)] == L')' && !open.empty())
                open.pop_back();
        }
        return open.empty() ? -1 : open.back();
    }
    // The word that ends at `end`, skipping one accessor character before it.
    static std::wstring WordBefore(const std::wstring& text, LONG end)
    {
        // "obj." with end 4 steps over the dot and gives "obj"; "obj.move(" with end 9 gives
        // "move", without the object before it. That is why the member list is looked up by the
        // bare word.
        LONG last = std::min(end, LONG(text.size()));
        if (last > 0 && (text[size_t(last - 1)] == L'.' || text[size_t(last - 1)] == L'('))
            --last;
        LONG first = last;
        while (first > 0 && IsWord(text[size_t(first - 1)]))
            --first;
        return text.substr(size_t(first), size_t(last - first));
    }
    // The word around `at` (tips).
    static std::wstring WordAt(const std::wstring& text, LONG at)
    {
        // Grows both ways from the column: in "obj.move", 5 gives "move", and 3, the dot itself,
        // gives "obj" because only the left side has word characters.
        LONG first = std::min(at, LONG(text.size())), last = first;
        while (first > 0 && IsWord(text[size_t(first - 1)]))
            --first;
        while (last < LONG(text.size()) && IsWord(text[size_t(last)]))
            ++last;
        return text.substr(size_t(first), size_t(last - first));
    }

    void Answer(const tagVornMethodCall& call)
    {
        const std::wstring name = call.Name;
        std::wstring note = name;
        for (LONG i = 1; i < call.numParams; ++i)
            note += L" " + (V_VT(&call.paramValues[i]) == VT_I4 ? std::to_wstring(V_I4(&call.paramValues[i]))
                                                                : L"'" + Text(call, i) + L"'");
        // Noted before the answer is worked out, so a call whose answer throws is still in the
        // list.
        calls.push_back(note);
        const std::wstring text = Text(call, 1);
        const LONG index = Number(call, 2);
        if (name == kLanguageGetSyntax) {
            Put(call, 0, kStandInSyntax);
        } else if (name == kLanguageGetDeclaration) {
            Put(call, 0, L"stand-in script");
        } else if (name == kLanguageGetExpressionString) {
            // A third argument of -1, or none at all, asks for the word around the column, as for
            // a tip. With an accessor given, the word before that accessor is meant.
            Put(call, 0, Number(call, 3) == -1 ? WordAt(text, index) : WordBefore(text, index));
        } else if (name == kLanguageGetMemberList) {
            const std::wstring expression = Text(call, 3);
            const LONG type = Number(call, 4);
            // The type is tested as a bit mask, so 3 counts as a call just as 2 does. Any other
            // pairing, such as "obj" asked for as a call, gets an empty list rather than no
            // answer.
            Put(call, 0,
                (type & 2) && expression == L"move"   ? kStandInParameters
                : !(type & 2) && expression == L"obj" ? kStandInMembers
                                                      : L"<members/>");
        } else if (name == kLanguageGetExpressionInfo) {
            Put(call, 0,
                Text(call, 3) == L"obj"
                    ? L"<info type=\"Object\" name=\"obj\" desc=\"The object the script runs on.\"/>"
                    : L"<info/>");
        } else if (name == kLanguageGetParameterIndex) {
            LONG commas = 0;
            // Without an open call OpenCall gives -1, the loop starts at 0 and its test i > 0 ends
            // it at once, so the answer is 0. In "obj.move(1, 2" with index 13 it starts at 9 and
            // finds the comma at 10, so the answer is 1.
            for (LONG i = OpenCall(text, index) + 1; i > 0 && i < index && i < LONG(text.size()); ++i)
                commas += text[size_t(i)] == L',';
            Put(call, 0, commas);
        } else if (name == kLanguageGetParameterListStart) {
            Put(call, 0, OpenCall(text, index));
        } else if (name == kLanguageGetPreviousAccessor) {
            // Steps back over the word being typed. "obj.mo" with index 6 stops at 4 and answers
            // 3, the dot. "obj.move(x" with index 10 finds no dot before the x and answers 8, the
            // open call.
            LONG first = std::min(index, LONG(text.size()));
            while (first > 0 && IsWord(text[size_t(first - 1)]))
                --first;
            Put(call, 0, first > 0 && text[size_t(first - 1)] == L'.' ? first - 1 : OpenCall(text, index));
        } else if (name == kLanguageFindBlockOpen) {
            // The words before the typed tag: "end" closes the last open block.
            std::vector<std::pair<LONG, LONG>> open;
            // The character at index is read too. In "function f do end" with index 14, the scan
            // sees just the "e" of the last word, which matches nothing, so "do" is still open and
            // the answer is column 11 and length 2.
            const LONG end = std::min(index + 1, LONG(text.size()));
            for (LONG i = 0; i < end;) {
                if (!IsWord(text[size_t(i)])) {
                    ++i;
                    continue;
                }
                LONG j = i;
                while (j < end && IsWord(text[size_t(j)]))
                    ++j;
                const std::wstring word = text.substr(size_t(i), size_t(j - i));
                if (word == L"function" || word == L"do")
                    open.emplace_back(i, j - i);
                else if (word == L"end" && !open.empty())
                    open.pop_back();
                // Goes on after the whole word, so "do" is not found inside a longer word such as
                // "undo".
                i = j;
            }
            // Two return values: the column and the length of the opening word, or -1 and 0 when
            // no block is open.
            Put(call, 0, open.empty() ? -1 : open.back().first);
            Put(call, 1, open.empty() ? 0 : open.back().second);
        }
    }

    // One entry per method listened to. The ComPtr keeps the class object alive until Remove has
    // handed its cookie back.
    std::vector<std::pair<ComPtr<IUserObject>, DWORD>> installed_;
    ComPtr<IEditCharacter> host_;
    // Has a meaning only while host_ is set.
    ULONG hostCookie_ = 0;
};

} // namespace kinovane::testing
