// The lightning rod: its states, target filter, strikes and replication.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyLightningRodComponent.h"
#include "game/online/KyGameSessionReplicationManager_local.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
// Writes down the forwarded game messages.
class RodReplication : public KyGameSessionReplicationManager
{
public:
    // Keeps a copy of each message in sending order instead of passing it on, so a test can count
    // them and read their fields.
    void SendForwarded(const KyReplicationForward& forward) override { m_sent.push_back(forward); }
    std::vector<KyReplicationForward> m_sent;
};

// The rod sits on a single entity and runs on the manager's PostTick; what it forwards ends up in
// m_replication. The services hold a pointer to that member, so TearDown takes it back before the
// base fixture cleans up.
class LightningRodTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameServices::Get().m_replicationManager = &m_replication;
        m_data.asset = "bolt";
        m_data.range = 5.0f;
        m_data.delay = 0.5f;
        m_data.time = 2.0f;
        // Equal bounds leave no spread, so the damage test can expect exactly 3.
        m_data.damageMin = m_data.damageMax = 3.0f;
    }
    void TearDown() override
    {
        KyGameServices::Get().m_replicationManager = nullptr;
        EntityFixture::TearDown();
    }
    // Hands m_data over as it stands, so a test changes the fields before calling this or calls
    // SetLightningRodData again afterwards. Both handles name the same entity, which makes the rod
    // its own attacker; the switch test depends on that. After repeated calls m_entity points at
    // the latest rod's entity.
    KyLightningRodComponent* MakeRod()
    {
        m_entity = new KyEntity();
        auto* rod = new KyLightningRodComponent();
        rod->SetLightningRodData(m_data);
        rod->SetHandles(m_entity->GetHandle(), m_entity->GetHandle());
        rod->SetStatusHash(KyHash("zap"));
        m_entity->AddComponent(rod);
        m_entity->InitializeComponents();
        return rod;
    }
    void Tick(float dt)
    {
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        Mgr()->SendMsgToSubscribers(tick);
    }

    RodReplication m_replication;
    KyLightningRodData m_data;
    KyEntity* m_entity = nullptr;
};

TEST_F(LightningRodTest, AStartedRodSearchesAfterItsDelayThenEverySixteenthOfASecond)
{
    KyLightningRodComponent* rod = MakeRod();
    EXPECT_TRUE(rod->GetArc().IsAttached());
    EXPECT_STREQ(rod->GetArc().GetAsset().CStr(), "bolt");
    rod->SetMode(KyLightningRodComponent::kStateStarting);
    Tick(0.016f);
    EXPECT_EQ(rod->GetState(), KyLightningRodComponent::kStateSearching);
    // The tick that leaves the starting state sets the full delay; its own 0.016 s is not taken
    // off.
    EXPECT_EQ(rod->GetTimer(), 0.5f);
    ASSERT_EQ(m_replication.m_sent.size(), 1u);
    EXPECT_EQ(m_replication.m_sent[0].messageType, 84);
    EXPECT_EQ(m_replication.m_sent[0].amount, 1.0f);
    EXPECT_EQ(m_replication.m_sent[0].name, KyHash("zap"));
    Tick(0.25f);
    EXPECT_EQ(rod->GetTimer(), 0.25f);
    // 0.5 - 0.25 - 0.25 reaches zero exactly, since these fractions have exact binary forms. The
    // search therefore falls in this tick, and the timer restarts with the search interval instead
    // of the delay.
    Tick(0.25f);  // nothing in range
    EXPECT_EQ(rod->GetTimer(), KyLightningRodComponent::kSearchInterval);
    EXPECT_EQ(rod->GetState(), KyLightningRodComponent::kStateSearching);
}

TEST_F(LightningRodTest, TheTargetFilterFollowsTheAttackKindAndTheRodsSituation)
{
    struct Case
    {
        int32_t attack;
        bool answersAi;
        bool underground;
        uint16_t category, mask;
    };
    // Kind 1 depends on whether the entity answers as an AI. Kind 2 joins both sides: 0x100 | 0x20
    // = 0x120 and 0x40 | 0x200 = 0x240.
    const Case cases[] = {
        {0, false, false, 0x100, 0x40},  // not a player: strikes enemies of the players' side
        {1, true, false, 0x20, 0x200},   // an AI rod
        {1, false, false, 0x100, 0x40},
        {2, false, false, 0x120, 0x240},
        {2, false, true, 0, 0},  // underground with the flag set: nothing
    };
    for (const Case& c : cases)
    {
        m_data.attackType = c.attack;
        m_data.disableWhenUnderground = true;
        KyLightningRodComponent* rod = MakeRod();
        auto* answers = new KyEntityTest::RecordingComponent("a", 5);
        // The case is copied into the lambda, so the answers do not refer to the local table once
        // the test body has ended.
        answers->m_onMessage = [c](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("CharacterIsAI") && c.answersAi)
                return int32_t(kMsgResultHandled);
            if (m.GetId() == KyHash::Compute("QueryCharacterUnderground") && c.underground)
                return int32_t(kMsgResultHandled);
            return int32_t(kMsgResultNotHandled);
        };
        m_entity->AddComponent(answers);
        // Both start at 1, which no row expects, so a filter that leaves them untouched fails even
        // in the row that wants zeros.
        uint16_t category = 1, mask = 1;
        rod->GetTargetFilter(category, mask);
        EXPECT_EQ(category, c.category) << c.attack;
        EXPECT_EQ(mask, c.mask) << c.attack;
    }
}

