// The editor's persistence: its properties in a fixed order, the password
// character as a counted string, and the font and pictures as objects. The
// text is not part of the stream.
#include "Editor.h"

#include "ItemCollection.h"
#include "ByteCursor.h"
#include "StreamHelpers.h"
#include "StreamRead.h"
#include "../UndoManager.h"
#include "ContentsStream.h"
#include "com/BestEffort.h"
#include "com/ComAggregatable.h"

namespace kinovane {

namespace {

// Written as the first long of the stream. Load steps over it as fours1[0].
constexpr ULONG kEditorStreamVersion = 100;
// A password character longer than this is not a password character.
constexpr ULONG kLongestPasswordBytes = 64;

// Writes the raw bytes of the value, so the type T decides how many bytes go into the stream.
// Changing the type of a field passed here changes the format.
template <class T>
HRESULT Write(IStream* stream, T value) noexcept
{
    return WriteExact(stream, &value, sizeof value);
}

// The fixed part of the stream: fourteen longs, thirteen shorts, four longs,
// the selection bar's image modifier again and the password character's size.
constexpr std::size_t kFixedBytes = 14 * 4 + 13 * 2 + 4 * 4 + 2 + 4;

// The object form of a VARIANT: its type, then the object's class and data
// (the null class for no object).
HRESULT WriteObject(IStream* stream, IUnknown* object) noexcept
{
    // VARTYPE is named explicitly because VT_DISPATCH is an enumerator: a deduced type would write
    // the enum's size instead of the two bytes that ReadObject reads.
    if (HRESULT hr = Write<VARTYPE>(stream, VT_DISPATCH); FAILED(hr))
        return hr;
    ComPtr<IPersistStream> persist;
    // An object that cannot persist itself is written like a missing one: 2 bytes of type and 16
    // of null class, 18 in all. The save still succeeds, and the object is absent after loading.
    if (!object || FAILED(object->QueryInterface(IID_IPersistStream, persist.put_void())))
        return WriteExact(stream, &CLSID_NULL, sizeof(CLSID));
    // OleSaveToStream writes the object's class id before its data, which gives the same type,
    // class, data order as the null case.
    return OleSaveToStream(persist.Get(), stream);
}

// Only the system's font and picture classes are read back: a stream never
// chooses which class is made.
HRESULT ReadObject(IStream* stream, REFIID iid, ComPtr<IUnknown>& object) noexcept
{
    object = nullptr;
    VARTYPE type = VT_EMPTY;
    if (ReadError error = ReadStreamValue(stream, type, "the editor's object type"); error.Failed())
        return ReadErrorResult(error);
    // These two types stand alone, with no class id after them, so nothing more may be read for
    // this object.
    if (type == VT_EMPTY || type == VT_NULL)
        return S_OK;
    if (type != VT_DISPATCH && type != VT_UNKNOWN)
        return ReadErrorResult({ReadFault::Corrupt, "the editor's object type"});
    CLSID clsid = CLSID_NULL;
    if (ReadError error = ReadStreamValue(stream, clsid, "the editor's object class"); error.Failed())
        return ReadErrorResult(error);
    // The counterpart of the null class in WriteObject: success with `object` left null. The
    // caller decides what an absent object means.
    if (clsid == CLSID_NULL)
        return S_OK;
    ComPtr<IUnknown> made;
    if (clsid == CLSID_StdFont) {
        // Placeholder values for creating a font that Load then overwrites from the stream. The
        // size is a CY, counted in ten-thousandths, so 100000 is 10 points.
        FONTDESC description = {sizeof(FONTDESC),
                                const_cast<LPOLESTR>(L"MS Sans Serif"),
                                {100000, 0},
                                400,
                                DEFAULT_CHARSET,
                                FALSE,
                                FALSE,
                                FALSE};
        if (HRESULT hr = OleCreateFontIndirect(&description, IID_IUnknown, made.put_void()); FAILED(hr))
            return hr;
    } else if (clsid == CLSID_StdPicture) {
        // Creates an empty picture for Load to fill. The cast is needed because
        // PICTYPE_UNINITIALIZED is negative and the braces do not allow narrowing to UINT.
        PICTDESC description = {sizeof(PICTDESC), static_cast<UINT>(PICTYPE_UNINITIALIZED)};
        if (HRESULT hr = OleCreatePictureIndirect(&description, IID_IUnknown, TRUE, made.put_void()); FAILED(hr))
            return hr;
    } else {
        // An unknown class ends the whole load. Object data carries no length here, so there is no
        // way to skip it and find the next object.
        return ReadErrorResult({ReadFault::Unsupported, "the editor's object class"});
    }
    ComPtr<IPersistStream> persist;
    if (HRESULT hr = made->QueryInterface(IID_IPersistStream, persist.put_void()); FAILED(hr))
        return hr;
    if (HRESULT hr = persist->Load(stream); FAILED(hr))
        return hr;
    // The requested interface is asked for last, so `object` stays null on the failures above. It
    // also checks the slot: a picture stored where the font belongs has no IFontDisp and fails the
    // load.
    return made->QueryInterface(iid, object.put_void());
}

} // namespace

STDMETHODIMP CEditor::GetClassID(CLSID* clsid) noexcept
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_QdEdit;
    return S_OK;
}

