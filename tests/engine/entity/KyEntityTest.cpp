#include "engine/entity/KyEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <tinyxml2.h>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/core/KyTypeRecord.h"
#include "bench/KyBenchReferencePaths.h"
#include "engine/entity/KyEntityComponentStore.h"
#include "engine/render/KyLayer.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/render/KyLayerTestSupport.h"
#include "tests/platform/PlatformAllocationProbe.h"

using namespace KyEntityTest;

namespace
{
constexpr uint32_t kMsgEntityPing = KyHash::Compute("TestPing");

int32_t Answer(KyEntityMessage&)
{
    return kMsgResultHandled;
}

// Writes its serial and one 16-bit value into snapshots and reads the value back.
class SnapshotComponent : public KyComponentBase
{
public:
    SnapshotComponent(uint32_t serial, uint16_t value) : KyComponentBase(0), m_value(value) { SetSerial(serial); }
    const char* GetTypeName() const override { return "SnapshotComponent"; }
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override
    {
        if (mode != 2)
            stream.WriteU8(static_cast<uint8_t>(GetSerial()));
        stream.WriteU16(m_value);
        return true;
    }
    bool FromSnapshot(KyInputStream& stream) override
    {
        m_value = stream.ReadU16();
        ++m_reads;
        return true;
    }
    uint16_t m_value;
    int m_reads = 0;
};

// Component classes with type records of their own.
class TypedComponent : public KyComponentBase
{
public:
    TypedComponent() : KyComponentBase(0) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return "TypedComponent"; }
};
KY_DEFINE_TYPE_RECORD(TypedComponent, KyComponentBase::GetStaticType())

class DerivedTypedComponent : public TypedComponent
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
};
KY_DEFINE_TYPE_RECORD(DerivedTypedComponent, TypedComponent::GetStaticType())

// A recording component of a class that declares it does nothing on "PostTick".
class PostTickDeafComponent : public RecordingComponent
{
public:
    using RecordingComponent::RecordingComponent;
    bool ReceivesPostTick() const override { return false; }
};

// Recording components of classes that list the ids they act on.
constexpr uint32_t kMsgEntityQuestion = KyHash::Compute("TestQuestion");
constexpr uint32_t kMsgEntityOther = KyHash::Compute("TestOther");

class PingListingComponent : public RecordingComponent
{
public:
    using RecordingComponent::RecordingComponent;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    KY_HANDLED_MESSAGES_DECLARATION
};
KY_DEFINE_TYPE_RECORD(PingListingComponent, KyComponentBase::GetStaticType())
KY_DEFINE_HANDLED_MESSAGES(PingListingComponent, kMsgEntityPing, kMsgEntityQuestion)

class OtherListingComponent : public RecordingComponent
{
public:
    using RecordingComponent::RecordingComponent;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    KY_HANDLED_MESSAGES_DECLARATION
};
KY_DEFINE_TYPE_RECORD(OtherListingComponent, KyComponentBase::GetStaticType())
KY_DEFINE_HANDLED_MESSAGES(OtherListingComponent, kMsgEntityOther, KyHash::Compute("PostTick"))

// Derived from a listing class without a list of its own: the parent's list
// says nothing of it.
class UnlistedDerivedComponent : public PingListingComponent
{
public:
    using PingListingComponent::PingListingComponent;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
};
KY_DEFINE_TYPE_RECORD(UnlistedDerivedComponent, PingListingComponent::GetStaticType())

class EntityTest : public EntityFixture
{
protected:
    // An entity the test holds a reference to, so it outlives its release.
    KySmartPointer<KyEntity> NewEntity()
    {
        KySmartPointer<KyEntity> entity(new KyEntity());
        return entity;
    }

    std::vector<std::string> Labels(const KyEntity& entity)
    {
        std::vector<std::string> labels;
        for (KyComponentBase* component : entity.GetComponents())
            labels.push_back(static_cast<RecordingComponent*>(component)->m_label);
        return labels;
    }

    Journal m_journal;
};

TEST_F(EntityTest, ComponentsKeepAscendingPriorityAndAddOrderForTies)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    entity->AddComponent(new RecordingComponent("5a", 5));
    entity->AddComponent(new RecordingComponent("1", 1));
    entity->AddComponent(new RecordingComponent("5b", 5));
    entity->AddComponent(new RecordingComponent("3", 3));
    const std::vector<std::string> expected = {"1", "3", "5a", "5b"};
    EXPECT_EQ(Labels(*entity), expected);
    entity->InitializeComponents();
    EXPECT_EQ(Labels(*entity), expected);

    // Priorities changed after attaching are sorted in, stably, on initialisation.
    entity->GetComponents()[0]->SetPriority(5);
    entity->InitializeComponents();
    EXPECT_EQ(Labels(*entity), (std::vector<std::string>{"3", "1", "5a", "5b"}));
}

// Components appended out of order (as the XML reader does) come out in
// ascending priority, equal priorities in the order they were appended.
TEST_F(EntityTest, AppendedComponentsSortByPriorityKeepingTheirOrderForTies)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    const std::pair<const char*, int32_t> appended[] = {{"3a", 3}, {"1a", 1}, {"3b", 3}, {"2a", 2}, {"1b", 1},
                                                        {"0", 0},  {"3c", 3}, {"2b", 2}, {"-1", -1}};
    for (const auto& [label, priority] : appended)
        entity->AppendComponent(new RecordingComponent(label, priority));
    entity->InitializeComponents();
    EXPECT_EQ(Labels(*entity), (std::vector<std::string>{"-1", "0", "1a", "1b", "2a", "2b", "3a", "3b", "3c"}));
}

TEST_F(EntityTest, EveryInitializeComesBeforeTheFirstPostInitialize)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    entity->AddComponent(new RecordingComponent("b", 2, &m_journal));
    entity->AddComponent(new RecordingComponent("a", 1, &m_journal));
    auto* skipped = new RecordingComponent("c", 3, &m_journal);
    skipped->SetPostInitializeEnabled(false);
    entity->AddComponent(skipped);
    entity->InitializeComponents();
    EXPECT_EQ(m_journal, (Journal{"a.Initialize", "b.Initialize", "c.Initialize", "a.PostInitialize",
                                  "b.PostInitialize"}));
}

TEST_F(EntityTest, ValidateReportsEachLaterDuplicateSerial)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    for (uint32_t serial : {7u, 0u, 7u, 0u, 3u, 7u})
    {
        auto* component = new RecordingComponent("c", 0);
        component->SetSerial(serial);
        entity->AddComponent(component);
    }
    entity->InitializeComponents();
    EXPECT_EQ(m_log.Count("Entity has more than one component with serial number 7"), 2);
    EXPECT_EQ(m_log.Count("more than one component"), 2);
    // Serial 0 finds the first component without one.
    EXPECT_EQ(entity->GetComponentBySerial(0), entity->GetComponents()[1]);
    EXPECT_EQ(entity->GetComponentBySerial(3), entity->GetComponents()[4]);
    EXPECT_EQ(entity->GetComponentBySerial(9), nullptr);
}

TEST_F(EntityTest, AddAndRemoveComponentManageOwnerAndLifetime)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    auto* component = new RecordingComponent("a", 0, &m_journal);
    entity->AddComponent(component);
    EXPECT_EQ(component->GetEntityHandle(), entity->GetHandle());
    EXPECT_EQ(component->GetEntity(), entity.Get());

    RecordingComponent stranger("x", 0);
    entity->RemoveComponent(&stranger);
    EXPECT_EQ(entity->GetComponents().size(), 1u);

    entity->RemoveComponent(component);
    EXPECT_TRUE(entity->GetComponents().empty());
    EXPECT_EQ(m_journal, (Journal{"a.RemoveEntity", "a.~"}));
}

