// The render walk: every object flagged Render is offered to its listeners
// before it draws itself and again after its subtree was drawn; an object
// flagged StopRender hides its whole subtree from the walk.
#include "events/EventDispatch.h"
#include "tree/HeldSnapshot.h"
#include "tree/Locks.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

namespace {

void RenderTree(CUserObject* object, tagVornEvent& render, tagVornEvent& postRender) noexcept
{
    DWORD flags;
    {
        CTreeLockGuard lock;
        flags = object->Flags();
    }
    if (flags & kFlagStopRender)
        return;
    const bool renders = (flags & kFlagRender) != 0;
    if (renders) {
        render.preventDefault = 0;
        render.obj = object->AsUserObject();
        dispatch::DeliverAlone(object, render);
        if (!render.preventDefault)
            object->Draw(&render);
    }
    // Taken after the drawing: listeners may have changed the children.
    CHeldSnapshot<CUserObject> children;
    {
        CTreeLockGuard lock;
        for (CUserObject* child = object->FirstChild(); child; child = child->NextSibling())
            if (!children.Add(child))
                break;
    }
    for (size_t i = 0; i < children.Count(); ++i)
        RenderTree(children[i], render, postRender);
    if (renders) {
        postRender.preventDefault = 0;
        postRender.obj = object->AsUserObject();
        dispatch::DeliverAlone(object, postRender);
    }
}

} // namespace

STDMETHODIMP CUserClassRoot::FireRender(IEditCharacter* editChar, ICharacterView* viewer, SHORT pane,
                                        SHORT viewDir) noexcept
{
    tagVornEvent render = MakeEvent(eventRender, nullptr, true);
    render.Render = {editChar, viewer, pane, viewDir};
    tagVornEvent postRender = MakeEvent(eventPostRender, nullptr, true);
    postRender.postRender = {editChar, viewer, pane, viewDir};
    ComPtr<CUserObject> hold(this);
    RenderTree(this, render, postRender);
    return S_OK;
}

} // namespace kinovane
