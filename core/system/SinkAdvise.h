// Keeps one sink advised on a source's connection point for as long as the
// holder lives, so the advise cannot outlive its owner.
#pragma once
#include "com/ComPtr.h"
using kinovane::ComPtr;
#include <ocidl.h>

class CSinkAdvise {
public:
    // Advises sink on the connection point of iid that source offers; when
    // anything fails, nothing is advised (Cookie() is 0) and nothing is
    // reported. Both objects, and the point advised on, are held until
    // destruction, which unadvises through that point.
    CSinkAdvise(IUnknown* source, IUnknown* sink, REFIID iid) noexcept;
    ~CSinkAdvise();

    CSinkAdvise(const CSinkAdvise&) = delete;
    CSinkAdvise& operator=(const CSinkAdvise&) = delete;

    DWORD Cookie() const noexcept { return cookie_; }
    bool IsAdvised() const noexcept { return cookie_ != 0; }

private:
    ComPtr<IConnectionPoint> FindConnectionPoint() const noexcept;

    IID iid_;
    DWORD cookie_ = 0;
    ComPtr<IUnknown> source_;
    ComPtr<IUnknown> sink_;
    ComPtr<IConnectionPoint> point_;
};
