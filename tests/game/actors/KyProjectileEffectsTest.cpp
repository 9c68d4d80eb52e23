/*
 * Checks the effects that KyProjectileUtil spawns around a shot: particle effects (muzzle flare,
 * critical hit, score multiplier) and whole entities (impact graphic, deflector, reflector, beam).
 * The fixture builds a layer manager and a particle manager and hands both to KyProjectileUtil,
 * which keeps them in static state shared by the tests. Each test then calls a static function and
 * inspects the returned effect, or the entity behind the returned handle. Most also remove one
 * input, such as the name, the owner or a manager, and expect a null effect or an invalid handle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <tinyxml2.h>

#include "engine/entity/KyEntity.h"
#include "game/actors/KyBeamWeaponComponent.h"
#include "game/actors/KyProjectileDeflectorComponents.h"
#include "game/data/KyProjectileData.h"
#include "game/components/KyEphemeralComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyNetworkPositionComponent.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"

namespace
{
// The particle and layer managers the shot effects draw with, and the
// effect templates they name.
class ProjectileEffectsTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then both managers are filled, and KyProjectileUtil gets
        // them last, so it is not given one that is half set up.
        EntityFixture::SetUp();
        m_layers.CreateLayers(3);
        m_particles = new KyParticleManager(nullptr);
        for (const char* name : {"crithit", "multiplier", "flare"})
            m_particles->AddEffectTemplate(name, new KyParticleEffectTemplate());
        KyProjectileUtil::SetLayerManager(&m_layers);
        KyProjectileUtil::SetParticleManager(m_particles);
    }
    void TearDown() override
    {
        // KyProjectileUtil is detached before anything is destroyed, so a later test cannot
        // inherit a pointer to the deleted particle manager or to this fixture's layer manager.
        // Some tests have already set one of them to null, so this must also work when nothing is
        // set.
        KyProjectileUtil::SetParticleManager(nullptr);
        KyProjectileUtil::SetLayerManager(nullptr);
        EntityFixture::TearDown();
        delete m_particles;
    }

    // A character with health; it shows critical hits when asked to.
    KyEntity* Character(bool displayCritical, float health = 10.0f)
    {
        // The settings go in as XML, the way the component reads them. Character(true) yields a
        // maxhealth of 10.000000 and a displaycriticalhit of true.
        const std::string text = "<health><maxhealth>" + std::to_string(health) +
                                 "</maxhealth><displaycriticalhit>" + (displayCritical ? "true" : "false") +
                                 "</displaycriticalhit></health>";
        tinyxml2::XMLDocument document;
        document.Parse(text.c_str());
        auto* component = new KyHealthComponent();
        component->ReadXml(document.RootElement());
        auto* entity = new KyEntity();
        entity->AddComponent(component);
        // Runs last, once the health component has read its settings and belongs to the entity.
        // The caller gets a plain pointer that the tests do not delete.
        entity->InitializeComponents();
        return entity;
    }

    // The head of the pool's active list. The test that uses it kills all effects and spawns a
    // single one first, so the head can be no other effect.
    const KyParticleEffect* Newest() const { return m_particles->GetEffectPool().GetActiveHead(); }

    KyLayerManager m_layers;
    // Owned by the fixture: created in SetUp and deleted in TearDown.
    KyParticleManager* m_particles = nullptr;
};

TEST_F(ProjectileEffectsTest, AMuzzleFlareOfAShooterFacingLeftIsMirroredWithItsAngleNegated)
{
    KyEntity* shooter = new KyEntity();
    shooter->SetPosition(2.0f, 3.0f);
    struct Case
    {
        float scaleX, scaleY;
        uint8_t flipped;
        float rotation, scale;
    };
    // The sign of the shooter's x scale decides the flip, and the y scale sets the size. The third
    // case tells them apart: with scale (-0.5, 2) the flare is flipped, 30 degrees becomes -30,
    // and its scale is 2, not 0.5.
    for (const Case& c : {Case{1.0f, 1.0f, 0, 30.0f, 1.0f}, Case{-1.0f, 1.0f, 1, -30.0f, 1.0f},
                          Case{-0.5f, 2.0f, 1, -30.0f, 2.0f}})
    {
        m_particles->KillAllEffects();
        shooter->SetScale(c.scaleX, c.scaleY);
        const KyParticleEffect* effect =
            KyProjectileUtil::CreateMuzzleFlare(shooter->GetHandle(), "flare", "gunarm", 30.0f, nullptr);
        ASSERT_NE(effect, nullptr) << c.scaleX;
        EXPECT_EQ(effect->m_forceFlipHorizontal, c.flipped) << c.scaleX;
        EXPECT_FLOAT_EQ(effect->m_rotation, c.rotation) << c.scaleX;
        EXPECT_FLOAT_EQ(effect->m_scale, c.scale) << c.scaleX;
        EXPECT_STREQ(effect->m_nestedClipName.CStr(), "gunarm");
        EXPECT_EQ(effect->m_attachedEntity, uint32_t(shooter->GetHandle().GetIndex()));
        // Without a "muzzle" clip the flare starts at the shooter.
        EXPECT_FLOAT_EQ(effect->m_position.x, 2.0f);
        EXPECT_FLOAT_EQ(effect->m_position.y, 3.0f);
    }
    // No follow node, no template, no shooter: nothing.
    EXPECT_EQ(KyProjectileUtil::CreateMuzzleFlare(shooter->GetHandle(), "flare", "", 0.0f, nullptr), nullptr);
    // Each of these calls spoils one argument of a call that worked in the loop, so the null
    // result can be put down to that argument.
    EXPECT_EQ(KyProjectileUtil::CreateMuzzleFlare(shooter->GetHandle(), "", "gunarm", 0.0f, nullptr), nullptr);
    EXPECT_EQ(KyProjectileUtil::CreateMuzzleFlare(KyEntityHandle(), "flare", "gunarm", 0.0f, nullptr), nullptr);
}

TEST_F(ProjectileEffectsTest, ACriticalHitShowsOnlyOnALivingTargetThatDisplaysThem)
{
    KyEntity* shows = Character(true);
    KyEntity* hides = Character(false);
    shows->SetDepth(7);
    const Math::KyVector2 point(1.0f, 2.0f);
    struct Case
    {
        bool critical;
        KyEntity* target;
        bool shown;
    };
    // The first case meets every condition, and each of the others breaks one: the hit is not
    // critical, the target does not display them, or there is no target.
    for (const Case& c : {Case{true, shows, true}, Case{false, shows, false}, Case{true, hides, false},
                          Case{true, nullptr, false}})
    {
        // The live count below is absolute. Without this, the effect from the first case would
        // still be counted in the second, which expects 0.
        m_particles->KillAllEffects();
        const KyEntityHandle target = c.target != nullptr ? c.target->GetHandle() : KyEntityHandle();
        EXPECT_EQ(KyProjectileUtil::CheckDisplayCriticalHit(c.critical, target, point), c.shown);
        EXPECT_EQ(m_particles->GetLiveEffectCount(), c.shown ? 1 : 0);
    }
    // The last case of the loop shows nothing, so the effect has to be spawned again before it can
    // be inspected. Its depth of 7 comes from the target, while its position is the hit point.
    m_particles->KillAllEffects();
    KyProjectileUtil::CheckDisplayCriticalHit(true, shows->GetHandle(), point);
    const KyParticleEffect* effect = Newest();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->m_depth, 7);
    EXPECT_FLOAT_EQ(effect->m_position.x, 1.0f);

    // A dead target shows nothing.
    m_particles->KillAllEffects();
    // This target does display critical hits, so only its zero health can explain the false
    // result.
    KyEntity* dead = Character(true, 1.0f);
    dead->GetComponent<KyHealthComponent>()->SetHealth(0.0f);
    EXPECT_FALSE(KyProjectileUtil::CheckDisplayCriticalHit(true, dead->GetHandle(), point));
}

TEST_F(ProjectileEffectsTest, TheMultiplierShowsForAPositiveValueOnALivingCharacter)
{
    // Built with critical hits switched off, which must not stop the multiplier from showing.
    KyEntity* character = Character(false);
    character->SetPosition(4.0f, 5.0f);
    EXPECT_EQ(KyProjectileUtil::DisplayScoreMultiplierIncreaseOnCharacter(character->GetHandle(), 0), nullptr);
    EXPECT_EQ(KyProjectileUtil::DisplayScoreMultiplierIncreaseOnCharacter(character->GetHandle(), -2), nullptr);
    const KyParticleEffect* effect =
        KyProjectileUtil::DisplayScoreMultiplierIncreaseOnCharacter(character->GetHandle(), 3);
    ASSERT_NE(effect, nullptr);
    EXPECT_FLOAT_EQ(effect->m_position.x, 4.0f);
    EXPECT_FLOAT_EQ(effect->m_position.y, 5.0f);
    // The same character and value worked just above, so the missing manager alone accounts for
    // the null. It comes last because the fixture does not set the manager again within a test.
    KyProjectileUtil::SetParticleManager(nullptr);
    EXPECT_EQ(KyProjectileUtil::DisplayScoreMultiplierIncreaseOnCharacter(character->GetHandle(), 3), nullptr);
}

TEST_F(ProjectileEffectsTest, ImpactGraphicsTurnByTheirRotationModeAndPlayOnce)
{
    const Math::KyVector2 up(0.0f, -1.0f);
    struct Case
    {
        int32_t mode;
        bool flip;
        float rotation;
        float scaleX;
    };
    // Only mode 2 is expected to turn the graphic: the direction (0, -1) lies at atan2(-1, 0),
    // which is -90 degrees. That case also asks for the flip, which shows up as an x scale of -1.
    for (const Case& c : {Case{0, false, 0.0f, 1.0f}, Case{1, false, 0.0f, 1.0f}, Case{2, true, -90.0f, -1.0f},
                          Case{5, false, 0.0f, 1.0f}})
    {
        const KyEntityHandle handle =
            KyProjectileUtil::CreateImpactGraphic({1.0f, 1.0f}, up, c.flip, 4, "spark", 1, nullptr, c.mode, true);
        // Stops the test here on an invalid handle, since the entity behind it is dereferenced
        // below.
        ASSERT_TRUE(handle.IsValid()) << c.mode;
        const KyEntity* entity = handle.Get();
        EXPECT_NEAR(entity->GetRotation(), c.rotation, 1e-4f) << c.mode;
        EXPECT_FLOAT_EQ(entity->GetScale().x, c.scaleX) << c.mode;
        EXPECT_NE(entity->GetComponent<KyOneTimeComponent>(), nullptr);
        EXPECT_NE(entity->GetComponent<KyEphemeralComponent>(), nullptr);
        ASSERT_NE(entity->GetComponent<KyGraphicComponent>(), nullptr);
        EXPECT_STREQ(entity->GetComponent<KyGraphicComponent>()->GetGraphicName().CStr(), "spark");
    }
    // An effect graphic stays: no one-time part.
    const KyEntityHandle kept = KyProjectileUtil::CreateEffectGraphic({0.0f, 0.0f}, up, false, 0, "spark", 1, nullptr, 1);
    ASSERT_TRUE(kept.IsValid());
    EXPECT_EQ(kept.Get()->GetComponent<KyOneTimeComponent>(), nullptr);
    EXPECT_FALSE(KyProjectileUtil::CreateImpactGraphic({}, up, false, 0, "", 1, nullptr, 0, true).IsValid());
    // The name is valid again in the next call, so the failure there comes from the missing layer
    // manager and not from an empty name as above.
    KyProjectileUtil::SetLayerManager(nullptr);
    EXPECT_FALSE(KyProjectileUtil::CreateImpactGraphic({}, up, false, 0, "spark", 1, nullptr, 0, true).IsValid());
}

TEST_F(ProjectileEffectsTest, ShieldVolumesGuardAgainstTheOtherSide)
{
    KyEntity* owner = new KyEntity();
    owner->SetPosition(1.0f, 1.0f);
    const KyEntityHandle deflector = KyProjectileUtil::CreateDeflectorVolume(
        owner->GetHandle(), {2.0f, 0.5f}, {1.0f, 0.0f}, 0x40u, 0.75f, 1.5f, "sb_deflect");
    ASSERT_TRUE(deflector.IsValid());
    const KyProjectileDeflectorComponent* component =
        deflector.Get()->GetComponent<KyProjectileDeflectorComponent>();
    ASSERT_NE(component, nullptr);
    EXPECT_FLOAT_EQ(component->GetTimeLeft(), 0.75f);
    // The volume sits at the point passed in, x = 2, and is not offset by the owner's position,
    // which would give 3.
    EXPECT_FLOAT_EQ(deflector.Get()->GetPosition().x, 2.0f);
    EXPECT_NE(deflector.Get()->GetComponent<KyEphemeralComponent>(), nullptr);
    const KyComponentCollision* collision = deflector.Get()->GetComponent<KyComponentCollision>();
    ASSERT_NE(collision, nullptr);

    KyProjectileReflectParams params;
    params.radius = 2.0f;
    const KyEntityHandle reflector =
        KyProjectileUtil::CreateReflectorVolume(owner->GetHandle(), {0.0f, 0.0f}, 0u, params);
    ASSERT_TRUE(reflector.IsValid());
    EXPECT_NE(reflector.Get()->GetComponent<KyProjectileReflectorComponent>(), nullptr);
    KyProjectileUtil::SetLayerManager(nullptr);
    EXPECT_FALSE(KyProjectileUtil::CreateReflectorVolume(owner->GetHandle(), {}, 0u, params).IsValid());
}

TEST_F(ProjectileEffectsTest, ABeamIsBuiltFromItsShotAndFacesItsDirection)
{
    KyEntity* owner = new KyEntity();
    owner->SetScale(2.0f, 2.0f);
    // The shot holds a plain pointer to this local, so it has to outlive the calls that take the
    // shot.
    KyProjectileData data;
    data.rangeMin = KyFromToRange<float>{4.0f, 8.0f};
    // With equal minimum and maximum ranges, the expected length does not depend on which of the
    // two is used.
    data.rangeMax = data.rangeMin;
    KyBeamLaunchData shot;
    shot.owner = owner->GetHandle();
    shot.definition = &data;
    shot.origin = Math::KyVector2(1.0f, 0.0f);
    shot.direction = Math::KyVector2(-1.0f, 0.0f);
    shot.graphicWidth = 1.0f;
    const KyEntityHandle beam = KyProjectileUtil::CreateBeamProjectile(shot);
    ASSERT_TRUE(beam.IsValid());
    const KyBeamWeaponComponent* component = beam.Get()->GetComponent<KyBeamWeaponComponent>();
    ASSERT_NE(component, nullptr);
    // The owner drawn twice as large reaches twice as far (4 x 2 at charge 0), to the left.
    EXPECT_NEAR(component->GetLength(), 8.0f, 1e-4f);
    // The end is the origin plus direction times length: 1 + (-1 x 8) = -7.
    EXPECT_NEAR(component->GetEnd().x, -7.0f, 1e-4f);
    EXPECT_LT(beam.Get()->GetScale().x, 0.0f);
    EXPECT_NE(beam.Get()->GetComponent<KyEphemeralComponent>(), nullptr);

    // Everything else in the shot stays as it was, so the invalid handle is due to the missing
    // owner.
    shot.owner = KyEntityHandle();
    EXPECT_FALSE(KyProjectileUtil::CreateBeamProjectile(shot).IsValid());
}
}  // namespace
