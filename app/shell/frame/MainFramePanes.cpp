// The object trees of the Animations, Skeleton and Model panes, and the
// provider and the data-type mirror of the Properties pane: made with the
// frame's windows, given the object clipboard and the frame's sinks, rooted
// at the current character's folders, and taken down with the frame.
#include "MainFrame.h"

#include "ObjectTree.h"
#include "PropertyProvider.h"
#include "SchemaMirror.h"
#include "SinkAdvise.h"
#include "clipboard/ObjectClipboard.h"
#include "tree/ObjectFlags.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

namespace kinovane::shell {

namespace {

// The downcast has no runtime check, so it holds only for the pointer that BindTrees stored from
// CreateAdvised. UnbindTrees needs the concrete type to call Disconnect.
panes::CPropertyProvider* ProviderOf(IQdComObjectLoaderEvents* provider) noexcept
{
    // The frame made it: the interface is that object's.
    return static_cast<panes::CPropertyProvider*>(provider);
}

// Gives null for a null object and for one without IOleWindow, so callers may pass an empty tree
// slot.
HWND WindowOf(IUnknown* object) noexcept
{
    ComPtr<IOleWindow> window;
    HWND handle = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(__uuidof(IOleWindow), window.put_void())))
        window->GetWindow(&handle);
    return handle;
}

// The kind tells the control how to take the object: kTreeRoot to root a tree at it, kTreeSelected
// to select it. A null object clears that kind, and a control without ISelectionContainer is
// passed over silently.
void SelectIn(IUnknown* control, IUnknown* object, DWORD kind) noexcept
{
    ComPtr<ISelectionContainer> container;
    if (!control || FAILED(control->QueryInterface(__uuidof(ISelectionContainer), container.put_void())))
        return;
    IUnknown* objects[1] = {object};
    // Clearing is a count of 0 with no array, not an array holding one null pointer.
    container->SelectObjects(object ? 1 : 0, object ? objects : nullptr, kind);
}

} // namespace

void CMainFrame::CreateTrees() noexcept
{
    // The slot number matters later: 0 is Animations, 1 Skeleton, 2 Model, the order of the
    // folders in RootTrees and SelectInTrees. A tree that can't be made leaves its slot empty
    // instead of moving the others up.
    for (size_t i = 0; i < trees_.size(); ++i) {
        panes::CObjectTree* made = nullptr;
        if (FAILED(panes::CObjectTree::Create(&made)) || !made)
            continue;
        ComPtr<panes::CObjectTree> tree;
        tree.Attach(made);
        // The Animations tab comes first and shows; the others wait behind it.
        const DWORD style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (i == 0 ? WS_VISIBLE : 0);
        // A slot is filled only once its window exists; otherwise the local pointer drops the tree
        // at the end of the pass.
        if (tree->CreateTreeWindow(PaneParent(), RECT{0, 0, 250, 250}, style))
            trees_[i] = ComPtr<IQdObjectTree>(static_cast<IQdObjectTree*>(tree.Get()));
    }
}

void CMainFrame::HostTree(size_t index, IQdPane* pane) noexcept
{
    if (index >= trees_.size() || !trees_[index] || !pane)
        return;
    BestEffort(pane->put_WindowHandle(WindowOf(trees_[index].Get())));
    BestEffort(pane->putref_Control(trees_[index].Get()));
}

void CMainFrame::BindTrees() noexcept
{
    // Stays null without an object clipboard, and the trees are then given null.
    ComPtr<IUnknown> clipboard;
    if (clipboard_)
        BestEffort(clipboard_->QueryInterface(__uuidof(IUnknown), clipboard.put_void()));
    for (const ComPtr<IQdObjectTree>& tree : trees_) {
        if (!tree)
            continue;
        BestEffort(tree->putref_Clipboard(clipboard.Get()));
        try {
            // One frame object serves both event interfaces, so each cast picks the base that
            // matches the identifier beside it.
            treeEvents_.push_back(std::make_unique<CSinkAdvise>(tree.Get(), static_cast<CControlSinkPart*>(this),
                                                                __uuidof(CControlSinkPart)));
            treeEvents_.push_back(std::make_unique<CSinkAdvise>(tree.Get(), static_cast<ITreeEventSink*>(this),
                                                                __uuidof(ITreeEventSink)));
        } catch (...) {
            // Out of memory: that tree's notifications stay unheard.
        }
    }
    // The provider comes last because the early return below must not keep the trees from being
    // bound; it leaves provider_ as it was.
    const ComPtr<IQdPropertyBrowser> browser = PropertyBrowser();
    ComPtr<IQdComObjectLoader> loader;
    panes::CPropertyProvider* made = nullptr;
    if (!browser || FAILED(browser->get_DataLoader(loader.put())) || !loader ||
        FAILED(panes::CPropertyProvider::CreateAdvised(loader.Get(), &made)))
        return;
    provider_.Attach(made);
}

