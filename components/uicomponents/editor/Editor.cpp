// QdEdit: construction, properties and the methods that read the text.
#include "Editor.h"

#include "EditView.h"

#include "ItemCollection.h"
#include "TextSelection.h"
#include "../UndoManager.h"
#include "ControlFont.h"
#include "PropertyChoices.h"
#include "com/ComAggregatable.h"

#include <algorithm>

namespace kinovane {

using editor::TextPos;

namespace {

// Follows the font's property changes for its editor.
class CFontSink final : public CComObject<IPropertyNotifySink> {
public:
    // The editor is held as a bare pointer without a reference, so it must call Detach before it
    // goes away. The callback is a plain function pointer, which is why the editor is passed as
    // its argument.
    explicit CFontSink(CEditor* editor, void (*changed)(CEditor*)) noexcept : editor_(editor), changed_(changed) {}
    // The font may still hold the sink after this; a late notification then finds a null editor
    // and does nothing.
    void Detach() noexcept { editor_ = nullptr; }
    STDMETHODIMP OnChanged(DISPID) noexcept override
    {
        if (editor_)
            changed_(editor_);
        return S_OK;
    }
    // Consents to every change of the font; the editor reacts afterwards, in OnChanged.
    STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_OK; }

private:
    CEditor* editor_;
    void (*changed_)(CEditor*);
};

// Halves each channel with integer division, giving a darker shade of the system's button colour:
// a face of (240, 240, 240) becomes (120, 120, 120).
OLE_COLOR HalfButtonFace() noexcept
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    return RGB(GetRValue(face) / 2, GetGValue(face) / 2, GetBValue(face) / 2);
}

} // namespace

// Sets defaults and connection points. The steps whose failure must reach the creator wait for
// FinalConstruct, since a constructor has no HRESULT to return.
CEditor::CEditor() : colouring_(lines_)
{
    // Must precede RebuildBrushes, which has to run again whenever this colour changes.
    selectionBarColor_ = HalfButtonFace();
    passwordChar_.Assign(L"*");
    identifierChars_.Assign(L"_#");
    events_ = points_.Add(this, __uuidof(IQdEditEvents));
    propertyNotify_ = points_.Add(this, IID_IPropertyNotifySink);
    RebuildBrushes();
    RebuildCursors();
}

// Tears down in dependency order and tolerates an object whose FinalConstruct stopped half way, so
// each handle and pointer is tested before use.
CEditor::~CEditor()
{
    // The window goes first, while the collections, the font and the drawing objects that its last
    // messages may need still exist.
    if (window_)
        DestroyWindow(window_);
    for (int kind = 0; kind < kCollectionKinds; ++kind)
        SetCollection(static_cast<CollectionKind>(kind), nullptr);
    UnsubscribeFont();
    // Outside callers can hold the selection object longer than the editor lives, so its way back
    // to the editor is cut here.
    if (selection_)
        selection_->SetEditor(nullptr);
    for (HBRUSH brush : brushes_)
        if (brush)
            DeleteObject(brush);
    // Just the cursors marked as custom are destroyed; the others do not belong to this editor.
    for (int i = 0; i < 3; ++i)
        if (customCursor_[i] && cursors_[i])
            DestroyCursor(cursors_[i]);
    if (backBuffer_)
        DeleteObject(backBuffer_);
    if (greyCaret_)
        DeleteObject(greyCaret_);
    // Reset before the DC is deleted, so that the font selection ends while its DC still exists.
    measureFontSelected_.reset();
    if (measureDc_)
        DeleteDC(measureDc_);
}

// Does the part of the construction that can fail and stops at the first error; CreateEditor then
// drops the object. The body runs inside ComBoundary because make_unique can throw, and an
// exception leaving a noexcept method would end the process.
HRESULT CEditor::FinalConstruct() noexcept
{
    return ComBoundary([&]() -> HRESULT {
        // The size is a CY value counted in ten-thousandths, so 100000 means 10 points; 400 is the
        // normal weight.
        FONTDESC description = {sizeof(FONTDESC),
                                const_cast<LPOLESTR>(L"MS Sans Serif"),
                                {100000, 0},
                                400,
                                DEFAULT_CHARSET,
                                FALSE,
                                FALSE,
                                FALSE};
        if (HRESULT hr = OleCreateFontIndirect(&description, IID_IFontDisp, font_.put_void()); FAILED(hr))
            return hr;
        // The font must exist by now: both the subscription and the metrics work on font_.
        SubscribeFont();
        ReadTextMetrics();
        // The element tree of the window, its screen drawing scroll bars in
        // the visual styles when they are active.
        ui_ = std::make_unique<editor::EditorSurface>(*this);

        ComPtr<IQdTextSelection> selection;
        if (HRESULT hr = CreateAggregatable<CTextSelection>(nullptr, __uuidof(IQdTextSelection), selection.put_void());
            FAILED(hr))
            return hr;
        // The cast down is valid because the interface was just obtained from a CTextSelection
        // made here. The concrete type is kept so that SetEditor can be called on it.
        selection_ = ComPtr<CTextSelection>(static_cast<CTextSelection*>(selection.Get()));
        // Links the selection back to this editor; the destructor undoes the link.
        selection_->SetEditor(this);

        // The four collections are made the same way, and each is installed under its kind before
        // the variable is used for the next one.
        ComPtr<IDispatch> made;
        if (HRESULT hr = CreateAggregatable<CTextBlockCollection>(nullptr, IID_IDispatch, made.put_void()); FAILED(hr))
            return hr;
        SetCollection(kTextBlocks, made.Get());
        if (HRESULT hr = CreateAggregatable<CColoredTextCollection>(nullptr, IID_IDispatch, made.put_void());
            FAILED(hr))
            return hr;
        SetCollection(kColoredTexts, made.Get());
        if (HRESULT hr = CreateAggregatable<CLineMarkerCollection>(nullptr, IID_IDispatch, made.put_void()); FAILED(hr))
            return hr;
        SetCollection(kLineMarkers, made.Get());
        if (HRESULT hr = CreateAggregatable<CEventStringCollection>(nullptr, IID_IDispatch, made.put_void());
            FAILED(hr))
            return hr;
        SetCollection(kEventStrings, made.Get());

        return NewUndoManagers();
    });
}

