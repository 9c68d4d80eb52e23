#include "game/actors/KyProjectileComponent.h"

#include "game/actors/KyCharacterComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/physics/KyCollisionHitRecord.h"
#include "game/online/KyGameServices.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "game/data/KyProjectileData.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyCombatTestSupport.h"
#include "engine/core/KyRandomStream.h"
#include "game/data/KyArmoryUtils.h"
#include "game/data/KyGrenadeData.h"
#include "game/components/KyGraphicComponent.h"
#include <tinyxml2.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/core/KyBounds2D.h"
#include "engine/entity/KyComponentFactory.h"
#include "tests/game/pickups/KyPickupTestSupport.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyBuffShareComponent.h"
#include "game/actors/KyExplodePushComponent.h"
#include "game/components/KyEphemeralComponent.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "game/actors/KySoundEmitterComponent.h"
#include "game/components/KyTriggerResponseComponent.h"

namespace
{
using KyEntityTest::RecordingComponent;

constexpr float kDt = 1.0f / 60.0f;

// A projectile entity (without a body: the tests hand it its contacts as
// the collision component would) and targets with health, deflectors and
// walls to touch.
class ProjectileTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_shooter = new KyEntity();
        Make(1, 0);
    }

    void Make(int32_t shotKind, int32_t pierce, float lossPerHit = 0.0f, float lifetime = 1.0f,
              bool rangeLimited = false)
    {
        m_entity = new KyEntity();
        m_projectile = new KyProjectileComponent();
        m_projectile->SetMotion({10.0f, 0.0f}, lifetime, rangeLimited, 0.5f);
        m_projectile->SetShooter(m_shooter->GetHandle());
        m_projectile->SetDamage(3.0f, 0.0f, lossPerHit);
        m_projectile->SetShot(shotKind, 77, false, false, 0);
        m_projectile->SetPierce(pierce, -1.0f);
        m_entity->AddComponent(m_projectile);
        m_velocity = new RecordingComponent("velocity", 0);
        m_velocity->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("RequestCachedPhysicsVelocity"))
            {
                if (Math::KyVector2* out = m.GetArgument<Math::KyVector2*>())
                    *out = m_speed;
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        m_entity->AddComponent(m_velocity);
        m_entity->InitializeComponents();
    }

    // A target with health 10 (or a wall without health) and an optional deflect answer.
    KyEntity* Target(int32_t deflect = 0)
    {
        auto* target = new KyEntity();
        auto* health = new KyHealthComponent();
        health->SetMaxHealth(10.0f, true);
        target->AddComponent(health);
        auto* answers = new RecordingComponent("target", 5);
        answers->m_onMessage = [this, deflect](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("QueryDeflectProjectile") && deflect != 0)
            {
                if (KyDeflectResponseData* response = m.GetResult<KyDeflectResponseData*>())
                    response->secondFlag = deflect == 3;
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() == KyHash::Compute("InformDeflectProjectile"))
                ++m_deflections;
            return int32_t(kMsgResultNotHandled);
        };
        target->AddComponent(answers);
        target->InitializeComponents();
        return target;
    }
    KyEntity* Wall()
    {
        auto* wall = new KyEntity();
        wall->AddComponent(new RecordingComponent("wall", 0));
        return wall;
    }

    void Touch(KyEntity* target, uint32_t categories = 256, float fraction = 0.5f)
    {
        KyCollisionHitRecord record;
        record.m_entity = target->GetHandle();
        record.m_point = Math::KyVector2(1.0f, 0.0f);
        record.m_direction = Math::KyVector2(1.0f, 0.0f);
        record.m_fraction = fraction;
        record.m_categoryBits = categories;
        m_projectile->BookContact(record);
    }
    // One physics step's contacts resolved.
    void Step() { m_projectile->ResolveContacts(); }
    float HealthOf(KyEntity* target) { return target->GetComponent<KyHealthComponent>()->GetHealth(); }

    KyEntity* m_shooter = nullptr;
    KyEntity* m_entity = nullptr;
    KyProjectileComponent* m_projectile = nullptr;
    RecordingComponent* m_velocity = nullptr;
    Math::KyVector2 m_speed{10.0f, 0.0f};
    int32_t m_deflections = 0;
};

// A shot in flight ticks in a world layer's first step, on any thread; one
// that may show an explosive's warning clip leaves its tick to the game
// thread, and its flight still goes on there.
TEST_F(ProjectileTest, AShotFliesOnAnyThreadUnlessItsTickMakesAClip)
{
    // The fixture's answering component ticks on the game thread alone.
    m_entity->RemoveComponent(m_velocity);
    m_velocity = nullptr;
    const float lifetime = m_projectile->GetLifetime();
    EXPECT_TRUE(KyEntityTest::TicksWhollyInTheFirstStep(*m_entity, kDt));
    EXPECT_FLOAT_EQ(m_projectile->GetLifetime(), lifetime - 2.0f * kDt);
    m_entity->AddComponent(new KyExplodePushComponent());
    EXPECT_FALSE(KyEntityTest::TicksWhollyInTheFirstStep(*m_entity, kDt));
    EXPECT_FLOAT_EQ(m_projectile->GetLifetime(), lifetime - 4.0f * kDt);
}

