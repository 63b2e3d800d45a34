/*
 * Ties a listener to the host for one global method and sorts what comes back. Connect builds the
 * paths from MethodName and hands this object to Listen, Disconnect uses the stored host and
 * cookie, and onEvent passes method calls on to the subclass. GetPivot relies on the subclass's
 * GetCentre for mode 1.
 */
#include "GlobalMethodListener.h"

#include "TextConversion.h"

#include <cstdio>
#include <string>

namespace kinovane {

namespace {

constexpr char kGlobalFolder[] = "class:globalfolder";

} // namespace

HRESULT CGlobalMethodListener::Connect(IEditCharacter* editChar) noexcept
{
    if (!editChar)
        return E_POINTER;
    return ComBoundary([&] {
        // Kept before Listen answers, so after a refused registration Disconnect still goes to the
        // host.
        editChar_ = ComPtr<IEditCharacter>(editChar);
        const char* method = MethodName();
        // A std::string cannot be built from null, so a missing name leaves the path ending in the
        // slash.
        std::string path = std::string(kGlobalFolder) + "/" + (method ? method : "");
        const std::wstring filterPath = AnsiToWide(path.c_str());
        const std::wstring sourcePath = AnsiToWide(kGlobalFolder);
        return editChar->Listen(esUserInterface, this, eventMethodCall, SOURCE_PHASE, ltClass, sourcePath.c_str(),
                                filterPath.c_str(), &cookie_);
    });
}

HRESULT CGlobalMethodListener::Disconnect() noexcept
{
    if (!editChar_)
        return S_FALSE;
    return editChar_->StopListening(cookie_);
}

STDMETHODIMP CGlobalMethodListener::onEvent(tagVornEvent* event) noexcept
{
    if (!event)
        return E_POINTER;
    if (event->type != eventMethodCall)
        return S_OK;
    return ComBoundary([&] { return OnMethodCall(*event); });
}

HRESULT CGlobalMethodListener::GetPivot(IUserObject* target, LONG mode, float x, float y, float z, LONG bAll,
                                        tagVertex3d* out)
{
    if (!out)
        return E_POINTER;
    *out = {0, 0, 0};
    switch (mode) {
    case 0:
        return S_OK;
    case 1:
        // A target without a centre leaves the origin: the pivot is never refused.
        if (FAILED(GetCentre(target, bAll, out)))
            *out = {0, 0, 0};
        return S_OK;
    default:
        *out = {x, y, z};
        return S_OK;
    }
}

} // namespace kinovane