// A deleted entity's component list is kept, emptied, for the thread's next
// entity: that one starts without components and routes "PostTick" by its
// own list. The thread keeps a bounded number of lists, and none with room
// for many components.
class EntityStoreTest : public EntityTest
{
protected:
    // Room for more entities than the thread keeps stores of.
    EntityStoreTest() { m_slots = uint32_t(KyKeptComponentStores::kMostStores) * 2; }
};

TEST_F(EntityStoreTest, ADeletedEntitysComponentListServesTheNextEntityEmpty)
{
    using namespace KyKeptComponentStores;
    const uint32_t postTick = KyHash::Compute("PostTick");
    auto DeleteEntity = [&](KySmartPointer<KyEntity>& entity) {
        entity->Destroy();
        entity = nullptr;
        EndFrame();
    };

    KySmartPointer<KyEntity> first = NewEntity();
    first->AddComponent(new PostTickDeafComponent("deaf", 0, &m_journal));
    first->AddComponent(new RecordingComponent("a", 10, &m_journal));
    KyEntityMessage tick(postTick);
    first->HandleMessage(tick);
    const size_t kept = OnThisThread();
    DeleteEntity(first);
    EXPECT_EQ(OnThisThread(), kept + 1);

    m_journal.clear();
    KySmartPointer<KyEntity> second = NewEntity();
    EXPECT_EQ(OnThisThread(), kept);
    EXPECT_TRUE(second->GetComponents().empty());
    second->AddComponent(new RecordingComponent("b", 0, &m_journal));
    second->AddComponent(new PostTickDeafComponent("deaf", 10, &m_journal));
    KyEntityMessage again(postTick);
    second->HandleMessage(again);
    EXPECT_EQ(m_journal, (Journal{"b.Msg"}));
    DeleteEntity(second);

    // A list grown past the kept room goes to the heap with its entity.
    const size_t before = OnThisThread();
    KySmartPointer<KyEntity> large = NewEntity();
    for (size_t i = 0; i <= kMostCapacity; ++i)
        large->AddComponent(new RecordingComponent("c", 0));
    DeleteEntity(large);
    EXPECT_EQ(OnThisThread(), before - 1);

    // The stores kept before a level's peak each have their room: the
    // entities of the peak make no list.
    const size_t beforePeak = OnThisThread();
    KyEntity::ReserveComponentStores(beforePeak + 4);
    EXPECT_EQ(OnThisThread(), beforePeak + 4);
    std::vector<KySmartPointer<KyEntity>> peak;
    for (size_t i = 0; i < beforePeak + 4; ++i)
        peak.push_back(NewEntity());
    EXPECT_EQ(OnThisThread(), 0u);
    for (KySmartPointer<KyEntity>& entity : peak)
    {
        auto* component = new RecordingComponent("d", 0);
        PlatformAllocationProbe probe;
        entity->AddComponent(component);
        if (PlatformAllocationProbe::IsAvailable())
        {
            ASSERT_EQ(probe.GetCount(), 0u) << "a kept store made its list";
        }
    }
    for (KySmartPointer<KyEntity>& entity : peak)
        DeleteEntity(entity);

    // More entities deleted than the thread keeps.
    std::vector<KyEntity*> many;
    for (size_t i = 0; i < kMostStores + 8; ++i)
    {
        many.push_back(new KyEntity());
        many.back()->AddComponent(new RecordingComponent("e", 0));
    }
    for (KyEntity* entity : many)
        entity->Destroy();
    EndFrame();
    EXPECT_EQ(OnThisThread(), kMostStores);
    KyEntity::ReserveComponentStores(kMostStores + 8);
    EXPECT_EQ(OnThisThread(), kMostStores);
}

TEST_F(EntityTest, MessageResultsFollowTheComponentsAnswers)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    auto* a = new RecordingComponent("a", 1, &m_journal);
    auto* b = new RecordingComponent("b", 2, &m_journal);
    auto* inactive = new RecordingComponent("off", 3, &m_journal);
    inactive->SetActive(false);
    inactive->m_onMessage = Answer;
    entity->AddComponent(a);
    entity->AddComponent(b);
    entity->AddComponent(inactive);

    KyEntityMessage unanswered(kMsgEntityPing);
    EXPECT_EQ(entity->HandleMessage(unanswered), kMsgResultNotHandled);

    a->m_onMessage = Answer;
    b->m_onMessage = Answer;
    m_journal.clear();
    KyEntityMessage answered(kMsgEntityPing);
    EXPECT_EQ(entity->HandleMessage(answered), kMsgResultHandled);
    EXPECT_EQ(m_journal, (Journal{"a.Msg", "b.Msg"}));
}

TEST_F(EntityTest, HandlerThatDestroysItsEntityEndsTheWalk)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    auto* first = new RecordingComponent("first", 1, &m_journal);
    auto* destroyer = new RecordingComponent("destroyer", 2, &m_journal);
    auto* last = new RecordingComponent("last", 3, &m_journal);
    first->m_onMessage = Answer;
    int32_t destroyResult = 0;
    destroyer->m_onMessage = [&](KyEntityMessage&) {
        KyEntityMessage destroy(KyHash::Compute("Destroy"));
        destroyResult = destroyer->SendMsgToEntity(destroy);
        return kMsgResultNotHandled;
    };
    entity->AddComponent(first);
    entity->AddComponent(destroyer);
    entity->AddComponent(last);

    KyEntityMessage message(kMsgEntityPing);
    EXPECT_EQ(entity->HandleMessage(message), kMsgResultHandled);
    EXPECT_EQ(m_journal, (Journal{"first.Msg", "destroyer.Msg", "first.RemoveEntity", "destroyer.RemoveEntity",
                                  "last.RemoveEntity"}));
    EXPECT_EQ(destroyResult, kMsgResultHandled);
    EXPECT_FALSE(entity->IsAlive());
}

// "PostTick" passes by the components whose class does not receive it, through
// every change of the list (the skipped ones are found by their place in it),
// also a change made by a handler during the delivery; other messages still
// reach every component.
TEST_F(EntityTest, PostTickReachesOnlyTheComponentsThatReceiveIt)
{
    const uint32_t postTick = KyHash::Compute("PostTick");
    KySmartPointer<KyEntity> entity = NewEntity();
    auto Deliver = [&](uint32_t id) {
        m_journal.clear();
        KyEntityMessage message(id);
        entity->HandleMessage(message);
        return m_journal;
    };
    auto* a = new RecordingComponent("a", 10, &m_journal);
    entity->AddComponent(a);
    entity->AddComponent(new PostTickDeafComponent("deaf", 20, &m_journal));
    entity->AddComponent(new RecordingComponent("c", 30, &m_journal));
    EXPECT_EQ(Deliver(postTick), (Journal{"a.Msg", "c.Msg"}));
    EXPECT_EQ(Deliver(kMsgEntityPing), (Journal{"a.Msg", "deaf.Msg", "c.Msg"}));

    // Places shift: added in front, appended out of order and sorted, removed.
    entity->AddComponent(new RecordingComponent("front", 0, &m_journal));
    entity->AppendComponent(new PostTickDeafComponent("deaf2", 5, &m_journal));
    EXPECT_EQ(Deliver(postTick), (Journal{"front.Msg", "a.Msg", "c.Msg"}));
    entity->SortComponents();
    EXPECT_EQ(Deliver(postTick), (Journal{"front.Msg", "a.Msg", "c.Msg"}));
    entity->RemoveComponent(a);
    m_journal.clear();
    EXPECT_EQ(Deliver(postTick), (Journal{"front.Msg", "c.Msg"}));

    // A handler that adds components during the delivery: the walk goes on
    // over the new list, still passing by the one that does not receive it.
    auto* front = static_cast<RecordingComponent*>(entity->GetComponents()[0]);
    front->m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == postTick && entity->GetComponents().size() == 4)
        {
            entity->AddComponent(new PostTickDeafComponent("deaf3", 1, &m_journal));
            entity->AddComponent(new RecordingComponent("late", 40, &m_journal));
        }
        return kMsgResultNotHandled;
    };
    EXPECT_EQ(Deliver(postTick), (Journal{"front.Msg", "c.Msg", "late.Msg"}));
    EXPECT_EQ(Labels(*entity), (std::vector<std::string>{"front", "deaf3", "deaf2", "deaf", "c", "late"}));
}