TEST_F(ProjectileTest, LifetimeZeroLivesOneSixtyFourthOfASecond)
{
    Make(1, 0, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(m_projectile->GetLifetime(), KyProjectileComponent::kMinLifetime);
    m_projectile->Tick(1.0f / 128.0f);
    EXPECT_FALSE(m_projectile->IsEnded());
    m_projectile->Tick(1.0f / 128.0f);
    EXPECT_TRUE(m_projectile->IsEnded());
}

TEST_F(ProjectileTest, RequestRemoveEndsSilentlyOnceAndTheEntityGoesAtPostTick)
{
    KyEntityMessage remove(KyHash::Compute("Projectile.RequestRemove"));
    EXPECT_EQ(m_projectile->HandleMessage(remove), kMsgResultHandled);
    EXPECT_EQ(m_projectile->HandleMessage(remove), kMsgResultNotHandled);
    const KyEntityHandle handle = m_entity->GetHandle();
    KyEntityMessage postTick(KyHash::Compute("PostTick"));
    postTick.SetArgument(kDt);
    postTick.SetResult(false);
    Mgr()->SendMsgToSubscribers(postTick);
    EndFrame();
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(ProjectileTest, SlowedToTheMinimumSpeedItNeverHitsAgain)
{
    KyProjectileData data;
    data.minspeedtoattackimpact = 2.0f;
    m_projectile->SetFromDefinition(data);
    KyEntity* target = Target();
    m_speed = Math::KyVector2(3.0f, 0.0f);
    m_projectile->PostTickStep(kDt);
    EXPECT_TRUE(m_projectile->IsAttackEnabled());
    m_speed = Math::KyVector2(0.0f, 2.0f);
    m_projectile->PostTickStep(kDt);
    EXPECT_FALSE(m_projectile->IsAttackEnabled());
    m_speed = Math::KyVector2(9.0f, 0.0f);
    m_projectile->PostTickStep(kDt);
    EXPECT_FALSE(m_projectile->IsAttackEnabled());
    Touch(target);
    Step();
    EXPECT_FLOAT_EQ(HealthOf(target), 10.0f);
}

TEST_F(ProjectileTest, ADefinitionWithoutStatusesLeavesNoneOfAnEarlierOnes)
{
    KyProjectileData burning;
    burning.applystatus.resize(2);
    burning.applystatus[0].type = "burn";
    burning.applystatus[1].type = "slow";
    m_projectile->SetFromDefinition(burning);
    ASSERT_EQ(m_projectile->GetStatusList().size(), 2u);
    EXPECT_STREQ(m_projectile->GetStatusList()[1].type.CStr(), "slow");
    m_projectile->SetFromDefinition(KyProjectileData());
    EXPECT_TRUE(m_projectile->GetStatusList().empty());
}

TEST_F(ProjectileTest, PierceCountsTheContactsItPassesThrough)
{
    for (int32_t pierce : {0, 2})
    {
        Make(1, pierce);
        std::vector<KyEntity*> targets;
        for (int32_t i = 0; i <= pierce; ++i)
        {
            EXPECT_FALSE(m_projectile->IsEnded()) << pierce << " before contact " << i;
            targets.push_back(Target());
            Touch(targets.back());
            Step();
        }
        EXPECT_TRUE(m_projectile->IsEnded()) << pierce;
        for (KyEntity* target : targets)
            EXPECT_FLOAT_EQ(HealthOf(target), 7.0f);
    }
}

TEST_F(ProjectileTest, ContactsInOneStepAreHitInOrderUpToTheBudget)
{
    Make(1, 1);
    KyEntity* far = Target();
    KyEntity* near = Target();
    KyEntity* farthest = Target();
    Touch(far, 256, 0.6f);
    Touch(farthest, 256, 0.9f);
    Touch(near, 256, 0.2f);
    Step();
    EXPECT_TRUE(m_projectile->IsEnded());
    EXPECT_FLOAT_EQ(HealthOf(near), 7.0f);
    EXPECT_FLOAT_EQ(HealthOf(far), 7.0f);
    EXPECT_FLOAT_EQ(HealthOf(farthest), 10.0f);
}

TEST_F(ProjectileTest, LevelGeometryAlwaysEnds)
{
    for (uint32_t geometry : {1u, 2u, 4u})
    {
        Make(1, 10);
        Touch(Wall(), geometry);
        Step();
        EXPECT_TRUE(m_projectile->IsEnded()) << geometry;
    }
}

TEST_F(ProjectileTest, LossPerHitOfOneEndsAtTheFirstHit)
{
    Make(1, 5, 1.0f);
    KyEntity* target = Target();
    Touch(target);
    Step();
    EXPECT_TRUE(m_projectile->IsEnded());
    EXPECT_FLOAT_EQ(m_projectile->GetDamage(), 0.0f);
    EXPECT_FLOAT_EQ(HealthOf(target), 7.0f);

    Make(1, 5, 0.5f);
    Touch(Target());
    Step();
    EXPECT_FALSE(m_projectile->IsEnded());
    EXPECT_FLOAT_EQ(m_projectile->GetDamage(), 1.5f);
}

TEST_F(ProjectileTest, AGrenadeIsNeverReflected)
{
    // A reflected gun shot changes sides: the reflector becomes its shooter.
    Make(1, 0);
    KyEntity* reflector = Target(3);
    Touch(reflector);
    Step();
    m_projectile->Tick(kDt);
    EXPECT_EQ(m_projectile->GetShooter(), reflector->GetHandle());
    EXPECT_FALSE(m_projectile->IsEnded());

    Make(3, 0);
    KyEntity* other = Target(3);
    Touch(other);
    Step();
    m_projectile->Tick(kDt);
    EXPECT_EQ(m_projectile->GetShooter(), m_shooter->GetHandle());
    EXPECT_EQ(m_deflections, 2);
    EXPECT_FLOAT_EQ(HealthOf(other), 10.0f);
}

TEST_F(ProjectileTest, DeflectionRefreshesTheLifetimeThreeTimes)
{
    // Range-limited, lifetime 0.8: the first deflect lifetime is 0.4.
    Make(1, 0, 0.0f, 0.8f, true);
    std::vector<float> lifetimes;
    for (int i = 0; i < 4; ++i)
    {
        while (m_projectile->GetLifetime() > 0.02f)
            m_projectile->Tick(0.01f);
        Touch(Target(1));
        Step();
        lifetimes.push_back(m_projectile->GetLifetime());
    }
    EXPECT_NEAR(lifetimes[0], 0.4f, 1e-5f);
    EXPECT_NEAR(lifetimes[1], 0.2f, 1e-5f);
    EXPECT_NEAR(lifetimes[2], 0.1f, 1e-5f);
    EXPECT_LT(lifetimes[3], 0.03f);
    EXPECT_EQ(m_deflections, 4);
}

TEST_F(ProjectileTest, ProjectilesDeflectOtherProjectilesBelowTheNegationLimit)
{
    for (auto [negation, deflected] : {std::pair{255.0f, true}, {256.0f, false}})
    {
        KyDeflectData data;
        data.values[1] = std::bit_cast<uint32_t>(negation);
        KyEntityMessage query(KyHash::Compute("QueryDeflectProjectile"));
        query.SetArgument(static_cast<const KyDeflectData*>(&data));
        EXPECT_EQ(m_projectile->HandleMessage(query) == kMsgResultHandled, deflected) << negation;
    }
}

// CreateProjectile over the armory library: the gun's projectile definition
// shapes the projectile; unknown weapons and kinds make nothing.
class CreateProjectileTest : public KyEntityTest::EntityFixture
{
protected:
    KyCombatTest::Weapons m_weapons{KyCombatTest::Weapons::Pistol()};
};

TEST_F(CreateProjectileTest, BuildsFromTheWeaponAndRefusesTheRest)
{
    KyProjectileUtil::tShotInfo shot;
    shot.weaponId = KyHash::Compute("pistol");
    shot.shotKind = 1;
    shot.lifetime = 0.0f;
    shot.pierceCount = 2;
    shot.position = Math::KyVector2(3.0f, 4.0f);
    const KyEntityHandle handle = KyProjectileUtil::CreateProjectile(shot, true);
    ASSERT_TRUE(handle.IsValid());
    const KyProjectileComponent* projectile = handle.Get()->GetComponent<KyProjectileComponent>();
    ASSERT_NE(projectile, nullptr);
    EXPECT_FLOAT_EQ(projectile->GetLifetime(), KyProjectileComponent::kMinLifetime);
    EXPECT_EQ(projectile->GetPierce().GetMaxPierce(), 2);
    EXPECT_FLOAT_EQ(handle.Get()->GetPosition().x, 3.0f);

    KyProjectileUtil::tShotInfo unknown = shot;
    unknown.weaponId = KyHash::Compute("nothing");
    EXPECT_FALSE(KyProjectileUtil::CreateProjectile(unknown, true).IsValid());
    KyProjectileUtil::tShotInfo otherKind = shot;
    otherKind.shotKind = 4;
    EXPECT_FALSE(KyProjectileUtil::CreateProjectile(otherKind, true).IsValid());

    // A cap counts the live projectiles.
    KyProjectileUtil::SetProjectileCap(KyProjectileUtil::GetLiveProjectileCount());
    EXPECT_FALSE(KyProjectileUtil::CreateProjectile(shot, true).IsValid());
    EXPECT_TRUE(KyProjectileUtil::CreateProjectile(shot, false).IsValid());
    KyProjectileUtil::SetProjectileCap(-1);
}

// A gun fires volley after volley, each ending before the next: once the
// first volleys have ended, the frame that fires allocates nothing, bodies
// and subscriptions included: plain shots, shots with statuses and shots
// with the components only shots have.
TEST_F(CreateProjectileTest, AVolleyAfterEarlierOnesEndedAllocatesNothing)
{
    if (!PlatformAllocationProbe::IsAvailable())
    {
        GTEST_SKIP() << "allocations are watched only in sanitizer builds";
    }
    KyCombatTest::ShotWorld world;
    KyGunData burning = KyCombatTest::Weapons::Pistol();
    burning.id = "burner";
    burning.basicProjectile.applystatus.resize(2);
    burning.basicProjectile.applystatus[0].type = "burn";
    burning.basicProjectile.applystatus[1].type = "slow";
    KyGameDesignData::PeekInstance()->GetArmoryLibrary()->AddGunData(burning);
    // A shot that pushes, detonates and leaves followers: the components only shots have.
    KyGunData bomb = KyCombatTest::Weapons::Pistol();
    bomb.id = "bomb";
    bomb.basicProjectile.explodepush.range = 2.0f;
    bomb.basicProjectile.detonate.enabled = true;
    bomb.basicProjectile.follow.count = 2;
    bomb.basicProjectile.follow.time = 0.1f;
    KyGameDesignData::PeekInstance()->GetArmoryLibrary()->AddGunData(bomb);
    // A shot with a body that bounces, a shape that deflects, a trigger, a
    // trail of particles and a buff it shares.
    KyGunData bouncer = KyCombatTest::Weapons::Pistol();
    bouncer.id = "bouncer";
    for (KyShapeData* shape : {&bouncer.basicProjectile.physicalshape, &bouncer.basicProjectile.deflectshape,
                               &bouncer.basicProjectile.triggershape})
    {
        shape->type = kPhysicsShapeCircle;
        shape->extentx = 0.1f;
    }
    bouncer.basicProjectile.triggerdata.message = "Touched";
    bouncer.basicProjectile.trailparticle = "sparks";
    bouncer.basicProjectile.sharebuff = "bounce";
    KyGameDesignData::PeekInstance()->GetArmoryLibrary()->AddGunData(bouncer);
    m_log.m_lines.clear();  // the armory's notes of its guns
    struct Case
    {
        const char* gun;
        float statusPowerPercent;
    };
    for (const Case& c : {Case{"pistol", 0.0f}, Case{"burner", 25.0f}, Case{"bomb", 0.0f}, Case{"bouncer", 0.0f}})
    {
        SCOPED_TRACE(c.gun);
        KyProjectileUtil::tShotInfo shot;
        shot.weaponId = KyHash::Compute(c.gun);
        shot.shotKind = 1;
        shot.lifetime = 1.0f;
        shot.velocity = Math::KyVector2(10.0f, 0.0f);
        shot.statusPowerPercent = c.statusPowerPercent;
        const std::vector<size_t> allocations = world.VolleyAllocations(4, 32, [&shot](int i) {
            shot.position = Math::KyVector2(float(i), 0.0f);
            return KyProjectileUtil::CreateProjectile(shot, true);
        });
        EXPECT_EQ(allocations[2], 0u);
        EXPECT_EQ(allocations[3], 0u);
    }
    for (const auto& line : m_log.m_lines)
        ADD_FAILURE() << line.function << ": " << line.text;
}

TEST_F(CreateProjectileTest, AGrenadeDroppedAtTheLaunchPointLiesStillThere)
{
    KyGrenadeData frag;
    frag.id = "frag";
    frag.launchoffsetx = 0.25f;
    frag.launchoffsety = 0.5f;
    frag.projectile.life = 1.0f;
    m_weapons.design.GetArmoryLibrary()->AddGrenadeData(frag);
    KyEntity* thrower = new KyEntity();
    thrower->SetPosition(2.0f, 3.0f);
    const KyEntityHandle dropped = KyProjectileUtil::DropGrenadeAtLaunchPoint(
        KyHash::Compute("frag"), thrower->GetHandle(), KyEntityHandle(), thrower->GetHandle(), true);
    ASSERT_TRUE(dropped.IsValid());
    EXPECT_FLOAT_EQ(dropped.Get()->GetPosition().x, 2.25f);
    EXPECT_FLOAT_EQ(dropped.Get()->GetPosition().y, 3.5f);
    const KyProjectileComponent* projectile = dropped.Get()->GetComponent<KyProjectileComponent>();
    ASSERT_NE(projectile, nullptr);
    EXPECT_EQ(projectile->GetShotKind(), 3);
    EXPECT_EQ(projectile->GetShooter(), thrower->GetHandle()) << "without an owner the reporter owns it";

    EXPECT_FALSE(KyProjectileUtil::DropGrenadeAtLaunchPoint(KyHash::Compute("nothing"), thrower->GetHandle(),
                                                            KyEntityHandle(), KyEntityHandle(), true)
                     .IsValid());
    EXPECT_FALSE(KyProjectileUtil::DropGrenadeAtLaunchPoint(KyHash::Compute("frag"), KyEntityHandle(),
                                                            KyEntityHandle(), KyEntityHandle(), true)
                     .IsValid());
    // Another machine's reporter drops nothing here.
    KyEntity* remote = new KyEntity();
    remote->SetAuthorityState(kEntityAuthorityRemote);
    EXPECT_FALSE(KyProjectileUtil::DropGrenadeAtLaunchPoint(KyHash::Compute("frag"), thrower->GetHandle(),
                                                            KyEntityHandle(), remote->GetHandle(), true)
                     .IsValid());
}

TEST_F(CreateProjectileTest, AMeleeHitTakesItsWeaponsDamageAndStatuses)
{
    m_weapons.AddMelee("punch", 2.0f, 2);
    float damage = 0.0f;
    std::vector<KyApplyStatusEffect> statuses;
    ASSERT_TRUE(KyProjectileUtil::RollMeleeHitValues(KyHash::Compute("punch"), KyEntityHandle(), damage, statuses));
    EXPECT_FLOAT_EQ(damage, 2.0f);
    EXPECT_EQ(statuses.size(), 2u);
    damage = -1.0f;
    EXPECT_FALSE(KyProjectileUtil::RollMeleeHitValues(KyHash::Compute("kick"), KyEntityHandle(), damage, statuses));
    EXPECT_FLOAT_EQ(damage, -1.0f);
}

// A status bonus raises the power of the shot's own statuses and of its
// alternative hit's; the definition in the library keeps its values for the
// next shot.
TEST_F(CreateProjectileTest, AStatusBonusRaisesTheShotsStatusesAndLeavesTheDefinition)
{
    KyGunData gun;
    gun.id = "stinger";
    KyApplyStatusEffect burn;
    burn.type = "burn";
    burn.value = 2.0f;
    KyApplyStatusEffect freeze;
    freeze.type = "freeze";
    freeze.value = 4.0f;
    gun.basicProjectile.applystatus = {burn, burn};
    gun.basicProjectile.altApplystatus = {freeze};
    gun.basicProjectile.altHitCategory = 64;
    m_weapons.design.GetArmoryLibrary()->AddGunData(gun);

    struct Case
    {
        float percent;
        float status;
        float altStatus;
    };
    const Case cases[] = {{0.0f, 2.0f, 4.0f}, {50.0f, 3.0f, 6.0f}, {-25.0f, 1.5f, 3.0f}, {0.0f, 2.0f, 4.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.percent);
        KyProjectileUtil::tShotInfo shot;
        shot.weaponId = KyHash::Compute("stinger");
        shot.shotKind = 1;
        shot.statusPowerPercent = c.percent;
        const KyEntityHandle handle = KyProjectileUtil::CreateProjectile(shot, false);
        ASSERT_TRUE(handle.IsValid());
        const KyProjectileComponent* projectile = handle.Get()->GetComponent<KyProjectileComponent>();
        ASSERT_NE(projectile, nullptr);
        ASSERT_EQ(projectile->GetStatusList().size(), 2u);
        EXPECT_STREQ(projectile->GetStatusList()[1].type.CStr(), "burn");
        EXPECT_FLOAT_EQ(projectile->GetStatusList()[0].value, c.status);
        EXPECT_FLOAT_EQ(projectile->GetStatusList()[1].value, c.status);
        ASSERT_EQ(projectile->GetAltStatusList().size(), 1u);
        EXPECT_FLOAT_EQ(projectile->GetAltStatusList()[0].value, c.altStatus);
    }
    const KyProjectileData* definition = KyProjectileUtil::FindWeaponProjectileData(KyHash("stinger"), 1, false);
    ASSERT_NE(definition, nullptr);
    EXPECT_FLOAT_EQ(definition->applystatus[0].value, 2.0f);
    EXPECT_FLOAT_EQ(definition->altApplystatus[0].value, 4.0f);
}

TEST_F(ProjectileTest, FacingScaleAndRicochetPickOfTheShooter)
{
    const Math::KyVector2 none = KyProjectileUtil::GetShooterFacingScale(KyEntityHandle(), {-1.0f, 0.0f}, {});
    EXPECT_FLOAT_EQ(none.x, 1.0f);
    m_shooter->SetScale(-2.0f, 3.0f);
    const Math::KyVector2 left = KyProjectileUtil::GetShooterFacingScale(m_shooter->GetHandle(), {-1.0f, 0.0f}, {});
    EXPECT_FLOAT_EQ(left.x, -2.0f);
    EXPECT_FLOAT_EQ(left.y, 3.0f);
    // A still shot faces where it is aimed.
    const Math::KyVector2 aimed =
        KyProjectileUtil::GetShooterFacingScale(m_shooter->GetHandle(), {}, {1.0f, 0.0f});
    EXPECT_FLOAT_EQ(aimed.x, 2.0f);
    EXPECT_EQ(KyProjectileUtil::RollRicochetAnglePick(m_shooter->GetHandle(), 0.0f), 0);
    std::vector<KyEntityHandle> chain{m_entity->GetHandle()};
    EXPECT_FALSE(KyProjectileUtil::CollectRideChain(m_shooter->GetHandle(), chain));
    EXPECT_TRUE(chain.empty());
}

// A shot's shooter is spared with all it rides and all that rides it: the
// riders above it first, nearest first, then the mounts below it; a shooter
// that rides nothing and carries nobody leaves the list empty.
TEST_F(ProjectileTest, TheRideChainListsRidersAboveThenMountsBelow)
{
    const auto character = [] {
        auto* entity = new KyEntity();
        entity->AddComponent(new KyCharacterComponent());
        entity->InitializeComponents();
        return entity;
    };
    KyEntity* truck = character();
    KyEntity* walker = character();
    KyEntity* gunner = character();
    KyEntity* lookout = character();
    std::vector<KyEntityHandle> chain;
    EXPECT_FALSE(KyProjectileUtil::CollectRideChain(walker->GetHandle(), chain));
    ASSERT_TRUE(KyCharacterUtils::Mount(walker->GetHandle(), truck->GetHandle()));
    ASSERT_TRUE(KyCharacterUtils::Mount(gunner->GetHandle(), walker->GetHandle()));
    ASSERT_TRUE(KyCharacterUtils::Mount(lookout->GetHandle(), gunner->GetHandle()));

    const struct
    {
        const char* name;
        KyEntity* shooter;
        std::vector<KyEntity*> spared;
    } cases[] = {
        {"the bottom", truck, {walker, gunner, lookout}},
        {"in the middle", walker, {gunner, lookout, truck}},
        {"one below the top", gunner, {lookout, walker, truck}},
        {"the top", lookout, {gunner, walker, truck}},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(KyProjectileUtil::CollectRideChain(c.shooter->GetHandle(), chain)) << c.name;
        std::vector<KyEntityHandle> expected;
        for (KyEntity* entity : c.spared)
            expected.push_back(entity->GetHandle());
        EXPECT_EQ(chain, expected) << c.name;
    }
    KyEntityHandle rider, mount;
    KyCharacterUtils::GetRideLinks(walker->GetHandle(), rider, mount);
    EXPECT_EQ(rider, gunner->GetHandle());
    EXPECT_EQ(mount, truck->GetHandle());
    KyCharacterUtils::GetRideLinks(m_shooter->GetHandle(), rider, mount);
    EXPECT_TRUE(rider.IsNull() && mount.IsNull()) << "no character component";
    for (KyEntity* entity : {lookout, gunner, walker, truck})
        entity->Destroy();
}

// The ride a shot spares is its shooter's ride as it is at each tick: a
// shooter that climbs on after firing has its mount spared from the next tick
// on, one that has a rider spares the rider, and once it gets off the mount is
// hit again (the short pierce cooldown lets each step hit the same one).
TEST_F(ProjectileTest, AShotSparesItsShootersRideAsItIsAtEachTick)
{
    const auto character = [](bool withHealth) {
        auto* entity = new KyEntity();
        entity->AddComponent(new KyCharacterComponent());
        if (withHealth)
        {
            auto* health = new KyHealthComponent();
            health->SetMaxHealth(100.0f, true);
            entity->AddComponent(health);
        }
        entity->InitializeComponents();
        return entity;
    };
    KyEntity* gunner = character(false);
    KyEntity* truck = character(true);
    KyEntity* lookout = character(true);
    m_projectile->SetShooter(gunner->GetHandle());
    m_projectile->SetPierce(63, 0.001f);
    enum eRide
    {
        kOnFoot,
        kOnTheTruck,
        kCarryingTheLookout,
    };
    const struct
    {
        const char* name;
        eRide ride;
        bool truckSpared;
        bool lookoutSpared;
    } steps[] = {
        {"fired on foot", kOnFoot, false, false},
        {"climbed on the truck", kOnTheTruck, true, false},
        {"still on it", kOnTheTruck, true, false},
        {"got off", kOnFoot, false, false},
        {"the lookout climbed on", kCarryingTheLookout, false, true},
        {"the lookout got off", kOnFoot, false, false},
    };
    eRide ride = kOnFoot;
    for (const auto& step : steps)
    {
        if (step.ride != ride)
        {
            if (ride == kOnTheTruck)
                KyCharacterUtils::Dismount(gunner->GetHandle(), truck->GetHandle());
            if (ride == kCarryingTheLookout)
                KyCharacterUtils::Dismount(lookout->GetHandle(), gunner->GetHandle());
            if (step.ride == kOnTheTruck)
                ASSERT_TRUE(KyCharacterUtils::Mount(gunner->GetHandle(), truck->GetHandle())) << step.name;
            if (step.ride == kCarryingTheLookout)
                ASSERT_TRUE(KyCharacterUtils::Mount(lookout->GetHandle(), gunner->GetHandle())) << step.name;
            ride = step.ride;
        }
        m_projectile->PostTickStep(kDt);
        const float truckBefore = HealthOf(truck);
        const float lookoutBefore = HealthOf(lookout);
        Touch(truck, 256, 0.3f);
        Touch(lookout, 256, 0.4f);
        Step();
        EXPECT_EQ(HealthOf(truck) == truckBefore, step.truckSpared) << step.name;
        EXPECT_EQ(HealthOf(lookout) == lookoutBefore, step.lookoutSpared) << step.name;
    }
    EXPECT_FALSE(m_projectile->IsEnded());
    for (KyEntity* entity : {lookout, truck, gunner})
        entity->Destroy();
}

TEST_F(CreateProjectileTest, AThrownGrenadeGoesUpAndNeverReplenishesLife)
{
    KyGrenadeData frag;
    frag.id = "frag";
    frag.projectile.replenishlife = 50.0f;
    frag.projectile.lifesteal = 5.0f;
    m_weapons.design.GetArmoryLibrary()->AddGrenadeData(frag);
    KyRandomStream stream(7);
    KyProjectileUtil::tShotInfo shot;
    ASSERT_TRUE(KyProjectileUtil::BuildGrenadeThrow(KyHash::Compute("frag"), 64, KyEntityHandle(), KyEntityHandle(),
                                                    &stream, {1.0f, 2.0f}, 0.0f, false, shot));
    EXPECT_EQ(shot.shotKind, 3);
    EXPECT_FLOAT_EQ(shot.replenishLife, 0.0f);
    EXPECT_FLOAT_EQ(shot.lifeSteal, 5.0f);
    EXPECT_FLOAT_EQ(shot.pierceLoss, 0.6f);
    EXPECT_FLOAT_EQ(shot.lifetime, 4.0f);
    // Up (y grows downward) and at one of nine angles in steps of pi/16.
    EXPECT_LT(shot.direction.y, -0.7f);
    const float steps = (std::atan2(shot.direction.y, shot.direction.x) / 3.14159265f + 0.75f) / 0.0625f;
    EXPECT_NEAR(steps, std::round(steps), 1e-3f);
    EXPECT_FALSE(KyProjectileUtil::BuildGrenadeThrow(KyHash::Compute("dud"), 64, KyEntityHandle(), KyEntityHandle(),
                                                     &stream, {}, 0.0f, false, shot));
    EXPECT_TRUE(KyProjectileUtil::ThrowGrenade(KyHash::Compute("frag"), 64, KyEntityHandle(), KyEntityHandle(),
                                               &stream, {}, 0.0f, false, true)
                    .IsValid());
}

TEST(ProjectileUtilTest, CategoriesPierceLossAndLifetimeFallback)
{
    EXPECT_EQ(KyProjectileUtil::GetCollisionCategory(0), 32);
    EXPECT_EQ(KyProjectileUtil::GetCollisionCategory(64 | 512), 288);
    EXPECT_EQ(KyProjectileUtil::GetCollisionCategory(64), 256);
    EXPECT_EQ(KyProjectileUtil::GetCollisionCategoryBits(0), 0);
    EXPECT_EQ(KyProjectileUtil::GetCollisionCategoryBits(64 | 512), 288);

    KyProjectileData data;
    KyProjectileUtil::tShotInfo shot;
    data.pierce = 0;
    data.lossperhit = 0.25f;
    KyProjectileUtil::SetPierce(data, shot);
    EXPECT_FLOAT_EQ(shot.pierceLoss, 0.6f);
    data.pierce = 2;
    KyProjectileUtil::SetPierce(data, shot);
    EXPECT_FLOAT_EQ(shot.pierceLoss, 0.25f);

    data.life = 0.0f;
    EXPECT_FLOAT_EQ(KyProjectileUtil::GetShotLifetime(data, {5.0f, 0.0f}, 0.0f), 4.0f);
    data.life = 1.5f;
    EXPECT_FLOAT_EQ(KyProjectileUtil::GetShotLifetime(data, {5.0f, 0.0f}, 0.0f), 1.5f);
    data.life = 0.0f;
    data.rangeMin = {6.0f, 6.0f};
    data.speedMin.start = {8.0f, 8.0f};
    data.speedMin.end = {8.0f, 8.0f};
    // Constant speed: u = 0.75 x 8 + 0.25 x 8 = 8, so 6 units take 0.75 s.
    EXPECT_FLOAT_EQ(KyProjectileUtil::GetShotLifetime(data, {8.0f, 0.0f}, 0.0f), 0.75f);

    // Range bonuses scale set ranges only.
    data.rangeMax = {-1.0f, -1.0f};
    KyProjectileUtil::ScaleRange(50.0f, data);
    EXPECT_FLOAT_EQ(data.rangeMin.m_from, 9.0f);
    EXPECT_FLOAT_EQ(data.rangeMax.m_from, -1.0f);

    // A pick past the asset-frame list names nothing.
    KyStringFixed<64> label("stale");
    KyShotRandom::GetNameAt(label, {KyStringFixed<64>("frame1")}, 3);
    EXPECT_TRUE(label.IsEmpty());

    EXPECT_FLOAT_EQ(KyProjectileUtil::GetDirectionAngle({0.0f, 0.0f}), 1.5707964f);
    EXPECT_FLOAT_EQ(KyProjectileUtil::GetDirectionAngle({0.0f, -1.0f}), -1.5707964f);
}
// Screen layers that remember what was added to them.
class RecordingLayers : public KyLayerManager
{
public:
    bool AddToLayer(int32_t index, KyDisplayNodeObject* node, int32_t depth) override
    {
        if (auto* entity = dynamic_cast<KyEntity*>(node))
            if (const KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>())
                m_graphics.push_back({graphic->GetGraphicName().CStr(), entity->GetRotation(), depth});
        return KyLayerManager::AddToLayer(index, node, depth);
    }
    struct Added
    {
        std::string asset;
        float rotation;
        int32_t depth;
    };
    std::vector<Added> m_graphics;
};

TEST_F(ProjectileTest, AnImpactShowsTheFloorOrWallGraphicWithItsParticle)
{
    RecordingLayers layers;
    layers.CreateLayers(3);
    KyParticleManager particles(nullptr);
    particles.AddEffectTemplate("puff", new KyParticleEffectTemplate());
    KyProjectileUtil::SetLayerManager(&layers);
    KyProjectileUtil::SetParticleManager(&particles);
    struct Case
    {
        Math::KyVector2 normal;
        const char* floorAsset;
        const char* shown;
        float rotation;
    };
    // A floor faces up (negative y); rotation mode 1 turns the graphic to the normal.
    for (const Case& c : {Case{{0.6f, -0.8f}, "dust", "dust", 36.8699f}, Case{{-1.0f, 0.0f}, "dust", "spark", 0.0f},
                          Case{{0.0f, -1.0f}, "", "spark", 0.0f}})
    {
        layers.m_graphics.clear();
        particles.KillAllEffects();
        Make(1, 10);
        m_entity->SetDepth(5);
        KyProjectileComponent::tImpactVisuals visuals;
        visuals.asset = "spark";
        visuals.floorAsset = c.floorAsset;
        visuals.particle = "puff";
        visuals.zOffset = 3;
        m_projectile->SetImpactVisuals(visuals);
        KyCollisionHitRecord record;
        record.m_entity = Wall()->GetHandle();
        record.m_point = record.m_position = Math::KyVector2(1.0f, 0.0f);
        record.m_normal = c.normal;
        record.m_direction = Math::KyVector2(1.0f, 0.0f);
        record.m_categoryBits = 1;
        m_projectile->BookContact(record);
        Step();
        ASSERT_EQ(layers.m_graphics.size(), 1u) << c.shown;
        EXPECT_EQ(layers.m_graphics[0].asset, c.shown);
        EXPECT_NEAR(layers.m_graphics[0].rotation, c.rotation, 1e-4f) << c.shown;
        EXPECT_EQ(layers.m_graphics[0].depth, 8);
        EXPECT_EQ(particles.GetLiveEffectCount(), 1) << c.shown;
    }
    KyProjectileUtil::SetParticleManager(nullptr);
    KyProjectileUtil::SetLayerManager(nullptr);
}

TEST_F(ProjectileTest, ACriticalShotShowsItsHitOnATargetThatDisplaysThem)
{
    KyParticleManager particles(nullptr);
    particles.AddEffectTemplate("crithit", new KyParticleEffectTemplate());
    KyProjectileUtil::SetParticleManager(&particles);
    for (bool critical : {false, true})
    {
        particles.KillAllEffects();
        Make(1, 10);
        m_projectile->SetShot(1, 77, critical, false, 0);
        tinyxml2::XMLDocument document;
        document.Parse("<health><maxhealth>10</maxhealth><displaycriticalhit>true</displaycriticalhit></health>");
        auto* health = new KyHealthComponent();
        health->ReadXml(document.RootElement());
        auto* target = new KyEntity();
        target->AddComponent(health);
        target->InitializeComponents();
        Touch(target);
        Step();
        EXPECT_EQ(particles.GetLiveEffectCount(), critical ? 1 : 0) << critical;
        EXPECT_LT(HealthOf(target), 10.0f);
    }
    KyProjectileUtil::SetParticleManager(nullptr);
}

// Decal requests ("CreateDecal") as the decal utility receives them.
class DecalRecorder
{
public:
    explicit DecalRecorder(KyEntityMgr* manager)
    {
        m_entity = new KyEntity();
        auto* recorder = new RecordingComponent("decals", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            if (const KyDecalMessageDefs::MessageData* data = KyDecalMessageDefs::GetMessageData(m))
                m_decals.push_back({data->decalName != nullptr ? data->decalName : "", data->area, data->flag});
            return int32_t(kMsgResultHandled);
        };
        m_entity->AddComponent(recorder);
        m_entity->InitializeComponents();
        manager->SubscribeToMsg(m_entity->GetHandle(), KyHash::Compute("CreateDecal"));
    }
    struct Decal
    {
        std::string name;
        KyBounds2D area;
        bool gore;
    };
    KyEntity* m_entity = nullptr;
    std::vector<Decal> m_decals;
};

// Every impact asks for the shot's wall decal and then its floor decal over
// a box of half-size 0.25 around the impact point; unnamed ones are skipped.
TEST_F(ProjectileTest, AnImpactAsksForTheShotsDecals)
{
    DecalRecorder recorder(Mgr());
    struct Case
    {
        const char* wall;
        const char* floor;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{"scorch", "blood_splat", {"scorch", "blood_splat"}}, Case{"", "blood_splat", {"blood_splat"}},
                          Case{"", "", {}}})
    {
        recorder.m_decals.clear();
        Make(1, 10);
        m_projectile->SetDecals(KyStringFixed<64>(c.wall), KyStringFixed<64>(c.floor));
        KyEntity* target = Target();
        Touch(target);
        Step();
        ASSERT_EQ(recorder.m_decals.size(), c.expected.size()) << c.wall << c.floor;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            const DecalRecorder::Decal& decal = recorder.m_decals[i];
            EXPECT_EQ(decal.name, c.expected[i]);
            EXPECT_FALSE(decal.gore);
            EXPECT_FLOAT_EQ(decal.area.m_right - decal.area.m_left, 0.5f);
            EXPECT_FLOAT_EQ(decal.area.m_bottom - decal.area.m_top, 0.5f);
            // The impact lies on the contact point or halfway back to the reported point.
            const float centre = (decal.area.m_left + decal.area.m_right) * 0.5f;
            EXPECT_TRUE(std::fabs(centre - 1.0f) < 1e-5f || std::fabs(centre - 0.5f) < 1e-5f) << centre;
        }
    }
}

