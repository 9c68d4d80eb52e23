#include "game/actors/KyProjectileComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <string>

#include "engine/entity/KyComponentFactory.h"
#include "engine/physics/KyCollisionHitRecord.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "engine/render/KyCameraOrthographic.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "game/data/KyProjectileData.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace KyProjectileMotionTestLocal
{
constexpr float kDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;

using Wave = KyProjectileComponent::tWaveMotion;

// Where a weave has carried the projectile after `ticks` ticks: the sum of
// its additive velocities times dt, each applied for one step.
Math::KyVector2 Drift(Wave& wave, const Math::KyVector2& velocity, int32_t ticks)
{
    Math::KyVector2 moved;
    for (int32_t i = 0; i < ticks; ++i)
    {
        const Math::KyVector2 added = wave.Advance(velocity, kDt);
        moved = Math::KyVector2(moved.x + added.x * kDt, moved.y + added.y * kDt);
    }
    return moved;
}

TEST(ProjectileWaveTest, AWeaveNeedsARadiusAndATime)
{
    const struct
    {
        bool perpendicular;
        float radius, time;
        bool active;
    } cases[] = {
        {false, 1.0f, 1.0f, true}, {false, 0.0f, 1.0f, false}, {false, 1.0f, 0.0f, false},
        {true, 1.0f, 1.0f, true},  {true, -1.0f, 1.0f, false}, {true, 1.0f, -2.0f, false},
        {true, NAN, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        Wave wave;
        wave.Set(c.perpendicular, 0.0f, c.radius, c.time, 0.0f, 4.0f);
        EXPECT_EQ(wave.IsActive(), c.active) << c.perpendicular << " " << c.radius << " " << c.time;
        if (!c.active)
        {
            const Math::KyVector2 added = wave.Advance({10.0f, 0.0f}, kDt);
            EXPECT_EQ(added.x, 0.0f);
            EXPECT_EQ(added.y, 0.0f);
        }
    }
}

// Perpendicular motion moves the projectile sideways along sin(angle) x
// distance around its offset; eased in over its lerp frames, it is whole once
// the blend has run (what the blend held back is handed back afterwards).
TEST(ProjectileWaveTest, PerpendicularMotionTracesASineAcrossTheFlight)
{
    for (const float lerpFrames : {0.001f, 6.0f})
    {
        Wave wave;
        wave.Set(true, 0.0f, 1.0f, 1.0f, 0.25f, lerpFrames);
        wave.Start(false);
        // Flying right, sideways is +y (the normal (-v.y, v.x)).
        const Math::KyVector2 quarter = Drift(wave, {10.0f, 0.0f}, 15);
        EXPECT_NEAR(quarter.x, 0.0f, 1e-4f);
        EXPECT_NEAR(quarter.y, 1.0f + 0.25f, 1e-3f) << lerpFrames;
        const Math::KyVector2 back = Drift(wave, {10.0f, 0.0f}, 45);
        EXPECT_NEAR(quarter.y + back.y, 0.25f, 1e-3f) << lerpFrames;
    }
    // Unblended, the first quarter is partly held back.
    Wave eased;
    eased.Set(true, 0.0f, 1.0f, 1.0f, 0.0f, 30.0f);
    eased.Start(false);
    EXPECT_LT(Drift(eased, {10.0f, 0.0f}, 15).y, 0.9f);
}

TEST(ProjectileWaveTest, FacingLeftMirrorsTheWeave)
{
    Wave right, left;
    right.Set(true, 0.0f, 1.0f, 1.0f, 0.5f, 0.001f);
    left = right;
    right.Start(false);
    left.Start(true);
    EXPECT_FLOAT_EQ(left.amplitude, -1.0f);
    EXPECT_FLOAT_EQ(left.angularSpeed, -right.angularSpeed);
    EXPECT_NEAR(left.angle, kPi, 1e-5f);
    // Flying left the sideways axis flips too, so both weave to the same side.
    const Math::KyVector2 r = Drift(right, {10.0f, 0.0f}, 10);
    const Math::KyVector2 l = Drift(left, {-10.0f, 0.0f}, 10);
    EXPECT_NEAR(r.y, l.y, 1e-3f);

    Wave rotation;
    rotation.Set(false, 0.0f, 1.0f, 1.0f, 0.5f, 4.0f);
    rotation.Start(true);
    EXPECT_NEAR(rotation.angle, -kPi, 1e-5f);
    EXPECT_LT(rotation.angularSpeed, 0.0f);
    EXPECT_FLOAT_EQ(rotation.offset, -0.5f + std::sin(-kPi) * 1.0f);
}

// Rotation motion circles around the line of flight: after a whole turn it
// is back where the circle started, off the line only by its offset.
TEST(ProjectileWaveTest, RotationMotionClosesItsCircle)
{
    Wave wave;
    wave.Set(false, 0.0f, 0.5f, 0.5f, 0.0f, 0.001f);
    wave.Start(false);
    const Math::KyVector2 half = Drift(wave, {10.0f, 0.0f}, 15);
    // Half a turn from angle pi: the far side of a circle of radius 0.5.
    EXPECT_NEAR(half.x, 1.0f, 1e-3f);
    EXPECT_NEAR(half.y, 0.0f, 1e-3f);
    const Math::KyVector2 rest = Drift(wave, {10.0f, 0.0f}, 15);
    EXPECT_NEAR(half.x + rest.x, 0.0f, 1e-3f);
    EXPECT_NEAR(half.y + rest.y, 0.0f, 1e-3f);
}

TEST(ProjectileWaveTest, PhasePicksGiveTheFiveStartAngles)
{
    const float expected[] = {0.0f, 0.7853982f, 1.5707964f, -1.5707964f, -0.7853982f, 0.0f, 0.0f};
    for (uint32_t pick = 0; pick < 7; ++pick)
        EXPECT_FLOAT_EQ(KyProjectileUtil::MotionPhaseAngle(pick), expected[pick]) << pick;
}

// The camera's top and sides bounce a projectile that moves out through
// them; the bottom never does.
TEST(ProjectileWaveTest, CameraEdgesBounceAllButTheBottom)
{
    const struct
    {
        Math::KyVector2 position, velocity, expected;
        bool bounced;
    } cases[] = {
        {{5.0f, -1.0f}, {1.0f, -2.0f}, {1.0f, 2.0f}, true},    // above the top, rising
        {{5.0f, -1.0f}, {1.0f, 2.0f}, {1.0f, 2.0f}, false},    // above the top, falling back in
        {{5.0f, 11.0f}, {1.0f, 2.0f}, {1.0f, 2.0f}, false},    // below the bottom
        {{-1.0f, 5.0f}, {-3.0f, 0.0f}, {3.0f, 0.0f}, true},    // left, moving out
        {{11.0f, 5.0f}, {3.0f, 0.0f}, {-3.0f, 0.0f}, true},    // right, moving out
        {{11.0f, -1.0f}, {3.0f, -1.0f}, {-3.0f, 1.0f}, true},  // a corner: both
        {{5.0f, 5.0f}, {3.0f, -1.0f}, {3.0f, -1.0f}, false},   // inside
    };
    for (const auto& c : cases)
    {
        Math::KyVector2 velocity = c.velocity;
        EXPECT_EQ(KyProjectileComponent::RicochetOffRect(c.position, velocity, 0.0f, 0.0f, 10.0f), c.bounced);
        EXPECT_FLOAT_EQ(velocity.x, c.expected.x);
        EXPECT_FLOAT_EQ(velocity.y, c.expected.y);
    }
    EXPECT_FLOAT_EQ(KyProjectileComponent::RicochetTurn(0), -1.0f);
    EXPECT_FLOAT_EQ(KyProjectileComponent::RicochetTurn(8), -1.0f);
    EXPECT_FLOAT_EQ(KyProjectileComponent::RicochetTurn(7), 1.0f);
}

// Projectiles flying in a physics world: a body without gravity, the
// component ticking and the world stepping as in a frame.
class ProjectileFlightTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    KyEntity* Fly(KyProjectileComponent* projectile, const Math::KyVector2& position, float scaleX = 1.0f)
    {
        const std::string text =
            "<entity><collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
            "<gravityscale>0</gravityscale><allowsleep>false</allowsleep></body><shapes><shape><primary>true</primary>"
            "<category>projectile</category><mask>terrain</mask><type>circle</type><radius>0.1</radius></shape>"
            "<shape><volumetype>attack</volumetype><category>enemyattackvolume</category><mask>playerhitvolume</mask>"
            "<type>circle</type><radius>0.1</radius></shape></shapes></collision></entity>";
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
        auto* entity = new KyEntity();
        m_entities.push_back(entity->GetHandle());
        entity->SetPosition(position.x, position.y);
        entity->SetScale(scaleX, 1.0f);
        KyComponentFactory::ParseComponentsForEntity(document.FirstChildElement(), entity);
        entity->AddComponent(projectile);
        entity->InitializeComponents();
        return entity;
    }
    // An enemy's hit volume with health 10: what homing and orbits pick.
    KyEntity* LivingTarget(const Math::KyVector2& position)
    {
        KyEntity* target = Build("<collision serial='1'><body/><shapes><shape><volumetype>hit</volumetype>"
                                 "<category>enemyhitvolume</category><type>circle</type><radius>0.25</radius>"
                                 "</shape></shapes></collision>",
                                 position);
        auto* health = new KyHealthComponent();
        health->SetMaxHealth(10.0f, true);
        target->AddComponent(health);
        health->PostInitialize();
        return target;
    }
    void Frames(KyEntity* entity, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            entity->GetComponent<KyProjectileComponent>()->Tick(kDt);
            Step();
        }
    }
};

