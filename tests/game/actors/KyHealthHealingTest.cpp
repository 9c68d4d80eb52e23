#include <gtest/gtest.h>

#include <string>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// One live entity with a health component read from XML.
class HealingTest : public KyEntityTest::EntityFixture
{
protected:
    KyHealthComponent* Make(const std::string& children, bool player = false)
    {
        tinyxml2::XMLDocument document;
        const std::string xml = "<health>" + children + "</health>";
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        m_entity = new KyEntity();
        m_health = new KyHealthComponent();
        m_health->ReadXml(document.RootElement());
        m_health->SetPlayer(player);
        m_entity->AddComponent(m_health);
        m_entity->InitializeComponents();
        return m_health;
    }
    int32_t SendFloat(const char* name, float value)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        return m_health->HandleMessage(message);
    }
    int32_t Stat(const char* name, float value, bool apply)
    {
        KyStatModifier modifier;
        modifier.stat = KyHash::Compute(name);
        modifier.SetFloat(value);
        KyEntityMessage message(KyHash::Compute("ApplyStatModifier"));
        message.SetArgument<const KyStatModifier*>(&modifier);
        message.SetResult(apply);
        return m_health->HandleMessage(message);
    }
    void Damage(float amount)
    {
        KyDamageMessage::tApplyDamageInfo info;
        info.victim = m_entity->GetHandle();
        info.damage = amount;
        m_health->ApplyDamage(info);
    }

    KyEntity* m_entity = nullptr;
    KyHealthComponent* m_health = nullptr;
};
}  // namespace

TEST_F(HealingTest, HealthAtTheThresholdCountsAsLow)
{
    const float saved = KyHealthComponent::GetLowHealthThreshold();
    KyHealthComponent::SetLowHealthThreshold(0.25f);
    Make("<maxhealth>8</maxhealth><health>2</health>");
    EXPECT_TRUE(m_health->IsLowHealth());
    KyHealInfo heal{0.01f, KyHealthComponent::kHealPlain};
    KyEntityMessage message(KyHash::Compute("Heal"));
    message.SetArgument<const KyHealInfo*>(&heal);
    EXPECT_EQ(m_health->HandleMessage(message), kMsgResultHandled);
    EXPECT_FALSE(m_health->IsLowHealth());
    KyHealthComponent::SetLowHealthThreshold(saved);
}

// The player's caps, and a non-player's uncapped rate, over one second of regeneration.
TEST_F(HealingTest, RegenerationRatesAreCappedForPlayers)
{
    struct Case
    {
        bool player;
        float regen;
        float medicPercent;
        float expected;
    };
    const Case cases[] = {
        {true, 1.0f, 0.0f, 5.84f},          // 0.84/s
        {true, 1.0f, 100.0f, 5.84f + 0.32f},  // medic share at most 0.32/s
        {false, 1.0f, 0.0f, 6.0f},
        {true, 0.5f, 20.0f, 5.6f},           // under the caps: 0.5 + 0.1
    };
    for (const Case& c : cases)
    {
        Make("<maxhealth>10</maxhealth><health>5</health><regenrate>" + std::to_string(c.regen) + "</regenrate>",
             c.player);
        if (c.medicPercent != 0.0f)
        {
            EXPECT_EQ(Stat("medicgrenadeshareregenrate", c.medicPercent, true), kMsgResultHandled);
        }
        m_health->TickRegen(1.0f);
        EXPECT_NEAR(m_health->GetHealth(), c.expected, 1e-4f) << c.player << " " << c.regen;
    }
}

// Regeneration reaches health through the end-of-frame post-process step.
TEST_F(HealingTest, TickRegeneratesAtTheEndOfTheFrame)
{
    Make("<maxhealth>10</maxhealth><health>5</health><regenrate>0.5</regenrate>", true);
    m_health->Tick(1.0f);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 5.0f);
    EndFrame();
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 5.5f);
    // A dead component does not regenerate.
    Damage(100.0f);
    m_health->Tick(1.0f);
    EndFrame();
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 0.0f);
}

