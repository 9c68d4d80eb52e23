/*
 * Checks the components that turn health changes and deaths into drops and kills, and the one that
 * turns the player's position into a gaze frame. The fixture keeps a listener subscribed to the
 * drop event and a registered player, Make builds one component from XML on its own entity, and
 * Hit broadcasts a health change. Drops of a whole test add up in m_drops, so Hit returns the
 * difference its own message made.
 */
#include "game/level/KyHealthEventComponents.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
class HealthEventsTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        auto* listener = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("l", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("CTriggerDropEvent"))
                ++m_drops;
            return kMsgResultHandled;
        };
        listener->AddComponent(recorder);
        Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("CTriggerDropEvent"));
        // Hit gets this entity's handle as the source of a player's damage, and the gaze component
        // looks for it. TearDown clears the registry, so no handle is left for the next test.
        m_player = new KyEntity();
        m_player->AddComponent(new KyPlayerControlComponent());
        KyGameEntityUtils::RegisterPlayerCharacter(m_player->GetHandle());
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        EntityFixture::TearDown();
    }
    template <class T>
    T* Make(const char* xml, KyEntity*& entity)
    {
        tinyxml2::XMLDocument doc;
        doc.Parse(xml);
        auto* component = new T();
        component->ReadXml(doc.RootElement());
        entity = new KyEntity();
        entity->AddComponent(component);
        entity->InitializeComponents();
        return component;
    }
    int Hit(KyEntity* victim, float from, float to, const KyEntityHandle& source)
    {
        const int before = m_drops;
        // Health runs to 100 here, so the numbers passed are percentages. The message points at
        // this local, which the handlers can read only until the broadcast returns.
        KyUpdateStatsMessage::tHealthChangeInfo info{source, victim->GetHandle(), from, to, 100.0f};
        KyEntityMessage message{KyHash("UpdateStatsHealthChange")};
        message.SetArgument<const KyUpdateStatsMessage::tHealthChangeInfo*>(&info);
        Mgr()->SendMsgToSubscribers(message);
        return m_drops - before;
    }
    int m_drops = 0;
    KyEntity* m_player = nullptr;
};

TEST_F(HealthEventsTest, DamageDropsTriggerOncePerStepCrossedByAPlayer)
{
    KyEntity* victim = nullptr;
    Make<KyHealthDamageDropEventComponent>(
        "<healthdamagedropevent><healthpercent>25</healthpercent><event>playerkillsenemy</event>"
        "</healthdamagedropevent>",
        victim);
    const KyEntityHandle player = m_player->GetHandle();
    // Steps of 25 lie at 75, 50 and 25. From 100 to 80 passes none, 80 to 74 passes 75, 74 to 60
    // none, and 60 to 49 passes 50. Each call states its own start, so it need not go on from the
    // hit before.
    EXPECT_EQ(Hit(victim, 100.0f, 80.0f, player), 0);
    EXPECT_EQ(Hit(victim, 80.0f, 74.0f, player), 1);
    EXPECT_EQ(Hit(victim, 74.0f, 60.0f, player), 0);
    EXPECT_EQ(Hit(victim, 60.0f, 49.0f, player), 1);
    EXPECT_EQ(Hit(victim, 100.0f, 10.0f, player), 1);  // three steps, one event
    EXPECT_EQ(Hit(victim, 60.0f, 0.0f, player), 0);    // a kill
    // This hit passes three steps but has no player as its source, so nothing drops. The player's
    // own hit is silent too once the message below has switched the component off.
    EXPECT_EQ(Hit(victim, 80.0f, 10.0f, KyEntityHandle()), 0);

    KyEntityMessage off{KyHash("EnableHealthDamageDrop")};
    off.SetArgument(false);
    victim->HandleMessage(off);
    EXPECT_EQ(Hit(victim, 80.0f, 10.0f, player), 0);

    KyEntity* thirty = nullptr;
    Make<KyHealthDamageDropEventComponent>(
        "<healthdamagedropevent><healthpercent>30</healthpercent><event>killdestructible</event>"
        "</healthdamagedropevent>",
        thirty);
    // Steps are counted down from full health, at 70, 40 and 10. Counted up from zero they would
    // include 90, and this hit would drop. From 89 to 59 passes 70.
    EXPECT_EQ(Hit(thirty, 100.0f, 89.0f, player), 0);
    EXPECT_EQ(Hit(thirty, 89.0f, 59.0f, player), 1);

    KyEntity* unknown = nullptr;
    auto* bad = Make<KyHealthDamageDropEventComponent>(
        "<healthdamagedropevent><healthpercent>30</healthpercent><event>KillDestructible</event>"
        "</healthdamagedropevent>",
        unknown);
    // Event names are matched with their case: the lower-case spelling above is known, while this
    // one leaves the event at -1.
    EXPECT_EQ(bad->GetEvent(), -1);
    EXPECT_EQ(m_log.Count("Failed to resolve damage drop event 'KillDestructible'"), 1);
}

