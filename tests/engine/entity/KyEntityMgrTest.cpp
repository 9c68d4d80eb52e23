#include "engine/entity/KyEntityMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/core/KyTypeRecord.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/platform/PlatformAllocationProbe.h"

using namespace KyEntityTest;

namespace
{
constexpr uint32_t kMsgPing = KyHash::Compute("TestPing");
constexpr uint32_t kMsgOther = KyHash::Compute("TestOther");

class TaggedComponent : public KyComponentBase
{
public:
    explicit TaggedComponent(int32_t priority) : KyComponentBase(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return "TaggedComponent"; }
    int32_t HandleMessage(KyEntityMessage&) override
    {
        ++m_calls;
        return kMsgResultHandled;
    }
    int m_calls = 0;
};
KY_DEFINE_TYPE_RECORD(TaggedComponent, KyComponentBase::GetStaticType())

class EntityMgrTest : public EntityFixture
{
protected:
    // An entity with one recording component labelled as given; the table
    // holds it (and the fixture's teardown drops it).
    KyEntity* NewEntity(const std::string& label, std::function<int32_t(KyEntityMessage&)> onMessage = nullptr)
    {
        KyEntity* entity = new KyEntity();
        auto* component = new RecordingComponent(label, 0, &m_journal);
        component->m_onMessage = std::move(onMessage);
        entity->AddComponent(component);
        return entity;
    }

    // Another sender of the frame: takes every scratch block left and fills it.
    void FillScratch()
    {
        KyEntityMessage holder(kMsgOther);
        for (void* block; (block = Mgr()->AllocMsgScratch(256, holder)) != nullptr;)
            std::memset(block, 0xEE, 256);
    }

