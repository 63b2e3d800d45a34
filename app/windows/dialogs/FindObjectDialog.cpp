#include "dialogs/FindObjectDialog.h"

#include "WindowPlacement.h"
#include "WindowRouting.h"
#include "dialogs/ModalDialog.h"
#include "com/ComIdentity.h"
#include "tree/ObjectFlags.h"
#include "tree/TreeHelpers.h"

#include <cwchar>
#include <cwctype>

namespace kinovane {

namespace {

constexpr size_t kNameLimit = 63;

// Lower case, plain letters without a library call: the search reads every
// name of the tree.
wchar_t Lower(wchar_t c) noexcept
{
    if (c < 128)
        return c >= L'A' && c <= L'Z' ? wchar_t(c + (L'a' - L'A')) : c;
    return wchar_t(std::towlower(c));
}

// The first 63 characters of the text, in lower case when asked.
void Limited(const wchar_t* text, bool lower, wchar_t (&out)[kNameLimit + 1]) noexcept
{
    size_t n = 0;
    for (; text && text[n] && n < kNameLimit; ++n)
        out[n] = lower ? Lower(text[n]) : text[n];
    out[n] = 0;
}

// The text searched for, prepared once for every name it is tested against.
class CNamePattern {
public:
    CNamePattern(const wchar_t* text, const FindObjectOptions& options) noexcept : options_(options)
    {
        Limited(text, !options.matchCase, text_);
    }
    bool Matches(const wchar_t* name) const noexcept
    {
        wchar_t n[kNameLimit + 1];
        Limited(name, !options_.matchCase, n);
        return options_.wholeWord ? std::wcscmp(n, text_) == 0 : std::wcsstr(n, text_) != nullptr;
    }

private:
    FindObjectOptions options_;
    wchar_t text_[kNameLimit + 1];
};

ComPtr<IUserObject> FirstChild(IUserObject* object)
{
    ComPtr<IUserObject> child;
    if (FAILED(object->GetFirstChild(child.put())))
        return nullptr;
    return child;
}

ComPtr<IUserObject> Sibling(IUserObject* object, bool next)
{
    ComPtr<IUserObject> sibling;
    if (FAILED(next ? object->GetNextSibling(sibling.put()) : object->GetPrevSibling(sibling.put())))
        return nullptr;
    return sibling;
}

ComPtr<IUserObject> Parent(IUserObject* object)
{
    ComPtr<IUserObject> parent;
    if (FAILED(object->GetParent(parent.put())))
        return nullptr;
    return parent;
}

// The object itself when it has no children, else its last child's deepest last descendant.
ComPtr<IUserObject> DeepestLast(IUserObject* object)
{
    ComPtr<IUserObject> at(object);
    for (;;) {
        ComPtr<IUserObject> last;
        if (FAILED(at->GetLastChild(last.put())) || !last)
            return at;
        at = std::move(last);
    }
}

// Objects of one tree are told apart by their IDs, cheaper than their identity.
DWORD IdOf(IUserObject* object)
{
    DWORD id = 0;
    return SUCCEEDED(object->GetID(&id)) ? id : 0;
}

// One step of the search; past either end of the tree it wraps to the root
// (forwards) or to the root's deepest last descendant (backwards).
ComPtr<IUserObject> Step(IUserObject* root, DWORD rootId, IUserObject* at, bool forward)
{
    if (forward) {
        if (ComPtr<IUserObject> child = FirstChild(at))
            return child;
        for (ComPtr<IUserObject> up(at); up && IdOf(up.Get()) != rootId; up = Parent(up.Get()))
            if (ComPtr<IUserObject> next = Sibling(up.Get(), true))
                return next;
        return ComPtr<IUserObject>(root);
    }
    if (IdOf(at) == rootId)
        return DeepestLast(root);
    if (ComPtr<IUserObject> previous = Sibling(at, false))
        return DeepestLast(previous.Get());
    ComPtr<IUserObject> parent = Parent(at);
    return parent ? parent : ComPtr<IUserObject>(root);
}

bool Inside(IUserObject* root, IUserObject* object)
{
    for (ComPtr<IUserObject> up(object); up; up = Parent(up.Get()))
        if (SameComObject(up.Get(), root))
            return true;
    return false;
}

bool Hidden(IUserObject* object)
{
    DWORD flags = 0;
    return SUCCEEDED(object->GetFlags(kFlagHidden, &flags)) && (flags & kFlagHidden) != 0;
}

} // namespace

bool ObjectNameMatches(const wchar_t* name, const wchar_t* text, const FindObjectOptions& options) noexcept
{
    return CNamePattern(text, options).Matches(name);
}

ComPtr<IUserObject> FindObjectByName(IUserObject* root, IUserObject* start, const wchar_t* text,
                                     const FindObjectOptions& options)
{
    if (!root)
        return nullptr;
    const CNamePattern pattern(text, options);
    ComPtr<IUserObject> from(start && Inside(root, start) ? start : root);
    const DWORD rootId = IdOf(root), fromId = IdOf(from.Get());
    // Each step moves on through a cycle over the whole tree, so the search
    // ends back at its start at the latest; a tree that changes under the
    // search still ends after its second pass over the root.
    int rootPasses = 0;
    for (ComPtr<IUserObject> at = Step(root, rootId, from.Get(), options.forward); at;
         at = Step(root, rootId, at.Get(), options.forward)) {
        const DWORD id = IdOf(at.Get());
        if (id == fromId)
            return nullptr;
        if (id == rootId && ++rootPasses > 2)
            return nullptr;
        if (!options.showHidden && Hidden(at.Get()))
            continue;
        wchar_t name[kNameLimit + 2] = {};
        if (SUCCEEDED(at->GetName(name, LONG(kNameLimit + 1))) && pattern.Matches(name))
            return at;
    }
    return nullptr;
}

CFindObjectDialog::CFindObjectDialog(IEditCharacter* host, IUserObject* root) noexcept : host_(host), root_(root)
{
    reportNotFound = [](HWND dialog) { MessageBoxW(dialog, L"Object not found", L"Find Object", MB_OK); };
}

INT_PTR CFindObjectDialog::Run(HWND owner)
{
    return ModalDialog::Run(this, IDD_FIND_OBJECT, owner);
}

INT_PTR CFindObjectDialog::Handle(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessageW(window_, IDC_FIND_TEXT, EM_LIMITTEXT, kNameLimit, 0);
        uikit::CentreOverOwner(window_);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_FIND_NEXT:
        case IDOK:
            Find(true);
            return TRUE;
        case IDC_FIND_PREV:
            Find(false);
            return TRUE;
        case IDCANCEL:
            EndDialog(window_, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void CFindObjectDialog::Find(bool forward)
{
    ComPtr<IUserObject> root = root_;
    if (!root && host_) {
        ComPtr<ICharacter> character;
        if (SUCCEEDED(host_->GetCharacter(character.put())) && character && FAILED(character.As(&root)))
            root = nullptr;
    }
    FindObjectOptions options;
    options.forward = forward;
    options.matchCase = IsDlgButtonChecked(window_, IDC_FIND_MATCH_CASE) == BST_CHECKED;
    options.wholeWord = IsDlgButtonChecked(window_, IDC_FIND_WHOLE_WORD) == BST_CHECKED;
    LONG showHidden = 0;
    if (SUCCEEDED(GetUIValueBool(host_.Get(), L"./Schema/Preferences/Edit", L"ShowHiddenObjects", &showHidden)))
        options.showHidden = showHidden != 0;
    wchar_t text[kNameLimit + 1] = {};
    GetDlgItemTextW(window_, IDC_FIND_TEXT, text, int(kNameLimit + 1));
    ComPtr<IUserObject> selection;
    if (host_ && FAILED(host_->GetSelection(selection.put())))
        selection = nullptr;
    ComPtr<IUserObject> found = FindObjectByName(root.Get(), selection.Get(), text, options);
    if (found && host_ && SUCCEEDED(host_->SetSelection(found.Get(), 0)))
        return;
    if (reportNotFound)
        reportNotFound(window_);
}

} // namespace kinovane
