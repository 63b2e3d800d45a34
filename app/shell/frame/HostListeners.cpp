/*
 * Keeps one record per registered listener and, in it, a connection for each root where Listen
 * succeeded. Add and Connect go through ConnectRecord, which finds the source object below the
 * root, listens there and stores the cookie it gets. Remove, Disconnect and Clear end in
 * StopConnection, which hands that cookie back to the same source. The cookie Add returns is a
 * separate number, known only to this registry.
 */
#include "HostListeners.h"

#include "com/ComIdentity.h"

namespace kinovane::shell {

namespace {

bool KnownKind(eEventSourceType kind) noexcept
{
    return kind == esAll || kind == esActiveChar || kind == esUserInterface;
}

// The object at `path` under the root; the root itself for an empty path.
ComPtr<IUserObject> ObjectAt(IUserObject* root, const std::wstring& path)
{
    if (path.empty())
        return ComPtr<IUserObject>(root);
    ComPtr<IUserObject> found;
    // A path that does not resolve gives null: ConnectRecord then passes over that root, and Add
    // still answers S_OK.
    if (FAILED(root->GetObjectByPath(path.c_str(), found.put())))
        return nullptr;
    return found;
}

} // namespace

HRESULT CHostListeners::Add(eEventSourceType kind, IKinovaneEvents* listener, ULONG events, ULONG filter,
                            eListenerType type, const wchar_t* sourcePath, const wchar_t* filterPath,
                            const std::vector<IUserObject*>& roots, ULONG* cookie)
{
    // Without its cookie a listener could never be stopped.
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!KnownKind(kind) || !listener)
        return E_INVALIDARG;
    Record record;
    record.kind = kind;
    record.listener = ComPtr<IKinovaneEvents>(listener);
    record.events = events;
    record.filter = filter;
    record.type = type;
    record.sourcePath = sourcePath ? sourcePath : L"";
    record.filterPath = filterPath ? filterPath : L"";
    // The record is still a local here, so a listener of refreshes hears its first one before
    // *cookie is set.
    for (IUserObject* root : roots)
        if (root)
            ConnectRecord(record, root);
    record.cookie = ++lastCookie_;
    *cookie = record.cookie;
    records_.push_back(std::move(record));
    return S_OK;
}

HRESULT CHostListeners::Remove(ULONG cookie) noexcept
{
    for (auto record = records_.begin(); record != records_.end(); ++record) {
        if (record->cookie != cookie)
            continue;
        // Taken out first: a listener that stops others while it is stopped finds a consistent list.
        Record removed = std::move(*record);
        records_.erase(record);
        for (Connection& connection : removed.connections)
            StopConnection(connection);
        return S_OK;
    }
    return E_FAIL;
}

void CHostListeners::Connect(eEventSourceType kind, IUserObject* root)
{
    if (!root)
        return;
    // Kinds must be equal: a call with esActiveChar does not reach esAll records, which need their
    // own call with esAll. Repeating a call for the same root adds a second connection.
    for (Record& record : records_)
        if (record.kind == kind)
            ConnectRecord(record, root);
}

void CHostListeners::Disconnect(IUserObject* root) noexcept
{
    for (Record& record : records_) {
        for (auto connection = record.connections.begin(); connection != record.connections.end(); ++connection) {
            if (!SameComObject(connection->root.Get(), root))
                continue;
            StopConnection(*connection);
            // Erasing invalidates the iterator, so the loop must end here, after one connection
            // per record.
            record.connections.erase(connection);
            break;
        }
    }
}

void CHostListeners::Clear() noexcept
{
    // Emptied before any source is called, as in Remove. lastCookie_ is kept, so later cookies do
    // not start again at 1.
    std::vector<Record> records = std::move(records_);
    records_.clear();
    for (Record& record : records)
        for (Connection& connection : record.connections)
            StopConnection(connection);
}

void CHostListeners::ConnectRecord(Record& record, IUserObject* root)
{
    ComPtr<IUserObject> source = ObjectAt(root, record.sourcePath);
    if (!source)
        return;
    ComPtr<IUserObject> filterObject;
    // An empty filter path means no filter object, while an empty source path means the root
    // itself.
    if (!record.filterPath.empty())
        filterObject = ObjectAt(root, record.filterPath);
    Connection connection;
    if (FAILED(source->Listen(record.listener.Get(), record.events, record.filter, record.type, filterObject.Get(),
                              &connection.cookie)))
        return;
    connection.source = source;
    connection.root = ComPtr<IUserObject>(root);
    record.connections.push_back(std::move(connection));
    // A listener of refreshes learns at once that it has a whole new root to look at.
    if (record.events & eventRefresh) {
        // obj is the root even when sourcePath names an object below it, and the cookie is this
        // connection's, not the record's.
        tagVornEvent refresh{};
        refresh.size = sizeof(refresh);
        refresh.type = eventRefresh;
        refresh.cookie = record.connections.back().cookie;
        refresh.obj = root;
        refresh.Refresh.flags = 0xFFFFFFFF;
        record.listener->onEvent(&refresh);
    }
}

void CHostListeners::StopConnection(Connection& connection) noexcept
{
    if (connection.source)
        connection.source->StopListening(connection.cookie);
    // With source null, a second call does nothing.
    connection.source = nullptr;
    connection.root = nullptr;
    connection.cookie = 0;
}

} // namespace kinovane::shell
