/*
 * Drives the carry objective by hand: the fixture records its spawn requests, answers them with
 * plain entities, and moves time on with explicit ticks. Picking up is played by making the object
 * a child of the player, delivery by a trigger message, and death by a stats message. The tests
 * then read state, result and timers. Later tests feed the same objective with peer requests and
 * with snapshot bytes, good and damaged, and the last one loads the shipped objective data. An
 * objective has to be made and its spawns answered before its object or target can be used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/data/KyGameObjectiveReader.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::Listener;
using KyObjectiveTest::ObjectiveFixture;
using Carry = KyCarryObjectGameObjectiveInstance;

// The instance with its interest points set by the test.
class TestCarry : public Carry
{
public:
    using Carry::Carry;
    // Both points have y 0, so distances are plain differences in x. Index 0 is where the object
    // spawns and index 1 where the target does.
    void SetPoints(float objectX, float targetX)
    {
        m_interestPoints = {{objectX, 0.0f}, {targetX, 0.0f}};
    }
};

struct SpawnRequest
{
    std::string name;
    Math::KyVector3 position;
    // Tells the two kinds of request apart: 0 for an object, 1 for the target.
    uint32_t tag = 0;
};

// Holds everything an objective needs around it. The usual order in a test is AddPlayer, Make,
// BeginAndSpawn, then ticks and messages. Object and Target lead to nothing useful before
// BeginAndSpawn.
class CarryTest : public ObjectiveFixture
{
protected:
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        m_users.m_users[0] = &m_user;
        // The services are global while the user manager is a member of the fixture, so TearDown
        // has to clear this pointer again.
        KyGameServices::Get().m_userManager = &m_users;
        m_spawns = std::make_unique<Listener>();
        m_spawns->Listen("RequestSpawnEntityDeferred");
        // The listener only records. The answer comes later from BeginAndSpawn, so a test can look
        // at the requests as they were sent.
        m_spawns->m_onMessage = [this](KyEntityMessage& message) {
            const auto* data = message.GetPointerArgument<KyRequestSpawnEntityDeferredMessageDefs::MessageData>();
            const uint32_t* tag = data != nullptr ? data->userData.Cast<uint32_t>() : nullptr;
            // A request without a tag is stored as 99, so it cannot pass for an object or the
            // target.
            if (data != nullptr)
                m_requests.push_back({data->templateName.CStr(), data->position, tag != nullptr ? *tag : 99u});
            return int32_t(kMsgResultHandled);
        };
    }
    void TearDown() override
    {
        // The objective goes first, while the users, players and entities it refers to still
        // exist.
        m_objective.reset();
        KyGameServices::Get().m_userManager = nullptr;
        KyGameEntityUtils::ClearPlayerCharacters();
        for (KySmartPointer<KyEntity>& entity : m_entities)
            if (entity->IsAlive())
                entity->Destroy();
        m_entities.clear();
        m_spawns.reset();
        EndFrame();
        ObjectiveFixture::TearDown();
    }

    // Builds a template from name and value pairs and replaces any earlier objective. The delta
    // scales the time limit: 0.5 would be half a percent, 50 is half as much again.
    void Make(const std::vector<std::pair<const char*, const char*>>& properties, float delta = 0.0f)
    {
        KyObjectiveProperties list;
        for (const auto& [name, value] : properties)
            list.push_back({name, value});
        KyCarryObjectGameObjectiveTemplate objectiveTemplate(KyObjectiveTest::Params("carry", "carryobject"), list);
        m_objective = std::make_unique<TestCarry>(objectiveTemplate, KyGameObjectiveDataTypes::KyObjectiveConfig(),
                                                  delta);
        m_objective->SetUserManager(&m_users);
        // Set before the objective begins, since the spawn requests take their positions from
        // these points. The start distance is 40 - 10 = 30.
        m_objective->SetPoints(10.0f, 40.0f);
    }

    // Holds the entity for TearDown, places it and registers it under its network id. Ids must
    // differ within a test: players get small ones from the caller, spawned entities get 100 and
    // up.
    KyEntity* Keep(KyEntity* entity, float x, float y, int32_t networkId)
    {
        m_entities.emplace_back(entity);
        entity->Teleport(Math::KyVector2(x, y), true);
        entity->SetNetworkId(networkId);
        KyEntityNetworkReferenceMap::GetInstance()->Add(networkId, entity);
        return entity;
    }

    // A player character that answers the carry queries from its display children.
    KyLevelPrefabEntity* AddPlayer(float x, float y, int32_t networkId)
    {
        auto* player = new KyLevelPrefabEntity();
        Keep(player, x, y, networkId);
        auto* component = new KyEntityTest::RecordingComponent("player", 0);
        component->m_onMessage = [player](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("QueryCarryingEntity"))
            {
                // Whether the player carries something is read from the parent of the object, so
                // AddChild alone is a complete pick-up for the objective and losing the parent is
                // a complete drop.
                KyEntity* object = message.GetArgument<KyEntityHandle>().Get();
                const bool carrying = object != nullptr && object->GetParent() == player;
                message.SetResult(carrying);
                return int32_t(carrying ? kMsgResultHandled : kMsgResultNotHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        player->AddComponent(component);
        auto* control = new KyPlayerControlComponent();
        // Each player added in a test gets the next index, starting at 0.
        control->SetPlayerIndex(m_playerCount++);
        player->AddComponent(control);
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        return player;
    }

    // Begins and answers the spawn requests with new entities.
    void BeginAndSpawn(bool objectHealth = false, bool carryComponent = false)
    {
        m_objective->BeginAndActivate();
        for (const SpawnRequest& request : m_requests)
        {
            // The entity stands where the objective asked for it, so the object is at x 10 and the
            // target at x 40 unless it spawns on players. The id grows with the number of kept
            // entities, so a second objective in the same test gets fresh ids: after one player
            // the first spawns are 101 and 102, the next two 103 and 104.
            KyEntity* entity = Keep(new KyEntity(), request.position.x, request.position.y, 100 + int32_t(m_entities.size()));
            if (request.tag == 0 && objectHealth)
            {
                m_health = new KyHealthComponent();
                m_health->SetMaxHealth(10.0f, true);
                entity->AddComponent(m_health);
            }
            if (request.tag == 0 && carryComponent)
                entity->AddComponent(new KyCarryObjectComponent());
            // The tag goes back with the new entity so that the objective can match the answer to
            // its request. The message carries a pointer to this local, so it has to be sent
            // within this pass.
            KyAnyValue tag(request.tag);
            KyEntityMessage inform(KyHash::Compute("InformSpawnEntityDeferred"));
            inform.SetArgument(entity->GetHandle());
            inform.SetResult(static_cast<const KyAnyValue*>(&tag));
            Mgr()->SendMsg(m_objective->GetReceiverHandle(), inform);
        }
    }
    // Takes the first object of the list, which must not be empty.
    KyEntity* Object() { return m_objective->GetObjects().front().handle.Get(); }
    KyEntity* Target() { return m_objective->GetTarget().Get(); }

    // Calls the objective directly, with its own target as the trigger entity. The tests send flag
    // 0 for a delivery and tick once before they look at the outcome.
    void Trigger(KyEntity* player, uint8_t flag)
    {
        KyTriggerMessageDefs::MessageData data{m_objective->GetTarget(), player->GetHandle(), flag};
        KyEntityMessage message(KyHash::Compute("Trigger"));
        message.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(&data));
        m_objective->HandleMessage(message);
    }

    KyGameUserBase m_user;
    KyGameUserManagerBase m_users;
    std::unique_ptr<Listener> m_spawns;
    std::vector<SpawnRequest> m_requests;
    std::vector<KySmartPointer<KyEntity>> m_entities;
    std::unique_ptr<TestCarry> m_objective;
    // Set only when BeginAndSpawn is asked for object health. The component has been added to the
    // object, so this pointer is just for reaching it.
    KyHealthComponent* m_health = nullptr;
    int32_t m_playerCount = 0;
};

TEST_F(CarryTest, BeginRequestsTheObjectAndTheTargetAndAdoptsThem)
{
    Make({{"carryobject", "crate"}, {"targetobject", "pad"}, {"time", "60"}}, 50.0f);
    BeginAndSpawn();
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[0].name, "crate");
    EXPECT_EQ(m_requests[0].position.x, 10.0f);
    EXPECT_EQ(m_requests[1].name, "pad");
    EXPECT_EQ(m_requests[1].tag, 1u);
    EXPECT_EQ(m_objective->GetState(), Carry::kStateFree);
    EXPECT_EQ(m_objective->GetStartDistance(), 30.0f);
    EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), 90.0f);  // 60 s at +50 %
    ASSERT_NE(Target(), nullptr);
}

TEST_F(CarryTest, SpawnedObjectsTakeThePickupParticleAndPerPlayerOnesCannotBeTouched)
{
    AddPlayer(0.0f, 0.0f, 1);
    for (const char* all : {"false", "true"})
    {
        // BeginAndSpawn answers everything in this list, so requests left from the first round
        // would be answered a second time with extra entities.
        m_requests.clear();
        Make({{"spawnonallplayers", all}, {"pickupparticle", "sparkle"}});
        BeginAndSpawn(false, true);
        const auto* carry = Object()->GetComponent<KyCarryObjectComponent>();
        ASSERT_NE(carry, nullptr);
        EXPECT_STREQ(carry->GetPickupParticle().CStr(), "sparkle") << all;
        // Pick-up stays enabled in the round with "false" and is disabled in the round with
        // "true".
        EXPECT_EQ(carry->IsPickupEnabled(), std::strcmp(all, "false") == 0) << all;
    }
}

TEST_F(CarryTest, SpawnOnAllPlayersAsksForFourObjectsAtTheOrigin)
{
    AddPlayer(0.0f, 0.0f, 1);
    Make({{"spawnonallplayers", "true"}});
    BeginAndSpawn();
    // Four objects and one target. The number of objects does not follow the number of players, as
    // only one player exists here.
    ASSERT_EQ(m_requests.size(), 5u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_requests[i].tag, 0u);
        EXPECT_EQ(m_requests[i].position.x, 0.0f);
        EXPECT_EQ(m_requests[i].position.y, 0.0f);
    }
    EXPECT_EQ(m_objective->GetObjects().size(), 4u);
    // The objective begins in the carried state without any pick-up, and the first object is
    // hidden.
    EXPECT_FALSE(Object()->IsVisible());
    EXPECT_EQ(m_objective->GetParticipants().size(), 1u);
    EXPECT_EQ(m_objective->GetState(), Carry::kStateCarried);
}

TEST_F(CarryTest, WithoutDefendTimeTheDeliveryEndsTheObjective)
{
    KyLevelPrefabEntity* player = AddPlayer(40.0f, 0.0f, 1);
    Make({});
    BeginAndSpawn();
    // The player already stands on the target at x 40, but with the object still lying at x 10
    // nothing happens.
    m_objective->Tick(0.1f);
    EXPECT_EQ(m_objective->GetState(), Carry::kStateFree);
    player->AddChild(Object(), 0);
    m_objective->Tick(0.1f);
    EXPECT_EQ(m_objective->GetState(), Carry::kStateCarried);  // the pick-up is seen by the compass update
    EXPECT_EQ(m_objective->GetResult(), KyGameObjectiveInstance::kResultActive);
    Trigger(player, 0);
    m_objective->Tick(0.1f);
    EXPECT_EQ(m_objective->GetResult(), KyGameObjectiveInstance::kResultSucceeded);
    EXPECT_EQ(m_objective->GetDeliveredCount(), 1u);
    EXPECT_EQ(Object()->GetParent(), nullptr);  // dropped at the target, no layer manager here
}

TEST_F(CarryTest, DefendProgressGrowsOnlyWithAPlayerInRangeAndTheFailCountdownResetsIt)
{
    KyLevelPrefabEntity* player = AddPlayer(40.0f, 0.0f, 1);
    Make({{"defendtime", "3"}, {"defendfailtime", "2"}});
    BeginAndSpawn();
    player->AddChild(Object(), 0);
    m_objective->Tick(0.1f);
    Trigger(player, 0);
    // This tick only enters the defend phase and adds no progress: after the next tick of 1.0 s
    // the progress is exactly 1.0, not 1.1.
    m_objective->Tick(0.1f);
    ASSERT_EQ(m_objective->GetState(), Carry::kStateDefend);
    m_objective->Tick(1.0f);
    EXPECT_FLOAT_EQ(m_objective->GetDefendProgress(), 1.0f);
    // In the defend phase the remaining time is the fail countdown. It is still at its full 2 s
    // because a player was in range.
    EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), 2.0f);
    // Just outside "defendradius" 4: progress stays, the fail countdown runs.
    player->Teleport(Math::KyVector2(44.5f, 0.0f), true);
    // The player is 4.5 units from the target, so 2.0 - 1.5 leaves 0.5 s.
    m_objective->Tick(1.5f);
    EXPECT_FLOAT_EQ(m_objective->GetDefendProgress(), 1.0f);
    EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), 0.5f);
    // Back inside: progress again, the countdown does not restart.
    player->Teleport(Math::KyVector2(43.9f, 0.0f), true);
    // At 3.9 units the progress goes from 1.0 to 1.5 while the countdown holds at 0.5.
    m_objective->Tick(0.5f);
    EXPECT_FLOAT_EQ(m_objective->GetDefendProgress(), 1.5f);
    EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), 0.5f);
    player->Teleport(Math::KyVector2(60.0f, 0.0f), true);
    // The 0.5 s left run out within this tick, which fails the objective and clears the progress
    // of 1.5.
    m_objective->Tick(1.0f);
    EXPECT_EQ(m_objective->GetDefendProgress(), 0.0f);
    EXPECT_EQ(m_objective->GetResult(), KyGameObjectiveInstance::kResultFailed);
}

TEST_F(CarryTest, DefendSucceedsWhenProgressReachesTheDefendTime)
{
    KyLevelPrefabEntity* player = AddPlayer(40.0f, 0.0f, 1);
    Make({{"defendtime", "1"}});
    BeginAndSpawn();
    player->AddChild(Object(), 0);
    m_objective->Tick(0.1f);
    Trigger(player, 0);
    m_objective->Tick(0.1f);
    // The progress of 0.6 is short of the defend time of 1; the second tick brings it to 1.2, past
    // the limit.
    m_objective->Tick(0.6f);
    EXPECT_EQ(m_objective->GetResult(), KyGameObjectiveInstance::kResultActive);
    m_objective->Tick(0.6f);
    EXPECT_EQ(m_objective->GetResult(), KyGameObjectiveInstance::kResultSucceeded);
}

TEST_F(CarryTest, ResetTimeOnFirstPickupOnlyBeforeTheFirstDrop)
{
    struct Case
    {
        const char* property;
        // The time left after the second pick-up. The clock runs 10, 8, back to 10 at the first
        // pick-up, 8, and after the drop 6. The first property leaves it at 6, the second sets it
        // to 10 again.
        float afterSecondPickup;
    };
    for (const Case& c : {Case{"resettimeonfirstpickup", 6.0f}, Case{"resettimeonpickup", 10.0f}})
    {
        // The player of the first round must not count as a player in the second.
        KyGameEntityUtils::ClearPlayerCharacters();
        m_requests.clear();
        // The id depends on the entities kept so far: 1 in the first round and, with one player,
        // object and target kept, 4 in the second.
        KyLevelPrefabEntity* player = AddPlayer(0.0f, 0.0f, 1 + int32_t(m_entities.size()));
        Make({{"time", "10"}, {c.property, "true"}});
        BeginAndSpawn();
        m_objective->Tick(2.0f);
        player->AddChild(Object(), 0);
        // A tick of zero length lets the objective notice the pick-up without using up any time.
        m_objective->Tick(0.0f);
        EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), 10.0f) << c.property;
        m_objective->Tick(2.0f);
        // The carrier dies: the object drops.
        KyUpdateStatsMessage::tDeathInfo death;
        death.dying = player->GetHandle();
        KyEntityMessage message(KyHash::Compute("UpdateStatsDeath"));
        message.SetArgument(&death);
        // The test does not take the object off the player itself; the objective does it on this
        // message. The carrier is the one named as dying, so the object is free for the second
        // pick-up.
        m_objective->HandleMessage(message);
        EXPECT_EQ(m_objective->GetState(), Carry::kStateFree) << c.property;
        EXPECT_TRUE(m_objective->WasDroppedOnce());
        m_objective->Tick(2.0f);
        player->AddChild(Object(), 0);
        m_objective->Tick(0.0f);
        EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), c.afterSecondPickup) << c.property;
        // Ends the old objective before the next round adds its player.
        m_objective.reset();
    }
}

TEST_F(CarryTest, AnObjectWithoutHealthFailsTheObjectiveTwoSecondsLater)
{
    KyLevelPrefabEntity* player = AddPlayer(0.0f, 0.0f, 1);
    Make({});
    BeginAndSpawn(true);
    player->AddChild(Object(), 0);
    m_objective->Tick(0.1f);
    m_health->SetHealth(0.0f);
    // Health is looked at during a tick, so the destroyed state appears here and not when the
    // health is set.
    m_objective->Tick(0.1f);
    EXPECT_EQ(m_objective->GetState(), Carry::kStateDestroyed);
    // After 1.9 s the objective is still active; the further 0.2 s go past the two seconds.
    m_objective->Tick(1.9f);
    EXPECT_EQ(m_objective->GetResult(), KyGameObjectiveInstance::kResultActive);
    m_objective->Tick(0.2f);
    EXPECT_EQ(m_objective->GetResult(), KyGameObjectiveInstance::kResultFailed);
}

TEST_F(CarryTest, HudProgressFollowsTheDistanceAndStaysBelowSuccess)
{
    KyLevelPrefabEntity* player = AddPlayer(10.0f, 0.0f, 1);
    Make({{"time", "20"}});
    BeginAndSpawn();
    KyGameObjectiveDataTypes::KyObjectiveDisplayData display;
    m_objective->FillDisplayData(display);
    EXPECT_EQ(display.progress, 0.0f);  // lying: no progress
    EXPECT_EQ(display.hasValue, 1);
    // No tick follows, so FillDisplayData has to find out by itself that the object is being
    // carried.
    player->AddChild(Object(), 0);
    // Without level range the distance counts as 0: the cap shows.
    m_objective->FillDisplayData(display);
    // A distance of 0 alone would mean full progress. The cap keeps the bar from looking finished
    // before the delivery counts.
    EXPECT_FLOAT_EQ(display.progress, 0.95f);
    EXPECT_EQ(std::string(display.label.CStr()), "");  // no dictionary: the label is left alone
}

// --- network side -------------------------------------------------------------------

TEST_F(CarryTest, PeerRequestsAreTwelveBytesWithTheirTypeInTheHeader)
{
    uint8_t message[Carry::kPeerRequestSize];
    KyEntityHandle object(3, 0x01020304), player(4, 7);
    Carry::WritePeerRequest(Carry::kMsgPickUpRequest, object, player, message);
    // Puts the header together with the lowest byte first. The top byte 0x73 is the message type
    // and the low part 0x0C is the size of 12.
    const uint32_t header = uint32_t(message[0]) | uint32_t(message[1]) << 8 | uint32_t(message[2]) << 16 |
                            uint32_t(message[3]) << 24;
    EXPECT_EQ(header, 0x7300000Cu);
    // The object id follows the header with its lowest byte first, so 0x01020304 begins with 0x04.
    // The player id 7 fills the last four bytes, which makes the final one 0.
    EXPECT_EQ(message[4], 0x04);
    EXPECT_EQ(message[11], 0x00);
    EXPECT_EQ(KyGameSessionMessageDefs::GetMessageSize(Carry::kMsgPickUpRequest), 12u);
    Carry::WritePeerRequest(Carry::kMsgDropRequest, object, player, message);
    EXPECT_EQ(message[3], 0x74);
    EXPECT_EQ(KyGameSessionMessageDefs::GetMessageSize(Carry::kMsgDropRequest), 12u);
}

TEST_F(CarryTest, PeerRequestsActOnlyForFreeOrHeldObjectsOfTheSendersPlayers)
{
    KyLevelPrefabEntity* player = AddPlayer(10.0f, 0.0f, 1);
    Make({});
    BeginAndSpawn();
    int32_t pickUps = 0;
    auto* counter = new KyEntityTest::RecordingComponent("counter", 0);
    // A request that is let through shows up as a RequestPickUp message to the object. This stub
    // counts it but picks nothing up, so the test does the pick-up itself with AddChild.
    counter->m_onMessage = [&](KyEntityMessage& message) {
        pickUps += message.GetId() == KyHash::Compute("RequestPickUp") ? 1 : 0;
        return int32_t(kMsgResultHandled);
    };
    Object()->AddComponent(counter);
    uint8_t pickUp[Carry::kPeerRequestSize], drop[Carry::kPeerRequestSize];
    Carry::WritePeerRequest(Carry::kMsgPickUpRequest, Object()->GetHandle(), player->GetHandle(), pickUp);
    Carry::WritePeerRequest(Carry::kMsgDropRequest, Object()->GetHandle(), player->GetHandle(), drop);

    // Another machine speaks for this player: nothing happens, the message counts as handled.
    const KyNetPeerId own = m_user.m_peerId;
    // Any value different from the own peer id will do here.
    const KyNetPeerId other{own.value + 7};
    EXPECT_TRUE(m_objective->HandlePickUpRequest(pickUp, 12, &other));
    // A missing sender is refused in the same way as a foreign one, hence two log lines.
    EXPECT_TRUE(m_objective->HandlePickUpRequest(pickUp, 12, nullptr));
    EXPECT_EQ(pickUps, 0);
    EXPECT_EQ(m_log.Count("carry request for a player of another machine dropped"), 2);

    EXPECT_TRUE(m_objective->HandleDropRequest(drop, 12, &own));  // nobody holds it: no drop
    EXPECT_EQ(m_objective->GetState(), Carry::kStateFree);
    EXPECT_FALSE(m_objective->WasDroppedOnce());
    // The object is free and the sender owns the player, so this request gets through.
    m_objective->HandlePickUpRequest(pickUp, 12, &own);
    EXPECT_EQ(pickUps, 1);
    player->AddChild(Object(), 0);
    m_objective->HandlePickUpRequest(pickUp, 12, &own);  // held already
    EXPECT_EQ(pickUps, 1);
    // The tick lets the objective see the object as carried before the drop request arrives.
    m_objective->Tick(0.1f);
    m_objective->HandleDropRequest(drop, 12, &own);
    EXPECT_EQ(Object()->GetParent(), nullptr);
    EXPECT_EQ(m_objective->GetState(), Carry::kStateFree);

    // A short message reaches nothing.
    uint8_t shortMessage[Carry::kPeerRequestSize];
    std::memcpy(shortMessage, pickUp, sizeof(shortMessage));
    // The size in the header agrees with the length passed in, and the object is free again with
    // the right sender. Only the length of 8 instead of 12 stands in the way.
    KyGameSessionMessageDefs::WriteHeader(shortMessage, Carry::kMsgPickUpRequest, 8);
    EXPECT_TRUE(m_objective->HandlePickUpRequest(shortMessage, 8, &own));
    EXPECT_EQ(pickUps, 1);
}

TEST_F(CarryTest, PeerRequestsAreIgnoredDuringTheDefendPhase)
{
    KyLevelPrefabEntity* player = AddPlayer(40.0f, 0.0f, 1);
    Make({{"defendtime", "5"}});
    BeginAndSpawn();
    player->AddChild(Object(), 0);
    m_objective->Tick(0.1f);
    Trigger(player, 0);
    m_objective->Tick(0.1f);
    ASSERT_EQ(m_objective->GetState(), Carry::kStateDefend);
    int32_t pickUps = 0;
    auto* counter = new KyEntityTest::RecordingComponent("counter", 0);
    counter->m_onMessage = [&](KyEntityMessage& message) {
        pickUps += message.GetId() == KyHash::Compute("RequestPickUp") ? 1 : 0;
        return int32_t(kMsgResultHandled);
    };
    Object()->AddComponent(counter);
    uint8_t pickUp[Carry::kPeerRequestSize];
    Carry::WritePeerRequest(Carry::kMsgPickUpRequest, Object()->GetHandle(), player->GetHandle(), pickUp);
    // The sender is the player's own machine, so it is the defend phase that stops the request. It
    // still counts as handled.
    EXPECT_TRUE(m_objective->HandlePickUpRequest(pickUp, 12, &m_user.m_peerId));
    EXPECT_EQ(pickUps, 0);
}

// The host's snapshot read by a client that shares the entities (one machine here).
class CarrySnapshotTest : public CarryTest
{
protected:
    // Returns a copy of the bytes, so a test can keep an early snapshot while the objective moves
    // on.
    std::vector<uint8_t> Write(uint32_t flags)
    {
        KyMemoryOutputStream out;
        m_objective->ToSnapshot(out, flags);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    }
    // Feeds the bytes back into the same objective, with the result given as active. The vector
    // has to outlive the call because the stream is set up on its memory.
    void Read(const std::vector<uint8_t>& bytes)
    {
        KyMemoryInputStream stream(bytes.data(), uint32_t(bytes.size()));
        m_objective->FromSnapshot(KyGameObjectiveInstance::kResultActive, stream);
    }
};

TEST_F(CarrySnapshotTest, TimesAboveTheOld16BitLimitTravelWhole)
{
    Make({{"time", "300"}});
    BeginAndSpawn();
    const std::vector<uint8_t> bytes = Write(0);
    m_objective->Tick(100.0f);
    EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), 200.0f);
    Read(bytes);
    // The clock had gone down to 200, so the 300 can only come from the snapshot. The object is
    // matched to the one already listed and not added twice.
    EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), 300.0f);
    EXPECT_EQ(m_objective->GetObjects().size(), 1u);
    EXPECT_EQ(m_objective->GetStartDistance(), 30.0f);
}

TEST_F(CarrySnapshotTest, ALocalPickUpIsNotUndoneByAnOlderSnapshotWithinTheGrace)
{
    KyLevelPrefabEntity* player = AddPlayer(10.0f, 0.0f, 1);
    Make({});
    BeginAndSpawn();
    const std::vector<uint8_t> lying = Write(0);  // the host still sees the object lying
    // The machine wrote the snapshot as host and from here on plays the client.
    m_users.m_host = false;
    m_objective->Tick(0.0f);  // learns its local players
    player->AddChild(Object(), 0);
    KyEntityMessage inform(KyHash::Compute("InformPlayerPickUpEntity"));
    inform.SetArgument(player->GetHandle());
    inform.SetResult(Object()->GetHandle());
    EXPECT_EQ(m_objective->HandleMessage(inform), kMsgResultHandled);  // a player of this machine
    // Half a second after the pick-up the grace still runs, so the first read leaves the object
    // with the player. After the later 0.6 s it is 1.1 s old, and the same bytes take the object
    // away.
    m_objective->Tick(0.5f);
    ASSERT_EQ(m_objective->GetState(), Carry::kStateCarried);
    Read(lying);
    EXPECT_EQ(Object()->GetParent(), player);
    EXPECT_EQ(m_objective->GetState(), Carry::kStateCarried);
    m_objective->Tick(0.6f);  // past the 1.0 s grace
    Read(lying);
    EXPECT_EQ(Object()->GetParent(), nullptr);
    EXPECT_EQ(m_objective->GetState(), Carry::kStateFree);
}

TEST_F(CarrySnapshotTest, ShortOrLyingSnapshotsAreDroppedWithALog)
{
    Make({{"time", "30"}});
    BeginAndSpawn();
    const std::vector<uint8_t> full = Write(0);
    // Size of the carry part at the end, 31 bytes: a state byte, three 4-byte values, the object
    // count, one object entry of 12 bytes, 4 more bytes and a last one. The sum holds for a
    // snapshot with exactly one object.
    const size_t base = full.size() - (1 + 4 + 4 + 4 + 1 + 12 + 4 + 1);
    m_objective->Tick(5.0f);

    std::vector<uint8_t> baseOnly(full.begin(), full.begin() + long(base));
    Read(baseOnly);
    EXPECT_EQ(m_log.Count("carry snapshot without its tail dropped"), 1);
    // The 5 s that passed are kept. Had the bytes been applied, the clock would be back at 30.
    EXPECT_FLOAT_EQ(m_objective->GetRemainingTime(), 25.0f);

    std::vector<uint8_t> lying = full;
    // The count lies behind the state byte and three 4-byte values, 1 + 12 = 13 bytes into the
    // tail.
    lying[base + 13] = 200;  // object count
    Read(lying);
    EXPECT_EQ(m_log.Count("carry snapshot with 200 objects dropped"), 1);
    EXPECT_EQ(m_objective->GetObjects().size(), 1u);

    std::vector<uint8_t> badState = full;
    // The log names state 7 for a byte of 15, so the state takes up only part of this byte.
    badState[base] = 0x0F;
    Read(badState);
    EXPECT_EQ(m_log.Count("carry snapshot with state 7 dropped"), 1);

    // Ends right after the count, which promises one object whose entry is missing.
    std::vector<uint8_t> cut(full.begin(), full.begin() + long(base + 14));
    Read(cut);
    EXPECT_EQ(m_log.Count("carry snapshot cut short"), 1);
}

// --- the running game ------------------------------------------------------------------

TEST_F(CarryTest, TheShippedTemplateRunsAsACarryObjective)
{
    // Has to exist while the data is loaded. It is destroyed before the first assertion, so that a
    // failed load does not leave it behind for other tests.
    KyEngineVerifyLoadData::Create();
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    KyResourceManager resources;
    resources.ScanForResources(data.c_str(), data.c_str(), 0);
    KyGameObjectiveDataManager* store = m_design.GetObjectiveDataManager();
    const bool loaded = KyGameObjectiveReader::LoadObjectiveData("design\\global\\objectives.xml", &resources, store);
    KyEngineVerifyLoadData::Destroy();
    ASSERT_TRUE(loaded);
    const KyGameObjectiveTemplate* found = store->FindTemplate(KyHash::Compute("carry_supplies"));
    ASSERT_NE(found, nullptr);
    // The reader chooses the template class from the data; the cast fails if the entry is not of
    // the carry type.
    const auto* carry = dynamic_cast<const KyCarryObjectGameObjectiveTemplate*>(found);
    ASSERT_NE(carry, nullptr);
    EXPECT_GT(carry->defendTime, 0.0f);
    // The objective manager makes the carry-object objective from it.
    KyGameObjectiveManager manager(&m_users, store);
    KyEntityMessage levelStart(KyHash::Compute("LevelStart"));
    // Sent after the manager has been built, so that it can hear the level start before it is
    // asked for an objective.
    Mgr()->SendMsgToSubscribers(levelStart);
    ASSERT_TRUE(manager.CreateObjective(KyHash::Compute("carry_supplies"), 0.0f));
    EXPECT_NE(dynamic_cast<Carry*>(manager.GetCurrentObjective()), nullptr);
}
}  // namespace