// A routed id reaches its one component and no other; the entity's other ids,
// and the id once unrouted or its component removed, reach every component.
TEST_F(EntityTest, ARoutedMessageReachesItsComponentAlone)
{
    const uint32_t question = KyHash::Compute("TestQuestion");
    KySmartPointer<KyEntity> entity = NewEntity();
    auto Deliver = [&](uint32_t id, int32_t* result = nullptr) {
        m_journal.clear();
        KyEntityMessage message(id);
        const int32_t answer = entity->HandleMessage(message);
        if (result != nullptr)
            *result = answer;
        return m_journal;
    };
    entity->AddComponent(new RecordingComponent("a", 10, &m_journal));
    auto* answerer = new RecordingComponent("b", 20, &m_journal);
    answerer->m_onMessage = Answer;
    entity->AddComponent(answerer);
    entity->AddComponent(new RecordingComponent("c", 30, &m_journal));

    EXPECT_FALSE(entity->RouteMessageToComponent(0, answerer));
    RecordingComponent stranger("x", 0);
    EXPECT_FALSE(entity->RouteMessageToComponent(question, &stranger));
    ASSERT_TRUE(entity->RouteMessageToComponent(question, answerer));
    int32_t result = kMsgResultUnresolved;
    EXPECT_EQ(Deliver(question, &result), (Journal{"b.Msg"}));
    EXPECT_EQ(result, kMsgResultHandled);
    EXPECT_EQ(Deliver(kMsgEntityPing), (Journal{"a.Msg", "b.Msg", "c.Msg"}));

    // An inactive routed component answers nothing, as in the full walk.
    answerer->SetActive(false);
    EXPECT_EQ(Deliver(question, &result), Journal{});
    EXPECT_EQ(result, kMsgResultNotHandled);
    answerer->SetActive(true);

    entity->UnrouteMessage(question);
    EXPECT_EQ(Deliver(question), (Journal{"a.Msg", "b.Msg", "c.Msg"}));

    // Removing the routed component drops its route (a dangling one would be
    // read after the component is freed).
    ASSERT_TRUE(entity->RouteMessageToComponent(question, answerer));
    entity->RemoveComponent(answerer);
    EXPECT_EQ(Deliver(question), (Journal{"a.Msg", "c.Msg"}));
}

// A message reaches, in list order, the active components whose class lists
// its id and those whose class lists none (its own: a derived class that
// lists nothing takes every message); "ComponentAcquireEntityHandle" reaches
// every one. The walk over every component answers the same.
TEST_F(EntityTest, AMessageReachesTheComponentsWhoseClassListsItsId)
{
    const uint32_t postTick = KyHash::Compute("PostTick");
    const uint32_t acquire = KyHash::Compute("ComponentAcquireEntityHandle");
    auto Build = [&](KyEntity& entity) {
        entity.AddComponent(new PingListingComponent("ping", 10, &m_journal));
        entity.AddComponent(new OtherListingComponent("other", 20, &m_journal));
        entity.AddComponent(new RecordingComponent("every", 30, &m_journal));
        entity.AddComponent(new UnlistedDerivedComponent("derived", 40, &m_journal));
        auto* quiet = new PingListingComponent("quiet", 50, &m_journal);
        quiet->SetActive(false);
        entity.AddComponent(quiet);
        auto* answerer = new OtherListingComponent("answerer", 60, &m_journal);
        answerer->m_onMessage = [](KyEntityMessage& message) {
            return message.GetId() == kMsgEntityOther ? kMsgResultHandled : kMsgResultNotHandled;
        };
        entity.AddComponent(answerer);
        entity.InitializeComponents();
    };
    auto Deliver = [&](KyEntity& entity, uint32_t id, bool walk, int32_t* answer) {
        m_journal.clear();
        KyEntityMessage message(id);
        *answer = walk ? entity.DispatchToEveryComponent(message) : entity.DispatchToComponents(message);
        return m_journal;
    };
    // The derived class is its parent's kind, with a record of its own.
    ASSERT_EQ(UnlistedDerivedComponent::GetStaticType()->GetParent(), PingListingComponent::GetStaticType());
    KySmartPointer<KyEntity> first = NewEntity();
    KySmartPointer<KyEntity> second = NewEntity();  // the same classes: the same table
    Build(*first);
    Build(*second);
    m_journal.clear();

    struct Case
    {
        uint32_t id;
        Journal reached;
        int32_t answer;
    };
    const Case cases[] = {
        {kMsgEntityPing, {"ping.Msg", "every.Msg", "derived.Msg"}, kMsgResultNoMatch},
        {kMsgEntityQuestion, {"ping.Msg", "every.Msg", "derived.Msg"}, kMsgResultNoMatch},
        {kMsgEntityOther, {"other.Msg", "every.Msg", "derived.Msg", "answerer.Msg"}, kMsgResultHandled},
        {postTick, {"other.Msg", "every.Msg", "derived.Msg", "answerer.Msg"}, kMsgResultNoMatch},
        {KyHash::Compute("TestNobodyLists"), {"every.Msg", "derived.Msg"}, kMsgResultNoMatch},
        {acquire, {"ping.Msg", "other.Msg", "every.Msg", "derived.Msg", "answerer.Msg"}, kMsgResultHandled},
    };
    const Journal everyActive = {"ping.Msg", "other.Msg", "every.Msg", "derived.Msg", "answerer.Msg"};
    for (KyEntity* entity : {first.Get(), second.Get()})
    {
        for (const Case& c : cases)
        {
            int32_t answer = kMsgResultUnresolved;
            EXPECT_EQ(Deliver(*entity, c.id, false, &answer), c.reached) << std::hex << c.id;
            EXPECT_EQ(answer, c.answer) << std::hex << c.id;
            int32_t walked = kMsgResultUnresolved;
            EXPECT_EQ(Deliver(*entity, c.id, true, &walked), everyActive) << std::hex << c.id;
            EXPECT_EQ(walked, answer) << std::hex << c.id;
        }
    }

    // The list changes: the table follows it (a listing class in front, the
    // class that took everything removed).
    first->AddComponent(new OtherListingComponent("front", 0, &m_journal));
    first->RemoveComponent(first->GetComponents()[3]);
    int32_t answer = kMsgResultUnresolved;
    EXPECT_EQ(Deliver(*first, kMsgEntityOther, false, &answer),
              (Journal{"front.Msg", "other.Msg", "derived.Msg", "answerer.Msg"}));
    EXPECT_EQ(Deliver(*first, kMsgEntityPing, false, &answer), (Journal{"ping.Msg", "derived.Msg"}));
    EXPECT_EQ(Deliver(*second, kMsgEntityPing, false, &answer), (Journal{"ping.Msg", "every.Msg", "derived.Msg"}));
}

