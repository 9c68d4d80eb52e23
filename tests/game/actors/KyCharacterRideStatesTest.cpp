// The shipped player's alien in a physics world, landing on enemies: rides,
// shield bounces, following the mount, the vampire leap and its bites.
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/level/KyNetworkPositionComponent.h"
#include "game/online/KyGameSessionReplicationManager_local.h"
#include "game/online/KyReplicationRecords.h"
#include "game/online/KyGameServices.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/actors/KyPlayerPlayTestSupport.h"

namespace KyRideStatesTests
{
using namespace KyPlayerPlayTestLocal;
using Machine = KyCharacterStateMachineComponent;

namespace
{
// An enemy's answers: shield, lifeform, armour and mount point.
class EnemyAnswers : public KyComponentBase
{
public:
    EnemyAnswers() : KyComponentBase(50) {}
    const char* GetTypeName() const override { return "enemyanswers"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        const uint32_t id = message.GetId();
        if (id == KyHash::Compute("ShieldBattery.IsActiveTarget"))
            return shielded ? kMsgResultHandled : kMsgResultNoMatch;
        if (id == KyHash::Compute("GetLifeformType"))
        {
            if (auto* out = message.GetArgument<KyStringFixed<64>*>())
                *out = KyStringFixed<64>(lifeform.c_str());
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("CharacterForceArmorBreak"))
        {
            if (!(armor > 0.0f))
                return kMsgResultNoMatch;
            if (float* out = message.GetResult<float*>())
                *out = armor;
            armor = 0.0f;
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("DamageQueryHealth"))
        {
            KyDamageMessage::SetQueryHealthAnswer(message, health, 100.0f);
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("DamageApplyDamage"))
        {
            if (const auto* hit = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>())
                hits.push_back(*hit);
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("RequestCanFlipRide"))
            return canFlip ? kMsgResultHandled : kMsgResultNoMatch;
        if (id == KyHash::Compute("QueryFlipEnabledInRestrictedLevel"))
        {
            if (bool* allowed = message.GetResult<bool*>(); allowed != nullptr && !flipInRestrictedLevel)
                *allowed = false;
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("QueryMountRideInfo") && answerMountPoint)
        {
            if (auto* info = message.GetArgument<KyDuvevRideMessage::tMountRideInfo*>())
            {
                info->anchorX = GetEntity()->GetPosition().x + mountOffset.x;
                info->anchorY = GetEntity()->GetPosition().y + mountOffset.y;
            }
            return kMsgResultHandled;
        }
        return kMsgResultNoMatch;
    }
    bool shielded = false;
    bool canFlip = false;
    bool flipInRestrictedLevel = true;
    bool answerMountPoint = true;
    Math::KyVector2 mountOffset{0.0f, -0.5f};
    std::string lifeform = "organic";
    float armor = 0.0f;
    float health = 37.5f;
    std::vector<KyDamageMessage::tApplyDamageInfo> hits;
};

class RideStatesTest : public PlayerPlayTest
{
protected:
    // A rideable enemy: a static circle of the radius that players' attacks
    // and rides find, and its answers.
    KyEntity* Enemy(const Math::KyVector2& position, float radius = 1.0f)
    {
        KyEntity* enemy = Build("<collision serial='1'><body/><shapes><shape><category>enemyhitvolume</category>"
                                "<mask>playerattackvolume</mask><type>circle</type><radius>" +
                                    std::to_string(radius) +
                                    "</radius></shape></shapes></collision>"
                                    "<character serial='2'><rideable>true</rideable></character>",
                                position);
        m_answers = new EnemyAnswers();
        enemy->AddComponent(m_answers);
        // An enemy's state machine allows rides in the states that can carry one.
        KyDuvevRideMessage::SetStateMachineAllowRide(enemy->GetHandle(), enemy->GetHandle(), true);
        return enemy;
    }
    // The alien in the air at the point, falling.
    void Airborne(const Math::KyVector2& at)
    {
        m_player->Teleport(at, false);
        m_machine->ChangeState("fall");
        ASSERT_EQ(Top(), "fall");
    }
    Machine::StateBase* State() const { return m_machine->GetTopState(); }
    // A request from another machine, as the replication manager hands it on.
    int32_t Remote(const char* name, const KyEntityHandle& other, uint32_t value, const Math::KyVector2& point = {})
    {
        KyRemoteRequest request;
        request.other = other;
        request.value = value;
        request.point = point;
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument<const KyRemoteRequest*>(&request);
        return m_machine->HandleMessage(message);
    }
    uint32_t RideId() const { return m_player->GetComponent<KyCharacterComponent>()->GetRideId(); }