TEST_F(HealthEventsTest, DeathDropsOnceAndKillAllKillsOnce)
{
    KyEntity* victim = nullptr;
    Make<KyHealthDeathDropEventComponent>("<healthdeathdropevent><event>levelstartloot</event></healthdeathdropevent>",
                                          victim);
    KyGameEntityUtils::InformDeath(victim->GetHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
    KyGameEntityUtils::InformDeath(victim->GetHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
    EXPECT_EQ(m_drops, 1);

    KyEntity* enemy = nullptr;
    auto* receiver = Make<KyHealthKillMessageReceiverComponent>("<healthkillmsgreceiver/>", enemy);
    auto* deaths = new KyEntityTest::RecordingComponent("d", 60);
    int informed = 0;
    deaths->m_onMessage = [&](KyEntityMessage& m) {
        informed += m.GetId() == KyHash::Compute("InformDeath") ? 1 : 0;
        return kMsgResultNotHandled;
    };
    enemy->AddComponent(deaths);
    for (int i = 0; i < 2; ++i)
    {
        KyEntityMessage kill{KyHash("HealthKillAllEnemies")};
        kill.SetArgument(false);
        Mgr()->SendMsgToSubscribers(kill);
    }
    // The receiver disarms with its first kill, so the second broadcast informs nobody.
    EXPECT_EQ(informed, 1);
    EXPECT_FALSE(receiver->IsArmed());
}

// Writes down the deaths handed to the session.
class DeathRecordingReplication : public KyGameSessionReplicationManager
{
public:
    void SendRemoteDeath(const KyRemoteDeath& death) override { m_deaths.push_back(death); }
    std::vector<KyRemoteDeath> m_deaths;
};

TEST_F(HealthEventsTest, AKillAllDeathReachesTheOtherMachinesOnce)
{
    DeathRecordingReplication replication;
    KyGameServices::Get().m_replicationManager = &replication;
    KyEntity* enemy = nullptr;
    Make<KyHealthKillMessageReceiverComponent>("<healthkillmsgreceiver/>", enemy);
    for (int i = 0; i < 2; ++i)
    {
        KyEntityMessage kill{KyHash("HealthKillAllEnemies")};
        Mgr()->SendMsgToSubscribers(kill);
    }
    // The services hold a plain pointer to a local object. It is taken back before the first
    // ASSERT, which leaves the test on failure and would skip the reset.
    KyGameServices::Get().m_replicationManager = nullptr;
    ASSERT_EQ(replication.m_deaths.size(), 1u);
    EXPECT_EQ(replication.m_deaths[0].dying, enemy->GetHandle());
    EXPECT_TRUE(replication.m_deaths[0].killer.IsNull());
}

TEST_F(HealthEventsTest, GazeFramesFollowTheAngleToThePlayer)
{
    KyEntity* agent = nullptr;
    auto* gaze = Make<KyGazeComponent>("<gaze><numframes>5</numframes><minangle>-20</minangle>"
                                       "<maxangle>20</maxangle></gaze>",
                                       agent);
    // Frames count down from the top angle: 20 gives 1 and -20 gives 5, and angles outside the
    // range stay at the nearer end. The middle angle 0 gives 2, not 3, as half of 5 frames is 2.5
    // without its fraction.
    EXPECT_EQ(gaze->FrameOfAngle(20.0f), 1u);
    EXPECT_EQ(gaze->FrameOfAngle(45.0f), 1u);
    EXPECT_EQ(gaze->FrameOfAngle(0.0f), 2u);
    EXPECT_EQ(gaze->FrameOfAngle(-20.0f), 5u);
    EXPECT_EQ(gaze->FrameOfAngle(-90.0f), 5u);

    // The agent stands at the origin and looks along +x. A player at -10 is behind it and gets the
    // special frame; one at +10 is level with it, at angle 0, hence frame 2.
    m_player->SetPosition(-10.0f, 0.0f);
    gaze->Tick(0.1f);
    EXPECT_EQ(gaze->GetHeadFrame(), KyGazeComponent::kFrameBehind);
    m_player->SetPosition(10.0f, 0.0f);
    gaze->Tick(0.1f);
    EXPECT_EQ(gaze->GetHeadFrame(), 2u);

    KyEntityMessage lock{KyHash("CharacterLockGaze")};
    lock.SetArgument(true);
    agent->HandleMessage(lock);
    KyEntityMessage face{KyHash("CharacterChangeFaceState")};
    face.SetArgument<int32_t>(1);
    // The lock holds back face changes as well: the message is answered with 0 and the face keeps
    // its state.
    EXPECT_EQ(gaze->HandleMessage(face), 0);
    EXPECT_EQ(gaze->GetFaceState(), 0);

    KyEntity* missing = nullptr;
    Make<KyGazeComponent>("<gaze><numframes>5</numframes><maxangle>20</maxangle></gaze>", missing);
    EXPECT_EQ(m_log.Count("Failed to find tag minangle"), 1);
}
}  // namespace
