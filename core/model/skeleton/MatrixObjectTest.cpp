/*
 * Tests the matrix object through a real model tree, mostly by its public interface. The fixture
 * puts one fresh matrix under top_ for each test; the constructions are compared with matrices
 * worked out by hand, and the stored value is followed through set, stream, merge and undo.
 * Computed results are compared within a tolerance, whereas values that are merely stored or
 * copied must match byte for byte. Tests that call LoadExtraData or MergeAttributes directly first
 * look up the CMatrix4x4 record behind the interface.
 */
#include <gtest/gtest.h>

#include "EveryPrefix.h"
#include "ModelTree.h"
#include "math/Math3d.h"
#include "skeleton/MatrixObject.h"
#include "streams/GrowingStream.h"
#include "StreamHelpers.h"

#include <cmath>
#include <functional>
#include <span>

namespace kinovane::testing {
namespace {

constexpr float kPi = 3.14159265358979f;

// Takes the values row by row. Fewer than sixteen leave the rest zero; more would run past the
// array.
tagMatrix Rows(std::initializer_list<float> values)
{
    tagMatrix m{};
    std::copy(values.begin(), values.end(), m.m);
    return m;
}

// The tolerance is absolute. A mismatch does not stop the loop, so one run reports each wrong
// element by its index.
void ExpectNear(const tagMatrix& got, const tagMatrix& want, const char* what, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], tolerance) << what << " element " << i;
}

class MatrixObjects : public ModelTree {
protected:
    void SetUp() override
    {
        // The base goes first, since the matrix is created under its top_.
        ModelTree::SetUp();
        ASSERT_EQ(top_->CreateChildByID(L"M", kClassMatrix4x4, nullptr, object_.put()), S_OK);
        ASSERT_EQ(object_.As(&matrix_), S_OK);
    }
    void TearDown() override
    {
        // The references are let go before the base takes the tree down.
        matrix_ = nullptr;
        object_ = nullptr;
        ModelTree::TearDown();
    }

    // Two interfaces of the same object: object_ for the tree side, matrix_ for the matrix calls.
    ComPtr<IUserObject> object_;
    ComPtr<IMatrix4x4> matrix_;
};

// Neither symmetric nor close to the identity, so swapped rows and columns or a value that was
// never written show up.
const tagMatrix kDistinct = Rows({1.5f, -2, 3, 0.25f, 4, 5.5f, -6, 0, 7, 8, 9.75f, 0, -10, 11, 12, 1});

TEST_F(MatrixObjects, ANewMatrixIsTheIdentityAndKeepsWhatIsSet)
{
    // Filled with other values first, so a GetMatrix that wrote nothing would fail the comparison.
    tagMatrix m = kDistinct;
    ASSERT_EQ(matrix_->GetMatrix(&m), S_OK);
    ExpectNear(m, CMat4(), "new");
    m = kDistinct;
    ASSERT_EQ(matrix_->SetMatrix(&m), S_OK);
    tagMatrix got{};
    ASSERT_EQ(matrix_->GetMatrix(&got), S_OK);
    EXPECT_EQ(std::memcmp(&got, &kDistinct, sizeof got), 0);
}