    EnemyAnswers* m_answers = nullptr;
};
}  // namespace

TEST_F(RideStatesTest, AShieldCarrierThrowsTheAlienAwayFasterTheCloserItLands)
{
    struct Case
    {
        float offset;  // the alien's x minus the carrier's
        float speed;
    };
    const Case cases[] = {{0.2f, 1.4141998f + 4.2426f},
                          {-0.375f, 1.4141998f + 4.2426f},
                          {0.5625f, 0.5f * 1.4141998f + 4.2426f},
                          {-0.75f, 4.2426f},
                          {3.0f, 4.2426f}};
    KyEntity* carrier = Enemy(Math::KyVector2(0.0f, 0.0f));
    m_answers->shielded = true;
    for (const Case& c : cases)
    {
        Airborne(Math::KyVector2(c.offset, -2.0f));
        EXPECT_TRUE(State()->BounceOffShield(m_player, carrier->GetHandle())) << c.offset;
        EXPECT_EQ(Top(), "shieldbounce") << c.offset;
        EXPECT_NEAR(Collision()->GetPushVelocity(), c.offset > 0.0f ? c.speed : -c.speed, 1e-5f) << c.offset;
        EXPECT_NEAR(Collision()->GetVerticalSpeed(), -c.speed, 1e-5f) << c.offset;
    }
    m_answers->shielded = false;
    Airborne(Math::KyVector2(0.0f, -2.0f));
    EXPECT_FALSE(State()->BounceOffShield(m_player, carrier->GetHandle()));
    EXPECT_EQ(Top(), "fall");
}

TEST_F(RideStatesTest, FallingOntoAnEnemyRidesItWithIdsThatNeverTakeZero)
{
    KyEntity* enemy = Enemy(Math::KyVector2(0.0f, 0.5f));
    Airborne(Math::KyVector2(0.0f, 0.0f));
    ASSERT_TRUE(State()->TryStartRide());
    EXPECT_EQ(Top(), "ride");
    EXPECT_EQ(KyCharacterUtils::GetMount(m_player->GetHandle()).GetIndex(), enemy->GetHandle().GetIndex());
    EXPECT_EQ(RideId(), 1u);
    // Off, and the counter at its last value: the next ride is 1 again.
    m_machine->ChangeState("fall");
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_player->GetHandle()).IsValid());
    m_machine->m_rideCounter = 0xFFFFFFFFu;
    m_machine->m_rideDisabledTime = 0.0f;
    Airborne(Math::KyVector2(0.0f, 0.0f));
    ASSERT_TRUE(State()->TryStartRide());
    EXPECT_EQ(RideId(), 1u);
}

TEST_F(RideStatesTest, NothingIsRiddenFromBelowOrWhenTheEnemyRefuses)
{
    KyEntity* enemy = Enemy(Math::KyVector2(0.0f, 0.5f));
    // The alien below the enemy's centre.
    Airborne(Math::KyVector2(0.0f, 0.9f));
    EXPECT_FALSE(State()->TryStartRide());
    // A shielded enemy bounces the alien off instead, without a ride.
    m_answers->shielded = true;
    Airborne(Math::KyVector2(0.0f, 0.0f));
    EXPECT_FALSE(State()->TryStartRide());
    EXPECT_EQ(Top(), "shieldbounce");
    m_answers->shielded = false;
    // An enemy that may not be ridden now.
    KyDuvevRideMessage::SetCannotRideTimer(enemy->GetHandle(), 1.0f);
    Airborne(Math::KyVector2(0.0f, 0.0f));
    EXPECT_FALSE(State()->TryStartRide());
    EXPECT_EQ(Top(), "fall");
}

