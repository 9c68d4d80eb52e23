#include <gtest/gtest.h>

#include <new>

#include <string>
#include <thread>
#include <vector>

#include "engine/render/KyCameraOrthographic.h"
#include "engine/core/KyCoreObject.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyTypeRecord.h"

namespace
{
// Counts its destructions and records the reference count its destructor sees.
class Probe : public KyCoreObject
{
public:
    explicit Probe(int* destroyed, int32_t* countInDestructor = nullptr, const KyCoreObject* watched = nullptr)
        : m_destroyed(destroyed), m_countInDestructor(countInDestructor), m_watched(watched)
    {
    }
    ~Probe() override
    {
        ++*m_destroyed;
        if (m_countInDestructor)
            *m_countInDestructor = (m_watched ? m_watched : this)->GetRefCount();
    }

private:
    int* m_destroyed;
    int32_t* m_countInDestructor;
    const KyCoreObject* m_watched;
};

// Takes and drops references to itself while it is being destroyed, as a child
// releasing its parent link from the parent's destructor does.
class SelfReferencingProbe : public Probe
{
public:
    using Probe::Probe;
    ~SelfReferencingProbe() override
    {
        KySmartPointer<SelfReferencingProbe> again(this);
        again.Reset();
        AddRef();
        Release();
    }
};

TEST(KyCoreObjectTest, ObjectNeverHandedToASmartPointerKeepsCountZero)
{
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    EXPECT_EQ(probe->GetRefCount(), 0);
    delete probe;
    EXPECT_EQ(destroyed, 1);
}

TEST(KyCoreObjectTest, LastReleaseDestroysOnceAndMarksTheCountMinusOne)
{
    int destroyed = 0;
    int32_t countInDestructor = 0;
    KySmartPointer<Probe> pointer(new Probe(&destroyed, &countInDestructor));
    EXPECT_EQ(pointer->GetRefCount(), 1);
    {
        KySmartPointer<Probe> second = pointer;
        EXPECT_EQ(pointer->GetRefCount(), 2);
    }
    EXPECT_EQ(destroyed, 0);
    pointer.Reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(countInDestructor, -1);
    EXPECT_EQ(pointer.Get(), nullptr);
}

TEST(KyCoreObjectTest, ReferencesTakenDuringDestructionNeverDestroyTwice)
{
    int destroyed = 0;
    KySmartPointer<SelfReferencingProbe> pointer(new SelfReferencingProbe(&destroyed));
    pointer = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(KyCoreObjectTest, AssigningTheHeldPointerChangesNothing)
{
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    KySmartPointer<Probe> pointer(probe);
    pointer = probe;
    pointer = pointer;
    EXPECT_EQ(probe->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
}

// The old object may own the only reference to the new one: the new one is
// referenced first.
TEST(KyCoreObjectTest, AssignmentReferencesTheNewObjectBeforeReleasingTheOld)
{
    int destroyed = 0;
    Probe* fresh = new Probe(&destroyed);
    int32_t freshCountWhenOldDied = -2;
    KySmartPointer<Probe> pointer(new Probe(&destroyed, &freshCountWhenOldDied, fresh));
    pointer = fresh;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(freshCountWhenOldDied, 1);
    EXPECT_EQ(fresh->GetRefCount(), 1);
}

TEST(KyCoreObjectTest, DetachAndAttachMoveAReferenceWithoutCounting)
{
    int destroyed = 0;
    KySmartPointer<Probe> a(new Probe(&destroyed));
    KySmartPointer<Probe> b;
    b.Attach(a.Detach());
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b->GetRefCount(), 1);
    b.Reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(KyCoreObjectTest, ConcurrentReferencesDestroyExactlyOnce)
{
    int destroyed = 0;
    KySmartPointer<Probe> shared(new Probe(&destroyed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i)
            {
                KySmartPointer<Probe> copy = shared;
                copy.Reset();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared.Reset();
    EXPECT_EQ(destroyed, 1);
}

// A stand-in for a sibling class of the movie-clip node under the display node.
class SiblingNode : public KyDisplayNodeObject
{
public:
    static const KyTypeRecord* GetStaticType()
    {
        static const KyTypeRecord s_record("SiblingNode", KyDisplayNodeObject::GetStaticType());
        return &s_record;
    }
    const KyTypeRecord* GetType() const override { return GetStaticType(); }
};

TEST(KyTypeRecordTest, IsKindOfWalksTheParentChainByAddress)
{
    KySmartPointer<KyMovieClipObject> clip(new KyMovieClipObject());
    EXPECT_TRUE(KyIsKindOf<KyMovieClipObject>(clip.Get()));
    EXPECT_TRUE(KyIsKindOf<KyDisplayNodeObject>(clip.Get()));
    EXPECT_TRUE(KyIsKindOf<KyCoreObject>(clip.Get()));
    EXPECT_FALSE(KyIsKindOf<SiblingNode>(clip.Get()));

    KySmartPointer<KyDisplayNodeObject> node(new KyDisplayNodeObject());
    EXPECT_FALSE(KyIsKindOf<KyMovieClipObject>(node.Get()));
    EXPECT_EQ(KyDynamicCast<KyMovieClipObject>(node.Get()), nullptr);
    EXPECT_EQ(KyDynamicCast<KyMovieClipObject>(static_cast<KyDisplayNodeObject*>(clip.Get())), clip.Get());

    const KyDisplayNodeObject* none = nullptr;
    EXPECT_FALSE(KyIsKindOf<KyCoreObject>(none));

    // A record with the same name is another record.
    const KyTypeRecord lookalike("KyDisplayNodeObject", KyCoreObject::GetStaticType());
    EXPECT_FALSE(clip->GetType()->IsKindOf(&lookalike));
}

// Records are built in any order: a child whose parent is built after it
// (and was asked about before that) still finds the parent, the parent's
// parent and nothing beside them.
TEST(KyTypeRecordTest, IsKindOfHoldsForARecordBuiltBeforeItsParent)
{
    alignas(KyTypeRecord) static unsigned char parentStorage[sizeof(KyTypeRecord)] = {};
    const auto* parent = reinterpret_cast<const KyTypeRecord*>(parentStorage);
    const KyTypeRecord child("Child", parent);
    EXPECT_FALSE(child.IsKindOf(KyCoreObject::GetStaticType()));
    new (parentStorage) KyTypeRecord("Parent", KyCoreObject::GetStaticType());
    const KyTypeRecord grandchild("Grandchild", &child);
    const KyTypeRecord sibling("Sibling", parent);
    const KyTypeRecord cousin("Cousin", &sibling);

    struct Case
    {
        const KyTypeRecord* record;
        const KyTypeRecord* wanted;
        bool expected;
    };
    for (const Case& c : {Case{&grandchild, &grandchild, true}, Case{&grandchild, &child, true},
                          Case{&grandchild, parent, true}, Case{&grandchild, KyCoreObject::GetStaticType(), true},
                          Case{&grandchild, &sibling, false}, Case{&grandchild, &cousin, false},
                          Case{&child, &grandchild, false}, Case{parent, &child, false}, Case{&cousin, parent, true},
                          Case{&child, KyDisplayNodeObject::GetStaticType(), false}, Case{&child, nullptr, false}})
        EXPECT_EQ(c.record->IsKindOf(c.wanted), c.expected)
            << c.record->GetName() << " / " << (c.wanted != nullptr ? c.wanted->GetName() : "null");
    parent->~KyTypeRecord();
}

TEST(KyTypeRecordTest, CameraFamilyEndsAtItsOwnRoot)
{
    KyCameraOrthographic camera;
    EXPECT_TRUE(KyIsKindOf<KyCameraBase>(&camera));
    EXPECT_TRUE(KyIsKindOf<KyCameraOrthographic>(&camera));
    EXPECT_FALSE(KyIsKindOf<KyCoreObject>(&camera));
    EXPECT_EQ(KyCameraBase::GetStaticType()->GetParent(), nullptr);
}

TEST(KyTypeRecordTest, RecordsCarryClassNamesAndParents)
{
    KySmartPointer<KyMovieClipObject> clip(new KyMovieClipObject());
    std::vector<std::string> chain;
    for (const KyTypeRecord* record = clip->GetType(); record != nullptr; record = record->GetParent())
        chain.push_back(record->GetName());
    EXPECT_EQ(chain, (std::vector<std::string>{"KyMovieClipObject", "KyDisplayNodeObject", "KyCoreObject"}));

    EXPECT_STREQ(KyCameraOrthographic().GetType()->GetName(), "KyCameraOrthographic");
    // A class without a record of its own answers with its nearest ancestor's.
    int destroyed = 0;
    KySmartPointer<Probe> probe(new Probe(&destroyed));
    EXPECT_EQ(probe->GetType(), KyCoreObject::GetStaticType());
}
}  // namespace
