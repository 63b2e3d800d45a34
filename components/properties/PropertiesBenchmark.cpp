// Built, not run by the tests: reads sources of 1,000 and 10,000 properties
// into data caches beside plain IDispatch reads of the same values, reloads
// and paints the browser's rows for 100 to 10,000 properties beside the same
// plain reads, fills the browser with 100 to 10,000 properties and paints
// every row beside a plain list view of the same rows and texts, and writes
// and reads 1,000 to 100,000 value records beside a plain serializer of the
// same values, printing the cost per item at each size (medians of several
// runs), and draws value cells of mixed types beside DrawText of the same
// texts.
#include "BenchmarkTiming.h"
#include "ControlHost.h"
#include "PropertiesTestSupport.h"
#include "Records.h"
#include "WindowCapture.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kinovane::bench {
namespace {

using testing::MakeProperties;
using testing::NewStream;

// A source of `count` read-write Long properties, described by type
// information made at run time; every property answers its own DISPID.
class CWideSource : public CComObject<IDispatch> {
public:
    // Builds one METHODDATA pair per property, getter at even places and setter at odd ones, then
    // turns the table into an ITypeInfo. The table holds raw pointers into names_ and parameters_,
    // so all three vectors get their room before the loop starts.
    explicit CWideSource(std::size_t count)
    {
        // Without the reserve, push_back could move the strings while earlier entries of methods_
        // still point at their characters; a string that keeps short text inside itself would take
        // the text along.
        names_.reserve(count);
        methods_.resize(count * 2);
        parameters_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            names_.push_back(L"Property" + std::to_wstring(i));
            parameters_[i] = {const_cast<OLECHAR*>(L"value"), VT_I4};
            METHODDATA& get = methods_[2 * i];
            // The slot number starts at 7 because IDispatch fills slots 0 to 6. Property 0 gets
            // slots 7 and 8, property 1 gets 9 and 10, so no two accessors share one.
            get = {const_cast<OLECHAR*>(names_[i].c_str()),
                   nullptr,
                   DISPID(i + 1),
                   UINT(7 + 2 * i),
                   CC_STDCALL,
                   0,
                   DISPATCH_PROPERTYGET,
                   VT_I4};
            METHODDATA& put = methods_[2 * i + 1];
            // The setter has the getter's name and DISPID and differs by its flag, its one
            // argument and its missing return value. That pairing makes the two one read-write
            // property.
            put = {const_cast<OLECHAR*>(names_[i].c_str()),
                   &parameters_[i],
                   DISPID(i + 1),
                   UINT(8 + 2 * i),
                   CC_STDCALL,
                   1,
                   DISPATCH_PROPERTYPUT,
                   VT_EMPTY};
        }
        INTERFACEDATA data{methods_.data(), UINT(methods_.size())};
        ComPtr<ITypeInfo> made;
        // The result isn't checked here: a failure leaves made null, which the next test catches.
        CreateDispTypeInfo(&data, LOCALE_SYSTEM_DEFAULT, made.put());
        // The type information of the interface, not of the class around it.
        HREFTYPE reference = 0;
        if (made && SUCCEEDED(made->GetRefTypeOfImplType(0, &reference)))
            made->GetRefTypeInfo(reference, info_.put());
        // If the interface can't be reached, the outer description is used instead. info_ stays
        // null when nothing could be made at all.
        if (!info_)
            info_ = made;
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override
    {
        *count = 1;
        return S_OK;
    }
    // Index and locale are ignored: every call gets the one description built in the constructor.
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept override
    {
        *info = info_.CopyOut();
        return S_OK;
    }
    // No name resolves here. Callers must take the DISPIDs from the type information, or know them
    // as the plain reads below do.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) noexcept override
    {
        *ids = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) noexcept override
    {
        // A put succeeds without storing anything, so a later read still gives the DISPID. A get
        // without a place for the result is accepted in the same way.
        if (!(flags & DISPATCH_PROPERTYGET) || !result)
            return S_OK;
        V_VT(result) = VT_I4;
        // Property i has DISPID i + 1, so "Property41" reads as 42. BrowserFill builds its
        // expected texts from this rule; change both together.
        V_I4(result) = id;
        return S_OK;
    }