// The sine wave bends the flight across its direction: the velocity gains
// (s - last s) x "verticaldistance" each tick, so the projectile rises by
// 2 x distance / 5 at the wave's crest (phase pi at 5 per second).
TEST_F(ProjectileFlightTest, TheSineWaveBendsTheFlight)
{
    KyProjectileData data;
    data.sinwave.verticaldistance = 1.0f;
    for (const bool flip : {false, true})
    {
        auto* projectile = new KyProjectileComponent();
        projectile->SetMotion({10.0f, 0.0f}, 5.0f, false, 0.5f);
        projectile->SetFromDefinition(data);
        projectile->SetSinePhaseFlip(flip);
        KyEntity* entity = Fly(projectile, {0.0f, 0.0f});
        const int32_t ticks = int32_t(std::lround(kPi / 5.0f / kDt));
        Frames(entity, ticks);
        // Without the flip the wave starts half a turn on (and goes the other way).
        const float crest = flip ? -0.4f : 0.4f;
        EXPECT_NEAR(entity->GetPosition().y, crest, 0.03f) << flip;
        EXPECT_NEAR(entity->GetPosition().x, 10.0f * float(ticks) * kDt, 1e-3f);
    }
}

// A weave's velocity lasts one step: after the blend the flight line is
// kept and the projectile swings about it.
TEST_F(ProjectileFlightTest, PerpendicularMotionSwingsAboutTheFlightLine)
{
    auto* projectile = new KyProjectileComponent();
    projectile->SetMotion({6.0f, 0.0f}, 5.0f, false, 0.5f);
    projectile->SetPerpMotion(0.0f, 0.5f, 0.5f, 0.0f, 0.001f);
    KyEntity* entity = Fly(projectile, {0.0f, 0.0f});
    // Two turns a second: after n frames the swing is 0.5 x sin(4 pi n / 60).
    Frames(entity, 8);
    EXPECT_NEAR(entity->GetPosition().y, 0.5f * std::sin(4.0f * kPi * 8.0f / 60.0f), 1e-3f);
    Frames(entity, 7);
    EXPECT_NEAR(entity->GetPosition().y, 0.0f, 1e-3f);
    Frames(entity, 8);
    EXPECT_NEAR(entity->GetPosition().y, 0.5f * std::sin(4.0f * kPi * 23.0f / 60.0f), 1e-3f);
    EXPECT_NEAR(entity->GetPosition().x, 6.0f * 23.0f * kDt, 1e-3f);
}

