// What the tests of the library share: the library's exports, objects made
// through its class objects as the program makes them, and undo units that
// write down what they do.
#pragma once

#include "CreateFromDll.h"
#include "LustranoUI_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace kinovane::testing {

inline constexpr wchar_t kLibraryName[] = L"LustranoUI.dll";

// The library, loaded from the program folder; loaded once, never freed.
HMODULE Library();
HRESULT CallDllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
HRESULT CallDllCanUnloadNow();
HRESULT CallExport(const char* name); // an export taking no arguments

// An object of the library, made through CreateFromDll; fails the test when
// it cannot be made.
template <class Interface>
ComPtr<Interface> Make(REFCLSID clsid)
{
    ComPtr<Interface> made;
    EXPECT_EQ(CreateFromDll(kLibraryName, clsid, __uuidof(Interface), made.put_void()), S_OK);
    return made;
}

// A parent unit with a description.
ComPtr<IOleParentUndoUnit> MakeParent(const wchar_t* description);

// What the units of one test did.
struct UndoJournal {
    std::wstring runs; // the names of the units whose Do ran, blank-separated
    int live = 0;      // units not yet destroyed
};

// An undo unit named after its description. Each Do writes the name into the
// journal and answers the next of its planned results (S_OK once they run out).
class RecordingUnit final : public CComObject<IOleUndoUnit> {
public:
    static ComPtr<RecordingUnit> Make(UndoJournal& journal, const wchar_t* name, std::vector<HRESULT> results = {});

    // Runs inside Do, before Do answers: for units that call back.
    std::function<void(IOleUndoManager*)> onDo;

    STDMETHODIMP Do(IOleUndoManager* manager) noexcept override;
    STDMETHODIMP GetDescription(BSTR* description) noexcept override;
    STDMETHODIMP GetUnitType(CLSID* clsid, LONG* id) noexcept override;
    STDMETHODIMP OnNextAdd() noexcept override;

private:
    RecordingUnit(UndoJournal& journal, const wchar_t* name, std::vector<HRESULT> results);
    ~RecordingUnit() override;

    UndoJournal& journal_;
    std::wstring name_;
    std::vector<HRESULT> results_;
    size_t runs_ = 0;
};

// The description of a unit as text; "(none)" for a null string.
std::wstring DescriptionOf(IOleUndoUnit* unit);

// The descriptions of the units of an enumerator from its current position,
// oldest first, blank-separated.
std::wstring Describe(IEnumOleUndoUnits* units);

// A fresh undo manager per test. At its end every unit and every object of the
// library must be gone: nothing keeps a reference it should have given back.
class UndoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::wstring UndoStack();
    std::wstring RedoStack();
    ComPtr<RecordingUnit> Unit(const wchar_t* name, std::vector<HRESULT> results = {});
    // Adds a unit per name at the current level of the manager.
    void AddUnits(std::initializer_list<const wchar_t*> names);
    // Whether a parent unit is open in the manager.
    bool GroupOpen();

    UndoJournal journal_;
    ComPtr<IOleUndoManager> manager_;
};

} // namespace kinovane::testing
