// The edit manager: types made by class keyword, the 22 default types, the
// notifications of its listeners, and its stream.
#include "EveryPrefix.h"
#include "PropertiesTestSupport.h"

namespace kinovane::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes down TypeAdded and TypeRemoved with the type's name.
class CTypeLog : public CComObject<IQdEditManagerEvents> {
public:
    // One entry per notice in order of arrival, such as "+Text" for an added and "-Text" for a
    // removed type.
    std::vector<std::wstring> log;
    STDMETHODIMP TypeAdded(IQdEditManager*, IQdPropertyType* type) noexcept override { return Note(L"+", type); }
    STDMETHODIMP TypeRemoved(IQdEditManager*, IQdPropertyType* type) noexcept override { return Note(L"-", type); }

private:
    // The name is read during the notice itself, so a removed type has to be still usable at that
    // moment.
    HRESULT Note(const wchar_t* sign, IQdPropertyType* type)
    {
        CBstr name;
        type->get_Name(name.put());
        log.push_back(sign + TextOfBstr(name.Get()));
        return S_OK;
    }
};

// A fresh manager with a log connected from the start, so notices of the very first change are
// recorded too. The tests read manager and log directly.
struct Manager {
    ComPtr<IQdEditManager> manager = MakeProperties<IQdEditManager>(CLSID_QdEditManager);
    ComPtr<CTypeLog> log;

    Manager()
    {
        log.Attach(new CTypeLog());
        ComPtr<IConnectionPointContainer> container;
        manager.As(&container);
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(__uuidof(IQdEditManagerEvents), point.put()), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(static_cast<IQdEditManagerEvents*>(log.Get()), &cookie), S_OK);
    }

    // The names in list order, read through the public interface, so comparing two results checks
    // content and order together.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        LONG count = 0;
        manager->GetTypeCount(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdPropertyType> type;
            manager->GetType(i, type.put());
            CBstr name;
            type->get_Name(name.put());
            names.push_back(TextOfBstr(name.Get()));
        }
        return names;
    }
};

// The eighteen class names followed by the four variants, in the order the manager must list, save
// and announce them.
const std::vector<std::wstring> kDefaultNames = {
    L"Text",  L"Bool",    L"Real",  L"Number",      L"Color",     L"Font",         L"Picture",   L"Enum",
    L"Date",  L"Percent", L"File",  L"Variant",     L"Flags",     L"Currency",     L"ObjectRef", L"Static",
    L"CLSID", L"Invoke",  L"Angle", L"PictureFile", L"HTMLColor", L"DropDownEnums"};

// One AddType call and its outcome; a null madeName marks a call that must fail.
struct AddCase {
    const wchar_t* name;
    const wchar_t* keyword;
    HRESULT result;
    const wchar_t* madeName;
    const wchar_t* baseClass;
};

TEST(EditManager, MakesTypesOnlyOfTheEighteenClassKeywords)
{
    Manager m;
    // Covers an empty and a null name, which both fall back to the class name, and keywords in
    // other letter case. "Angle" is refused although a default type has that name, because it is
    // not a class keyword. An empty keyword gives E_FAIL, a null one E_INVALIDARG.
    const AddCase cases[] = {
        {L"", L"TEXT", S_OK, L"Text", L"Text"},           {nullptr, L"objectref", S_OK, L"ObjectRef", L"ObjectRef"},
        {L"Caption", L"text", S_OK, L"Caption", L"Text"}, {L"Turn", L"Angle", E_FAIL, nullptr, nullptr},
        {L"Thing", L"", E_FAIL, nullptr, nullptr},        {L"Thing", nullptr, E_INVALIDARG, nullptr, nullptr},
    };
    for (const AddCase& c : cases) {
        CBstr name = Bstr(c.name), keyword = Bstr(c.keyword);
        ComPtr<IQdPropertyType> made;
        // Starts as a non-null junk pointer, so the test notices if a failing call does not reset
        // it to null.
        IQdPropertyType* out = reinterpret_cast<IQdPropertyType*>(0x1);
        EXPECT_EQ(m.manager->AddType(name.Get(), keyword.Get(), &out), c.result) << c.keyword;
        made.Attach(out);
        if (!c.madeName) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_TRUE(made);
        CBstr madeName, baseClass;
        made->get_Name(madeName.put());
        made->get_BaseClass(baseClass.put());
        EXPECT_EQ(TextOfBstr(madeName.Get()), c.madeName);
        EXPECT_EQ(TextOfBstr(baseClass.Get()), c.baseClass);
    }
    // Just the three successful calls were announced, under the names the types ended up with.
    EXPECT_EQ(m.log->log, (std::vector<std::wstring>{L"+Text", L"+ObjectRef", L"+Caption"}));
}

TEST(EditManager, RestoresTheDefaultTypesInTheirOrder)
{
    Manager m;
    ASSERT_EQ(m.manager->RestoreDefaultTypes(), S_OK);
    EXPECT_EQ(m.Names(), kDefaultNames);
    // Drops the notices of the first restore, so that the log holds the second one alone.
    m.log->log.clear();
    ASSERT_EQ(m.manager->RestoreDefaultTypes(), S_OK);
    // 22 removals and then 22 additions: the old list is announced as gone in full before the
    // first new type appears.
    ASSERT_EQ(m.log->log.size(), 44u);
    for (std::size_t i = 0; i < 22; ++i) {
        EXPECT_EQ(m.log->log[i], L"-" + kDefaultNames[i]);
        EXPECT_EQ(m.log->log[22 + i], L"+" + kDefaultNames[i]);
    }
    // Lower case on purpose: the lookup by name ignores case.
    CBstr lower = Bstr(L"htmlcolor");
    ComPtr<IQdPropertyType> html;
    EXPECT_EQ(m.manager->GetTypeByName(lower.Get(), html.put()), S_OK);
    CBstr format;
    html->get_TextFormat(format.put());
    EXPECT_EQ(TextOfBstr(format.Get()), L"#%hFFFFFF");
    LONG dropDowns = 0;
    html->GetDropDownCount(&dropDowns);
    // Two, not the three a colour type starts with, which shows that the class's own editors were
    // replaced.
    EXPECT_EQ(dropDowns, 2);
    ComPtr<IQdPropertyType> angle;
    CBstr angleName = Bstr(L"Angle");
    ASSERT_EQ(m.manager->GetTypeByName(angleName.Get(), angle.put()), S_OK);
    LONG gui = 0;
    angle->get_GUIType(&gui);
    EXPECT_EQ(gui, 13);
}

