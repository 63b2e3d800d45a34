/*
 * Writes and reads the part of the browser's state that comes before the edit manager's stream.
 * One field list, VisitFields, serves both directions: it hands each setting in turn to a writer
 * or a reader, so the two orders cannot drift apart. The fonts follow as value records. Reading
 * fills a local state, checks the ranges and hands the result over only at the end. Both
 * directions leave the stream just behind the last font, where the edit manager's part begins.
 */
#include "BrowserSettings.h"

#include "OleValues.h"
#include "Records.h"
#include "StreamRead.h"
#include "StreamWrite.h"
#include "com/BestEffort.h"

namespace kinovane::properties {

namespace {

HRESULT WriteFont(IStream* stream, IFontDisp* font) noexcept
{
    // The variant only borrows the font: no reference is added, so it must not be cleared here. A
    // null font is still written as VT_DISPATCH, which on reading counts as a font given as null,
    // not as a missing one.
    VARIANT value;
    V_VT(&value) = VT_DISPATCH;
    V_DISPATCH(&value) = font;
    return WriteValueRecord(&value, stream);
}

// Reads the fixed fields in stream order; `field` stops at the first failure.
class CFieldReader {
public:
    explicit CFieldReader(IStream* stream) noexcept : stream_(stream) {}
    template <typename T>
    void operator()(T& field) noexcept
    {
        // After a failure the remaining fields keep their defaults and the first error is kept.
        // The field's type sets the bytes taken: 2 for a SHORT, 4 for a LONG.
        if (SUCCEEDED(result_))
            result_ = ReadExact(stream_, &field, sizeof(field));
    }
    HRESULT Result() const noexcept { return result_; }

private:
    IStream* stream_;
    HRESULT result_ = S_OK;
};

class CFieldWriter {
public:
    explicit CFieldWriter(IStream* stream) noexcept : stream_(stream) {}
    template <typename T>
    void operator()(const T& field) noexcept
    {
        if (SUCCEEDED(result_))
            result_ = WriteValue(stream_, field);
    }
    HRESULT Result() const noexcept { return result_; }

private:
    IStream* stream_;
    HRESULT result_ = S_OK;
};

// The fixed fields after the version, in the order of the saved state.
template <class Settings, class Visit>
void VisitFields(Settings& settings, Visit& visit)
{
    // These fields take 82 bytes; with the 4 of the version the fonts start at byte 86. Moving or
    // retyping one makes states saved earlier unreadable.
    visit(settings.itemHeight);
    visit(settings.labelWidth);
    visit(settings.descriptionHeight);
    visit(settings.sortProperties);
    visit(settings.sortCategories);
    visit(settings.categorize);
    visit(settings.frameColor);
    for (auto& color : settings.colors)
        visit(color);
    visit(settings.readOnlyColor);
    visit(settings.backColor);
    visit(settings.showVariantButton);
    visit(settings.appearance);
}

} // namespace

HRESULT WriteBrowserState(IStream* stream, const BrowserSettings& settings, const BrowserFonts& fonts) noexcept
{
    if (!stream)
        return E_POINTER;
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    CFieldWriter writer(stream);
    VisitFields(settings, writer);
    if (FAILED(writer.Result()))
        return writer.Result();
    // An error here leaves the version, the fields and any earlier fonts already in the stream.
    for (const ComPtr<IFontDisp>& font : fonts.fonts)
        if (HRESULT hr = WriteFont(stream, font.Get()); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT ReadBrowserState(IStream* stream, LoadedBrowserState& loaded) noexcept
{
    if (!stream)
        return E_POINTER;
    // The version is read and not examined: every version loads alike.
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    LoadedBrowserState read;
    CFieldReader reader(stream);
    VisitFields(read.settings, reader);
    if (FAILED(reader.Result()))
        return reader.Result();
    const BrowserSettings& got = read.settings;
    if (got.itemHeight < kMinItemHeight || got.itemHeight > kMaxItemHeight || !IsLabelWidth(got.labelWidth) ||
        !IsSortMode(got.sortProperties) || !IsSortMode(got.sortCategories) ||
        !IsVariantButtonMode(got.showVariantButton))
        return E_FAIL;
    for (int i = 0; i < kFontCount; ++i) {
        CVariant value;
        if (HRESULT hr = ReadValueRecord(value.put(), stream); FAILED(hr))
            return hr;
        // Any other record type, such as VT_EMPTY, leaves fontGiven false, so the caller can tell
        // it from a null font.
        if (V_VT(&value.Get()) != VT_DISPATCH)
            continue;
        read.fontGiven[i] = true;
        // An object that is no font leaves a null font, as one that could
        // not be loaded does.
        if (IDispatch* object = V_DISPATCH(&value.Get()))
            BestEffort(object->QueryInterface(__uuidof(IFontDisp), read.fonts.fonts[i].put_void()));
    }
    loaded = std::move(read);
    return S_OK;
}

} // namespace kinovane::properties
