// The shipped player's alien, standing in a physics world, hit, pushed,
// killed and healed.
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/data/KyStatusEffectTypes.h"
#include "tests/game/actors/KyPlayerPlayTestSupport.h"

using namespace KyPlayerPlayTestLocal;

namespace
{
class HitReactionTest : public PlayerPlayTest
{
protected:
    void Stand()
    {
        for (int i = 0; i < 30; ++i)
            Frame();
        ASSERT_EQ(Top(), "idle");
        ASSERT_TRUE(Collision()->IsOnGround());
    }
    KyHealthComponent* Health() const { return m_player->GetComponent<KyHealthComponent>(); }
    void Hurt(float damage)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = m_player->GetHandle();
        hit.damage = damage;
        Health()->ApplyDamage(hit);
    }
};
}  // namespace

// A tumble that lands slowly rests at once; a fast one tumbles on the ground first.
TEST_F(HitReactionTest, ATumbleLandingRestsBelowHalfAUnitASecond)
{
    Stand();
    for (const float push : {0.4f, 2.0f})
    {
        ASSERT_TRUE(m_machine->RequestTumble(Math::KyVector2(1.0f, 0.0f), push, false));
        auto* tumble = static_cast<KyCharacterStateMachineComponent::StateTumble*>(m_machine->GetTopState());
        bool tumbled = false;
        for (int i = 0; i < 240 && tumble->m_phase != 2; ++i)
        {
            Frame();
            tumbled = tumbled || tumble->m_phase == 1;
        }
        EXPECT_EQ(tumble->m_phase, 2) << push;
        EXPECT_EQ(tumbled, push > 0.5f) << push;
        ASSERT_TRUE(RunUntil("idle"));
        EXPECT_FALSE(m_machine->m_controlDisabled);
    }
}

TEST_F(HitReactionTest, AnExplosionPushCannotLandForFourPostTicks)
{
    Stand();
    KyExplodePushData record;
    record.range = 4.0f;
    record.minpower = record.maxpower = 0.0f;  // no push: the character stays on the ground
    record.hazardpush = true;  // a hazard's push does not ask for the hit box
    const Math::KyVector2 centre(m_player->GetPosition().x - 1.0f, m_player->GetPosition().y);
    KyEntityMessage explode(KyHash::Compute("RequestExplodePush"));
    explode.SetArgument<const KyExplodePushData*>(&record);
    explode.SetResult(centre);
    ASSERT_EQ(m_machine->HandleMessage(explode), kMsgResultHandled);
    ASSERT_EQ(Top(), "explodepush");
    EXPECT_TRUE(m_machine->m_controlDisabled);
    for (int i = 0; i < KyCharacterStateMachineComponent::StateExplodePush::kGroundCheckDelay; ++i)
    {
        Frame();
        EXPECT_EQ(Top(), "explodepush") << i;
    }
    Frame();
    EXPECT_EQ(Top(), "idle");
    // An ordinary push asks for the hit box first: the shipped alien has one.
    record.hazardpush = false;
    EXPECT_EQ(m_machine->HandleMessage(explode), kMsgResultHandled);
    EXPECT_EQ(Top(), "explodepush");
}

// The seated player dies at zero health, vanishes while dead, and comes back
// in control when healed.
TEST_F(HitReactionTest, ThePlayerDiesAtZeroHealthAndReturnsWhenHealed)
{
    Stand();
    Hurt(1000.0f);
    ASSERT_EQ(Top(), "death");
    EXPECT_FALSE(m_player->IsVisible());
    EXPECT_TRUE(m_machine->m_controlDisabled);
    for (int i = 0; i < 150; ++i)
        Frame();
    EXPECT_EQ(Top(), "death");
    EXPECT_TRUE(m_machine->m_inDeathNoReviveState);
    KyEntityMessage heal(KyHash::Compute("RequestHealPercent"));
    heal.SetArgument(100.0f);
    m_player->HandleMessage(heal);
    Frame();
    EXPECT_EQ(Top(), "idle");
    EXPECT_TRUE(m_player->IsVisible());
    EXPECT_FALSE(m_machine->m_inDeathNoReviveState);
    ASSERT_TRUE(RunUntil("idle"));
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_TRUE(Collision()->IsOnGround());
}

TEST_F(HitReactionTest, AFlinchEndsWhenItsAnimationEnds)
{
    Stand();
    KyStatusEffectStateChange change;
    change.stateName = "flinch";
    KyEntityMessage enter(KyHash::Compute("StatusEffectRequestState"));
    enter.SetArgument(true);
    enter.SetResult<const KyStatusEffectStateChange*>(&change);
    ASSERT_EQ(m_machine->HandleMessage(enter), kMsgResultHandled);
    EXPECT_EQ(Top(), "flinch");
    ASSERT_TRUE(RunUntil("idle", 60));
}
