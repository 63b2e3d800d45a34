/*
 * Holds the splitter's settings, creates the nodes of its tree, raises its events and moves its
 * layout to and from streams, byte arrays and files. Property writes pass through PutProperty or
 * PutFont, which ask the host first, then store, adjust the tree or brush, and announce the
 * change. Relayout fits the tree under root_ into the client area. The flag creating_ ties these
 * together: while it is set, the node factories and Fire methods raise no events. The load calls
 * meet in ReadLayoutFrom, which sets the flag during a load and restores it after success.
 */
#include "SplitterControl.h"
#include "LayoutStream.h"
#include "PaintHelpers.h"
#include "Pane.h"
#include "PaneArray.h"
#include "TabPane.h"
#include "../SharedResources.h"
#include "com/BestEffort.h"

#include "FileHandle.h"
#include "FileSave.h"
#include "WholeFile.h"
#include "StreamWrite.h"

#include <cmath>

namespace kinovane {
namespace {

// Notifications of the fonts' own changes are taken and have no effect: the
// sizes follow a font only when a new one is assigned.
class CIgnoredNotifications final : public CComObject<IPropertyNotifySink> {
public:
    STDMETHODIMP OnChanged(DISPID) noexcept override { return S_OK; }
    // S_OK permits the edit; S_FALSE would veto it and stop the font from being changed.
    STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_OK; }
};

LONG HeightFromFont(IFont* font) noexcept
{
    CY size{};
    if (!font || FAILED(font->get_Size(&size)))
        return 0;
    double points = static_cast<double>(size.int64) / 10000.0;
    if (points < 0)
        points = 0;
    return static_cast<LONG>(std::floor(2 * points + 0.5)) + 1;
}

} // namespace

CSplitterControl::CSplitterControl() noexcept
{
    backgroundBrush_ = CreateSolidBrush(ToColorRef(backColor_));
    // The sink must exist before the two AdviseFontSink calls below, because both pass it on.
    fontSink_.Attach(new (std::nothrow) CIgnoredNotifications);
    ComPtr<IFontDisp> font;
    if (SUCCEEDED(CreateGuiFont(7.5f, false, font.put())))
        font.As(&tabFont_);
    if (SUCCEEDED(CreateGuiFont(9.3f, false, font.put())))
        font.As(&headerFont_);
    tabFontAdvise_ = AdviseFontSink(tabFont_.Get());
    headerFontAdvise_ = AdviseFontSink(headerFont_.Get());
    visibleArgs_.Attach(new (std::nothrow) CVisibleStateChangeArgs);
    activeArgs_.Attach(new (std::nothrow) CActivePaneChangeArgs);
    controlArgs_.Attach(new (std::nothrow) CControlEventArgs);
    SetControlClass(CLSID_QdSplitter, 0, IID_IQdSplitterEvents);
    eventPoint_ = AddConnectionPoint(IID_IQdSplitterEvents);
    root_ = CPaneArray::Create(this);
    // A height of 0 means that no font size was available; the initial values from the class, 23
    // for tabs and 21 for headers, then stay in force.
    if (HeightFromFont(tabFont_.Get()) > 0)
        defaultTabHeight_ = HeightFromFont(tabFont_.Get());
    if (HeightFromFont(headerFont_.Get()) > 0)
        defaultHeaderSize_ = HeightFromFont(headerFont_.Get());
}

std::unique_ptr<CSinkAdvise> CSplitterControl::AdviseFontSink(IFont* font) noexcept
{
    // The returned holder owns the connection, so resetting it ends the notifications. It is null
    // when memory runs out.
    return std::unique_ptr<CSinkAdvise>(new (std::nothrow) CSinkAdvise(font, fontSink_.Get(), IID_IPropertyNotifySink));
}

CSplitterControl::~CSplitterControl()
{
    // The window goes first, while the tree and the brushes still exist, since messages during its
    // destruction may still need them.
    DestroyControlWindow();
    if (root_) {
        root_->Cleanup();
        // Gives up the single reference that root_ holds, after Cleanup has run on the tree.
        root_->ReleaseNode();
    }
    tabFontAdvise_.reset();
    headerFontAdvise_.reset();
    DeleteObject(backgroundBrush_);
    if (feedbackBrush_)
        DeleteObject(feedbackBrush_);
}