TEST(EditManager, TheFirstOfTwoTypesOfOneNameIsFoundAndRemoved)
{
    Manager m;
    CBstr name = Bstr(L"Twin"), text = Bstr(L"text"), number = Bstr(L"number"), other = Bstr(L"Other");
    ComPtr<IQdPropertyType> first, second, found;
    // Two types of different classes share one name, so the pointer comparison below tells which
    // was found.
    m.manager->AddType(name.Get(), text.Get(), first.put());
    m.manager->AddType(name.Get(), number.Get(), second.put());
    EXPECT_EQ(m.manager->GetTypeByName(name.Get(), found.put()), S_OK);
    EXPECT_EQ(found.Get(), first.Get());
    EXPECT_EQ(m.manager->RemoveTypeByName(other.Get()), E_FAIL);
    EXPECT_EQ(m.manager->RemoveTypeByName(name.Get()), S_OK);
    // Removing by name took the first twin, so the manager no longer knows it, although the test
    // still holds a reference.
    EXPECT_EQ(m.manager->RemoveType(first.Get()), E_FAIL);
    // Neither a valid index nor the -1 that Find writes when it fails, so an untouched value would
    // be noticed.
    LONG index = -2;
    EXPECT_EQ(m.manager->Find(second.Get(), &index), S_OK);
    // The second twin has moved up into the freed place.
    EXPECT_EQ(index, 0);
}

TEST(EditManager, TheDefaultTypesSaveAndLoadWithTheirSettings)
{
    Manager source;
    source.manager->RestoreDefaultTypes();
    const Bytes saved = SavedBytes(source.manager.Get());

    // Starts empty, so whatever is found in it below came from the stream.
    Manager target;
    ASSERT_EQ(LoadFrom(target.manager.Get(), saved), S_OK);
    EXPECT_EQ(target.Names(), kDefaultNames);
    CBstr htmlName = Bstr(L"HTMLColor");
    ComPtr<IQdPropertyType> html;
    ASSERT_EQ(target.manager->GetTypeByName(htmlName.Get(), html.put()), S_OK);
    ComPtr<IQdPropertyTypeColor> color;
    ASSERT_EQ(html.As(&color), S_OK);
    SHORT rgb = 0;
    color->get_RgbFormat(&rgb);
    // Checks a setting that differs for this one type and that its keyword alone would not bring
    // back; the same goes for the editor count and the filter below.
    EXPECT_EQ(rgb, 1);
    LONG dropDowns = 0;
    html->GetDropDownCount(&dropDowns);
    EXPECT_EQ(dropDowns, 2);
    CBstr pictureFileName = Bstr(L"PictureFile");
    ComPtr<IQdPropertyType> pictureFile;
    target.manager->GetTypeByName(pictureFileName.Get(), pictureFile.put());
    ComPtr<IQdPropertyTypeFile> file;
    ASSERT_EQ(pictureFile.As(&file), S_OK);
    CBstr filter;
    file->get_Filter(filter.put());
    // rfind with position 0 tests whether the filter starts with this text.
    EXPECT_EQ(TextOfBstr(filter.Get()).rfind(L"Bitmap Files (*.bmp)|*.bmp|", 0), 0u);
    // The same bytes again.
    EXPECT_EQ(SavedBytes(target.manager.Get()), saved);
}

TEST(EditManager, ADamagedStreamChangesNothing)
{
    Manager source;
    source.manager->RestoreDefaultTypes();
    const Bytes saved = SavedBytes(source.manager.Get());

    Manager target;
    CBstr name = Bstr(L"Kept"), text = Bstr(L"text");
    // One type is already there, so a load that clears the list too early would show.
    target.manager->AddType(name.Get(), text.Get(), nullptr);
    target.log->log.clear();
    // The last callable gives the names together with the number of notices, so even a removal
    // that was later undone would be seen as a change.
    ExpectEveryPrefixRefused(
        saved, [&](std::span<const std::uint8_t> bytes) { return LoadFrom(target.manager.Get(), bytes) == S_OK; },
        [&] { return std::make_pair(target.Names(), target.log->log.size()); });

    // A keyword that names no class.
    Bytes damaged = saved;
    // 12 bytes in, the first character of "Text". With the X it reads "Xext", which no class
    // answers to, so the load fails at the first type, before the old list is touched.
    const std::size_t keywordAt = 4 + 4 + 4; // version, count, length of the first keyword
    damaged[keywordAt] = 'X';
    Manager other;
    other.manager->AddType(name.Get(), text.Get(), nullptr);
    EXPECT_TRUE(FAILED(LoadFrom(other.manager.Get(), damaged)));
    EXPECT_EQ(other.Names(), std::vector<std::wstring>{L"Kept"});
}

} // namespace
} // namespace kinovane::testing