// Each tick takes last tick's weave velocities off the body before adding
// this tick's, whichever of the two weaves a shot has: the flight ends where
// the line of flight plus the weaves' own drift puts it, never further out.
TEST_F(ProjectileFlightTest, EachWeaveComesOffBeforeTheNextGoesOn)
{
    struct Case
    {
        const char* name;
        bool rotation;
        bool perpendicular;
    };
    const Case cases[] = {{"rotation", true, false}, {"perpendicular", false, true}, {"both", true, true}};
    const Math::KyVector2 flight(6.0f, 0.0f);
    constexpr int32_t kFrames = 23;
    for (const Case& c : cases)
    {
        auto* projectile = new KyProjectileComponent();
        projectile->SetMotion(flight, 5.0f, false, 0.5f);
        Wave rotation;
        Wave perpendicular;
        if (c.rotation)
        {
            projectile->SetRotMotion(0.0f, 0.4f, 0.5f, 0.0f, 0.001f);
            rotation.Set(false, 0.0f, 0.4f, 0.5f, 0.0f, 0.001f);
        }
        if (c.perpendicular)
        {
            projectile->SetPerpMotion(0.0f, 0.3f, 0.25f, 0.0f, 0.001f);
            perpendicular.Set(true, 0.0f, 0.3f, 0.25f, 0.0f, 0.001f);
        }
        rotation.Start(false);
        perpendicular.Start(false);
        KyEntity* entity = Fly(projectile, {0.0f, 0.0f});
        Frames(entity, kFrames);
        const Math::KyVector2 turned = Drift(rotation, flight, kFrames);
        const Math::KyVector2 swung = Drift(perpendicular, flight, kFrames);
        EXPECT_NEAR(entity->GetPosition().x, flight.x * float(kFrames) * kDt + turned.x + swung.x, 1e-3f) << c.name;
        EXPECT_NEAR(entity->GetPosition().y, turned.y + swung.y, 1e-3f) << c.name;
    }
}