void CMainFrame::RootTrees(ICharacter* character) noexcept
{
    // The Properties pane lets go of what it showed of the former character.
    if (propertiesPane_) {
        ComPtr<IDispatch> control;
        if (SUCCEEDED(propertiesPane_->get_Control(control.put())))
            SelectIn(control.Get(), nullptr, kTreeSelected);
    }
    // A folder that can't be had stays null, and so does each one when there is no character. The
    // loop at the end then clears that tree's root, so no tree keeps the former character's
    // objects.
    std::array<ComPtr<IUserObject>, 3> folders;
    if (character) {
        character->GetAnimations(folders[0].put());
        ComPtr<ISkeleton> skeleton;
        if (SUCCEEDED(character->GetSkeleton(skeleton.put())) && skeleton)
            skeleton.As(&folders[1]);
        ComPtr<IModel> model;
        if (SUCCEEDED(character->GetModel(model.put())) && model)
            model.As(&folders[2]);
    }
    for (size_t i = 0; i < trees_.size(); ++i)
        SelectIn(trees_[i].Get(), folders[i].Get(), kTreeRoot);
}

// Selects the object in the tree whose folder is the object itself or one of its ancestors, then
// shows it in Properties even if no tree holds it.
void CMainFrame::SelectInTrees(IUserObject* object) noexcept
{
    ICharacter* character = document_.Character();
    if (!object || !character)
        return;
    std::array<ComPtr<IUserObject>, 3> folders;
    BestEffort(character->GetAnimations(folders[0].put()));
    ComPtr<ISkeleton> skeleton;
    if (SUCCEEDED(character->GetSkeleton(skeleton.put())) && skeleton)
        BestEffort(skeleton.As(&folders[1]));
    ComPtr<IModel> model;
    if (SUCCEEDED(character->GetModel(model.put())) && model)
        BestEffort(model.As(&folders[2]));
    for (size_t i = 0; i < trees_.size(); ++i) {
        if (!folders[i] || !trees_[i])
            continue;
        // For ./Skeleton/Hips/Spine the climb goes Spine, Hips, Skeleton and matches folders[1],
        // so tree 1 selects Spine. For the other trees it runs on until a parent is null or
        // GetParent fails, and they keep their selection.
        for (ComPtr<IUserObject> up(object); up;) {
            if (SameComObject(up.Get(), folders[i].Get())) {
                SelectIn(trees_[i].Get(), object, kTreeSelected);
                break;
            }
            ComPtr<IUserObject> parent;
            if (FAILED(up->GetParent(parent.put())))
                break;
            up = std::move(parent);
        }
    }
    ShowInProperties(object);
}

void CMainFrame::ShowHiddenInTrees(bool show) noexcept
{
    // The first argument names the flag concerned in both cases; the second is 0 to show hidden
    // objects and the flag itself to hide them.
    for (const ComPtr<IQdObjectTree>& tree : trees_)
        if (tree)
            tree->SetHiddenFlags(kFlagHidden, show ? 0 : kFlagHidden);
}

void CMainFrame::ShowInProperties(IUnknown* object) noexcept
{
    if (!propertiesPane_)
        return;
    ComPtr<IDispatch> control;
    if (SUCCEEDED(propertiesPane_->get_Control(control.put())))
        SelectIn(control.Get(), object, kTreeSelected);
}

// The old mirror is detached before anything else is checked, so a null root simply takes it down,
// as UnbindTrees does.
void CMainFrame::MirrorDataTypes(IUserClassRoot* root) noexcept
{
    if (schemaMirror_) {
        schemaMirror_->Detach();
        schemaMirror_ = nullptr;
    }
    const ComPtr<IQdPropertyBrowser> browser = PropertyBrowser();
    ComPtr<IQdEditManager> manager;
    if (!root || !browser || FAILED(browser->get_EditManager(manager.put())) || !manager)
        return;
    // The frame's pointer takes over the new object here; the call below is the mirror's own
    // Attach, which ties it to the root and the edit manager. If memory runs out the pointer is
    // null and there is no mirror.
    schemaMirror_.Attach(new (std::nothrow) CSchemaMirror());
    if (schemaMirror_)
        schemaMirror_->Attach(root, manager.Get(), static_cast<CHostPart*>(this));
}

// Each step leaves its member empty, so a second call finds nothing left to take down.
void CMainFrame::UnbindTrees() noexcept
{
    MirrorDataTypes(nullptr);
    if (provider_) {
        // Disconnect must come before the pointer is cleared, as the frame has no other way to
        // reach the provider afterwards.
        ProviderOf(provider_.Get())->Disconnect();
        provider_ = nullptr;
    }
    for (const ComPtr<IQdObjectTree>& tree : trees_) {
        if (!tree)
            continue;
        SelectIn(tree.Get(), nullptr, kTreeRoot);
        BestEffort(tree->putref_Clipboard(nullptr));
    }
    // The sink connections go while the trees they were made with are still held by their slots.
    treeEvents_.clear();
    for (ComPtr<IQdObjectTree>& tree : trees_) {
        // The window is destroyed before the slot lets go of the tree, since its handle is asked
        // of the tree object.
        if (HWND window = WindowOf(tree.Get()))
            DestroyWindow(window);
        tree = nullptr;
    }
}

} // namespace kinovane::shell
