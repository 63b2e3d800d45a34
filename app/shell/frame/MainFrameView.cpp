// The 3D view in the frame: its window is made with the other hosted windows,
// its pane holds it, it is bound to the host once the editor stands, and it
// gives back the host, the clipboard and the frame's sinks before it goes.
#include "MainFrame.h"

#include "CharacterView.h"
#include "CustomizeTools.h"
#include "DialogStandIns.h"
#include "ToolBoxPane.h"
#include "clipboard/ObjectClipboard.h"
#include "tree/ProgramServices.h"
#include "com/BestEffort.h"

namespace kinovane::shell {

namespace {

// The view's picking interface; a view without it comes from another version
// of the program.
constexpr GUID kHitTestInterface = {0x5d2b21d3, 0x6bb4, 0x45d5, {0xa9, 0x87, 0x40, 0xa7, 0x1c, 0x94, 0x5d, 0x67}};

} // namespace

void CMainFrame::CreateView() noexcept
{
    ComPtr<CCharacterView> view;
    if (FAILED(CCharacterView::Create(view.put())) || !view)
        return;
    // Its renderer starts once the frame's other windows stand, which are
    // built while the renderer's preparation is still under way.
    view->HoldRendererStart();
    const RECT first{0, 0, 250, 250};
    HWND window = view->CreateViewWindow(PaneParent(), first);
    if (!window)
        return;
    view_ = view;
    viewWindow_ = window;
}

void CMainFrame::CreateToolBox() noexcept
{
    tools::CToolBoxPane* made = nullptr;
    if (FAILED(tools::CToolBoxPane::Create(&made)) || !made)
        return;
    ComPtr<tools::CToolBoxPane> toolBox;
    toolBox.Attach(made);
    if (!toolBox->CreatePaneWindow(PaneParent(), RECT{0, 0, 250, 250}))
        return;
    toolBox->SetCustomizeRunner(&tools::RunCustomizeTools);
    toolBox->SetToolListPicker([](HWND owner, IUserObject* current) -> ComPtr<IUserObject> {
        ComPtr<IUserClassRoot> root;
        ComPtr<IUserObject> top;
        ComPtr<IUserClass> listClass;
        ComPtr<IDispatch> rootObject, currentObject, filter;
        if (!current || FAILED(current->GetRoot(root.put())) || !root || FAILED(root.As(&top)) || !top ||
            FAILED(top->GetClassByName(L"ToolDisplayList", listClass.put())) || !listClass ||
            FAILED(top.As(&rootObject)) || FAILED(listClass.As(&filter)))
            return nullptr;
        BestEffort(current->QueryInterface(IID_PPV_ARGS(currentObject.put())));
        ObjectPickRequest request;
        request.owner = owner;
        request.root = rootObject.Get();
        request.current = currentObject.Get();
        request.filter = filter.Get();
        request.title = L"Select Tool List";
        ComPtr<IUserObject> chosen;
        if (PickObjects(request) && request.chosen)
            BestEffort(request.chosen->QueryInterface(IID_PPV_ARGS(chosen.put())));
        return chosen;
    });
    toolBox->Startup(static_cast<CHostPart*>(this), view_ ? static_cast<ICharacterView*>(view_.Get()) : nullptr);
    toolBox_ = toolBox;
}

void CMainFrame::ReleaseToolBox() noexcept
{
    if (!toolBox_)
        return;
    if (view_)
        view_->SetSelEditor(nullptr);
    const ComPtr<tools::CToolBoxPane> toolBox = std::move(toolBox_);
    toolBox->Shutdown();
    if (toolBox->Handle())
        DestroyWindow(toolBox->Handle());
}

void CMainFrame::BindView() noexcept
{
    AdviseAnimationBar();
    if (!view_)
        return;
    IUnknown* source = static_cast<ICharacterView*>(view_.Get());
    const struct {
        IUnknown* sink;
        IID iid;
    } sinks[] = {
        {static_cast<IViewRenderSink*>(this), __uuidof(IViewRenderSink)},
        {static_cast<CControlSinkPart*>(this), __uuidof(CControlSinkPart)},
        {static_cast<IViewMouseSink*>(this), __uuidof(IViewMouseSink)},
    };
    for (const auto& sink : sinks)
        try {
            viewEvents_.push_back(std::make_unique<CSinkAdvise>(source, sink.sink, sink.iid));
        } catch (...) {
            // Out of memory: that sink stays unadvised.
        }
    ComPtr<IUnknown> clipboard;
    if (clipboard_)
        BestEffort(clipboard_->QueryInterface(__uuidof(IUnknown), clipboard.put_void()));
    view_->SetClipboard(clipboard.Get());
    view_->SetEditCharacter(static_cast<CHostPart*>(this));
    // The view's calls go to the tool box, which passes them to the current tool.
    view_->SetSelEditor(toolBox_ ? static_cast<IVisualPlugin*>(toolBox_.Get()) : nullptr);
    ComPtr<IUnknown> hitTest;
    if (FAILED(view_->QueryInterface(kHitTestInterface, hitTest.put_void())))
        WriteLog(L"An older version of Kinovane was installed after this version.  You will need to\r\n"
                 L"reinstall this version in order for the program to run correctly.");
}

void CMainFrame::UnbindView() noexcept
{
    if (!view_)
        return;
    view_->SetSelEditor(nullptr);
    view_->SetClipboard(nullptr);
    view_->SetEditorCol(nullptr);
    view_->SetEditCharacter(nullptr);
    viewEvents_.clear();
}

void CMainFrame::ResetViewPanes() noexcept
{
    if (!view_)
        return;
    SHORT panes = 0;
    view_->GetPaneCount(&panes);
    for (SHORT pane = 0; pane < panes; ++pane) {
        view_->ResetAllViews(pane);
        view_->EnsureVisible(pane);
    }
}

void CMainFrame::RedrawView(bool all) noexcept
{
    if (view_)
        view_->Redraw(all ? TRUE : FALSE);
}

STDMETHODIMP CMainFrame::GetViewer(ICharacterView** ppViewer) noexcept
{
    if (!ppViewer)
        return E_POINTER;
    *ppViewer = nullptr;
    return view_ ? view_->QueryInterface(__uuidof(ICharacterView), reinterpret_cast<void**>(ppViewer)) : S_OK;
}

STDMETHODIMP CMainFrame::OnViewMouseMove(IUnknown*, LONG, float x, float y, float z) noexcept
{
    const float position[] = {x, y, z};
    UpdateStatusBar(position);
    return S_OK;
}

} // namespace kinovane::shell