// A handler that changes the list during a delivery: the delivery goes on as
// the walk over every component goes on, by index over the new list.
TEST_F(EntityTest, ADeliveryGoesOnOverAListItsHandlerChanged)
{
    for (bool walk : {false, true})
    {
        KySmartPointer<KyEntity> entity = NewEntity();
        auto* ping = new PingListingComponent("ping", 10, &m_journal);
        entity->AddComponent(ping);
        entity->AddComponent(new OtherListingComponent("other", 20, &m_journal));
        entity->AddComponent(new RecordingComponent("every", 30, &m_journal));
        ping->m_onMessage = [&](KyEntityMessage&) {
            if (entity->GetComponents().size() == 3)
                entity->AddComponent(new RecordingComponent("late", 40, &m_journal));
            return kMsgResultNotHandled;
        };
        m_journal.clear();
        KyEntityMessage message(kMsgEntityPing);
        if (walk)
            entity->DispatchToEveryComponent(message);
        else
            entity->DispatchToComponents(message);
        EXPECT_EQ(m_journal, (Journal{"ping.Msg", "other.Msg", "every.Msg", "late.Msg"})) << walk;
    }
}

TEST_F(EntityTest, DestroyedEntityRefusesEveryMessage)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    entity->Destroy();
    for (const char* name : {"TestPing", "Destroy", "GetComponentByName"})
    {
        KyEntityMessage message(KyHash::Compute(name));
        EXPECT_EQ(entity->HandleMessage(message), kMsgResultNotHandled) << name;
    }
    EXPECT_EQ(m_log.Count("called on Removed Entity"), 3);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "message(0x%x) called on Removed Entity", kMsgEntityPing);
    EXPECT_EQ(m_log.Count(expected), 1);
}

TEST_F(EntityTest, GetComponentByNameAnswersInTheResult)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    auto* a = new RecordingComponent("a", 1, &m_journal);
    auto* b = new RecordingComponent("b", 2, &m_journal);
    a->SetName("gun");
    b->SetName("legs");
    b->SetActive(false);
    entity->AddComponent(a);
    entity->AddComponent(b);

    KyStringFixed<64> sought("legs");
    KyEntityMessage found(KyHash::Compute("GetComponentByName"));
    found.SetArgument<KyStringFixed<64>*>(&sought);
    found.SetResult<int>(42);
    EXPECT_EQ(entity->HandleMessage(found), kMsgResultHandled);
    EXPECT_EQ(found.GetResult<KyComponentBase*>(), b);

    const KyStringFixed<64> missing("LEGS");
    KyEntityMessage notFound(KyHash::Compute("GetComponentByName"));
    notFound.SetArgument<const KyStringFixed<64>*>(&missing);
    notFound.SetResult<int>(42);
    EXPECT_EQ(entity->HandleMessage(notFound), kMsgResultNoMatch);
    EXPECT_EQ(notFound.GetResult<int>(), 42);
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(EntityTest, HibernateReachesComponentsOnlyOnChange)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    entity->AddComponent(new RecordingComponent("a", 1, &m_journal));
    KyEntityMessage same(KyHash::Compute("SetEntityHibernate"));
    same.SetArgument<bool>(false);
    EXPECT_EQ(entity->HandleMessage(same), kMsgResultHandled);
    EXPECT_TRUE(m_journal.empty());

    KyEntityMessage change(KyHash::Compute("SetEntityHibernate"));
    change.SetArgument<bool>(true);
    EXPECT_EQ(entity->HandleMessage(change), kMsgResultHandled);
    EXPECT_TRUE(entity->IsHibernating());
    EXPECT_EQ(m_journal, Journal{"a.Msg"});
}

TEST_F(EntityTest, HandledBitIsClearedBeforeEachComponentDuringTheWorldTick)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    std::vector<bool> seen;
    for (int i = 0; i < 2; ++i)
    {
        auto* component = new RecordingComponent("c", i);
        component->m_onMessage = [&seen](KyEntityMessage& message) {
            seen.push_back(message.HasFlag(KyEntityMessage::kFlagHandled));
            message.SetFlag(KyEntityMessage::kFlagHandled);
            return kMsgResultHandled;
        };
        entity->AddComponent(component);
    }
    struct Case
    {
        bool inWorldTick;
        bool fromOwnEntity;
        std::vector<bool> expected;
    };
    for (const Case& c : {Case{true, false, {false, false}}, Case{true, true, {false, true}},
                          Case{false, false, {false, true}}})
    {
        seen.clear();
        Mgr()->SetInWorldTick(c.inWorldTick);
        KyEntityMessage message(kMsgEntityPing);
        message.SetFlag(KyEntityMessage::kFlagFromOwnEntity, c.fromOwnEntity);
        entity->HandleMessage(message);
        EXPECT_EQ(seen, c.expected) << c.inWorldTick << c.fromOwnEntity;
    }
    Mgr()->SetInWorldTick(false);
}

TEST_F(EntityTest, TickRenderAndRenderPassReachTheComponents)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    auto* a = new RecordingComponent("a", 1, &m_journal);
    auto* noTick = new RecordingComponent("b", 2, &m_journal);
    noTick->SetTickEnabled(false);
    a->SetActive(false);  // activity does not matter for ticks
    entity->AddComponent(a);
    entity->AddComponent(noTick);

    entity->Tick(0.016f);
    EXPECT_EQ(m_journal, Journal{"a.Tick"});

    m_journal.clear();
    entity->Render(nullptr, nullptr);
    EXPECT_EQ(m_journal, (Journal{"a.PreRender", "b.PreRender", "a.PostRender", "b.PostRender"}));

    m_journal.clear();
    entity->SetRenderPassDisabled(1, true);
    entity->SetRenderPassDisabled(7, true);
    EXPECT_EQ(entity->GetEntityFlags(), KyEntity::kFlagsNew | KyEntity::kFlagRenderPass1Disabled);
    entity->RenderPass(nullptr, nullptr, 0, 1);
    EXPECT_TRUE(m_journal.empty());
    entity->RenderPass(nullptr, nullptr, 0, 0);
    EXPECT_EQ(m_journal, (Journal{"a.PreRenderPass0", "b.PreRenderPass0", "a.PostRenderPass0", "b.PostRenderPass0"}));
}

// A component that notes where its ticks ran: on which thread, and whether
// in the first step of a world layer's split tick.
class ThreadNotingComponent : public KyComponentBase
{
public:
    explicit ThreadNotingComponent(bool anyThread) : KyComponentBase(0), m_anyThread(anyThread) {}
    const char* GetTypeName() const override { return "ThreadNotingComponent"; }
    bool TicksOnAnyThread() const override { return m_anyThread; }
    void Tick(float) override
    {
        ++m_ticks;
        m_inFirstStep = KyDisplayNodeObject::IsSplittingTick();
        m_thread = std::this_thread::get_id();
    }
    const bool m_anyThread;
    int m_ticks = 0;
    bool m_inFirstStep = false;
    std::thread::id m_thread;
};

