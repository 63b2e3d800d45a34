// The control's stream of properties, and files loaded and saved byte for byte.
#include "EditorTestSupport.h"

#include "com/TypeInfo.h"

#include <fstream>
#include <sstream>

namespace kinovane::testing {
namespace {

ComPtr<IStream> MemoryStream()
{
    ComPtr<IStream> stream;
    // The null handle asks for a new, empty memory block, and TRUE makes the stream free it on its
    // last release, so the tests have nothing to clean up.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    return stream;
}

ULONGLONG StreamSize(IStream* stream)
{
    STATSTG stat = {};
    // STATFLAG_NONAME leaves out the name, which the caller would otherwise have to free.
    stream->Stat(&stat, STATFLAG_NONAME);
    return stat.cbSize.QuadPart;
}

// Needed between writing and reading: Save and Write leave the position at the end, and a read
// from there would find nothing.
void Rewind(IStream* stream)
{
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

// One property and the number it is set to. Booleans fit the same field because VARIANT_TRUE
// converts to -1 and VARIANT_FALSE to 0, which is why the table uses -1 for "on".
struct Property {
    const wchar_t* name;
    long value;
};

// Values that differ from every default.
const Property kChanged[] = {
    {L"BackColor", 0x123456},
    {L"TextColor", 0x654321},
    {L"SelectionBarColor", 0x0000FF},
    {L"LeftMargin", 3},
    {L"TopMargin", 4},
    {L"RightMargin", 5},
    {L"BottomMargin", 6},
    {L"TabSize", 8},
    {L"CaretSize", 3},
    {L"SelectionBarWidth", 30},
    {L"MaxTextLen", 500},
    {L"MaxLineLen", 200},
    {L"Appearance", 10},
    {L"HorzAlignment", 2},
    {L"VertAlignment", 1},
    {L"ScrollBars", 3},
    {L"TextCase", 1},
    {L"ImageAlignment", 4},
    {L"ImageModifier", 3},
    {L"MousePointerEdit", 3},
    {L"MousePointerBar", 6},
    {L"MousePointerSel", 11},
    {L"SelectionBarAppearance", 5},
    {L"SelectionBarImageAlignment", 2},
    {L"SelectionBarImageModifier", 4},
    {L"BorderColor", 0x00FF00},
    {L"SelectionBarBorderColor", 0xFF0000},
    {L"IndentSize", 4},
    {L"SelectionBar", -1},
    {L"EnableUndo", -1},
    {L"TabsToSpaces", -1},
    {L"AutoHScroll", 0},
    {L"WrapBackspace", 0},
    {L"EnableNavigation", -1},
    {L"SelectionBarBorder", -1},
    {L"AutoIndent", -1},
};

long Read(IDispatch* object, const wchar_t* name)
{
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(GetPropertyByDispatch(object, name, &value), S_OK) << name;
    // Converts in place to a long, so colours, shorts and booleans can be compared with the table
    // in the same way. A boolean that is on arrives as -1.
    EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_I4), S_OK) << name;
    return V_I4(&value);
}

TEST_F(EditorTest, PropertiesAreSavedAndReadBack)
{
    for (const Property& p : kChanged) {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = VT_I4;
        V_I4(&value) = p.value;
        ASSERT_EQ(PutPropertyByDispatch(editor_.Get(), p.name, value), S_OK) << p.name;
    }
    BSTR mark = SysAllocString(L"#");
    ASSERT_EQ(editor_->put_PasswordChar(mark), S_OK);
    SysFreeString(mark);
    // Set so that the end of the test can show the text did not travel with the properties.
    SetText("text is not saved");

    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(editor_.As(&persist), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ComPtr<IStream> stream = MemoryStream();
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // The fixed part, then the password character (count, two characters with the NUL), then six objects.
    ComPtr<IStream> bare = MemoryStream();
    ComPtr<IQdEdit> fresh = Make<IQdEdit>(CLSID_QdEdit);
    ComPtr<IPersistStreamInit> freshPersist;
    ASSERT_EQ(fresh.As(&freshPersist), S_OK);
    ComPtr<IFontDisp> none;
    // Taking the font away makes all six objects null, each with a fixed size. A font would add
    // data of its own, and the total could not be worked out by hand.
    ASSERT_EQ(fresh->putref_Font(none.Get()), S_OK);
    ASSERT_EQ(freshPersist->Save(bare.Get(), FALSE), S_OK);
    // The first five terms are the fourteen longs, 56 bytes; then come 26 for the shorts, 16 for
    // four longs, 2 for the repeated modifier, 8 for the password count and character, and 6 * 18
    // = 108 for the null objects: 216 in all.
    EXPECT_EQ(StreamSize(bare.Get()), 4u + 12 + 16 + 4 + 20 + 26 + 16 + 2 + (4 + 4) + 6 * (2 + 16));

    Rewind(stream.Get());
    // The target lost its font above, so the font found after this load must have come from the
    // stream.
    ASSERT_EQ(freshPersist->Load(stream.Get()), S_OK);
    for (const Property& p : kChanged)
        EXPECT_EQ(Read(fresh.Get(), p.name), p.value) << p.name;
    BSTR text = nullptr;
    ASSERT_EQ(fresh->get_PasswordChar(&text), S_OK);
    EXPECT_EQ(Narrow(text), "#");
    SysFreeString(text);
    ComPtr<IFontDisp> font;
    ASSERT_EQ(fresh->get_Font(font.put()), S_OK);
    EXPECT_TRUE(font);
    ASSERT_EQ(fresh->get_Text(&text), S_OK);
    // The empty result shows that neither the text nor any trace of it was stored.
    EXPECT_EQ(Narrow(text), "");
    SysFreeString(text);
}

TEST_F(EditorTest, PropertiesTravelThroughTheContentsStreamOfAStorage)
{
    VARIANT value;
    V_VT(&value) = VT_I4;
    V_I4(&value) = 8;
    ASSERT_EQ(PutPropertyByDispatch(editor_.Get(), L"TabSize", value), S_OK);
    ComPtr<ILockBytes> bytes;
    // The storage lives in memory: a compound file is laid over a growing global block, so the
    // test leaves no file behind.
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.put()), S_OK);
    ComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                           storage.put()),
              S_OK);
    ComPtr<IPersistStorage> persist;
    ASSERT_EQ(editor_.As(&persist), S_OK);
    ASSERT_EQ(persist->Save(storage.Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    ComPtr<IQdEdit> fresh = Make<IQdEdit>(CLSID_QdEdit);
    ComPtr<IPersistStorage> freshPersist;
    ASSERT_EQ(fresh.As(&freshPersist), S_OK);
    ASSERT_EQ(freshPersist->Load(storage.Get()), S_OK);
    EXPECT_EQ(Read(fresh.Get(), L"TabSize"), 8);

    // The verbs a container lists are the ones the editor carries out.
    ComPtr<IOleObject> ole;
    ASSERT_EQ(editor_.As(&ole), S_OK);
    ComPtr<IEnumOLEVERB> verbs;
    ASSERT_EQ(ole->EnumVerbs(verbs.put()), S_OK);
    OLEVERB verb{};
    int count = 0;
    // One verb is asked for at a time, which is what allows the null in place of the fetched
    // count.
    while (verbs->Next(1, &verb, nullptr) == S_OK) {
        ++count;
        // The enumerator allocates the name for the caller, who has to free it. The call below
        // needs only the verb's number.
        CoTaskMemFree(verb.lpszVerbName);
        EXPECT_EQ(ole->DoVerb(verb.lVerb, nullptr, nullptr, 0, host_, nullptr), S_OK) << verb.lVerb;
    }
    // Without this check an enumerator that returned nothing would pass, since the loop body would
    // never run.
    EXPECT_EQ(count, 5);
}

TEST_F(EditorTest, ADamagedStreamChangesNothing)
{
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(editor_.As(&persist), S_OK);
    ComPtr<IStream> stream = MemoryStream();
    ASSERT_EQ(persist->Save(stream.Get(), FALSE), S_OK);
    const ULONGLONG size = StreamSize(stream.Get());
    ComPtr<IQdEdit> other = Make<IQdEdit>(CLSID_QdEdit);
    ComPtr<IPersistStreamInit> otherPersist;
    ASSERT_EQ(other.As(&otherPersist), S_OK);
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    // 9 marks the second control. The stream comes from an editor whose tab size was not changed,
    // so a load that took effect even partly could show up as a different value.
    V_I4(&value) = 9;
    ASSERT_EQ(PutPropertyByDispatch(other.Get(), L"TabSize", value), S_OK);
    // Every cut of the stream is refused and leaves the control as it was.
    for (ULONGLONG cut = 0; cut < size; cut += 7) {
        // The source stream is read again on every pass, so it goes back to the start each time.
        Rewind(stream.Get());
        std::vector<char> bytes(static_cast<size_t>(cut));
        ULONG read = 0;
        stream->Read(bytes.data(), static_cast<ULONG>(cut), &read);
        ComPtr<IStream> truncated = MemoryStream();
        truncated->Write(bytes.data(), read, nullptr);
        Rewind(truncated.Get());
        // Steps of 7 do not line up with the 2 and 4 byte fields, so many cuts fall inside a
        // value. Cuts up to 98 land in the 104 fixed bytes, 105 in the password character and 112
        // in the first object's class.
        EXPECT_NE(otherPersist->Load(truncated.Get()), S_OK) << "cut at " << cut;
        EXPECT_EQ(Read(other.Get(), L"TabSize"), 9) << "cut at " << cut;
    }
}

TEST_F(EditorTest, SettersFollowTheEditRequestProtocol)
{
    // A listener that records the ids it is told about and answers edit requests with a value the
    // test can switch. S_FALSE from OnRequestEdit refuses the change.
    class Sink final : public CComObject<IPropertyNotifySink> {
    public:
        std::vector<DISPID> changed;
        HRESULT answer = S_OK;
        STDMETHODIMP OnChanged(DISPID id) noexcept override
        {
            changed.push_back(id);
            return S_OK;
        }
        STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return answer; }
    };
    ComPtr<Sink> sink;
    sink.Attach(new Sink());
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(editor_.As(&container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put()), S_OK);
    DWORD cookie = 0;
    // The cast picks the interface to hand over. The connection point keeps a reference to the
    // sink until Unadvise is called with this cookie.
    ASSERT_EQ(point->Advise(static_cast<IPropertyNotifySink*>(sink.Get()), &cookie), S_OK);
    EXPECT_EQ(editor_->put_TabSize(3), S_OK); // unchanged: nothing told
    EXPECT_EQ(editor_->put_TabSize(5), S_OK);
    sink->answer = S_FALSE;
    // The refusal is passed back as S_FALSE, which is a success code, so the tab size is read
    // again to show that it is still 5.
    EXPECT_EQ(editor_->put_TabSize(6), S_FALSE);
    LONG tab = 0;
    editor_->get_TabSize(&tab);
    EXPECT_EQ(tab, 5);
    // Three puts leave one entry: 3 was already the value, 5 was accepted and 6 was refused. The 7
    // is therefore the id reported for the tab size.
    EXPECT_EQ(sink->changed, (std::vector<DISPID>{7}));
    BSTR two = SysAllocString(L"ab");
    // The sink still refuses at this point, yet the result is E_INVALIDARG and not S_FALSE: a bad
    // argument is reported as such even when edits are being turned down.
    EXPECT_EQ(editor_->put_PasswordChar(two), E_INVALIDARG);
    SysFreeString(two);
    point->Unadvise(cookie);
}

