// The name index of a parent with thousands of children: every child stays
// found by its name, in any case, as the index spreads its entries over more
// tables, while children leave and come back, and when thousands share one
// name (which no spreading by hash can divide).
#include "tree/ChildNameIndex.h"

#include "classes/PlainObject.h"
#include "tree/UserObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kinovane {
namespace {

struct ReleaseObject {
    void operator()(CUserObject* object) const { object->Release(); }
};
using ObjectHolder = std::unique_ptr<CUserObject, ReleaseObject>;

ObjectHolder NamedObject(const std::wstring& name)
{
    ObjectHolder object(NewPlainObject());
    object->SetNameRaw(name);
    return object;
}

std::wstring Upper(std::wstring name)
{
    for (wchar_t& c : name)
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - L'a' + L'A');
    return name;
}

std::vector<CUserObject*> Found(const CChildNameIndex& index, const std::wstring& name)
{
    std::vector<CUserObject*> found;
    index.Find(name, found);
    std::sort(found.begin(), found.end());
    return found;
}

class ManyNamesIndex : public ::testing::Test {
protected:
    // Every held object is found under its name and under its name in
    // capitals, and by nothing else of that name.
    void ExpectEveryHeldObjectFound(const CChildNameIndex& index)
    {
        for (size_t i = 0; i < objects_.size(); ++i) {
            if (!held_[i])
                continue;
            CUserObject* object = objects_[i].get();
            const std::vector<CUserObject*> expected{object};
            ASSERT_EQ(Found(index, object->Name()), expected) << object->Name();
            ASSERT_EQ(Found(index, Upper(object->Name())), expected) << object->Name();
            ASSERT_TRUE(index.IsTaken(object->Name(), nullptr)) << object->Name();
            ASSERT_FALSE(index.IsTaken(object->Name(), object)) << object->Name();
        }
    }

    std::vector<ObjectHolder> objects_;
    std::vector<bool> held_;
};

TEST_F(ManyNamesIndex, ChildrenStayFoundAsTheIndexGrowsAndTheyLeaveAndComeBack)
{
    constexpr size_t kCount = 60000;
    CChildNameIndex index;
    for (size_t i = 0; i < kCount; ++i) {
        objects_.push_back(NamedObject(L"Item" + std::to_wstring(i) + L"x"));
        index.Add(objects_.back().get());
        held_.push_back(true);
        // Checked along the way too, while the index is still small.
        if (i == 15 || i == 13000 || i == 30000)
            ExpectEveryHeldObjectFound(index);
    }
    EXPECT_EQ(index.Count(), kCount);
    ExpectEveryHeldObjectFound(index);

    // Every third leaves; the names it held are free.
    for (size_t i = 0; i < kCount; i += 3) {
        index.Remove(objects_[i].get());
        held_[i] = false;
    }
    EXPECT_EQ(index.Count(), kCount - (kCount + 2) / 3);
    for (size_t i = 0; i < kCount; i += 3) {
        EXPECT_TRUE(Found(index, objects_[i]->Name()).empty()) << objects_[i]->Name();
        EXPECT_FALSE(index.IsTaken(objects_[i]->Name(), nullptr)) << objects_[i]->Name();
    }
    ExpectEveryHeldObjectFound(index);

    // They come back under new names, in among the markers their removal left.
    for (size_t i = 0; i < kCount; i += 3) {
        objects_[i]->SetNameRaw(L"Back" + std::to_wstring(i));
        index.Add(objects_[i].get());
        held_[i] = true;
    }
    EXPECT_EQ(index.Count(), kCount);
    ExpectEveryHeldObjectFound(index);
    for (const wchar_t* absent : {L"Item0x", L"Item60000x", L"Itemx", L"Item1", L"Back1"})
        EXPECT_TRUE(Found(index, absent).empty()) << absent;
}

TEST_F(ManyNamesIndex, ThousandsOfOneNameAreAllFoundBesideOthers)
{
    constexpr size_t kSame = 20000;
    constexpr size_t kOthers = 20000;
    CChildNameIndex index;
    std::vector<CUserObject*> same;
    // Interleaved, so that the children of one name fill their table while the others spread.
    for (size_t i = 0; i < kSame + kOthers; ++i) {
        const bool isSame = i % 2 == 0;
        objects_.push_back(NamedObject(isSame ? std::wstring(L"Same") : L"Other" + std::to_wstring(i) + L"x"));
        index.Add(objects_.back().get());
        held_.push_back(!isSame);
        if (isSame)
            same.push_back(objects_.back().get());
    }
    std::sort(same.begin(), same.end());
    EXPECT_EQ(index.Count(), kSame + kOthers);
    EXPECT_EQ(Found(index, L"same"), same);
    EXPECT_TRUE(index.IsTaken(L"SAME", same.front()));
    ExpectEveryHeldObjectFound(index);

    for (CUserObject* object : same)
        index.Remove(object);
    EXPECT_EQ(index.Count(), kOthers);
    EXPECT_TRUE(Found(index, L"Same").empty());
    EXPECT_FALSE(index.IsTaken(L"Same", nullptr));
    ExpectEveryHeldObjectFound(index);
}

} // namespace
} // namespace kinovane