TEST_F(MatrixObjects, ConstructionsGiveTheUsualMatrices)
{
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // The eye stands 5 units before the target on the z axis. axisZ has length 2 on purpose:
    // RotationAxis must normalise it to match RotationZ.
    tagVertex3d eye{0, 0, -5}, at{0, 0, 0}, up{0, 1, 0}, axisZ{0, 0, 2};
    struct Case {
        const char* what;
        std::function<HRESULT(tagMatrix*)> build;
        tagMatrix want;
    };
    // The depth terms follow from the two planes: 1 and 101 give 101 / 100 = 1.01, and 1 and 3
    // give 3 / 2 = 1.5 for the perspectives and 1 / 2 = 0.5 for the orthographic pair. The
    // right-handed forms negate the z scale but keep the sign of the offset.
    const Case cases[] = {
        {"PerspectiveFOVLH", [&](tagMatrix* m) { return matrix_->PerspectiveFOVLH(kPi / 2, 1, 1, 101, m); },
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0})},
        {"PerspectiveFOVRH", [&](tagMatrix* m) { return matrix_->PerspectiveFOVRH(kPi / 2, 2, 1, 101, m); },
         Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.01f, -1, 0, 0, -1.01f, 0})},
        {"PerspectiveLH", [&](tagMatrix* m) { return matrix_->PerspectiveLH(4, 2, 1, 3, m); },
         Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0})},
        {"PerspectiveRH", [&](tagMatrix* m) { return matrix_->PerspectiveRH(4, 2, 1, 3, m); },
         Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.5f, -1, 0, 0, -1.5f, 0})},
        {"OrthoLH", [&](tagMatrix* m) { return matrix_->OrthoLH(4, 2, 1, 3, m); },
         Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 1})},
        {"OrthoRH", [&](tagMatrix* m) { return matrix_->OrthoRH(4, 2, 1, 3, m); },
         Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.5f, 0, 0, 0, -0.5f, 1})},
        // The plane is normalised first: this is the mirror across y = 0.
        {"Reflect", [&](tagMatrix* m) { return matrix_->Reflect(0, 2, 0, 0, m); },
         Rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"Reflect with offset", [&](tagMatrix* m) { return matrix_->Reflect(0, 0, 1, -2, m); },
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 4, 1})},
        {"RotationX", [&](tagMatrix* m) { return matrix_->RotationX(0.5f, m); },
         Rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1})},
        {"RotationY", [&](tagMatrix* m) { return matrix_->RotationY(0.5f, m); },
         Rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1})},
        {"RotationZ", [&](tagMatrix* m) { return matrix_->RotationZ(0.5f, m); },
         Rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"RotationAxis along Z", [&](tagMatrix* m) { return matrix_->RotationAxis(&axisZ, 0.5f, m); },
         Rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        // Roll about Z first, then pitch about X: the roll's image of the Y axis is pitched.
        {"RotationYawPitchRoll", [&](tagMatrix* m) { return matrix_->RotationYawPitchRoll(0, kPi / 2, kPi / 2, m); },
         Rows({0, 0, 1, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1})},
        {"Scaling", [&](tagMatrix* m) { return matrix_->Scaling(2, 3, 4, m); },
         Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1})},
        {"Translation", [&](tagMatrix* m) { return matrix_->Translation(2, 3, 4, m); },
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1})},
        {"LookAtLH", [&](tagMatrix* m) { return matrix_->LookAtLH(&eye, &at, &up, m); },
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1})},
        {"LookAtRH", [&](tagMatrix* m) { return matrix_->LookAtRH(&eye, &at, &up, m); },
         Rows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -5, 1})},
        {"Transpose", [&](tagMatrix* m) {
             // Transpose takes a pointer to a non-const matrix, so it is handed a copy of the
             // constant.
             tagMatrix in = kDistinct;
             return matrix_->Transpose(&in, m);
         },
         Rows({1.5f, 4, 7, -10, -2, 5.5f, 8, 11, 3, -6, 9.75f, 12, 0.25f, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        // Starts from unrelated values, so a construction that leaves out an element, even one
        // that should be 0, is caught.
        tagMatrix got = kDistinct;
        ASSERT_EQ(c.build(&got), S_OK) << c.what;
        ExpectNear(got, c.want, c.what);
    }
}

TEST_F(MatrixObjects, InverseAndDeterminant)
{
    // The fourth column is 0, 0, 0, 1, so the determinant is that of the scaling alone: 2 x 4 x
    // 0.5 = 4. The inverse must also undo the offset, with a last row of -1, -1, -2.
    tagMatrix scaled = Rows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 2, 4, 1, 1});
    float det = 0;
    ASSERT_EQ(matrix_->Determinant(&scaled, &det), S_OK);
    EXPECT_FLOAT_EQ(det, 4);
    tagMatrix inverse{};
    ASSERT_EQ(matrix_->Inverse(&scaled, &det, &inverse), S_OK);
    EXPECT_FLOAT_EQ(det, 4);
    tagMatrix product{};
    ASSERT_EQ(matrix_->Multiply(&scaled, &inverse, &product), S_OK);
    ExpectNear(product, CMat4(), "M x inverse");

    // A singular matrix leaves the output as it was.
    tagMatrix singular = Rows({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    tagMatrix untouched = kDistinct;
    // A value that cannot be the answer, to show that the determinant is written even when no
    // inverse is.
    det = 7;
    ASSERT_EQ(matrix_->Inverse(&singular, &det, &untouched), S_OK);
    EXPECT_EQ(det, 0);
    EXPECT_EQ(std::memcmp(&untouched, &kDistinct, sizeof untouched), 0);
    EXPECT_EQ(matrix_->Inverse(&scaled, nullptr, &inverse), S_OK) << "the determinant is optional";
}

TEST_F(MatrixObjects, AWrittenMatrixReadsBackEqual)
{
    tagMatrix m = kDistinct;
    ASSERT_EQ(matrix_->SetMatrix(&m), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ASSERT_EQ(object_->CopyToStream(stream.Get(), 3), S_OK);
    // Writing leaves the position at the end, so reading has to start from a rewound stream.
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    ComPtr<IUserObject> copy;
    // The copy is a separate object, so its value can only have come from the stream.
    ASSERT_EQ(top_->CreateChildFromStream(L"Copy", stream.Get(), nullptr, copy.put()), S_OK);
    ComPtr<IMatrix4x4> copied;
    ASSERT_EQ(copy.As(&copied), S_OK);
    tagMatrix got{};
    ASSERT_EQ(copied->GetMatrix(&got), S_OK);
    EXPECT_EQ(std::memcmp(&got, &kDistinct, sizeof got), 0);
}

TEST_F(MatrixObjects, AShortPayloadIsRefusedAndTheMatrixKept)
{
    tagMatrix m = kDistinct;
    ASSERT_EQ(matrix_->SetMatrix(&m), S_OK);
    // LoadExtraData belongs to the class and not to IMatrix4x4, so the test needs the record
    // itself.
    auto* record = dynamic_cast<CMatrix4x4*>(rootRecord_->FindObject(object_.Get()));
    ASSERT_TRUE(record);
    // Nothing at all, a single byte, half the matrix, and one byte less than the full 64.
    for (ULONG size : {0u, 1u, 32u, 63u}) {
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
        // kDistinct starts with non-zero elements, so zeros that reached the stored matrix from a
        // partial read would show.
        const tagMatrix zeros{};
        ASSERT_EQ(WriteExact(stream.Get(), &zeros, size), S_OK);
        ASSERT_EQ(RewindStream(stream.Get()), S_OK);
        EXPECT_TRUE(FAILED(record->LoadExtraData(stream.Get(), 0))) << size << " bytes";
        tagMatrix got{};
        ASSERT_EQ(matrix_->GetMatrix(&got), S_OK);
        EXPECT_EQ(std::memcmp(&got, &kDistinct, sizeof got), 0) << size << " bytes";
    }
}

TEST_F(MatrixObjects, ATruncatedObjectStreamMakesNoObject)
{
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ASSERT_EQ(object_->CopyToStream(stream.Get(), 3), S_OK);
    ULONGLONG size = 0;
    ASSERT_EQ(GetStreamSize(stream.Get(), &size), S_OK);
    // The whole stream is kept in memory so that it can be cut at each length.
    std::vector<BYTE> bytes(static_cast<size_t>(size), 0);
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    ASSERT_EQ(ReadExact(stream.Get(), bytes.data(), bytes.size()), S_OK);
    // Every cut, inside the matrix's 64 bytes or before them.
    ExpectEveryPrefixRefused(
        bytes,
        [&](std::span<const BYTE> prefix) {
            // EXPECT is used here because ASSERT returns without a value, which a lambda returning
            // bool does not allow.
            ComPtr<IStream> damaged;
            EXPECT_EQ(CreateMemoryStream(damaged.put()), S_OK);
            EXPECT_EQ(WriteExact(damaged.Get(), prefix.data(), prefix.size()), S_OK);
            EXPECT_EQ(RewindStream(damaged.Get()), S_OK);
            ComPtr<IUserObject> copy;
            const HRESULT hr = top_->CreateChildFromStream(L"Cut", damaged.Get(), nullptr, copy.put());
            // An object must come back exactly when the call reports success.
            EXPECT_EQ(bool(copy), SUCCEEDED(hr));
            return SUCCEEDED(hr);
        },
        [&] {
            // An object left in the tree by a refused stream would raise this count.
            LONG count = 0;
            EXPECT_EQ(top_->GetChildCount(&count, 0), S_OK);
            return count;
        });
}

TEST_F(MatrixObjects, AMergedMatrixKeepsItsValue)
{
    auto* record = dynamic_cast<CMatrix4x4*>(rootRecord_->FindObject(object_.Get()));
    ASSERT_TRUE(record);
    ComPtr<IUserObject> other, plain;
    ASSERT_EQ(top_->CreateChildByID(L"Other", kClassMatrix4x4, nullptr, other.put()), S_OK);
    // An object of another class, which does not offer IMatrix4x4 and so cannot be merged.
    ASSERT_EQ(top_->CreateChildByID(L"Plain", kClassEvent, nullptr, plain.put()), S_OK);
    ComPtr<IMatrix4x4> otherMatrix;
    ASSERT_EQ(other.As(&otherMatrix), S_OK);
    tagMatrix m = kDistinct;
    ASSERT_EQ(otherMatrix->SetMatrix(&m), S_OK);
    // The null stream does no harm because MergeAttributes does not use it.
    EXPECT_EQ(record->MergeAttributes(other.Get(), nullptr), S_OK);
    EXPECT_EQ(record->MergeAttributes(plain.Get(), nullptr), E_FAIL);
    tagMatrix got{};
    ASSERT_EQ(matrix_->GetMatrix(&got), S_OK);
    // The source holds kDistinct, so still finding the identity shows that nothing was copied.
    ExpectNear(got, CMat4(), "kept");
}

TEST_F(MatrixObjects, SetMatrixIsOneUndoStep)
{
    // Undo starts after the fixture has made the matrix, because SetMatrix requests a step only
    // while undo is on.
    StartUndo();
    tagMatrix m = kDistinct;
    ASSERT_EQ(matrix_->SetMatrix(&m), S_OK);
    BSTR description = nullptr;
    ASSERT_EQ(handler_->GetLastUndoDescription(&description), S_OK);
    EXPECT_STREQ(description, L"Change Matrix");
    // The description was handed over as a BSTR, which the caller has to free.
    SysFreeString(description);
    // A single step must bring back the identity, the value before SetMatrix.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    tagMatrix got{};
    ASSERT_EQ(matrix_->GetMatrix(&got), S_OK);
    ExpectNear(got, CMat4(), "undone");
    // Redo must restore the set matrix to the exact byte, not just within a tolerance.
    ASSERT_EQ(handler_->Redo(1), S_OK);
    ASSERT_EQ(matrix_->GetMatrix(&got), S_OK);
    EXPECT_EQ(std::memcmp(&got, &kDistinct, sizeof got), 0);
}

} // namespace
} // namespace kinovane::testing