// "ricochetontargets": a hit sends the projectile off along the contact
// normal at its speed, facing the new way.
TEST_F(ProjectileFlightTest, ARicochetOnATargetTurnsTheShotAlongTheNormal)
{
    KyProjectileData data;
    data.ricochetontargets = true;
    auto* projectile = new KyProjectileComponent();
    projectile->SetMotion({8.0f, 0.0f}, 5.0f, false, 0.5f);
    projectile->SetFromDefinition(data);
    projectile->SetPierce(5, -1.0f);
    projectile->SetDamage(1.0f, 0.0f, 0.0f);
    KyEntity* entity = Fly(projectile, {0.0f, 0.0f});
    Frames(entity, 1);
    auto* target = new KyEntity();
    m_entities.push_back(target->GetHandle());
    KyCollisionHitRecord contact;
    contact.m_entity = target->GetHandle();
    contact.m_point = Math::KyVector2(1.0f, 0.0f);
    contact.m_normal = Math::KyVector2(-0.6f, -0.8f);
    contact.m_direction = Math::KyVector2(1.0f, 0.0f);
    contact.m_categoryBits = 256;
    projectile->BookContact(contact);
    projectile->ResolveContacts();
    const Math::KyVector2 velocity = entity->GetComponent<KyComponentCollision>()->GetLinearVelocity();
    EXPECT_NEAR(velocity.x, -4.8f, 1e-3f);
    EXPECT_NEAR(velocity.y, -6.4f, 1e-3f);
    EXPECT_FLOAT_EQ(entity->GetPosition().x, 1.0f);
    EXPECT_LT(entity->GetScale().x, 0.0f);
    EXPECT_NEAR(entity->GetRotation(), std::atan(0.8f / 0.6f) * 57.29578f, 1e-3f);
    EXPECT_FALSE(projectile->IsEnded());
}