// ---- Host notifications

void CEditor::FireSelChange(LONG flags) noexcept
{
    Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->SelChange(self, flags); });
}

void CEditor::FireChange() noexcept
{
    Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->Change(self); });
}

void CEditor::FireTextChange(bool inserted, const std::string& text, TextPos start, TextPos end) noexcept
{
    // Skips the string conversion when nobody listens, as this runs for text changes.
    if (!events_ || !events_->HasSinks())
        return;
    // One string serves all the sinks and is freed once they have been called; a sink that wants
    // to keep the text has to copy it.
    BSTR wide = AnsiToBstr(text);
    Fire([&](IQdEditEvents* sink, IQdEdit* self) {
        if (inserted)
            sink->TextInserted(self, wide, start.line, start.column, end.line, end.column);
        else
            sink->TextDeleted(self, wide, start.line, start.column, end.line, end.column);
    });
    SysFreeString(wide);
}

STDMETHODIMP CEditor::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    return points_.Enum(points);
}
STDMETHODIMP CEditor::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept
{
    return points_.Find(iid, point);
}

// ---- The setter protocol

void CEditor::SetDirtyAndNotify(DISPID id) noexcept
{
    // Tells the sinks and repaints. It does not touch dirty_ itself, so a setter whose change
    // should be saved must set that flag before calling this.
    NotifyChanged(propertyNotify_, id);
    Redraw();
}

// The put protocol for plain values. An equal value returns S_OK without any event, and a refusal
// by a sink returns S_FALSE with the field unchanged. Otherwise the value is stored, the optional
// hook brings dependent state up to date, and the sinks are told last, so they see the finished
// state.
template <class T>
HRESULT CEditor::PutProperty(DISPID id, T& field, T value, void (CEditor::*after)()) noexcept
{
    if (field == value)
        return S_OK;
    if (!RequestEdit(propertyNotify_, id))
        return S_FALSE;
    dirty_ = true;
    field = value;
    if (after)
        (this->*after)();
    SetDirtyAndNotify(id);
    return S_OK;
}

// The same protocol as PutProperty for one bit of flags_. It needs its own version because a bit
// cannot be passed by reference.
HRESULT CEditor::PutFlag(DISPID id, DWORD flag, VARIANT_BOOL value, void (CEditor::*after)()) noexcept
{
    // Any nonzero value counts as on, so 1 and VARIANT_TRUE (-1) are equal here, and changing one
    // into the other raises no event.
    const bool on = (static_cast<USHORT>(value)) != 0;
    if (on == Flag(flag))
        return S_OK;
    if (!RequestEdit(propertyNotify_, id))
        return S_FALSE;
    dirty_ = true;
    // Changes just the given bit; the other options share the same word and must survive.
    flags_ = on ? (flags_ | flag) : (flags_ & ~flag);
    if (after)
        (this->*after)();
    SetDirtyAndNotify(id);
    return S_OK;
}

