/*
 * Runs a pick-up-objects objective alone in a small level and checks its spawn requests, counting,
 * timer, snapshots and peer reports. The fixture plays the spawner: a listener queues what the
 * objective asks for, and nothing exists until the test calls Deliver, which makes the entities
 * and informs the objective. A test therefore goes through Make, BeginAndActivate and Deliver
 * before it can touch a slot's object, with AddPlayer before the touches. Entities made on the way
 * belong to the fixture until TearDown, while the objective refers to them by handle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance.h"
#include "game/objective/KyPickUpObjectsGameObjectiveInstance.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/level/KyLevelTestSupport.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::Listener;
using Pickup = KyPickupObjectsGameObjectiveInstance;

// A 1000-unit level, a camera at x 500 and the spawn requests answered with
// new entities at once.
class PickupTest : public KyObjectiveTest::ObjectiveFixture
{
protected:
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        m_level = new KyLevel(nullptr, nullptr, nullptr, KyEntityMgr::GetInstance(), nullptr, nullptr, 1);
        m_level->AddLevelPlaneRoot(0, KyLevelTest::MakePlaneRoot(1, 1000.0f, 1, 100.0f).Get(), "",
                                   KyLevelPlaneSettings(), true, 1);
        m_level->UpdateLevelRange();
        KyLevelUtils::SetCurrentLevel(m_level.Get());
        m_services.camera = true;
        const float view[6] = {500.0f, 0.0f, 480.0f, 520.0f, -10.0f, 10.0f};
        std::copy(view, view + 6, m_services.view);
        m_users.m_users[0] = &m_user;
        KyGameServices::Get().m_userManager = &m_users;
        m_spawns = std::make_unique<Listener>();
        m_spawns->Listen("RequestSpawnEntityDeferred");
        // Only copies the request: the entity is made later, in Deliver, so a test can count what
        // was asked for first. A message without data is still answered as handled but queues
        // nothing.
        m_spawns->m_onMessage = [this](KyEntityMessage& message) {
            const auto* data = message.GetPointerArgument<KyRequestSpawnEntityDeferredMessageDefs::MessageData>();
            if (data != nullptr)
                m_pending.push_back(*data);
            return int32_t(kMsgResultHandled);
        };
    }
    void TearDown() override
    {
        // The objective goes first, while the users, entities and level it was given still exist.
        // The global user manager pointer is cleared next because it points at a member of this
        // fixture.
        m_objective.reset();
        KyGameServices::Get().m_userManager = nullptr;
        KyGameEntityUtils::ClearPlayerCharacters();
        // A test or the objective may already have destroyed an entity. The smart pointers still
        // hold the object, so IsAlive can be asked and Destroy is not called twice.
        for (KySmartPointer<KyEntity>& entity : m_entities)
            if (entity->IsAlive())
                entity->Destroy();
        m_entities.clear();
        m_spawns.reset();
        KyLevelUtils::SetCurrentLevel(nullptr);
        m_level = nullptr;
        EndFrame();
        ObjectiveFixture::TearDown();
    }

    // Properties are passed on in the given order, which matters to the template (see
    // TemplateReadingErrors). A second call builds the new objective before the old one is
    // destroyed, so a test that must not have both at once resets m_objective itself.
    void Make(const std::vector<std::pair<const char*, const char*>>& properties)
    {
        KyObjectiveProperties list;
        for (const auto& [name, value] : properties)
            list.push_back({name, value});
        KyPickupObjectsGameObjectiveTemplate objectiveTemplate(KyObjectiveTest::Params("pick", "pickupobjects"), list);
        m_objective = std::make_unique<Pickup>(objectiveTemplate, KyGameObjectiveDataTypes::KyObjectiveConfig(), 0.0f);
        m_objective->SetUserManager(&m_users);
        m_objective->CalculateInterestPoints();
    }
    KyEntity* Keep(KyEntity* entity, float x, float y)
    {
        m_entities.emplace_back(entity);
        entity->Teleport(Math::KyVector2(x, y), true);
        // The size is read after the entity was added, so the first one gets id 11, the next 12.
        // The list shrinks only in TearDown, which keeps ids unique within a test even when it
        // makes several objectives.
        const int32_t id = 10 + int32_t(m_entities.size());
        entity->SetNetworkId(id);
        KyEntityNetworkReferenceMap::GetInstance()->Add(id, entity);
        return entity;
    }
    // Creates the requested objects and tells the objective about them.
    void Deliver()
    {
        std::vector<KyRequestSpawnEntityDeferredMessageDefs::MessageData> pending;
        // Swapping empties the queue before any entity is announced. A request the objective sends
        // while being informed lands in m_pending for the next Deliver and cannot grow the vector
        // being walked.
        pending.swap(m_pending);
        for (const auto& request : pending)
        {
            KyEntity* entity = Keep(new KyEntity(), request.position.x, request.position.y);
            KyEntityMessage inform(KyHash::Compute("InformSpawnEntityDeferred"));
            inform.SetArgument(entity->GetHandle());
            // The request's own user data goes back with the new entity's handle, so the objective
            // gets its own value back with the answer.
            inform.SetResult(static_cast<const KyAnyValue*>(&request.userData));
            Mgr()->SendMsg(m_objective->GetReceiverHandle(), inform);
        }
    }
    KyEntity* AddPlayer()
    {
        KyEntity* player = Keep(new KyEntity(), 500.0f, 0.0f);
        auto* health = new KyHealthComponent();
        health->SetMaxHealth(10.0f, true);
        player->AddComponent(health);
        auto* control = new KyPlayerControlComponent();
        // Index 0 matches the slot of m_users that SetUp fills with m_user, which makes this the
        // local user's player.
        control->SetPlayerIndex(0);
        player->AddComponent(control);
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        return player;
    }
    // Calls the objective directly, without the entity manager, and returns its answer. The data
    // lives on the stack, which is enough because the message is handled before this returns.
    int32_t Touch(KyEntity* object, KyEntity* player)
    {
        KyTriggerMessageDefs::MessageData data{object->GetHandle(), player->GetHandle(), 0};
        KyEntityMessage message(KyHash::Compute("Trigger"));
        message.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(&data));
        return m_objective->HandleMessage(message);
    }
    // Null when the slot's handle resolves to nothing, so callers use only slots already filled by
    // Deliver.
    KyEntity* SlotEntity(uint32_t i) { return m_objective->GetSlot(i).handle.Get(); }

    KySmartPointer<KyLevel> m_level;
    KyGameUserBase m_user;
    KyGameUserManagerBase m_users;
    std::unique_ptr<Listener> m_spawns;
    std::vector<KyRequestSpawnEntityDeferredMessageDefs::MessageData> m_pending;
    std::vector<KySmartPointer<KyEntity>> m_entities;
    std::unique_ptr<Pickup> m_objective;
};

TEST_F(PickupTest, TheTotalIsDrawnOnceBetweenMinAndMaxCount)
{
    std::set<uint32_t> seen;
    for (int i = 0; i < 60; ++i)
    {
        Make({{"mincount", "2"}, {"maxcount", "5"}});
        const uint32_t total = m_objective->GetTotal();
        EXPECT_GE(total, 2u);
        EXPECT_LE(total, 5u);
        seen.insert(total);
    }
    // All four totals 2, 3, 4 and 5 must turn up, so both limits are included. With even draws, 60
    // tries miss one of them about once in eight million runs.
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(PickupTest, TemplateReadingErrors)
{
    // Here count follows mincount and maxcount and is refused with a log line, leaving the total
    // at 1; the other tests give count without them.
    Make({{"mincount", "1"}, {"maxcount", "1"}, {"count", "3"}});
    EXPECT_EQ(m_objective->GetTotal(), 1u);
    EXPECT_EQ(m_log.Count("Unknown property for pickup objects template: count (id pick)"), 1);
    // The distribution that would allow maxdist comes after it in the list, so maxdist is judged
    // too early and maxDist stays at 40.
    KyPickupObjectsGameObjectiveTemplate early(KyObjectiveTest::Params("early", "pickupobjects"),
                                               {{"maxdist", "90"}, {"distribution", "offsetfromlastobject"}});
    EXPECT_EQ(early.maxDist, 40.0f);
    EXPECT_EQ(m_log.Count("maxdist ignored since distribution type is not offsetfromlastobject"), 1);
}

TEST_F(PickupTest, TotalOneStillPutsOutTwoObjectsAndEitherSucceeds)
{
    for (uint32_t which : {0u, 1u})
    {
        Make({{"count", "1"}, {"distribution", "spreadthroughlevel"}});
        KyEntity* player = AddPlayer();
        m_objective->BeginAndActivate();
        ASSERT_EQ(m_pending.size(), 2u);
        Deliver();
        EXPECT_EQ(m_objective->GetSpawned(), 2u);
        EXPECT_EQ(Touch(SlotEntity(which), player), kMsgResultHandled);
        EXPECT_EQ(m_objective->GetResult(), KyGameObjectiveInstance::kResultSucceeded) << which;
        EXPECT_FALSE(SlotEntity(1 - which)->IsVisible());  // the rest is released
        // The next round needs a fresh objective and only its own player registered. The entities
        // of this round stay in m_entities, so the new ones continue the id sequence.
        m_objective.reset();
        KyGameEntityUtils::ClearPlayerCharacters();
    }
}

TEST_F(PickupTest, EachPickUpBelowTheTotalAsksForMoreAndRestartsTheTime)
{
    Make({{"count", "4"}, {"distribution", "spreadthroughlevel"}, {"time", "30"}});
    KyEntity* player = AddPlayer();
    m_objective->BeginAndActivate();
    Deliver();
    ASSERT_EQ(m_objective->GetSpawned(), 2u);
    // Two objects are out at the start, and the third pass touches slot 2, so Deliver has to run
    // inside the loop. Each pass takes the time from 30 to 20 and the pick-up puts it back to 30.
    // The double touches leave the count at 3, not 6.
    for (uint32_t i = 0; i < 3; ++i)
    {
        m_objective->Tick(10.0f);
        EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), 20.0f);
        Touch(SlotEntity(i), player);
        EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), 30.0f);
        Touch(SlotEntity(i), player);  // a collected object counts once
        Deliver();
    }
    EXPECT_EQ(m_objective->GetCollected(), 3u);
    EXPECT_EQ(m_objective->GetSpawned(), 4u);
    EXPECT_EQ(m_objective->GetResult(), KyGameObjectiveInstance::kResultActive);
    Touch(SlotEntity(3), player);
    EXPECT_EQ(m_objective->GetResult(), KyGameObjectiveInstance::kResultSucceeded);
}

TEST_F(PickupTest, ThirtySlotsAreNeverReused)
{
    Make({{"count", "40"}, {"distribution", "spreadthroughlevel"}, {"concurrent", "40"}});
    m_objective->BeginAndActivate();
    ASSERT_EQ(m_pending.size(), 40u);
    Deliver();
    // Forty entities are announced, but those beyond the last slot are not counted as spawned.
    EXPECT_EQ(m_objective->GetSpawned(), Pickup::kSlotCount);
}

TEST_F(PickupTest, TheCompassFollowsTheFourNearestObjects)
{
    Make({{"count", "6"}, {"distribution", "spreadthroughlevel"}, {"concurrent", "6"}});
    m_objective->BeginAndActivate();
    Deliver();
    // From the camera at 500 the distances are 400, 5, 400, 10, 20 and 30, so the nearest four are
    // slots 1, 3, 4 and 5 in that order.
    const float xs[6] = {100.0f, 505.0f, 900.0f, 490.0f, 520.0f, 470.0f};
    for (uint32_t i = 0; i < 6; ++i)
        SlotEntity(i)->Teleport(Math::KyVector2(xs[i], 0.0f), true);
    const float camera[3] = {500.0f, 0.0f, 0.0f};
    const auto nearest = m_objective->FindNearestObjects(camera, 4);
    std::vector<uint32_t> slots;
    for (const auto& entry : nearest)
        slots.push_back(entry.second);
    EXPECT_EQ(slots, (std::vector<uint32_t>{1, 3, 4, 5}));
    // With six objects and eight asked for, nothing has to be left out and the list is not sorted:
    // slot 0 comes first although it is 400 away.
    const auto all = m_objective->FindNearestObjects(camera, 8);  // no more than asked: slot order
    EXPECT_EQ(all.front().second, 0u);
}

TEST_F(PickupTest, APeersOwnCountIsKeptForTheGraceAndReportsAreChecked)
{
    Make({{"count", "3"}, {"distribution", "spreadthroughlevel"}});
    KyEntity* player = AddPlayer();
    m_objective->BeginAndActivate();
    Deliver();
    KyMemoryOutputStream out;
    m_objective->ToSnapshot(out, 0);
    // The state before any pick-up, replayed below as a host snapshot that does not know of the
    // joiner's pick-up yet.
    const std::vector<uint8_t> before(out.GetData(), out.GetData() + out.GetSize());
    auto read = [&](const std::vector<uint8_t>& bytes) {
        KyMemoryInputStream in(bytes.data(), uint32_t(bytes.size()));
        m_objective->FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
    };

    m_users.m_host = false;
    Touch(SlotEntity(0), player);
    EXPECT_EQ(m_objective->GetCollected(), 1u);
    // At 1.4 the old snapshot must not undo the local pick-up; at 1.6 in total the grace is over
    // and the same bytes put the object back and the count to 0.
    m_objective->Tick(1.4f);
    read(before);
    EXPECT_EQ(m_objective->GetCollected(), 1u);
    EXPECT_EQ(m_objective->GetSlot(0).present, 0);
    m_objective->Tick(0.2f);
    read(before);
    EXPECT_EQ(m_objective->GetCollected(), 0u);
    EXPECT_EQ(m_objective->GetSlot(0).present, 1);

    // A report naming a player of another machine changes nothing at the host.
    m_users.m_host = true;
    uint8_t report[KyCarryObjectGameObjectiveInstance::kPeerRequestSize];
    KyCarryObjectGameObjectiveInstance::WritePeerRequest(115, SlotEntity(1)->GetHandle(), player->GetHandle(), report);
    const KyNetPeerId other{m_user.m_peerId.value + 3};
    // True only says that the message was taken, not that it counted. The same bytes sent under
    // m_user's own peer id do count, so the sender decides.
    EXPECT_TRUE(m_objective->HandleRemotePickupMessage(report, 12, &other));
    EXPECT_EQ(m_objective->GetCollected(), 0u);
    m_objective->HandleRemotePickupMessage(report, 12, &m_user.m_peerId);
    EXPECT_EQ(m_objective->GetCollected(), 1u);
}

TEST_F(PickupTest, SnapshotsWithTooManySlotsOrCutShortAreDropped)
{
    Make({{"count", "3"}, {"distribution", "spreadthroughlevel"}, {"concurrent", "3"}});
    m_objective->BeginAndActivate();
    Deliver();
    KyMemoryOutputStream out;
    m_objective->ToSnapshot(out, 0);
    std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
    // The snapshot ends with the count byte and five bytes for each of the three slots, so the
    // count sits 16 bytes before the end.
    const size_t list = bytes.size() - 1 - 3 * 5;  // the slot count byte
    ASSERT_EQ(bytes[list], 0x80 | 3);
    auto read = [&](const std::vector<uint8_t>& data) {
        KyMemoryInputStream in(data.data(), uint32_t(data.size()));
        m_objective->FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
    };
    std::vector<uint8_t> lying = bytes;
    // The top bit is kept as the writer sets it, and only the number below it changes; the log
    // names 31, so that bit is no part of the count.
    lying[list] = 0x80 | 31;
    read(lying);
    EXPECT_EQ(m_log.Count("pick-up snapshot with 31 slots dropped"), 1);
    // Keeps the count byte and the first slot's five bytes, so the data ends where the second of
    // three promised slots should begin.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(list + 6));
    read(cut);
    EXPECT_EQ(m_log.Count("pick-up snapshot cut short"), 1);
    // The untouched bytes are read last, to show that the two dropped snapshots left the objective
    // able to take a good one.
    read(bytes);
    EXPECT_EQ(m_objective->GetSlot(2).handle.GetIndex(), SlotEntity(2)->GetHandle().GetIndex());
}
}  // namespace