SIZE CSplitterControl::ClientSize() const noexcept
{
    // Without a window the rectangle stays zeroed and the size is 0 by 0.
    RECT client{};
    if (Window())
        GetClientRect(Window(), &client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

// ------------------------------------------------------------ properties

template <class Value>
HRESULT CSplitterControl::PutProperty(DISPID id, Value& field, Value value, void (CSplitterControl::*step)()) noexcept
{
    // An equal value succeeds at once: the host is not asked, nothing becomes dirty and no change
    // is announced.
    if (field == value)
        return S_OK;
    // The host may refuse the edit. The caller then gets S_FALSE, which still passes SUCCEEDED,
    // and the field keeps its old value.
    if (!RequestPropertyEdit(id))
        return S_FALSE;
    field = value;
    SetDirty(true);
    // The step runs after the field is stored because it reads the member, not the argument:
    // StepBackColor reads backColor_, and Relayout reads appearance_. The change is announced only
    // after the step, so a listener finds the control already adjusted.
    if (step)
        (this->*step)();
    PropertyChanged(id);
    if (Window())
        InvalidateRect(Window(), nullptr, FALSE);
    return S_OK;
}

void CSplitterControl::StepLayout() noexcept
{
    Relayout();
}

void CSplitterControl::StepBackColor() noexcept
{
    // The old brush is deleted only once the new one exists; if creation fails, painting goes on
    // with the old one.
    HBRUSH brush = CreateSolidBrush(ToColorRef(backColor_));
    if (brush) {
        DeleteObject(backgroundBrush_);
        backgroundBrush_ = brush;
    }
}

#define KINOVANE_SPLITTER_GET(Name, Type, field)                                                                       \
    STDMETHODIMP CSplitterControl::get_##Name(Type* value) noexcept                                                    \
    {                                                                                                                  \
        if (!value)                                                                                                    \
            return E_POINTER;                                                                                          \
        *value = field;                                                                                                \
        return S_OK;                                                                                                   \
    }
// The id is the one PutProperty names to the host when it asks for permission and when it reports
// the change, so it must match the property's dispatch id.
#define KINOVANE_SPLITTER_PROPERTY(Name, Type, field, id, step)                                                        \
    KINOVANE_SPLITTER_GET(Name, Type, field)                                                                           \
    STDMETHODIMP CSplitterControl::put_##Name(Type value) noexcept                                                     \
    {                                                                                                                  \
        return PutProperty<Type>(id, field, value, step);                                                              \
    }

// The Default properties pass no step because they are copied into panes and tab panes at
// creation; changing one leaves existing nodes as they are. A font change is different, since
// FontsChanged pushes its sizes through the whole tree.
KINOVANE_SPLITTER_PROPERTY(SizerAppearance, short, sizerAppearance_, 3, &CSplitterControl::StepRedraw)
KINOVANE_SPLITTER_PROPERTY(BackColor, OLE_COLOR, backColor_, 4, &CSplitterControl::StepBackColor)
KINOVANE_SPLITTER_PROPERTY(Appearance, short, appearance_, 5, &CSplitterControl::StepLayout)
KINOVANE_SPLITTER_PROPERTY(SizerWidth, short, sizerWidth_, 6, &CSplitterControl::StepLayout)
KINOVANE_SPLITTER_PROPERTY(DefaultHeaderSize, LONG, defaultHeaderSize_, 200, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultPaneAppearance, short, defaultPaneAppearance_, 201, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultHeaderAppearance, short, defaultHeaderAppearance_, 202, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultHeaderBackColor, OLE_COLOR, defaultHeaderBackColor_, 203, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultHeaderTextColor, OLE_COLOR, defaultHeaderTextColor_, 204, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultHeaderStyle, short, defaultHeaderStyle_, 205, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultTabPosition, short, defaultTabPosition_, 300, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultTabStyle, short, defaultTabStyle_, 301, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultTabHeight, LONG, defaultTabHeight_, 302, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultTabActiveTextColor, OLE_COLOR, defaultTabActiveTextColor_, 303, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultTabInactiveTextColor, OLE_COLOR, defaultTabInactiveTextColor_, 304, nullptr)
KINOVANE_SPLITTER_PROPERTY(DefaultTabInactiveBackColor, OLE_COLOR, defaultTabInactiveBackColor_, 305, nullptr)

STDMETHODIMP CSplitterControl::get_Root(IQdPaneArray** root) noexcept
{
    if (!root)
        return E_POINTER;
    *root = nullptr;
    // QueryInterface adds the reference that the caller must release. Without a root the call
    // still succeeds and returns null.
    if (root_)
        return root_->QueryInterface(IID_IQdPaneArray, reinterpret_cast<void**>(root));
    return S_OK;
}

STDMETHODIMP CSplitterControl::get_CreatingLayout(VARIANT_BOOL* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = creating_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CSplitterControl::put_CreatingLayout(VARIANT_BOOL value) noexcept
{
    const bool creating = value != VARIANT_FALSE;
    if (root_) {
        root_->SetCreatingLayout(creating ? 1 : 0);
        // Only the change from on to off arranges the tree; switching off twice does not. Relayout
        // puts the nodes back to 0 after positioning them, but it returns early without a window
        // or usable area, and then the value 2 stays.
        if (creating_ && !creating) {
            root_->SetCreatingLayout(2);
            Relayout();
        }
    }
    // Stored last on purpose: during the Relayout above creating_ is still true, so the
    // arrangement raises no events through the Fire methods.
    creating_ = creating;
    return S_OK;
}

STDMETHODIMP CSplitterControl::get_TabFont(IFontDisp** font) noexcept
{
    if (!font)
        return E_POINTER;
    *font = nullptr;
    if (tabFont_)
        return tabFont_->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(font));
    return S_OK;
}

STDMETHODIMP CSplitterControl::get_HeaderFont(IFontDisp** font) noexcept
{
    if (!font)
        return E_POINTER;
    *font = nullptr;
    if (headerFont_)
        return headerFont_->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(font));
    return S_OK;
}

HRESULT CSplitterControl::PutFont(DISPID id, ComPtr<IFont>& field, IFontDisp* font) noexcept
{
    ComPtr<IFont> replacement;
    // A null font is accepted and clears the field; only an object without IFont is refused.
    if (font && FAILED(font->QueryInterface(IID_IFont, replacement.put_void())))
        return E_INVALIDARG;
    // This compares object pointers, so a different font object with identical settings still
    // counts as a change.
    if (replacement == field)
        return S_OK;
    if (!RequestPropertyEdit(id))
        return S_FALSE;
    // The field's address tells which font is being replaced, and so which connection has to move
    // with it.
    std::unique_ptr<CSinkAdvise>& advise = &field == &tabFont_ ? tabFontAdvise_ : headerFontAdvise_;
    // The old connection is ended while field still holds the old font; the new one is made only
    // after the field has changed.
    advise.reset();
    field = replacement;
    advise = AdviseFontSink(field.Get());
    FontsChanged();
    SetDirty(true);
    PropertyChanged(id);
    if (Window())
        InvalidateRect(Window(), nullptr, FALSE);
    return S_OK;
}

// Recomputes both default sizes, even if only one font changed, and writes them into every pane
// and tab pane. Sizes set on single nodes are overwritten. The walk uses its own stack instead of
// recursion.
void CSplitterControl::FontsChanged() noexcept
{
    defaultTabHeight_ = HeightFromFont(tabFont_.Get());
    defaultHeaderSize_ = HeightFromFont(headerFont_.Get());
    std::vector<CSplitterNode*> pending{root_};
    while (!pending.empty()) {
        CSplitterNode* node = pending.back();
        pending.pop_back();
        // The stack starts with root_, which may be null.
        if (!node)
            continue;
        if (node->Kind() == kKindPane) {
            BestEffort(static_cast<CPane*>(node)->put_HeaderSize(defaultHeaderSize_));
            // A pane is skipped here because the code below casts the node to a container and
            // reads its children.
            continue;
        }
        if (node->Kind() == kKindTabPane)
            BestEffort(static_cast<CTabPane*>(node)->put_TabHeight(defaultTabHeight_));
        // Tab panes are containers too, so the panes inside them also receive the header size.
        for (CSplitterNode* child : static_cast<CContainerNode*>(node)->Children())
            pending.push_back(child);
    }
    Relayout();
}

STDMETHODIMP CSplitterControl::putref_TabFont(IFontDisp* font) noexcept
{
    return PutFont(7, tabFont_, font);
}

STDMETHODIMP CSplitterControl::putref_HeaderFont(IFontDisp* font) noexcept
{
    return PutFont(8, headerFont_, font);
}

HFONT CSplitterControl::GetTabFont() noexcept
{
    // The handle belongs to the font object, so callers must not delete it. It stays null when
    // there is no font or the query fails.
    HFONT font = nullptr;
    if (tabFont_)
        BestEffort(tabFont_->get_hFont(&font));
    return font;
}

HFONT CSplitterControl::GetHeaderFont() noexcept
{
    HFONT font = nullptr;
    if (headerFont_)
        BestEffort(headerFont_->get_hFont(&font));
    return font;
}

STDMETHODIMP CSplitterControl::GetFocusPane(IQdPane** pane) noexcept
{
    if (!pane)
        return E_POINTER;
    *pane = nullptr;
    return root_ ? root_->GetFocusPane(pane) : S_OK;
}

// ------------------------------------------------------- splitter site

void CSplitterControl::Relayout() noexcept
{
    if (!root_ || !Window())
        return;
    RECT client{};
    GetClientRect(Window(), &client);
    const int edge = EdgeWidth(appearance_);
    // The edge is taken off all four sides: with a client area of 200 by 100 and an edge of 2, the
    // tree gets 196 by 96 at position (2, 2).
    InflateRect(&client, -edge, -edge);
    // An area with no room, as in a minimized window, leaves the nodes at their last positions.
    if (client.right - client.left < 1 || client.bottom - client.top < 1)
        return;
    root_->SetNodePosition(client.left, client.top, client.right - client.left, client.bottom - client.top);
    // Ends the creating mode of the nodes after every arrangement; a caller that wants it to go on
    // must set it again, as ReadLayoutFrom does.
    root_->SetCreatingLayout(0);
}

CPane* CSplitterControl::FindPaneById(long id) noexcept
{
    // Searches loadList_, not the live tree. ReadLayoutFrom fills that list with the panes that
    // exist before a load and empties it afterwards, so an id can be matched to an existing pane
    // while a layout is applied.
    for (CPane* pane : loadList_) {
        if (pane->Id() == id)
            return pane;
    }
    return nullptr;
}

HRESULT CSplitterControl::CreatePaneObject(IUnknown* creator, CPane** pane) noexcept
{
    if (!pane)
        return E_POINTER;
    *pane = CPane::Create(this, NextPaneId());
    if (!*pane)
        return E_OUTOFMEMORY;
    CPane* made = *pane;
    // The defaults are set before PaneCreated is raised, so a sink sees the finished pane and may
    // change it.
    made->appearance_ = defaultPaneAppearance_;
    made->headerAppearance_ = defaultHeaderAppearance_;
    made->headerStyle_ = defaultHeaderStyle_;
    made->headerSize_ = defaultHeaderSize_;
    made->backColor_ = defaultHeaderBackColor_;
    made->textColor_ = defaultHeaderTextColor_;
    made->SetCreatingLayout(creating_ ? 1 : 0);
    // Nodes made while a layout is being built or loaded appear without an event; the same rule
    // holds for arrays and tab panes below.
    if (!creating_) {
        for (auto& sink : EventSinks())
            sink->PaneCreated(this, creator, static_cast<IQdPane*>(made));
    }
    return S_OK;
}

HRESULT CSplitterControl::CreateArrayObject(IUnknown* creator, CPaneArray** array) noexcept
{
    if (!array)
        return E_POINTER;
    *array = CPaneArray::Create(this);
    if (!*array)
        return E_OUTOFMEMORY;
    (*array)->SetCreatingLayout(creating_ ? 1 : 0);
    if (!creating_) {
        for (auto& sink : EventSinks())
            sink->ArrayCreated(this, creator, static_cast<IQdPaneArray*>(*array));
    }
    return S_OK;
}

HRESULT CSplitterControl::CreateTabPaneObject(IUnknown* creator, CTabPane** tabPane) noexcept
{
    if (!tabPane)
        return E_POINTER;
    *tabPane = CTabPane::Create(this);
    if (!*tabPane)
        return E_OUTOFMEMORY;
    (*tabPane)->SetDefaults(defaultTabHeight_, defaultTabPosition_, defaultTabStyle_, defaultTabActiveTextColor_,
                            defaultTabInactiveTextColor_, defaultTabInactiveBackColor_);
    (*tabPane)->SetCreatingLayout(creating_ ? 1 : 0);
    if (!creating_) {
        for (auto& sink : EventSinks())
            sink->TabPaneCreated(this, creator, static_cast<IQdTabPane*>(*tabPane));
    }
    return S_OK;
}

// -------------------------------------------------------------- events

std::vector<ComPtr<IQdSplitterEvents>> CSplitterControl::EventSinks() noexcept
{
    // No connection point, or no memory for the list, means no sinks: the event is dropped and the
    // operation that raised it goes on.
    if (!eventPoint_)
        return {};
    try {
        return eventPoint_->Sinks<IQdSplitterEvents>();
    } catch (...) {
        return {};
    }
}

void CSplitterControl::FireButtonClick(CPane* pane, IQdPaneButton* button) noexcept
{
    if (creating_)
        return;
    for (auto& sink : EventSinks())
        sink->ButtonClick(this, static_cast<IQdPane*>(pane), button);
}

// Asks the sinks whether a pane may change its state; true lets the change go ahead. That is also
// the answer when nobody can object: during creation, without an argument object or without sinks.
bool CSplitterControl::FireBeforeVisibleStateChange(CPane* pane, short newState, short oldState) noexcept
{
    if (creating_ || !visibleArgs_)
        return true;
    auto sinks = EventSinks();
    if (sinks.empty())
        return true;
    visibleArgs_->Fill(static_cast<IQdPane*>(pane), newState, oldState);
    // Every sink is called, even after an earlier one has cancelled. They all receive the same
    // argument object, so a later sink can see what an earlier one left in it.
    for (auto& sink : sinks)
        sink->BeforeVisibleStateChange(this, visibleArgs_.Get());
    // The answer is read before Clear, since the argument object is reused for the next event and
    // must not carry this one's state along.
    const bool cancelled = visibleArgs_->Cancelled();
    visibleArgs_->Clear();
    return !cancelled;
}

void CSplitterControl::FireVisibleStateChange(CPane* pane, short newState, short oldState) noexcept
{
    if (creating_ || !visibleArgs_)
        return;
    auto sinks = EventSinks();
    if (sinks.empty())
        return;
    visibleArgs_->Fill(static_cast<IQdPane*>(pane), newState, oldState);
    for (auto& sink : sinks)
        sink->VisibleStateChange(this, visibleArgs_.Get());
    visibleArgs_->Clear();
}

void CSplitterControl::FireControlEvent(CPane* pane, IDispatch* control, DISPID id, const DISPPARAMS* params) noexcept
{
    if (creating_ || !controlArgs_)
        return;
    auto sinks = EventSinks();
    if (sinks.empty())
        return;
    controlArgs_->Fill(static_cast<IQdPane*>(pane), control, id, params);
    for (auto& sink : sinks)
        sink->ControlEvent(this, controlArgs_.Get());
    controlArgs_->Clear();
}

bool CSplitterControl::FireBeforeActivePaneChange(CTabPane* tabPane, CPane* newPane, CPane* oldPane) noexcept
{
    if (creating_ || !activeArgs_)
        return true;
    auto sinks = EventSinks();
    if (sinks.empty())
        return true;
    // Works like the visible-state question, with its own argument object. oldPane may be null,
    // and the sinks then get no old pane.
    activeArgs_->Fill(static_cast<IQdTabPane*>(tabPane), static_cast<IQdPane*>(newPane),
                      oldPane ? static_cast<IQdPane*>(oldPane) : nullptr);
    for (auto& sink : sinks)
        sink->BeforeActivePaneChange(this, activeArgs_.Get());
    const bool cancelled = activeArgs_->Cancelled();
    activeArgs_->Clear();
    return !cancelled;
}

void CSplitterControl::FireActivePaneChange(CTabPane* tabPane, CPane* newPane, CPane* oldPane) noexcept
{
    if (creating_ || !activeArgs_)
        return;
    auto sinks = EventSinks();
    if (sinks.empty())
        return;
    activeArgs_->Fill(static_cast<IQdTabPane*>(tabPane), static_cast<IQdPane*>(newPane),
                      oldPane ? static_cast<IQdPane*>(oldPane) : nullptr);
    for (auto& sink : sinks)
        sink->ActivePaneChange(this, activeArgs_.Get());
    activeArgs_->Clear();
}

void CSplitterControl::FireChildInserted(CSplitterNode* child, CSplitterNode* before,
                                         CContainerNode* container) noexcept
{
    if (creating_)
        return;
    // The container must not be null here, as it is dereferenced for each sink.
    for (auto& sink : EventSinks())
        sink->ChildInserted(this, child, before, container->MainInterface());
}

void CSplitterControl::FireChildRemoved(CSplitterNode* child, CContainerNode* container) noexcept
{
    if (creating_)
        return;
    for (auto& sink : EventSinks())
        sink->ChildRemoved(this, child, container->MainInterface());
}

void CSplitterControl::FireFocusChange(CPane* pane, CPane* previous) noexcept
{
    if (creating_)
        return;
    for (auto& sink : EventSinks())
        sink->FocusChange(this, static_cast<IQdPane*>(pane), previous ? static_cast<IQdPane*>(previous) : nullptr);
}

// ------------------------------------------------------ layout streams

STDMETHODIMP CSplitterControl::SaveLayout(IUnknown* stream) noexcept
{
    // The stream is checked before the window, so a null stream gives E_INVALIDARG even when the
    // control has no window. LoadLayout keeps the same order, and LoadLayoutFromFile relies on it.
    if (!stream)
        return E_INVALIDARG;
    if (!Window() || !root_)
        return E_FAIL;
    ComPtr<IStream> target;
    if (FAILED(stream->QueryInterface(IID_IStream, target.put_void())))
        return E_INVALIDARG;
    std::vector<BYTE> bytes;
    // The layout is built in memory first, so a failure here leaves the target stream untouched.
    const HRESULT result = WriteLayout(root_, ClientSize(), bytes);
    if (FAILED(result))
        return result;
    return WriteExact(target.Get(), bytes);
}

HRESULT CSplitterControl::ReadLayoutFrom(IStream* stream) noexcept
{
    std::vector<BYTE> bytes;
    HRESULT result = ReadRest(stream, bytes, 64u << 20);
    if (FAILED(result))
        return result;
    // Remembered because the building callback below turns creating_ on through
    // put_CreatingLayout.
    const bool wasCreating = creating_;
    try {
        // Collected before the tree changes, for FindPaneById. If this fails the load still goes
        // on, but no existing pane can be found by its id.
        loadList_ = CollectPanes(root_);
    } catch (...) {
        loadList_.clear();
    }
    size_t consumed = 0;
    ReadError error;
    // While the layout is read no event is raised and every node made
    // starts as being built.
    auto building = [this] { put_CreatingLayout(VARIANT_TRUE); };
    result = ReadAndApplyLayout(*this, root_, ClientSize(), bytes.data(), bytes.size(), building, consumed, error);
    // The list holds plain pointers without references, so it must not outlive the step that may
    // replace those panes.
    loadList_.clear();
    // Bytes read but not used are given back to the stream. If 500 were read and the layout took
    // 320, the position moves back by 180; after a failure nothing counts as used and all 500 are
    // returned.
    RewindUnused(stream, bytes.size(), SUCCEEDED(result) ? consumed : 0);
    if (FAILED(result))
        return result;
    // Every node takes its saved extent: the tree is arranged once from the
    // saved rectangles, proportionally.
    root_->SetCreatingLayout(0);
    Relayout();
    if (Window())
        InvalidateRect(Window(), nullptr, FALSE);
    // Assigned directly, because put_CreatingLayout would arrange the tree a second time. Until
    // this line creating_ is still on, so the Relayout above raises no events.
    creating_ = wasCreating;
    // Relayout has set the nodes to 0; a host that was building before the load gets them back in
    // that mode.
    if (wasCreating)
        root_->SetCreatingLayout(1);
    return S_OK;
}

STDMETHODIMP CSplitterControl::LoadLayout(IUnknown* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    if (!Window() || !root_)
        return E_FAIL;
    ComPtr<IStream> source;
    if (FAILED(stream->QueryInterface(IID_IStream, source.put_void())))
        return E_INVALIDARG;
    return ReadLayoutFrom(source.Get());
}

STDMETHODIMP CSplitterControl::SaveLayoutToByteArray(VARIANT* bytes) noexcept
{
    if (!bytes)
        return E_POINTER;
    if (!Window() || !root_)
        return E_FAIL;
    std::vector<BYTE> layout;
    const HRESULT result = WriteLayout(root_, ClientSize(), layout);
    if (FAILED(result))
        return result;
    // The bounds start at 0 and the element type is the one LoadLayoutFromByteArray demands, so
    // the result can be passed straight back. The caller owns the array through the VARIANT and
    // frees it with VariantClear.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(layout.size()));
    if (!array)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        memcpy(data, layout.data(), layout.size());
        SafeArrayUnaccessData(array);
    }
    bytes->vt = VT_ARRAY | VT_UI1;
    bytes->parray = array;
    return S_OK;
}