// Answers with the two standard values whatever the caller once stored: after a put of 1 the get
// gives VARIANT_TRUE.
HRESULT CEditor::GetFlag(DWORD flag, VARIANT_BOOL* out) const noexcept
{
    if (!out)
        return E_POINTER;
    *out = Flag(flag) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Serves background images and mouse images. With `cursor` set, the sinks are not asked for
// consent and dirty_ stays as it is, but the cursors are rebuilt. Both kinds end with a
// notification and a repaint.
HRESULT CEditor::PutPicture(DISPID id, ComPtr<IPictureDisp>& field, IPictureDisp* value, bool cursor) noexcept
{
    if (SameComObject(field.Get(), value))
        return S_OK;
    if (!cursor && !RequestEdit(propertyNotify_, id))
        return S_FALSE;
    if (!cursor)
        dirty_ = true;
    field = ComPtr<IPictureDisp>(value);
    // Rebuilt after the field is replaced, so the new picture is the one used.
    if (cursor)
        RebuildCursors();
    SetDirtyAndNotify(id);
    return S_OK;
}

// Shorter than PutProperty: no consent is asked, dirty_ stays as it is and nothing is repainted,
// because a pointer shape is not part of the drawn content. The cursors are rebuilt before the
// sinks hear of the change.
HRESULT CEditor::PutPointer(DISPID id, short& field, short value) noexcept
{
    if (field == value)
        return S_OK;
    field = value;
    RebuildCursors();
    NotifyChanged(propertyNotify_, id);
    return S_OK;
}

namespace {

template <class T>
HRESULT Get(const T& field, T* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = field;
    return S_OK;
}

HRESULT GetPicture(const ComPtr<IPictureDisp>& field, IPictureDisp** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = field.CopyOut();
    return S_OK;
}

} // namespace

// Generates the getter and setter of a property held in its own field. `after` is the hook that
// PutProperty runs between storing and notifying, or nullptr. KV_VALUE(TabSize, 7, ...) yields
// get_TabSize and put_TabSize, which report changes under ID 7.
#define KV_VALUE(Name, id, field, Type, after)                                                                         \
    STDMETHODIMP CEditor::get_##Name(Type* out) noexcept                                                               \
    {                                                                                                                  \
        return Get(field, out);                                                                                        \
    }                                                                                                                  \
    STDMETHODIMP CEditor::put_##Name(Type value) noexcept                                                              \
    {                                                                                                                  \
        return PutProperty<Type>(id, field, value, after);                                                             \
    }
// The counterpart for options kept as bits of flags_; `flag` is the mask of the bit.
#define KV_FLAG(Name, id, flag, after)                                                                                 \
    STDMETHODIMP CEditor::get_##Name(VARIANT_BOOL* out) noexcept                                                       \
    {                                                                                                                  \
        return GetFlag(flag, out);                                                                                     \
    }                                                                                                                  \
    STDMETHODIMP CEditor::put_##Name(VARIANT_BOOL value) noexcept                                                      \
    {                                                                                                                  \
        return PutFlag(id, flag, value, after);                                                                        \
    }

// The second argument is the dispatch ID that the sinks receive; PredefinedFor and
// MapPropertyToCategory switch on the same numbers, so an ID changed here must change there too.
// The hook names what depends on the value: brushes for colours that fill areas, scroll bars for
// margins, the layout for borders and bars. A nullptr hook still gets a repaint. The setters check
// no ranges.
KV_VALUE(MaxTextLen, 2, maxTextLen_, LONG, nullptr)
KV_VALUE(BackColor, 3, backColor_, OLE_COLOR, &CEditor::RebuildBrushes)
KV_VALUE(TextColor, 4, textColor_, OLE_COLOR, nullptr)
KV_VALUE(Appearance, 6, appearance_, short, &CEditor::Relayout)
KV_VALUE(TabSize, 7, tabSize_, LONG, &CEditor::InvalidateAll)
KV_VALUE(CaretSize, 8, caretSize_, LONG, nullptr)
KV_FLAG(SelectionBar, 0xc, kSelectionBar, &CEditor::Relayout)
KV_FLAG(TabsToSpaces, 0xd, kTabsToSpaces, nullptr)
KV_FLAG(EnableUndo, 0xe, kEnableUndo, &CEditor::UndoFlagChanged)
KV_FLAG(Bottomless, 0x10, kBottomless, nullptr)
KV_VALUE(MaxLineLen, 0x11, maxLineLen_, LONG, &CEditor::UpdateScrollBars)
KV_VALUE(LeftMargin, 0x12, leftMargin_, LONG, &CEditor::UpdateScrollBars)
KV_VALUE(TopMargin, 0x13, topMargin_, LONG, &CEditor::UpdateScrollBars)
KV_VALUE(RightMargin, 0x14, rightMargin_, LONG, &CEditor::UpdateScrollBars)
KV_VALUE(BottomMargin, 0x15, bottomMargin_, LONG, &CEditor::UpdateScrollBars)
KV_FLAG(MultiLine, 0x16, kMultiLine, &CEditor::UpdateScrollBars)
KV_VALUE(TextCase, 0x17, textCase_, short, nullptr)
KV_FLAG(ReadOnly, 0x18, kReadOnly, nullptr)
KV_VALUE(ScrollBars, 0x19, scrollBars_, short, &CEditor::Relayout)
KV_FLAG(AutoVScroll, 0x1a, kAutoVScroll, nullptr)
KV_FLAG(AutoHScroll, 0x1b, kAutoHScroll, nullptr)
KV_VALUE(HorzAlignment, 0x1c, horzAlignment_, short, nullptr)
KV_VALUE(VertAlignment, 0x1d, vertAlignment_, short, nullptr)
KV_VALUE(SelectionBarColor, 0x1e, selectionBarColor_, OLE_COLOR, &CEditor::RebuildBrushes)
KV_VALUE(ImageAlignment, 0x21, imageAlignment_, short, nullptr)
KV_VALUE(ImageModifier, 0x22, imageModifier_, short, nullptr)
KV_FLAG(WrapBackspace, 0x2b, kWrapBackspace, nullptr)
KV_VALUE(SelectionBarWidth, 0x2d, selectionBarWidth_, LONG, &CEditor::Relayout)
KV_VALUE(SelectionBarAppearance, 0x2f, selectionBarAppearance_, short, nullptr)
KV_VALUE(SelectionBarImageAlignment, 0x31, selectionBarImageAlignment_, short, nullptr)
KV_VALUE(SelectionBarImageModifier, 0x32, selectionBarImageModifier_, short, nullptr)
KV_FLAG(EnableNavigation, 0x39, kEnableNavigation, nullptr)
KV_VALUE(IndentSize, 0x3a, indentSize_, LONG, nullptr)
KV_FLAG(Password, 0x3b, kPassword, nullptr)
KV_FLAG(Border, 0x40, kBorder, &CEditor::Relayout)
KV_VALUE(BorderColor, 0x41, borderColor_, OLE_COLOR, nullptr)
KV_FLAG(SelectionBarBorder, 0x42, kSelectionBarBorder, nullptr)
KV_VALUE(SelectionBarBorderColor, 0x43, selectionBarBorderColor_, OLE_COLOR, nullptr)
KV_FLAG(OverType, 0x45, kOverType, nullptr)
KV_VALUE(BackColorSel, 0x46, backColorSel_, OLE_COLOR, &CEditor::RebuildBrushes)
KV_VALUE(TextColorSel, 0x47, textColorSel_, OLE_COLOR, nullptr)
KV_VALUE(BackColorSelInactive, 0x48, backColorSelInactive_, OLE_COLOR, &CEditor::RebuildBrushes)
KV_VALUE(TextColorSelInactive, 0x49, textColorSelInactive_, OLE_COLOR, nullptr)
KV_FLAG(AllowAltSelect, 0x4a, kAllowAltSelect, nullptr)
KV_FLAG(AutoIndent, 0x4b, kAutoIndent, nullptr)

STDMETHODIMP CEditor::get_Font(IFontDisp** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = font_.CopyOut();
    return S_OK;
}

STDMETHODIMP CEditor::putref_Font(IFontDisp* value) noexcept
{
    // Assigning the same font object does nothing; a change inside that object arrives through the
    // font sink instead.
    if (SameComObject(font_.Get(), value))
        return S_OK;
    if (!RequestEdit(propertyNotify_, DISPID_FONT))
        return S_FALSE;
    dirty_ = true;
    // The subscription belongs to the old font, so it has to end before font_ is replaced and
    // start again afterwards.
    UnsubscribeFont();
    font_ = ComPtr<IFontDisp>(value);
    SubscribeFont();
    // The metrics come before the scroll bars and the repaint, which would otherwise use the old
    // character size.
    ReadTextMetrics();
    UpdateScrollBars();
    SetDirtyAndNotify(DISPID_FONT);
    return S_OK;
}

// Starts listening for changes inside the font object, such as a new size. It is done on a
// best-effort basis: if the sink cannot be made or connected, the editor still uses the font but
// does not follow its changes.
void CEditor::SubscribeFont() noexcept
{
    if (!font_)
        return;
    // Does the same refresh as putref_Font, without marking the editor dirty or telling its own
    // sinks. The lambda captures nothing, so it converts to the function pointer that the sink
    // stores.
    auto* sink = new (std::nothrow) CFontSink(this, [](CEditor* editor) {
        editor->ReadTextMetrics();
        editor->UpdateScrollBars();
        editor->InvalidateAll();
    });
    if (!sink)
        return;
    // Attach takes over the reference that the new object starts with.
    fontSink_.Attach(sink);
    fontAdvise_.reset(new (std::nothrow) CSinkAdvise(font_.Get(), sink, IID_IPropertyNotifySink));
    // Sink and connection are kept together or not at all, so UnsubscribeFont has no half-made
    // state to handle.
    if (!fontAdvise_ || !fontAdvise_->IsAdvised()) {
        fontAdvise_.reset();
        fontSink_ = nullptr;
    }
}

void CEditor::UnsubscribeFont() noexcept
{
    // Detached first, so a notification that arrives while the connection is being closed no
    // longer reaches the editor.
    if (fontSink_)
        static_cast<CFontSink*>(fontSink_.Get())->Detach();
    fontAdvise_.reset();
    fontSink_ = nullptr;
}

HFONT CEditor::CurrentFont() const noexcept
{
    return FontHandleOf(font_.Get());
}

// Measures the current font and drops the line widths measured with the previous one. It must run
// after each change of font_ or of the font's own settings.
void CEditor::ReadTextMetrics() noexcept
{
    {
        // Uses the screen's DC, so it works before the editor has a window. The inner block ends
        // here on purpose: the font is deselected and the DC released before the rest runs.
        const CWindowDc screen(nullptr);
        const CSelectObject font(screen.Dc(), CurrentFont());
        GetTextMetricsW(screen.Dc(), &metrics_);
    }
    // Keeps the character cell positive when no usable metrics were returned; height and width are
    // corrected separately, to 16 and 7.
    if (metrics_.tmHeight <= 0)
        metrics_.tmHeight = 16;
    if (metrics_.tmAveCharWidth <= 0)
        metrics_.tmAveCharWidth = 7;
    // -1 marks the width of a line as unknown, so it has to be measured again with the new font.
    for (int i = 0; i < lines_.Count(); ++i)
        lines_.Line(i).cachedExtent = -1;
}

void CEditor::UndoFlagChanged() noexcept
{
    // Without a manager just the flag is stored.
    if (undo_)
        undo_->Enable(Flag(kEnableUndo));
}

void CEditor::ApplyIdentifierChars() noexcept
{
    // Hands the characters over in narrow form, to the same class table that GetWord uses to find
    // word boundaries.
    colouring_.classes.SetIdentifierChars(BstrToAnsi(identifierChars_.Get()));
    lines_.MarkRecolour(0);
}

void CEditor::Redraw() noexcept
{
    InvalidateAll();
}

void CEditor::Relayout() noexcept
{
    // The layout is computed first, so the repaint uses the new areas.
    Layout();
    InvalidateAll();
}

STDMETHODIMP CEditor::get_Image(IPictureDisp** out) noexcept
{
    return GetPicture(image_, out);
}
STDMETHODIMP CEditor::putref_Image(IPictureDisp* value) noexcept
{
    return PutPicture(0xa, image_, value, false);
}
STDMETHODIMP CEditor::get_SelectionBarImage(IPictureDisp** out) noexcept
{
    return GetPicture(selectionBarImage_, out);
}
STDMETHODIMP CEditor::putref_SelectionBarImage(IPictureDisp* value) noexcept
{
    return PutPicture(0x30, selectionBarImage_, value, false);
}
STDMETHODIMP CEditor::get_MouseImageEdit(IPictureDisp** out) noexcept
{
    return GetPicture(mouseImage_[0], out);
}
STDMETHODIMP CEditor::putref_MouseImageEdit(IPictureDisp* value) noexcept
{
    // Slots 0, 1 and 2 stand for the Edit, Bar and Sel properties, both in mouseImage_ and in
    // mousePointer_. The last argument selects the cursor handling of PutPicture.
    return PutPicture(0x23, mouseImage_[0], value, true);
}
STDMETHODIMP CEditor::get_MouseImageBar(IPictureDisp** out) noexcept
{
    return GetPicture(mouseImage_[1], out);
}
STDMETHODIMP CEditor::putref_MouseImageBar(IPictureDisp* value) noexcept
{
    return PutPicture(0x25, mouseImage_[1], value, true);
}
STDMETHODIMP CEditor::get_MouseImageSel(IPictureDisp** out) noexcept
{
    return GetPicture(mouseImage_[2], out);
}
STDMETHODIMP CEditor::putref_MouseImageSel(IPictureDisp* value) noexcept
{
    return PutPicture(0x27, mouseImage_[2], value, true);
}
STDMETHODIMP CEditor::get_MousePointerEdit(short* out) noexcept
{
    return Get(mousePointer_[0], out);
}
STDMETHODIMP CEditor::put_MousePointerEdit(short value) noexcept
{
    return PutPointer(0x24, mousePointer_[0], value);
}
STDMETHODIMP CEditor::get_MousePointerBar(short* out) noexcept
{
    return Get(mousePointer_[1], out);
}
STDMETHODIMP CEditor::put_MousePointerBar(short value) noexcept
{
    return PutPointer(0x26, mousePointer_[1], value);
}
STDMETHODIMP CEditor::get_MousePointerSel(short* out) noexcept
{
    return Get(mousePointer_[2], out);
}
STDMETHODIMP CEditor::put_MousePointerSel(short value) noexcept
{
    return PutPointer(0x28, mousePointer_[2], value);
}

STDMETHODIMP CEditor::get_Selection(IQdTextSelection** out) noexcept
{
    // An editor without a selection object answers null together with S_OK, so callers must test
    // the pointer as well.
    if (!out)
        return E_POINTER;
    *out = selection_ ? static_cast<IQdTextSelection*>(selection_.CopyOut()) : nullptr;
    return S_OK;
}

STDMETHODIMP CEditor::get_PasswordChar(BSTR* out) noexcept
{
    return passwordChar_.CopyOut(out);
}
STDMETHODIMP CEditor::put_PasswordChar(BSTR value) noexcept
{
    // Exactly one character is accepted; null, an empty string and longer strings are refused
    // before any sink is asked.
    if (!value || SysStringLen(value) != 1)
        return E_INVALIDARG;
    // The stored text is checked before its first character is read, since it can be null if the
    // assignment in the constructor failed.
    if (passwordChar_.Get() && SysStringLen(passwordChar_.Get()) == 1 && passwordChar_.Get()[0] == value[0])
        return S_OK;
    if (!RequestEdit(propertyNotify_, 0x3c))
        return S_FALSE;
    dirty_ = true;
    if (HRESULT hr = passwordChar_.Set(value); FAILED(hr))
        return hr;
    SetDirtyAndNotify(0x3c);
    return S_OK;
}

STDMETHODIMP CEditor::get_IdentifierChars(BSTR* out) noexcept
{
    return identifierChars_.CopyOut(out);
}
STDMETHODIMP CEditor::put_IdentifierChars(BSTR value) noexcept
{
    // Null and the empty string both become an empty view, so replacing one with the other counts
    // as no change. Comparing by length also respects embedded null characters.
    const std::wstring_view now =
        identifierChars_.Get() ? std::wstring_view(identifierChars_.Get(), SysStringLen(identifierChars_.Get())) : L"";
    const std::wstring_view next = value ? std::wstring_view(value, SysStringLen(value)) : L"";
    if (now == next)
        return S_OK;
    if (!RequestEdit(propertyNotify_, 0x4c))
        return S_FALSE;
    dirty_ = true;
    if (HRESULT hr = identifierChars_.Set(value); FAILED(hr))
        return hr;
    // Reads identifierChars_, so it has to follow the successful Set and come before the sinks are
    // told.
    ApplyIdentifierChars();
    SetDirtyAndNotify(0x4c);
    return S_OK;
}

STDMETHODIMP CEditor::get_UndoManager(IOleUndoManager** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = undo_.CopyOut();
    return S_OK;
}

STDMETHODIMP CEditor::putref_UndoManager(IOleUndoManager* value) noexcept
{
    if (SameComObject(undo_.Get(), value))
        return S_OK;
    if (!RequestEdit(propertyNotify_, 0xc9))
        return S_FALSE;
    dirty_ = true;
    // Typing that is still being grouped is closed while undo_ is the old manager, so that the
    // group ends where it began.
    CloseTypingGroup();
    undo_ = ComPtr<IOleUndoManager>(value);
    SetDirtyAndNotify(0xc9);
    return S_OK;
}

// ---- Reading the text

STDMETHODIMP CEditor::GetLineText(LONG line, BSTR* out) noexcept
{
    // Column 0 to -1 asks for the whole line.
    return GetPartialLineText(line, 0, -1, out);
}

// Returns the columns from startCol up to, but not including, lastCol: 2 and 5 give the three
// characters at 2, 3 and 4. Equal columns give an empty string. Unlike GetPartialText it does not
// swap a reversed range but refuses it.
STDMETHODIMP CEditor::GetPartialLineText(LONG line, LONG startCol, LONG lastCol, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (line < 0 || line >= lines_.Count())
        return E_INVALIDARG;
    const editor::CEditLine& l = lines_.Line(line);
    const int visible = l.Length(false);
    // Given columns are measured against Length(false), and startCol may equal that length. A
    // lastCol of -1 passes this test and is resolved next.
    if (startCol < 0 || startCol > visible || lastCol > visible)
        return E_INVALIDARG;
    // The open end uses Length(true) rather than the limit checked above.
    if (lastCol == -1)
        lastCol = l.Length(true);
    // Also catches negative ends other than -1, so the subtraction below cannot go negative before
    // its cast to size_t.
    if (lastCol < startCol)
        return E_INVALIDARG;
    *out = AnsiToBstr(std::string_view(l.Text() + startCol, static_cast<size_t>(lastCol - startCol)));
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CEditor::GetPartialText(LONG start, LONG end, BSTR* out) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!out)
            return E_INVALIDARG;
        // The order of the two indices does not matter: 9 and 4 read the same text as 4 and 9.
        if (start > end)
            std::swap(start, end);
        // Indices count through the whole text, so both are first turned into line and column
        // positions.
        const std::string text = lines_.TextBetween(lines_.PosFromIndex(start), lines_.PosFromIndex(end), false);
        *out = AnsiToBstr(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    });
}