TEST_F(RideStatesTest, TheRiderFollowsTheMountPointAndALocalRiderTooFarFromARemoteMountGetsOff)
{
    KyEntity* enemy = Enemy(Math::KyVector2(0.0f, 0.5f));
    Airborne(Math::KyVector2(0.0f, 0.0f));
    ASSERT_TRUE(State()->TryStartRide());
    auto* ride = static_cast<Machine::StateRide*>(State());
    ASSERT_TRUE(ride->HandleRideUpdateFromMount(1.0f / 60.0f));
    EXPECT_NEAR(m_player->GetPosition().x, 0.0f, 1e-5f);
    EXPECT_NEAR(m_player->GetPosition().y, 0.0f, 1e-5f);  // 0.5 above the enemy
    // The mount belongs to another machine and its point jumped away.
    enemy->SetAuthorityState(kEntityAuthorityRemote);
    m_answers->mountOffset = Math::KyVector2(1.6f, -0.5f);  // 1.6^2 > 2.5
    KyCapturingLogListener log;
    EXPECT_FALSE(ride->HandleRideUpdateFromMount(1.0f / 60.0f));
    EXPECT_EQ(log.Count("Network Abort Mount - too far away"), 1);
    m_answers->mountOffset = Math::KyVector2(1.5f, -0.5f);  // 2.25: close enough
    EXPECT_TRUE(ride->HandleRideUpdateFromMount(1.0f / 60.0f));
    m_answers->mountOffset = Math::KyVector2(4.0f, -0.5f);
    ride->PostTick(1.0f / 60.0f, false);
    EXPECT_EQ(Top(), "idle");
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_player->GetHandle()).IsValid());
    EXPECT_TRUE(m_machine->IsRideDisabled());
}

// A rider sits on its mount point: it neither probes for ground nor counts as
// standing while it rides, even right on a platform, and probes again after.
TEST_F(RideStatesTest, ARiderDoesNotStandOnTheGroundBelowItsMountPoint)
{
    Enemy(Math::KyVector2(0.0f, 0.5f));
    Airborne(Math::KyVector2(0.0f, 0.0f));
    ASSERT_TRUE(State()->TryStartRide());
    // The point where the alien stands on the platform.
    const float standing = kPlatformY - 0.6f;
    m_answers->mountOffset = Math::KyVector2(0.0f, standing - 0.5f);
    EXPECT_FALSE(Collision()->IsGroundProbeEnabled());
    for (int i = 0; i < 4; ++i)
        Frame();
    ASSERT_EQ(Top(), "ride");
    EXPECT_NEAR(m_player->GetPosition().y, standing, 1e-4f);
    EXPECT_FALSE(Collision()->IsOnGround());
    m_machine->ChangeState("fall");
    EXPECT_TRUE(Collision()->IsGroundProbeEnabled());
    m_player->Teleport(Math::KyVector2(3.0f, standing), false);
    for (int i = 0; i < 60 && !Collision()->IsOnGround(); ++i)
        Frame();
    EXPECT_TRUE(Collision()->IsOnGround());
}

// Peers place the rider without smoothing when a ride starts and when the
// mount throws it off.
TEST_F(RideStatesTest, StartingAndLosingARideSnapsTheNetworkPosition)
{
    // The shipped player's network position counts its snaps.
    auto* position = m_player->GetComponent<KyNetworkPositionComponent>();
    ASSERT_NE(position, nullptr);
    KyEntity* enemy = Enemy(Math::KyVector2(0.0f, 0.5f));
    Airborne(Math::KyVector2(0.0f, 0.0f));
    ASSERT_TRUE(State()->TryStartRide());
    EXPECT_EQ(position->GetSynchIndex(), 1u);
    enemy->Destroy();
    State()->Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "tumble");
    EXPECT_EQ(position->GetSynchIndex(), 2u);
}