STDMETHODIMP CSplitterControl::LoadLayoutFromByteArray(VARIANT bytes) noexcept
{
    // The type must match exactly: an array passed by reference or with another element type is
    // refused.
    if (bytes.vt != (VT_ARRAY | VT_UI1) || !bytes.parray)
        return E_INVALIDARG;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(bytes.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(bytes.parray, 1, &upper)))
        return E_FAIL;
    ComPtr<IStream> stream;
    // TRUE makes the stream own its memory, which is freed with the last reference, so the early
    // returns below need no cleanup.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put())))
        return E_OUTOFMEMORY;
    void* data = nullptr;
    // An empty array has an upper bound below its lower one and writes nothing. Otherwise the
    // count includes both ends: bounds 0 to 99 and bounds 1 to 100 both give 100 bytes.
    if (upper >= lower) {
        if (FAILED(SafeArrayAccessData(bytes.parray, &data)))
            return E_FAIL;
        const HRESULT written = stream->Write(data, static_cast<ULONG>(upper - lower + 1), nullptr);
        SafeArrayUnaccessData(bytes.parray);
        if (FAILED(written))
            return written;
    }
    LARGE_INTEGER zero{};
    // Writing left the position at the end, and loading reads from the current position, so
    // without this seek it would find no data.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return LoadLayout(stream.Get());
}