STDMETHODIMP CEditor::GetWord(LONG line, LONG column, LONG* start, LONG* end) noexcept
{
    if (!start || !end)
        return E_INVALIDARG;
    // Positions outside the text are moved to a valid one rather than refused, so Line gets a
    // valid index.
    const TextPos pos = lines_.ClampPos({line, column});
    int first = 0, last = 0;
    // Uses the class table that ApplyIdentifierChars fills, so the identifier characters decide
    // where a word ends. Local ints are needed because the outputs are LONGs.
    lines_.Line(pos.line).WordAt(pos.column, colouring_.classes, &first, &last);
    *start = first;
    *end = last;
    return S_OK;
}

STDMETHODIMP CEditor::GetLineCount(LONG* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = lines_.Count();
    return S_OK;
}

STDMETHODIMP CEditor::IndexFromCoords(LONG line, LONG column, LONG* index) noexcept
{
    // No range check is made here; the line store decides how a position outside the text is
    // counted.
    if (!index)
        return E_POINTER;
    *index = lines_.IndexFromPos({line, column});
    return S_OK;
}

STDMETHODIMP CEditor::CoordsFromIndex(LONG index, LONG* line, LONG* column) noexcept
{
    if (!line || !column)
        return E_POINTER;
    const TextPos pos = lines_.PosFromIndex(index);
    *line = pos.line;
    *column = pos.column;
    return S_OK;
}