// In a world layer's split tick, on the job threads or not, an entity whose
// ticking components all tick on any thread ticks them in the first step
// (from its second tick, once its tickers are known); any other entity's
// components tick in the game thread's step, on the calling thread. Either
// way each ticks once a tick.
TEST_F(EntityTest, InAWorldLayersSplitTickOnlyComponentsThatTickOnAnyThreadTickInTheFirstStep)
{
    for (const int contexts : {1, 4})
    {
        SCOPED_TRACE(std::to_string(contexts) + " contexts");
        KyLayerTest::ScopedJobSystem jobs(contexts);
        KySmartPointer<KyLayer> layer(new KyLayer(0));
        layer->SetParallelTick(true);
        std::vector<ThreadNotingComponent*> components;
        std::vector<KySmartPointer<KyEntity>> entities;
        for (int i = 0; i < 40; ++i)
        {
            entities.push_back(NewEntity());
            // Every third entity holds one component of each kind.
            for (const bool anyThread : {i % 2 == 0, i % 3 == 0 ? i % 2 != 0 : i % 2 == 0})
            {
                components.push_back(new ThreadNotingComponent(anyThread));
                entities.back()->AddComponent(components.back());
            }
            ASSERT_TRUE(layer->AddChild(entities.back().Get(), 0));
        }
        for (int tick = 1; tick <= 2; ++tick)
        {
            layer->Tick(0.016f);
            for (size_t i = 0; i < components.size(); ++i)
                EXPECT_EQ(components[i]->m_ticks, tick) << "component " << i;
        }
        for (size_t i = 0; i < components.size(); ++i)
        {
            const size_t entity = i / 2;
            const bool allAnyThread = components[entity * 2]->m_anyThread && components[entity * 2 + 1]->m_anyThread;
            EXPECT_EQ(components[i]->m_inFirstStep, allAnyThread) << "component " << i;
            if (!allAnyThread)
                EXPECT_EQ(components[i]->m_thread, std::this_thread::get_id()) << "component " << i;
        }
        layer->RemoveAllChildren(true);
    }
}

// A component that ticks on any thread and, when told, leaves its tick to the
// game thread; each tick notes its place in its entity's ticks, its step and
// whether its own entity resolved.
class LeavingComponent : public KyComponentBase
{
public:
    LeavingComponent(int32_t priority, int* entityTicks) : KyComponentBase(priority), m_entityTicks(entityTicks) {}
    const char* GetTypeName() const override { return "LeavingComponent"; }
    bool TicksOnAnyThread() const override { return true; }
    void Tick(float) override
    {
        if (m_leaves && LeaveTickToGameThread())
        {
            ++m_left;
            return;
        }
        ++m_ticks;
        m_place = ++*m_entityTicks;
        m_inFirstStep = KyDisplayNodeObject::IsSplittingTick();
        m_thread = std::this_thread::get_id();
        m_ownEntity = GetEntity() != nullptr;
    }
    int* const m_entityTicks;
    bool m_leaves = false;
    int m_ticks = 0;
    int m_left = 0;
    int m_place = 0;
    bool m_inFirstStep = false;
    bool m_ownEntity = false;
    std::thread::id m_thread;
};

// Room in the entity table for the entities of two layers of 40 (a layer's
// children tick in slices from 32 on).
class EntitySplitTickTest : public EntityTest
{
protected:
    void SetUp() override
    {
        m_slots = 128;
        EntityTest::SetUp();
        // Off this thread only the entity a thread ticks resolves.
        KyGameThread::SetCurrent();
    }
    void TearDown() override
    {
        KyGameThread::Clear();
        EntityTest::TearDown();
    }
};

// In a split tick, a component that leaves its tick to the game thread ticks
// there, in the second step, with every component after it, in the entity's
// order; those before it keep their first-step ticks, on any thread, where
// they reach their own entity. Outside a split tick it ticks at once.
TEST_F(EntitySplitTickTest, AComponentLeavingItsTickToTheGameThreadTicksThereWithThoseAfterIt)
{
    constexpr int kEntities = 40;
    constexpr int kComponents = 3;
    for (const int contexts : {1, 4})
    {
        SCOPED_TRACE(std::to_string(contexts) + " contexts");
        KyLayerTest::ScopedJobSystem jobs(contexts);
        KySmartPointer<KyLayer> layer(new KyLayer(0));
        layer->SetParallelTick(true);
        std::vector<int> entityTicks(kEntities, 0);
        std::vector<LeavingComponent*> components;
        std::vector<KySmartPointer<KyEntity>> entities;
        for (int i = 0; i < kEntities; ++i)
        {
            entities.push_back(NewEntity());
            for (int c = 0; c < kComponents; ++c)
            {
                components.push_back(new LeavingComponent(c, &entityTicks[size_t(i)]));
                entities.back()->AddComponent(components.back());
            }
            // Every other entity's middle component leaves; every fifth its first.
            components[size_t(i * kComponents + 1)]->m_leaves = i % 2 == 0;
            components[size_t(i * kComponents)]->m_leaves = i % 5 == 0;
            ASSERT_TRUE(layer->AddChild(entities.back().Get(), 0));
        }
        // The first tick finds the tickers (all on the game thread's step).
        layer->Tick(0.016f);
        std::fill(entityTicks.begin(), entityTicks.end(), 0);
        layer->Tick(0.016f);
        for (int i = 0; i < kEntities; ++i)
        {
            SCOPED_TRACE("entity " + std::to_string(i));
            const int leavesAt = i % 5 == 0 ? 0 : i % 2 == 0 ? 1 : kComponents;
            for (int c = 0; c < kComponents; ++c)
            {
                const LeavingComponent& component = *components[size_t(i * kComponents + c)];
                EXPECT_EQ(component.m_ticks, 2) << "component " << c;
                EXPECT_EQ(component.m_place, c + 1) << "component " << c;
                EXPECT_EQ(component.m_inFirstStep, c < leavesAt) << "component " << c;
                EXPECT_TRUE(component.m_ownEntity) << "component " << c;
                if (c >= leavesAt)
                    EXPECT_EQ(component.m_thread, std::this_thread::get_id()) << "component " << c;
            }
            EXPECT_EQ(entityTicks[size_t(i)], kComponents);
        }
        // Alone, outside a layer's split tick, nothing is left.
        const int leftBefore = components[1]->m_left;
        entities[0]->Tick(0.016f);
        EXPECT_EQ(components[1]->m_left, leftBefore);
        EXPECT_EQ(components[1]->m_ticks, 3);
        layer->RemoveAllChildren(true);
    }
}

// Components whose class does not tick are passed by after their first tick;
// a component that comes to sit in such a one's place ticks all the same.
TEST_F(EntityTest, ComponentsThatDoNotTickArePassedByAndTheirPlacesStillTick)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    auto* quiet = new TypedComponent();
    quiet->SetPriority(1);
    entity->AddComponent(quiet);
    entity->AddComponent(new RecordingComponent("a", 2, &m_journal));
    EXPECT_FALSE(quiet->LeavesTickToBase());
    entity->Tick(0.016f);
    EXPECT_TRUE(quiet->LeavesTickToBase());
    EXPECT_EQ(m_journal, Journal{"a.Tick"});

    const auto Ticked = [&] {
        m_journal.clear();
        entity->Tick(0.016f);
        return m_journal;
    };
    // Added in front, taking the quiet one's place.
    entity->AddComponent(new RecordingComponent("front", 0, &m_journal));
    EXPECT_EQ(Ticked(), (Journal{"front.Tick", "a.Tick"}));
    // The quiet one learnt again in its new place, then removed: the one after
    // it moves into that place.
    EXPECT_EQ(Ticked(), (Journal{"front.Tick", "a.Tick"}));
    entity->RemoveComponent(quiet);
    EXPECT_EQ(Ticked(), (Journal{"front.Tick", "a.Tick"}));
    // Appended out of order and sorted in.
    auto* second = new TypedComponent();
    second->SetPriority(3);
    entity->AddComponent(second);
    EXPECT_EQ(Ticked(), (Journal{"front.Tick", "a.Tick"}));
    second->SetPriority(-1);
    entity->AppendComponent(new RecordingComponent("z", -2, &m_journal));
    entity->SortComponents();
    EXPECT_EQ(Ticked(), (Journal{"z.Tick", "front.Tick", "a.Tick"}));
}

