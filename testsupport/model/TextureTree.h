// A character root whose host loads textures from a table of images, with
// the texture, material and layer members declared the way the character
// schema declares them, and helpers for small test images.
#pragma once

#include "EventTestSupport.h"
#include "ModelTree.h"
#include "TextureBlitter.h"
#include "TestBstr.h"

#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {

// A BGRA_8888 image in plain memory.
struct TestImage {
    LONG width = 0;
    LONG height = 0;
    std::vector<BYTE> pixels;

    // Byte i holds (i * 7 + seed) mod 256, so with seed 0 the first pixel's bytes are 0, 7, 14,
    // 21. Because 7 is odd the sequence repeats only after 256 bytes, that is 64 pixels. Two
    // images of one size whose seeds differ differ in each byte.
    static TestImage Pattern(LONG width, LONG height, BYTE seed = 0)
    {
        TestImage image{width, height, std::vector<BYTE>(size_t(width) * size_t(height) * 4)};
        for (size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = BYTE(i * 7 + seed);
        return image;
    }
    // Returns the four bytes at (x, y) as one DWORD. In a 4 pixel wide image, (1, 2) starts at
    // byte (2 * 4 + 1) * 4 = 36. Nothing checks the range, so x and y must lie inside the image.
    DWORD Pixel(LONG x, LONG y) const
    {
        DWORD value;
        std::memcpy(&value, pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
        return value;
    }
    // Compares the sizes as well as the bytes, so a 2 x 8 and a 4 x 4 image with the same bytes
    // are not equal.
    bool operator==(const TestImage& other) const = default;
};

// A host whose importer fills a texture from its table of images by path;
// a path it does not know fails to load.
class CTextureHost final : public CTestHost {
public:
    STDMETHODIMP LoadTexture(LPCWSTR path, LONG filter, ITexture* texture, eTextureFormat) noexcept override
    {
        // Logged before the lookup, so a load that fails is recorded too. Path "a.bmp" with filter
        // 3 is stored as "a.bmp|3".
        loads.push_back(std::wstring(path) + L"|" + std::to_wstring(filter));
        // The key must match the requested path exactly, including its case and its slashes.
        auto found = images.find(path);
        if (found == images.end())
            return E_FAIL;
        TestImage& image = found->second;
        return texture->Create(image.width, image.height, BGRA_8888, image.width * 4, image.pixels.data(), nullptr, 0);
    }
    STDMETHODIMP OutputText(LPCWSTR text) noexcept override
    {
        // Texts are joined without a separator, so two calls with "a" and "b" leave "ab".
        output += text;
        return S_OK;
    }
    STDMETHODIMP CreateTextureBlitter(ITextureBlitter** blitter) noexcept override
    {
        if (!blitter)
            return E_POINTER;
        *blitter = nullptr;
        // The out pointer is already null here, so a host told not to offer a blitter fails with
        // E_OUTOFMEMORY and leaves the caller nothing to release.
        return offerBlitter ? ::kinovane::CreateTextureBlitter(blitter) : E_OUTOFMEMORY;
    }
    STDMETHODIMP UpdateMesh(IMesh*, ULONG) noexcept override
    {
        ++updates;
        return S_OK;
    }

    std::map<std::wstring, TestImage> images;
    std::vector<std::wstring> loads;
    std::wstring output;
    // Set to false to see how a caller copes when no blitter can be had.
    bool offerBlitter = true;
    int updates = 0;
};

class TextureTree : public ModelTree {
protected:
    TextureTree()
    {
        // Done in the constructor so that the host is in place before SetUp runs ModelTree::SetUp.
        textureHost_.Attach(new CTextureHost());
        rootHost_ = static_cast<IEditCharacter*>(textureHost_.Get());
    }

    void SetUp() override
    {
        // The base goes first, because the steps after it use rootRecord_ and top_.
        ModelTree::SetUp();
        rootRecord_->SetCacheTextures(true);
        DeclareMembers();
    }

    // The members that the character schema gives the texture classes.
    void DeclareMembers()
    {
        Declare(kClassTexture, L"Path", L"Text", kPropEmulated);
        // Width and Height are read-only and not persisted, while Path above has neither flag.
        Declare(kClassTexture, L"Width", L"Long", kPropEmulated | kPropReadOnly | kPropNoPersist);
        Declare(kClassTexture, L"Height", L"Long", kPropEmulated | kPropReadOnly | kPropNoPersist);
        DeclareEvent(kClassTexture, L"RefreshTextureData", {L"left", L"top", L"right", L"bottom", L"flag"});
        for (const wchar_t* color : {L"Diffuse", L"Ambient", L"Specular", L"Emissive"})
            Declare(kClassMaterial, color, L"Color", kPropEmulated);
        Declare(kClassMaterial, L"Shininess", L"Float", kPropEmulated);
        Declare(kClassMaterial, L"Transparency", L"Float", kPropEmulated);
        Declare(kClassTextureLayer, L"Type", L"Long", kPropEmulated);
        ComPtr<IUserObject> dataTypes, textureRef;
        ASSERT_EQ(top_->GetObjectByPath(L"./Schema/DataTypes", dataTypes.put()), S_OK);
        // The TextureRef type is created before the Texture member below is declared, because that
        // declaration names it as its type.
        ASSERT_EQ(dataTypes->CreateChildByID(L"TextureRef", kClassObjectRef, nullptr, textureRef.put()), S_OK);
        Declare(kClassTextureLayer, L"Texture", L"TextureRef", kPropEmulated);
        DeclareEvent(kClassTextureLayer, L"RefreshName", {});
        DeclareEvent(kClassTextureLayer, L"RefreshIcon", {});
    }

    // A failed ASSERT leaves only this helper. The caller goes on, with the test already marked as
    // failed.
    void Declare(DWORD classID, const wchar_t* name, const wchar_t* type, DWORD flags)
    {
        ComPtr<IUserClass> cls;
        ASSERT_EQ(top_->GetClassByID(classID, cls.put()), S_OK);
        AddPropertyIn(top_.Get(), cls.Get(), name, type, flags);
    }

    // Makes the event as a child of the class object, then one parameter child for each name, in
    // list order. All parameters get the type Long. An empty list, as for RefreshName, makes an
    // event without parameters.
    void DeclareEvent(DWORD classID, const wchar_t* name, std::initializer_list<const wchar_t*> longParameters)
    {
        ComPtr<IUserObject> cls, event;
        ASSERT_EQ(top_->GetObjectByID(classID, cls.put()), S_OK);
        ASSERT_EQ(cls->CreateChildByID(name, kClassCustomEvent, nullptr, event.put()), S_OK);
        ComPtr<IUserDataType> longType;
        ASSERT_EQ(top_->GetDataTypeByName(L"Long", longType.put()), S_OK);
        for (const wchar_t* parameter : longParameters) {
            ComPtr<IUserObject> made;
            ASSERT_EQ(event->CreateChildByID(parameter, kClassParameter, nullptr, made.put()), S_OK);
            ComPtr<IUserProperty> property;
            // The new child is typed through its IUserProperty interface, so a parameter object
            // has to offer that interface as well.
            ASSERT_EQ(made.As(&property), S_OK);
            ASSERT_EQ(property->putref_DataType(longType.Get()), S_OK);
        }
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failure is
    // therefore reported here, but the test carries on with whatever pointer came back.
    ComPtr<ITexture> NewTexture(const wchar_t* name, const wchar_t* path = nullptr, LONG filter = 0)
    {
        ComPtr<ITexture> texture;
        Bstr n(name), p(path);
        EXPECT_EQ(model_->CreateTexture(n.b, p.b, filter, texture.put()), S_OK);
        return texture;
    }

    ComPtr<IMaterial> NewMaterial(const wchar_t* name)
    {
        ComPtr<IMaterial> material;
        Bstr n(name);
        EXPECT_EQ(model_->CreateMaterial(n.b, material.put()), S_OK);
        return material;
    }

    // Reads the whole texture back as BGRA_8888 with rows of width * 4 bytes, the layout that Put
    // writes, so the result can be compared with a TestImage by ==. A 4 x 2 texture gives 32 bytes
    // in rows of 16. If either side is 0, the pixels stay empty and GetColors is not called.
    static TestImage ImageOf(ITexture* texture)
    {
        TestImage image;
        texture->get_Width(&image.width);
        texture->get_Height(&image.height);
        image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
        if (!image.pixels.empty()) {
            EXPECT_EQ(texture->GetColors(0, 0, image.width, image.height, BGRA_8888, image.width * 4,
                                         image.pixels.data(), nullptr, 0),
                      S_OK);
        }
        return image;
    }

    static void Put(ITexture* texture, const TestImage& image)
    {
        // Create takes a non-const pointer, hence the cast on the caller's const image.
        ASSERT_EQ(texture->Create(image.width, image.height, BGRA_8888, image.width * 4,
                                  const_cast<BYTE*>(image.pixels.data()), nullptr, 0),
                  S_OK);
    }

    // Listens to every event of `object` and of what bubbles up to it.
    ComPtr<CTestListener> ListenTo(IUserObject* object, const wchar_t* tag, CTestListener::Action action = {})
    {
        ComPtr<CTestListener> listener;
        // Listeners made here are all given the same events_ log, and the tag tells their entries
        // apart.
        listener.Attach(new CTestListener(events_, tag, std::move(action)));
        // The cookie is dropped when this returns, so a test cannot use it to end the listening.
        DWORD cookie = 0;
        EXPECT_EQ(object->Listen(listener.Get(), DWORD(eventAll), 3, ltInstance, nullptr, &cookie), S_OK);
        return listener;
    }

    // The object must not be null, since it is called directly.
    ComPtr<IUserObject> ObjectOf(IUnknown* object)
    {
        ComPtr<IUserObject> user;
        EXPECT_EQ(object->QueryInterface(IID_PPV_ARGS(user.put())), S_OK);
        return user;
    }

    // Kept as the concrete class so that tests can fill images and read loads, output and updates.
    ComPtr<CTextureHost> textureHost_;
    EventLog events_;
};

} // namespace kinovane::testing
