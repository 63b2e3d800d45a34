/*
 * Loads the library under test, calls its exports by name and checks how its undo manager treats
 * units. A test adds RecordingUnits to the manager; when the manager runs them, they write their
 * names into the journal shared by the test, and the stack helpers list the descriptions of what
 * is waiting on either side. The journal also counts living units, so that TearDown can tell
 * whether a reference was kept after the manager was released.
 */
#include "LibraryTestSupport.h"

namespace kinovane::testing {

HMODULE Library()
{
    // The static keeps the result of the first call, a failed load included, so later calls do not
    // try again.
    static HMODULE library = LoadLibraryW(PathBesideProgram(kLibraryName).c_str());
    return library;
}

namespace {

template <class Function>
Function Export(const char* name)
{
    HMODULE library = Library();
    EXPECT_NE(library, nullptr);
    FARPROC found = library ? GetProcAddress(library, name) : nullptr;
    // A missing export is recorded as a test failure here and comes back as null, which the
    // callers turn into E_FAIL instead of calling it.
    EXPECT_NE(found, nullptr) << name;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

} // namespace

HRESULT CallDllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    using Function = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto function = Export<Function>("DllGetClassObject");
    return function ? function(clsid, iid, out) : E_FAIL;
}

HRESULT CallExport(const char* name)
{
    using Function = HRESULT(STDAPICALLTYPE*)();
    auto function = Export<Function>(name);
    return function ? function() : E_FAIL;
}

HRESULT CallDllCanUnloadNow()
{
    return CallExport("DllCanUnloadNow");
}

ComPtr<IOleParentUndoUnit> MakeParent(const wchar_t* description)
{
    auto parent = Make<IQdParentUndoUnit>(CLSID_QdParentUndoUnit);
    ComPtr<IOleParentUndoUnit> unit;
    if (!parent)
        return unit;
    BSTR text = SysAllocString(description);
    EXPECT_EQ(parent->put_Description(text), S_OK);
    // An input string stays with the caller of a COM method, so it is freed here once the property
    // has been set.
    SysFreeString(text);
    EXPECT_EQ(parent.As(&unit), S_OK);
    return unit;
}

// ------------------------------------------------------------ RecordingUnit

ComPtr<RecordingUnit> RecordingUnit::Make(UndoJournal& journal, const wchar_t* name, std::vector<HRESULT> results)
{
    ComPtr<RecordingUnit> unit;
    unit.Attach(new RecordingUnit(journal, name, std::move(results)));
    return unit;
}

// The journal is held by reference and must outlive each unit, whose destructor still counts down
// in it. UndoTest declares it before the manager, so it is destroyed after the manager.
RecordingUnit::RecordingUnit(UndoJournal& journal, const wchar_t* name, std::vector<HRESULT> results)
    : journal_(journal), name_(name), results_(std::move(results))
{
    ++journal_.live;
}

RecordingUnit::~RecordingUnit()
{
    --journal_.live;
}

STDMETHODIMP RecordingUnit::Do(IOleUndoManager* manager) noexcept
{
    // The name is written before the callback runs and whatever the result will be: if the
    // callback of A runs B, the journal reads "A B".
    if (!journal_.runs.empty())
        journal_.runs += L' ';
    journal_.runs += name_;
    if (onDo)
        onDo(manager);
    // With planned results {E_FAIL}, the first run answers E_FAIL and the second S_OK.
    const size_t run = runs_++;
    return run < results_.size() ? results_[run] : S_OK;
}

STDMETHODIMP RecordingUnit::GetDescription(BSTR* description) noexcept
{
    *description = SysAllocString(name_.c_str());
    return S_OK;
}

STDMETHODIMP RecordingUnit::GetUnitType(CLSID*, LONG*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP RecordingUnit::OnNextAdd() noexcept
{
    return S_OK;
}

// ------------------------------------------------------------------ helpers

std::wstring DescriptionOf(IOleUndoUnit* unit)
{
    BSTR text = nullptr;
    EXPECT_EQ(unit->GetDescription(&text), S_OK);
    // Taking the length from the string keeps embedded null characters and lets an empty
    // description differ from a null one.
    std::wstring description = text ? std::wstring(text, SysStringLen(text)) : L"(none)";
    SysFreeString(text);
    return description;
}

std::wstring Describe(IEnumOleUndoUnits* units)
{
    std::wstring names;
    for (;;) {
        ComPtr<IOleUndoUnit> unit;
        ULONG fetched = 0;
        if (units->Next(1, unit.put(), &fetched) != S_OK || fetched != 1)
            return names;
        if (!names.empty())
            names += L' ';
        names += DescriptionOf(unit.Get());
    }
}

// ----------------------------------------------------------------- UndoTest

void UndoTest::SetUp()
{
    manager_ = Make<IOleUndoManager>(CLSID_QdUndoMgr);
    ASSERT_TRUE(manager_);
}

void UndoTest::TearDown()
{
    // The manager goes first because it holds references to the units on its stacks; checked
    // earlier, both counts below would include objects that are still rightly in use.
    manager_ = nullptr;
    EXPECT_EQ(journal_.live, 0) << "units still held";
    EXPECT_EQ(CallDllCanUnloadNow(), S_OK) << "objects of the library still alive";
}

std::wstring UndoTest::UndoStack()
{
    ComPtr<IEnumOleUndoUnits> units;
    EXPECT_EQ(manager_->EnumUndoable(units.put()), S_OK);
    // An empty stack gives an empty text, so a failed enumeration needs a text of its own.
    return units ? Describe(units.Get()) : L"(failed)";
}

std::wstring UndoTest::RedoStack()
{
    ComPtr<IEnumOleUndoUnits> units;
    EXPECT_EQ(manager_->EnumRedoable(units.put()), S_OK);
    return units ? Describe(units.Get()) : L"(failed)";
}

ComPtr<RecordingUnit> UndoTest::Unit(const wchar_t* name, std::vector<HRESULT> results)
{
    return RecordingUnit::Make(journal_, name, std::move(results));
}

void UndoTest::AddUnits(std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names)
        EXPECT_EQ(manager_->Add(Unit(name).Get()), S_OK);
}

bool UndoTest::GroupOpen()
{
    DWORD state = 0xFFFF;
    // S_OK means that a parent unit is open and S_FALSE that none is; the state bits themselves
    // are not used.
    return manager_->GetOpenParentState(&state) == S_OK;
}

} // namespace kinovane::testing
