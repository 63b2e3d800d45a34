/*
 * Checks materials and their texture layers through their interfaces: defaults and limits, the
 * names and icons layers show, the events a change raises, and what survives streaming, deletion
 * with undo, and dropping. Describe turns a material and its layers into one line of text, so that
 * states before and after an operation can be compared in one step. The undo tests start recording
 * after the set-up, so a single Undo takes back just the last operation. A clipboard is attached
 * to the tree before use and detached at the end.
 */
#include "TextureTree.h"
#include "TreeItem.h"
#include "clipboard/ObjectClipboard.h"
#include "streams/GrowingStream.h"
#include "streams/ObjectStreamFormat.h"
#include "StreamHelpers.h"
#include "texture/TextureLayer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kinovane::testing {
namespace {

class Materials : public TextureTree {
protected:
    // Uses EXPECT_EQ because ASSERT_EQ returns without a value and does not compile in a function
    // that returns one.
    ComPtr<ITextureLayer> AddLayer(IMaterial* material, LONG type, ITexture* texture)
    {
        ComPtr<ITextureLayer> layer;
        EXPECT_EQ(material->CreateTextureLayer(type, texture, layer.put()), S_OK);
        return layer;
    }

    // Gives (null) for a missing string, so that no name and an empty name stay distinct. It hides
    // the free function of the same name, which a test below therefore calls as testing::NameOf.
    static std::wstring NameOf(ITextureLayer* layer)
    {
        BSTR name = nullptr;
        EXPECT_EQ(layer->get_Name(&name), S_OK);
        std::wstring text = name ? name : L"(null)";
        SysFreeString(name);
        return text;
    }

    // The icon index is read from the record behind the interface, so the layer must belong to the
    // tree of the given root.
    static LONG IconOf(ITextureLayer* layer, CUserClassRoot* root)
    {
        return dynamic_cast<CTextureLayer*>(root->FindObject(layer))->IconIndex();
    }

