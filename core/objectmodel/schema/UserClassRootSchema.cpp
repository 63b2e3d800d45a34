// The root's side of schema application: GUID mode and the GUID map, the
// nesting bounds, and the application itself between "BeforeLoad" and
// "Loaded" with the root's events recorded.
#include "classes/UserClassRoot.h"

#include "tree/Locks.h"
#include "tree/ProgramServices.h"
#include "RootEventHost.h"
#include "schema/SchemaApply.h"

namespace kinovane {

void CUserClassRoot::SetGuidMode(bool on) noexcept
{
    CTreeLockGuard lock;
    guidMode_ = on;
}

bool CUserClassRoot::GuidMode() const noexcept
{
    CTreeLockGuard lock;
    return guidMode_;
}

HRESULT CUserClassRoot::SetExtensionFolder(const wchar_t* folder) noexcept
{
    // The folder kept a buffer of 256 characters.
    constexpr size_t kMaxFolderLength = 255;
    // A null folder counts as empty text and so clears the stored one. 255 characters are accepted
    // and 256 refused, and a refusal leaves the stored folder as it was.
    const std::wstring_view text = folder ? std::wstring_view(folder) : std::wstring_view();
    if (text.size() > kMaxFolderLength)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    return ComBoundary([&] {
        extensionFolder_.assign(text);
        return S_OK;
    });
}

void CUserClassRoot::SetGuidProperty(IUserProperty* property) noexcept
{
    CTreeLockGuard lock;
    guidProperty_ = ComPtr<IUserProperty>(property);
}

// The map only yields an ID. The object found under it must also carry the same GUID in its own
// text, so a stale entry gives null and not a stranger.
CUserObject* CUserClassRoot::FindObjectByGuid(const GUID& guid) const noexcept
{
    CTreeLockGuard lock;
    auto found = guidMap_.find(guid);
    if (found == guidMap_.end())
        return nullptr;
    CUserObject* object = LookupID(found->second);
    // The ID of a removed object may belong to another object by now.
    wchar_t text[64] = {};
    StringFromGUID2(guid, text, 64);
    return (object && NamesEqual(object->Guid(), text)) ? object : nullptr;
}

void CUserClassRoot::MapGuid(const GUID& guid, DWORD id) noexcept
{
    CTreeLockGuard lock;
    // An entry that still leads to its object is kept, so the first live object with a GUID wins;
    // a stale entry is overwritten below. The lookup takes the tree lock again while it is held
    // here, so the lock has to be reentrant.
    if (FindObjectByGuid(guid))
        return;
    try {
        guidMap_[guid] = id;
    } catch (const std::bad_alloc&) {
        // The object is then found by its name only.
    }
}

namespace {

// The count rises only on success, so a refused entry must not be followed by the matching Leave
// call. With a limit of 2, the counts 0 and 1 let a caller in and 2 turns it away.
bool EnterBounded(int& count, int limit) noexcept
{
    if (count >= limit)
        return false;
    ++count;
    return true;
}

} // namespace

bool CUserClassRoot::EnterSchemaLevel() noexcept
{
    return EnterBounded(schemaLevels_, kMaxSchemaLevels);
}
void CUserClassRoot::LeaveSchemaLevel() noexcept
{
    --schemaLevels_;
}
bool CUserClassRoot::EnterSchemaApplication() noexcept
{
    return EnterBounded(schemaApplications_, kMaxSchemaApplications);
}
void CUserClassRoot::LeaveSchemaApplication() noexcept
{
    --schemaApplications_;
}

void CUserClassRoot::FireRootEvent(DWORD code, const wchar_t* name) noexcept
{
    if (!host_)
        return;
    ComPtr<IRootEventHost> host;
    // The host is asked for the event interface on each call; one that does not offer it simply
    // gets no event.
    if (SUCCEEDED(host_->QueryInterface(IID_PPV_ARGS(host.put()))))
        host->FireRootEvent(code, name, this);
}

HRESULT CUserClassRoot::ApplySchema(CXmlDocument& document, CUserObject* parent, DWORD flags, DWORD mask, DWORD value,
                                    bool move, const char* version) noexcept
{
    FireRootEvent(rootBeforeLoad, L"BeforeLoad");
    const HRESULT result = ApplySchemaDocument(document, parent, flags, mask, value, move, version);
    // Fired whatever the result, so every "BeforeLoad" is followed by a "Loaded", even when the
    // parent was null.
    FireRootEvent(rootLoaded, L"Loaded");
    return result;
}

HRESULT CUserClassRoot::ApplySchemaDocument(CXmlDocument& document, CUserObject* parent, DWORD flags, DWORD mask,
                                            DWORD value, bool move, const char* version) noexcept
{
    // Checked before recording starts, because this return would skip the RecordEvents(FALSE)
    // below.
    if (!parent)
        return E_INVALIDARG;
    // Keeps the root referenced until the last member call here has returned, even if the
    // application leads others to release theirs.
    ComPtr<IUserClassRoot> hold(this);
    RecordEvents(TRUE);
    HRESULT result;
    {
        // The inner scope releases this lock before RecordEvents(FALSE) runs.
        CTreeLockGuard lock;
        if (EnterSchemaApplication()) {
            result = ApplySchemaElements(*this, document, parent, flags, mask, value, move, version);
            LeaveSchemaApplication();
        } else {
            WriteLog(L"Schema XML applications nest too deeply; a document was left out");
            result = kErrSchemaTooDeep;
        }
    }
    RecordEvents(FALSE);
    return result;
}

} // namespace kinovane