namespace {

// Whether a manager of the library has a unit on top of its undo or redo stack.
VARIANT_BOOL HasTopUnit(bool enabled, IOleUndoManager* manager, bool redo) noexcept
{
    ComPtr<IQdUndoMgr> library;
    ComPtr<IOleUndoUnit> unit;
    // A manager supplied by the host that lacks IQdUndoMgr answers "no", even if it holds units,
    // because its stacks cannot be looked at through this interface. A switched-off feature also
    // answers "no" without asking the manager.
    if (!enabled || !manager || FAILED(manager->QueryInterface(__uuidof(IQdUndoMgr), library.put_void())))
        return VARIANT_FALSE;
    const HRESULT hr = redo ? library->GetLastRedoUnit(unit.put()) : library->GetLastUndoUnit(unit.put());
    // A successful call that returns no unit counts as an empty stack.
    return SUCCEEDED(hr) && unit ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace

STDMETHODIMP CEditor::CanUndo(VARIANT_BOOL* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = HasTopUnit(Flag(kEnableUndo), undo_.Get(), false);
    return S_OK;
}

STDMETHODIMP CEditor::CanRedo(VARIANT_BOOL* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = HasTopUnit(Flag(kEnableUndo), undo_.Get(), true);
    return S_OK;
}

// Navigation is kept in an undo manager of its own: going back matches its undo stack and going
// forward its redo stack. kEnableNavigation gates it, independently of kEnableUndo.
STDMETHODIMP CEditor::CanGoForward(VARIANT_BOOL* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = HasTopUnit(Flag(kEnableNavigation), navigation_.Get(), true);
    return S_OK;
}

STDMETHODIMP CEditor::CanGoBack(VARIANT_BOOL* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = HasTopUnit(Flag(kEnableNavigation), navigation_.Get(), false);
    return S_OK;
}

// ---- Highlights

STDMETHODIMP CEditor::AddHighlight(LONG line, LONG column, LONG length, OLE_COLOR text, OLE_COLOR back) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (line < 0 || line >= lines_.Count())
            return E_INVALIDARG;
        editor::CEditLine& l = lines_.Line(line);
        // The merge gets the line's length as its limit and reports whether the run was accepted.
        // The line is marked and repainted only after success, so a refused run causes no drawing.
        if (!editor::MergeRun(l.highlights, {length, column, text, back}, l.Length(false)))
            return E_INVALIDARG;
        // The line's colouring has to be worked out again to take in the new run; repainting alone
        // would not request that.
        l.recolour = true;
        InvalidateLines(line, line);
        return S_OK;
    });
}