// A component whose tick logs and then does what the case asks of it; with
// quietAfter set, it leaves its tick to the base from that tick on.
class HookedTickComponent : public RecordingComponent
{
public:
    using RecordingComponent::RecordingComponent;
    void Tick(float dt) override
    {
        ++m_ticks;
        if (m_quietAfter > 0 && m_ticks > m_quietAfter)
        {
            KyComponentBase::Tick(dt);
            return;
        }
        Log("Tick");
        if (m_onTick)
            m_onTick(m_ticks);
    }
    std::function<void(int)> m_onTick;
    int m_quietAfter = 0;
    int m_ticks = 0;
};

// The entity's tick from its short list of the components that tick, beside
// the walk over the whole list: the same ticks in the same order, tick after
// tick, while ticks turn ticks off, add and remove components, or stop.
TEST_F(EntityTest, TheShortListOfTickersTicksAsTheWalkOverTheListDoes)
{
    using Recipe = void (*)(KyEntity&, Journal*);
    const auto Hooked = [](KyEntity& entity, Journal* journal, const char* label, int32_t priority) {
        auto* component = new HookedTickComponent(label, priority, journal);
        entity.AddComponent(component);
        return component;
    };
    static decltype(Hooked)* s_hooked = nullptr;
    s_hooked = &Hooked;
    const auto Quiet = [](KyEntity& entity, int32_t priority) {
        auto* quiet = new TypedComponent();
        quiet->SetPriority(priority);
        entity.AddComponent(quiet);
    };
    static decltype(Quiet)* s_quiet = nullptr;
    s_quiet = &Quiet;
    // `later`, when given, changes both entities between their third and
    // fourth ticks.
    struct Case
    {
        const char* what;
        Recipe build;
        Recipe later = nullptr;
    };
    const auto EnableEveryTick = [](KyEntity& e, Journal*) {
        for (KyComponentBase* component : e.GetComponents())
            component->SetTickEnabled(true);
    };
    static decltype(EnableEveryTick)* s_enableEveryTick = nullptr;
    s_enableEveryTick = &EnableEveryTick;
    const Case cases[] = {
        {"two that tick among quiet ones",
         [](KyEntity& e, Journal* j) {
             (*s_quiet)(e, 0);
             (*s_hooked)(e, j, "a", 1);
             (*s_quiet)(e, 2);
             (*s_hooked)(e, j, "b", 3);
             (*s_quiet)(e, 4);
         }},
        {"a tick turns a later one's tick off and on",
         [](KyEntity& e, Journal* j) {
             HookedTickComponent* a = (*s_hooked)(e, j, "a", 1);
             (*s_quiet)(e, 2);
             HookedTickComponent* b = (*s_hooked)(e, j, "b", 3);
             a->m_onTick = [b](int) { b->SetTickEnabled(!b->IsTickEnabled()); };
         }},
        {"a tick adds a component in front of itself",
         [](KyEntity& e, Journal* j) {
             (*s_quiet)(e, 0);
             HookedTickComponent* a = (*s_hooked)(e, j, "a", 2);
             (*s_hooked)(e, j, "b", 3);
             KyEntity* entity = &e;
             a->m_onTick = [entity, j](int tick) {
                 if (tick == 2)
                     entity->AddComponent(new HookedTickComponent("front", 1, j));
             };
         }},
        {"a tick adds a component in front of a quiet one",
         [](KyEntity& e, Journal* j) {
             HookedTickComponent* a = (*s_hooked)(e, j, "a", 1);
             (*s_quiet)(e, 2);
             (*s_hooked)(e, j, "b", 3);
             KyEntity* entity = &e;
             a->m_onTick = [entity, j](int tick) {
                 if (tick == 2)
                     entity->AddComponent(new HookedTickComponent("front", 0, j));
             };
         }},
        {"a tick removes a later one",
         [](KyEntity& e, Journal* j) {
             HookedTickComponent* a = (*s_hooked)(e, j, "a", 1);
             (*s_quiet)(e, 2);
             HookedTickComponent* b = (*s_hooked)(e, j, "b", 3);
             (*s_hooked)(e, j, "c", 4);
             KyEntity* entity = &e;
             a->m_onTick = [entity, b](int tick) {
                 if (tick == 2)
                     entity->RemoveComponent(b);
             };
         }},
        {"as many tick as the short list holds",
         [](KyEntity& e, Journal* j) {
             static const char* const labels[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
             for (int i = 0; i < 8; ++i)
             {
                 (*s_hooked)(e, j, labels[i], 2 * i);
                 (*s_quiet)(e, 2 * i + 1);
             }
         }},
        {"more tick than the short list holds",
         [](KyEntity& e, Journal* j) {
             static const char* const labels[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
             for (int i = 0; i < 9; ++i)
             {
                 (*s_hooked)(e, j, labels[i], 2 * i);
                 (*s_quiet)(e, 2 * i + 1);
             }
         }},
        {"one stops ticking after its second tick",
         [](KyEntity& e, Journal* j) {
             (*s_hooked)(e, j, "a", 1)->m_quietAfter = 2;
             (*s_quiet)(e, 2);
             (*s_hooked)(e, j, "b", 3);
         }},
        {"every one goes quiet, then one that ticks is added",
         [](KyEntity& e, Journal* j) {
             (*s_hooked)(e, j, "a", 1)->m_quietAfter = 1;
             (*s_quiet)(e, 2);
         },
         [](KyEntity& e, Journal* j) { (*s_hooked)(e, j, "b", 0); }},
        {"every one goes quiet, then one that ticks is appended and sorted in",
         [](KyEntity& e, Journal* j) {
             (*s_quiet)(e, 0);
             (*s_hooked)(e, j, "a", 1)->m_quietAfter = 1;
         },
         [](KyEntity& e, Journal* j) {
             e.AppendComponent(new HookedTickComponent("b", -1, j));
             e.SortComponents();
         }},
        {"the one that ticks has its tick off among quiet ones until later",
         [](KyEntity& e, Journal* j) {
             (*s_quiet)(e, 0);
             (*s_hooked)(e, j, "a", 1)->SetTickEnabled(false);
             (*s_quiet)(e, 2);
         },
         [](KyEntity& e, Journal* j) { (*s_enableEveryTick)(e, j); }},
    };
    for (const Case& c : cases)
    {
        Journal shortList;
        Journal walk;
        KySmartPointer<KyEntity> first = NewEntity();
        KySmartPointer<KyEntity> second = NewEntity();
        c.build(*first, &shortList);
        c.build(*second, &walk);
        KyBenchReferencePaths::KyListTickState listWalk;
        for (int tick = 0; tick < 6; ++tick)
        {
            if (tick == 3 && c.later != nullptr)
            {
                c.later(*first, &shortList);
                c.later(*second, &walk);
            }
            first->Tick(0.016f);
            KyBenchReferencePaths::TickByList(*second, 0.016f, listWalk);
            shortList.push_back("--");
            walk.push_back("--");
        }
        EXPECT_EQ(shortList, walk) << c.what;
        EXPECT_GT(std::count(walk.begin(), walk.end(), "a.Tick"), 0) << c.what;
        // The entities go at the end of the frame, after the journals.
        for (KyEntity* entity : {first.Get(), second.Get()})
            for (KyComponentBase* component : entity->GetComponents())
                if (auto* recording = dynamic_cast<RecordingComponent*>(component))
                    recording->m_journal = nullptr;
    }
}

TEST_F(EntityTest, CullingAndTeleportAreToldToTheComponents)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    auto* component = new RecordingComponent("a", 1);
    bool culled = false;
    Math::KyVector2 newPosition;
    Math::KyVector2 oldPosition;
    uint8_t flags = 0;
    component->m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("CullingStatusChanged"))
            culled = message.GetArgument<bool>();
        if (message.GetId() == KyHash::Compute("InformTeleport"))
        {
            newPosition = *message.GetArgument<const Math::KyVector2*>();
            oldPosition = *message.GetResult<const Math::KyVector2*>();
            flags = message.GetFlags();
        }
        return kMsgResultHandled;
    };
    entity->AddComponent(component);

    entity->NotifyCullingStatus(true);
    EXPECT_TRUE(culled);

    entity->SetPosition(1.0f, 2.0f);
    entity->Tick(0.0f);  // records a previous transform
    ASSERT_TRUE(entity->GetFrameFlags() & KyDisplayNodeObject::kFramePreviousValid);
    entity->Teleport(Math::KyVector2(10.0f, 20.0f), true);
    EXPECT_EQ(newPosition.x, 10.0f);
    EXPECT_EQ(newPosition.y, 20.0f);
    EXPECT_EQ(oldPosition.x, 1.0f);
    EXPECT_EQ(oldPosition.y, 2.0f);
    EXPECT_EQ(flags, KyEntityMessage::kFlagFromOwnEntity);
    EXPECT_FALSE(entity->GetFrameFlags() & KyDisplayNodeObject::kFramePreviousValid);
    EXPECT_EQ(entity->GetWorldPosition().x, 10.0f);
}