STDMETHODIMP CSplitterControl::SaveLayoutToFile(BSTR path) noexcept
{
    if (!path)
        return E_INVALIDARG;
    if (!Window() || !root_)
        return E_FAIL;
    std::vector<BYTE> layout;
    HRESULT result = WriteLayout(root_, ClientSize(), layout);
    if (FAILED(result))
        return result;
    // Written beside the file first and moved over it, so that a failed
    // write never leaves half a layout behind.
    return SaveFileReplacing(path,
                             [&layout](HANDLE file) { return WriteAllBytes(file, layout.data(), layout.size()); });
}

STDMETHODIMP CSplitterControl::LoadLayoutFromFile(BSTR path) noexcept
{
    if (!path)
        return E_INVALIDARG;
    // Share mode 0 keeps others from opening the file during the read, and makes the open fail if
    // someone already has it open.
    CFileHandle file(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return LoadLayout(nullptr);
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put())))
        return E_OUTOFMEMORY;
    // The file is copied into a memory stream, so that loading goes through the same path as for
    // any other stream.
    if (HRESULT hr = ReadFileChunks(file.Get(),
                                    [&](const unsigned char* bytes, DWORD count) {
                                        return FAILED(stream->Write(bytes, count, nullptr)) ? E_OUTOFMEMORY : S_OK;
                                    });
        FAILED(hr))
        return hr;
    // Closed before the layout is applied, so the exclusive hold on the file lasts no longer than
    // the copying.
    file.Close();
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return LoadLayout(stream.Get());
}

} // namespace kinovane
