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
    explicit ComPtr(T* pointer) noexcept : pointer_(pointer) { AddRefHeld(); }

    ComPtr(const ComPtr& other) noexcept : pointer_(other.pointer_) { AddRefHeld(); }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}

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
        pointer_ = pointer;
    }
    // Hands the reference to the caller, who must release it.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(pointer_, nullptr); }

    void Reset() noexcept
    {
        if (T* old = std::exchange(pointer_, nullptr))
            old->Release();
    }

    // For out parameters: whatever was held is released first, so the slot
    // handed out is always empty and a second call cannot leak.
    T** put() noexcept
    {
        Reset();
        return &pointer_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // A new reference for the caller's out parameter.
    T* CopyOut() const noexcept
    {
        if (pointer_)
            pointer_->AddRef();
        return pointer_;
    }

    T* Get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    void Swap(ComPtr& other) noexcept { std::swap(pointer_, other.pointer_); }

    // Asks the held object for another interface.
    template <class U>
    HRESULT As(ComPtr<U>* out) const noexcept
    {
        if (!out)
            return E_POINTER;
        if (!pointer_) {
            out->Reset();
            return E_POINTER;
        }
        return pointer_->QueryInterface(__uuidof(U), out->put_void());
    }

    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.pointer_ == nullptr; }
    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.pointer_ == b.pointer_; }

private:
    void AddRefHeld() noexcept
    {
        if (pointer_)
            pointer_->AddRef();
    }

    T* pointer_ = nullptr;
};

} // namespace kinovane