// A dodge on a flippable mount flips the alien off, except in a level without
// glow where the bottom mount's answer forbids it.
TEST_F(RideStatesTest, ALevelWithoutGlowAsksBeforeARiderFlipsOff)
{
    struct Case
    {
        bool withoutGlow;
        bool allowed;
        const char* top;
    };
    for (const Case& c : {Case{false, false, "flipalien"}, Case{true, false, "ride"}, Case{true, true, "flipalien"}})
    {
        KyEntity* enemy = Enemy(Math::KyVector2(0.0f, 0.5f));
        m_answers->canFlip = true;
        KyEntityMgr::GetInstance()->SubscribeToMsg(enemy->GetHandle(), KyHash::Compute("QueryFlipEnabledInRestrictedLevel"));
        m_machine->m_levelWithoutGlow = c.withoutGlow;
        m_answers->flipInRestrictedLevel = c.allowed;
        m_machine->m_rideDisabledTime = 0.0f;
        Airborne(Math::KyVector2(0.0f, 0.0f));
        ASSERT_TRUE(State()->TryStartRide());
        auto* ride = static_cast<Machine::StateRide*>(State());
        ride->m_pendingFlipDirection = 2;
        ride->PostTick(1.0f / 60.0f, false);
        EXPECT_EQ(Top(), c.top) << c.withoutGlow << c.allowed;
        if (Top() == "ride")
        {
            EXPECT_EQ(ride->m_pendingFlipDirection, 0);
        }
        m_machine->ChangeState("fall");
        KyCharacterUtils::Dismount(m_player->GetHandle(), enemy->GetHandle());
        KyEntityMgr::GetInstance()->UnSubscribeToMsg(enemy->GetHandle(), KyHash::Compute("QueryFlipEnabledInRestrictedLevel"));
        enemy->Destroy();
    }
}

TEST_F(RideStatesTest, ALeapKillOnAnArmouredMountBreaksTheArmourAndRecoils)
{
    KyEntity* enemy = Enemy(Math::KyVector2(0.0f, 0.5f));
    m_answers->armor = 20.0f;
    Airborne(Math::KyVector2(0.0f, 0.0f));
    ASSERT_TRUE(State()->TryStartRide());
    m_player->SetScaleX(1.0f);  // facing right: the recoil goes left
    ASSERT_TRUE(State()->OnRequestLeapKill());
    EXPECT_EQ(Top(), "vampirebite");
    EXPECT_EQ(m_answers->armor, 0.0f);
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_player->GetHandle()).IsValid());
    EXPECT_FALSE(KyCharacterUtils::GetRider(enemy->GetHandle()).IsValid());
    EXPECT_NEAR(m_machine->GetMoveVelocityX(), -6.0f, 1e-4f);  // "bitearmorhorz"
}

TEST_F(RideStatesTest, ABiteKillsOrganicTargetsAndTakesTheConfiguredAmountFromJuiceAndStraw)
{
    struct Case
    {
        const char* lifeform;
        float damage;  // "juicelifeformdamage" and "strawlifeformdamage" of the shipped alien
    };
    for (const Case& c : {Case{"organic", 37.5f}, Case{"juice", 50.0f}, Case{"straw", 50.0f}})
    {
        KyEntity* enemy = Enemy(Math::KyVector2(0.0f, 0.5f));
        m_answers->lifeform = c.lifeform;
        Airborne(Math::KyVector2(0.0f, 0.0f));
        ASSERT_TRUE(State()->TryStartRide()) << c.lifeform;
        ASSERT_TRUE(State()->OnRequestLeapKill()) << c.lifeform;
        EXPECT_EQ(Top(), "vampirebite") << c.lifeform;
        ASSERT_EQ(m_answers->hits.size(), 1u) << c.lifeform;
        const KyDamageMessage::tApplyDamageInfo& hit = m_answers->hits[0];
        EXPECT_FLOAT_EQ(hit.damage, c.damage) << c.lifeform;
        EXPECT_EQ(hit.sourceType, kDamageSourceVampireInstaKill);
        EXPECT_EQ(hit.attackName, KyHash("vampire_chomp"));
        EXPECT_EQ(hit.attacker.GetIndex(), m_player->GetHandle().GetIndex());
        EXPECT_FALSE(KyCharacterUtils::GetMount(m_player->GetHandle()).IsValid());
        m_machine->ChangeState("fall");
        m_machine->m_rideDisabledTime = 0.0f;
        enemy->Destroy();
    }
}