STDMETHODIMP CEditor::RemoveHighlights(LONG line) noexcept
{
    // A line without highlights is an error here, whereas RemoveAllHighlights succeeds even when
    // there is nothing to remove.
    if (line < 0 || line >= lines_.Count() || lines_.Line(line).highlights.empty())
        return E_INVALIDARG;
    lines_.Line(line).highlights.clear();
    lines_.Line(line).recolour = true;
    InvalidateLines(line, line);
    return S_OK;
}

STDMETHODIMP CEditor::RemoveAllHighlights() noexcept
{
    bool any = false;
    for (int i = 0; i < lines_.Count(); ++i) {
        // Remembers whether some line had highlights before they are cleared; without any, the
        // recolouring and the repaint are skipped.
        any = any || !lines_.Line(i).highlights.empty();
        lines_.Line(i).highlights.clear();
    }
    if (any) {
        lines_.MarkRecolour(0);
        InvalidateAll();
    }
    return S_OK;
}

STDMETHODIMP CEditor::Repaint() noexcept
{
    InvalidateAll();
    return S_OK;
}

// ---- Property pages, categories, predefined values

namespace {

// In these tables the number is the property value that belongs to the text, so entries may be
// reordered for display but their numbers must stay.
const PropertyChoice kTextCase[] = {{L"Normal", 0}, {L"All Uppercase", 1}, {L"All Lowercase", 2}};
const PropertyChoice kScrollBars[] = {{L"None", 0}, {L"Horizontal", 1}, {L"Vertical", 2}, {L"Both", 3}};
const PropertyChoice kHorz[] = {{L"Left", 0}, {L"Right", 1}, {L"Center", 2}};
const PropertyChoice kVert[] = {{L"Top", 0}, {L"Bottom", 1}, {L"Center", 2}};
const PropertyChoice kImageAlignment[] = {{L"Center", 0},        {L"Top Left", 1},     {L"Top Center", 2},
                                          {L"Top Right", 3},     {L"Right Center", 4}, {L"Bottom Right", 5},
                                          {L"Bottom Center", 6}, {L"Bottom Left", 7},  {L"Left Center", 8}};
const PropertyChoice kImageModifier[] = {
    {L"Actual Size", 0}, {L"Best Fit", 1}, {L"Best Fit Stretch", 2}, {L"Stretch", 3}, {L"Tile", 4}};
// The pointer values run from 0 to 11 and 12 in sequence, then jump to 99 for the custom image.
const PropertyChoice kPointers[] = {{L"Arrow", 0},
                                    {L"Arrow + Hourglass", 1},
                                    {L"Arrow + Question Mark", 2},
                                    {L"Crosshairs", 3},
                                    {L"I-Beam", 4},
                                    {L"Slashed Circle", 5},
                                    {L"Size All", 6},
                                    {L"Size NE SW", 7},
                                    {L"Size N S", 8},
                                    {L"Size NW SE", 9},
                                    {L"Size W E", 10},
                                    {L"Up Arrow", 11},
                                    {L"Hourglass", 12},
                                    {L"(Custom Image)", 99}};

// Finds the list of named values for a property by its dispatch ID; properties with the same kind
// of value share a list. An empty result means that the property has no named values, and callers
// turn it into E_NOTIMPL.
PropertyChoices PredefinedFor(DISPID id) noexcept
{
    switch (id) {
    case 6:
    case 0x2f:
        return kEdgeStyleChoices;
    case 0x17:
        return kTextCase;
    case 0x19:
        return kScrollBars;
    case 0x1c:
        return kHorz;
    case 0x1d:
        return kVert;
    case 0x21:
    case 0x31:
        return kImageAlignment;
    case 0x22:
    case 0x32:
        return kImageModifier;
    case 0x24:
    case 0x26:
    case 0x28:
        return kPointers;
    default:
        return {};
    }
}

} // namespace

