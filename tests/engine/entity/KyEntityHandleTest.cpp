#include "engine/entity/KyEntityHandle.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/entity/KyEntityGroups.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
class EntityHandleTest : public EntityFixture
{
protected:
    void Resize(uint32_t slots) { Mgr()->InitializeEntityTable(slots); }
};

TEST_F(EntityHandleTest, NullHandleResolvesToNothing)
{
    const KyEntityHandle handle;
    EXPECT_EQ(handle.GetIndex(), 0);
    EXPECT_EQ(handle.GetNetworkId(), -1);
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(KyEntityHandle::FromNetworkId(-1), KyEntityHandle());
    EXPECT_EQ(KyEntityHandle::FromNetworkId(1234), KyEntityHandle(0, 1234));
    // Indices the table never handed out resolve to nothing.
    for (int32_t index : {-1, int32_t(kSlots), 1 << 30})
    {
        EXPECT_EQ(KyEntityHandle(index, -1).Get(), nullptr) << index;
        EXPECT_EQ(KyEntityHandle::FromIndex(index).GetNetworkId(), -1) << index;
    }
}

TEST_F(EntityHandleTest, HandleOfADestroyedEntityUntilAndAfterTheRelease)
{
    Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    KyEntity* entity = new KyEntity();
    ASSERT_TRUE(Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", entity));
    const KyEntityHandle handle = entity->GetHandle();
    EXPECT_EQ(handle.GetNetworkId(), 5001);
    EXPECT_EQ(KyEntityHandle::FromIndex(handle.GetIndex()), handle);
    EXPECT_EQ(KyEntityHandle::FromNetworkId(5001), handle);
    EXPECT_TRUE(handle.IsValid());

    entity->Destroy();
    EXPECT_EQ(handle.Get(), entity);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(KyEntityHandle::FromIndex(handle.GetIndex()).GetNetworkId(), -1);
    EXPECT_EQ(KyEntityHandle::FromNetworkId(5001).GetIndex(), 0);

    EndFrame();
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(KyEntityNetworkReferenceMap::GetInstance()->Find(5001), nullptr);
    KySmartPointer<KyEntity> next(new KyEntity());
    EXPECT_TRUE(Mgr()->SetEntityNetworkIdInRange("DynamicEntities", next.Get(), 5001));
}

TEST_F(EntityHandleTest, FullTableGivesIndexZeroAndSuchAnEntityActsDestroyed)
{
    Resize(3);
    KySmartPointer<KyEntity> a(new KyEntity());
    KySmartPointer<KyEntity> b(new KyEntity());
    KySmartPointer<KyEntity> c(new KyEntity());
    EXPECT_EQ(a->GetHandle().GetIndex(), 1);
    EXPECT_EQ(b->GetHandle().GetIndex(), 2);
    EXPECT_EQ(c->GetHandle().GetIndex(), 0);
    EXPECT_EQ(c->GetRefCount(), 1);  // only the test's reference
    KyEntityMessage message(KyHash::Compute("TestPing"));
    EXPECT_EQ(c->HandleMessage(message), kMsgResultNotHandled);
    EXPECT_EQ(m_log.Count("called on Removed Entity"), 1);
    c->Destroy();
    EndFrame();
    EXPECT_EQ(a->GetHandle().Get(), a.Get());
    EXPECT_EQ(b->GetHandle().Get(), b.Get());
}

TEST_F(EntityHandleTest, SlotsAreHandedOutRoundRobin)
{
    Resize(8);
    KyEntity* entities[5];
    for (int i = 1; i <= 4; ++i)
    {
        entities[i] = new KyEntity();
        ASSERT_EQ(entities[i]->GetHandle().GetIndex(), i);
    }
    const KyEntityHandle second = entities[2]->GetHandle();
    entities[2]->Destroy();
    EndFrame();
    KySmartPointer<KyEntity> fifth(new KyEntity());
    EXPECT_EQ(fifth->GetHandle().GetIndex(), 5);
    KySmartPointer<KyEntity> sixth(new KyEntity());
    KySmartPointer<KyEntity> seventh(new KyEntity());
    EXPECT_EQ(seventh->GetHandle().GetIndex(), 7);
    // The search wraps past the last slot to slot 1 and reaches the freed slot last.
    KySmartPointer<KyEntity> reuse(new KyEntity());
    EXPECT_EQ(reuse->GetHandle().GetIndex(), 2);
    // An old handle names the slot, so it now resolves to the new entity.
    EXPECT_EQ(second.Get(), reuse.Get());
}

// An entity that notes, as it goes, what its own handle and another one
// resolve to.
class ResolvingEntity : public KyEntity
{
public:
    explicit ResolvingEntity(std::vector<const KyEntity*>* seen) : m_seen(seen) {}
    ~ResolvingEntity() override
    {
        m_seen->push_back(GetHandle().Get());
        m_seen->push_back(m_other.Get());
    }
    std::vector<const KyEntity*>* m_seen;
    KyEntityHandle m_other;
};

// Handles resolve as the table instance does (a slot read, null for an empty
// slot and an index outside it) through a resize, which frees the old slots,
// and through the table's teardown, from whose start there is no instance.
TEST_F(EntityHandleTest, HandlesResolveAsTheTableThroughResizeAndTeardown)
{
    Resize(8);
    KyEntity* a = new KyEntity();
    KyEntity* b = new KyEntity();
    const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
    const struct
    {
        int32_t index;
        const KyEntity* expected;
    } before[] = {{0, nullptr}, {1, a}, {2, b}, {3, nullptr}, {7, nullptr}, {8, nullptr}, {-1, nullptr}};
    for (const auto& c : before)
    {
        EXPECT_EQ(KyEntityHandle(c.index, -1).Get(), c.expected) << c.index;
        EXPECT_EQ(table->Resolve(c.index), c.expected) << c.index;
    }
    a->Destroy();
    b->Destroy();
    EndFrame();

    Resize(4);
    std::vector<const KyEntity*> seen;
    ResolvingEntity* d = new ResolvingEntity(&seen);
    KyEntity* c = new KyEntity();
    ASSERT_EQ(d->GetHandle().GetIndex(), 2);
    ASSERT_EQ(c->GetHandle().GetIndex(), 3);
    d->m_other = c->GetHandle();
    const struct
    {
        int32_t index;
        const KyEntity* expected;
    } after[] = {{1, nullptr}, {2, d}, {3, c}, {4, nullptr}, {5, nullptr}, {7, nullptr}};
    for (const auto& e : after)
        EXPECT_EQ(KyEntityHandle(e.index, -1).Get(), e.expected) << e.index;

    // The manager drops the table, whose slots let their entities go in
    // order: d goes while c is still in its slot, but the table is no longer
    // the instance, so neither handle resolves.
    const KyEntityHandle last = c->GetHandle();
    KyEntityMgr::DestroyInstance();
    EXPECT_EQ(seen, (std::vector<const KyEntity*>{nullptr, nullptr}));
    EXPECT_EQ(last.Get(), nullptr);
}

// Beside each slot the table keeps the dispatch stamp of its entity while it
// is alive, which the subscriber walks read instead of the entity: it must
// follow every restamp, be 0 from the entity's destruction on (before the
// release) and in an empty slot, and belong to the new entity of a reused
// slot.
TEST_F(EntityHandleTest, ASlotsStampIsItsLiveEntitysAndOtherwiseZero)
{
    Resize(3);
    const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
    EXPECT_TRUE(table->ResolvesHandles());
    KyEntity* a = new KyEntity();
    KyEntity* b = new KyEntity();
    ASSERT_EQ(a->GetHandle().GetIndex(), 1);
    ASSERT_EQ(b->GetHandle().GetIndex(), 2);
    auto* component = new RecordingComponent("a1", 0);
    KyEntity* c = nullptr;
    const struct
    {
        const char* change;
        std::function<void()> apply;
        bool restampsA;
        // The entity whose stamp slot 2 must hold (null: 0); slot 1 holds a's.
        std::function<const KyEntity*()> second;
    } steps[] = {
        {"made", [] {}, true, [&] { return b; }},
        {"a component added to a", [&] { a->AddComponent(component); }, true, [&] { return b; }},
        {"an id routed to it", [&] { EXPECT_TRUE(a->RouteMessageToComponent(77, component)); }, true,
         [&] { return b; }},
        {"the route dropped", [&] { a->UnrouteMessage(77); }, true, [&] { return b; }},
        {"the component removed", [&] { a->RemoveComponent(component); }, true, [&] { return b; }},
        {"b destroyed, not released", [&] { b->Destroy(); }, false, [] { return nullptr; }},
        {"b released", [&] { EndFrame(); }, false, [] { return nullptr; }},
        {"b's slot given to c",
         [&] {
             c = new KyEntity();
             ASSERT_EQ(c->GetHandle().GetIndex(), 2);
         },
         false, [&] { return c; }},
    };
    uint64_t last = 0;
    for (const auto& step : steps)
    {
        step.apply();
        const KyEntity* second = step.second();
        EXPECT_EQ(table->StampAt(1), a->GetDispatchStamp()) << step.change;
        EXPECT_EQ(table->StampAt(2), second != nullptr ? second->GetDispatchStamp() : 0) << step.change;
        EXPECT_EQ(table->StampAt(1) != last, step.restampsA) << step.change;
        last = table->StampAt(1);
        for (const int32_t outside : {0, 3, -1, 1 << 30})
            EXPECT_EQ(table->StampAt(outside), 0u) << step.change << " " << outside;
    }
    // A table that handles do not resolve through speaks for nothing.
    KyEntityReferenceTable other;
    EXPECT_FALSE(other.ResolvesHandles());
    other.SetSlotCount(3);
    EXPECT_FALSE(other.ResolvesHandles());
}

TEST_F(EntityHandleTest, ReleaseDropsTheTablesReferenceOnly)
{
    KyEntity* entity = new KyEntity();
    KySmartPointer<KyEntity> held(entity);
    EXPECT_EQ(entity->GetRefCount(), 2);
    entity->Destroy();
    EndFrame();
    EXPECT_EQ(entity->GetRefCount(), 1);
    EXPECT_EQ(KyEntityReferenceTable::GetInstance()->GetCount(), 0);
}

TEST_F(EntityHandleTest, StandardRangesHandOutTheirIdsAndRefuseOthers)
{
    KyEntityGroups::DeclareNetworkIdRanges(Mgr());
    for (const KyEntityGroups::NetworkIdRange& range : KyEntityGroups::kNetworkIdRanges)
    {
        KySmartPointer<KyEntity> first(new KyEntity());
        ASSERT_TRUE(Mgr()->DetermineEntityNetworkIdForEntity(range.m_name, first.Get())) << range.m_name;
        EXPECT_EQ(first->GetNetworkId(), range.m_first) << range.m_name;
        KySmartPointer<KyEntity> last(new KyEntity());
        EXPECT_TRUE(Mgr()->SetEntityNetworkIdInRange(range.m_name, last.Get(), range.m_last)) << range.m_name;
        KySmartPointer<KyEntity> outside(new KyEntity());
        EXPECT_FALSE(Mgr()->SetEntityNetworkIdInRange(range.m_name, outside.Get(), range.m_last + 1));
        EXPECT_FALSE(Mgr()->SetEntityNetworkIdInRange(range.m_name, outside.Get(), range.m_first - 1));
        EXPECT_EQ(outside->GetNetworkId(), -1);
        first->Destroy();
        last->Destroy();
        EndFrame();
    }
    EXPECT_STREQ(KyEntityGroups::kNetworkIdRanges[0].m_name, "LevelEntities");
    EXPECT_EQ(KyEntityGroups::kNetworkIdRanges[0].m_last, 4990);
    EXPECT_EQ(KyEntityGroups::kNetworkIdRanges[5].m_first, 10021);
    EXPECT_EQ(KyEntityGroups::kNetworkIdRanges[5].m_last, 10030);
}

TEST_F(EntityHandleTest, FreedIdsComeBackOnlyAfterTheRestOfTheRange)
{
    KyEntityGroups::DeclareNetworkIdRanges(Mgr());
    KyEntity* a = new KyEntity();
    KySmartPointer<KyEntity> b(new KyEntity());
    ASSERT_TRUE(Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", a));
    ASSERT_TRUE(Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", b.Get()));
    EXPECT_EQ(a->GetNetworkId(), 5001);
    EXPECT_EQ(b->GetNetworkId(), 5002);
    a->Destroy();
    EndFrame();
    KySmartPointer<KyEntity> c(new KyEntity());
    ASSERT_TRUE(Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", c.Get()));
    EXPECT_EQ(c->GetNetworkId(), 5003);
    // An entity that has an id gets no second one.
    EXPECT_FALSE(Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", c.Get()));
    EXPECT_FALSE(Mgr()->DetermineEntityNetworkIdForEntity("NoSuchRange", nullptr));
}

TEST_F(EntityHandleTest, ExhaustedRangeFailsWithAStatusLineAndWrapsAfterReset)
{
    KyEntityGroups::DeclareNetworkIdRanges(Mgr());
    std::vector<KyEntity*> entities;
    for (int i = 0; i < 10; ++i)
    {
        entities.push_back(new KyEntity());
        ASSERT_TRUE(Mgr()->DetermineEntityNetworkIdForEntity("LevelGlobalEntities", entities.back()));
        EXPECT_EQ(entities.back()->GetNetworkId(), 4991 + i);
    }
    KySmartPointer<KyEntity> eleventh(new KyEntity());
    EXPECT_FALSE(Mgr()->DetermineEntityNetworkIdForEntity("LevelGlobalEntities", eleventh.Get()));
    EXPECT_EQ(eleventh->GetNetworkId(), -1);
    EXPECT_EQ(m_log.Count("Failed to DetermineNetworkId in range(LevelGlobalEntities)"), 1);
    int32_t id = 123;
    EXPECT_FALSE(Mgr()->GetNetworkIdRange("LevelGlobalEntities")->TakeNextFreeId(id));
    EXPECT_EQ(id, 0);

    // Freeing 4995 makes it the one id left; Take does not enter it anywhere.
    entities[4]->Destroy();
    EndFrame();
    KyEntityNetworkIdRange* range = Mgr()->GetNetworkIdRange("LevelGlobalEntities");
    EXPECT_TRUE(range->TakeNextFreeId(id));
    EXPECT_EQ(id, 4995);
    EXPECT_TRUE(range->TakeNextFreeId(id));
    EXPECT_EQ(id, 4995);
    range->Reset();
    EXPECT_EQ(range->GetNext(), 4991);
}

TEST_F(EntityHandleTest, ChosenIdsMustLieInTheRangeAndBeFree)
{
    Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    Mgr()->AddNetworkIdRange("DynamicEntities", 1, 2);
    KyEntityNetworkIdRange* range = Mgr()->GetNetworkIdRange("DynamicEntities");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetFirst(), 5001);
    EXPECT_EQ(range->GetLast(), 10000);
    EXPECT_EQ(Mgr()->GetNetworkIdRange("dynamicentities"), nullptr);
    EXPECT_EQ(Mgr()->GetNetworkIdRange(nullptr), nullptr);

    KySmartPointer<KyEntity> a(new KyEntity());
    KySmartPointer<KyEntity> b(new KyEntity());
    EXPECT_FALSE(range->AssignId(a.Get(), 10001));
    EXPECT_EQ(a->GetNetworkId(), -1);
    EXPECT_TRUE(range->AssignId(a.Get(), 6000));
    // A taken id is refused with an error; the refused entity keeps no id.
    EXPECT_FALSE(range->AssignId(b.Get(), 6000));
    EXPECT_EQ(b->GetNetworkId(), -1);
    EXPECT_EQ(m_log.Count("Net id 6000 is already in entity network ref map"), 1);
    EXPECT_EQ(KyEntityHandle::FromNetworkId(6000).Get(), a.Get());
}
}  // namespace