STDMETHODIMP CEditor::IsDirty() noexcept
{
    // Both answers are success codes, so a caller has to compare with S_OK; SUCCEEDED would be
    // true for a clean editor too.
    return dirty_ ? S_OK : S_FALSE;
}

STDMETHODIMP CEditor::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    if (!size)
        return E_POINTER;
    // The size is zeroed even though the call fails, so a caller that ignores the result does not
    // read an uninitialised value.
    size->QuadPart = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CEditor::Save(IStream* stream, BOOL clearDirty) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!stream)
            return E_POINTER;
        // The order of this array is the stream format. Load picks the values by index, so an
        // entry added, moved or removed here needs the same change there and in kFixedBytes.
        const LONG fours1[] = {static_cast<LONG>(kEditorStreamVersion),
                               static_cast<LONG>(backColor_),
                               static_cast<LONG>(textColor_),
                               static_cast<LONG>(selectionBarColor_),
                               leftMargin_,
                               topMargin_,
                               rightMargin_,
                               bottomMargin_,
                               static_cast<LONG>(flags_),
                               tabSize_,
                               caretSize_,
                               selectionBarWidth_,
                               maxTextLen_,
                               maxLineLen_};
        if (HRESULT hr = WriteExact(stream, fours1, sizeof fours1); FAILED(hr))
            return hr;
        const short twos[] = {appearance_,
                              horzAlignment_,
                              vertAlignment_,
                              scrollBars_,
                              textCase_,
                              imageAlignment_,
                              imageModifier_,
                              mousePointer_[0],
                              mousePointer_[1],
                              mousePointer_[2],
                              selectionBarAppearance_,
                              selectionBarImageAlignment_,
                              selectionBarImageModifier_};
        if (HRESULT hr = WriteExact(stream, twos, sizeof twos); FAILED(hr))
            return hr;
        // The last long is a plain 0. Load reads it to keep its place and assigns it to no field.
        const LONG fours2[] = {static_cast<LONG>(borderColor_), static_cast<LONG>(selectionBarBorderColor_),
                               indentSize_, 0};
        if (HRESULT hr = WriteExact(stream, fours2, sizeof fours2); FAILED(hr))
            return hr;
        // The second copy of this value, after the one that ends `twos`. Load sets the field from
        // this one.
        if (HRESULT hr = Write(stream, selectionBarImageModifier_); FAILED(hr))
            return hr;
        const BSTR mark = passwordChar_.Get();
        // The count is in bytes and includes the terminating NUL: "#" gives (1 + 1) * 2 = 4.
        // Without a string the count is 0 and no characters follow.
        const ULONG bytes = mark ? (SysStringLen(mark) + 1) * sizeof(wchar_t) : 0;
        if (HRESULT hr = Write(stream, bytes); FAILED(hr))
            return hr;
        if (bytes)
            if (HRESULT hr = WriteExact(stream, mark, bytes); FAILED(hr))
                return hr;
        // Load relies on these positions: 0 is the font, 1 the image, 2 the selection bar's image
        // and 3 to 5 the mouse images.
        IUnknown* objects[] = {font_.Get(),          image_.Get(),         selectionBarImage_.Get(),
                               mouseImage_[0].Get(), mouseImage_[1].Get(), mouseImage_[2].Get()};
        for (IUnknown* object : objects)
            if (HRESULT hr = WriteObject(stream, object); FAILED(hr))
                return hr;
        // Reached only when everything was written, so a failed save leaves the editor dirty.
        // Passing FALSE writes the stream without touching the flag.
        if (clearDirty)
            dirty_ = false;
        return S_OK;
    });
}