// Gives the name of the property's current value. With TextCase (0x17) set to 1, the lookup in
// kTextCase yields "All Uppercase".
STDMETHODIMP CEditor::GetDisplayString(DISPID id, BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    const PropertyChoices choices = PredefinedFor(id);
    if (choices.empty())
        return E_NOTIMPL;
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none = {};
    // Reads the value through the editor's own dispatch interface, so one call serves all the
    // listed properties without a second switch over their getters.
    if (FAILED(Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)))
        return E_FAIL;
    // The listed properties are declared as short, which arrives as VT_I2; another type is looked
    // up as 0.
    const short current = V_VT(&value) == VT_I2 ? V_I2(&value) : 0;
    VariantClear(&value);
    const HRESULT hr = ChoiceDisplayString(choices, current, text);
    // The property ID was valid, so a value that the lookup rejects is reported as a general
    // failure and not as a bad argument.
    return hr == E_INVALIDARG ? E_FAIL : hr;
}

STDMETHODIMP CEditor::MapPropertyToPage(DISPID, CLSID* clsid) noexcept
{
    if (clsid)
        *clsid = CLSID_NULL;
    // No property has a page of its own, which agrees with the empty list from GetPages.
    return PERPROP_E_NOPAGEAVAILABLE;
}

STDMETHODIMP CEditor::GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept
{
    const PropertyChoices choices = PredefinedFor(id);
    // The empty results are written just when both pointers are given; calls with a null pointer
    // go on to ChoiceStrings, which answers for them.
    if (strings && cookies && choices.empty()) {
        *strings = {};
        *cookies = {};
        return E_NOTIMPL;
    }
    return ChoiceStrings(choices, strings, cookies);
}