// A health whose tick can send or post nothing ticks in a world layer's
// first step, on any thread; each source of a message (a player's report,
// regeneration, a fading tint, a low-health effect) leaves the tick to the
// game thread, where it still counts down its timers.
TEST_F(HealingTest, AHealthThatMayNotifyTicksOnTheGameThread)
{
    const struct
    {
        const char* children;
        bool player;
        bool tint;
        bool firstStep;
    } cases[] = {
        {"<maxhealth>10</maxhealth>", false, false, true},
        {"<maxhealth>10</maxhealth>", true, false, false},
        {"<maxhealth>10</maxhealth><health>5</health><regenrate>0.5</regenrate>", false, false, false},
        {"<maxhealth>10</maxhealth>", false, true, false},
        {"<maxhealth>10</maxhealth><lowhealtheffect>smoke</lowhealtheffect>", false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.children) + (c.player ? " player" : "") + (c.tint ? " tint" : ""));
        Make(c.children, c.player);
        if (c.tint)
        {
            KyImpactTint tint;
            tint.duration = 1.0f;
            tint.decay = 100;  // fading from the start
            m_health->RequestImpactTint(tint);
        }
        EXPECT_EQ(KyEntityTest::TicksWhollyInTheFirstStep(*m_entity, 0.25f), c.firstStep);
        if (c.tint)
            EXPECT_LT(m_health->GetTintFade(), 1.0f);
        EndFrame();
    }
}

TEST_F(HealingTest, DeltaHealthGrowsTheMaximumAndItsRemovalClamps)
{
    Make("<maxhealth>4</maxhealth>");
    EXPECT_EQ(Stat("deltahealth", 50.0f, true), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_health->GetMaxHealth(), 6.0f);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 6.0f);
    EXPECT_EQ(Stat("deltahealth", 50.0f, false), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_health->GetMaxHealth(), 4.0f);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 4.0f);
    EXPECT_NE(Stat("deltaunknownstat", 1.0f, true), kMsgResultHandled);
}