TEST_F(RideStatesTest, RemoteBiteAndBounceStatesApplyOnlyToCopiesAndOnlyWithNumbers)
{
    auto send = [&](const char* name, float a, float b) {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(a);
        message.SetResult(b);
        return m_machine->HandleMessage(message);
    };
    // This machine's own alien ignores them.
    Airborne(Math::KyVector2(0.0f, -2.0f));
    EXPECT_EQ(send("PlayerControl.ApplyRemoteShieldBounceState", 2.0f, -3.0f), kMsgResultNotHandled);
    EXPECT_EQ(Top(), "fall");
    m_player->SetAuthorityState(kEntityAuthorityRemote);
    EXPECT_EQ(send("PlayerControl.ApplyRemoteShieldBounceState", std::nanf(""), -3.0f), kMsgResultNotHandled);
    EXPECT_EQ(send("PlayerControl.ApplyRemoteShieldBounceState", 2.0f, -3.0f), kMsgResultHandled);
    EXPECT_EQ(Top(), "shieldbounce");
    EXPECT_FLOAT_EQ(Collision()->GetPushVelocity(), 2.0f);
    // A bite only ends a leap.
    EXPECT_EQ(send("PlayerControl.ApplyRemoteVampireBiteState", 1.5f, 0.0f), kMsgResultNotHandled);
    m_machine->ChangeState("leapkill");
    EXPECT_EQ(send("PlayerControl.ApplyRemoteVampireBiteState", 1.5f, 0.0f), kMsgResultHandled);
    EXPECT_EQ(Top(), "vampirebite");
}

TEST_F(RideStatesTest, AnotherMachinesRideIsCopiedAndItsSeverEndsTheLocalOne)
{
    KyEntity* enemy = Enemy(Math::KyVector2(0.0f, 0.5f));
    Airborne(Math::KyVector2(0.0f, 0.0f));
    m_player->SetAuthorityState(kEntityAuthorityRemote);
    Remote("InformRemoteEntityIsRiding", enemy->GetHandle(), 7);
    EXPECT_EQ(Top(), "ride");
    EXPECT_EQ(KyCharacterUtils::GetMount(m_player->GetHandle()).GetIndex(), enemy->GetHandle().GetIndex());
    // The mount's owner severs a ride this machine controls.
    m_player->SetAuthorityState(kEntityAuthorityLocal);
    Remote("InformRemoteEntityRideSever", enemy->GetHandle(), 7);
    EXPECT_EQ(Top(), "fall");
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_player->GetHandle()).IsValid());
    EXPECT_TRUE(m_machine->IsRideDisabled());
}
namespace
{
// The ride answers (message 90) this machine sends.
class RideAnswerRecorder : public KyGameSessionReplicationManager
{
public:
    void SendRemoteRideDenyStationary(const KyEntityHandle& rider, const KyEntityHandle& mount, uint32_t id,
                                      uint8_t kind) override
    {
        m_answers.push_back({rider, id});
        m_mounts.push_back(mount);
        m_kinds.push_back(kind);
    }
    std::vector<std::pair<KyEntityHandle, uint32_t>> m_answers;
    std::vector<KyEntityHandle> m_mounts;
    std::vector<uint8_t> m_kinds;
};

class RemoteRideTest : public RideStatesTest
{
protected:
    void SetUp() override
    {
        RideStatesTest::SetUp();
        KyGameServices::Get().m_replicationManager = &m_replication;
    }
    void TearDown() override
    {
        KyGameServices::Get().m_replicationManager = nullptr;
        RideStatesTest::TearDown();
    }
    int32_t Deny(const KyEntityHandle& other, int32_t id, int32_t kind, const Math::KyVector2& at = {})
    {
        KyDuvevRideMessage::tRemoteRideDenyStationaryInfo info{other, at, id, kind};
        KyEntityMessage message(KyHash::Compute("DuvevRide.RemoteRideDenyStationary"));
        message.SetArgument(&info);
        return m_machine->HandleMessage(message);
    }
    RideAnswerRecorder m_replication;
};
}  // namespace