TEST_F(EntityTest, DestroyDetachesAtOnceAndReleasesAtTheEndOfTheFrame)
{
    KyEntity* entity = new KyEntity();
    entity->SetName("crate");
    entity->AddComponent(new RecordingComponent("a", 1, &m_journal));
    ASSERT_TRUE(Mgr()->AddEntityToSearchMap(entity->GetHandle()));
    KySmartPointer<KyDisplayNodeObject> parent(new KyDisplayNodeObject());
    parent->AddChild(entity, 0);
    KyEntity* child = new KyEntity();
    KySmartPointer<KyEntity> childRef(child);
    entity->AddChild(child, 0);

    std::vector<KyEntity*> removed;
    auto onRemoved = [](void* user, KyEntity* e) { static_cast<std::vector<KyEntity*>*>(user)->push_back(e); };
    Mgr()->AddRemovalListener(&removed, onRemoved);

    const KyEntityHandle handle = entity->GetHandle();
    entity->Destroy();
    EXPECT_EQ(removed, std::vector<KyEntity*>{entity});
    EXPECT_TRUE(Mgr()->GetEntityByName("crate", true).IsNull());
    EXPECT_EQ(parent->GetChildCount(), 0);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(m_journal, Journal{"a.RemoveEntity"});
    EXPECT_EQ(handle.Get(), entity);
    EXPECT_FALSE(handle.IsValid());

    EndFrame();
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(m_journal, (Journal{"a.RemoveEntity", "a.~"}));
}

TEST_F(EntityTest, SnapshotPositionEncoding)
{
    struct Case
    {
        float y;
        int16_t packed;
    };
    for (const Case& c : {Case{1.0f, 256}, Case{-0.5f / 256.0f, -1}, Case{0.5f / 256.0f, 1}, Case{200.0f, 32767},
                          Case{-200.0f, -32768}, Case{127.99609375f, 32767}})
    {
        KySmartPointer<KyEntity> entity = NewEntity();
        entity->SetPosition(-3.25f, c.y);
        KyMemoryOutputStream out;
        EXPECT_TRUE(entity->ToSnapshot(out, 0));
        ASSERT_EQ(out.GetSize(), 7u);
        const uint8_t* bytes = out.GetData();
        EXPECT_EQ(bytes[0], 1);
        float x;
        std::memcpy(&x, bytes + 1, 4);
        EXPECT_EQ(x, -3.25f);
        const int16_t y = static_cast<int16_t>(bytes[5] | (bytes[6] << 8));
        EXPECT_EQ(y, c.packed) << c.y;
    }
}

TEST_F(EntityTest, SnapshotRoundTripsComponentsAndReportsThePosition)
{
    KySmartPointer<KyEntity> source = NewEntity();
    source->SetPosition(4.0f, -2.5f);
    source->AddComponent(new SnapshotComponent(3, 0xBEEF));
    source->AddComponent(new SnapshotComponent(9, 0x1234));
    KyMemoryOutputStream out;
    source->ToSnapshot(out, 1);
    ASSERT_EQ(out.GetSize(), 7u + 3u + 3u);

    KySmartPointer<KyEntity> target = NewEntity();
    auto* a = new SnapshotComponent(3, 0);
    auto* b = new SnapshotComponent(9, 0);
    target->AddComponent(a);
    target->AddComponent(b);

    struct Seen
    {
        KyEntity* entity = nullptr;
        Math::KyVector2 position;
    } seen;
    auto onPosition = [](void* user, KyEntity* e, const Math::KyVector2* p) {
        static_cast<Seen*>(user)->entity = e;
        static_cast<Seen*>(user)->position = *p;
    };
    Mgr()->AddSnapshotPositionListener(&seen, onPosition);

    KyMemoryInputStream in(out.GetData(), static_cast<uint32_t>(out.GetSize()));
    EXPECT_TRUE(target->ComponentsFromSnapshot(in));
    EXPECT_EQ(a->m_value, 0xBEEF);
    EXPECT_EQ(b->m_value, 0x1234);
    EXPECT_EQ(seen.entity, target.Get());
    EXPECT_EQ(seen.position.x, 4.0f);
    EXPECT_EQ(seen.position.y, -2.5f);
    EXPECT_EQ(target->GetPosition().x, 0.0f);  // the entity does not move itself
}

TEST_F(EntityTest, SnapshotWithoutPositionSkipsPaddingAndStopsAtUnknownSerials)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    entity->SetAutoSyncPosition(false);
    auto* component = new SnapshotComponent(5, 0);
    entity->AddComponent(component);
    KyMemoryOutputStream out;
    entity->ToSnapshot(out, 0);
    EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize()),
              (std::vector<uint8_t>{0, 5, 0, 0}));

    int positions = 0;
    Mgr()->AddSnapshotPositionListener(&positions, [](void* user, KyEntity*, const Math::KyVector2*) {
        ++*static_cast<int*>(user);
    });

    // Padding zero, a record, then a trailing serial byte with nothing after it.
    const uint8_t padded[] = {0, 0, 5, 0x34, 0x12, 5};
    KyMemoryInputStream in(padded, sizeof(padded));
    EXPECT_TRUE(entity->ComponentsFromSnapshot(in));
    EXPECT_EQ(component->m_value, 0x1234);
    EXPECT_EQ(component->m_reads, 1);
    EXPECT_EQ(positions, 0);

    // An unknown serial stops the reading with an error; the rest is not read.
    entity->SetNetworkId(77);
    const uint8_t unknown[] = {0, 8, 1, 1, 5, 0x78, 0x56};
    KyMemoryInputStream in2(unknown, sizeof(unknown));
    EXPECT_TRUE(entity->ComponentsFromSnapshot(in2));
    EXPECT_EQ(component->m_value, 0x1234);
    EXPECT_EQ(m_log.Count("Failed to serialize component from snapshot (net id 77)."), 1);

    // A position cut short, or one whose x is not a number, is refused: no
    // position is handed on and no component reads the rest.
    const uint8_t cut[] = {1, 0, 0, 0x80, 0x40, 0};  // x = 4, one byte of y
    const uint8_t notNumber[] = {1, 0, 0, 0xC0, 0x7F, 0, 1, 5, 0x78, 0x56};
    const uint8_t infinite[] = {1, 0, 0, 0x80, 0xFF, 0, 1, 5, 0x78, 0x56};
    for (const auto& bytes : {std::vector<uint8_t>(cut, cut + sizeof(cut)),
                              std::vector<uint8_t>(notNumber, notNumber + sizeof(notNumber)),
                              std::vector<uint8_t>(infinite, infinite + sizeof(infinite))})
    {
        KyMemoryInputStream refused(bytes.data(), uint32_t(bytes.size()));
        EXPECT_FALSE(entity->ComponentsFromSnapshot(refused));
    }
    EXPECT_EQ(component->m_reads, 1);
    EXPECT_EQ(component->m_value, 0x1234);
    EXPECT_EQ(positions, 0);
    EXPECT_EQ(m_log.Count("Refused a snapshot whose position is cut or not a number (net id 77)."), 3);
}