    // Every property of a material and its layers, as text.
    static std::wstring Describe(IMaterial* material)
    {
        // A new material with one layer of type 2 on a texture with ID 5 gives 4290822336
        // 4290822336 4278190080 4278190080 40.000000 0.000000 [2:5].
        OLE_COLOR colors[4] = {};
        float shininess = 0, transparency = 0;
        material->get_diffuse(&colors[0]);
        material->get_Ambient(&colors[1]);
        material->get_specular(&colors[2]);
        material->get_Emissive(&colors[3]);
        material->get_Shininess(&shininess);
        material->get_Transparency(&transparency);
        std::wstring text;
        for (OLE_COLOR c : colors)
            text += std::to_wstring(c) + L" ";
        text += std::to_wstring(shininess) + L" " + std::to_wstring(transparency);
        ComPtr<IUserObject> object, child;
        material->QueryInterface(IID_PPV_ARGS(object.put()));
        // Layers are added in sibling order, so a changed order changes the text as well.
        for (HRESULT hr = object->GetFirstChild(child.put()); hr == S_OK;) {
            ComPtr<ITextureLayer> layer;
            ComPtr<ITexture> texture;
            LONG type = -1;
            child.As(&layer);
            layer->get_type(&type);
            layer->get_Texture(texture.put());
            text +=
                L" [" + std::to_wstring(type) + L":" + (texture ? std::to_wstring(IdOf(texture.Get())) : L"-") + L"]";
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
        return text;
    }
};

TEST_F(Materials, ANewMaterialHasTheDefaultLookAndClampsShininess)
{
    ComPtr<IMaterial> material = NewMaterial(L"Skin");
    // The starting values differ from the defaults, so a getter that wrote nothing would be
    // noticed.
    OLE_COLOR diffuse = 0, specular = 1;
    float shininess = 0;
    material->get_diffuse(&diffuse);
    material->get_specular(&specular);
    material->get_Shininess(&shininess);
    EXPECT_EQ(diffuse, 0xFFC0C0C0u);
    EXPECT_EQ(specular, 0xFF000000u);
    EXPECT_EQ(shininess, 40.0f);

    // Each pair holds the value set and the value read back; NAN lands on the upper limit, the
    // same as 500.
    const std::pair<float, float> cases[] = {{-5, 0}, {500, 128}, {128, 128}, {64.5f, 64.5f}, {NAN, 128}};
    for (const auto& [set, stored] : cases) {
        ASSERT_EQ(material->put_Shininess(set), S_OK);
        material->get_Shininess(&shininess);
        EXPECT_EQ(shininess, stored) << set;
    }
    float transparency = 0;
    ASSERT_EQ(material->put_Transparency(3.5f), S_OK);
    material->get_Transparency(&transparency);
    EXPECT_EQ(transparency, 3.5f) << "transparency is not limited";
}

TEST_F(Materials, EveryColourAssignmentIsAnUndoableChange)
{
    ComPtr<IMaterial> material = NewMaterial(L"Skin");
    ListenTo(ObjectOf(material.Get()).Get(), L"m");
    StartUndo();
    ASSERT_EQ(material->put_diffuse(0x112233), S_OK);
    ASSERT_EQ(material->put_diffuse(0x112233), S_OK);
    EXPECT_EQ(events_.Events(), L"prop(Skin) prop(Skin)") << "the same value is raised again";
    ASSERT_EQ(material->put_Emissive(0x00FF00), S_OK);
    // Takes back the emissive colour alone, which returns to its default; the two diffuse
    // assignments are earlier steps.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    OLE_COLOR emissive = 0;
    material->get_Emissive(&emissive);
    EXPECT_EQ(emissive, 0xFF000000u);
}

TEST_F(Materials, LayersShowTheirTextureOrTheirKind)
{
    ComPtr<IMaterial> material = NewMaterial(L"Skin");
    ComPtr<ITexture> skin = NewTexture(L"skin");
    // This layer comes first among the siblings, and the search by type near the end of the test
    // depends on that.
    ComPtr<ITextureLayer> alpha = AddLayer(material.Get(), 2, skin.Get());
    EXPECT_EQ(NameOf(alpha.Get()), L"skin");
    EXPECT_EQ(IconOf(alpha.Get(), rootRecord_), 30);
    EXPECT_EQ(testing::NameOf(ObjectOf(alpha.Get()).Get()), L"") << "its own name stays empty";
    BSTR shown = nullptr;
    ComPtr<ITreeItem> item;
    ASSERT_EQ(alpha->QueryInterface(IID_PPV_ARGS(item.put())), S_OK);
    ASSERT_EQ(item->CopyName(&shown), S_OK);
    EXPECT_STREQ(shown, L"skin") << "the tree item shows the computed name";
    SysFreeString(shown);

    struct Case {
        LONG type;
        bool texture;
        const wchar_t* name;
        LONG icon;
    };
    // With a texture the layer shows the texture's name whatever its type; without one it shows
    // the name of its kind, and types 7 and -1 have none. The rows without a texture all expect
    // icon 32, so the type affects the icon just while there is a texture.
    const Case cases[] = {
        {0, true, L"skin", 29},       {1, true, L"skin", 33},       {3, true, L"skin", 31},
        {4, true, L"skin", 31},       {5, true, L"skin", 30},       {7, true, L"skin", 32},
        {0, false, L"Color Map", 32}, {2, false, L"Alpha Map", 32}, {4, false, L"Environment Map", 32},
        {5, false, L"Light Map", 32}, {7, false, L"(null)", 32},    {-1, false, L"(null)", 32},
    };
    for (const Case& c : cases) {
        ComPtr<ITextureLayer> layer = AddLayer(material.Get(), c.type, c.texture ? skin.Get() : nullptr);
        EXPECT_EQ(NameOf(layer.Get()), c.name) << c.type;
        EXPECT_EQ(IconOf(layer.Get(), rootRecord_), c.icon) << c.type;
    }
    EXPECT_EQ(ObjectOf(alpha.Get())->SetName(L"x"), E_FAIL);

    LONG count = 0;
    ASSERT_EQ(material->get_TextureLayerCount(&count), S_OK);
    // The alpha layer and the twelve cases make 13.
    EXPECT_EQ(count, 13);
    ComPtr<ITexture> found;
    // Two layers have type 2, alpha and a later one without a texture. Getting the skin back shows
    // that the first sibling is chosen.
    ASSERT_EQ(material->GetTextureFromLayerByType(2, found.put()), S_OK);
    EXPECT_EQ(IdOf(found.Get()), IdOf(skin.Get()));
    ComPtr<ITextureLayer> none;
    EXPECT_EQ(material->GetTextureLayerByType(6, none.put()), E_FAIL);
    EXPECT_EQ(material->GetTextureLayerByType(0, nullptr), E_INVALIDARG);
}

// Creates layers by class ID instead of through CreateTextureLayer, so the type has to come from
// the class. The general layer class and the colour map both give 0.
TEST_F(Materials, TheLayerClassesMakeTheirKind)
{
    ComPtr<IMaterial> material = NewMaterial(L"Skin");
    const std::pair<DWORD, LONG> classes[] = {
        {kClassTextureLayer, 0}, {kClassColorMap, 0}, {kClassDetailMap, 1}, {kClassAlphaMap, 2}, {kClassBumpMap, 3}};
    for (const auto& [classID, type] : classes) {
        ComPtr<IUserObject> made;
        ASSERT_EQ(ObjectOf(material.Get())->CreateChildByID(L"", classID, nullptr, made.put()), S_OK) << classID;
        ComPtr<ITextureLayer> layer;
        ASSERT_EQ(made.As(&layer), S_OK);
        // Starts at -1, since 0 is one of the expected types.
        LONG madeType = -1;
        layer->get_type(&madeType);
        EXPECT_EQ(madeType, type) << classID;
    }
}

TEST_F(Materials, ALayerFollowsItsTexturesNameAndItsOwnChanges)
{
    ComPtr<IMaterial> material = NewMaterial(L"Skin");
    ComPtr<ITexture> skin = NewTexture(L"skin");
    ComPtr<ITextureLayer> layer = AddLayer(material.Get(), 0, skin.Get());
    // The listener sits on the layer, not on the texture, so the events below are those the layer
    // raises itself.
    ListenTo(ObjectOf(layer.Get()).Get(), L"layer");
    ComPtr<IUserObject> skinObject = ObjectOf(skin.Get());

    // The layer answers -800 from its texture with a custom event of its own; the 12345 below must
    // not get through.
    ASSERT_EQ(rootRecord_->NotifyPropertyChanged(skinObject.Get(), -800), S_OK);
    EXPECT_EQ(events_.Events(), L"custom()") << "RefreshName";
    events_.Clear();
    ASSERT_EQ(rootRecord_->NotifyPropertyChanged(skinObject.Get(), 12345), S_OK);
    EXPECT_TRUE(events_.heard.empty());

    ASSERT_EQ(layer->putref_Texture(skin.Get()), S_OK);
    EXPECT_TRUE(events_.heard.empty()) << "the same texture raises nothing";
    // Taking the texture away is one property change followed by two custom events; put_type
    // further down raises the same three.
    ASSERT_EQ(layer->putref_Texture(nullptr), S_OK);
    EXPECT_EQ(events_.Events(), L"prop() custom() custom()");
    events_.Clear();
    ASSERT_EQ(rootRecord_->NotifyPropertyChanged(skinObject.Get(), -800), S_OK);
    EXPECT_TRUE(events_.heard.empty()) << "the watcher left the old texture";

    ASSERT_EQ(layer->put_type(3), S_OK);
    EXPECT_EQ(events_.Events(), L"prop() custom() custom()");
}

TEST_F(Materials, TexturesAndMaterialsReadBackEqualFromAnObjectStream)
{
    // The host serves this picture under the path, and the copied texture needs it to load its
    // pixels again.
    textureHost_->images[L"skin.png"] = TestImage::Pattern(3, 2);
    ComPtr<ITexture> skin = NewTexture(L"skin", L"skin.png");
    ComPtr<IMaterial> material = NewMaterial(L"Skin");
    // Each property gets a value different from its default and from the others, so a field lost
    // or swapped in the stream changes the description.
    material->put_diffuse(0x10203040);
    material->put_Ambient(0x01020304);
    material->put_specular(0x0A0B0C0D);
    material->put_Emissive(0x00FFEEDD);
    material->put_Shininess(12.5f);
    material->put_Transparency(0.25f);
    AddLayer(material.Get(), 2, skin.Get());
    AddLayer(material.Get(), 5, nullptr);

    ComPtr<IUserObject> textures, materials, textureCopy, materialCopy;
    ASSERT_EQ(model_->GetTextures(textures.put()), S_OK);
    ASSERT_EQ(model_->GetMaterials(materials.put()), S_OK);
    // A tuple holds the object to write, the folder that receives the copy and the place to store
    // it.
    for (auto [object, folder, copy] : {std::tuple{ObjectOf(skin.Get()), textures.Get(), &textureCopy},
                                        std::tuple{ObjectOf(material.Get()), materials.Get(), &materialCopy}}) {
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
        ASSERT_EQ(object->CopyToStream(stream.Get(), kCopyAttributes | kCopyChildren), S_OK);
        // Writing leaves the stream at its end, so it has to go back to the start before it is
        // read.
        ASSERT_EQ(RewindStream(stream.Get()), S_OK);
        ASSERT_EQ(folder->CreateChildFromStream(L"Copy", stream.Get(), nullptr, copy->put()), S_OK);
    }
    ComPtr<ITexture> texture;
    ASSERT_EQ(textureCopy.As(&texture), S_OK);
    BSTR path = nullptr;
    texture->get_path(&path);
    EXPECT_STREQ(path, L"skin.png");
    SysFreeString(path);
    EXPECT_TRUE(ImageOf(texture.Get()) == TestImage::Pattern(3, 2)) << "the copy loads its pixels from the path";

    ComPtr<IMaterial> copied;
    ASSERT_EQ(materialCopy.As(&copied), S_OK);
    // Equal text means that the copied layer names the same texture ID as the original. The check
    // after it makes sure that this link is in the text at all.
    EXPECT_EQ(Describe(copied.Get()), Describe(material.Get()));
    EXPECT_NE(Describe(material.Get()).find(L"[2:" + std::to_wstring(IdOf(skin.Get())) + L"]"), std::wstring::npos);
}

TEST_F(Materials, DeletingAMaterialClearsItsFacesAndOneUndoRestoresBoth)
{
    ComPtr<IMaterial> material = NewMaterial(L"Skin");
    ComPtr<ITexture> skin = NewTexture(L"skin");
    AddLayer(material.Get(), 1, skin.Get());
    ULONG id = 0;
    material->get_ID(&id);
    ComPtr<IMesh> second;
    ASSERT_EQ(model_->CreateMesh(nullptr, second.put()), S_OK);
    // Both meshes get the same three faces: the first and last name the material, while the middle
    // one has 77 and must keep it through the deletion.
    for (IMesh* mesh : {mesh_.Get(), second.Get()}) {
        std::vector<tagVornTriangle> faces = {Face(0, 1, 2), Face(2, 1, 0), Face(1, 2, 0)};
        faces[0].matID = id, faces[1].matID = 77, faces[2].matID = id;
        Fill(mesh, {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, faces);
    }
    Emulate(kClassMaterial, L"FaceCount");
    Var count;
    ASSERT_EQ(ObjectOf(material.Get())->GetValueByName(L"FaceCount", &count), S_OK);
    // Four faces name the material across both meshes, but FaceCount looks at the default mesh,
    // which has two of them.
    EXPECT_EQ(V_I4(&count), 2) << "faces of the default mesh";
    const MeshRecords before[2] = {RecordsOf(mesh_.Get()), RecordsOf(second.Get())};
    const std::wstring look = Describe(material.Get());

    StartUndo();
    ComPtr<CObjectClipboard> clipboard;
    ASSERT_EQ(CObjectClipboard::Create(clipboard), S_OK);
    clipboard->Attach(nullptr, top_.Get(), handler_.Get());
    ASSERT_EQ(clipboard->Delete(material.Get()), S_OK);
    // Gives up the test's own reference; after the undo the material is fetched from the model by
    // its ID.
    material = nullptr;
    for (IMesh* mesh : {mesh_.Get(), second.Get()}) {
        CMeshLock lock(mesh);
        EXPECT_EQ(lock.faces[0].matID, kNoModelID);
        EXPECT_EQ(lock.faces[1].matID, 77u);
        EXPECT_EQ(lock.faces[2].matID, kNoModelID);
    }
    // One step has to bring back the material and the faces of both meshes, which were cleared
    // during the deletion.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before[0]);
    EXPECT_TRUE(RecordsOf(second.Get()) == before[1]);
    ComPtr<IMaterial> back;
    ASSERT_EQ(model_->GetMaterialByID(id, back.put()), S_OK) << "the material comes back with its ID";
    EXPECT_EQ(Describe(back.Get()), look) << "with its layer and the layer's texture";
    clipboard->Detach();
}

TEST_F(Materials, DeletingATextureEmptiesItsLayersInTheSameUndoStep)
{
    ComPtr<IMaterial> material = NewMaterial(L"Skin");
    ComPtr<ITexture> skin = NewTexture(L"skin");
    ComPtr<ITextureLayer> first = AddLayer(material.Get(), 0, skin.Get());
    ComPtr<ITextureLayer> second = AddLayer(material.Get(), 3, skin.Get());
    const std::wstring look = Describe(material.Get());
    StartUndo();
    ComPtr<CObjectClipboard> clipboard;
    ASSERT_EQ(CObjectClipboard::Create(clipboard), S_OK);
    clipboard->Attach(nullptr, top_.Get(), handler_.Get());
    ASSERT_EQ(clipboard->Delete(skin.Get()), S_OK);
    // The layers stay under the material and merely lose their texture.
    for (ITextureLayer* layer : {first.Get(), second.Get()}) {
        ComPtr<ITexture> texture;
        layer->get_Texture(texture.put());
        EXPECT_EQ(texture, nullptr);
    }
    // The description holds the texture ID of both layers, so equal text shows that the texture
    // came back with its ID and that both point to it again.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Describe(material.Get()), look);
    clipboard->Detach();
}

TEST_F(Materials, ATextureDroppedOnAMaterialOrALayerBecomesTheirs)
{
    ComPtr<IMaterial> material = NewMaterial(L"Skin");
    ComPtr<ITexture> skin = NewTexture(L"skin");
    ComPtr<ITexture> bump = NewTexture(L"bump");
    ComPtr<ITextureLayer> layer = AddLayer(material.Get(), 3, nullptr);
    ComPtr<CObjectClipboard> clipboard;
    ASSERT_EQ(CObjectClipboard::Create(clipboard), S_OK);
    clipboard->Attach(nullptr, top_.Get(), nullptr);

    struct Case {
        const char* what;
        IUnknown* target;
        IUnknown* dragged;
        DWORD keys;
        DWORD effect;
    };
    ComPtr<IUserObject> materials;
    ASSERT_EQ(model_->GetMaterials(materials.put()), S_OK);
    // The layer row adds the control key and still expects a link; a texture on the folder and a
    // material on a texture are refused.
    const Case cases[] = {
        {"texture on material", material.Get(), skin.Get(), 0, DROPEFFECT_LINK},
        {"texture on layer", layer.Get(), skin.Get(), MK_CONTROL, DROPEFFECT_LINK},
        {"texture on folder", materials.Get(), skin.Get(), 0, DROPEFFECT_NONE},
        {"material on texture", skin.Get(), material.Get(), 0, DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        // 99 is none of the expected effects, so an effect that was not written is caught.
        DWORD effect = 99;
        ASSERT_EQ(clipboard->GetDropEffect(c.target, c.dragged, c.keys, 0, &effect), S_OK) << c.what;
        EXPECT_EQ(effect, c.effect) << c.what;
    }

    // Dropping on a layer sets that layer's texture, while dropping on the material adds a new
    // layer of type 0 behind the existing one.
    ASSERT_EQ(clipboard->Drop(layer.Get(), bump.Get(), nullptr, 0, 0, DROPEFFECT_LINK), S_OK);
    ASSERT_EQ(clipboard->Drop(material.Get(), skin.Get(), nullptr, 0, 0, DROPEFFECT_LINK), S_OK);
    // Cuts off the colours and numbers, so that the comparison starts at the first layer.
    EXPECT_EQ(Describe(material.Get()).substr(Describe(material.Get()).find(L" [")),
              L" [3:" + std::to_wstring(IdOf(bump.Get())) + L"] [0:" + std::to_wstring(IdOf(skin.Get())) + L"]");
    EXPECT_EQ(clipboard->DropTexture(material.Get(), material.Get()), S_OK) << "not a texture: nothing happens";
    // The count is still 2 after the call above, so the refused object added no layer.
    LONG count = 0;
    material->get_TextureLayerCount(&count);
    EXPECT_EQ(count, 2);
    clipboard->Detach();
}

} // namespace
} // namespace kinovane::testing