// Works in two halves. The first reads and checks the stream into locals and may return an error
// at any point; the second copies the locals into the fields and has no error return of its own.
// New checks that can fail belong in the first half.
STDMETHODIMP CEditor::Load(IStream* stream) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!stream)
            return E_POINTER;
        // Everything is read first: a damaged stream changes nothing.
        std::uint8_t fixed[kFixedBytes];
        // The fixed part is read in one piece of 56 + 26 + 16 + 2 + 4 = 104 bytes, so a shorter
        // stream fails here before any value is taken apart.
        if (ReadError error = ReadStreamBytes(stream, fixed, sizeof fixed, "the editor's properties"); error.Failed())
            return ReadErrorResult(error);
        CByteCursor cursor(fixed, sizeof fixed);
        LONG fours1[14];
        for (LONG& value : fours1)
            value = cursor.I32();
        short twos[13];
        for (short& value : twos)
            value = cursor.I16();
        LONG fours2[4];
        for (LONG& value : fours2)
            value = cursor.I32();
        const short modifierAgain = cursor.I16();
        const ULONG bytes = cursor.U32();
        // Checked before the size is used to allocate. 64 bytes are 32 characters including the
        // NUL, and an odd count would not be whole characters.
        if (!cursor.Check(bytes <= kLongestPasswordBytes && bytes % sizeof(wchar_t) == 0, ReadFault::Corrupt,
                          "the editor's password character size"))
            return ReadErrorResult(cursor.Error());
        std::wstring mark(bytes / sizeof(wchar_t), L'\0');
        if (ReadError error = ReadStreamBytes(stream, mark.data(), bytes, "the editor's password character");
            error.Failed())
            return ReadErrorResult(error);
        ComPtr<IUnknown> objects[6];
        for (int i = 0; i < 6; ++i)
            if (HRESULT hr = ReadObject(stream, i == 0 ? IID_IFontDisp : IID_IPictureDisp, objects[i]); FAILED(hr))
                return hr;

        // Only cursors flagged as custom are destroyed; the others are just dropped. Each slot is
        // emptied, so no stale handle is left by the time RebuildCursors runs.
        for (int i = 0; i < 3; ++i) {
            if (customCursor_[i] && cursors_[i])
                DestroyCursor(cursors_[i]);
            cursors_[i] = nullptr;
            customCursor_[i] = false;
        }
        CloseTypingGroup();

        backColor_ = fours1[1];
        textColor_ = fours1[2];
        selectionBarColor_ = fours1[3];
        leftMargin_ = fours1[4];
        topMargin_ = fours1[5];
        rightMargin_ = fours1[6];
        bottomMargin_ = fours1[7];
        flags_ = static_cast<DWORD>(fours1[8]);
        tabSize_ = fours1[9];
        caretSize_ = fours1[10];
        selectionBarWidth_ = fours1[11];
        maxTextLen_ = fours1[12];
        maxLineLen_ = fours1[13];
        appearance_ = twos[0];
        horzAlignment_ = twos[1];
        vertAlignment_ = twos[2];
        scrollBars_ = twos[3];
        textCase_ = twos[4];
        imageAlignment_ = twos[5];
        imageModifier_ = twos[6];
        mousePointer_[0] = twos[7];
        mousePointer_[1] = twos[8];
        mousePointer_[2] = twos[9];
        selectionBarAppearance_ = twos[10];
        selectionBarImageAlignment_ = twos[11];
        // Taken from the repeated value; the earlier copy in twos[12] is read but not used.
        selectionBarImageModifier_ = modifierAgain;
        borderColor_ = fours2[0];
        selectionBarBorderColor_ = fours2[1];
        indentSize_ = fours2[2];
        // A stream without a password character keeps the usual one.
        if (!mark.empty() && mark.back() == L'\0')
            mark.pop_back();
        // The NUL that Save counted has been removed by now, since a BSTR adds its own. Four bytes
        // holding "#" and NUL become "#", while a count of 0, or a lone NUL, becomes "*".
        BSTR text =
            SysAllocStringLen(mark.empty() ? L"*" : mark.data(), mark.empty() ? 1 : static_cast<UINT>(mark.size()));
        passwordChar_.Set(text);
        SysFreeString(text);
        NewUndoManagers();

        // A stream without a font keeps the current one. Pictures differ: an absent picture clears
        // its field.
        if (objects[0]) {
            UnsubscribeFont(); // subscribed again below, to the font that was read
            BestEffort(objects[0]->QueryInterface(IID_IFontDisp, font_.put_void()));
            SubscribeFont();
        }
        // The field is cleared first, so an image from before the load does not survive a stream
        // that has none in that slot.
        auto picture = [&](ComPtr<IUnknown>& object, ComPtr<IPictureDisp>& field) {
            field = nullptr;
            if (object)
                BestEffort(object->QueryInterface(IID_IPictureDisp, field.put_void()));
        };
        picture(objects[1], image_);
        picture(objects[2], selectionBarImage_);
        for (int i = 0; i < 3; ++i)
            picture(objects[3 + i], mouseImage_[i]);

        // The derived state is rebuilt after the last field is set, so these calls see the new
        // font, colours, margins and pictures together instead of a mix of old and new.
        ReadTextMetrics();
        RebuildCursors();
        RebuildBrushes();
        Relayout();
        // Cleared last, after the calls above, because the properties now match what was read.
        dirty_ = false;
        return S_OK;
    });
}

STDMETHODIMP CEditor::Load(IStorage* storage) noexcept
{
    // The storage form passes the editor itself along, so both forms share the stream format
    // written and read above.
    return LoadFromContents(storage, this);
}

STDMETHODIMP CEditor::Save(IStorage* storage, BOOL) noexcept
{
    // The BOOL of IPersistStorage::Save tells whether the storage is the one loaded from and says
    // nothing about the dirty flag. It is ignored, and TRUE is passed on whatever the caller gave.
    return SaveToContents(storage, this, TRUE);
}

} // namespace kinovane