TEST_F(EntityTest, CreationDataHasNoFlagsOrPosition)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    auto* component = new SnapshotComponent(2, 0);
    entity->AddComponent(component);
    const uint8_t data[] = {2, 0xCD, 0xAB};
    KyMemoryInputStream in(data, sizeof(data));
    EXPECT_TRUE(entity->ComponentsFromCreationData(in));
    EXPECT_EQ(component->m_value, 0xABCD);
}

TEST_F(EntityTest, TypeRecordsChainToTheDisplayNodeAndCoreObject)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    EXPECT_STREQ(entity->GetType()->GetName(), "KyEntity");
    EXPECT_TRUE(KyIsKindOf<KyDisplayNodeObject>(entity.Get()));
    EXPECT_TRUE(KyIsKindOf<KyCoreObject>(entity.Get()));
    RecordingComponent component("a", 0);
    EXPECT_STREQ(component.GetType()->GetName(), "KyComponentBase");
    EXPECT_EQ(component.GetType()->GetParent(), KyCoreObject::GetStaticType());
    EXPECT_FALSE(KyIsKindOf<KyEntity>(static_cast<KyCoreObject*>(&component)));
}

TEST_F(EntityTest, GetComponentFindsByClassAndExactName)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    auto* recording = new RecordingComponent("r", -1);
    recording->SetName("main");
    auto* derived = new DerivedTypedComponent();
    derived->SetName("Main");
    auto* typed = new TypedComponent();
    typed->SetName("main");
    entity->AddComponent(recording);
    entity->AddComponent(derived);
    entity->AddComponent(typed);
    EXPECT_EQ(entity->GetComponent<KyComponentBase>(), recording);
    EXPECT_EQ(entity->GetComponent<TypedComponent>(), derived);
    EXPECT_EQ(entity->GetComponent<TypedComponent>("main"), typed);
    EXPECT_EQ(entity->GetComponent<DerivedTypedComponent>("main"), nullptr);
    EXPECT_EQ(entity->GetComponent<KyComponentBase>("other"), nullptr);
}

namespace
{
// A component of a class given at its making: an entity of many classes
// without a class each.
class ClassedComponent : public KyComponentBase
{
public:
    explicit ClassedComponent(const KyTypeRecord* type) : KyComponentBase(0), m_type(type) {}
    const KyTypeRecord* GetType() const override { return m_type; }
    const char* GetTypeName() const override { return m_type->GetName(); }

private:
    const KyTypeRecord* m_type;
};
}  // namespace

// An entity keeps the answers of the classes asked of it in a few sets, each
// taking the place of an older one of its set: asked for more classes than
// it keeps, again and again in changing orders, every answer is the first
// component of the class (or none), as a walk over the list finds it.
TEST_F(EntityTest, GetComponentAnswersRightForMoreClassesThanItKeeps)
{
    constexpr size_t kClasses = 24;
    static const std::vector<std::unique_ptr<KyTypeRecord>> records = [] {
        std::vector<std::unique_ptr<KyTypeRecord>> made;
        static const char* const kNames[kClasses] = {"C0",  "C1",  "C2",  "C3",  "C4",  "C5",  "C6",  "C7",
                                                     "C8",  "C9",  "C10", "C11", "C12", "C13", "C14", "C15",
                                                     "C16", "C17", "C18", "C19", "C20", "C21", "C22", "C23"};
        for (const char* name : kNames)
            made.push_back(std::make_unique<KyTypeRecord>(name, KyComponentBase::GetStaticType()));
        return made;
    }();
    KySmartPointer<KyEntity> entity = NewEntity();
    // Every other class, the first twice over: the first of each answers.
    std::vector<KyComponentBase*> firsts(kClasses, nullptr);
    for (size_t round = 0; round < 2; ++round)
        for (size_t k = 0; k < kClasses; k += 2)
        {
            auto* component = new ClassedComponent(records[k].get());
            entity->AppendComponent(component);
            if (firsts[k] == nullptr)
                firsts[k] = component;
        }
    for (size_t pass = 0; pass < 6; ++pass)
        for (size_t i = 0; i < kClasses; ++i)
        {
            const size_t k = (i * (2 * pass + 1) + pass) % kClasses;
            EXPECT_EQ(entity->FindComponentOfType(records[k].get()), firsts[k]) << "class " << k << " pass " << pass;
            EXPECT_EQ(entity->FindComponentOfType(records[k].get()), firsts[k]) << "class " << k << " again";
        }
    EXPECT_EQ(entity->FindComponentOfType(KyComponentBase::GetStaticType()), entity->GetComponents()[0]);
}

// The answers of a class asked for again and again follow every change of the
// list: a component added, removed, moved up by sorting, and an entity that
// takes a deleted one's list.
TEST_F(EntityTest, GetComponentFollowsTheListAsItChanges)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    entity->AddComponent(new RecordingComponent("r", 0));
    EXPECT_EQ(entity->GetComponent<TypedComponent>(), nullptr);
    auto* typed = new TypedComponent();
    entity->AddComponent(typed);
    EXPECT_EQ(entity->GetComponent<TypedComponent>(), typed);
    EXPECT_EQ(entity->GetComponent<DerivedTypedComponent>(), nullptr);

    auto* derived = new DerivedTypedComponent();
    derived->SetPriority(-5);
    entity->AppendComponent(derived);
    EXPECT_EQ(entity->GetComponent<TypedComponent>(), typed);  // still after it in the list
    EXPECT_EQ(entity->GetComponent<DerivedTypedComponent>(), derived);
    entity->SortComponents();
    EXPECT_EQ(entity->GetComponent<TypedComponent>(), derived);

    entity->RemoveComponent(derived);
    EXPECT_EQ(entity->GetComponent<TypedComponent>(), typed);
    EXPECT_EQ(entity->GetComponent<DerivedTypedComponent>(), nullptr);
    entity->RemoveComponent(typed);
    EXPECT_EQ(entity->GetComponent<TypedComponent>(), nullptr);

    // The next entity on this thread may take this one's list.
    auto* last = new TypedComponent();
    entity->AddComponent(last);
    EXPECT_EQ(entity->GetComponent<TypedComponent>(), last);
    entity->Destroy();
    entity = nullptr;
    EndFrame();
    KySmartPointer<KyEntity> next = NewEntity();
    EXPECT_EQ(next->GetComponent<TypedComponent>(), nullptr);
}
}  // namespace
