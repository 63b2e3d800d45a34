// The entry points of an event-style plug-in: RegisterEventHandlers creates
// and connects one object of each format class (in the order named) at the
// start-up call and stops and releases them at the shut-down call;
// GetSchema hands out the schema text the plug-in carries as a resource;
// DllMain keeps the module for it. A plug-in says
//
//   KINOVANE_PLUGIN_ENTRY(102, Import_arg_impl, Export_arg_impl)
//
// once, and lists RegisterEventHandlers @11 and GetSchema @15 in its
// module definition.
#pragma once

#include "com/HeldReference.h"
#include "Com_Impl.h"

#include <tuple>

namespace kinovane::kit {

// The module whose resources GetSchema reads; set by DllMain.
void SetPluginModule(HINSTANCE module) noexcept;
HINSTANCE PluginModule() noexcept;

// For the name "schema/ui" (any case): the size of the RT_MANIFEST resource
// `resourceId` of the plug-in's module, its bytes copied to `buffer` when
// that is not null. 0 for another name or a resource that cannot be found.
int SchemaResource(const char* name, void* buffer, int resourceId) noexcept;

// One object of each format class, each holding one reference.
template <class... Classes>
class CEventsMain {
public:
    // Creates and connects each class in order; a class that cannot be
    // made is left out.
    void Start(IEditCharacter* host) noexcept
    {
        std::apply([host](auto*&... object) { (Make(object, host), ...); }, classes_);
    }
    // Disconnects and releases each class in order.
    void Stop() noexcept
    {
        std::apply([](auto*&... object) { (Drop(object), ...); }, classes_);
    }

    template <class Class>
    CComImpl<Class>* Get() const noexcept
    {
        return std::get<CComImpl<Class>*>(classes_);
    }

private:
    template <class Object>
    static void Make(Object*& object, IEditCharacter* host) noexcept
    {
        object = nullptr;
        if (FAILED(Object::CreateInstance(&object)) || !object)
            return;
        NewReference(object);
        object->Connect(host);
    }
    template <class Object>
    static void Drop(Object*& object) noexcept
    {
        if (!object)
            return;
        object->Disconnect();
        ReleaseReference(object);
        object = nullptr;
    }

    std::tuple<CComImpl<Classes>*...> classes_{};
};

// The plug-in's one holder: null while it is not registered.
template <class... Classes>
CEventsMain<Classes...>*& EventsMain() noexcept
{
    static CEventsMain<Classes...>* holder = nullptr;
    return holder;
}

// A start-up call while registered and a shut-down call while not do
// nothing. Always 0.
template <class... Classes>
int RegisterFormatHandlers(IEditCharacter* host, BOOL startup) noexcept
{
    CEventsMain<Classes...>*& events = EventsMain<Classes...>();
    if (startup) {
        if (events || !host)
            return 0;
        auto* made = new (std::nothrow) CEventsMain<Classes...>();
        if (!made)
            return 0;
        made->Start(host);
        events = made;
        return 0;
    }
    if (!events)
        return 0;
    events->Stop();
    delete events;
    events = nullptr;
    return 0;
}

} // namespace kinovane::kit

#define KINOVANE_PLUGIN_ENTRY(SchemaId, ...)                                                                           \
    extern "C" int STDMETHODCALLTYPE RegisterEventHandlers(IEditCharacter* host, BOOL startup)                         \
    {                                                                                                                  \
        return ::kinovane::kit::RegisterFormatHandlers<__VA_ARGS__>(host, startup);                                    \
    }                                                                                                                  \
    extern "C" int STDMETHODCALLTYPE GetSchema(const char* name, void* buffer)                                         \
    {                                                                                                                  \
        return ::kinovane::kit::SchemaResource(name, buffer, SchemaId);                                                \
    }                                                                                                                  \
    extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)                                             \
    {                                                                                                                  \
        if (reason == DLL_PROCESS_ATTACH)                                                                              \
            ::kinovane::kit::SetPluginModule(module);                                                                  \
        return TRUE;                                                                                                   \
    }