TEST_F(HealingTest, HealPercentRevivesAndReturnToLifeLeavesTheDeadFlag)
{
    Make("<maxhealth>10</maxhealth>");
    Damage(10.0f);
    ASSERT_TRUE(m_health->IsDead());
    // "Heal" does nothing for the dead.
    KyHealInfo heal{5.0f, KyHealthComponent::kHealPlain};
    KyEntityMessage message(KyHash::Compute("Heal"));
    message.SetArgument<const KyHealInfo*>(&heal);
    EXPECT_NE(m_health->HandleMessage(message), kMsgResultHandled);
    EXPECT_EQ(SendFloat("RequestHealPercent", 100.0f), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 10.0f);
    EXPECT_FALSE(m_health->IsDead());
    EXPECT_TRUE(KyHealthUtils::IsAlive(m_entity->GetHandle()));

    Damage(10.0f);
    ASSERT_TRUE(m_health->IsDead());
    KyEntityMessage back(KyHash::Compute("ReturnToLife"));
    EXPECT_EQ(m_health->HandleMessage(back), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 10.0f);
    EXPECT_TRUE(m_health->IsDead());
    // Not for the living.
    EXPECT_NE(m_health->HandleMessage(back), kMsgResultHandled);
    // A non-finite percent changes nothing.
    Damage(5.0f);
    SendFloat("RequestHealPercent", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(m_health->GetHealth(), 5.0f);
}

TEST_F(HealingTest, ATintStaysFullForTheUndecayedShareOfItsDuration)
{
    Make("<maxhealth>10</maxhealth>");
    KyImpactTint tint;
    tint.duration = 1.0f;
    tint.decay = 50;
    tint.mulred = 0;
    m_health->RequestImpactTint(tint);
    const float dt = 1.0f / 64.0f;
    for (int i = 0; i < 31; ++i)
        m_health->Tick(dt);
    EXPECT_TRUE(m_health->IsTintActive());
    EXPECT_FLOAT_EQ(m_health->GetTintMultiply()[0], 0.0f);
    EXPECT_GE(m_health->GetTintFade(), 1.0f);
    for (int i = 0; i < 16; ++i)
        m_health->Tick(dt);  // 0.734 s: about halfway back
    EXPECT_NEAR(m_health->GetTintFade(), 0.53f, 0.02f);
    for (int i = 0; i < 17; ++i)
        m_health->Tick(dt);
    EXPECT_FALSE(m_health->IsTintActive());

    tint.decay = 0;  // full for 0.999 of the duration
    m_health->RequestImpactTint(tint);
    m_health->Tick(0.998f);
    EXPECT_GE(m_health->GetTintFade(), 1.0f);
    m_health->Tick(0.0015f);
    EXPECT_LT(m_health->GetTintFade(), 1.0f);
}

// The settings the frame's effect step asks of every health hold for a health
// read from its element and for a copy of it (as a template's health is
// copied for each enemy made from it): its chunk armour lets a burst go as
// the ticks pass, and falling low asks for its low-health effect.
TEST_F(HealingTest, AReadOrCopiedHealthKeepsItsChunkArmourAndLowHealthEffect)
{
    const float saved = KyHealthComponent::GetLowHealthThreshold();
    KyHealthComponent::SetLowHealthThreshold(0.25f);
    const struct
    {
        const char* name;
        bool copied;
    } cases[] = {{"read", false}, {"copied", true}};
    for (const auto& c : cases)
    {
        KyHealthComponent* read = Make("<maxhealth>100</maxhealth><lowhealtheffect>smoke</lowhealtheffect>"
                                       "<chunkarmor><min><health>10</health><armor>0</armor></min><max><health>30"
                                       "</health><armor>80</armor></max><time>1</time></chunkarmor>");
        KyEntity* entity = m_entity;
        KyHealthComponent* health = read;
        if (c.copied)
        {
            // The factory makes the copy by its type's name.
            KyComponentFactory::RegisterCreateFunction(KyHealthComponent::kTypeName, &KyHealthComponent::Create);
            entity = new KyEntity();
            health = static_cast<KyHealthComponent*>(KyHealthComponent::Clone(read));
            ASSERT_NE(health, nullptr);
            entity->AddComponent(health);
        }
        uint32_t posted = 0;
        auto* listener = new KyEntityTest::RecordingComponent("listener", 100);
        listener->m_onMessage = [&posted](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("Health.UpdatePostProcess"))
                posted |= m.GetArgument<uint32_t>();
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(listener);
        if (c.copied)
            entity->InitializeComponents();
        const auto hit = [&](float amount) {
            KyDamageMessage::tApplyDamageInfo info;
            info.victim = entity->GetHandle();
            info.damage = amount;
            health->ApplyDamage(info);
        };
        // A burst of 30 % of the maximum: 80 % of it blocked.
        hit(30.0f);
        EXPECT_FLOAT_EQ(health->GetHealth(), 94.0f) << c.name;
        // Two seconds on the burst is gone: a small hit is taken whole.
        health->Tick(1.0f);
        health->Tick(1.0f);
        hit(5.0f);
        EXPECT_FLOAT_EQ(health->GetHealth(), 89.0f) << c.name;
        EndFrame();
        EXPECT_EQ(posted & KyHealthComponent::kPostAddLowHealth, 0u) << c.name;
        health->SetHealth(20.0f);
        health->Tick(0.1f);
        EndFrame();
        EXPECT_NE(posted & KyHealthComponent::kPostAddLowHealth, 0u) << c.name;
        if (c.copied)
            entity->Destroy();
    }
    KyHealthComponent::SetLowHealthThreshold(saved);
}