// An orbiting shot picks the target ahead within "seekdist", circles it
// inside its outer radius, and lets it go once it is farther than "seekdist"
// + "followbuffer".
TEST_F(ProjectileFlightTest, AnOrbitCirclesItsTargetAndLetsGoWhenItMovesAway)
{
    KyEntity* target = LivingTarget({3.0f, 0.0f});

    KyProjectileData data;
    data.orbit.radius = 1.0f;
    data.orbit.seekdist = 5.0f;
    data.orbit.falltime = 0.0f;
    data.orbit.followbuffer = 0.25f;
    auto* projectile = new KyProjectileComponent();
    projectile->SetMotion({6.0f, 0.0f}, 20.0f, false, 0.5f);
    projectile->SetFromDefinition(data);
    projectile->SetHitCategory(256, 0);
    KyEntity* entity = Fly(projectile, {0.0f, 0.2f});
    float farthest = 0.0f;
    for (int32_t i = 0; i < 240; ++i)
    {
        projectile->Tick(kDt);
        Step();
        projectile->PostTickStep(kDt);
        ASSERT_TRUE(projectile->GetOrbitTarget() == target->GetHandle()) << i;
        if (i >= 60)
        {
            const float dx = entity->GetPosition().x - 3.0f;
            const float dy = entity->GetPosition().y;
            farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy));
        }
    }
    // Circling, it never strays past the outer radius by more than a step's worth.
    EXPECT_LT(farthest, 1.25f + 0.2f);
    const Math::KyVector2 speed = entity->GetComponent<KyComponentCollision>()->GetLinearVelocity();
    EXPECT_NEAR(std::sqrt(speed.x * speed.x + speed.y * speed.y), 6.0f, 1e-2f);

    target->GetComponent<KyComponentCollision>()->SetBodyPosition({entity->GetPosition().x + 30.0f, 0.0f});
    target->SetPosition(entity->GetPosition().x + 30.0f, 0.0f);
    Step();
    projectile->PostTickStep(kDt);
    projectile->Tick(kDt);
    EXPECT_FALSE(projectile->GetOrbitTarget().IsValid());
}

// Homing and facing the flight are steps only some shots take: a homing
// shot picks the target in its range and turns toward it, facing the way it
// turns; an "orienttovelcontinuous" shot faces its flight every tick. A shot
// without them keeps its line and its look.
TEST_F(ProjectileFlightTest, AHomingShotTurnsTowardItsTargetAndAFacingShotFollowsItsFlight)
{
    struct Case
    {
        const char* name;
        bool homing;
        bool facing;
        Math::KyVector2 velocity;
    };
    const Case cases[] = {
        {"homing", true, false, {6.0f, 0.0f}},
        {"facing its flight", false, true, {4.0f, 4.0f}},
        {"neither", false, false, {4.0f, 4.0f}},
    };
    for (const Case& c : cases)
    {
        KyEntity* target = LivingTarget({3.0f, 2.0f});

        KyProjectileData data;
        if (c.homing)
        {
            data.homing.maxrange = 6.0f;
            data.homing.turnrate = 720.0f;
        }
        data.orienttovelcontinuous = c.facing;
        auto* projectile = new KyProjectileComponent();
        projectile->SetMotion(c.velocity, 20.0f, false, 0.5f);
        projectile->SetFromDefinition(data);
        projectile->SetHitCategory(256, 0);
        KyEntity* entity = Fly(projectile, {0.0f, 0.0f});
        for (int32_t i = 0; i < 10; ++i)
        {
            projectile->Tick(kDt);
            Step();
            projectile->PostTickStep(kDt);
        }
        const Math::KyVector2 velocity = entity->GetComponent<KyComponentCollision>()->GetLinearVelocity();
        if (c.homing)
        {
            EXPECT_TRUE(projectile->GetHomingTarget() == target->GetHandle()) << c.name;
            EXPECT_GT(velocity.y, 2.0f) << c.name;
            EXPECT_GT(entity->GetRotation(), 15.0f) << c.name;
        }
        else
        {
            EXPECT_NEAR(velocity.x, c.velocity.x, 1e-4f) << c.name;
            EXPECT_NEAR(velocity.y, c.velocity.y, 1e-4f) << c.name;
            EXPECT_NEAR(entity->GetRotation(), c.facing ? 45.0f : 0.0f, 1e-3f) << c.name;
        }
        target->Destroy();
        entity->Destroy();
    }
}