    Journal m_journal;
    KyEntityHandle m_survivorHandle;
};

TEST_F(EntityMgrTest, SendMsgResolvesTheTargetAndMarksTheWorldTick)
{
    KyEntity* entity = NewEntity("a", [](KyEntityMessage&) { return kMsgResultHandled; });
    KyEntityMessage message(kMsgPing);
    EXPECT_EQ(Mgr()->SendMsg(entity->GetHandle(), message), kMsgResultHandled);
    EXPECT_EQ(message.GetFlags(), 0);

    Mgr()->SetInWorldTick(true);
    EXPECT_TRUE(Mgr()->IsInWorldTick());
    EXPECT_EQ(Mgr()->SendMsg(entity->GetHandle(), message), kMsgResultHandled);
    EXPECT_TRUE(message.HasFlag(KyEntityMessage::kFlagInWorldTick));
    Mgr()->SetInWorldTick(false);

    KyEntityMessage lost(kMsgPing);
    EXPECT_EQ(Mgr()->SendMsg(KyEntityHandle(), lost), kMsgResultUnresolved);
    char expected[80];
    std::snprintf(expected, sizeof(expected), "failed to resolve entity for message 0x%x", kMsgPing);
    EXPECT_EQ(m_log.Count(expected), 1);

    // Destroyed but not yet released: the entity refuses with its own error.
    const KyEntityHandle handle = entity->GetHandle();
    entity->Destroy();
    KyEntityMessage refused(kMsgPing);
    EXPECT_EQ(Mgr()->SendMsg(handle, refused), kMsgResultNotHandled);
    EXPECT_EQ(m_log.Count("called on Removed Entity"), 1);
}

TEST_F(EntityMgrTest, SendMsgToComponentPicksTheFirstOfItsClassWhateverItsState)
{
    KyEntity* entity = NewEntity("plain");
    auto* inactive = new TaggedComponent(5);
    inactive->SetActive(false);
    auto* later = new TaggedComponent(6);
    entity->AddComponent(inactive);
    entity->AddComponent(later);

    KyEntityMessage message(kMsgPing);
    EXPECT_EQ(Mgr()->SendMsgToComponent<TaggedComponent>(entity->GetHandle(), message), kMsgResultHandled);
    EXPECT_EQ(inactive->m_calls, 1);
    EXPECT_EQ(later->m_calls, 0);
    EXPECT_TRUE(m_journal.empty());

    KyEntity* without = NewEntity("b");
    Mgr()->SendMsgToComponent<TaggedComponent>(without->GetHandle(), message);
    Mgr()->SendMsgToComponent<TaggedComponent>(KyEntityHandle(), message);
    EXPECT_EQ(m_log.Count("failed to find component for message"), 1);
    EXPECT_EQ(m_log.Count("failed to resolve entity for message"), 1);
    for (const KyCapturingLogListener::Line& line : m_log.m_lines)
        EXPECT_EQ(line.function, "KyEntityMgr::SendMsgToComponent");
}

TEST_F(EntityMgrTest, SubscribersGetOneSharedMessageInSubscriptionOrder)
{
    KyEntity* a = NewEntity("a", [](KyEntityMessage& m) {
        m.SetResult<int>(m.GetResult<int>() + 1);
        return kMsgResultHandled;
    });
    KyEntity* b = NewEntity("b", [](KyEntityMessage& m) {
        m.SetResult<int>(m.GetResult<int>() * 10);
        return kMsgResultHandled;
    });
    KyEntity* c = NewEntity("c");
    Mgr()->SubscribeToMsg(b->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(a->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(b->GetHandle(), kMsgPing);  // twice: delivered once
    Mgr()->SubscribeToMsg(c->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(KyEntityHandle(), kMsgPing);  // not checked, never valid
    c->Destroy();                                       // skipped from now on
    m_journal.clear();
    EXPECT_TRUE(Mgr()->IsSubscribed(b->GetHandle(), kMsgPing));
    EXPECT_FALSE(Mgr()->IsSubscribed(a->GetHandle(), kMsgOther));

    KyEntityMessage message(kMsgPing);
    message.SetResult<int>(2);
    Mgr()->SendMsgToSubscribers(message);
    EXPECT_EQ(m_journal, (Journal{"b.Msg", "a.Msg"}));
    EXPECT_EQ(message.GetResult<int>(), 21);

    KyEntityMessage nobody(kMsgOther);
    Mgr()->SendMsgToSubscribers(nobody);
    EXPECT_EQ(m_journal.size(), 2u);
    // An id sent to before anybody subscribed finds its first subscriber.
    Mgr()->SubscribeToMsg(a->GetHandle(), kMsgOther);
    Mgr()->SendMsgToSubscribers(nobody);
    EXPECT_EQ(m_journal, (Journal{"b.Msg", "a.Msg", "a.Msg"}));
}

// Message ids are hashes; ids equal in their low bits, each subscribed,
// unsubscribed and sent to in turn, keep their own subscribers.
TEST_F(EntityMgrTest, IdsAlikeInTheirLowBitsKeepTheirOwnSubscribers)
{
    const uint32_t ids[] = {0x5000u, 0x5008u, 0x5010u, 0x5100u, 0x15000u};
    const char* labels[] = {"a", "b", "c", "d", "e"};
    std::vector<KyEntity*> entities;
    for (const char* label : labels)
        entities.push_back(NewEntity(label));
    for (size_t i = 0; i < 5; ++i)
        Mgr()->SubscribeToMsg(entities[i]->GetHandle(), ids[i]);
    // "a" joins the last id too, and leaves its own after the others were used.
    Mgr()->SubscribeToMsg(entities[0]->GetHandle(), ids[4]);
    Mgr()->UnSubscribeToMsg(entities[0]->GetHandle(), ids[0]);
    Mgr()->UnSubscribeToMsg(entities[2]->GetHandle(), ids[3]);  // not its id: changes nothing
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Mgr()->IsSubscribed(entities[i]->GetHandle(), ids[i]), i != 0) << labels[i];
        for (size_t k = 0; k < 5; ++k)
        {
            const bool joined = k == i || (i == 0 && k == 4);
            EXPECT_TRUE(joined || !Mgr()->IsSubscribed(entities[i]->GetHandle(), ids[k])) << labels[i] << " " << k;
        }
    }
    const Journal expected[] = {{}, {"b.Msg"}, {"c.Msg"}, {"d.Msg"}, {"e.Msg", "a.Msg"}};
    for (size_t i = 0; i < 5; ++i)
    {
        m_journal.clear();
        KyEntityMessage message(ids[i]);
        Mgr()->SendMsgToSubscribers(message);
        EXPECT_EQ(m_journal, expected[i]) << "id " << i;
    }
}

// A level subscribes to hundreds of ids: the lists are found by the id as
// they grow in number, ids nobody subscribed to reach nobody (and make no
// list), and a list made by a handler during a walk serves the next send.
TEST_F(EntityMgrTest, HundredsOfIdsEachKeepTheirOwnSubscribers)
{
    // Ids alike in their low bits, each subscribed by one of a few entities.
    constexpr uint32_t kIds = 1200;
    constexpr uint32_t kEntities = 7;
    auto IdOf = [](uint32_t k) { return KyHash::Compute("TestManyIds") + k * 0x10000u; };
    std::vector<KyEntity*> entities;
    for (uint32_t e = 0; e < kEntities; ++e)
        entities.push_back(NewEntity(std::to_string(e)));
    auto OwnerOf = [&](uint32_t k) { return entities[k % kEntities]; };
    for (uint32_t k = 0; k < kIds; ++k)
    {
        Mgr()->SubscribeToMsg(OwnerOf(k)->GetHandle(), IdOf(k));
        // Every id so far is still found, whatever the lists made after it.
        if (k % 97 == 0)
        {
            for (uint32_t earlier = 0; earlier <= k; ++earlier)
            {
                ASSERT_TRUE(Mgr()->IsSubscribed(OwnerOf(earlier)->GetHandle(), IdOf(earlier))) << k << " " << earlier;
                ASSERT_FALSE(Mgr()->IsSubscribed(OwnerOf(earlier + 1)->GetHandle(), IdOf(earlier))) << k << " " << earlier;
            }
        }
    }
    const struct
    {
        uint32_t id;
        Journal expected;
    } cases[] = {
        {IdOf(0), {"0.Msg"}},
        {IdOf(511), {std::to_string(511 % kEntities) + ".Msg"}},
        {IdOf(kIds - 1), {std::to_string((kIds - 1) % kEntities) + ".Msg"}},
        {IdOf(kIds), {}},  // nobody's
        {IdOf(kIds + 7), {}},
        {KyHash::Compute("TestNobodysId"), {}},
    };
    for (const auto& c : cases)
    {
        m_journal.clear();
        KyEntityMessage message(c.id);
        Mgr()->SendMsgToSubscribers(message);
        EXPECT_EQ(m_journal, c.expected) << std::hex << c.id;
        if (c.expected.empty())
        {
            for (KyEntity* entity : entities)
                EXPECT_FALSE(Mgr()->IsSubscribed(entity->GetHandle(), c.id)) << std::hex << c.id;
        }
    }

    // A handler subscribes another entity to a new id while its own list is
    // walked; the next send of the new id reaches it.
    const uint32_t later = IdOf(kIds + 1);
    KyEntity* joiner = NewEntity("joiner");
    KyEntity* host = NewEntity("host", [&](KyEntityMessage&) {
        Mgr()->SubscribeToMsg(joiner->GetHandle(), later);
        return kMsgResultHandled;
    });
    const uint32_t hostId = IdOf(kIds + 2);
    Mgr()->SubscribeToMsg(host->GetHandle(), hostId);
    m_journal.clear();
    KyEntityMessage first(hostId);
    Mgr()->SendMsgToSubscribers(first);
    KyEntityMessage second(later);
    Mgr()->SendMsgToSubscribers(second);
    EXPECT_EQ(m_journal, (Journal{"host.Msg", "joiner.Msg"}));
}

TEST_F(EntityMgrTest, SubscriptionsChangedDuringAWalk)
{
    KyEntity* removed = NewEntity("removed");
    KyEntity* lateFromLast = NewEntity("lateFromLast");
    KyEntity* late = NewEntity("late", [&](KyEntityMessage&) {
        Mgr()->SubscribeToMsg(lateFromLast->GetHandle(), kMsgPing);
        return kMsgResultHandled;
    });
    KyEntity* first = NewEntity("first", [&](KyEntityMessage&) {
        Mgr()->SubscribeToMsg(late->GetHandle(), kMsgPing);
        Mgr()->UnSubscribeToMsg(removed->GetHandle(), kMsgPing);
        return kMsgResultHandled;
    });
    KyEntity* last = NewEntity("last");
    Mgr()->SubscribeToMsg(first->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(removed->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(last->GetHandle(), kMsgPing);

    KyEntityMessage message(kMsgPing);
    Mgr()->SendMsgToSubscribers(message);
    // "late" was appended while other entries followed; "lateFromLast" was
    // appended by the entry that was last at that moment, and waits.
    EXPECT_EQ(m_journal, (Journal{"first.Msg", "last.Msg", "late.Msg"}));
    m_journal.clear();
    Mgr()->SendMsgToSubscribers(message);
    EXPECT_EQ(m_journal, (Journal{"first.Msg", "last.Msg", "late.Msg", "lateFromLast.Msg"}));
}

// The walk keeps beside each subscription the components its entity offers
// the id to; it must answer as the walk through the entities does (the
// parameter: true for the kept answers) after every change of what the entity
// would do with the message. A table of three slots, so that a slot is given
// to a new entity (in the memory its last one left).
class EntityMgrKeptAnswersTest : public EntityMgrTest, public ::testing::WithParamInterface<bool>
{
protected:
    EntityMgrKeptAnswersTest() { m_slots = 4; }

    RecordingComponent* AddRecorder(KyEntity* entity, const std::string& label, int32_t priority)
    {
        auto* component = new RecordingComponent(label, priority, &m_journal);
        entity->AddComponent(component);
        return component;
    }
    Journal Walk()
    {
        m_journal.clear();
        KyEntityMessage message(kMsgPing);
        if (GetParam())
            Mgr()->SendMsgToSubscribers(message);
        else
            Mgr()->SendMsgToSubscribersThroughEntities(message);
        return m_journal;
    }
};

TEST_P(EntityMgrKeptAnswersTest, EachSubscriberIsReachedAsItsEntityStandsNow)
{
    KyEntity* a = NewEntity("a1");
    KyEntity* b = NewEntity("b1");
    NewEntity("filler");  // the third slot: b's is the only one to free
    Mgr()->SubscribeToMsg(a->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(b->GetHandle(), kMsgPing);
    auto* a1 = static_cast<RecordingComponent*>(a->GetComponents()[0]);
    RecordingComponent* a2 = nullptr;
    KyEntity* c = nullptr;
    RecordingComponent* c1 = nullptr;
    const KyEntity* bMemory = b;
    bool resubscribed = false;

    struct Step
    {
        const char* change;
        std::function<void()> apply;
        Journal expected;
    };
    const Step steps[] = {
        {"none", [] {}, {"a1.Msg", "b1.Msg"}},
        {"a component added", [&] { a2 = AddRecorder(a, "a2", 1); }, {"a1.Msg", "a2.Msg", "b1.Msg"}},
        {"a1 made inactive", [&] { a1->SetActive(false); }, {"a2.Msg", "b1.Msg"}},
        {"a1 active, the id routed to a2",
         [&] {
             a1->SetActive(true);
             EXPECT_TRUE(a->RouteMessageToComponent(kMsgPing, a2));
         },
         {"a2.Msg", "b1.Msg"}},
        {"the route dropped", [&] { a->UnrouteMessage(kMsgPing); }, {"a1.Msg", "a2.Msg", "b1.Msg"}},
        {"a2 removed", [&] { a->RemoveComponent(a2); }, {"a1.Msg", "b1.Msg"}},
        {"a1, alone again, made inactive", [&] { a1->SetActive(false); }, {"b1.Msg"}},
        {"a1 active again", [&] { a1->SetActive(true); }, {"a1.Msg", "b1.Msg"}},
        {"b's slot given to an entity of two components",
         [&] {
             b->Destroy();
             Mgr()->ReleasePendingEntities();
             c = NewEntity("c1");
             AddRecorder(c, "c2", 1);
             ASSERT_EQ(c->GetHandle().GetIndex(), 2);
         },
         {"a1.Msg", "c1.Msg", "c2.Msg"}},
        {"a1 leaves and comes back seventy times, moving the list",
         [&] {
             a1->m_onMessage = [&](KyEntityMessage&) {
                 for (int i = 0; i < 70 && !resubscribed; ++i)
                 {
                     Mgr()->UnSubscribeToMsg(a->GetHandle(), kMsgPing);
                     Mgr()->SubscribeToMsg(a->GetHandle(), kMsgPing);
                 }
                 resubscribed = true;
                 return kMsgResultHandled;
             };
         },
         {"a1.Msg", "c1.Msg", "c2.Msg", "a1.Msg"}},
        {"c1 destroys a, which comes after it now",
         [&] {
             c1 = static_cast<RecordingComponent*>(c->GetComponents()[0]);
             c1->m_onMessage = [&](KyEntityMessage&) {
                 a->Destroy();
                 return kMsgResultHandled;
             };
         },
         {"c1.Msg", "a1.RemoveEntity", "c2.Msg"}},
        {"c1 destroys its own entity before c2 is offered",
         [&] {
             c1->m_onMessage = [&](KyEntityMessage&) {
                 c->Destroy();
                 return kMsgResultHandled;
             };
         },
         {"c1.Msg", "c1.RemoveEntity", "c2.RemoveEntity"}},
        {"none: both are gone", [] {}, {}},
    };
    for (const Step& step : steps)
    {
        step.apply();
        EXPECT_EQ(Walk(), step.expected) << "after: " << step.change;
    }
    EXPECT_EQ(c, bMemory) << "the new entity took other memory: the slot's reuse was tried, not the memory's";
}

// In the world tick every component offered the message finds the handled
// flag cleared (one of two as well as a subscriber's one component, after
// them), and the message marked; outside it the flag stays as the last
// component left it.
TEST_P(EntityMgrKeptAnswersTest, InTheWorldTickEachComponentFindsTheHandledFlagCleared)
{
    Journal seen;
    const auto mark = [&seen](KyEntityMessage& message) {
        seen.push_back(std::string(message.HasFlag(KyEntityMessage::kFlagHandled) ? "handled" : "clear") +
                       (message.HasFlag(KyEntityMessage::kFlagInWorldTick) ? " in tick" : ""));
        message.SetFlag(KyEntityMessage::kFlagHandled, true);
        return kMsgResultHandled;
    };
    KyEntity* alone = NewEntity("alone", mark);
    KyEntity* pair = NewEntity("first", mark);
    AddRecorder(pair, "second", 1)->m_onMessage = mark;
    Mgr()->SubscribeToMsg(pair->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(alone->GetHandle(), kMsgPing);
    for (const bool inTick : {true, false})
    {
        seen.clear();
        Mgr()->SetInWorldTick(inTick);
        Walk();
        Walk();  // the second by the answers the first kept
        Mgr()->SetInWorldTick(false);
        const Journal once = inTick ? Journal(3, "clear in tick") : Journal{"clear", "handled", "handled"};
        Journal twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        EXPECT_EQ(seen, twice) << "in the world tick: " << inTick;
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, EntityMgrKeptAnswersTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "KeptAnswers" : "ThroughEntities";
                         });

TEST_F(EntityMgrTest, UnsubscribingTheNullHandleIsAnErrorOthersAreSilent)
{
    Mgr()->UnSubscribeToMsg(KyEntityHandle(), 77);
    EXPECT_EQ(m_log.Count("Invalid entity handle to unsubscribe for msg type 77"), 1);
    KyEntity* entity = NewEntity("a");
    Mgr()->UnSubscribeToMsg(entity->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(entity->GetHandle(), kMsgPing);
    Mgr()->UnSubscribeToMsg(entity->GetHandle(), kMsgPing);
    Mgr()->UnSubscribeToMsg(entity->GetHandle(), kMsgPing);
    EXPECT_FALSE(Mgr()->IsSubscribed(entity->GetHandle(), kMsgPing));
    EXPECT_EQ(m_log.m_lines.size(), 1u);
}

TEST_F(EntityMgrTest, PartialPurgeRemovesNulledEntries)
{
    KyEntity* a = NewEntity("a");
    KyEntity* b = NewEntity("b");
    Mgr()->SubscribeToMsg(a->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(b->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(a->GetHandle(), kMsgOther);
    EXPECT_FALSE(Mgr()->PurgeSubscriptions());  // nothing pending

    Mgr()->UnSubscribeToMsg(a->GetHandle(), kMsgPing);
    Mgr()->UnSubscribeToMsg(a->GetHandle(), kMsgOther);
    EXPECT_TRUE(Mgr()->PurgeSubscriptions());
    EXPECT_FALSE(Mgr()->PurgeSubscriptions());

    // Re-subscribing after the purge works; "b" kept its place.
    Mgr()->SubscribeToMsg(a->GetHandle(), kMsgPing);
    KyEntityMessage message(kMsgPing);
    Mgr()->SendMsgToSubscribers(message);
    EXPECT_EQ(m_journal, (Journal{"b.Msg", "a.Msg"}));
}

// A volley's last shot leaving a message's list and the next volley's first
// coming: the list the purge emptied keeps its room, so subscribing again
// allocates nothing, and the newcomer is delivered to. The shot leaves by
// unsubscribing (the partial purge takes it out) or by being destroyed
// without it (the full purge does).
TEST_F(EntityMgrTest, AListThePurgeEmptiedKeepsItsRoomForTheNextSubscriber)
{
    if (!PlatformAllocationProbe::IsAvailable())
    {
        GTEST_SKIP() << "allocations are watched only in sanitizer builds";
    }
    for (const bool destroyed : {false, true})
    {
        SCOPED_TRACE(destroyed ? "destroyed" : "unsubscribed");
        KyEntity* shot = NewEntity("shot");
        KyEntity* next = NewEntity("next");
        Mgr()->SubscribeToMsg(shot->GetHandle(), kMsgPing);
        if (destroyed)
        {
            shot->Destroy();
            Mgr()->ReleasePendingEntities();
            for (int frame = 0; frame < KyEntityMgr::kFullPurgeInterval; ++frame)
                Mgr()->PurgeSubscriptions();
        }
        else
        {
            Mgr()->UnSubscribeToMsg(shot->GetHandle(), kMsgPing);
            EXPECT_TRUE(Mgr()->PurgeSubscriptions());
        }
        {
            PlatformAllocationProbe probe;
            Mgr()->SubscribeToMsg(next->GetHandle(), kMsgPing);
            EXPECT_EQ(probe.GetCount(), 0u);
        }
        m_journal.clear();
        KyEntityMessage message(kMsgPing);
        Mgr()->SendMsgToSubscribers(message);
        EXPECT_EQ(m_journal, (Journal{"next.Msg"}));
        Mgr()->UnSubscribeToMsg(next->GetHandle(), kMsgPing);
        EXPECT_TRUE(Mgr()->PurgeSubscriptions());
    }
}

// A message's first subscriber makes room for dozens: the next ones (a
// volley's impacts, each subscribing as it is made) take it without
// regrowing the list, and are delivered to in their order.
TEST_F(EntityMgrTest, AMessagesFirstSubscriberMakesRoomForTheDozensThatFollow)
{
    if (!PlatformAllocationProbe::IsAvailable())
    {
        GTEST_SKIP() << "allocations are watched only in sanitizer builds";
    }
    constexpr int kSubscribers = 48;  // the fixture's table holds 63 entities
    std::vector<KyEntity*> entities;
    for (int i = 0; i < kSubscribers; ++i)
        entities.push_back(NewEntity("e" + std::to_string(i)));
    Mgr()->SubscribeToMsg(entities[0]->GetHandle(), kMsgPing);
    {
        PlatformAllocationProbe probe;
        for (int i = 1; i < kSubscribers; ++i)
            Mgr()->SubscribeToMsg(entities[size_t(i)]->GetHandle(), kMsgPing);
        EXPECT_EQ(probe.GetCount(), 0u);
    }
    m_journal.clear();
    KyEntityMessage message(kMsgPing);
    Mgr()->SendMsgToSubscribers(message);
    Journal expected;
    for (int i = 0; i < kSubscribers; ++i)
        expected.push_back("e" + std::to_string(i) + ".Msg");
    EXPECT_EQ(m_journal, expected);
    for (KyEntity* entity : entities)
        Mgr()->UnSubscribeToMsg(entity->GetHandle(), kMsgPing);
}

namespace
{
// The game's table: slots are handed out round the whole table, so in a long
// level every message's subscribers come to span it.
class EntityMgrWideTableTest : public EntityMgrTest
{
protected:
    void SetUp() override
    {
        m_slots = 65536;
        EntityMgrTest::SetUp();
    }
};
}  // namespace

TEST_F(EntityMgrWideTableTest, ASubscriberInTheTablesLastSlotFindsRoomForItsBits)
{
    if (!PlatformAllocationProbe::IsAvailable())
        GTEST_SKIP() << "allocations are watched only in sanitizer builds";
    KyEntity* first = NewEntity("first");
    KyEntity* second = NewEntity("second");
    Mgr()->SubscribeToMsg(first->GetHandle(), kMsgPing);
    Mgr()->SubscribeToMsg(second->GetHandle(), kMsgPing);
    Mgr()->UnSubscribeToMsg(second->GetHandle(), kMsgPing);
    EXPECT_TRUE(Mgr()->PurgeSubscriptions());
    const KyEntityHandle last(int32_t(m_slots) - 1, KyEntityHandle::kNoNetworkId);
    {
        PlatformAllocationProbe probe;
        Mgr()->SubscribeToMsg(last, kMsgPing);
        EXPECT_TRUE(Mgr()->IsSubscribed(last, kMsgPing));
        Mgr()->UnSubscribeToMsg(last, kMsgPing);
        EXPECT_EQ(probe.GetCount(), 0u);
    }
    EXPECT_FALSE(Mgr()->IsSubscribed(last, kMsgPing));
    EXPECT_TRUE(Mgr()->IsSubscribed(first->GetHandle(), kMsgPing));
}

TEST_F(EntityMgrTest, DestroyedSubscribersLeaveAtTheNextFullPurge)
{
    KyEntity* gone = NewEntity("gone");
    const KyEntityHandle handle = gone->GetHandle();
    Mgr()->SubscribeToMsg(handle, kMsgPing);
    gone->Destroy();
    Mgr()->ReleasePendingEntities();
    for (int frame = 1; frame < KyEntityMgr::kFullPurgeInterval; ++frame)
        EXPECT_FALSE(Mgr()->PurgeSubscriptions()) << frame;
    EXPECT_TRUE(Mgr()->IsSubscribed(handle, kMsgPing));
    EXPECT_TRUE(Mgr()->PurgeSubscriptions());
    EXPECT_FALSE(Mgr()->IsSubscribed(handle, kMsgPing));
}

// A list purged for an unsubscription also loses the entries of entities
// destroyed without unsubscribing, whether their slots were released before
// the purge (the end of the frame's order) or are still to be; the stayers
// keep their order. An entry names a slot: when a new entity took the slot
// before the purge, the entry is the newcomer's, where the destroyed one was.
TEST_F(EntityMgrTest, APurgeTakesOutTheDestroyedWhetherTheirSlotsWentOrNot)
{
    const struct
    {
        const char* name;
        bool releaseFirst;  // the slots of the destroyed go before the purge
        bool slotTaken;     // and a new entity takes the destroyed one's slot
        Journal expected;
    } cases[] = {
        {"released", true, false, {"first.Msg", "last.Msg"}},
        {"still to be released", false, false, {"first.Msg", "last.Msg"}},
        {"slot taken again", true, true, {"first.Msg", "newcomer.Msg", "last.Msg"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KyEntityMgr::DestroyInstance();
        Mgr()->InitializeEntityTable(m_slots);
        KyEntity* first = NewEntity("first");
        KyEntity* gone = NewEntity("gone");
        KyEntity* leaver = NewEntity("leaver");
        KyEntity* last = NewEntity("last");
        for (KyEntity* entity : {first, gone, leaver, last})
            Mgr()->SubscribeToMsg(entity->GetHandle(), kMsgPing);
        const KyEntityHandle goneHandle = gone->GetHandle();
        gone->Destroy();
        Mgr()->UnSubscribeToMsg(leaver->GetHandle(), kMsgPing);
        if (c.releaseFirst)
            Mgr()->ReleasePendingEntities();
        if (c.slotTaken)
        {
            // Slots are handed out round the table: the next entities take
            // the rest of it, then the slot that was freed.
            for (KyEntity* newcomer = nullptr;
                 newcomer == nullptr || newcomer->GetHandle().GetIndex() != goneHandle.GetIndex();)
            {
                newcomer = NewEntity("newcomer");
                ASSERT_FALSE(newcomer->GetHandle().IsNull());
            }
        }
        EXPECT_TRUE(Mgr()->PurgeSubscriptions());
        EXPECT_EQ(Mgr()->IsSubscribed(goneHandle, kMsgPing), c.slotTaken);
        EXPECT_FALSE(Mgr()->IsSubscribed(leaver->GetHandle(), kMsgPing));
        Mgr()->ReleasePendingEntities();
        m_journal.clear();
        KyEntityMessage message(kMsgPing);
        Mgr()->SendMsgToSubscribers(message);
        EXPECT_EQ(m_journal, c.expected);
    }
}

// Entities by the hundred come and go on one message (projectiles on
// "PostTick"): every second one leaves, the rest keep their order, each
// leaver may subscribe again (at the end), and a second subscription of a
// stayer still changes nothing.
class EntityMgrManySlotsTest : public EntityMgrTest
{
protected:
    EntityMgrManySlotsTest() { m_slots = 256; }
};

TEST_F(EntityMgrManySlotsTest, ManySubscribersLeaveAndComeBackInOrder)
{
    constexpr int kCount = 150;
    std::vector<KyEntity*> entities;
    for (int i = 0; i < kCount; ++i)
    {
        entities.push_back(NewEntity(std::to_string(i)));
        Mgr()->SubscribeToMsg(entities.back()->GetHandle(), kMsgPing);
    }
    for (int i = 0; i < kCount; i += 2)
        Mgr()->UnSubscribeToMsg(entities[size_t(i)]->GetHandle(), kMsgPing);
    Mgr()->PurgeSubscriptions();
    Journal expected;
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(Mgr()->IsSubscribed(entities[size_t(i)]->GetHandle(), kMsgPing), i % 2 == 1) << i;
        if (i % 2 == 1)
            expected.push_back(std::to_string(i) + ".Msg");
    }
    for (int i = 0; i < kCount; i += 2)
        Mgr()->SubscribeToMsg(entities[size_t(i)]->GetHandle(), kMsgPing);
    for (int i = 1; i < kCount; i += 2)
        Mgr()->SubscribeToMsg(entities[size_t(i)]->GetHandle(), kMsgPing);
    for (int i = 0; i < kCount; i += 2)
        expected.push_back(std::to_string(i) + ".Msg");
    KyEntityMessage message(kMsgPing);
    Mgr()->SendMsgToSubscribers(message);
    EXPECT_EQ(m_journal, expected);
}

// Before the frame's purge: an entity that left hears nothing, and one that
// comes back hears once, last, as after the purge.
TEST_F(EntityMgrManySlotsTest, LeaversHearNothingAndComeBackOnceBeforeThePurge)
{
    std::vector<KyEntity*> entities;
    for (int i = 0; i < 5; ++i)
    {
        entities.push_back(NewEntity(std::to_string(i)));
        Mgr()->SubscribeToMsg(entities.back()->GetHandle(), kMsgPing);
    }
    Mgr()->UnSubscribeToMsg(entities[1]->GetHandle(), kMsgPing);
    Mgr()->UnSubscribeToMsg(entities[3]->GetHandle(), kMsgPing);
    const auto send = [this] {
        m_journal.clear();
        KyEntityMessage message(kMsgPing);
        Mgr()->SendMsgToSubscribers(message);
        return m_journal;
    };
    EXPECT_EQ(send(), (Journal{"0.Msg", "2.Msg", "4.Msg"}));
    EXPECT_FALSE(Mgr()->IsSubscribed(entities[1]->GetHandle(), kMsgPing));
    Mgr()->SubscribeToMsg(entities[1]->GetHandle(), kMsgPing);
    EXPECT_EQ(send(), (Journal{"0.Msg", "2.Msg", "4.Msg", "1.Msg"}));
    EXPECT_TRUE(Mgr()->PurgeSubscriptions());
    EXPECT_EQ(send(), (Journal{"0.Msg", "2.Msg", "4.Msg", "1.Msg"}));
    Mgr()->SubscribeToMsg(entities[3]->GetHandle(), kMsgPing);
    EXPECT_EQ(send(), (Journal{"0.Msg", "2.Msg", "4.Msg", "1.Msg", "3.Msg"}));
}

TEST_F(EntityMgrTest, ManyUnsubscriptionsForceAFullPurge)
{
    KyEntity* stale = NewEntity("stale");
    KyEntity* toggler = NewEntity("toggler");
    Mgr()->SubscribeToMsg(stale->GetHandle(), kMsgOther);
    stale->Destroy();
    for (int i = 0; i < KyEntityMgr::kMaxPendingUnsubscribedIds; ++i)
    {
        Mgr()->SubscribeToMsg(toggler->GetHandle(), kMsgPing);
        Mgr()->UnSubscribeToMsg(toggler->GetHandle(), kMsgPing);
    }
    // The stale entry of another id is only reached by a full purge.
    EXPECT_TRUE(Mgr()->PurgeSubscriptions());
    EXPECT_FALSE(Mgr()->IsSubscribed(KyEntityHandle::FromIndex(stale->GetHandle().GetIndex()), kMsgOther));
}

TEST_F(EntityMgrTest, PostedMessagesWaitForTheEndOfTheFrame)
{
    KyEntity* target = NewEntity("target", [&](KyEntityMessage& m) {
        m_journal.push_back("value " + std::to_string(m.GetArgument<int64_t>()));
        return kMsgResultHandled;
    });
    KyEntity* listener = NewEntity("listener");
    Mgr()->SubscribeToMsg(listener->GetHandle(), kMsgOther);
    {
        KyEntityMessage message(kMsgPing);
        message.SetArgument<int64_t>(1234567890123ll);
        message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        Mgr()->PostMsg(target->GetHandle(), message);
        KyEntityMessage broadcast(kMsgOther);
        Mgr()->PostMsg(KyEntityHandle(), broadcast);
    }
    EXPECT_TRUE(m_journal.empty());
    Mgr()->SetInWorldTick(true);  // no flag is set on posted deliveries
    EndFrame();
    Mgr()->SetInWorldTick(false);
    EXPECT_EQ(m_journal, (Journal{"target.Msg", "value 1234567890123", "listener.Msg"}));
    m_journal.clear();
    EndFrame();
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(EntityMgrTest, PostingDuringDeliveryWaitsForTheNextFrame)
{
    KyEntity* target = nullptr;
    int deliveries = 0;
    target = NewEntity("target", [&](KyEntityMessage& m) {
        if (++deliveries < 3)
            Mgr()->PostMsg(target->GetHandle(), m);
        return kMsgResultHandled;
    });
    KyEntityMessage message(kMsgPing);
    Mgr()->PostMsg(target->GetHandle(), message);
    for (int frame = 1; frame <= 4; ++frame)
    {
        EndFrame();
        EXPECT_EQ(deliveries, std::min(frame, 3)) << frame;
    }
}

TEST_F(EntityMgrTest, MessagesPostedToAnEntityDestroyedInTheFrameAreDropped)
{
    KyEntity* doomed = NewEntity("doomed");
    KyEntity* survivor = NewEntity("survivor", [&](KyEntityMessage&) {
        // A handler destroying its own entity during the delivery.
        KyEntityMessage destroy(KyHash::Compute("Destroy"));
        Mgr()->SendMsg(m_survivorHandle, destroy);
        return kMsgResultHandled;
    });
    m_survivorHandle = survivor->GetHandle();
    KyEntityMessage message(kMsgPing);
    Mgr()->PostMsg(doomed->GetHandle(), message);
    Mgr()->PostMsg(m_survivorHandle, message);
    Mgr()->PostMsg(m_survivorHandle, message);  // after its own destruction: dropped
    doomed->Destroy();
    m_journal.clear();
    EndFrame();
    EXPECT_EQ(m_journal, (Journal{"doomed.~", "survivor.Msg", "survivor.RemoveEntity"}));
    EXPECT_TRUE(m_log.m_lines.empty());
    EndFrame();
    EXPECT_EQ(m_survivorHandle.Get(), nullptr);
}

TEST_F(EntityMgrTest, PostingFromOtherThreads)
{
    int received = 0;
    KyEntity* target = NewEntity("t", [&](KyEntityMessage&) {
        ++received;
        return kMsgResultHandled;
    });
    const KyEntityHandle handle = target->GetHandle();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i)
            {
                KyEntityMessage message(kMsgPing);
                Mgr()->PostMsg(handle, message);
            }
        });
    }
    for (int i = 0; i < 20; ++i)
        Mgr()->ProcessPostedMsgs();
    for (std::thread& thread : threads)
        thread.join();
    Mgr()->ProcessPostedMsgs();
    EXPECT_EQ(received, kThreads * kPerThread);
}

TEST_F(EntityMgrTest, ScratchRefusesWhatDoesNotFit)
{
    KyEntityMessage holder(kMsgPing);
    EXPECT_EQ(Mgr()->AllocMsgScratch(0, holder), nullptr);
    EXPECT_EQ(Mgr()->AllocMsgScratch(KyEntityMgr::kMsgScratchSize + 1, holder), nullptr);
    uint8_t* whole = static_cast<uint8_t*>(Mgr()->AllocMsgScratch(KyEntityMgr::kMsgScratchSize, holder));
    ASSERT_NE(whole, nullptr);
    std::memset(whole, 0xAB, KyEntityMgr::kMsgScratchSize);
    EXPECT_EQ(Mgr()->AllocMsgScratch(1, holder), nullptr);

    Mgr()->ProcessPostedMsgs();
    Mgr()->ProcessPostedMsgs();
    // Once the area is full, every later request of the frame fails as well,
    // however often it is asked.
    uint8_t* half = static_cast<uint8_t*>(Mgr()->AllocMsgScratch(40000, holder));
    ASSERT_NE(half, nullptr);
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(Mgr()->AllocMsgScratch(40000, holder), nullptr);
    EXPECT_EQ(Mgr()->AllocMsgScratch(8, holder), nullptr);
}

TEST_F(EntityMgrTest, ScratchBlocksAreDisjointAlignedAndInsideTheArea)
{
    KyEntityMessage holder(kMsgPing);
    std::vector<std::pair<uintptr_t, uintptr_t>> blocks;
    uintptr_t lowest = UINTPTR_MAX;
    for (uint32_t size = 1;; size = size % 97 + 3)
    {
        void* block = Mgr()->AllocMsgScratch(size, holder);
        if (block == nullptr)
            break;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
        EXPECT_EQ(begin % KyEntityMgr::kMsgScratchAlignment, 0u);
        blocks.emplace_back(begin, begin + size);
        lowest = std::min(lowest, begin);
    }
    ASSERT_GT(blocks.size(), 100u);
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_LE(blocks[i - 1].second, blocks[i].first);
    EXPECT_LE(blocks.back().second - lowest, KyEntityMgr::kMsgScratchSize);
}

TEST_F(EntityMgrTest, ScratchOfAMessagePostedDuringDeliveryIsNotReused)
{
    // A handler posts a follow-up whose payload lives in the scratch area; the
    // payload must survive until that follow-up is delivered next frame.
    KyEntity* target = nullptr;
    std::vector<uint32_t> seen;
    target = NewEntity("t", [&](KyEntityMessage& m) {
        const uint32_t* payload = m.GetArgument<const uint32_t*>();
        seen.push_back(*payload);
        if (*payload < 3)
        {
            KyEntityMessage followUp(kMsgPing);
            auto* next = static_cast<uint32_t*>(Mgr()->AllocMsgScratch(sizeof(uint32_t), followUp));
            *next = *payload + 1;
            followUp.SetArgument<const uint32_t*>(next);
            Mgr()->PostMsg(target->GetHandle(), followUp);
        }
        return kMsgResultHandled;
    });
    KyEntityMessage message(kMsgPing);
    auto* first = static_cast<uint32_t*>(Mgr()->AllocMsgScratch(sizeof(uint32_t), message));
    *first = 1;
    message.SetArgument<const uint32_t*>(first);
    Mgr()->PostMsg(target->GetHandle(), message);
    for (int frame = 0; frame < 4; ++frame)
    {
        EndFrame();
        FillScratch();
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
}

// A scratch block belongs to the frame that handed it out: that frame's
// delivery recycles it. A message posted with it after that (the block taken
// before the end of a frame and posted after one or two of them, or a
// delivered message posted on) would carry memory that a later frame hands to
// other senders, so the post is refused with an error.
TEST_F(EntityMgrTest, ScratchFromAnEarlierFrameIsRefusedAtThePost)
{
    KyEntity* target = nullptr;
    std::vector<uint32_t> seen;
    bool forward = false;
    target = NewEntity("t", [&](KyEntityMessage& m) {
        if (const uint32_t* payload = m.GetArgument<const uint32_t*>())
            seen.push_back(*payload);
        if (forward)
        {
            forward = false;
            Mgr()->PostMsg(target->GetHandle(), m);
        }
        return kMsgResultHandled;
    });
    // Another sender of a later frame fills every block it is given while the
    // late message waits in the queue.
    KyEntity* filler = NewEntity("f", [&](KyEntityMessage&) {
        FillScratch();
        return kMsgResultHandled;
    });

    // Held over one end of frame (its area is being recycled) and over two
    // (its area is the filling one again, and already handed out anew).
    for (int heldOver = 1; heldOver <= 2; ++heldOver)
    {
        SCOPED_TRACE(heldOver);
        seen.clear();
        KyEntityMessage message(kMsgPing);
        auto* late = static_cast<uint32_t*>(Mgr()->AllocMsgScratch(sizeof(uint32_t), message));
        ASSERT_NE(late, nullptr);
        *late = 7;
        for (int frame = 0; frame < heldOver; ++frame)
            EndFrame();
        FillScratch();
        Mgr()->PostMsg(filler->GetHandle(), KyEntityMessage(kMsgOther));
        message.SetArgument<const uint32_t*>(late);
        Mgr()->PostMsg(target->GetHandle(), message);
        EndFrame();
        EndFrame();
        EXPECT_EQ(seen, std::vector<uint32_t>{});
        EXPECT_EQ(m_log.Count("scratch payload"), heldOver);
    }

    // A delivered message posted on by its handler carries a block that its
    // own delivery recycles.
    seen.clear();
    KyEntityMessage message(kMsgPing);
    auto* fresh = static_cast<uint32_t*>(Mgr()->AllocMsgScratch(sizeof(uint32_t), message));
    *fresh = 8;
    message.SetArgument<const uint32_t*>(fresh);
    forward = true;
    Mgr()->PostMsg(target->GetHandle(), message);
    EndFrame();
    EndFrame();
    EXPECT_EQ(seen, std::vector<uint32_t>{8});
    EXPECT_EQ(m_log.Count("scratch payload"), 3);

    // A block of this frame in a message that also carries one of an earlier
    // frame: the older generation stands.
    KyEntityMessage mixed(kMsgPing);
    auto* older = static_cast<uint32_t*>(Mgr()->AllocMsgScratch(sizeof(uint32_t), mixed));
    mixed.SetResult<const uint32_t*>(older);
    EndFrame();
    EndFrame();
    auto* newer = static_cast<uint32_t*>(Mgr()->AllocMsgScratch(sizeof(uint32_t), mixed));
    ASSERT_NE(newer, nullptr);
    *newer = 9;
    mixed.SetArgument<const uint32_t*>(newer);
    Mgr()->PostMsg(target->GetHandle(), mixed);
    EXPECT_EQ(m_log.Count("scratch payload"), 4);

    // A message reused for a new payload once its old block is out of it.
    seen.clear();
    mixed.SetArgument<int>(0);
    mixed.SetResult<int>(0);
    auto* again = static_cast<uint32_t*>(Mgr()->AllocMsgScratch(sizeof(uint32_t), mixed));
    ASSERT_NE(again, nullptr);
    *again = 10;
    mixed.SetArgument<const uint32_t*>(again);
    Mgr()->PostMsg(target->GetHandle(), mixed);
    EndFrame();
    EXPECT_EQ(seen, std::vector<uint32_t>{10});
    EXPECT_EQ(m_log.Count("scratch payload"), 4);

    // A scratch pointer copied into a message that took no block of its own.
    KyEntityMessage borrowed(kMsgPing);
    borrowed.SetArgument<const uint32_t*>(newer);
    Mgr()->PostMsg(target->GetHandle(), borrowed);
    EXPECT_EQ(m_log.Count("scratch payload"), 5);

    // Values that are no pointers into the area pass untouched.
    KyEntityMessage plain(kMsgPing);
    plain.SetArgument<uint64_t>(reinterpret_cast<uintptr_t>(fresh));
    int local = 0;
    plain.SetResult<int*>(&local);
    Mgr()->PostMsg(target->GetHandle(), plain);
    EXPECT_EQ(m_log.Count("scratch payload"), 5);
}

// A worker takes a block and fills it, then posts it after the game thread
// has ended none, one or two frames (and another sender has filled what the
// new frame handed out): only the block of the frame still filling is
// delivered, and it holds the worker's bytes.
TEST_F(EntityMgrTest, AWorkersScratchIsDeliveredOnlyInItsOwnFrame)
{
    struct Payload
    {
        uint32_t words[16];
    };
    std::vector<uint32_t> delivered;
    KyEntity* target = NewEntity("t", [&](KyEntityMessage& m) {
        const Payload* payload = m.GetArgument<const Payload*>();
        for (uint32_t word : payload->words)
            EXPECT_EQ(word, payload->words[0]);
        delivered.push_back(payload->words[0]);
        return kMsgResultHandled;
    });
    const KyEntityHandle handle = target->GetHandle();
    for (uint32_t framesEnded = 0; framesEnded <= 2; ++framesEnded)
    {
        SCOPED_TRACE(framesEnded);
        delivered.clear();
        std::mutex lock;
        std::condition_variable changed;
        int step = 0;  // 1: filled, 2: may post, 3: posted
        std::thread worker([&] {
            KyEntityMessage message(kMsgPing);
            auto* payload = static_cast<Payload*>(Mgr()->AllocMsgScratch(sizeof(Payload), message));
            EXPECT_NE(payload, nullptr);
            if (payload != nullptr)
                for (uint32_t& word : payload->words)
                    word = 100 + framesEnded;
            message.SetArgument<const Payload*>(payload);
            std::unique_lock<std::mutex> guard(lock);
            step = 1;
            changed.notify_all();
            changed.wait(guard, [&] { return step == 2; });
            Mgr()->PostMsg(handle, message);
            step = 3;
            changed.notify_all();
        });
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return step == 1; });
        }
        for (uint32_t frame = 0; frame < framesEnded; ++frame)
            EndFrame();
        FillScratch();
        {
            std::unique_lock<std::mutex> guard(lock);
            step = 2;
            changed.notify_all();
            changed.wait(guard, [&] { return step == 3; });
        }
        worker.join();
        EndFrame();
        EndFrame();
        if (framesEnded == 0)
            EXPECT_EQ(delivered, std::vector<uint32_t>{100});
        else
            EXPECT_EQ(delivered, std::vector<uint32_t>{}) << "a recycled block must not be delivered";
    }
    EXPECT_EQ(m_log.Count("scratch payload"), 2);
}

TEST_F(EntityMgrTest, ScratchFromManyThreadsNeverOverlaps)
{
    constexpr int kThreads = 4;
    std::vector<std::vector<std::pair<uintptr_t, uintptr_t>>> perThread(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            KyEntityMessage holder(kMsgPing);
            for (uint32_t size = 24 + t;; )
            {
                void* block = Mgr()->AllocMsgScratch(size, holder);
                if (block == nullptr)
                    break;
                const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
                perThread[t].emplace_back(begin, begin + size);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::pair<uintptr_t, uintptr_t>> all;
    for (const auto& blocks : perThread)
        all.insert(all.end(), blocks.begin(), blocks.end());
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_LE(all[i - 1].second, all[i].first);
}

TEST_F(EntityMgrTest, SearchMapByHashedName)
{
    KyEntity* a = NewEntity("a");
    KyEntity* b = NewEntity("b");
    KyEntity* unnamed = NewEntity("c");
    a->SetName("Doors\\Main");
    b->SetName("DOORS/MAIN");
    EXPECT_TRUE(Mgr()->AddEntityToSearchMap(a->GetHandle()));
    EXPECT_FALSE(Mgr()->AddEntityToSearchMap(b->GetHandle()));
    EXPECT_EQ(m_log.Count("Trying to overwrite entity in search map. Key = DOORS/MAIN"), 1);
    EXPECT_FALSE(Mgr()->AddEntityToSearchMap(unnamed->GetHandle()));
    EXPECT_EQ(Mgr()->GetEntityByName("doors/main").Get(), a);

    EXPECT_TRUE(Mgr()->GetEntityByName("nobody", true).IsNull());
    EXPECT_EQ(m_log.Count("Failed to find entity"), 0);
    EXPECT_TRUE(Mgr()->GetEntityByName("nobody").IsNull());
    EXPECT_EQ(m_log.Count("Failed to find entity 'nobody'"), 1);
    EXPECT_TRUE(Mgr()->GetEntityByName(nullptr).IsNull());
    EXPECT_TRUE(Mgr()->GetEntityByName("").IsNull());
    EXPECT_EQ(m_log.m_lines.size(), 2u);

    EXPECT_FALSE(Mgr()->RemoveEntityFromSearchMap("", a->GetHandle()));
    EXPECT_FALSE(Mgr()->RemoveEntityFromSearchMap("DOORS\\main", b->GetHandle()));
    EXPECT_FALSE(Mgr()->RemoveEntityFromSearchMap("DOORS\\main", KyEntityHandle()));
    EXPECT_TRUE(Mgr()->RemoveEntityFromSearchMap("DOORS\\main", a->GetHandle()));
    EXPECT_FALSE(Mgr()->RemoveEntityFromSearchMap("DOORS\\main", a->GetHandle()));
}

// Destroying an entity only takes its own entry out of the search map: not
// the entry of an earlier entity whose name it was refused, nor (when it is
// destroyed again) the entry of a newer entity of the same name.
TEST_F(EntityMgrTest, DestroyRemovesOnlyTheEntitysOwnSearchEntry)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool destroySecondTwice;
    };
    const Case cases[] = {
        {"Boss", "Boss", false},       // a second entity built from the same template
        {"Boss", "BOSS", false},       // a name that differs only in case
        {"Boss", "Boss", true},        // refused, then destroyed twice
    };
    for (const Case& c : cases)
    {
        KyEntity* first = NewEntity("first");
        KyEntity* second = NewEntity("second");
        KySmartPointer<KyEntity> keepSecond(second);
        first->SetName(c.first);
        second->SetName(c.second);
        ASSERT_TRUE(Mgr()->AddEntityToSearchMap(first->GetHandle()));
        ASSERT_FALSE(Mgr()->AddEntityToSearchMap(second->GetHandle()));
        second->Destroy();
        EndFrame();
        if (c.destroySecondTwice)
            second->Destroy();
        EXPECT_EQ(Mgr()->GetEntityByName(c.first, true).Get(), first) << c.second;
        first->Destroy();
        EndFrame();
        EXPECT_TRUE(Mgr()->GetEntityByName(c.first, true).IsNull());
    }

    // Destroyed, released, and destroyed again after a newer entity took the name.
    KyEntity* old = NewEntity("old");
    KySmartPointer<KyEntity> keepOld(old);
    old->SetName("Door");
    ASSERT_TRUE(Mgr()->AddEntityToSearchMap(old->GetHandle()));
    old->Destroy();
    EndFrame();
    KyEntity* newer = NewEntity("newer");
    newer->SetName("Door");
    ASSERT_TRUE(Mgr()->AddEntityToSearchMap(newer->GetHandle()));
    old->Destroy();
    EXPECT_EQ(Mgr()->GetEntityByName("Door", true).Get(), newer);
}

// Its components destroy another entity when deleted, and with
// releaseAtOnce release the destroyed entities themselves.
class DestroyOnDelete : public KyComponentBase
{
public:
    DestroyOnDelete(KyEntityHandle victim, bool releaseAtOnce)
        : KyComponentBase(0), m_victim(victim), m_releaseAtOnce(releaseAtOnce)
    {
    }
    ~DestroyOnDelete() override
    {
        if (KyEntity* victim = m_victim.Get(); victim != nullptr && victim->IsAlive())
            victim->Destroy();
        if (m_releaseAtOnce)
            KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
    const char* GetTypeName() const override { return "DestroyOnDelete"; }
    KyEntityHandle m_victim;
    bool m_releaseAtOnce;
};

// Also when the deletion releases the queue itself: each entity is released
// once, the victim in the same call.
TEST_F(EntityMgrTest, ReleasingAnEntityThatDestroysAnotherReleasesBoth)
{
    for (const bool releaseAtOnce : {false, true})
    {
        SCOPED_TRACE(releaseAtOnce ? "released by the deletion" : "released by the caller");
        m_journal.clear();
        KyEntity* victim = NewEntity("victim");
        KyEntity* killer = new KyEntity();
        killer->AddComponent(new DestroyOnDelete(victim->GetHandle(), releaseAtOnce));
        KyEntity* bystander = NewEntity("bystander");
        const KyEntityHandle victimHandle = victim->GetHandle();
        killer->Destroy();
        bystander->Destroy();
        Mgr()->ReleasePendingEntities();
        EXPECT_EQ(victimHandle.Get(), nullptr);
        EXPECT_EQ(m_journal, (Journal{"bystander.RemoveEntity", "victim.RemoveEntity", "bystander.~", "victim.~"}));
        EXPECT_EQ(KyEntityReferenceTable::GetInstance()->GetCount(), 0);
        Mgr()->ReleasePendingEntities();
        EXPECT_EQ(KyEntityReferenceTable::GetInstance()->GetCount(), 0);
    }
}

struct RemovalWatcher
{
    void OnRemoved(KyEntity* entity)
    {
        m_removed.push_back(entity);
        KyEntityMgr::GetInstance()->RemoveRemovalListener<&RemovalWatcher::OnRemoved>(this);
    }
    std::vector<KyEntity*> m_removed;
};

TEST_F(EntityMgrTest, RemovalListenerMayRemoveItself)
{
    RemovalWatcher watcher;
    Mgr()->AddRemovalListener<&RemovalWatcher::OnRemoved>(&watcher);
    Mgr()->AddRemovalListener<&RemovalWatcher::OnRemoved>(&watcher);
    KyEntity* a = NewEntity("a");
    KyEntity* b = NewEntity("b");
    a->Destroy();
    b->Destroy();
    EXPECT_EQ(watcher.m_removed, std::vector<KyEntity*>{a});
}

TEST_F(EntityMgrTest, ManagerDestructionDropsTheRemainingEntities)
{
    KyEntity* entity = NewEntity("a");
    // A component that unsubscribes while it is deleted reaches the dying manager.
    struct Unsubscriber : KyComponentBase
    {
        Unsubscriber() : KyComponentBase(0) {}
        ~Unsubscriber() override
        {
            KyEntityMgr::GetInstance()->UnSubscribeToMsg(KyEntityHandle(1, -1), KyHash::Compute("TestPing"));
        }
        const char* GetTypeName() const override { return "Unsubscriber"; }
    };
    entity->AddComponent(new Unsubscriber());
    KyEntityMgr* manager = Mgr();
    KyEntityMgr::DestroyInstance();
    EXPECT_EQ(m_journal, Journal{"a.~"});
    EXPECT_EQ(KyEntityMgr::PeekInstance(), nullptr);
    EXPECT_EQ(KyEntityReferenceTable::PeekInstance(), nullptr);
    (void)manager;
}

struct ReceiverOwner
{
    int32_t HandleMessage(KyEntityMessage& message)
    {
        m_ids.push_back(message.GetId());
        return kMsgResultHandled;
    }
    std::vector<uint32_t> m_ids;
};

TEST_F(EntityMgrTest, MessageReceiverForwardsToItsOwner)
{
    ReceiverOwner owner;
    auto* receiver = new KyEntityMessageReceiver<ReceiverOwner>(&owner);
    receiver->Subscribe(kMsgPing);
    KyEntityMessage message(kMsgPing);
    Mgr()->SendMsgToSubscribers(message);
    EXPECT_EQ(owner.m_ids, std::vector<uint32_t>{kMsgPing});
    EXPECT_STREQ(receiver->GetType()->GetName(), "KyEntity");

    receiver->Destroy();
    KyEntityMessage late(kMsgPing);
    EXPECT_EQ(receiver->HandleMessage(late), kMsgResultNotHandled);
    EXPECT_EQ(owner.m_ids.size(), 1u);
}
}  // namespace

#ifndef NDEBUG
// Entities, the manager and the entity table belong to the game thread once
// one is named; posting stays open to every thread, and a thread ticking an
// entity resolves that entity's handles, no other.
TEST(KyEntityThreadContractDeathTest, GameThreadOperationsFromAnotherThreadStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KyEntityMgr::GetInstance()->InitializeEntityTable(8);
    KyEntity* entity = new KyEntity();
    KyEntity* other = new KyEntity();
    const KyEntityHandle handle = entity->GetHandle();
    KyGameThread::SetCurrent();
    std::thread([&] {
        KyEntityMessage message(kMsgPing);
        KyEntityMgr::GetInstance()->PostMsg(handle, message);
        EXPECT_NE(KyEntityMgr::GetInstance()->AllocMsgScratch(8, message), nullptr);
        EXPECT_DEATH(entity->HandleMessage(message), "KyGameThread::IsCurrent");
        EXPECT_DEATH(KyEntityMgr::GetInstance()->SendMsg(handle, message), "KyGameThread::IsCurrent");
        EXPECT_DEATH(entity->Destroy(), "KyGameThread::IsCurrent");
        EXPECT_DEATH(handle.Get(), "KyGameThread::IsCurrent");
        {
            const KyEntityHandle::OwnTick own(entity);
            EXPECT_EQ(handle.Get(), entity);
            EXPECT_DEATH(other->GetHandle().Get(), "KyGameThread::IsCurrent");
            EXPECT_DEATH(KyEntityHandle().Get(), "KyGameThread::IsCurrent");
        }
        EXPECT_DEATH(handle.Get(), "KyGameThread::IsCurrent");
    }).join();
    KyEntityMgr::GetInstance()->ProcessPostedMsgs();
    KyGameThread::Clear();
    KyEntityMgr::DestroyInstance();
}
#endif
