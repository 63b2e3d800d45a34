// The "Textures" pane: a scrolling grid of thumbnails, one for every texture
// of the active character's model, each with its name underneath. A click
// selects a texture and reports it to the host; a double click asks the
// host to open it; the host shows the context menu; textures are dragged
// out as objects; Cut, Copy, Paste and Delete go through the object
// clipboard. The pane follows the model through the host's texture events
// and gathers pixel edits into one refresh per half second.
#pragma once

#include "ConnectionPoint.h"
#include "FrameSinks.h"
#include "ScrollHandler.h"
#include "SelectionContainer.h"
#include "TextureThumbnail.h"
#include "Kinovane_h.h"
#include "Window.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/TypeInfo.h"

#include <docobj.h>
#include <oleidl.h>

#include <memory>
#include <vector>

namespace kinovane::views {

inline constexpr UINT_PTR kTextureRefreshTimer = 1;
inline constexpr UINT kTextureRefreshDelayMs = 500;

class CTextureView final
    : public CComObject<ITextureView, Alias<IDispatch, ITextureView>, IOleWindow, ISelectionContainer, IKinovaneEvents,
                        IDropSource, IOleCommandTarget, IConnectionPointContainer>,
      public uikit::CWindowBase,
      private uikit::IScrollOwner {
public:
    static HRESULT Create(CTextureView** out) noexcept;
    HWND CreateViewWindow(HWND parent, const RECT& rect) noexcept;

    // ---- ITextureView ----
    KINOVANE_IMPLEMENT_DISPATCH(ITextureView)
    STDMETHODIMP get_PreviewWidth(LONG* width) noexcept override;
    STDMETHODIMP put_PreviewWidth(LONG width) noexcept override;
    STDMETHODIMP get_PreviewHeight(LONG* height) noexcept override;
    STDMETHODIMP put_PreviewHeight(LONG height) noexcept override;
    STDMETHODIMP GetClipboard(IUnknown** clipboard) noexcept override;
    STDMETHODIMP SetClipboard(IUnknown* clipboard) noexcept override;
    STDMETHODIMP GetEditCharacter(IEditCharacter** host) noexcept override;
    STDMETHODIMP SetEditCharacter(IEditCharacter* host) noexcept override;

    // ---- IOleWindow ----
    STDMETHODIMP GetWindow(HWND* window) noexcept override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }
    // ---- ISelectionContainer: the selected texture, or the textures folder ----
    STDMETHODIMP CountObjects(DWORD kind, ULONG* count) noexcept override;
    STDMETHODIMP GetObjects(DWORD kind, ULONG count, IUnknown** objects) noexcept override;
    STDMETHODIMP SelectObjects(ULONG, IUnknown**, DWORD) noexcept override { return E_NOTIMPL; }
    // ---- IKinovaneEvents: the host's texture events ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;
    // ---- IDropSource ----
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) noexcept override;
    STDMETHODIMP GiveFeedback(DWORD) noexcept override { return DRAGDROP_S_USEDEFAULTCURSORS; }
    // ---- IOleCommandTarget: cut, copy, paste and delete ----
    STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) noexcept override;
    // ---- IConnectionPointContainer ----
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    // State for the host and the tests.
    int ThumbnailCount() const noexcept { return int(thumbnails_.size()); }
    const CTextureThumbnail& Thumbnail(int index) const noexcept { return *thumbnails_[std::size_t(index)]; }
    int Selected() const noexcept { return selected_; }
    // The selected texture, or the textures folder when none is selected.
    ComPtr<IUnknown> SelectedObject() const noexcept;
    int FirstVisibleRow() const noexcept { return scroll_.GetScrollPosition(SB_VERT); }
    int Columns() const noexcept;
    // The cell of thumbnail `index` in client pixels (it may lie outside).
    RECT CellRect(int index) const noexcept;
    // The thumbnail under a client point, or -1.
    int HitTest(int x, int y) const noexcept;
    // Selects thumbnail `index`: with `check` an index out of range is
    // ignored; with `notify` the host hears of it.
    void Select(int index, bool check, bool notify) noexcept;
    // Textures waiting for the refresh timer.
    std::size_t QueuedRefreshes() const noexcept { return refreshQueue_.size(); }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CTextureView();
    ~CTextureView() override;

    // IScrollOwner
    HWND ScrollWindow() override { return Exists() ? Handle() : nullptr; }
    void OnScrolled(int, int, int, int) override;
    void OnScrollRedraw() override;

    int CellWidth() const noexcept { return previewWidth_ + 6; }
    int CellHeight() const noexcept { return previewHeight_ + 27; }
    int IndexOf(IUnknown* object) const noexcept;
    void Clear() noexcept;
    void Rebuild() noexcept;
    bool Append(ITexture* texture) noexcept;
    void RemoveAt(int index) noexcept;
    void UpdateScrollRange() noexcept;
    // True when it scrolled or repainted everything.
    bool ScrollIntoView(int index) noexcept;
    void RepaintCell(int index) noexcept;
    void PaintInto(HDC dc) noexcept;
    HRESULT Delete() noexcept;
    void FireSelected() noexcept;
    void FireContextMenu(POINT client) noexcept;
    void StartDrag() noexcept;
    void OnRefreshTimer() noexcept;

    void OnConstructed(IUserObject* object) noexcept;
    void OnDestroyed(IUserObject* object) noexcept;

    LONG previewWidth_ = 128;
    LONG previewHeight_ = 128;
    std::vector<std::unique_ptr<CTextureThumbnail>> thumbnails_;
    int selected_ = -1;
    ComPtr<IUserObject> folder_;
    ComPtr<ITextureBlitter> blitter_;
    ComPtr<IEditCharacter> host_;
    ComPtr<IUnknown> clipboard_;
    ULONG cookie_ = 0;
    std::vector<ComPtr<ITexture>> refreshQueue_;
    int dragState_ = 0;
    POINT downPoint_{0, 0};
    HFONT font_ = nullptr;
    uikit::CScrollHandler scroll_{*this};
    CConnectionPoints points_;
    CConnectionPoint* selectionPoint_ = nullptr;
    CConnectionPoint* menuPoint_ = nullptr;
};

} // namespace kinovane::views
