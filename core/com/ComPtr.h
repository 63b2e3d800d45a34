// An owning reference to a COM interface: releases what it holds, so that no
// early return of a COM call chain leaks or double-releases a reference.
#pragma once
#include <unknwn.h>
#include <cstddef>
#include <utility>

namespace kinovane {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}

    // Shares the reference: the caller keeps its own.
    explicit ComPtr(T* pointer) noexcept : m_pointer(pointer) { AddRefHeld(); }

    ComPtr(const ComPtr& other) noexcept : m_pointer(other.m_pointer) { AddRefHeld(); }
    ComPtr(ComPtr&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}

    ComPtr& operator=(const ComPtr& other) noexcept
    {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    ~ComPtr() { Reset(); }

    // Takes over a reference the caller already owns (no AddRef).
    void Attach(T* pointer) noexcept
    {
        Reset();
        m_pointer = pointer;
    }
    // Hands the reference to the caller, who must release it.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_pointer, nullptr); }

    void Reset() noexcept
    {
        if (T* old = std::exchange(m_pointer, nullptr))
            old->Release();
    }

    // For out parameters: whatever was held is released first, so the slot
    // handed out is always empty and a second call cannot leak.
    T** put() noexcept
    {
        Reset();
        return &m_pointer;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // A new reference for the caller's out parameter.
    T* CopyOut() const noexcept
    {
        if (m_pointer)
            m_pointer->AddRef();
        return m_pointer;
    }

    T* Get() const noexcept { return m_pointer; }
    T* operator->() const noexcept { return m_pointer; }
    explicit operator bool() const noexcept { return m_pointer != nullptr; }

    void Swap(ComPtr& other) noexcept { std::swap(m_pointer, other.m_pointer); }

    // Asks the held object for another interface.
    template <class U>
    HRESULT As(ComPtr<U>* out) const noexcept
    {
        if (!out)
            return E_POINTER;
        if (!m_pointer) {
            out->Reset();
            return E_POINTER;
        }
        return m_pointer->QueryInterface(__uuidof(U), out->put_void());
    }

    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.m_pointer == nullptr; }
    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.m_pointer == b.m_pointer; }

private:
    void AddRefHeld() noexcept
    {
        if (m_pointer)
            m_pointer->AddRef();
    }

    T* m_pointer = nullptr;
};

} // namespace kinovane
