// The small objects of the library: collections, enumeration entries, the
// editor descriptions and the picture object, with their streams.
#include "CategorizeProperties.h"
#include "EveryPrefix.h"
#include "PictureObject.h"
#include "PropertiesTestSupport.h"
#include "com/ComObject.h"

#include <olectl.h>

namespace kinovane::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A VT_I4 value owns nothing, so the tests pass it around without clearing it.
VARIANT Int(LONG value)
{
    VARIANT result;
    V_VT(&result) = VT_I4;
    V_I4(&result) = value;
    return result;
}

// The pointer is borrowed without AddRef: the object must outlive the VARIANT, and the VARIANT
// must not be cleared.
VARIANT Object(IDispatch* object)
{
    VARIANT result;
    V_VT(&result) = VT_DISPATCH;
    V_DISPATCH(&result) = object;
    return result;
}

// Starts from -1 so that a get_Count that writes nothing cannot pass for an empty collection.
LONG CountOf(IQdCollection* collection)
{
    LONG count = -1;
    collection->get_Count(&count);
    return count;
}

// Counts the OnChanged calls it receives, by DISPID.
class CChangeLog : public CComObject<IPropertyNotifySink> {
public:
    // Keeps order and repeats, so a test can compare the whole sequence and notice a missing,
    // extra or doubled report.
    std::vector<DISPID> changed;
    STDMETHODIMP OnChanged(DISPID id) noexcept override
    {
        changed.push_back(id);
        return S_OK;
    }
    // S_OK lets the announced edit go ahead; the request is not recorded.
    STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_OK; }
};

// Connects a new log to the object's property notifications. The cookie is dropped and nothing
// disconnects the log, so it goes on collecting for as long as the object keeps the connection;
// tests therefore call this just before the changes they want to see.
ComPtr<CChangeLog> Listen(IUnknown* object)
{
    ComPtr<CChangeLog> log;
    log.Attach(new CChangeLog());
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(object->QueryInterface(__uuidof(IConnectionPointContainer), container.put_void()), S_OK);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(__uuidof(IPropertyNotifySink), point.put()), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(static_cast<IPropertyNotifySink*>(log.Get()), &cookie), S_OK);
    return log;
}

TEST(PropertyCollection, InsertAndFindTakeOnlyObjectsWhileAddTakesAnything)
{
    auto collection = MakeProperties<IQdCollection>(CLSID_QdCollection);
    CBstr text = Bstr(L"text");
    VARIANT textValue;
    V_VT(&textValue) = VT_BSTR;
    V_BSTR(&textValue) = text.Get();
    // Insert answers S_OK for the string yet leaves the collection empty, so the return value
    // alone does not tell whether something was inserted.
    EXPECT_EQ(collection->Insert(0, &textValue), S_OK);
    EXPECT_EQ(CountOf(collection.Get()), 0);
    EXPECT_EQ(collection->Add(&textValue), S_OK);
    VARIANT seven = Int(7);
    collection->Add(&seven);
    LONG index = 0;
    // The 7 is in the collection, but Find looks for objects and reports -1. The index starts at 0
    // to show that Find itself writes the miss.
    EXPECT_EQ(collection->Find(&seven, &index), S_OK);
    EXPECT_EQ(index, -1);

    auto entry = MakeProperties<IQdEnum>(CLSID_QdEnum);
    VARIANT object = Object(entry.Get());
    // Lands between the two plain values, giving text, entry, 7.
    collection->Insert(1, &object);
    EXPECT_EQ(collection->Find(&object, &index), S_OK);
    EXPECT_EQ(index, 1);

    // Neither an index out of range nor an object that was never added may remove anything, so the
    // count stays at 3.
    VARIANT outside = Int(-1);
    collection->Remove(outside);
    auto absent = MakeProperties<IQdEnum>(CLSID_QdEnum);
    collection->Remove(Object(absent.Get()));
    EXPECT_EQ(CountOf(collection.Get()), 3);
    collection->Remove(Object(entry.Get()));
    EXPECT_EQ(CountOf(collection.Get()), 2);
    // With the entry gone the order is text, 7. Removing index 0 leaves the 7, which is why a
    // VT_I4 is expected in first place.
    collection->Remove(Int(0));
    CVariant first;
    collection->Item(0, first.put());
    EXPECT_EQ(V_VT(&first.Get()), VT_I4);
}

