// QdEdit: the library's text and code editor control. It keeps its text in a
// line store, colours it from its item collections, edits it through two
// primitives (InsertText, DeleteText) that record undo units, and draws it
// in its window through toolkit elements (a text view with toolkit scroll bars).
#pragma once

#include "CategorizeProperties.h"
#include "Colouring.h"
#include "EditItem.h"
#include "LineStore.h"
#include "GdiObjects.h"
#include "TextConversion.h"
#include "SinkAdvise.h"
#include "WindowRouting.h"

#include <ocidl.h>
#include <olectl.h>

#include <memory>
#include <optional>
#include <string>

namespace kinovane {

class CTextSelection;
namespace editor {
class CEditView;
class CEditorTop;
struct EditorSurface;
} // namespace editor

// The Boolean properties kept in one word.
enum EditorFlag : DWORD {
    kSelectionBar = 0x1,
    kEnableUndo = 0x2,
    kPassword = 0x4,
    kBottomless = 0x8,
    kTabsToSpaces = 0x10,
    kOverType = 0x20,
    kReadOnly = 0x40,
    kAutoVScroll = 0x80,
    kAutoHScroll = 0x100,
    kMultiLine = 0x200,
    kWrapBackspace = 0x1000,
    kEnableNavigation = 0x2000,
    kSelectionBarBorder = 0x4000,
    kBorder = 0x8000,
    kAllowAltSelect = 0x10000,
    kAutoIndent = 0x20000,
};
inline constexpr DWORD kInitialFlags = 0x11380;

// The toolkit style bit that gives the top element its border.
inline constexpr std::uint32_t kBorderStyle = 0x40;

// Scroll flags of a caret move.
enum ScrollFlag : DWORD { kScrollVertical = 1, kScrollHorizontal = 2, kNotifySelChange = 4 };

// An OLE colour (system colours included) as a GDI colour; black when it names none.
COLORREF ResolveColour(OLE_COLOR colour) noexcept;

// Apartment-threaded: every call on the thread that created it.
class CEditor
    : public CDualDispatch<
          CComObject<IQdEdit, IConnectionPointContainer, IPersistStreamInit, IOleObject, IOleInPlaceObjectWindowless,
                     IOleInPlaceActiveObject, IOleControl, IViewObjectEx, IProvideClassInfo2, IPerPropertyBrowsing,
                     ICategorizeProperties, ISpecifyPropertyPages, IQuickActivate, IPersistStorage, IDataObject,
                     IDropTarget, IDropSource, IQdCollectionEvents, Alias<IPersist, IPersistStreamInit>,
                     Alias<IOleWindow, IOleInPlaceObjectWindowless>,
                     Alias<IOleInPlaceObject, IOleInPlaceObjectWindowless>, Alias<IViewObject, IViewObjectEx>,
                     Alias<IViewObject2, IViewObjectEx>, Alias<IProvideClassInfo, IProvideClassInfo2>>,
          IQdEdit> {
public:
    // Makes the default font, the element tree, the selection object and the
    // collections; a failure fails the creation with its HRESULT.
    HRESULT FinalConstruct() noexcept;

    // ---- IQdEdit
    STDMETHODIMP get_Text(BSTR* out) noexcept override;
    STDMETHODIMP put_Text(BSTR text) noexcept override;
    STDMETHODIMP get_MaxTextLen(LONG* out) noexcept override;
    STDMETHODIMP put_MaxTextLen(LONG value) noexcept override;
    STDMETHODIMP get_BackColor(OLE_COLOR* out) noexcept override;
    STDMETHODIMP put_BackColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_TextColor(OLE_COLOR* out) noexcept override;
    STDMETHODIMP put_TextColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_Font(IFontDisp** out) noexcept override;
    STDMETHODIMP putref_Font(IFontDisp* value) noexcept override;
    STDMETHODIMP get_Appearance(short* out) noexcept override;
    STDMETHODIMP put_Appearance(short value) noexcept override;
    STDMETHODIMP get_TabSize(LONG* out) noexcept override;
    STDMETHODIMP put_TabSize(LONG value) noexcept override;
    STDMETHODIMP get_CaretSize(LONG* out) noexcept override;
    STDMETHODIMP put_CaretSize(LONG value) noexcept override;
    STDMETHODIMP get_Image(IPictureDisp** out) noexcept override;
    STDMETHODIMP putref_Image(IPictureDisp* value) noexcept override;
    STDMETHODIMP get_Selection(IQdTextSelection** out) noexcept override;
    STDMETHODIMP get_SelectionBar(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_SelectionBar(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_TabsToSpaces(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_TabsToSpaces(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_EnableUndo(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_EnableUndo(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_Bottomless(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_Bottomless(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_MaxLineLen(LONG* out) noexcept override;
    STDMETHODIMP put_MaxLineLen(LONG value) noexcept override;
    STDMETHODIMP get_LeftMargin(LONG* out) noexcept override;
    STDMETHODIMP put_LeftMargin(LONG value) noexcept override;
    STDMETHODIMP get_TopMargin(LONG* out) noexcept override;
    STDMETHODIMP put_TopMargin(LONG value) noexcept override;
    STDMETHODIMP get_RightMargin(LONG* out) noexcept override;
    STDMETHODIMP put_RightMargin(LONG value) noexcept override;
    STDMETHODIMP get_BottomMargin(LONG* out) noexcept override;
    STDMETHODIMP put_BottomMargin(LONG value) noexcept override;
    STDMETHODIMP get_MultiLine(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_MultiLine(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_TextCase(short* out) noexcept override;
    STDMETHODIMP put_TextCase(short value) noexcept override;
    STDMETHODIMP get_ReadOnly(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_ReadOnly(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_ScrollBars(short* out) noexcept override;
    STDMETHODIMP put_ScrollBars(short value) noexcept override;
    STDMETHODIMP get_AutoVScroll(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_AutoVScroll(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_AutoHScroll(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_AutoHScroll(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_HorzAlignment(short* out) noexcept override;
    STDMETHODIMP put_HorzAlignment(short value) noexcept override;
    STDMETHODIMP get_VertAlignment(short* out) noexcept override;
    STDMETHODIMP put_VertAlignment(short value) noexcept override;
    STDMETHODIMP get_SelectionBarColor(OLE_COLOR* out) noexcept override;
    STDMETHODIMP put_SelectionBarColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_ImageAlignment(short* out) noexcept override;
    STDMETHODIMP put_ImageAlignment(short value) noexcept override;
    STDMETHODIMP get_ImageModifier(short* out) noexcept override;
    STDMETHODIMP put_ImageModifier(short value) noexcept override;
    STDMETHODIMP get_MouseImageEdit(IPictureDisp** out) noexcept override;
    STDMETHODIMP putref_MouseImageEdit(IPictureDisp* value) noexcept override;
    STDMETHODIMP get_MousePointerEdit(short* out) noexcept override;
    STDMETHODIMP put_MousePointerEdit(short value) noexcept override;
    STDMETHODIMP get_MouseImageBar(IPictureDisp** out) noexcept override;
    STDMETHODIMP putref_MouseImageBar(IPictureDisp* value) noexcept override;
    STDMETHODIMP get_MousePointerBar(short* out) noexcept override;
    STDMETHODIMP put_MousePointerBar(short value) noexcept override;
    STDMETHODIMP get_MouseImageSel(IPictureDisp** out) noexcept override;
    STDMETHODIMP putref_MouseImageSel(IPictureDisp* value) noexcept override;
    STDMETHODIMP get_MousePointerSel(short* out) noexcept override;
    STDMETHODIMP put_MousePointerSel(short value) noexcept override;
    STDMETHODIMP get_ColoredText(IQdColoredTextCollection** out) noexcept override;
    STDMETHODIMP putref_ColoredText(IQdColoredTextCollection* value) noexcept override;
    STDMETHODIMP get_TextBlocks(IQdTextBlockCollection** out) noexcept override;
    STDMETHODIMP putref_TextBlocks(IQdTextBlockCollection* value) noexcept override;
    STDMETHODIMP get_WrapBackspace(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_WrapBackspace(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_LineMarkers(IQdLineMarkerCollection** out) noexcept override;
    STDMETHODIMP putref_LineMarkers(IQdLineMarkerCollection* value) noexcept override;
    STDMETHODIMP get_SelectionBarWidth(LONG* out) noexcept override;
    STDMETHODIMP put_SelectionBarWidth(LONG value) noexcept override;
    STDMETHODIMP GetLineText(LONG line, BSTR* out) noexcept override;
    STDMETHODIMP get_SelectionBarAppearance(short* out) noexcept override;
    STDMETHODIMP put_SelectionBarAppearance(short value) noexcept override;
    STDMETHODIMP get_SelectionBarImage(IPictureDisp** out) noexcept override;
    STDMETHODIMP putref_SelectionBarImage(IPictureDisp* value) noexcept override;
    STDMETHODIMP get_SelectionBarImageAlignment(short* out) noexcept override;
    STDMETHODIMP put_SelectionBarImageAlignment(short value) noexcept override;
    STDMETHODIMP get_SelectionBarImageModifier(short* out) noexcept override;
    STDMETHODIMP put_SelectionBarImageModifier(short value) noexcept override;
    STDMETHODIMP Undo() noexcept override;
    STDMETHODIMP Redo() noexcept override;
    STDMETHODIMP LoadFile(BSTR file) noexcept override;
    STDMETHODIMP SaveFile(BSTR file) noexcept override;
    STDMETHODIMP Forward() noexcept override;
    STDMETHODIMP Back() noexcept override;
    STDMETHODIMP get_EnableNavigation(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_EnableNavigation(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_IndentSize(LONG* out) noexcept override;
    STDMETHODIMP put_IndentSize(LONG value) noexcept override;
    STDMETHODIMP get_Password(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_Password(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_PasswordChar(BSTR* out) noexcept override;
    STDMETHODIMP put_PasswordChar(BSTR value) noexcept override;
    STDMETHODIMP GetWord(LONG line, LONG column, LONG* start, LONG* end) noexcept override;
    STDMETHODIMP Print(LONG) noexcept override { return S_OK; }
    STDMETHODIMP get_Border(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_Border(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_BorderColor(OLE_COLOR* out) noexcept override;
    STDMETHODIMP put_BorderColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_SelectionBarBorder(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_SelectionBarBorder(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_SelectionBarBorderColor(OLE_COLOR* out) noexcept override;
    STDMETHODIMP put_SelectionBarBorderColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP ReplaceText(BSTR text, BSTR replacement, LONG flags, VARIANT_BOOL* replaced) noexcept override;
    STDMETHODIMP get_OverType(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_OverType(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_BackColorSel(OLE_COLOR* out) noexcept override;
    STDMETHODIMP put_BackColorSel(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_TextColorSel(OLE_COLOR* out) noexcept override;
    STDMETHODIMP put_TextColorSel(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_BackColorSelInactive(OLE_COLOR* out) noexcept override;
    STDMETHODIMP put_BackColorSelInactive(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_TextColorSelInactive(OLE_COLOR* out) noexcept override;
    STDMETHODIMP put_TextColorSelInactive(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_AllowAltSelect(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_AllowAltSelect(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_AutoIndent(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP put_AutoIndent(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_IdentifierChars(BSTR* out) noexcept override;
    STDMETHODIMP put_IdentifierChars(BSTR value) noexcept override;
    STDMETHODIMP CanUndo(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP CanRedo(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP CanGoForward(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP CanGoBack(VARIANT_BOOL* out) noexcept override;
    STDMETHODIMP GetPartialLineText(LONG line, LONG startCol, LONG lastCol, BSTR* out) noexcept override;
    STDMETHODIMP GetPartialText(LONG start, LONG end, BSTR* out) noexcept override;
    STDMETHODIMP get_EventStrings(IQdEventStringCollection** out) noexcept override;
    STDMETHODIMP putref_EventStrings(IQdEventStringCollection* value) noexcept override;
    STDMETHODIMP GetRectFromCoords(LONG line, LONG column, LONG* left, LONG* top, LONG* right, LONG* bottom,
                                   VARIANT_BOOL* visible) noexcept override;
    STDMETHODIMP get_UndoManager(IOleUndoManager** out) noexcept override;
    STDMETHODIMP putref_UndoManager(IOleUndoManager* value) noexcept override;
    STDMETHODIMP New() noexcept override;
    STDMETHODIMP GetLineCount(LONG* out) noexcept override;
    STDMETHODIMP IndexFromCoords(LONG line, LONG column, LONG* index) noexcept override;
    STDMETHODIMP CoordsFromIndex(LONG index, LONG* line, LONG* column) noexcept override;
    STDMETHODIMP IndexFromPoint(LONG x, LONG y, LONG* index) noexcept override;
    STDMETHODIMP CoordsFromPoint(LONG x, LONG y, LONG* line, LONG* column) noexcept override;
    STDMETHODIMP PointInSelection(LONG x, LONG y, VARIANT_BOOL* in) noexcept override;
    STDMETHODIMP PointInSelectionBar(LONG x, LONG y, VARIANT_BOOL* in) noexcept override;
    STDMETHODIMP AddHighlight(LONG line, LONG column, LONG length, OLE_COLOR text, OLE_COLOR back) noexcept override;
    STDMETHODIMP RemoveHighlights(LONG line) noexcept override;
    STDMETHODIMP RemoveAllHighlights() noexcept override;
    STDMETHODIMP Repaint() noexcept override;

    // ---- IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    // ---- IPersistStreamInit, IPersistStorage
    STDMETHODIMP GetClassID(CLSID* clsid) noexcept override;
    STDMETHODIMP IsDirty() noexcept override;
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override;
    STDMETHODIMP InitNew() noexcept override { return S_OK; }
    STDMETHODIMP InitNew(IStorage*) noexcept override { return S_OK; }
    STDMETHODIMP Load(IStorage* storage) noexcept override;
    STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) noexcept override;
    STDMETHODIMP SaveCompleted(IStorage*) noexcept override { return S_OK; }
    STDMETHODIMP HandsOffStorage() noexcept override { return S_OK; }

    // ---- IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) noexcept override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) noexcept override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) noexcept override { return S_OK; }
    STDMETHODIMP Close(DWORD saveOption) noexcept override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND parent, LPCRECT rect) noexcept override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) noexcept override;
    STDMETHODIMP Update() noexcept override { return S_OK; }
    STDMETHODIMP IsUpToDate() noexcept override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) noexcept override { return GetClassID(clsid); }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) noexcept override { return OLE_S_USEREG; }
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) noexcept override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) noexcept override;
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP Unadvise(DWORD) noexcept override { return OLE_E_NOCONNECTION; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) noexcept override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) noexcept override { return E_NOTIMPL; }

    // ---- IOleWindow, IOleInPlaceObject(Windowless), IOleInPlaceActiveObject
    STDMETHODIMP GetWindow(HWND* window) noexcept override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() noexcept override;
    STDMETHODIMP UIDeactivate() noexcept override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) noexcept override;
    STDMETHODIMP ReactivateAndUndo() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) noexcept override { return S_FALSE; }
    STDMETHODIMP GetDropTarget(IDropTarget** target) noexcept override;
    STDMETHODIMP TranslateAccelerator(LPMSG) noexcept override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) noexcept override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) noexcept override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) noexcept override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) noexcept override { return S_OK; }

    // ---- IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO* info) noexcept override;
    STDMETHODIMP OnMnemonic(MSG*) noexcept override { return S_OK; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID) noexcept override { return S_OK; }
    STDMETHODIMP FreezeEvents(BOOL) noexcept override { return S_OK; }

    // ---- IViewObject, IViewObject2, IViewObjectEx
    STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) noexcept override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD, DWORD, IAdviseSink*) noexcept override { return S_OK; }
    STDMETHODIMP GetAdvise(DWORD*, DWORD*, IAdviseSink**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) noexcept override;
    STDMETHODIMP GetRect(DWORD, LPRECTL) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetViewStatus(DWORD* status) noexcept override;
    STDMETHODIMP QueryHitPoint(DWORD, LPCRECT bounds, POINT point, LONG, DWORD* hit) noexcept override;
    STDMETHODIMP QueryHitRect(DWORD, LPCRECT, LPCRECT, LONG, DWORD*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) noexcept override
    {
        return E_NOTIMPL;
    }

    // ---- IProvideClassInfo2
    STDMETHODIMP GetClassInfo(ITypeInfo** info) noexcept override;
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) noexcept override;

    // ---- IPerPropertyBrowsing
    STDMETHODIMP GetDisplayString(DISPID id, BSTR* text) noexcept override;
    STDMETHODIMP MapPropertyToPage(DISPID, CLSID* clsid) noexcept override;
    STDMETHODIMP GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept override;
    STDMETHODIMP GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept override;

    // ---- ICategorizeProperties, ISpecifyPropertyPages
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override;
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept override;
    STDMETHODIMP GetPages(CAUUID* pages) noexcept override;

    // ---- IQuickActivate
    STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) noexcept override;
    STDMETHODIMP SetContentExtent(LPSIZEL size) noexcept override;
    STDMETHODIMP GetContentExtent(LPSIZEL size) noexcept override;

    // ---- IDataObject (the control offers no data of its own)
    STDMETHODIMP GetData(FORMATETC*, STGMEDIUM*) noexcept override { return DV_E_FORMATETC; }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC*) noexcept override { return DV_E_FORMATETC; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) noexcept override { return OLE_E_NOCONNECTION; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }

    // ---- IDropTarget, IDropSource
    STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept override;
    STDMETHODIMP DragOver(DWORD keys, POINTL point, DWORD* effect) noexcept override;
    STDMETHODIMP DragLeave() noexcept override;
    STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept override;
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) noexcept override;
    STDMETHODIMP GiveFeedback(DWORD effect) noexcept override;

    // ---- IQdCollectionEvents
    STDMETHODIMP ItemSelected(IUnknown*, IDispatch*, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ItemChanged(IDispatch* item, DISPID, LPCWSTR, VARIANT*, LONG) noexcept override;
    STDMETHODIMP ItemAdded(IDispatch* collection, IDispatch* item, LONG) noexcept override;
    STDMETHODIMP ItemRemoved(IDispatch* collection, IDispatch* item) noexcept override;
    STDMETHODIMP ItemNotify(IDispatch*, IDispatch*, LONG, LONG, LONG) noexcept override { return S_OK; }
    STDMETHODIMP Batch(LONG count, QdCollectionChange* changes) noexcept override;
    STDMETHODIMP Reserved1() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved2() noexcept override { return E_NOTIMPL; }

    // ---- What the selection object and the undo units use.
    editor::CLineStore& Lines() noexcept { return lines_; }
    editor::CColouring& Colouring() noexcept { return colouring_; }
    bool Flag(DWORD flag) const noexcept { return (flags_ & flag) != 0; }
    LONG TabSize() const noexcept { return tabSize_; }
    editor::TextPos ClampPos(editor::TextPos pos) const noexcept { return lines_.ClampPos(pos); }
    // Edits are recorded only while an undo manager is set and undo is on.
    bool UndoActive() const noexcept { return undo_ && Flag(kEnableUndo); }
    IOleUndoManager* UndoManager() const noexcept { return undo_.Get(); }
    CTextSelection* SelectionObject() const noexcept { return selection_.Get(); }
    IQdEdit* Self() noexcept { return static_cast<IQdEdit*>(this); }
    HWND Window() const noexcept { return window_; }

    // The editing primitives. InsertText returns the end of the inserted
    // text; DeleteText the number of bytes removed (start must not come after end).
    // InsertText clamps the position and applies the editor's letter case to
    // the text first. Both record undo units when `undo` and UndoActive(), fire
    // the text-change event for stream edits whatever `notify` says (never for
    // rectangular ones), and with `notify` repaint and fire Change. Deleting a
    // line removes its markers from their collection. Both throw
    // std::bad_alloc, the text then possibly part changed.
    editor::TextPos InsertText(editor::TextPos pos, const std::string& text, bool rectangular, bool notify, bool undo);
    int DeleteText(editor::TextPos start, editor::TextPos end, bool rectangular, bool notify, bool undo);
    // Every occurrence of text in the range is replaced, in one undo step;
    // answers the count. The range's end follows the replacements.
    int ReplaceInRange(editor::TextPos start, editor::TextPos end, const std::string& text,
                       const std::string& replacement, LONG flags);

    // Opens a parent undo unit that gathers the following edits (typing) until
    // CloseTypingGroup; nothing while undo is off or a group is open.
    void OpenTypingGroup(bool closeFirst) noexcept;
    // Closes the group into the undo manager and ends typing mode; ignored
    // while a replace-all holds the group open.
    void CloseTypingGroup() noexcept;
    bool TypingGroupOpen() const noexcept { return typingGroup_ != nullptr; }

    // Puts the scroll positions back without recording navigation.
    void RestoreScroll(int vertical, int horizontal) noexcept;

    // Caret and view.
    // Moves the caret (shown only with the focus and inside the text area),
    // scrolling by the kScroll bits when it would be outside; nothing without
    // a window. The view scrolls at once; the caret itself and the repaints
    // below follow when the view is next brought up to date (FlushView).
    void PlaceCaret(editor::TextPos pos, HBITMAP bitmap, DWORD scroll) noexcept;
    void InvalidateLines(int first, int last) noexcept; // last < 0: to the bottom
    void InvalidateAll() noexcept;
    // Whole lines that fit in the text area (at least 0).
    int VisibleLineCount() const noexcept;
    // The editor's own record of WM_SETFOCUS / WM_KILLFOCUS.
    bool HasFocus() const noexcept;

    // Notifications to the host, synchronous: a handler may call back into the
    // editor.
    void FireSelChange(LONG flags) noexcept;
    void FireChange() noexcept;

protected:
    CEditor();
    ~CEditor() override;

private:
    friend class editor::CEditView;
    friend class editor::CEditorTop;
    struct Geometry;

    // Properties
    template <class T>
    HRESULT PutProperty(DISPID id, T& field, T value, void (CEditor::*after)() = nullptr) noexcept;
    HRESULT PutFlag(DISPID id, DWORD flag, VARIANT_BOOL value, void (CEditor::*after)() = nullptr) noexcept;
    HRESULT GetFlag(DWORD flag, VARIANT_BOOL* out) const noexcept;
    HRESULT PutPicture(DISPID id, ComPtr<IPictureDisp>& field, IPictureDisp* value, bool cursor) noexcept;
    HRESULT PutPointer(DISPID id, short& field, short value) noexcept;
    void SetDirtyAndNotify(DISPID id) noexcept;
    void Relayout() noexcept;
    void Redraw() noexcept;
    void RebuildBrushes() noexcept;
    void RebuildCursors() noexcept;
    void ReadTextMetrics() noexcept;
    void SubscribeFont() noexcept;
    void UnsubscribeFont() noexcept;
    void UndoFlagChanged() noexcept;
    void ApplyIdentifierChars() noexcept;

    // Text
    void Reset(bool finalLine);
    // Replaces the undo manager and the navigation manager with new ones.
    HRESULT NewUndoManagers() noexcept;
    void SetTextBytes(const std::string& bytes);
    void MoveMarkers(int afterLine, int delta);
    void RecordUnit(IOleUndoUnit* unit) noexcept;
    HRESULT MakeEditorPart(IUnknown* collection);

    // Caches of the item collections
    enum CollectionKind { kColoredTexts, kTextBlocks, kLineMarkers, kEventStrings, kCollectionKinds };
    HRESULT SetCollection(CollectionKind kind, IDispatch* collection) noexcept;
    CollectionKind KindOf(IDispatch* collection) const noexcept;
    void AddEntry(CollectionKind kind, IDispatch* item);
    void RemoveEntry(CollectionKind kind, IDispatch* item);
    void RefreshEntry(IDispatch* item);
    void DropEntries(CollectionKind kind);
    bool IsItemOf(CollectionKind kind, IDispatch* item) const noexcept;

    // Window and painting
    HRESULT CreateEditorWindow(HWND parent, const RECT& rect) noexcept;
    // A press or a drag entering makes the control the site's active one.
    void ActivateInPlace() noexcept;
    friend struct WindowRouting<CEditor>;
    void AttachWindow(HWND window) noexcept { window_ = window; }
    LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT RouteToToolkit(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCreateWindow();
    void OnDestroyWindow();
    void OnPaintMessage(UINT message, HDC given);
    void OnTimerMessage(WPARAM id, LPARAM lParam);
    void OnContextMenuMessage(POINT point, bool fromKeyboard);
    void OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    void Layout() noexcept;
    void UpdateScrollBars() noexcept;
    void ScrollTo(int vertical, int horizontal, bool redraw) noexcept;
    // A toolkit bar moved: the view follows and the host is told.
    void OnBarScrolled(bool vertical, int position) noexcept;
    // Sends a scroll code to the text view, as its bars would.
    void ScrollView(bool vertical, WORD code) noexcept;
    // Puts the bars at the stored positions without notifications.
    void SyncBarPositions() noexcept;
    bool CaptureMouse() noexcept;
    void ReleaseMouse() noexcept;
    void StartHoverTimer() noexcept;
    void KillHoverTimer() noexcept;
    void PaintWindow(HDC dc) noexcept;
    void ResizeView() noexcept;
    // Every caret call and repaint request is a round trip to the window
    // server, several per edit: a host that makes thousands of edits would
    // wait on them alone. So they are gathered, and applied once when the
    // editor's current message or drop call ends, or, for calls from outside
    // those (automation), when the flush message posted by the first of them
    // arrives, which the message loop delivers before it paints.
    class CInputScope {
    public:
        explicit CInputScope(CEditor& editor) noexcept;
        ~CInputScope();
        CInputScope(const CInputScope&) = delete;
        CInputScope& operator=(const CInputScope&) = delete;

    private:
        CEditor& editor_;
    };
    void ScheduleFlush() noexcept;
    void FlushView() noexcept;
    // Shows the gathered caret request in the window.
    void ApplyCaret() noexcept;
    // Hides (or destroys) the caret now; a gathered request is dropped.
    void HideCaretNow(bool destroy) noexcept;
    void RecordNavigation() noexcept;
    RECT ViewRect() const noexcept;
    RECT SelectionBarRect() const noexcept;
    RECT TextArea() const noexcept;
    int LineHeight() const noexcept;
    int CharWidth() const noexcept;
    int LineLeft(int line) const noexcept;
    int LineTop(int line) const noexcept;
    int TabWidth() const noexcept;
    int TabbedExtent(HDC dc, const char* text, int count) const noexcept;
    editor::TextPos PosFromPoint(POINT point) const noexcept;
    POINT PointFromPos(editor::TextPos pos) const noexcept;
    bool PointInSelectionAt(POINT point) const noexcept;
    bool RectangularAllowed() const noexcept;
    void Paint(HDC dc, const RECT& client) noexcept;
    void PaintView(HDC dc) noexcept;
    void PaintLine(HDC dc, int line, const RECT& row) noexcept;
    void DrawRuns(HDC dc, int line, int from, int to, int& x, int top, int left) noexcept;
    void DrawPicture(HDC dc, IUnknown* picture, short alignment, short modifier, const RECT& rect,
                     RECT* covered) noexcept;
    HFONT CurrentFont() const noexcept;
    HDC MeasureDC() const noexcept;

    // Input
    LRESULT OnKeyDown(WPARAM key) noexcept;
    void OnChar(WPARAM character) noexcept;
    void OnMouse(UINT message, WPARAM keys, POINT point) noexcept;
    // The character a password shows ('*' when PasswordChar came back empty) and its width.
    char PasswordMark() const;
    int PasswordCharWidth(HDC dc) const;
    // Stages of Drop: the text the data object holds (false when none), then
    // its insertion at the drop position.
    bool ReadDroppedText(IDataObject* data, std::string& text, bool& rectangular);
    void InsertDropped(IDataObject* data, const std::string& text, bool rectangular, DWORD effect);
    void OnHoverTimer() noexcept;
    void StartDrag() noexcept;
    void StopAutoScroll() noexcept;
    void AutoScroll(editor::TextPos drop, POINT point) noexcept;
    void OnFocus(bool gained) noexcept;
    void UpdateCursor() noexcept;

    // Notifications
    void FireTextChange(bool inserted, const std::string& text, editor::TextPos start, editor::TextPos end) noexcept;
    // Calls every advised IQdEditEvents sink with the editor.
    template <class Call>
    void Fire(Call call) noexcept
    {
        try {
            ComPtr<IQdEdit> self(Self()); // a sink may release the editor
            FireEach<IQdEditEvents>(events_, [&](IQdEditEvents* sink) { call(sink, self.Get()); });
        } catch (...) {
        }
    }

    CModuleLock moduleLock_;

    // Property values
    DWORD flags_ = kInitialFlags;
    LONG maxTextLen_ = -1;
    OLE_COLOR backColor_ = 0x80000005;
    OLE_COLOR textColor_ = 0x80000008;
    ComPtr<IFontDisp> font_;
    short appearance_ = 0;
    LONG tabSize_ = 3;
    LONG caretSize_ = 2;
    ComPtr<IPictureDisp> image_;
    LONG maxLineLen_ = 1024;
    LONG leftMargin_ = 0, topMargin_ = 0, rightMargin_ = 0, bottomMargin_ = 0;
    short textCase_ = 0;
    short scrollBars_ = 2;
    short horzAlignment_ = 0;
    short vertAlignment_ = 0;
    OLE_COLOR selectionBarColor_ = 0;
    short imageAlignment_ = 0;
    short imageModifier_ = 1;
    ComPtr<IPictureDisp> mouseImage_[3]; // edit, bar, selection
    short mousePointer_[3] = {4, 0, 0};
    LONG selectionBarWidth_ = 20;
    short selectionBarAppearance_ = 0;
    ComPtr<IPictureDisp> selectionBarImage_;
    short selectionBarImageAlignment_ = 0;
    short selectionBarImageModifier_ = 1;
    LONG indentSize_ = 1;
    CBstrValue passwordChar_;
    OLE_COLOR borderColor_ = 0x80000008;
    OLE_COLOR selectionBarBorderColor_ = 0x80000008;
    OLE_COLOR backColorSel_ = 0x8000000D;
    OLE_COLOR textColorSel_ = 0x8000000E;
    OLE_COLOR backColorSelInactive_ = 0x8000000F;
    OLE_COLOR textColorSelInactive_ = 0x80000012;
    CBstrValue identifierChars_;
    bool dirty_ = false;

    // Collections and what the editor compiled from them
    ComPtr<IDispatch> collections_[kCollectionKinds];
    std::unique_ptr<CSinkAdvise> collectionAdvise_[kCollectionKinds]; // this on collections_
    bool renumberingMarkers_ = false;

    // Text, selection, undo
    editor::CLineStore lines_;
    editor::CColouring colouring_;
    ComPtr<CTextSelection> selection_;
    ComPtr<IOleUndoManager> undo_;
    ComPtr<IOleUndoManager> navigation_;
    ComPtr<IOleParentUndoUnit> typingGroup_;
    bool suppressClose_ = false;

    // Host and events
    CConnectionPoints points_;
    CConnectionPoint* events_ = nullptr;
    CConnectionPoint* propertyNotify_ = nullptr;
    ComPtr<IOleClientSite> clientSite_;
    bool uiActive_ = false; // the site was told OnUIActivate and not yet OnUIDeactivate
    ComPtr<IPropertyNotifySink> fontSink_;
    std::unique_ptr<CSinkAdvise> fontAdvise_; // fontSink_ on font_
    SIZEL extent_ = {5000, 3000};

    // Window, scrolling, GDI
    HWND window_ = nullptr;
    int firstLine_ = 0;      // vertical scroll position
    int firstColumn_ = 0;    // horizontal scroll position, in average character widths
    HBRUSH brushes_[4] = {}; // back, selected back, inactive selected back, selection bar
    HCURSOR cursors_[3] = {};
    bool customCursor_[3] = {};
    HBITMAP backBuffer_ = nullptr;
    SIZE backBufferSize_ = {};
    TEXTMETRICW metrics_ = {};
    HBITMAP greyCaret_ = nullptr;
    mutable HDC measureDc_ = nullptr;
    mutable HFONT measureFont_ = nullptr;
    // The font selected into the measuring context, put back before it goes.
    mutable std::optional<CSelectObject> measureFontSelected_;
    int scrollState_[2][3] = {{-1, -1, -1}, {-1, -1, -1}}; // range, step, extent last told to each bar
    bool syncingBars_ = false;
    std::unique_ptr<editor::EditorSurface> ui_;
    bool focus_ = false;
    bool caretShown_ = false;
    // What FlushView applies: the union of the areas to repaint (or the
    // whole window), and the last caret request with the visibility it asked for.
    struct PendingView {
        RECT invalid = {};
        bool invalidAll = false;
        bool caret = false;
        editor::TextPos caretPos;
        HBITMAP caretBitmap = nullptr;
        bool caretVisible = false;
        bool flushPosted = false;
    };
    PendingView pending_;
    int inputDepth_ = 0;                    // messages and drop calls running; each flushes as it ends
    mutable std::vector<int> prefixWidths_; // PosFromPoint's measurements, kept for the next click
    mutable RECT viewRect_ = {};
    mutable bool viewRectKnown_ = false;

    // Input
    POINT pressPoint_ = {};
    editor::TextPos pressPos_;
    bool selecting_ = false;
    bool barSelecting_ = false;
    bool dragArmed_ = false;
    bool pressLeft_ = false; // the pointer has left the press position
    bool moveSeen_ = false;
    DWORD lastEffect_ = 0;
    editor::TextPos dropPos_;
    int autoScroll_ = 0;
    POINT lastMouse_ = {-1, -1};
    bool hoverReported_ = false;
    bool trackingLeave_ = false;
};

} // namespace kinovane