// An alien of another machine lands on this machine's alien: refused only in
// an online game while this one is on the move, and then remembered.
TEST_F(RemoteRideTest, AMovingCharacterRefusesARideFromAnotherMachine)
{
    KyEntity* rider = Enemy(Math::KyVector2(4.0f, 0.0f));
    rider->SetAuthorityState(kEntityAuthorityRemote);
    const Math::KyVector2 at(m_player->GetPosition().x, m_player->GetPosition().y);
    m_machine->m_timeSlow = 100.0f;  // standing still
    EXPECT_EQ(Deny(rider->GetHandle(), 5, 0, at), kMsgResultNotHandled);
    m_machine->m_timeSlow = 0.0f;  // moving
    KyGameServices::Get().m_replicationManager = nullptr;
    EXPECT_EQ(Deny(rider->GetHandle(), 5, 0, at), kMsgResultNotHandled);
    EXPECT_FALSE(m_machine->HasRideRequest(rider->GetHandle(), 5));
    KyGameServices::Get().m_replicationManager = &m_replication;
    EXPECT_EQ(Deny(rider->GetHandle(), 5, 0, Math::KyVector2(std::nanf(""), 0.0f)), kMsgResultNotHandled);
    EXPECT_EQ(Deny(rider->GetHandle(), 5, 0, at), kMsgResultHandled);
    EXPECT_TRUE(m_machine->HasRideRequest(rider->GetHandle(), 5));
    ASSERT_EQ(m_replication.m_answers.size(), 1u);
    EXPECT_EQ(m_replication.m_answers[0].second, 5u);
    // For the rider's machine: the rider, this mount, a refusal.
    EXPECT_EQ(m_replication.m_answers[0].first.GetIndex(), rider->GetHandle().GetIndex());
    EXPECT_EQ(m_replication.m_mounts[0].GetIndex(), m_player->GetHandle().GetIndex());
    EXPECT_EQ(m_replication.m_kinds[0], 0);
    // The rider's machine confirms: the slot is free again (only for a rider of this machine).
    EXPECT_EQ(Deny(rider->GetHandle(), 5, 2), kMsgResultHandled);
    EXPECT_TRUE(m_machine->HasRideRequest(rider->GetHandle(), 5));
    rider->SetAuthorityState(kEntityAuthorityLocal);
    Deny(rider->GetHandle(), 5, 2);
    EXPECT_FALSE(m_machine->HasRideRequest(rider->GetHandle(), 5));
}