TEST(PropertyCollection, FindsObjectsByTheValueOfAProperty)
{
    auto collection = MakeProperties<IQdCollection>(CLSID_QdCollection);
    // The 5 appears twice so that the search below must stop at the first match, index 1.
    for (LONG value : {3, 5, 5}) {
        auto entry = MakeProperties<IQdEnum>(CLSID_QdEnum);
        entry->put_Value(Int(value));
        // The loop's own reference ends with each round; the reference held by the collection is
        // what keeps the entry alive for the search.
        VARIANT item = Object(entry.Get());
        collection->Add(&item);
    }
    CBstr property = Bstr(L"Value");
    VARIANT five;
    V_VT(&five) = VT_I2; // integers of any width match
    V_I2(&five) = 5;
    LONG index = -1;
    EXPECT_EQ(collection->FindByValue(property.Get(), &five, &index), S_OK);
    EXPECT_EQ(index, 1);
    VARIANT nine = Int(9);
    // The index still holds 1 from the search before, so the -1 proves that a miss is written, and
    // it comes with S_OK rather than an error.
    EXPECT_EQ(collection->FindByValue(property.Get(), &nine, &index), S_OK);
    EXPECT_EQ(index, -1);
}

TEST(PropertyCollection, ASavedCollectionLoadsBackInPlaceOfWhatWasThere)
{
    auto collection = MakeProperties<IQdCollection>(CLSID_QdCollection);
    CBstr text = Bstr(L"two");
    // One value each of integer, string and floating point, so that three kinds of record go
    // through the stream. The string is borrowed from text, and the array is not cleared.
    VARIANT items[3] = {Int(1), {}, {}};
    V_VT(&items[1]) = VT_BSTR;
    V_BSTR(&items[1]) = text.Get();
    V_VT(&items[2]) = VT_R8;
    V_R8(&items[2]) = 3.5;
    for (VARIANT& item : items)
        collection->Add(&item);
    const Bytes saved = SavedBytes(collection.Get());

    auto loaded = MakeProperties<IQdCollection>(CLSID_QdCollection);
    // The old value makes a wrong load visible: a refused one must leave the count at 1, and a
    // good one must give 3, not 4.
    VARIANT old = Int(99);
    loaded->Add(&old);
    // The first function tells whether the given bytes were accepted, the second reads the state
    // to compare. The count of 3 expected afterwards relies on this call having loaded the
    // complete stream too, as nothing else here loads it.
    ExpectEveryPrefixRefused(
        saved, [&](std::span<const std::uint8_t> bytes) { return LoadFrom(loaded.Get(), bytes) == S_OK; },
        [&] { return CountOf(loaded.Get()); });
    ASSERT_EQ(CountOf(loaded.Get()), 3);
    for (LONG i = 0; i < 3; ++i) {
        CVariant item;
        loaded->Item(i, item.put());
        EXPECT_EQ(VarCmp(&item.Get(), &items[i], LOCALE_USER_DEFAULT, 0), VARCMP_EQ) << i;
    }
}

TEST(EnumerationEntry, HeightIsAlwaysTheListsOwn)
{
    auto entry = MakeProperties<IQdEnum>(CLSID_QdEnum);
    LONG height = 0;
    // The setter accepts 40 with S_OK but the value is not kept: the getter goes on answering -1.
    EXPECT_EQ(entry->put_Height(40), S_OK);
    EXPECT_EQ(entry->get_Height(&height), S_OK);
    EXPECT_EQ(height, -1);
}

TEST(EditorDescriptions, SettingsReportTheirOwnDispidOnce)
{
    auto dropDown = MakeProperties<IQdDropDownInfo>(CLSID_QdDropDownInfo);
    auto log = Listen(dropDown.Get());
    CBstr value = Bstr(L"Selection");
    dropDown->put_EventName(value.Get());
    dropDown->AddValue(value.Get(), nullptr, nullptr);
    dropDown->put_HideEvent(value.Get());
    dropDown->put_Name(value.Get());
    dropDown->put_CLSID(value.Get());
    // Five calls give four reports: 2 for the event name, 3 for the hide event, -800 for the name
    // and 1 for the CLSID. AddValue reports nothing.
    EXPECT_EQ(log->changed, (std::vector<DISPID>{2, 3, -800, 1}));

    ComPtr<ICategorizeProperties> categories;
    ASSERT_EQ(dropDown->QueryInterface(__uuidof(ICategorizeProperties), categories.put_void()), S_OK);
    // Starts at 0 so that the expected 1 must come from the mapping of property 2, the event name.
    PROPCAT category = 0;
    CBstr name;
    categories->MapPropertyToCategory(2, &category);
    categories->GetCategoryName(category, 0, name.put());
    EXPECT_EQ(category, 1);
    EXPECT_EQ(TextOfBstr(name.Get()), L"Drop Down Editor");
}

