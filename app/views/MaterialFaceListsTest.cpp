// Faces sorted by material for textured drawing: faces without a material
// (or with an ID that names none) first, opaque materials in ascending ID,
// transparent ones last in descending ID, each list in reverse face order.
#include "MaterialFaceLists.h"

#include "CharacterFixture.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

using testing::Bstr;
using testing::OwnedCharacter;

TEST(MaterialFaceLists, OpaqueListsComeFirstAndTransparentOnesLastInDescendingID)
{
    OwnedCharacter owned;
    ComPtr<IModel> model;
    ASSERT_EQ(owned.Get()->GetModel(model.put()), S_OK);
    ComPtr<IMaterial> materials[4];
    ULONG ids[4] = {};
    for (int i = 0; i < 4; ++i) {
        Bstr name(i % 2 ? L"Glass" : L"Skin");
        ASSERT_EQ(model->CreateMaterial(name.b, materials[i].put()), S_OK);
        ids[i] = testing::IdOf(materials[i].Get());
    }
    ASSERT_LT(ids[0], ids[1]);
    ASSERT_LT(ids[1], ids[3]);
    materials[1]->put_Transparency(0.5f);
    materials[3]->put_Transparency(0.25f);
    ComPtr<ITexture> texture; // an object whose ID lies among the materials' but names none
    {
        Bstr name(L"Map"), path(L"map.bmp");
        ASSERT_EQ(model->CreateTexture(name.b, path.b, 0, texture.put()), S_OK);
    }
    const ULONG notAMaterial = testing::IdOf(model.Get());
    ASSERT_LT(notAMaterial, ids[3]);

    // Faces: 0 material 3 (transparent), 1 none, 2 material 0, 3 material 1
    // (transparent), 4 an ID above every material, 5 material 0, 6 the
    // model's ID, 7 material 2.
    const ULONG faceMaterials[8] = {ids[3], ULONG(-1), ids[0], ids[1], ids[3] + 100, ids[0], notAMaterial, ids[2]};
    std::vector<tagVornTriangle> faces(8);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        faces[f] = {};
        faces[f].matID = faceMaterials[f];
    }
    CMaterialFaceLists lists;
    ASSERT_EQ(lists.Build(model.Get(), faces.data(), LONG(faces.size())), S_OK);
    ASSERT_EQ(lists.GetCount(), 5);
    struct Expected {
        LONG material;
        std::vector<LONG> faces;
    };
    const Expected expected[5] = {
        {-1, {6, 4, 1}}, {LONG(ids[0]), {5, 2}}, {LONG(ids[2]), {7}}, {LONG(ids[3]), {0}}, {LONG(ids[1]), {3}}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lists.GetMaterialID(i), expected[i].material) << "list " << i;
        EXPECT_EQ(lists.GetList(i), expected[i].faces) << "list " << i;
    }

    // A second build with fewer faces reuses the arrays and forgets the old lists.
    ASSERT_EQ(lists.Build(model.Get(), faces.data(), 1), S_OK);
    EXPECT_EQ(lists.GetList(0), std::vector<LONG>{});
    EXPECT_EQ(lists.GetList(4), std::vector<LONG>{0});
    EXPECT_EQ(lists.Build(nullptr, faces.data(), 1), E_FAIL);
}

// A model without materials: every face, whatever its ID, draws in the one
// list of faces without a material.
TEST(MaterialFaceLists, AModelWithoutMaterialsPutsEveryFaceInOneList)
{
    OwnedCharacter owned;
    ComPtr<IModel> model;
    ASSERT_EQ(owned.Get()->GetModel(model.put()), S_OK);
    const ULONG faceMaterials[4] = {0, 7, ULONG(-1), 0x7FFFFFFF};
    std::vector<tagVornTriangle> faces(4);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        faces[f] = {};
        faces[f].matID = faceMaterials[f];
    }
    CMaterialFaceLists lists;
    ASSERT_EQ(lists.Build(model.Get(), faces.data(), LONG(faces.size())), S_OK);
    ASSERT_EQ(lists.GetCount(), 1);
    EXPECT_EQ(lists.GetMaterialID(0), -1);
    EXPECT_EQ(lists.GetList(0), (std::vector<LONG>{3, 2, 1, 0}));
}

} // namespace
} // namespace kinovane