// The mount's machine refused a ride: only the latest ride ends, and riding
// stays off for a second.
TEST_F(RemoteRideTest, ARefusalEndsOnlyTheLatestRide)
{
    KyEntity* enemy = Enemy(Math::KyVector2(0.0f, 0.5f));
    Airborne(Math::KyVector2(0.0f, 0.0f));
    ASSERT_TRUE(State()->TryStartRide());
    const uint32_t id = RideId();
    EXPECT_EQ(Deny(enemy->GetHandle(), int32_t(id + 1), 1), kMsgResultHandled);
    EXPECT_EQ(Top(), "ride");
    EXPECT_EQ(Deny(enemy->GetHandle(), int32_t(id), 1), kMsgResultHandled);
    EXPECT_EQ(Top(), "idle");
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_player->GetHandle()).IsValid());
    EXPECT_NEAR(m_machine->m_rideDisabledTime, 1.0f, 1e-5f);
    ASSERT_EQ(m_replication.m_answers.size(), 2u);
    // Both refusals are confirmed to the mount's machine: this rider got off.
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(m_replication.m_answers[i].first.GetIndex(), m_player->GetHandle().GetIndex());
        EXPECT_EQ(m_replication.m_mounts[i].GetIndex(), enemy->GetHandle().GetIndex());
        EXPECT_EQ(m_replication.m_kinds[i], 1);
    }
}

// A copy does not take a ride this machine has refused; four slots at most,
// each other entity keeping one.
TEST_F(RemoteRideTest, ACopySkipsRefusedRidesAndTheSlotsHoldFour)
{
    KyEntity* enemy = Enemy(Math::KyVector2(0.0f, 0.5f));
    Airborne(Math::KyVector2(0.0f, 0.0f));
    m_player->SetAuthorityState(kEntityAuthorityRemote);
    ASSERT_TRUE(m_machine->StoreRideRequest(enemy->GetHandle(), 7));
    Remote("InformRemoteEntityIsRiding", enemy->GetHandle(), 7);
    EXPECT_EQ(Top(), "fall");
    Remote("InformRemoteEntityIsRiding", enemy->GetHandle(), 8);
    EXPECT_EQ(Top(), "ride");

    std::vector<KyEntity*> others;
    for (int i = 0; i < 4; ++i)
        others.push_back(Build("<character serial='2'/>", Math::KyVector2(10.0f + float(i), 0.0f)));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_machine->StoreRideRequest(others[size_t(i)]->GetHandle(), uint32_t(i)));
    EXPECT_FALSE(m_machine->StoreRideRequest(others[3]->GetHandle(), 3));
    EXPECT_TRUE(m_machine->StoreRideRequest(enemy->GetHandle(), 9));  // its own slot again
    EXPECT_TRUE(m_machine->HasRideRequest(enemy->GetHandle(), 9));
    EXPECT_FALSE(m_machine->HasRideRequest(enemy->GetHandle(), 7));
}

// Another machine's dragger caught this machine's copy: the copy falls with
// it from the contact point; the machine's own alien and a point that is not a
// number change nothing.
TEST_F(RideStatesTest, ACopyDraggedOnAnotherMachineFallsFromTheContactPoint)
{
    KyEntity* dragger = Enemy(Math::KyVector2(3.0f, 0.0f));
    Airborne(Math::KyVector2(0.0f, 0.0f));
    const Math::KyVector2 contact(2.5f, -1.0f);
    Remote("InformRemoteEntityIsDragged", dragger->GetHandle(), 0, contact);
    EXPECT_EQ(Top(), "fall");
    m_player->SetAuthorityState(kEntityAuthorityRemote);
    Remote("InformRemoteEntityIsDragged", dragger->GetHandle(), 0, Math::KyVector2(std::nanf(""), -1.0f));
    EXPECT_EQ(Top(), "fall");
    Remote("InformRemoteEntityIsDragged", dragger->GetHandle(), 0, contact);
    ASSERT_EQ(Top(), "dragfall");
    auto* drag = static_cast<Machine::StateDragFall*>(State());
    EXPECT_EQ(drag->m_dragger.GetIndex(), dragger->GetHandle().GetIndex());
    EXPECT_FLOAT_EQ(drag->m_attachPoint.x, 2.5f);
    EXPECT_FLOAT_EQ(drag->m_lastPoint.y, -1.0f);
}

}  // namespace KyRideStatesTests