// "fliporientoncommand": the shooter turns its shots round, mirrored about
// the given x; other shooters' commands are ignored.
TEST_F(ProjectileFlightTest, AShooterTurnsItsShotsRoundOnCommand)
{
    KyProjectileData data;
    data.fliporientoncommand = true;
    auto* shooter = new KyEntity();
    m_entities.push_back(shooter->GetHandle());
    auto* projectile = new KyProjectileComponent();
    projectile->SetMotion({6.0f, 1.0f}, 5.0f, false, 0.5f);
    projectile->SetFromDefinition(data);
    projectile->SetSource(shooter->GetHandle());
    KyEntity* entity = Fly(projectile, {2.0f, 3.0f});
    KyEntity* other = new KyEntity();
    m_entities.push_back(other->GetHandle());
    KyProjectileMessage::FlipOrientOnCommand(other->GetHandle(), 1, 10.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().x, 2.0f);
    KyProjectileMessage::FlipOrientOnCommand(shooter->GetHandle(), 1, 10.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().x, 8.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().y, 3.0f);
    EXPECT_LT(entity->GetScale().x, 0.0f);
    const Math::KyVector2 velocity = entity->GetComponent<KyComponentCollision>()->GetLinearVelocity();
    EXPECT_NEAR(velocity.x, -6.0f, 1e-4f);
    EXPECT_NEAR(velocity.y, 1.0f, 1e-4f);
    // Facing right again keeps it going right.
    KyProjectileMessage::FlipOrientOnCommand(shooter->GetHandle(), 2, 10.0f);
    EXPECT_GT(entity->GetScale().x, 0.0f);
    EXPECT_NEAR(entity->GetComponent<KyComponentCollision>()->GetLinearVelocity().x, 6.0f, 1e-4f);
}

// An enemy's shot deflected by a player with "deflecthitsenemies" changes
// sides at the next tick: its attack volume then strikes enemies, and the
// player is its attacker.
TEST_F(ProjectileFlightTest, ADeflectedEnemyShotTurnsOnTheEnemies)
{
    KyGameEntityUtils::ClearPlayerCharacters();
    auto* player = new KyEntity();
    m_entities.push_back(player->GetHandle());
    auto* answers = new KyEntityTest::RecordingComponent("shield", 0);
    answers->m_onMessage = [](KyEntityMessage& m) {
        return int32_t(m.GetId() == KyHash::Compute("QueryDeflectProjectile") ? kMsgResultHandled
                                                                               : kMsgResultNotHandled);
    };
    player->AddComponent(answers);
    player->AddComponent(new KyPlayerControlComponent());
    player->InitializeComponents();
    KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    auto* enemy = new KyEntity();
    m_entities.push_back(enemy->GetHandle());

    KyProjectileData data;
    data.deflecthitsenemies = true;
    auto* projectile = new KyProjectileComponent();
    projectile->SetMotion({-6.0f, 0.0f}, 5.0f, false, 0.5f);
    projectile->SetFromDefinition(data);
    projectile->SetShooter(enemy->GetHandle());
    projectile->SetShot(1, 1, false, false, 0);
    KyEntity* entity = Fly(projectile, {2.0f, 0.0f});
    const KyCollisionInterface& volumes = entity->GetComponent<KyComponentCollision>()->GetInterface();
    ASSERT_TRUE(volumes.VolumeHasCategoryBits(kCollisionVolumeAttack, 512));
    KyCollisionHitRecord contact;
    contact.m_entity = player->GetHandle();
    contact.m_point = Math::KyVector2(1.0f, 0.0f);
    contact.m_normal = Math::KyVector2(1.0f, 0.0f);
    contact.m_direction = Math::KyVector2(-1.0f, 0.0f);
    projectile->BookContact(contact);
    projectile->ResolveContacts();
    EXPECT_TRUE(projectile->GetShooter() == enemy->GetHandle());
    projectile->Tick(kDt);
    EXPECT_TRUE(projectile->GetShooter() == player->GetHandle());
    EXPECT_TRUE(volumes.VolumeHasCategoryBits(kCollisionVolumeAttack, 64));
    EXPECT_FALSE(volumes.VolumeHasCategoryBits(kCollisionVolumeAttack, 512));
    EXPECT_TRUE(volumes.VolumeHasMaskBits(kCollisionVolumeAttack, 256));
    EXPECT_FALSE(volumes.VolumeHasMaskBits(kCollisionVolumeAttack, 32));
    KyGameEntityUtils::ClearPlayerCharacters();
}

