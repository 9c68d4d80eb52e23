/*
 * Drives two components that play particle effects: an emitter, with its attached effect and its
 * death effect, and a container of named visuals that run on a countdown. Both spawn through a
 * particle manager that the fixture fills with two empty templates. Tests hold on to effect
 * pointers and ask them whether they are alive, which shows that a replaced or expired effect has
 * really ended and not just left the component's list.
 */
#include "game/components/KyParticleEmitterComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>

#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "game/components/KyGameLayerManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// An entity with an emitter that spawns through a particle manager knowing
// "spark" and "smoke".
class ParticleEmitterTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_layers.Initialize();
        m_particles = std::make_unique<KyParticleManager>(&m_layers);
        for (const char* name : {"spark", "smoke"})
            ASSERT_TRUE(m_particles->AddEffectTemplate(name, new KyParticleEffectTemplate()));
    }
    void TearDown() override
    {
        // The manager goes before the base fixture is torn down and while m_layers, whose address
        // it was given, still exists.
        m_particles.reset();
        EntityFixture::TearDown();
    }
    // Initialization is left to the test, so that it can add further components to the entity
    // first. The document is local, so the emitter must keep nothing that points into it after
    // ReadXml.
    KyParticleEmitterComponent* MakeEmitter(const char* xml)
    {
        tinyxml2::XMLDocument doc;
        doc.Parse(xml);
        m_entity = new KyEntity();
        auto* emitter = new KyParticleEmitterComponent();
        emitter->ReadXml(doc.RootElement());
        emitter->SetParticleManager(m_particles.get());
        m_entity->AddComponent(emitter);
        return emitter;
    }

    // Declared before m_particles so that it is destroyed after it.
    KyGameLayerManager m_layers{nullptr};
    std::unique_ptr<KyParticleManager> m_particles;
    KyEntity* m_entity = nullptr;
};

TEST_F(ParticleEmitterTest, TheConfiguredEffectStartsAndRestartsWhenItsNameIsSetAgain)
{
    KyParticleEmitterComponent* emitter =
        MakeEmitter("<particleemitter><effect>spark</effect><position><y>3</y></position></particleemitter>");
    m_entity->InitializeComponents();
    ASSERT_EQ(emitter->GetActiveEffects().size(), 1u);
    KyParticleEffect* first = emitter->GetActiveEffects()[0];
    const uint32_t generation = first->GetGeneration();
    EXPECT_EQ(first->m_attachmentOffset.y, 3.0f);
    EXPECT_EQ(first->m_attachmentOffset.x, 0.0f);
    EXPECT_EQ(first->m_heldByEmitter, 1);  // an attached effect is held; one-shots are not
    EXPECT_EQ(first->m_scale, 1.0f);
    EXPECT_EQ(first->m_ownerEntity, uint32_t(m_entity->GetHandle().GetIndex()));

    EXPECT_TRUE(emitter->SetProperty(KyHash::Compute("effectname"), "spark"));
    ASSERT_EQ(emitter->GetActiveEffects().size(), 1u);
    KyParticleEffect* second = emitter->GetActiveEffects()[0];
    EXPECT_TRUE(second->IsAlive());
    // The manager may reuse the same object for the new effect, so its address alone proves
    // nothing. Either the object differs and the first one is dead, or it is the same object with
    // a new generation.
    EXPECT_TRUE(second != first ? !first->IsAlive() : second->GetGeneration() != generation);

    // An unknown name still ends the running effect: the property is accepted, the list becomes
    // empty and the failure is only logged.
    EXPECT_TRUE(emitter->SetProperty(KyHash::Compute("effectname"), "nosuch"));
    EXPECT_TRUE(emitter->GetActiveEffects().empty());
    EXPECT_EQ(m_log.Count("Unable to spawn particle effect nosuch"), 1);

    EXPECT_FALSE(second->IsAlive());
    EXPECT_EQ(second->m_heldByEmitter, 0);
}

TEST_F(ParticleEmitterTest, TheDeathEffectLeavesTheDeathDataInPlace)
{
    MakeEmitter("<particleemitter><deatheffect>smoke</deatheffect></particleemitter>");
    m_entity->InitializeComponents();
    KyEntityMessage death{KyHash("InformDeath")};
    int deathData = 42;
    // The result slot carries a pointer that belongs to others, and spawning the smoke must not
    // overwrite it. The live count below shows that the effect did start.
    death.SetResult<int*>(&deathData);
    m_entity->HandleMessage(death);
    EXPECT_EQ(death.GetResult<int*>(), &deathData);
    EXPECT_EQ(m_particles->GetLiveEffectCount(), 1);
}

TEST_F(ParticleEmitterTest, AVisualActivatedAgainRestartsItsCountdownAndIsAddedOnce)
{
    MakeEmitter("<particleemitter/>");
    tinyxml2::XMLDocument doc;
    // "glow" has a lifetime of 2, "puff" has none, and "broken" lacks its particle, which is
    // logged once without spoiling the other two.
    doc.Parse("<activevisualcontainer><particle><id>glow</id><particle>spark</particle><lifetime>2</lifetime>"
              "</particle><particle><id>puff</id><particle>smoke</particle></particle>"
              "<particle><id>broken</id></particle></activevisualcontainer>");
    auto* container = new KyActiveVisualContainerComponent();
    container->ReadXml(doc.RootElement());
    EXPECT_EQ(m_log.Count("Failed to find tag particle"), 1);
    m_entity->AddComponent(container);
    m_entity->InitializeComponents();
    // PostTick carries the time step as its argument and the paused state in its result.
    auto tick = [&](float dt, bool paused = false) {
        KyEntityMessage message{KyHash("PostTick")};
        message.SetArgument(dt);
        message.SetResult(paused);
        Mgr()->SendMsgToSubscribers(message);
    };
    const KyStringFixed<64> glow("glow");
    container->ActivateVisualEffect(glow);  // t = 0
    KyParticleEffect* effect = container->FindVisual("glow")->effect;
    ASSERT_NE(effect, nullptr);
    tick(1.5f);
    container->ActivateVisualEffect(glow);  // t = 1.5
    EXPECT_EQ(container->FindVisual("glow")->effect, effect);
    tick(1.0f, true);  // paused: no countdown
    // The second activation at 1.5 sets the countdown back to 2, so the end moves from 2 to 3.5.
    // The paused step does not count, 1.75 leaves 0.25, and the last step reaches zero. All these
    // steps are exact in binary, so no rounding blurs the end.
    tick(1.75f);       // t = 3.25
    EXPECT_NE(container->FindVisual("glow")->effect, nullptr);
    tick(0.25f);       // t = 3.5
    EXPECT_EQ(container->FindVisual("glow")->effect, nullptr);
    EXPECT_FALSE(effect->IsAlive());

    container->ActivateVisualEffect(KyStringFixed<64>("puff"));
    EXPECT_EQ(container->FindVisual("puff")->effect, nullptr);  // one-shot, not held
}
}  // namespace
