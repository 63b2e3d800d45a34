/*
 * Edits a COM collection through calls by name. putref_Collection stores the collection, and Fill
 * walks its _NewEnum and gives each object a list row that carries a reference to it. Changes go
 * the other way: OnNew hands Add an object made from the class ID text, OnDelete hands Remove the
 * row number, and sinks hear of the selection through FireSelected. The list and the toolbar may
 * be absent, so the methods that use them test for them first.
 */
#include "CollectionEditor.h"

#include "ControlFont.h"
#include "../editor/ItemCollection.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"
#include "com/CollectionBatch.h"

#include <commctrl.h>

namespace kinovane {

namespace {

constexpr int kDefaultIconResource = 203;

// DISPID_UNKNOWN stands for a null object as well as a missing name, so callers can pass an empty
// collection.
DISPID FindName(IDispatch* object, const wchar_t* name) noexcept
{
    if (!object)
        return DISPID_UNKNOWN;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
        return DISPID_UNKNOWN;
    return id;
}

HRESULT CallMethod(IDispatch* object, const wchar_t* name, VARIANT& argument) noexcept
{
    const DISPID id = FindName(object, name);
    if (id == DISPID_UNKNOWN)
        return DISP_E_UNKNOWNNAME;
    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr =
        object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr);
    VariantClear(&result);
    return hr;
}

// The text of `clsid_` as a class ID; only the braced form is taken, so that
// nothing is looked up in the registry.
bool ParseClassId(const std::wstring& text, CLSID* clsid) noexcept
{
    // The braced form has 32 hex digits, four hyphens and two braces, which makes 38 characters.
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
        return false;
    return SUCCEEDED(IIDFromString(text.c_str(), clsid));
}

} // namespace

CCollectionEditor::CCollectionEditor() noexcept
{
    SetControlClass(CLSID_QdCollectionEditor, WS_EX_CLIENTEDGE, __uuidof(IQdCollectionEvents));
    defaultIcon_ =
        static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(kDefaultIconResource), IMAGE_ICON, 16, 16, 0));
    // The size is a CY value, which counts in ten-thousandths, so 80000 is 8 points.
    FONTDESC description{sizeof(description),
                         const_cast<LPOLESTR>(L"MS Sans Serif"),
                         {80000, 0},
                         400,
                         DEFAULT_CHARSET,
                         FALSE,
                         FALSE,
                         FALSE};
    OleCreateFontIndirect(&description, IID_IFontDisp, font_.put_void());
    collectionPoint_ = AddConnectionPoint(__uuidof(IQdCollectionEvents));
}

CCollectionEditor::~CCollectionEditor()
{
    // The window goes first, while the collection and the icon still exist, so that messages
    // handled during its teardown can find both.
    DestroyControlWindow();
    collection_ = nullptr;
    if (defaultIcon_)
        DestroyIcon(defaultIcon_);
}

STDMETHODIMP CCollectionEditor::get_CLSID(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = SysAllocStringLen(clsid_.data(), UINT(clsid_.size()));
    // A null string counts as out of memory only when there was text to copy.
    return *pVal || clsid_.empty() ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CCollectionEditor::put_CLSID(BSTR newVal) noexcept
{
    return ComBoundary([&] {
        // A refused edit leaves before anything changes. The same 1 names the property in the
        // notice after the change.
        if (!RequestPropertyEdit(1))
            return S_FALSE;
        // The length comes from the BSTR, so embedded nulls are kept; a null BSTR gives empty
        // text.
        clsid_.assign(newVal ? newVal : L"", newVal ? SysStringLen(newVal) : 0);
        SetDirty(true);
        UpdateButtons();
        PropertyChanged(1);
        Repaint();
        return S_OK;
    });
}

STDMETHODIMP CCollectionEditor::get_Collection(IDispatch** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (collection_)
        return collection_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
    return S_OK;
}

STDMETHODIMP CCollectionEditor::putref_Collection(IDispatch* newVal) noexcept
{
    return ComBoundary([&] {
        ComPtr<IDispatch> kept(newVal); // the caller's object may be the old one
        if (list_) {
            // The old rows go before the new ones are added, and the selection is set last, when
            // row 0 can exist. LB_SETCURSEL sends no selection notice to the parent, so the change
            // is reported by hand; an empty list has no selection and reports nothing.
            SendMessageW(list_, LB_RESETCONTENT, 0, 0);
            collection_ = kept;
            Fill();
            SendMessageW(list_, LB_SETCURSEL, 0, 0);
            ReportSelection();
        }
        collection_ = kept;
        UpdateButtons();
        return S_OK;
    });
}

void CCollectionEditor::Fill() noexcept
{
    if (!collection_)
        return;
    const DISPID id = FindName(collection_.Get(), L"_NewEnum");
    if (id == DISPID_UNKNOWN)
        return;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    if (FAILED(collection_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                                   nullptr))) {
        return;
    }
    // The enumerator gets its own reference here, so it outlives the clearing of value.
    ComPtr<IEnumVARIANT> items;
    if (V_VT(&value) == VT_UNKNOWN && V_UNKNOWN(&value))
        BestEffort(V_UNKNOWN(&value)->QueryInterface(IID_IEnumVARIANT, items.put_void()));
    VariantClear(&value);
    if (!items)
        return;
    items->Reset();
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        // IDispatch derives from IUnknown and shares its place in the VARIANT, so one test serves
        // both types. Other items get no row.
        if ((V_VT(&item) == VT_DISPATCH || V_VT(&item) == VT_UNKNOWN) && V_UNKNOWN(&item)) {
            ComPtr<IDispatch> object;
            BestEffort(V_UNKNOWN(&item)->QueryInterface(IID_IDispatch, object.put_void()));
            if (object)
                AppendRow(object.Get());
        }
        VariantClear(&item);
    }
}

