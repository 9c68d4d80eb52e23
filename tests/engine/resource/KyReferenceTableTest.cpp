/*
 * Checks the reference tables that file textures, meshes and movie clips in numbered slots and
 * hand out handles holding a slot id instead of a reference. Helpers pick names whose probes
 * collide on a chosen slot, and tracked objects report their destruction, so the tests can predict
 * ids and lifetimes. The fixture sizes the shared table singletons before a test and destroys them
 * after it, so no entry carries over to the next. Two tests run a loader thread against a
 * resolving thread, and the end covers the lock check and the reference counting underneath.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/anim/KyVxaMesh.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyTexture.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace
{
// Objects that count their destruction and note the count seen by their destructor.
struct Tracker
{
    // A count instead of a flag, so that a second destruction shows up as 2.
    int m_destroyed = 0;
    // Starts at 0, so an expected -1 shows that a destructor ran and stored it.
    int32_t m_countInDestructor = 0;
};

// The destructor writes through the reference to the tracker, so the tracker must outlive the
// texture, including one that a table still holds when the test body ends.
class TrackedTexture : public KyTexture
{
public:
    TrackedTexture(Tracker& tracker, const char* name) : KyTexture(name), m_tracker(tracker) {}
    ~TrackedTexture() override
    {
        ++m_tracker.m_destroyed;
        // The count has to be read here, because the object can no longer be asked once it is
        // gone.
        m_tracker.m_countInDestructor = GetRefCount();
    }
    Tracker& m_tracker;
};

// Follows the same lifetime rule as TrackedTexture but notes no reference count.
class TrackedMesh : public KyVxaMesh
{
public:
    explicit TrackedMesh(Tracker& tracker) : m_tracker(tracker) {}
    ~TrackedMesh() override { ++m_tracker.m_destroyed; }
    Tracker& m_tracker;
};

// The clip comes back with a reference count of 0 and no owner. A table that accepts it takes the
// first reference; if a table refuses it, the caller has to delete it or hold it in a smart
// pointer.
KyMovieClipObject* NewClip(const char* name)
{
    KyMovieClipObject* clip = new KyMovieClipObject();
    clip->SetName(name);
    return clip;
}

using HashTable = KyReferenceTableHash<KyTextureHandle, KySmartPointer<KyTexture>>;

// Predicts the slot where the probe for a name begins. The mask works as a modulo only because the
// capacity is a power of two. Slot 0 is not used for names, so a masked hash of 0 moves to 1. For
// "ab" and 128 slots: 97 * 131 + 98 = 12805, and 12805 & 127 = 5.
uint32_t StartSlot(const std::string& name, uint32_t capacity)
{
    const uint32_t slot = HashTable::HashName(name.c_str()) & (capacity - 1);
    return slot != 0 ? slot : 1;
}

// The first `count` short names whose probe starts at `slot` in a table of `capacity`.
std::vector<std::string> NamesStartingAt(uint32_t slot, uint32_t capacity, size_t count)
{
    std::vector<std::string> names;
    // Tries "aa" to "zz" in order, 676 names at the most, so the same arguments give the same
    // list. The result can be shorter than asked, which is why callers assert its size before
    // indexing it.
    for (char a = 'a'; a <= 'z' && names.size() < count; ++a)
        for (char b = 'a'; b <= 'z' && names.size() < count; ++b)
        {
            const std::string name{a, b};
            if (StartSlot(name, capacity) == slot)
                names.push_back(name);
        }
    return names;
}

// Gives each test freshly sized tables. They are deliberately tiny, so that a handful of entries
// is enough to fill them or to make a probe wrap.
class KyReferenceTableTest : public ::testing::Test
{
protected:
    // Slot 0 gives no usable id, so these capacities leave ids 1 to 7 for textures, 1 to 3 for
    // meshes, 1 to 7 for named clips and 1 to 2 for clip instances.
    void SetUp() override
    {
        KyTextureReferenceTable::GetInstance()->SetCapacity(8);
        KyVxaReferenceTable::GetInstance()->SetCapacity(4);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(8);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(3);
    }
    // One test also calls this from its body, so it runs twice there and must cope with tables
    // that are already destroyed.
    void TearDown() override
    {
        KyTextureReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
    }

    KyTextureReferenceTable* Textures() { return KyTextureReferenceTable::GetInstance(); }

    // As a fixture member it is still alive during TearDown, so tracked objects that the tables
    // hold until then can report to it. Trackers local to a test body do not have that guarantee.
    Tracker m_tracker;
};

TEST(KyReferenceTableHashName, StartSlots)
{
    EXPECT_EQ(HashTable::HashName("ab"), 97u * 131u + 98u);
    EXPECT_EQ(StartSlot("ab", 128), 5u);
    EXPECT_EQ(HashTable::HashName(""), 0u);
    // High bytes count as unsigned.
    EXPECT_EQ(HashTable::HashName("\xff"), 255u);

    // A table of its own, apart from the singletons, since this test runs without the fixture.
    KyTextureReferenceTable table;
    table.SetCapacity(128);
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b)
            for (char c = 'a'; c <= 'z'; ++c)
            {
                const std::string name{a, b, c};
                // Only a name whose low seven hash bits are all 0 exercises the move from slot 0
                // to slot 1. The first one found is registered and ends the test; finding none is
                // a failure, so the check cannot be skipped silently.
                if ((HashTable::HashName(name.c_str()) & 127u) != 0)
                    continue;
                KyTextureHandle handle;
                ASSERT_TRUE(table.Register(name.c_str(), new KyTexture(name.c_str()), handle));
                EXPECT_EQ(handle.GetId(), 1u) << name;
                return;
            }
    FAIL() << "no three-letter name hashes to slot 0";
}

TEST_F(KyReferenceTableTest, ProbeWrapsFromTheLastSlotToSlotOne)
{
    const std::vector<std::string> names = NamesStartingAt(7, 8, 3);
    ASSERT_EQ(names.size(), 3u);
    // All three names start at slot 7, the last of 8. The first stays there, the second wraps past
    // slot 0 to 1, and the third finds 7 and 1 taken and lands in 2.
    const uint32_t expected[] = {7, 1, 2};
    for (size_t i = 0; i < names.size(); ++i)
    {
        KyTextureHandle handle;
        ASSERT_TRUE(Textures()->Register(names[i].c_str(), new KyTexture(names[i].c_str()), handle));
        EXPECT_EQ(handle.GetId(), expected[i]);
        EXPECT_EQ(Textures()->FindHandle(names[i].c_str()).GetId(), expected[i]);
        EXPECT_STREQ(handle.Get()->GetName(), names[i].c_str());
    }
}

TEST_F(KyReferenceTableTest, RegisteringATakenNameReplacesTheTextureInTheSameSlot)
{
    // Both handles end up with the same slot id, so the older one sees the replacement without
    // being updated.
    KyTextureHandle first, second;
    ASSERT_TRUE(Textures()->Register("hero.png", new TrackedTexture(m_tracker, "hero.png"), first));
    KyTexture* replacement = new KyTexture("hero.png");
    ASSERT_TRUE(Textures()->Register("hero.png", replacement, second));

    EXPECT_EQ(second.GetId(), first.GetId());
    EXPECT_EQ(first.Get(), replacement);
    EXPECT_EQ(Textures()->FindByName("hero.png").Get(), replacement);
    // The table held the only reference to the old texture; it died marked as dying.
    EXPECT_EQ(m_tracker.m_destroyed, 1);
    EXPECT_EQ(m_tracker.m_countInDestructor, -1);
}

TEST_F(KyReferenceTableTest, LookupsWalkPastARemovedSlotToLaterEntries)
{
    // With 8 slots the names a, b and c, all starting at 3, land in 3, 4 and 5. The fourth name is
    // kept back to show later that the emptied slot is used again.
    const std::vector<std::string> names = NamesStartingAt(3, 8, 4);
    ASSERT_EQ(names.size(), 4u);
    const char* a = names[0].c_str();
    const char* b = names[1].c_str();
    const char* c = names[2].c_str();
    KyTextureHandle ha, hb, hc;
    ASSERT_TRUE(Textures()->Register(a, new KyTexture(a), ha));
    ASSERT_TRUE(Textures()->Register(b, new KyTexture(b), hb));
    ASSERT_TRUE(Textures()->Register(c, new KyTexture(c), hc));
    ASSERT_EQ(hb.GetId(), ha.GetId() + 1);
    // Saved now because Release sets the id of the handle to 0.
    const uint32_t removedSlot = ha.GetId();

    ha.Release();
    EXPECT_EQ(ha.GetId(), 0u);
    EXPECT_FALSE(Textures()->Contains(a));
    EXPECT_FALSE(Textures()->FindByName(a));

    // Every lookup finds the entries placed beyond the emptied slot.
    EXPECT_TRUE(Textures()->Contains(b));
    ASSERT_TRUE(Textures()->FindByName(b));
    // The smart pointer returned by FindByName lives until the end of the full expression, which
    // keeps the texture and its name valid during the comparison.
    EXPECT_STREQ(Textures()->FindByName(b)->GetName(), b);
    EXPECT_EQ(Textures()->FindHandle(c).GetId(), hc.GetId());

    // Registering a filed name again replaces it where it is instead of filing a second copy.
    KyTexture* newB = new KyTexture(b);
    KyTextureHandle hb2;
    ASSERT_TRUE(Textures()->Register(b, newB, hb2));
    EXPECT_EQ(hb2.GetId(), hb.GetId());
    EXPECT_EQ(hb.Get(), newB);
    // Slot 3 was free and came before b on its probe path. A Register that took the first free
    // slot without looking further for the name would have put newB here and left the old texture
    // in slot 4.
    EXPECT_EQ(Textures()->Resolve(removedSlot), nullptr);

    // A new name of the same chain reuses the emptied slot.
    KyTextureHandle hd;
    ASSERT_TRUE(Textures()->Register(names[3].c_str(), new KyTexture(names[3].c_str()), hd));
    EXPECT_EQ(hd.GetId(), removedSlot);
    EXPECT_TRUE(Textures()->Contains(c));
}

TEST_F(KyReferenceTableTest, NamedMovieClipLookupWalksPastARemovedSlot)
{
    KyMovieClipReferenceTable* clips = KyMovieClipReferenceTable::GetInstance();
    const std::vector<std::string> names = NamesStartingAt(6, 8, 2);
    ASSERT_EQ(names.size(), 2u);
    // The first handle starts with the instance flag set, so that the check after Add proves the
    // flag is cleared and not merely left at its default.
    KyMovieClipHandle first(0, KyMovieClipHandle::kFlagInstance), second;
    KyMovieClipObject* secondClip = NewClip(names[1].c_str());
    ASSERT_TRUE(clips->Add(names[0].c_str(), NewClip(names[0].c_str()), first));
    ASSERT_TRUE(clips->Add(names[1].c_str(), secondClip, second));
    EXPECT_FALSE(first.IsInstance());
    first.Release();

    // The instance flag is set beforehand again: FindByName has to overwrite the whole handle, or
    // the id of a named clip would be resolved in the instance table.
    KyMovieClipHandle found(0, KyMovieClipHandle::kFlagInstance);
    clips->FindByName(found, names[1].c_str());
    EXPECT_EQ(found.GetId(), second.GetId());
    EXPECT_FALSE(found.IsInstance());
    EXPECT_EQ(found.Get(), secondClip);

    // The handle still holds the id of the second clip, so a failed lookup must reset it instead
    // of leaving the earlier result in place.
    clips->FindByName(found, names[0].c_str());
    EXPECT_EQ(found.GetId(), 0u);
    EXPECT_EQ(found.Get(), nullptr);
}

TEST_F(KyReferenceTableTest, HandlesOfEmptiedSlotsResolveToNothing)
{
    KyTextureHandle handle;
    ASSERT_TRUE(Textures()->Register("a.png", new TrackedTexture(m_tracker, "a.png"), handle));
    // Copying a handle copies the id and adds no reference, so releasing the original destroys the
    // texture while this copy still exists.
    const KyTextureHandle stale = handle;
    EXPECT_NE(stale.Get(), nullptr);
    handle.Release();
    EXPECT_EQ(m_tracker.m_destroyed, 1);
    EXPECT_EQ(stale.Get(), nullptr);
    EXPECT_FALSE(Textures()->Get(stale));
    EXPECT_EQ(KyTextureHandle().Get(), nullptr);
    // Ids beyond the table name nothing.
    EXPECT_EQ(KyTextureHandle(1000).Get(), nullptr);
    // Releasing an id far past the 8 slots must do nothing, without touching memory outside the
    // table.
    KyTextureHandle(1000).Release();
}

TEST_F(KyReferenceTableTest, AFullTableByNameRefusesNewNamesAndStillAnswersLookups)
{
    // Four slots hold three names, because slot 0 is not used for names.
    Textures()->SetCapacity(4);
    KyTextureHandle handles[3];
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Textures()->Register(names[i], new KyTexture(names[i]), handles[i]));

    // The smart pointer keeps the texture alive through the refusal. It also makes the count
    // meaningful: 1 afterwards means that the table took no reference.
    KySmartPointer<KyTexture> refused(new KyTexture("four"));
    // Starts with a nonzero id, so the 0 expected below can only come from the failed Register.
    KyTextureHandle handle(2);
    EXPECT_FALSE(Textures()->Register("four", refused.Get(), handle));
    EXPECT_EQ(handle.GetId(), 0u);
    EXPECT_EQ(refused->GetRefCount(), 1);
    EXPECT_FALSE(Textures()->Contains("four"));
    EXPECT_FALSE(Textures()->FindByName("four"));
    // Replacing a filed name still works in a full table.
    EXPECT_TRUE(Textures()->Register("two", new KyTexture("two"), handle));
    EXPECT_EQ(handle.GetId(), handles[1].GetId());

    // One freed slot is enough for the refused texture to be accepted, wherever the probe for
    // "four" begins, because the probe goes round all the usable slots.
    handles[0].Release();
    EXPECT_TRUE(Textures()->Register("four", refused.Get(), handle));
    EXPECT_EQ(handle.Get(), refused.Get());
}

TEST_F(KyReferenceTableTest, CapacityOfTablesByNameIsAPowerOfTwo)
{
    // A capacity is rounded up to the next power of two, so 100 gives 128 and 4097 gives 8192,
    // while exact powers stay as they are. 1 becomes 2, since a single slot would be slot 0 alone.
    // 0 stays 0 and makes a table that refuses every name.
    const struct
    {
        uint32_t asked;
        uint32_t given;
    } cases[] = {{0, 0}, {1, 2}, {100, 128}, {128, 128}, {4096, 4096}, {4097, 8192}};
    for (const auto& c : cases)
    {
        Textures()->SetCapacity(c.asked);
        EXPECT_EQ(Textures()->GetCapacity(), c.given) << c.asked;
    }
    Textures()->SetCapacity(0);
    KyTextureHandle handle(3);
    KySmartPointer<KyTexture> texture(new KyTexture("x"));
    EXPECT_FALSE(Textures()->Register("x", texture.Get(), handle));
    EXPECT_EQ(handle.GetId(), 0u);
    EXPECT_FALSE(Textures()->Contains("x"));
}

TEST_F(KyReferenceTableTest, LinearSearchResumesWhereItStoppedAndWrapsToSlotOne)
{
    KyVxaReferenceTable* meshes = KyVxaReferenceTable::GetInstance();
    KyVxaMeshHandle h[3];
    for (uint32_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(meshes->Add(new KyVxaMesh(), h[i]));
        EXPECT_EQ(h[i].GetId(), i + 1);
    }
    // The last Add filled slot 3, so the next search begins there and reaches the hole at slot 2
    // last.
    h[1].Release();
    KyVxaMeshHandle again;
    ASSERT_TRUE(meshes->Add(new KyVxaMesh(), again)); // from slot 3 on: 3, 1, then 2
    EXPECT_EQ(again.GetId(), 2u);
    // Slots 1 and 3 are now both free. Getting 3 shows that the search goes on from slot 2, where
    // it stopped; one that began at slot 1 each time would return 1.
    h[0].Release();
    h[2].Release();
    ASSERT_TRUE(meshes->Add(new KyVxaMesh(), again)); // from slot 2 on: 3 is free
    EXPECT_EQ(again.GetId(), 3u);
}

TEST_F(KyReferenceTableTest, AFullMeshTableDisplacesTheMeshInSlotZero)
{
    KyVxaReferenceTable* meshes = KyVxaReferenceTable::GetInstance();
    KyVxaMeshHandle h[3];
    for (KyVxaMeshHandle& handle : h)
        ASSERT_TRUE(meshes->Add(new KyVxaMesh(), handle));

    // These trackers are local to the body, so the meshes that refer to them must be gone before
    // it returns. The DestroyInstance call at the end sees to that; leaving it to TearDown would
    // let a destructor write to a dead tracker.
    Tracker firstOverflow, secondOverflow;
    KyVxaMeshHandle overflow(7);
    // Adding to a full mesh table succeeds, but the mesh goes to slot 0 and the handle gets id 0,
    // which resolves to nothing. The count becomes 4 because slot 0 is included.
    EXPECT_TRUE(meshes->Add(new TrackedMesh(firstOverflow), overflow));
    EXPECT_EQ(overflow.GetId(), 0u);
    EXPECT_EQ(overflow.Get(), nullptr);
    EXPECT_EQ(meshes->GetCount(), 4u);

    // Slot 0 has room for one mesh, so the second overflow pushes out the first and drops its last
    // reference.
    EXPECT_TRUE(meshes->Add(new TrackedMesh(secondOverflow), overflow));
    EXPECT_EQ(firstOverflow.m_destroyed, 1);
    EXPECT_EQ(secondOverflow.m_destroyed, 0);
    // Releasing an id-0 handle leaves the table alone.
    overflow.Release();
    EXPECT_EQ(meshes->GetCount(), 4u);
    for (KyVxaMeshHandle& handle : h)
        EXPECT_NE(handle.Get(), nullptr);

    KyVxaReferenceTable::DestroyInstance();
    EXPECT_EQ(secondOverflow.m_destroyed, 1);
}

TEST_F(KyReferenceTableTest, AFullInstanceTableRefusesTheClip)
{
    // Capacity 3 leaves slots 1 and 2, so the third clip is refused. Unlike the mesh table, this
    // one does not fall back to slot 0.
    KyInstanceMovieClipReferenceTable* instances = KyInstanceMovieClipReferenceTable::GetInstance();
    KyMovieClipHandle a, b;
    ASSERT_TRUE(instances->Add(NewClip("a"), a));
    ASSERT_TRUE(instances->Add(NewClip("b"), b));
    EXPECT_TRUE(a.IsInstance());
    EXPECT_EQ(b.GetId(), 2u);
    EXPECT_STREQ(b.Get()->GetName(), "b");

    KyMovieClipHandle refused(5, KyMovieClipHandle::kFlagInstance);
    KyMovieClipObject* clip = NewClip("c");
    EXPECT_FALSE(instances->Add(clip, refused));
    EXPECT_EQ(refused.GetId(), 0u);
    EXPECT_FALSE(refused.IsInstance());
    EXPECT_EQ(clip->GetRefCount(), 0); // not kept
    // The refused clip has no owner, so the test deletes it itself.
    delete clip;
}

TEST_F(KyReferenceTableTest, MovieClipHandlesResolveThroughTheTableTheirFlagNames)
{
    KyMovieClipObject* instance = NewClip("instance");
    KyMovieClipObject* named = NewClip("named");
    KyMovieClipHandle instanceHandle, namedHandle;
    ASSERT_TRUE(KyInstanceMovieClipReferenceTable::GetInstance()->Add(instance, instanceHandle));
    ASSERT_TRUE(KyMovieClipReferenceTable::GetInstance()->Add("named", named, namedHandle));

    // An id alone does not identify a clip, because both tables number their slots from 1. This
    // handle carries the id of the named clip with the instance flag, so it must give whatever the
    // instance table has in that slot, be it a clip or nothing.
    const KyMovieClipHandle sameIdOtherTable(namedHandle.GetId(), KyMovieClipHandle::kFlagInstance);
    EXPECT_EQ(instanceHandle.Get(), instance);
    EXPECT_EQ(namedHandle.Get(), named);
    EXPECT_EQ(sameIdOtherTable.Get(), KyInstanceMovieClipReferenceTable::GetInstance()->Resolve(namedHandle.GetId()));

    // Holds the named clip past the release, so that its count can still be read. The remaining 1
    // is this pointer, which shows that the table let go of its own reference.
    KySmartPointer<KyMovieClipObject> keep(named);
    namedHandle.Release();
    EXPECT_EQ(named->GetRefCount(), 1);
    EXPECT_EQ(instanceHandle.Get(), instance);
    instanceHandle.Release();
    EXPECT_EQ(KyInstanceMovieClipReferenceTable::GetInstance()->GetCount(), 0u);
}

TEST_F(KyReferenceTableTest, MeshesAreFiledUnderTheirFileKeyAndCharacterId)
{
    KyVxaReferenceTable* meshes = KyVxaReferenceTable::GetInstance();  // slots 1-3
    const KyHash hero("hero"), boss("boss");
    // The meshes reporting to these local trackers must die before the body ends: the refused one
    // goes with its smart pointer, the first when it is replaced, and the replacement when
    // SetCapacity empties the table.
    Tracker first, replacement, refused;
    KyVxaMeshHandle a, b, c;
    ASSERT_TRUE(meshes->RegisterMesh(hero, 1, new TrackedMesh(first), a));
    ASSERT_TRUE(meshes->RegisterMesh(hero, 2, new KyVxaMesh(), b));
    ASSERT_TRUE(meshes->RegisterMesh(boss, 1, new KyVxaMesh(), c));  // another file, the same id
    EXPECT_NE(a.GetId(), c.GetId());
    EXPECT_EQ(meshes->FindMesh(hero, 1).GetId(), a.GetId());
    EXPECT_EQ(meshes->FindMesh(hero, 2).GetId(), b.GetId());
    EXPECT_EQ(meshes->FindMesh(boss, 1).GetId(), c.GetId());
    EXPECT_EQ(meshes->FindMesh(boss, 2).GetId(), 0u);

    // The same key again keeps its slot: existing handles see the new mesh.
    KyVxaMesh* newer = new TrackedMesh(replacement);
    KyVxaMeshHandle again;
    ASSERT_TRUE(meshes->RegisterMesh(hero, 1, newer, again));
    EXPECT_EQ(again.GetId(), a.GetId());
    EXPECT_EQ(a.Get(), newer);
    EXPECT_EQ(first.m_destroyed, 1);

    // A full table refuses a new key and keeps nothing of it.
    {
        // The only owner of the refused mesh. Its destruction at the closing brace is the proof
        // that the table kept no reference.
        KySmartPointer<KyVxaMesh> local(new TrackedMesh(refused));
        KyVxaMeshHandle full(9);
        EXPECT_FALSE(meshes->RegisterMesh(boss, 2, local.Get(), full));
        EXPECT_EQ(full.GetId(), 0u);
        EXPECT_EQ(meshes->GetCount(), 3u);  // slot 0 stays empty
    }
    EXPECT_EQ(refused.m_destroyed, 1);
    KyVxaMeshHandle none(5);
    EXPECT_FALSE(meshes->RegisterMesh(boss, 3, nullptr, none));
    EXPECT_EQ(none.GetId(), 0u);

    // Releasing a handle forgets its key; the slot serves a new key.
    b.Release();
    EXPECT_EQ(meshes->FindMesh(hero, 2).GetId(), 0u);
    KyVxaMeshHandle d;
    ASSERT_TRUE(meshes->RegisterMesh(boss, 2, new KyVxaMesh(), d));
    EXPECT_EQ(meshes->FindMesh(boss, 2).GetId(), d.GetId());
    EXPECT_EQ(meshes->FindMesh(hero, 2).GetId(), 0u);

    // Unkeyed meshes take free slots without being found under a key.
    c.Release();
    KyVxaMeshHandle unkeyed;
    // The table has one free slot, the one that (boss, 1) just left. The unkeyed mesh moves in
    // there, and the old key must not lead to it.
    ASSERT_TRUE(meshes->Add(new KyVxaMesh(), unkeyed));
    EXPECT_EQ(meshes->FindMesh(boss, 1).GetId(), 0u);

    // Setting a capacity empties the table even when the number does not change, so both the keys
    // and the meshes go.
    meshes->SetCapacity(4);
    EXPECT_EQ(meshes->FindMesh(hero, 1).GetId(), 0u);
    EXPECT_EQ(replacement.m_destroyed, 1);
}

TEST_F(KyReferenceTableTest, TablesReleaseWhatTheyHoldAndHandlesOutliveThem)
{
    KyTextureHandle texture;
    KyVxaMeshHandle mesh;
    ASSERT_TRUE(Textures()->Register("a", new TrackedTexture(m_tracker, "a"), texture));
    ASSERT_TRUE(KyVxaReferenceTable::GetInstance()->Add(new TrackedMesh(m_tracker), mesh));
    // Destroys the tables early, while the two handles still exist. They hold ids and no
    // references, so both objects die here and the handles have to cope with absent tables.
    TearDown();
    EXPECT_EQ(m_tracker.m_destroyed, 2);
    EXPECT_EQ(texture.Get(), nullptr);
    EXPECT_EQ(mesh.Get(), nullptr);
    texture.Release();
    mesh.Release();
    // Resolving without tables did not bring them back.
    EXPECT_FALSE(KyTextureReferenceTable::HasInstance());
    EXPECT_FALSE(KyVxaReferenceTable::HasInstance());
}

TEST_F(KyReferenceTableTest, LoadersAddWhileTheGameThreadResolves)
{
    Textures()->SetCapacity(64);
    // Atomic because both threads use them: the loader sets the stop flag and reads the resolved
    // count, and the game thread does the reverse.
    std::atomic<bool> stop{false};
    std::atomic<size_t> resolved{0};
    std::thread loader([&] {
        std::vector<KyTextureHandle> handles(16);
        for (int round = 0; round < 200; ++round)
        {
            for (size_t i = 0; i < handles.size(); ++i)
            {
                const std::string name = "tex" + std::to_string(i);
                // Even rounds register all 16 textures and odd rounds release them. The last round
                // is 199, an odd one, so the table ends up without them, and the final check for
                // "tex0" relies on this.
                if (round % 2 == 0)
                    Textures()->Register(name.c_str(), new KyTexture(name.c_str()), handles[i]);
                else
                    handles[i].Release();
            }
            // Once, after the first registrations: let the game thread find
            // some, so that the lookups below are known to have run (bounded,
            // so that a table that never answers fails instead of hanging).
            for (int spin = 0; round == 0 && resolved.load() == 0 && spin < 1000000; ++spin)
                std::this_thread::yield();
        }
        stop = true;
    });
    // Every lookup during the loads gives nothing or one of the loader's
    // textures, whole and referenced.
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i)
        names.push_back("tex" + std::to_string(i));
    // A plain counter is enough, because only this thread touches it.
    size_t wrong = 0;
    while (!stop)
    {
        for (uint32_t id = 0; id < 64; ++id)
        {
            // Get returns a counted pointer, so the texture stays alive while its name is read,
            // even if the loader releases its slot at that moment.
            KySmartPointer<KyTexture> texture = Textures()->Get(KyTextureHandle(id));
            if (!texture)
                continue;
            const bool known = std::find(names.begin(), names.end(), texture->GetName()) != names.end();
            if (!known || texture->GetRefCount() < 1)
                ++wrong;
            resolved.fetch_add(1);
        }
    }
    // The loader uses locals of this test by reference, so it has to be joined before they go out
    // of scope.
    loader.join();
    EXPECT_GT(resolved.load(), 0u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_FALSE(Textures()->Contains("tex0"));
}

// Resolve reads its own copy of the slots' pointers: after every change of
// every kind of table, each id resolves to what the slot itself holds.
TEST_F(KyReferenceTableTest, ResolveGivesWhatTheSlotsHoldAfterEveryChange)
{
    KyInstanceMovieClipReferenceTable* instances = KyInstanceMovieClipReferenceTable::GetInstance();
    KyMovieClipReferenceTable* named = KyMovieClipReferenceTable::GetInstance();
    KyVxaReferenceTable* meshes = KyVxaReferenceTable::GetInstance();
    // The handles are shared by all the steps below, and each step builds on the state left by the
    // ones before it, so their order matters. For example, the release of a named clip needs the
    // c[3] filed two steps earlier.
    KyMovieClipHandle clip[4];
    KyTextureHandle texture[2];
    KyVxaMeshHandle mesh[6];
    const struct
    {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing; they get the handles as
        // arguments and fetch the tables themselves.
        void (*change)(KyMovieClipHandle*, KyTextureHandle*, KyVxaMeshHandle*);
    } steps[] = {
        {"instances added", [](KyMovieClipHandle* c, KyTextureHandle*, KyVxaMeshHandle*) {
             KyInstanceMovieClipReferenceTable::GetInstance()->Add(NewClip("a"), c[0]);
             KyInstanceMovieClipReferenceTable::GetInstance()->Add(NewClip("b"), c[1]);
         }},
        {"an instance released", [](KyMovieClipHandle* c, KyTextureHandle*, KyVxaMeshHandle*) { c[0].Release(); }},
        {"an instance refilling the freed slot", [](KyMovieClipHandle* c, KyTextureHandle*, KyVxaMeshHandle*) {
             KyInstanceMovieClipReferenceTable::GetInstance()->Add(NewClip("c"), c[0]);
         }},
        {"a full instance table refusing a clip", [](KyMovieClipHandle* c, KyTextureHandle*, KyVxaMeshHandle*) {
             KyMovieClipObject* refused = NewClip("e");
             // With two clips in three slots the table is full, so Add refuses this one and the
             // step has to delete it.
             if (!KyInstanceMovieClipReferenceTable::GetInstance()->Add(refused, c[3]))
                 delete refused;
         }},
        {"named clips filed", [](KyMovieClipHandle* c, KyTextureHandle*, KyVxaMeshHandle*) {
             KyMovieClipReferenceTable::GetInstance()->Add("x", NewClip("x"), c[3]);
         }},
        {"a filed name given a new clip", [](KyMovieClipHandle* c, KyTextureHandle*, KyVxaMeshHandle*) {
             KyMovieClipReferenceTable::GetInstance()->Add("x", NewClip("x"), c[3]);
         }},
        {"a named clip removed", [](KyMovieClipHandle* c, KyTextureHandle*, KyVxaMeshHandle*) { c[3].Release(); }},
        {"textures registered and one released", [](KyMovieClipHandle*, KyTextureHandle* t, KyVxaMeshHandle*) {
             KyTextureReferenceTable::GetInstance()->Register("p.png", new KyTexture("p.png"), t[0]);
             KyTextureReferenceTable::GetInstance()->Register("q.png", new KyTexture("q.png"), t[1]);
             t[0].Release();
         }},
        {"meshes filling the table and displacing slot 0", [](KyMovieClipHandle*, KyTextureHandle*, KyVxaMeshHandle* m) {
             // Five meshes for three usable slots: the first three take 1 to 3, the fourth goes to
             // slot 0, and the fifth displaces it there. Id 0 must still resolve to nothing,
             // although slot 0 is occupied.
             for (int i = 0; i < 5; ++i)
                 KyVxaReferenceTable::GetInstance()->Add(new KyVxaMesh(), m[i]);
         }},
        {"a mesh filed under a key, then replaced there", [](KyMovieClipHandle*, KyTextureHandle*, KyVxaMeshHandle* m) {
             // Makes room first, because RegisterMesh refuses a new key when the table is full.
             // The second call with the same key then replaces the mesh in place.
             m[1].Release();
             KyVxaReferenceTable::GetInstance()->RegisterMesh(KyHash("level.vxa"), 3, new KyVxaMesh(), m[5]);
             KyVxaReferenceTable::GetInstance()->RegisterMesh(KyHash("level.vxa"), 3, new KyVxaMesh(), m[5]);
         }},
        {"a mesh removed", [](KyMovieClipHandle*, KyTextureHandle*, KyVxaMeshHandle* m) { m[5].Release(); }},
        {"the tables grown", [](KyMovieClipHandle* c, KyTextureHandle*, KyVxaMeshHandle* m) {
             // Changing a capacity swaps the slots out, so pointers copied from the old ones would
             // be stale. The clip and the mesh added afterwards show that the new slots are
             // followed too.
             KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(6);
             KyMovieClipReferenceTable::GetInstance()->SetCapacity(16);
             KyVxaReferenceTable::GetInstance()->SetCapacity(8);
             KyInstanceMovieClipReferenceTable::GetInstance()->Add(NewClip("f"), c[1]);
             KyVxaReferenceTable::GetInstance()->Add(new KyVxaMesh(), m[2]);
         }},
        {"the tables shrunk", [](KyMovieClipHandle* c, KyTextureHandle*, KyVxaMeshHandle*) {
             KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(3);
             KyMovieClipReferenceTable::GetInstance()->SetCapacity(2);
             KyVxaReferenceTable::GetInstance()->SetCapacity(1);
             KyInstanceMovieClipReferenceTable::GetInstance()->Add(NewClip("g"), c[0]);
         }},
    };
    for (const auto& step : steps)
    {
        step.change(clip, texture, mesh);
        // Ids up to 19 pass the end of every table, the largest having 16 slots, so the checks
        // also cover ids that name no slot.
        for (uint32_t id = 0; id < 20; ++id)
        {
            SCOPED_TRACE(std::string(step.what) + ", id " + std::to_string(id));
            EXPECT_EQ(instances->Resolve(id), instances->ResolveLocked(id));
            // Compares with a second path, the counted Get. Id 0 is left out of that path and must
            // resolve to nothing.
            EXPECT_EQ(instances->Resolve(id), id != 0 ? instances->Get(KyMovieClipHandle(id, 1)).Get() : nullptr);
            EXPECT_EQ(named->Resolve(id), named->ResolveLocked(id));
            EXPECT_EQ(Textures()->Resolve(id), Textures()->ResolveLocked(id));
            EXPECT_EQ(meshes->Resolve(id), meshes->ResolveLocked(id));
            EXPECT_EQ(meshes->Resolve(id), id != 0 ? meshes->Get(KyVxaMeshHandle(id)).Get() : nullptr);
        }
    }
    // Something was filed at every step's end, so the comparisons above saw objects.
    EXPECT_NE(clip[0].Get(), nullptr);
    EXPECT_NE(texture[1].Get(), nullptr);
}

// The game thread resolves clip handles while a loader files clips, releases
// them and gives the table new slots: every handle resolves to nothing or to
// a whole clip filed in that very slot. Each name has a start slot of its
// own, so a clip filed under it always lands there.
TEST_F(KyReferenceTableTest, ClipHandlesResolveWhileALoaderFilesAndReleasesThem)
{
    constexpr uint32_t kCapacity = 64;
    KyMovieClipReferenceTable* clips = KyMovieClipReferenceTable::GetInstance();
    clips->SetCapacity(kCapacity);
    std::vector<std::string> names;
    // Marks start slots already claimed, so that the 16 names get 16 different ones. With no
    // collisions a clip never probes onward, and the slot id alone tells which name belongs there.
    std::vector<bool> taken(kCapacity, false);
    for (char a = 'a'; a <= 'z' && names.size() < 16; ++a)
        for (char b = 'a'; b <= 'z' && names.size() < 16; ++b)
        {
            const std::string name{a, b};
            const uint32_t slot = StartSlot(name, kCapacity);
            if (!taken[slot])
            {
                taken[slot] = true;
                names.push_back(name);
            }
        }
    ASSERT_EQ(names.size(), 16u);
    std::atomic<bool> stop{false};
    std::atomic<size_t> resolved{0};
    // Every clip stays alive to the end, so that a stale answer is seen as a
    // wrong clip rather than as a read of freed memory.
    std::vector<KySmartPointer<KyMovieClipObject>> made;
    std::thread loader([&] {
        std::vector<KyMovieClipHandle> handles(names.size());
        for (int round = 0; round < 300; ++round)
        {
            for (size_t i = 0; i < names.size(); ++i)
            {
                if (round % 2 == 0)
                {
                    made.emplace_back(NewClip(names[i].c_str()));
                    // The table adds its own reference to the one held in the list, so a later
                    // Release empties the slot without destroying the clip.
                    clips->Add(names[i].c_str(), made.back().Get(), handles[i]);
                }
                else
                {
                    handles[i].Release();
                }
            }
            // New slots while the game thread reads the old ones.
            if (round % 2 == 1)
                clips->SetCapacity(kCapacity);
            for (int spin = 0; round == 0 && resolved.load() == 0 && spin < 1000000; ++spin)
                std::this_thread::yield();
        }
        stop = true;
    });
    size_t wrong = 0;
    while (!stop)
    {
        // Two ids past the last slot are included, so that the bounds check is exercised while the
        // slots are being replaced.
        for (uint32_t id = 0; id < kCapacity + 2; ++id)
        {
            // Get on a handle gives a bare pointer without a reference. Reading through it is
            // valid here only because the list keeps every clip alive.
            const KyMovieClipObject* clip = KyMovieClipHandle(id, 0).Get();
            if (clip == nullptr)
                continue;
            const std::string name = clip->GetName();
            // Checks that the name is one of the loader's and that it belongs in this slot. A clip
            // read from the wrong slot would pass the first test but fail the second.
            if (std::find(names.begin(), names.end(), name) == names.end() || StartSlot(name, kCapacity) != id)
                ++wrong;
            resolved.fetch_add(1);
        }
    }
    loader.join();
    EXPECT_GT(resolved.load(), 0u);
    EXPECT_EQ(wrong, 0u);
}

#ifndef NDEBUG
// The table's own lock is held by whoever runs its searches.
class ExposedTable : public KyReferenceTable<KyTextureHandle, KySmartPointer<KyTexture>>
{
public:
    using KyReferenceTable::FindFreeSlotLocked;
    using KyReferenceTable::m_lock;
};

TEST(KyReferenceTableDeathTest, SearchesWithoutTheLockStop)
{
    // This style runs the test binary again for the death check instead of continuing in a bare
    // fork, which matters after earlier tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ExposedTable table;
    table.SetCapacity(4);
    {
        // The inner scope drops the lock before the death check. The search gives 1 because slot 0
        // is passed over even in an empty table.
        KyScopedLock lock(table.m_lock);
        EXPECT_EQ(table.FindFreeSlotLocked(), 1u);
    }
    // The expected text comes from a debug assertion, so the test is compiled only when NDEBUG is
    // not defined.
    EXPECT_DEATH(table.FindFreeSlotLocked(), "IsHeldByCurrentThread");
}
#endif

// The reference counting the tables rely on.
class Counted : public KyCoreObject
{
public:
    Counted(Tracker& tracker, bool referToSelfWhileDying) : m_tracker(tracker), m_referToSelf(referToSelfWhileDying) {}
    ~Counted() override
    {
        ++m_tracker.m_destroyed;
        // Noted before the extra reference below is taken, so the value is the one the object had
        // on entering its destructor.
        m_tracker.m_countInDestructor = GetRefCount();
        // A reference taken and dropped while dying must not delete the object again.
        if (m_referToSelf)
            KySmartPointer<Counted> again(this);
    }
    Tracker& m_tracker;
    bool m_referToSelf;
};

TEST(KyReferenceCounting, TheLastReleaseDestroysOnce)
{
    Tracker tracker;
    Counted* loose = new Counted(tracker, true);
    EXPECT_EQ(loose->GetRefCount(), 0);
    {
        KySmartPointer<Counted> first(loose);
        KySmartPointer<Counted> second = first;
        EXPECT_EQ(loose->GetRefCount(), 2);
        // Assigning the object it already holds must leave the count at 2 and must not drop the
        // object on the way.
        second = loose; // the pointer it already holds
        EXPECT_EQ(loose->GetRefCount(), 2);
        second = nullptr;
        EXPECT_EQ(tracker.m_destroyed, 0);
        // Moving hands over the one remaining reference, so the count stays at 1, and the end of
        // the scope releases it once.
        KySmartPointer<Counted> moved = std::move(first);
        EXPECT_EQ(loose->GetRefCount(), 1);
    }
    EXPECT_EQ(tracker.m_destroyed, 1);
    EXPECT_EQ(tracker.m_countInDestructor, -1);

    // Never handed to a smart pointer: the counting never destroys it.
    Tracker untouched;
    Counted* plain = new Counted(untouched, false);
    EXPECT_EQ(untouched.m_destroyed, 0);
    delete plain;
    EXPECT_EQ(untouched.m_destroyed, 1);
}
} // namespace