// A reflector sends a gun shot back as its own melee hit: the melee
// weapon's damage (times the shot's reflect multiplier), its tag, and the
// reflector's owner as the new attacker from the next tick.
class ReflectTest : public ProjectileTest
{
protected:
    KyEntity* Reflector(const char* meleeId, bool answersParams)
    {
        auto* reflector = new KyEntity();
        auto* answers = new RecordingComponent("reflector", 5);
        answers->m_onMessage = [meleeId, answersParams](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("QueryDeflectProjectile"))
            {
                if (KyDeflectResponseData* response = m.GetResult<KyDeflectResponseData*>())
                    response->secondFlag = true;
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() == KyHash::Compute("QueryReflectParams") && answersParams)
            {
                if (auto* params = m.GetResult<KyProjectileReflectParams*>())
                {
                    params->weaponid = meleeId;
                    params->speedmult = 2.0f;
                }
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        reflector->AddComponent(answers);
        reflector->InitializeComponents();
        return reflector;
    }
    KyCombatTest::Weapons m_weapons{KyCombatTest::Weapons::Pistol()};
};

TEST_F(ReflectTest, AReflectionTakesTheReflectorsMeleeHit)
{
    m_weapons.AddMelee("punch", 4.0f, 1);
    struct Case
    {
        const char* melee;
        bool answers;
        float mult;
        float damage;
    };
    // Unanswered, or with a melee id the library lacks, the damage stays (times the multiplier).
    for (const Case& c : {Case{"punch", true, 1.5f, 6.0f}, Case{"punch", true, 0.0f, 4.0f},
                          Case{"kick", true, 2.0f, 6.0f}, Case{"punch", false, 1.0f, 3.0f}})
    {
        Make(1, 10);
        m_projectile->SetReflectDamageMult(c.mult);
        KyEntity* reflector = Reflector(c.melee, c.answers);
        Touch(reflector);
        Step();
        EXPECT_FLOAT_EQ(m_projectile->GetDamage(), c.damage) << c.melee << c.answers << c.mult;
        EXPECT_EQ(m_projectile->GetWeaponTag(), KyHash::Compute(c.answers ? c.melee : ""));
        EXPECT_FALSE(m_projectile->IsEnded());
        m_projectile->Tick(kDt);
        EXPECT_TRUE(m_projectile->GetShooter() == reflector->GetHandle());
    }
}

std::vector<uint32_t>* g_spawnedMessages = nullptr;

KyComponentBase* MakeRecorder()
{
    auto* recorder = new RecordingComponent("burn", 0);
    recorder->m_onMessage = [](KyEntityMessage& m) {
        if (g_spawnedMessages != nullptr)
            g_spawnedMessages->push_back(m.GetId());
        return int32_t(kMsgResultNotHandled);
    };
    return recorder;
}

// A projectile that runs out of life leaves its "spawnonremove" entity where
// it ended, configured as a hazard with the shot's attack values; a silent
// removal leaves nothing. "impactonremove" shows its impact and decals.
class RemovalTest : public ProjectileTest
{
protected:
    void SetUp() override
    {
        ProjectileTest::SetUp();
        g_spawnedMessages = &m_messages;
        KyComponentFactory::RegisterCreateFunction("burnrecorder", &MakeRecorder);
        // Template entities are made by cloning under the component's type name.
        KyComponentFactory::RegisterCloneFunction("RecordingComponent",
                                                  +[](const KyComponentBase*) { return MakeRecorder(); });
        m_templates.Add("burn", "<t><entity name='burn'><burnrecorder serial='1'/></entity></t>");
        KyGameServices::Get().m_levelTemplates = &m_templates;
        m_layers.CreateLayers(3);
        KyGameServices::Get().m_layerManager = &m_layers;
        KyProjectileUtil::SetLayerManager(&m_layers);
    }
    void TearDown() override
    {
        KyProjectileUtil::SetLayerManager(nullptr);
        KyGameServices::Get().m_layerManager = nullptr;
        KyGameServices::Get().m_levelTemplates = nullptr;
        g_spawnedMessages = nullptr;
        ProjectileTest::TearDown();
    }
    void PostTick()
    {
        KyEntityMessage postTick(KyHash::Compute("PostTick"));
        postTick.SetArgument(kDt);
        postTick.SetResult(false);
        Mgr()->SendMsgToSubscribers(postTick);
        EndFrame();
    }
    KyPickupTest::Templates m_templates;
    RecordingLayers m_layers;
    std::vector<uint32_t> m_messages;
};

TEST_F(RemovalTest, AnEndedProjectileLeavesItsSpawnOnRemoveEntity)
{
    KyProjectileData data;
    data.spawnonremove = "burn";
    const float at[2] = {0.0f, 0.0f};
    ASSERT_NE(KyGameEntityUtils::CreateGenericEntityNonNetworked(at, 0, "burn", 1, true), nullptr);
    // 0: its life runs out; 1: it ends on a wall; 2: it is removed silently.
    for (const int32_t way : {0, 1, 2})
    {
        const bool silent = way == 2;
        m_messages.clear();
        Make(1, 0, 0.0f, 0.05f);
        m_projectile->SetFromDefinition(data);
        m_entity->SetPosition(4.0f, 2.0f);
        if (silent)
        {
            KyEntityMessage remove(KyHash::Compute("Projectile.RequestRemove"));
            m_projectile->HandleMessage(remove);
        }
        else if (way == 1)
        {
            Touch(Wall(), 1);
            Step();
        }
        else
            for (int32_t i = 0; i < 4; ++i)
                m_projectile->Tick(kDt);
        ASSERT_TRUE(m_projectile->IsEnded());
        PostTick();
        const bool configured =
            std::count(m_messages.begin(), m_messages.end(), KyHash::Compute("Hazard.ConfigureHazard")) == 1 &&
            std::count(m_messages.begin(), m_messages.end(), KyHash::Compute("Damage.ConfigureAttackInfo")) == 1;
        EXPECT_EQ(configured, !silent) << way;
    }
}

TEST_F(RemovalTest, ImpactOnRemoveShowsItsImpactAndDecalsWhereItEnds)
{
    DecalRecorder recorder(Mgr());
    KyProjectileData data;
    data.impactonremove = true;
    for (const bool silent : {false, true})
    {
        recorder.m_decals.clear();
        m_layers.m_graphics.clear();
        Make(1, 0, 0.0f, 0.05f);
        m_projectile->SetFromDefinition(data);
        KyProjectileComponent::tImpactVisuals visuals;
        visuals.asset = "spark";
        m_projectile->SetImpactVisuals(visuals);
        m_projectile->SetDecals(KyStringFixed<64>("scorch"), KyStringFixed<64>());
        m_entity->SetPosition(4.0f, 2.0f);
        if (silent)
        {
            KyEntityMessage remove(KyHash::Compute("Projectile.RequestRemove"));
            m_projectile->HandleMessage(remove);
        }
        else
            for (int32_t i = 0; i < 4; ++i)
                m_projectile->Tick(kDt);
        PostTick();
        ASSERT_EQ(recorder.m_decals.size(), silent ? 0u : 1u);
        ASSERT_EQ(m_layers.m_graphics.size(), silent ? 0u : 1u);
        if (silent)
            continue;
        EXPECT_EQ(m_layers.m_graphics[0].asset, "spark");
        EXPECT_FLOAT_EQ(recorder.m_decals[0].area.m_left, 3.75f);
        EXPECT_FLOAT_EQ(recorder.m_decals[0].area.m_top, 1.75f);
    }
}

// The definition's trigger and deflect shapes become a trigger volume and a
// hit volume; its add-ons (buff share, trail particle, trigger response)
// come with it; the body keeps the definition's collision settings; the
// reporter hears of the new projectile; depth follows the owner's.
// The game's palette component, as the factory hands it out by its name.
class PaletteStandIn : public KyComponentBase
{
public:
    PaletteStandIn() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "palette"; }
};