    std::size_t Count() const noexcept { return names_.size(); }

private:
    // methods_ points into this vector and the next one, so neither may be resized once the
    // constructor is done.
    std::vector<std::wstring> names_;
    std::vector<PARAMDATA> parameters_;
    std::vector<METHODDATA> methods_;
    ComPtr<ITypeInfo> info_;
};

void ReadingProperties()
{
    const std::vector<std::size_t> sizes = {1000, 10000};
    std::vector<double> cache, plain;
    for (std::size_t size : sizes) {
        ComPtr<CWideSource> source;
        source.Attach(new CWideSource(size));
        auto loader = MakeProperties<IQdComObjectLoader>(CLSID_QdComObjectLoader);
        LONG read = 0;
        // One run covers the whole round: adding the source, fetching its cache, counting, and
        // emptying the loader. Emptying it at the end makes index 0 the new source again in the
        // next run.
        cache.push_back(MedianPer(size, 5, [&] {
            loader->AddDataSource(source.Get());
            ComPtr<IQdDataCache> made;
            loader->GetDataCache(0, made.put());
            made->GetPropertyCount(&read);
            loader->RemoveAll();
        }));
        // A cache with another count would make the cost per property meaningless, since the time
        // is divided by size. The figure is still printed, with this note before it.
        if (std::size_t(read) != size)
            std::printf("  (the cache held %ld of %zu properties)\n", long(read), size);
        // The baseline walks DISPIDs 1 to size directly, with no type information and no names.
        // Setting up and clearing the VARIANT is part of the cost, as a caller of Invoke has to do
        // both.
        plain.push_back(MedianPer(size, 5, [&] {
            DISPPARAMS none{};
            for (std::size_t i = 0; i < size; ++i) {
                VARIANT value;
                VariantInit(&value);
                source->Invoke(DISPID(i + 1), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
                VariantClear(&value);
            }
        }));
    }
    PrintHeader("Reading properties", sizes);
    PrintRow("into a data cache", cache);
    PrintRow("plain IDispatch reads", plain);
    std::printf("  cache / plain at 10,000: %.1fx\n", cache.back() / plain.back());
}

// The browser in a window, showing one source; the list is paged through
// and painted into a memory bitmap page by page.
class CBrowserBench {
public:
    // Hosts the control over the whole client area, then looks up its browser interface and its
    // list window. Hosting that fails shows up as a null browser_ or list_, which callers test
    // with Ready before using anything else.
    CBrowserBench() : window_(360, 600)
    {
        CControlHost* host = nullptr;
        CControlHost::CreateInstance(&host);
        host_.Attach(host);
        ComPtr<IDispatch> dispatch;
        RECT client{};
        GetClientRect(window_.Handle(), &client);
        CreateHostedControl(host, window_.Handle(), nullptr,
                            L"local@Properties.dll/{30EB490E-6FFE-11D5-A1ED-0020781851AC}", 0, 0, client.right,
                            client.bottom, dispatch.put(), TRUE);
        if (dispatch)
            dispatch->QueryInterface(__uuidof(IQdPropertyBrowser), browser_.put_void());
        // PaintAll is given the number of properties as its number of rows, so the list is kept
        // free of grouping.
        if (browser_)
            browser_->put_Categorize(VARIANT_FALSE);
        // FindWindowExW looks at direct children, so the list has to sit immediately below the
        // control's window.
        list_ = host_ ? FindWindowExW(host_->ControlWindow(), nullptr, L"KinovanePropertyList", nullptr) : nullptr;
    }
    ~CBrowserBench()
    {
        // The browser reference goes first, then the control is detached, then waiting messages
        // are handled. All this happens while window_ still exists, because members are destroyed
        // after the destructor's body.
        browser_ = nullptr;
        if (host_)
            host_->DetachControl();
        testing::PumpMessages();
    }
    bool Ready() const { return browser_ && list_; }
    HWND Window() const { return window_.Handle(); }

    // Replaces whatever was shown before, so exactly one source is in the loader. Messages posted
    // by the change are handled before returning and so fall within the caller's timing.
    void Show(IUnknown* source)
    {
        ComPtr<IQdComObjectLoader> loader;
        browser_->get_DataLoader(loader.put());
        loader->RemoveAll();
        loader->AddDataSource(source);
        testing::PumpMessages();
    }
    void Reload()
    {
        browser_->RefreshPropertyList();
        testing::PumpMessages();
    }
    // Every row drawn once: a page at a time from the top.
    void PaintAll(std::size_t rows)
    {
        RECT client{};
        GetClientRect(list_, &client);
        testing::CMemoryBitmap bitmap(client.right, client.bottom);
        // Starting at 1 keeps the division below valid if the call fails and leaves the value
        // alone.
        LONG height = 1;
        browser_->get_ItemHeight(&height);
        // The division drops a partly visible last row, so the next page draws it whole. A client
        // height of 590 with rows of 17 gives pages of 34, and 100 rows take three rounds: 0, 34
        // and 68. The minimum of 1 keeps the loop moving in a window lower than one row.
        const std::size_t page = std::max<std::size_t>(1, std::size_t(client.bottom / height));
        // The previous run left the list scrolled down, so each run has to go back to the top.
        SendMessageW(list_, WM_VSCROLL, SB_TOP, 0);
        for (std::size_t shown = 0; shown < rows; shown += page) {
            // Sending the message with a device context draws at once into the bitmap. Nothing has
            // to be invalidated, and the cost of drawing to the screen stays out of the figures.
            SendMessageW(list_, WM_PAINT, WPARAM(bitmap.Dc()), 0);
            SendMessageW(list_, WM_VSCROLL, SB_PAGEDOWN, 0);
        }
    }
    LRESULT RowCount() const { return SendMessageW(list_, WM_GETTEXTLENGTH, 0, 0); }

private:
    // Declared first and so destroyed last: the host and browser references are gone before their
    // window is.
    testing::CRecordingWindow window_;
    ComPtr<CControlHost> host_;
    ComPtr<IQdPropertyBrowser> browser_;
    HWND list_ = nullptr;
};

void BrowserRows()
{
    const std::vector<std::size_t> sizes = {100, 1000, 10000};
    std::vector<double> reload, paint, plain;
    CBrowserBench bench;
    if (!bench.Ready()) {
        std::printf("\n  (the browser could not be hosted)\n");
        return;
    }
    for (std::size_t size : sizes) {
        ComPtr<CWideSource> source;
        source.Attach(new CWideSource(size));
        // Filling happens outside the timing here; BrowserFill measures that part.
        bench.Show(source.Get());
        reload.push_back(MedianPer(size, 5, [&] { bench.Reload(); }));
        // A reload drops the rows' values: the first paint after it reads them.
        paint.push_back(MedianPer(size, 5, [&] {
            bench.Reload();
            bench.PaintAll(size);
        }));
        plain.push_back(MedianPer(size, 5, [&] {
            DISPPARAMS none{};
            for (std::size_t i = 0; i < size; ++i) {
                VARIANT value;
                VariantInit(&value);
                source->Invoke(DISPID(i + 1), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
                VariantClear(&value);
            }
        }));
    }
    PrintHeader("Browser rows", sizes);
    PrintRow("reloaded", reload);
    PrintRow("reloaded and painted", paint);
    PrintRow("plain IDispatch reads", plain);
    // Index 1 is the size 1,000. The second ratio includes the reload, so painting alone is
    // roughly the difference between the two.
    std::printf("  at 1,000: reload %.1fx, reload and paint %.1fx the plain reads\n", reload[1] / plain[1],
                paint[1] / plain[1]);
}

// A plain report list view in the browser's window, filled with the same
// rows and texts as the browser shows and painted page by page alike.
class CPlainList {
public:
    explicit CPlainList(HWND parent)
    {
        // The list view class must be registered before the window below can be created from it.
        INITCOMMONCONTROLSEX init{sizeof(init), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        RECT client{};
        GetClientRect(parent, &client);
        // Without WS_VISIBLE the list stays off the screen; its drawing is asked for through
        // PaintAll. It gets the parent's full client area, as the browser does, so both page
        // through areas of like size.
        list_ = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT | LVS_SINGLESEL, 0, 0, client.right,
                                client.bottom, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = client.right / 2;
        column.pszText = const_cast<wchar_t*>(L"Name");
        SendMessageW(list_, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
        column.pszText = const_cast<wchar_t*>(L"Value");
        SendMessageW(list_, LVM_INSERTCOLUMNW, 1, LPARAM(&column));
    }
    ~CPlainList() { DestroyWindow(list_); }

    // Both vectors must have the same length, since values is read at the index of names. Old rows
    // are deleted inside the timed work, matching the browser, which also drops its old source on
    // each fill.
    void Fill(const std::vector<std::wstring>& names, const std::vector<std::wstring>& values)
    {
        // With redrawing off, the inserts don't each update the window; it is turned on again once
        // all rows are in.
        SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
        for (std::size_t i = 0; i < names.size(); ++i) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = int(i);
            item.pszText = const_cast<wchar_t*>(names[i].c_str());
            // The returned index is used for the second column, so the value lands beside its name
            // wherever the list placed the row.
            const int row = int(SendMessageW(list_, LVM_INSERTITEMW, 0, LPARAM(&item)));
            item.iSubItem = 1;
            item.pszText = const_cast<wchar_t*>(values[i].c_str());
            SendMessageW(list_, LVM_SETITEMTEXTW, WPARAM(row), LPARAM(&item));
        }
        SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    }
    void PaintAll(std::size_t rows)
    {
        RECT client{};
        GetClientRect(list_, &client);
        testing::CMemoryBitmap bitmap(client.right, client.bottom);
        // The list view counts fully visible rows itself, leaving out the column header. The
        // minimum of 1 prevents an endless loop, as in the browser's PaintAll.
        const std::size_t page = std::max<std::size_t>(1, std::size_t(SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0)));
        SendMessageW(list_, WM_VSCROLL, SB_TOP, 0);
        for (std::size_t shown = 0; shown < rows; shown += page) {
            SendMessageW(list_, WM_PAINT, WPARAM(bitmap.Dc()), 0);
            SendMessageW(list_, WM_VSCROLL, SB_PAGEDOWN, 0);
        }
    }

private:
    HWND list_ = nullptr;
};

// The browser filled with a source's properties and every row painted once,
// beside the plain list view filled with the same rows and texts and painted
// alike. The first fill of each size also reads the new type's member texts,
// which the loader then keeps: it is shown on its own.
void BrowserFill()
{
    const std::vector<std::size_t> sizes = {100, 1000, 10000};
    std::vector<double> first, browser, plain;
    CBrowserBench bench;
    if (!bench.Ready()) {
        std::printf("\n  (the browser could not be hosted)\n");
        return;
    }
    // Declared after bench, so it is destroyed before the parent window that bench owns.
    CPlainList list(bench.Window());
    for (std::size_t size : sizes) {
        ComPtr<CWideSource> source;
        source.Attach(new CWideSource(size));
        std::vector<std::wstring> names, values;
        for (std::size_t i = 0; i < size; ++i) {
            // These must match what CWideSource reports: row 0 is "Property0" with the text "1".
            names.push_back(L"Property" + std::to_wstring(i));
            values.push_back(std::to_wstring(i + 1));
        }
        const auto fill = [&] {
            bench.Show(source.Get());
            bench.PaintAll(size);
        };
        // This single run must come before the median runs, which already profit from the member
        // texts the loader kept. A new source for each size gives each size its own first fill.
        first.push_back(NanosecondsPer(size, fill));
        browser.push_back(MedianPer(size, 5, fill));
        plain.push_back(MedianPer(size, 5, [&] {
            list.Fill(names, values);
            list.PaintAll(size);
        }));
    }
    PrintHeader("Browser filled and painted", sizes);
    PrintRow("first fill of a type", first);
    PrintRow("browser (median)", browser);
    PrintRow("plain list view, same rows (median)", plain);
    std::printf("\n");
    PrintGoal("browser of 1,000 properties against the plain list view", browser[1] / plain[1], 3);
    // Both figures are costs per row, so a ratio near 1 means the time grows in line with the
    // number of rows.
    PrintGoal("browser's growth per row from 100 to 10,000", browser.back() / browser.front(), 2);
}

// One row of each value type that draws itself, with a value to draw.
struct TypedRow {
    ComPtr<IQdPropertyType> type;
    CVariant value;
};

std::vector<TypedRow> MixedRows(IQdEditManager* manager)
{
    std::vector<TypedRow> rows;
    // A keyword for which the manager gives no type is left out, so the result can be shorter than
    // the list of calls. The row keeps its own copy of the value, which lets v be reused for the
    // next one.
    auto add = [&](const wchar_t* keyword, VARIANT value) {
        TypedRow row;
        CBstr text(SysAllocString(keyword));
        manager->AddType(nullptr, text.Get(), row.type.put());
        VariantCopy(row.value.put(), &value);
        if (row.type)
            rows.push_back(std::move(row));
    };
    VARIANT v;
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = VARIANT_TRUE;
    add(L"Bool", v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = 42;
    add(L"Number", v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = 2.5;
    add(L"Real", v);
    V_R8(&v) = 0.35;
    add(L"Percent", v);
    V_VT(&v) = VT_UI4;
    V_UI4(&v) = 0x000000FF;
    add(L"Color", v);
    V_UI4(&v) = 0x80000005;
    // Color appears a second time with another value: rows stand for values to draw, not for
    // distinct types.
    add(L"Color", v);
    V_UI4(&v) = 5;
    add(L"Flags", v);
    add(L"Enum", v);
    V_VT(&v) = VT_DISPATCH;
    // A null object needs no reference counting, so v can be copied and dropped without a release.
    V_DISPATCH(&v) = nullptr;
    add(L"ObjectRef", v);
    add(L"Font", v);
    return rows;
}

// Each type's own drawing of 1,000 cells beside DrawText of the same texts.
void ValueCells()
{
    auto manager = MakeProperties<IQdEditManager>(CLSID_QdEditManager);
    if (!manager) {
        std::printf("\n  (no edit manager)\n");
        return;
    }
    const std::vector<TypedRow> kinds = MixedRows(manager.Get());
    std::vector<std::wstring> texts;
    for (const TypedRow& row : kinds) {
        CBstr text;
        // The texts are fetched once, before any timing. The DrawText figure therefore holds
        // drawing alone, while a type's Draw also has to work from the value each time.
        row.type->GetTextValue(nullptr, const_cast<VARIANT*>(&row.value.Get()), text.put());
        // A missing text becomes an empty one instead of being skipped, so texts[n] belongs to
        // kinds[n] and both loops draw the same sequence.
        texts.emplace_back(text.Get() ? text.Get() : L"");
    }
    const int height = 17;
    testing::CMemoryBitmap bitmap(240, height);
    // Both loops draw through this device context, so DrawText uses the font chosen here. A stock
    // font needs no deletion.
    SelectObject(bitmap.Dc(), GetStockObject(DEFAULT_GUI_FONT));
    const std::vector<std::size_t> sizes = {100, 1000, 10000};
    std::vector<double> typed, plain;
    for (std::size_t size : sizes) {
        typed.push_back(MedianPer(size, 5, [&] {
            for (std::size_t i = 0; i < size; ++i) {
                // The kinds repeat in turn. With all ten present, cell 12 draws kinds[2], the Real
                // 2.5, and a size of 100 draws each kind ten times.
                const TypedRow& row = kinds[i % kinds.size()];
                // Draw receives the rectangle by pointer, so every cell starts from a fresh one.
                RECT cell{0, 0, 240, height};
                row.type->Draw(LONG_PTR(bitmap.Dc()), nullptr, const_cast<VARIANT*>(&row.value.Get()), height, &cell);
            }
        }));
        plain.push_back(MedianPer(size, 5, [&] {
            for (std::size_t i = 0; i < size; ++i) {
                RECT cell{0, 0, 240, height};
                // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX draws an
                // ampersand as itself.
                DrawTextW(bitmap.Dc(), texts[i % texts.size()].c_str(), -1, &cell,
                          DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            }
        }));
    }
    PrintHeader("Value cells of mixed types", sizes);
    PrintRow("drawn by their types", typed);
    PrintRow("DrawText of the same texts", plain);
    std::printf("  at 1,000: the types' drawing %.1fx DrawText alone; per row from 100 to 10,000: %.2fx\n",
                typed[1] / plain[1], typed[2] / typed[0]);
}

// The values the records carry: numbers, reals and short texts in turn.
std::vector<VARIANT> Values(std::size_t count)
{
    std::vector<VARIANT> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        VARIANT& value = values[i];
        VariantInit(&value);
        switch (i % 3) {
        case 0:
            V_VT(&value) = VT_I4;
            V_I4(&value) = LONG(i);
            break;
        case 1:
            V_VT(&value) = VT_R8;
            V_R8(&value) = double(i) / 3;
            break;
        default:
            V_VT(&value) = VT_BSTR;
            V_BSTR(&value) = SysAllocString((L"item " + std::to_wstring(i)).c_str());
            break;
        }
    }
    return values;
}

// The plain serializer: the same layout appended to a vector and read back.
void PlainWrite(const std::vector<VARIANT>& values, std::vector<std::uint8_t>& bytes)
{
    // Clearing keeps the vector's capacity, so a repeated run into the same vector no longer pays
    // for its growth.
    bytes.clear();
    auto append = [&](const void* data, std::size_t size) {
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + size);
    };
    for (const VARIANT& value : values) {
        const VARTYPE type = V_VT(&value);
        append(&type, 2);
        if (type == VT_I4)
            append(&V_I4(&value), 4);
        else if (type == VT_R8)
            append(&V_R8(&value), 8);
        else {
            const std::uint32_t length = SysStringByteLen(V_BSTR(&value)) + 2;
            append(&length, 4);
            // Copying two bytes past the text is valid because a BSTR ends in a null character
            // that its byte length leaves out.
            append(V_BSTR(&value), length);
        }
    }
}

// The size of values decides how many records are read, so bytes must hold at least that many, as
// PlainWrite left them. The VARIANTs must be initialised, since each is cleared before it is
// filled.
void PlainRead(const std::vector<std::uint8_t>& bytes, std::vector<VARIANT>& values)
{
    std::size_t at = 0;
    for (VARIANT& value : values) {
        VariantClear(&value);
        VARTYPE type = 0;
        // The records are packed without padding, so a field can start at an unaligned offset,
        // such as the first Long at byte 2. Copying the bytes avoids a misaligned read.
        std::memcpy(&type, &bytes[at], 2);
        at += 2;
        V_VT(&value) = type;
        if (type == VT_I4) {
            std::memcpy(&V_I4(&value), &bytes[at], 4);
            at += 4;
        } else if (type == VT_R8) {
            std::memcpy(&V_R8(&value), &bytes[at], 8);
            at += 8;
        } else {
            std::uint32_t length = 0;
            std::memcpy(&length, &bytes[at], 4);
            at += 4;
            // The stored length includes the terminator and the new string gets its own. A length
            // of 14 gives 12 bytes of text, while the position still moves on by all 14.
            V_BSTR(&value) = SysAllocStringByteLen(reinterpret_cast<const char*>(&bytes[at]), length - 2);
            at += length;
        }
    }
}

void ValueRecords()
{
    const std::vector<std::size_t> sizes = {1000, 10000, 100000};
    std::vector<double> write, read, plainWrite, plainRead;
    for (std::size_t size : sizes) {
        std::vector<VARIANT> values = Values(size);
        // Both readers fill this vector in turn. Each clears the old value before storing a new
        // one, so strings from earlier runs are freed along the way.
        std::vector<VARIANT> back(size);
        for (VARIANT& value : back)
            VariantInit(&value);
        // The stream has room for what is written, as the plain serializer's
        // vector grows by doubling: the figures are the records' own.
        std::vector<std::uint8_t> sized;
        // This copy serves just to learn the total size in bytes; the timed plain runs use a
        // vector of their own.
        PlainWrite(values, sized);
        ComPtr<IStream> stream;
        write.push_back(MedianPer(size, 5, [&] {
            // Each run writes to a new stream. The last one stays in stream and is what the read
            // runs below use, so writing has to be measured first.
            stream = NewStream();
            ULARGE_INTEGER room;
            room.QuadPart = sized.size();
            stream->SetSize(room);
            for (const VARIANT& value : values)
                properties::WriteValueRecord(&value, stream.Get());
        }));
        read.push_back(MedianPer(size, 5, [&] {
            LARGE_INTEGER start{};
            // Writing leaves the position at the end, and so does each read run, so every run has
            // to return to the start.
            stream->Seek(start, STREAM_SEEK_SET, nullptr);
            for (VARIANT& value : back)
                properties::ReadValueRecord(&value, stream.Get());
        }));
        // Kept outside the timed calls because PlainRead needs the bytes that the last PlainWrite
        // run left in it.
        std::vector<std::uint8_t> bytes;
        plainWrite.push_back(MedianPer(size, 5, [&] { PlainWrite(values, bytes); }));
        plainRead.push_back(MedianPer(size, 5, [&] { PlainRead(bytes, back); }));
        // The strings in values and back are separate allocations, so both vectors are cleared
        // before they go out of scope.
        for (VARIANT& value : values)
            VariantClear(&value);
        for (VARIANT& value : back)
            VariantClear(&value);
    }
    PrintHeader("Value records", sizes);
    PrintRow("written to a stream", write);
    PrintRow("plain serializer, written", plainWrite);
    PrintRow("read from the stream", read);
    PrintRow("plain serializer, read", plainRead);
    std::printf("  records / plain at 100,000: write %.1fx, read %.1fx\n", write.back() / plainWrite.back(),
                read.back() / plainRead.back());
}

} // namespace
} // namespace kinovane::bench

int main()
{
    // Puts the thread in a single-threaded apartment before any of the COM objects below are made.
    CoInitialize(nullptr);
    kinovane::bench::ReadingProperties();
    kinovane::bench::BrowserRows();
    kinovane::bench::BrowserFill();
    kinovane::bench::ValueCells();
    kinovane::bench::ValueRecords();
    // By now each benchmark has returned and its local COM pointers are released, which has to
    // happen before COM is shut down.
    CoUninitialize();
    return 0;
}