TEST(EditorDescriptions, ValuesAreFoundByNameWithoutRegardToCase)
{
    auto dropDown = MakeProperties<IQdDropDownInfo>(CLSID_QdDropDownInfo);
    CBstr name = Bstr(L"ColorList"), lower = Bstr(L"colorlist"), other = Bstr(L"Other");
    VARIANT two = Int(2);
    ComPtr<IQdControlValue> added;
    ASSERT_EQ(dropDown->AddValue(name.Get(), &two, added.put()), S_OK);
    ComPtr<IQdControlValue> found;
    EXPECT_EQ(dropDown->GetValueByName(lower.Get(), found.put()), S_OK);
    // The lookup must hand out the very object that AddValue returned, not a copy of it.
    EXPECT_EQ(found.Get(), added.Get());
    // An unknown name and a null name are told apart by their errors, E_FAIL and E_INVALIDARG.
    EXPECT_EQ(dropDown->GetValueByName(other.Get(), found.put()), E_FAIL);
    EXPECT_EQ(dropDown->GetValueByName(nullptr, found.put()), E_INVALIDARG);
    // A failed removal comes first; the one after it succeeds with the lower-case spelling and
    // leaves the collection empty.
    EXPECT_EQ(dropDown->RemoveValueByName(other.Get()), E_FAIL);
    EXPECT_EQ(dropDown->RemoveValueByName(lower.Get()), S_OK);
    LONG count = -1;
    dropDown->GetValueCount(&count);
    EXPECT_EQ(count, 0);
}

TEST(EditorDescriptions, ADropDownLoadsBackWithOnlyItsSavedValues)
{
    auto dropDown = MakeProperties<IQdDropDownInfo>(CLSID_QdDropDownInfo);
    CBstr name = Bstr(L"Wheel"), clsid = Bstr(L"{3628FB6F-8377-11D5-A1ED-0020781851AC}"), event = Bstr(L"Selection"),
          valueName = Bstr(L"RgbFormat");
    dropDown->put_Name(name.Get());
    dropDown->put_CLSID(clsid.Get());
    dropDown->put_EventName(event.Get());
    VARIANT one = Int(1);
    dropDown->AddValue(valueName.Get(), &one, nullptr);
    const Bytes saved = SavedBytes(dropDown.Get());
    // The hide event is null: a string record of length 0 in its place,
    // after the name, the event name and the CLSID.
    const std::size_t hideAt = 4 + (4 + 12) + (4 + 20) + (4 + 78);
    // Stops the test before the iterators below could run past the end of a stream that is too
    // short.
    ASSERT_GT(saved.size(), hideAt + 4);
    EXPECT_EQ(Bytes(saved.begin() + hideAt, saved.begin() + hideAt + 4), (Bytes{0, 0, 0, 0}));

    auto loaded = MakeProperties<IQdDropDownInfo>(CLSID_QdDropDownInfo);
    CBstr stale = Bstr(L"Stale");
    // Two old values against one saved value: a load that appended would give 3, and one that did
    // nothing would leave 2, so the expected 1 fits neither.
    loaded->AddValue(stale.Get(), nullptr, nullptr);
    loaded->AddValue(stale.Get(), nullptr, nullptr);
    // Takes the name along with the count, so that a refused load which had already changed one of
    // them would be noticed.
    auto snapshot = [&] {
        LONG count = -1;
        loaded->GetValueCount(&count);
        CBstr loadedName;
        loaded->get_Name(loadedName.put());
        return std::make_pair(count, TextOfBstr(loadedName.Get()));
    };
    ExpectEveryPrefixRefused(
        saved, [&](std::span<const std::uint8_t> bytes) { return LoadFrom(loaded.Get(), bytes) == S_OK; }, snapshot);
    EXPECT_EQ(snapshot(), std::make_pair(LONG(1), std::wstring(L"Wheel")));
    CBstr hide;
    loaded->get_HideEvent(hide.put());
    // The record of length 0 must come back as a null string.
    EXPECT_EQ(hide.Get(), nullptr);
}