TEST_F(CreateProjectileTest, TheDefinitionsVolumesAndAddOnsComeWithTheShot)
{
    // The stand-in is registered for this test only.
    struct FactoryReset
    {
        ~FactoryReset() { KyComponentFactory::Shutdown(); }
    } reset;
    KyComponentFactory::RegisterCreateFunction("palette", +[]() -> KyComponentBase* { return new PaletteStandIn(); });
    KyGunData gun;
    gun.id = "sprayer";
    KyProjectileData& data = gun.basicProjectile;
    data.triggershape.type = 2;
    data.triggershape.extentx = 0.5f;
    data.triggerdata.message = "Sprayed";
    data.triggerdata.param = "wet";
    data.deflectshape.type = 2;
    data.deflectshape.extentx = 0.3f;
    data.deflectshape.category = 0x4000;
    data.sharebuff = "soak";
    data.trailparticle = "drips";
    data.zoffset = 4;
    data.groundsearchdist = 2.0f;
    m_weapons.design.GetArmoryLibrary()->AddGunData(gun);

    KyEntity* owner = new KyEntity();
    owner->SetDepth(10);
    auto* ownerCollision = new KyComponentCollision();
    ownerCollision->SetZOffset(3);
    owner->AddComponent(ownerCollision);
    std::vector<std::pair<uint32_t, int32_t>> reports;
    auto* reporter = new KyEntity();
    auto* listener = new RecordingComponent("reporter", 0);
    listener->m_onMessage = [&reports](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("ReportProjectileBegin"))
            reports.push_back({m.GetArgument<KyEntityHandle>().GetIndex(), m.GetResult<int32_t>()});
        return int32_t(kMsgResultHandled);
    };
    reporter->AddComponent(listener);
    reporter->InitializeComponents();

    KyProjectileUtil::tShotInfo shot;
    shot.weaponId = KyHash::Compute("sprayer");
    shot.shotKind = 1;
    shot.owner = owner->GetHandle();
    shot.reporter = reporter->GetHandle();
    shot.reportId = 5;
    const KyEntityHandle handle = KyProjectileUtil::CreateProjectile(shot, false);
    ASSERT_TRUE(handle.IsValid());
    KyEntity* entity = handle.Get();
    const KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>();
    ASSERT_NE(collision, nullptr);
    std::vector<int32_t> kinds;
    for (const KyCollisionShapeInfo& info : collision->GetShapeInfos())
        kinds.push_back(info.m_volumeType);
    EXPECT_EQ(kinds, (std::vector<int32_t>{kCollisionVolumeTrigger, kCollisionVolumeHit}));
    EXPECT_EQ(collision->GetShapeInfos()[0].m_shape.m_categoryBits, 8);
    EXPECT_EQ(collision->GetZOffset(), 4);
    EXPECT_FLOAT_EQ(collision->GetGroundSearchDistance(), 2.0f);
    ASSERT_NE(entity->GetComponent<KyBuffShareComponent>(), nullptr);
    EXPECT_STREQ(entity->GetComponent<KyBuffShareComponent>()->GetBuffName().CStr(), "soak");
    ASSERT_NE(entity->GetComponent<KyParticleEmitterComponent>(), nullptr);
    EXPECT_STREQ(entity->GetComponent<KyParticleEmitterComponent>()->GetEffectName().CStr(), "drips");
    const KyTriggerResponseComponent* response = entity->GetComponent<KyTriggerResponseComponent>();
    ASSERT_NE(response, nullptr);
    KyStringFixed<64> text;
    response->GetPropertyString(KyHash::Compute("EnterMessage"), text);
    EXPECT_STREQ(text.CStr(), "Sprayed");
    bool palette = false;
    for (const KyComponentBase* component : entity->GetComponents())
        palette = palette || std::string(component->GetTypeName()) == "palette";
    EXPECT_TRUE(palette);
    EXPECT_NE(entity->GetComponent<KySoundEmitterComponent>(), nullptr);
    EXPECT_NE(entity->GetComponent<KyEphemeralComponent>(), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, handle.GetIndex());
    EXPECT_EQ(reports[0].second, 5);
    // The owner's depth (its position's z) plus "zoffset", less its collision's z offset.
    EXPECT_EQ(entity->GetDepth(), int32_t(owner->GetPosition().z) + 4 - 3);

    // Without a trigger shape there is no trigger response, and no report without an id.
    m_weapons.design.GetArmoryLibrary()->AddGunData(KyCombatTest::Weapons::Pistol());
    shot.weaponId = KyHash::Compute("pistol");
    shot.reportId = 0;
    const KyEntityHandle plain = KyProjectileUtil::CreateProjectile(shot, false);
    ASSERT_TRUE(plain.IsValid());
    EXPECT_EQ(plain.Get()->GetComponent<KyTriggerResponseComponent>(), nullptr);
    EXPECT_EQ(plain.Get()->GetComponent<KyBuffShareComponent>(), nullptr);
    EXPECT_EQ(reports.size(), 1u);
}

// The alternative hit: a contact whose categories meet its mask takes its
// damage (and is never asked to deflect); any other takes the shot's own.
TEST_F(ProjectileTest, TheAlternativeHitTakesItsOwnDamageAndIsNeverDeflected)
{
    struct Case
    {
        uint32_t categories;
        int32_t deflect;
        float health;
        int32_t deflections;
    };
    for (const Case& c : {Case{256, 0, 3.0f, 0}, Case{256, 1, 3.0f, 0}, Case{32, 0, 7.0f, 0}, Case{32, 1, 10.0f, 1}})
    {
        Make(1, 10);
        m_deflections = 0;
        m_projectile->SetAltHit({}, 64, 256, 7.0f);
        KyEntity* target = Target(c.deflect);
        Touch(target, c.categories);
        Step();
        EXPECT_FLOAT_EQ(HealthOf(target), c.health) << c.categories << " " << c.deflect;
        EXPECT_EQ(m_deflections, c.deflections) << c.categories << " " << c.deflect;
    }
}
}  // namespace
