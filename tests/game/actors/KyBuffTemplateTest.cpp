/*
 * Checks what a buff template puts on an entity and takes off again: stat modifiers, particle
 * emitters, palettes and lightning rods. The fixture's entity carries a recording component that
 * turns the template's messages into two counters, while added components are looked up on the
 * entity itself. Tests fill in further fields of the shared template, apply it through the
 * entity's handle and remove it with the matching call. A component the buff added leaves with it;
 * one the entity had before stays and is only emptied or switched off.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/data/KyBuffLibrary.h"
#include "game/actors/KyLightningRodComponent.h"
#include "game/components/KyPaletteComponent.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
using KyEntityTest::RecordingComponent;

// An entity that counts the stat modifiers put on it.
class BuffTemplateTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_entity = new KyEntity();
        auto* listener = new RecordingComponent("buffed", 50);
        listener->m_onMessage = [this](KyEntityMessage& m) {
            // The message carries true when a modifier is put on and false when it is taken off,
            // so this is a net count: 1 while the buff's single modifier is on, 0 after removal.
            if (m.GetId() == KyHash::Compute("ApplyStatModifier"))
                m_modifiers += m.GetResult<bool>() ? 1 : -1;
            if (m.GetId() == KyHash::Compute("SetDefaultPaletteForCurrentGroup"))
                ++m_defaultPalettes;
            // The listener only watches, so it never claims a message as handled.
            return int32_t(kMsgResultNotHandled);
        };
        m_entity->AddComponent(listener);
        m_buff.name = "haste";
        KyStatModifier speed;
        speed.stat = KyHash::Compute("deltamovespeed");
        speed.SetFloat(0.25f);
        m_buff.modifiers.push_back(speed);
    }
    void TearDown() override
    {
        // The library pointer is static and would otherwise carry over into the next test.
        KyPaletteComponent::SetPaletteLibrary(nullptr);
        EntityFixture::TearDown();
    }

    // Walks the whole component list, since GetComponent returns one emitter and would not reveal
    // a second. Empty entries in the list are skipped before their type name is read.
    int32_t Emitters() const
    {
        int32_t count = 0;
        for (KyComponentBase* component : m_entity->GetComponents())
            count += component != nullptr && std::string(component->GetTypeName()) == "particleemitter";
        return count;
    }

    KyEntity* m_entity = nullptr;
    KyBuffTemplate m_buff;
    int32_t m_modifiers = 0;
    int32_t m_defaultPalettes = 0;
};

TEST_F(BuffTemplateTest, AnEmitterTheBuffAddedGoesWithItAndAnOwnEmitterOnlyLosesItsEffects)
{
    m_buff.particleEffect = "haste_fx";
    m_buff.ApplyBuff(m_entity->GetHandle(), true);
    EXPECT_EQ(m_modifiers, 1);
    ASSERT_EQ(Emitters(), 1);
    EXPECT_TRUE(m_entity->GetComponent<KyParticleEmitterComponent>()->IsAddedByBuff());
    EXPECT_STREQ(m_entity->GetComponent<KyParticleEmitterComponent>()->GetEffectName().CStr(), "haste_fx");
    m_buff.RemoveBuff(m_entity->GetHandle());
    EXPECT_EQ(m_modifiers, 0);
    EXPECT_EQ(Emitters(), 0);

    auto* own = new KyParticleEmitterComponent();
    own->SetEffectName("smoke");
    m_entity->AddComponent(own);
    m_buff.ApplyBuff(m_entity->GetHandle(), false);
    // Still one: the buff took over the emitter already there and replaced its "smoke" effect.
    EXPECT_EQ(Emitters(), 1);
    EXPECT_STREQ(own->GetEffectName().CStr(), "haste_fx");
    m_buff.RemoveBuff(m_entity->GetHandle());
    ASSERT_EQ(Emitters(), 1);
    EXPECT_EQ(m_entity->GetComponent<KyParticleEmitterComponent>(), own);
    EXPECT_TRUE(own->GetActiveEffects().empty());
}

TEST_F(BuffTemplateTest, AMissingPaletteIsLoggedAndChangesNothing)
{
    KyPaletteComponent::SetPaletteLibrary(nullptr);
    auto* palette = new KyPaletteComponent();
    palette->SetPaletteGroupName("team");
    m_entity->AddComponent(palette);
    m_buff.palette = "steel";
    m_buff.ApplyBuff(m_entity->GetHandle(), false);
    EXPECT_EQ(m_log.Count("Failed to apply Palette( team steel ) as it does not exist"), 1);
    EXPECT_EQ(palette->GetPaletteCount(), 0u);
    m_buff.RemoveBuff(m_entity->GetHandle());
    // Removal asks for the default palette even though the buff's own palette was never applied.
    EXPECT_EQ(m_defaultPalettes, 1);
}

TEST_F(BuffTemplateTest, WithoutNewComponentsTheAnswerIsTheRodsRestart)
{
    m_buff.lightningRod.asset = "bolt";
    m_buff.lightningRod.range = 4.0f;
    // The false answer speaks only of the rod: there is none to restart, yet the stat modifier
    // goes on all the same.
    EXPECT_FALSE(m_buff.ApplyBuffWithoutNewComponents(m_entity->GetHandle()));
    EXPECT_EQ(m_modifiers, 1);
    EXPECT_EQ(m_entity->GetComponent<KyLightningRodComponent>(), nullptr);
    m_buff.RemoveBuffWithoutNewComponents(m_entity->GetHandle());
    EXPECT_EQ(m_modifiers, 0);

    auto* rod = new KyLightningRodComponent();
    m_entity->AddComponent(rod);
    // Now the entity has a rod of its own, which the buff starts, so the answer is true.
    EXPECT_TRUE(m_buff.ApplyBuffWithoutNewComponents(m_entity->GetHandle()));
    EXPECT_EQ(rod->GetMode(), 3);
    EXPECT_EQ(rod->GetRodHandle(), m_entity->GetHandle());
    m_buff.RemoveBuffWithoutNewComponents(m_entity->GetHandle());
    EXPECT_FALSE(rod->IsOn());
    EXPECT_EQ(m_entity->GetComponent<KyLightningRodComponent>(), rod);  // kept: the entity's own

    // ApplyBuff adds a rod of its own and RemoveBuff takes it away again.
    m_entity->RemoveComponent(rod);
    // The entity's own rod has just been removed, so a rod found from here on can only be the
    // buff's.
    m_buff.ApplyBuff(m_entity->GetHandle(), true);
    ASSERT_NE(m_entity->GetComponent<KyLightningRodComponent>(), nullptr);
    EXPECT_TRUE(m_entity->GetComponent<KyLightningRodComponent>()->IsAddedByBuff());
    m_buff.RemoveBuff(m_entity->GetHandle());
    EXPECT_EQ(m_entity->GetComponent<KyLightningRodComponent>(), nullptr);
}
}  // namespace