// ---- Files

std::wstring TempPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // GetTempPathW ends the folder with a backslash, so the name can be appended directly.
    return std::wstring(folder) + name;
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS empties an existing file, so a shorter case does not keep the tail of a longer
    // one before it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT_NE returns from the function on failure, which is why this helper has to return void.
    // The calling test carries on after it.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A marker text instead of an empty string, so that a file that was never written does not
    // pass for the empty case.
    if (file == INVALID_HANDLE_VALUE)
        return "(missing)";
    char buffer[4096];
    DWORD read = 0;
    // ReadFile succeeds with 0 bytes at the end of the file, so both conditions are needed: one
    // for errors and one for the normal end.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

TEST_F(EditorTest, FilesLoadAndSaveUnchanged)
{
    // The expected line count is the number of line breaks plus one. "one\r\ntwo\r\n" has two
    // breaks and so three lines, the last of them empty; an empty file still has one line.
    struct Case {
        const char* what;
        std::string bytes;
        long lines;
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", 3},
        {"LF", "one\ntwo\n", 3},
        {"no final newline", "one\r\ntwo", 2},
        {"mixed", "a\r\nb\nc\r\n\r\nd", 5},
        {"non-ASCII", "caf\xe9 \xfc\xdf\r\n\xa9 2026", 2},
        {"empty", "", 1},
    };
    const std::wstring in = TempPath(L"kinovane-editor-in.txt");
    const std::wstring out = TempPath(L"kinovane-editor-out.txt");
    for (const Case& c : cases) {
        WriteBytes(in, c.bytes);
        BSTR inName = SysAllocString(in.c_str());
        BSTR outName = SysAllocString(out.c_str());
        EXPECT_EQ(editor_->LoadFile(inName), S_OK) << c.what;
        LONG lines = 0;
        editor_->GetLineCount(&lines);
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(editor_->SaveFile(outName), S_OK) << c.what;
        // Compared as raw bytes, so a changed line ending, an added final newline or a converted
        // character would fail here.
        EXPECT_EQ(ReadBytes(out), c.bytes) << c.what;
        SysFreeString(inName);
        SysFreeString(outName);
    }
    DeleteFileW(in.c_str());
    DeleteFileW(out.c_str());
}

