// CategorizeProperties.h - how a property browser groups an object's
// properties. The platform's headers do not declare it, so the system does,
// with its well-known ID.
#pragma once

#include <oaidl.h>

typedef int PROPCAT;

struct ICategorizeProperties : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE MapPropertyToCategory(DISPID dispid, PROPCAT* ppropcat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCategoryName(PROPCAT propcat, LCID lcid, BSTR* pbstrName) = 0;
};

__CRT_UUID_DECL(ICategorizeProperties, 0x4d07fc10, 0xf931, 0x11ce, 0xb0, 0x01, 0x00, 0xaa, 0x00, 0x68, 0x84, 0xe5)

inline constexpr IID IID_ICategorizeProperties = {
    0x4d07fc10, 0xf931, 0x11ce, {0xb0, 0x01, 0x00, 0xaa, 0x00, 0x68, 0x84, 0xe5}};