void CCollectionEditor::AppendRow(IDispatch* item) noexcept
{
    if (!list_)
        return;
    // LB_ERR and LB_ERRSPACE are both negative; leaving on either means no reference is taken for
    // a row that was not made.
    const LRESULT row = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
    if (row < 0)
        return;
    // The row holds its object until the list deletes the row.
    SendMessageW(list_, LB_SETITEMDATA, WPARAM(row), reinterpret_cast<LPARAM>(NewReference(item)));
}

bool CCollectionEditor::CollectionHas(const wchar_t* name) const noexcept
{
    return FindName(collection_.Get(), name) != DISPID_UNKNOWN;
}

// New needs two things, a class ID that parses and a collection that knows Add, so UpdateButtons
// has to run when either changes.
bool CCollectionEditor::NewEnabled() const noexcept
{
    CLSID clsid{};
    return ParseClassId(clsid_, &clsid) && CollectionHas(L"Add");
}

bool CCollectionEditor::DeleteEnabled() const noexcept
{
    return CollectionHas(L"Remove");
}

void CCollectionEditor::UpdateButtons() noexcept
{
    if (!toolBar_)
        return;
    SendMessageW(toolBar_, TB_ENABLEBUTTON, kCollectionNew, MAKELPARAM(NewEnabled() ? TRUE : FALSE, 0));
    SendMessageW(toolBar_, TB_ENABLEBUTTON, kCollectionDelete, MAKELPARAM(DeleteEnabled() ? TRUE : FALSE, 0));
}

void CCollectionEditor::FireSelected(IDispatch* item) noexcept
{
    // An exception that left this noexcept method would end the process, so it stops here.
    try {
        FireEach<IQdCollectionEvents>(collectionPoint_, [&](IQdCollectionEvents* sink) {
            sink->ItemSelected(static_cast<IQdCollectionEditor*>(this), item, 2);
        });
    } catch (...) {
    }
}

void CCollectionEditor::ReportSelection() noexcept
{
    if (!list_)
        return;
    const LRESULT row = SendMessageW(list_, LB_GETCURSEL, 0, 0);
    if (row == LB_ERR)
        return;
    auto* item = reinterpret_cast<IDispatch*>(SendMessageW(list_, LB_GETITEMDATA, WPARAM(row), 0));
    // LB_GETITEMDATA returns its error in place of the data, so LB_ERR has to be told apart from a
    // pointer.
    FireSelected(item == reinterpret_cast<IDispatch*>(LB_ERR) ? nullptr : item);
}

void CCollectionEditor::OnNew() noexcept
{
    if (!collection_ || clsid_.empty())
        return;
    ComPtr<IDispatch> made;
    CLSID clsid{};
    // Only the library's own classes are made: the text names a class, and
    // whatever the registry says of other classes is not consulted.
    if (ParseClassId(clsid_, &clsid))
        CreateLibraryObject(clsid, IID_IDispatch, made.put_void());
    // The argument borrows the pointer from made and is never cleared; clearing it would release a
    // reference that made still owns.
    VARIANT argument;
    V_VT(&argument) = VT_DISPATCH;
    V_DISPATCH(&argument) = made.Get();
    ComPtr<IDispatch> collection = collection_; // "Add" may replace it
    CallMethod(collection.Get(), L"Add", argument);
    AppendRow(made.Get());
}

void CCollectionEditor::OnDelete() noexcept
{
    if (!collection_)
        return;
    const LRESULT row = list_ ? SendMessageW(list_, LB_GETCURSEL, 0, 0) : LB_ERR;
    if (list_ && row != LB_ERR)
        SendMessageW(list_, LB_DELETESTRING, WPARAM(row), 0);
    // The number was read before the row was deleted: the third row sends 2, and no selection or
    // no list sends -1.
    VARIANT argument;
    V_VT(&argument) = VT_I4;
    V_I4(&argument) = LONG(row == LB_ERR ? -1 : row);
    ComPtr<IDispatch> collection = collection_;
    CallMethod(collection.Get(), L"Remove", argument);
    FireSelected(nullptr);
}

STDMETHODIMP CCollectionEditor::Batch(long count, QdCollectionChange* changes) noexcept
{
    return DeliverCollectionBatch(*this, count, changes);
}

HFONT CCollectionEditor::CurrentFont() const noexcept
{
    return FontHandleOf(font_.Get());
}

void CCollectionEditor::DrawContent(HDC dc, const RECT& bounds)
{
    Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

} // namespace kinovane