TEST_F(LightningRodTest, AStrikeHitsAtOnceAndWithIntervalZeroNotAgain)
{
    m_data.damageInterval = 0.0f;
    KyLightningRodComponent* rod = MakeRod();
    auto* target = new KyEntity();
    target->SetPosition(3.0f, 0.0f);
    rod->StartStrike(target->GetHandle());
    // The count is up without a tick: the first strike happens inside StartStrike.
    EXPECT_EQ(rod->GetStrikeCount(), 1u);
    EXPECT_TRUE(rod->GetArc().IsVisible());
    EXPECT_EQ(rod->GetArc().GetTarget().x, 3.0f);

    m_data.damageInterval = 0.5f;
    rod->SetLightningRodData(m_data);
    rod->StartStrike(target->GetHandle());
    EXPECT_EQ(rod->GetStrikeCount(), 2u);
    // Too far: the strike ends and the rod searches again.
    target->SetPosition(30.0f, 0.0f);
    // 30 units against a range of 5: the distance is checked again while the rod strikes, not just
    // when a target is picked.
    Tick(0.016f);
    EXPECT_EQ(rod->GetState(), KyLightningRodComponent::kStateSearching);
    EXPECT_FALSE(rod->GetArc().IsVisible());
}

// A strike deals the rod's damage as damage kind 6 along the line to the
// target, with the rod's statuses and gore types, and leaves its impact
// graphic at the target.
TEST_F(LightningRodTest, AStrikeDamagesAlongTheArcAndLeavesItsImpact)
{
    KyPickupTest::Templates impacts;
    impacts.Add("spark", "<t><entity></entity></t>");
    KyPickupTest::Layers layers;
    // Both objects are locals of this test, so the pointers have to be cleared again before it
    // returns.
    KyGameServices::Get().m_levelTemplates = &impacts;
    KyGameServices::Get().m_layerManager = &layers;

    m_data.impact = "spark";
    m_data.applyStatus.push_back({KyStringFixed<64>("shock"), 2.0f});
    m_data.goreFlags = KyGoreFlags(0x04);
    KyLightningRodComponent* rod = MakeRod();
    rod->SetWeaponId(KyHash("rodbolt"));
    auto* target = new KyEntity();
    // The target stands to the left so that the expected direction is negative; a rod that ignored
    // the target's side and struck along +x would fail.
    target->SetPosition(-3.0f, 0.0f);
    std::vector<KyDamageMessage::tApplyDamageInfo> hits;
    auto* victim = new KyEntityTest::RecordingComponent("victim", 0);
    victim->m_onMessage = [&hits](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("DamageApplyDamage"))
            if (const auto* info = message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>())
                hits.push_back(*info);
        // The message carries a pointer, so the info is copied into hits and the checks below do
        // not depend on the sender's data still being there.
        return int32_t(kMsgResultHandled);
    };
    target->AddComponent(victim);
    rod->StartStrike(target->GetHandle());

    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(int32_t(hits[0].sourceType), 6);
    EXPECT_FLOAT_EQ(hits[0].damage, 3.0f);
    EXPECT_EQ(hits[0].attackName, KyHash("rodbolt"));
    EXPECT_EQ(hits[0].attacker, m_entity->GetHandle());
    EXPECT_FLOAT_EQ(hits[0].direction.x, -1.0f) << "from the rod toward the target";
    ASSERT_EQ(hits[0].statusEffects.size(), 1u);
    EXPECT_STREQ(hits[0].statusEffects[0].type.CStr(), "shock");
    EXPECT_EQ(hits[0].goreTypes, 0x04);
    EXPECT_EQ(impacts.Lookups("spark"), 1) << "one impact graphic per strike";

    KyGameServices::Get().m_levelTemplates = nullptr;
    KyGameServices::Get().m_layerManager = nullptr;
}

TEST_F(LightningRodTest, SwitchesMatchTheRodsOwnerAndRemoteRodsOnlyFollow)
{
    KyLightningRodComponent* rod = MakeRod();
    KyEntityMessage on(KyHash("ActivateLightningRod"));
    on.SetArgument(true);
    on.SetResult(false);  // "not the rod's own": the rod is its own attacker, so ignored
    m_entity->HandleMessage(on);
    EXPECT_EQ(rod->GetState(), KyLightningRodComponent::kStateIdle);
    // The result is an input here: with true the same message passes the owner check, and the rod
    // goes to searching without waiting for a tick.
    on.SetResult(true);
    m_entity->HandleMessage(on);
    EXPECT_EQ(rod->GetState(), KyLightningRodComponent::kStateSearching);
    KyEntityMessage death(KyHash("InformDeath"));
    m_entity->HandleMessage(death);
    EXPECT_EQ(rod->GetState(), KyLightningRodComponent::kStateIdle);

    m_entity->SetAuthorityState(kEntityAuthorityRemote);
    // The switching above may have forwarded messages, so the list is emptied to show that a
    // remote rod's Activate adds none.
    m_replication.m_sent.clear();
    EXPECT_FALSE(rod->Activate());
    EXPECT_TRUE(m_replication.m_sent.empty());
    KyInformLightningRodStateMessage::Send(m_entity->GetHandle(), KyHash("other"), 1);
    EXPECT_EQ(rod->GetState(), KyLightningRodComponent::kStateIdle) << "another rod's state";
    // The hash selects the rod: "zap" is what MakeRod set, so this state is followed while the one
    // for "other" was ignored.
    KyInformLightningRodStateMessage::Send(m_entity->GetHandle(), KyHash("zap"), 1);
    EXPECT_EQ(rod->GetState(), KyLightningRodComponent::kStateSearching);
}
}  // namespace