// "ricochetoncamera": a shot leaving the active camera's view through a side
// comes back, turned by the random angle times the next entry of the turn
// table (from the shot's pick onwards).
TEST_F(ProjectileFlightTest, AShotBouncesOffTheCamerasSides)
{
    KyCameraOrthographic camera;
    camera.SetPosition(0.0f, 0.0f);
    auto* cameras = new KyEntity();
    m_entities.push_back(cameras->GetHandle());
    auto* answers = new KyEntityTest::RecordingComponent("camera", 0);
    answers->m_onMessage = [&camera](KyEntityMessage& m) {
        if (m.GetId() != KyHash::Compute("QueryActiveCamera"))
            return int32_t(kMsgResultNotHandled);
        if (auto** out = m.GetResult<KyCameraOrthographic**>())
            *out = &camera;
        return int32_t(kMsgResultHandled);
    };
    cameras->AddComponent(answers);
    cameras->InitializeComponents();
    KyEntityMgr::GetInstance()->SubscribeToMsg(cameras->GetHandle(), KyHash::Compute("QueryActiveCamera"));
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    camera.GetBounds(left, right, top, bottom);
    ASSERT_LT(left, right);

    KyProjectileData data;
    data.ricochetoncamera = true;
    data.orienttovel = false;
    struct Case
    {
        float angle;
        int32_t pick;
        Math::KyVector2 expected;
    };
    // Pick 7: the first bounce takes entry 0 (-1), pick 0 takes entry 1 (0.25).
    for (const Case& c : {Case{0.0f, 3, {6.0f, 0.0f}}, Case{90.0f, 7, {0.0f, -6.0f}}, Case{40.0f, 0, {0.0f, 0.0f}}})
    {
        auto* projectile = new KyProjectileComponent();
        projectile->SetMotion({-6.0f, 0.0f}, 5.0f, false, 0.5f);
        projectile->SetFromDefinition(data);
        projectile->SetRicochet(true, c.angle, c.pick);
        KyEntity* entity = Fly(projectile, {left - 0.5f, (top + bottom) * 0.5f});
        Step();  // the bounce reads the velocity of the last physics step
        projectile->PostTickStep(kDt);
        projectile->Tick(kDt);
        const Math::KyVector2 velocity = entity->GetComponent<KyComponentCollision>()->GetLinearVelocity();
        if (c.pick == 0)
        {
            // 0.25 x 40 degrees off straight back.
            const float turn = 10.0f * kPi / 180.0f;
            EXPECT_NEAR(velocity.x, 6.0f * std::cos(turn), 1e-3f);
            EXPECT_NEAR(velocity.y, 6.0f * std::sin(turn), 1e-3f);
            continue;
        }
        EXPECT_NEAR(velocity.x, c.expected.x, 1e-3f) << c.angle;
        EXPECT_NEAR(velocity.y, c.expected.y, 1e-3f) << c.angle;
    }
    // Below the view (past its bottom edge) a falling shot is not sent back.
    auto* projectile = new KyProjectileComponent();
    projectile->SetMotion({0.0f, 6.0f}, 5.0f, false, 0.5f);
    projectile->SetFromDefinition(data);
    projectile->SetRicochet(true, 0.0f, 0);
    KyEntity* entity = Fly(projectile, {(left + right) * 0.5f, std::max(top, bottom) + 0.5f});
    Step();
    projectile->PostTickStep(kDt);
    projectile->Tick(kDt);
    EXPECT_NEAR(entity->GetComponent<KyComponentCollision>()->GetLinearVelocity().y, 6.0f, 1e-3f);
}
}  // namespace KyProjectileMotionTestLocal