TEST(PictureObject, NameAndExtensionComeFromThePath)
{
    auto picture = MakeProperties<IQdPicture>(CLSID_QdPicture);
    CBstr path = Bstr(L"C:\\pictures\\logo.bmp");
    // The file does not exist: the path stays, no picture is held, the
    // loading error is answered.
    EXPECT_TRUE(FAILED(picture->put_Path(path.Get())));
    CBstr name, extension, kept;
    picture->get_Name(name.put());
    picture->get_Extension(extension.put());
    picture->get_Path(kept.put());
    EXPECT_EQ(TextOfBstr(name.Get()), L"logo.bmp");
    EXPECT_EQ(TextOfBstr(extension.Get()), L"bmp");
    EXPECT_EQ(TextOfBstr(kept.Get()), L"C:\\pictures\\logo.bmp");
    ComPtr<IPictureDisp> held;
    EXPECT_EQ(picture->get_Picture(held.put()), S_OK);
    EXPECT_EQ(held.Get(), nullptr);
    // Without a picture IPicture does nothing and says so with S_OK.
    ComPtr<IPicture> asPicture;
    ASSERT_EQ(picture->QueryInterface(__uuidof(IPicture), asPicture.put_void()), S_OK);
    // An arbitrary start value: finding it unchanged shows that get_Width wrote nothing.
    OLE_XSIZE_HIMETRIC width = 1234;
    EXPECT_EQ(asPicture->get_Width(&width), S_OK);
    EXPECT_EQ(width, 1234);

    // A path with neither a backslash nor a dot has no name and no extension: both come back null
    // instead of the whole text. Loading this path is not checked, since the strings do not depend
    // on it.
    CBstr bare = Bstr(L"logo");
    picture->put_Path(bare.Get());
    picture->get_Name(name.put());
    picture->get_Extension(extension.put());
    EXPECT_EQ(name.Get(), nullptr);
    EXPECT_EQ(extension.Get(), nullptr);
}

// A small bitmap file in the temporary folder.
std::wstring WriteBitmapFile(const wchar_t* name, LONG width, LONG height)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + name;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    // Rows of 32-bit pixels are multiples of 4 bytes already and need no padding: 8 by 4 pixels
    // take 128 bytes.
    const DWORD pixels = DWORD(width * height * 4);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54.
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + pixels;
    // CREATE_ALWAYS replaces a file of the same name left in the folder. The tests that call this
    // delete the file themselves.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, &header, sizeof header, &written, nullptr);
    WriteFile(file, &info, sizeof info, &written, nullptr);
    std::vector<std::uint8_t> body(pixels, 0x80);
    WriteFile(file, body.data(), pixels, &written, nullptr);
    CloseHandle(file);
    return path;
}

// An OLE picture of a small bitmap, held only by the answer.
ComPtr<IPictureDisp> MakeBitmapPicture(int width, int height)
{
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_BITMAP;
    HDC screen = GetDC(nullptr);
    desc.bmp.hbitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    ComPtr<IPictureDisp> picture;
    // TRUE hands the bitmap over to the picture, which deletes it when it goes; deleting it here
    // as well would leave the picture with a dead handle.
    EXPECT_EQ(OleCreatePictureIndirect(&desc, __uuidof(IPictureDisp), TRUE, picture.put_void()), S_OK);
    return picture;
}