namespace KyCarryStatesTests
{
using namespace KyPlayerPlayTestLocal;

namespace
{
// A carried thing that says whether it is a bonus and keeps its drops.
class CarriedAnswers : public KyComponentBase
{
public:
    CarriedAnswers() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "carriedanswers"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == KyHash::Compute("IsBonusPickup"))
            return bonus ? kMsgResultHandled : kMsgResultNoMatch;
        if (message.GetId() == KyHash::Compute("InformDrop"))
            ++drops;
        return kMsgResultNoMatch;
    }
    bool bonus = true;
    int drops = 0;
};

class CarryTest : public PlayerPlayTest
{
protected:
    KyEntity* Thing(bool bonus)
    {
        auto* thing = new KyEntity();
        m_entities.push_back(thing->GetHandle());
        m_answers = new CarriedAnswers();
        m_answers->bonus = bonus;
        thing->AddComponent(m_answers);
        return thing;
    }
    int32_t PickUp(KyEntity* thing, uint8_t kind)
    {
        return KyPickMeUpMessage::Send(thing->GetHandle(), m_player->GetHandle(), thing->GetHandle(), "intel", "",
                                       0, 1, kind);
    }
    int32_t Ask(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        return m_machine->HandleMessage(message);
    }
    CarriedAnswers* m_answers = nullptr;
};
}  // namespace

// The alien carries one thing at a time, as its state allows, and drops the
// bonus it carries on request.
TEST_F(CarryTest, OneThingIsCarriedAsTheStateAllowsAndABonusIsDroppedOnRequest)
{
    ASSERT_EQ(Top(), "idle");
    KyEntity* bonus = Thing(true);
    CarriedAnswers* bonusAnswers = m_answers;
    EXPECT_EQ(PickUp(bonus, 0), kMsgResultHandled);
    EXPECT_STREQ(m_machine->GetVisuals().backpackName.CStr(), "intel");
    EXPECT_EQ(PickUp(Thing(true), 0), kMsgResultNotHandled);  // hands full
    EXPECT_EQ(Ask("HasBonusPickupObject"), kMsgResultHandled);
    EXPECT_EQ(Ask("HasCheckpointPickupObject"), kMsgResultNotHandled);
    EXPECT_EQ(Ask("DropCheckpointPickupObject"), kMsgResultNotHandled);
    EXPECT_EQ(Ask("DropBonusPickupObject"), kMsgResultHandled);
    EXPECT_EQ(bonusAnswers->drops, 1);
    EXPECT_FALSE(bonus->IsAlive());
    EXPECT_TRUE(m_machine->m_carriedObjects.empty());
    EXPECT_STREQ(m_machine->GetVisuals().backpackName.CStr(), "");
    // A state that refuses pickups of kind 0 (dead) takes nothing.
    m_machine->ChangeState("death");
    EXPECT_EQ(PickUp(Thing(false), 0), kMsgResultNotHandled);
}
// A story names the entity whose drag ends; one carrying a shield stands for
// the shield; a name nobody has changes nothing.
TEST_F(CarryTest, AStoryReleasesTheNamedDraggerOrTheShieldItCarries)
{
    auto* crane = new KyEntity();
    m_entities.push_back(crane->GetHandle());
    crane->SetName("crane");
    ASSERT_TRUE(KyEntityMgr::GetInstance()->AddEntityToSearchMap(crane->GetHandle()));
    m_machine->ChangeState("dragfall");
    ASSERT_EQ(Top(), "dragfall");
    auto* drag = static_cast<KyCharacterStateMachineComponent::StateDragFall*>(m_machine->GetTopState());
    auto release = [&](const char* name) {
        KyEntityMessage message(KyHash::Compute("StoryReleaseDraggers"));
        message.SetArgument(name);
        return m_machine->HandleMessage(message);
    };
    drag->m_dragger = crane->GetHandle();
    EXPECT_EQ(release("nobody"), kMsgResultNotHandled);
    EXPECT_TRUE(drag->m_dragger.IsValid());
    EXPECT_EQ(release("crane"), kMsgResultHandled);
    EXPECT_FALSE(drag->m_dragger.IsValid());
}
}  // namespace KyCarryStatesTests