STDMETHODIMP CEditor::GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept
{
    const PropertyChoices choices = PredefinedFor(id);
    if (value && choices.empty()) {
        // Initialised even on failure, so the caller can clear the variant without reading
        // garbage.
        VariantInit(value);
        return E_NOTIMPL;
    }
    return ChoiceValue(choices, cookie, value);
}

// Groups the properties for a property browser by dispatch ID. Negative numbers are the standard
// categories; 123 is the editor's own, and GetCategoryName supplies its name.
STDMETHODIMP CEditor::MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept
{
    if (!category)
        return E_POINTER;
    switch (id) {
    case 1:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 0xa:
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x1c:
    case 0x1d:
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x40:
    case 0x41:
        *category = -5; // appearance
        break;
    case 2:
    case 0xd:
    case 0xe:
    case 0x10:
    case 0x11:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1a:
    case 0x1b:
    case 0x2b:
    case 0x39:
        *category = -6; // behaviour
        break;
    case 5:
        *category = -3; // font
        break;
    case 0xc:
    case 0x1e:
    case 0x2d:
    case 0x2f:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x42:
    case 0x43:
        *category = 123; // the selection bar
        break;
    // Properties not listed above, such as the selection colours 0x46 to 0x49, land in the
    // standard miscellaneous category. A new property does too until it gets a case.
    default:
        *category = -2;
        break;
    }
    return S_OK;
}

STDMETHODIMP CEditor::GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    // Names are given for the editor's own category alone; the number must match the one used in
    // MapPropertyToCategory.
    if (category != 123)
        return E_NOTIMPL;
    *name = SysAllocString(L"Selection Bar");
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CEditor::GetPages(CAUUID* pages) noexcept
{
    if (!pages)
        return E_POINTER;
    // Answers success with an empty list, so there is no array for the caller to free.
    pages->cElems = 0;
    pages->pElems = nullptr;
    return S_OK;
}

STDMETHODIMP CEditor::GetClassInfo(ITypeInfo** info) noexcept
{
    return GetLibraryTypeInfo(CLSID_QdEdit, info);
}

STDMETHODIMP CEditor::GetGUID(DWORD kind, GUID* guid) noexcept
{
    if (!guid)
        return E_POINTER;
    // Just the default event interface can be asked for; for other kinds the output is still set,
    // to GUID_NULL, before the error is returned.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *guid = GUID_NULL;
        return E_INVALIDARG;
    }
    *guid = __uuidof(IQdEditEvents);
    return S_OK;
}

} // namespace kinovane

namespace kinovane {

// Creates an editor, on its own or as part of an outer object. The caller gets one reference on
// success; on failure the object is destroyed and `out` is not set to it.
HRESULT CreateEditor(IUnknown* outer, REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // COM's aggregation rule: the outer object must ask for IUnknown, because it needs the inner
    // object's own identity to control its lifetime.
    if (outer && iid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;
    auto* made = new (std::nothrow) CComAggregatable<CEditor>(outer);
    if (!made)
        return E_OUTOFMEMORY;
    // Takes the first reference: destroys the object when either step fails.
    ComPtr<IUnknown> inner;
    inner.Attach(made->Inner());
    // Runs with a reference already held, so references taken and released while the parts are
    // built cannot bring the count to zero and destroy the object early.
    HRESULT result = made->FinalConstruct();
    if (SUCCEEDED(result))
        result = inner->QueryInterface(iid, out);
    // `inner` gives up its reference on return, which leaves the object to the one obtained by
    // QueryInterface or, after an error, destroys it.
    return result;
}

} // namespace kinovane