TEST_F(EditorTest, FileErrorsKeepTextAndFiles)
{
    SetText("kept");
    BSTR missing = SysAllocString(TempPath(L"kinovane-no-such-file.txt").c_str());
    // A path that does not exist gives the same result as a null name, and the text is checked
    // after all three refusals.
    EXPECT_EQ(editor_->LoadFile(missing), E_INVALIDARG);
    EXPECT_EQ(editor_->LoadFile(nullptr), E_INVALIDARG);
    EXPECT_EQ(editor_->SaveFile(nullptr), E_INVALIDARG);
    EXPECT_EQ(Text(), "kept");
    SysFreeString(missing);

    // A save that cannot replace the file leaves the old file as it was.
    const std::wstring path = TempPath(L"kinovane-editor-locked.txt");
    WriteBytes(path, "old contents");
    // Share mode 0 keeps any other open of this file from succeeding while the handle exists,
    // which is what makes the save fail.
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    BSTR name = SysAllocString(path.c_str());
    EXPECT_NE(editor_->SaveFile(name), S_OK);
    // The handle has to be closed before the check: it would block the reading too, and ReadBytes
    // would return "(missing)".
    CloseHandle(lock);
    EXPECT_EQ(ReadBytes(path), "old contents");
    PutBool(L"ReadOnly", true);
    // The file exists and is no longer locked, so the refusal comes from the ReadOnly property.
    // S_FALSE sets it apart from the E_INVALIDARG of a bad name.
    EXPECT_EQ(editor_->LoadFile(name), S_FALSE);
    SysFreeString(name);
    DeleteFileW(path.c_str());
}

} // namespace
} // namespace kinovane::testing