TEST(PictureObject, APictureObjectHandedOverIsHeldWithThePathOfItsGiver)
{
    auto picture = MakeProperties<IQdPicture>(CLSID_QdPicture);
    // The slot past the described ones, reached through the same table.
    auto* slot = static_cast<IQdPictureObject*>(picture.Get());
    auto log = Listen(picture.Get());

    ComPtr<IPictureDisp> bitmap = MakeBitmapPicture(6, 3);
    ASSERT_EQ(slot->SetPictureObject(bitmap.Get()), S_OK);
    ComPtr<IPictureDisp> held;
    ASSERT_EQ(picture->get_Picture(held.put()), S_OK);
    // The same pointer is expected, as the wrapper holds the object it was given and makes no
    // copy.
    EXPECT_EQ(held.Get(), bitmap.Get());
    CBstr path;
    picture->get_Path(path.put());
    EXPECT_EQ(path.Get(), nullptr) << "a plain picture has no path";
    // Unlike put_Path, which reports four properties, this reports the picture alone.
    EXPECT_EQ(log->changed, (std::vector<DISPID>{1002}));

    // Another picture object hands over its path with itself.
    const std::wstring file = WriteBitmapFile(L"kinovane-picture-giver.bmp", 4, 4);
    auto giver = MakeProperties<IQdPicture>(CLSID_QdPicture);
    CBstr giverPath = Bstr(file.c_str());
    // A real file is needed here, because put_Path answers the loading error when there is no
    // picture to load.
    ASSERT_EQ(giver->put_Path(giverPath.Get()), S_OK);
    ASSERT_EQ(slot->SetPictureObject(giver.Get()), S_OK);
    picture->get_Path(path.put());
    EXPECT_EQ(TextOfBstr(path.Get()), file);
    ComPtr<IPicture> asPicture;
    ASSERT_EQ(picture->QueryInterface(__uuidof(IPicture), asPicture.put_void()), S_OK);
    OLE_XSIZE_HIMETRIC width = 0;
    EXPECT_EQ(asPicture->get_Width(&width), S_OK);
    EXPECT_GT(width, 0) << "the wrapper answers with the giver's picture";

    // Null lets go of the picture and also of the path taken over from the giver.
    ASSERT_EQ(slot->SetPictureObject(nullptr), S_OK);
    picture->get_Picture(held.put());
    EXPECT_EQ(held.Get(), nullptr);
    picture->get_Path(path.put());
    EXPECT_EQ(path.Get(), nullptr);
    DeleteFileW(file.c_str());
}

TEST(PictureObject, ASavedPictureLoadsBackWithItsPathAndPicture)
{
    const std::wstring file = WriteBitmapFile(L"kinovane-picture-object.bmp", 8, 4);
    auto picture = MakeProperties<IQdPicture>(CLSID_QdPicture);
    auto log = Listen(picture.Get());
    CBstr path = Bstr(file.c_str());
    ASSERT_EQ(picture->put_Path(path.Get()), S_OK);
    // One path sets off four reports, in this order: path, extension, picture and name.
    EXPECT_EQ(log->changed, (std::vector<DISPID>{1000, 1001, 1002, -800}));
    ComPtr<IPicture> original;
    ASSERT_EQ(picture->QueryInterface(__uuidof(IPicture), original.put_void()), S_OK);
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    original->get_Width(&width);
    original->get_Height(&height);
    // Without this check, two pictures that both answered 0 would pass the comparison further
    // down.
    EXPECT_GT(width, 0);

    const Bytes saved = SavedBytes(picture.Get());
    auto loaded = MakeProperties<IQdPicture>(CLSID_QdPicture);
    ASSERT_EQ(LoadFrom(loaded.Get(), saved), S_OK);
    CBstr loadedPath;
    loaded->get_Path(loadedPath.put());
    EXPECT_EQ(TextOfBstr(loadedPath.Get()), file);
    ComPtr<IPicture> copy;
    ASSERT_EQ(loaded->QueryInterface(__uuidof(IPicture), copy.put_void()), S_OK);
    OLE_XSIZE_HIMETRIC copiedWidth = 0;
    OLE_YSIZE_HIMETRIC copiedHeight = 0;
    copy->get_Width(&copiedWidth);
    copy->get_Height(&copiedHeight);
    EXPECT_EQ(copiedWidth, width);
    EXPECT_EQ(copiedHeight, height);
    // The wrapper's IDispatch reaches the picture's own properties.
    ComPtr<IDispatch> dispatch;
    loaded.As(&dispatch);
    // Height is not among the wrapper's own names, so the lookup succeeds only if it goes on to
    // the loaded picture.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Height")};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    DISPPARAMS none{};
    CVariant read;
    // The ID belongs to the picture's numbering; Invoke offers it to the wrapper first and then
    // passes it on.
    EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, read.put(), nullptr, nullptr), S_OK);
    DeleteFileW(file.c_str());
}

} // namespace
} // namespace kinovane::testing
