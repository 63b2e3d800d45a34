// A QdEdit made through the library and activated in a window of the test,
// with its notifications written down, and helpers that type, press keys and
// read the text, the caret and the selection.
#pragma once

#include "LibraryTestSupport.h"
#include "TestBstr.h"

#include <ocidl.h>
#include <string>
#include <vector>

namespace kinovane::testing {

enum Modifier : int { kShift = 1, kCtrl = 2, kAlt = 4 };

// Writes every notification of the editor as one line of text.
class EditorEvents final : public CComObject<IQdEditEvents> {
public:
    static ComPtr<EditorEvents> Make();
    std::vector<std::wstring> log;

    STDMETHODIMP ContextMenu(IQdEdit*, LONG x, LONG y) noexcept override;
    STDMETHODIMP SelChange(IQdEdit*, LONG flags) noexcept override;
    STDMETHODIMP Change(IQdEdit*) noexcept override;
    STDMETHODIMP TextInserted(IQdEdit*, BSTR text, LONG line, LONG column, LONG endLine,
                              LONG endColumn) noexcept override;
    STDMETHODIMP TextDeleted(IQdEdit*, BSTR text, LONG line, LONG column, LONG endLine,
                             LONG endColumn) noexcept override;
    STDMETHODIMP VScroll(IQdEdit*, LONG position) noexcept override;
    STDMETHODIMP HScroll(IQdEdit*, LONG position) noexcept override;
    STDMETHODIMP EventStringTyped(IQdEdit*, IQdEventString* eventString) noexcept override;
    STDMETHODIMP KeyPress(IQdEdit*, LONG character, LONG phase) noexcept override;
    STDMETHODIMP Hover(IQdEdit*, LONG line, LONG column, LONG ended) noexcept override;
    STDMETHODIMP MouseDown(IQdEdit*, LONG button, LONG x, LONG y) noexcept override;
    STDMETHODIMP MouseUp(IQdEdit*, LONG button, LONG x, LONG y) noexcept override;
    STDMETHODIMP DblClick(IQdEdit*, LONG button, LONG x, LONG y) noexcept override;

private:
    EditorEvents() = default;
    ~EditorEvents() override = default;
};

// The text as narrow characters (the tests use ASCII) and back.
std::string Narrow(BSTR text);
std::wstring Wide(const std::string& text);

struct Caret {
    long line, column;
    bool operator==(const Caret&) const = default;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void SetText(const std::string& text);
    std::string Text();
    Caret CaretPos();
    std::string Selected();
    void Type(const std::wstring& text);
    void Key(UINT key, int modifiers = 0);
    void Mouse(UINT message, POINT point, int modifiers = 0);
    // The client point of a text position (its left edge, middle of the line).
    POINT PointOf(long line, long column);
    void PutBool(const wchar_t* name, bool value);

    HWND host_ = nullptr;
    HWND window_ = nullptr;
    ComPtr<IQdEdit> editor_;
    ComPtr<IQdTextSelection> selection_;
    ComPtr<EditorEvents> events_;
    DWORD cookie_ = 0;
};

} // namespace kinovane::testing
