#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "engine/physics/KyCollisionQuerySweepPath.h"
#include "engine/physics/KyCollisionSweep.h"
#include "engine/physics/KyCollisionVolume.h"
#include "game/actors/KyAimAssistQuery.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/actors/KyFbiShieldComponent.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/KyProjectileDeflectorComponents.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/KyGun.h"
#include "game/data/KyProjectileData.h"
#include "game/level/KySeparateDamageReceiverComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"
#include "tests/game/actors/KyCombatTestSupport.h"

namespace
{
using namespace KyPhysicsTest;

constexpr uint16_t kEnemyHit = 256;
constexpr uint16_t kTerrain = 1;

// A physics world with targets: each an entity with a collision interface,
// a health component and optional answers to the sweep's questions.
class CombatQueryTest : public CollisionFixture
{
protected:
    struct Target
    {
        KyEntity* entity = nullptr;
        KyHealthComponent* health = nullptr;
        std::vector<KyCollisionVolume*> volumes;
        KyCollisionInterface* collision = nullptr;
    };

    Target& AddTarget(const Math::KyVector2& position, int fixtures = 1, uint16_t category = kEnemyHit,
                      bool withHealth = true, int32_t deflect = 0, int32_t blockPierce = 0)
    {
        Target target;
        target.collision = NewActor(position, false, &target.entity);
        if (withHealth)
        {
            target.health = new KyHealthComponent();
            target.entity->AddComponent(target.health);
        }
        auto* answers = new KyEntityTest::RecordingComponent("answers", 9);
        answers->m_onMessage = [deflect, blockPierce](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("QueryDeflectProjectile") && deflect != 0)
            {
                KyDeflectResponseData* response = m.GetResult<KyDeflectResponseData*>();
                if (response != nullptr)
                {
                    response->firstFlag = deflect == 2;
                    response->secondFlag = deflect == 3;
                }
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() == KyHash::Compute("QueryBlockPierce") && blockPierce != 0)
            {
                m.SetArgument(blockPierce);
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        target.entity->AddComponent(answers);
        if (deflect != 0)
            m_deflectAnswerers.Enter(*target.entity);
        for (int i = 0; i < fixtures; ++i)
        {
            auto* volume = new KyCollisionVolume(kCollisionVolumeHit);
            KyPhysicsShapeDefinition shape = Circle(0.25f, {0.0f, 0.1f * float(i)});
            shape.m_categoryBits = category;
            EXPECT_FALSE(target.collision->AddVolume(volume, 7, shape).IsEmpty());
            target.volumes.push_back(volume);
        }
        m_targets.push_back(target);
        return m_targets.back();
    }

    std::deque<Target> m_targets;
    KyCombatTest::DeflectAnswerers m_deflectAnswerers;
};

TEST_F(CombatQueryTest, AShotsSpawnPointIsPulledBackBeforeTheFirstWallItsShapesStopAt)
{
    AddTarget({2.0f, 0.0f}, 1, kTerrain, false);  // a wall whose near side is at x = 1.75
    struct Case
    {
        uint16_t mask;
        uint16_t impactSearch;
        Math::KyVector2 to;
        float x;
    };
    for (const Case& c : {Case{kTerrain | kEnemyHit, 1, {3.0f, 0.0f}, 1.75f - 1.0f / 64.0f},
                          Case{kEnemyHit, 1, {3.0f, 0.0f}, 3.0f},        // the shot passes walls
                          Case{kTerrain, 1, {1.5f, 0.0f}, 1.5f},         // the muzzle is short of it
                          Case{kTerrain, 0, {3.0f, 0.0f}, 3.0f}})       // the physical shape decides
    {
        KyProjectileData data;
        data.attackshape.mask = c.mask;
        data.attackImpactSearch = c.impactSearch;
        const Math::KyVector2 at = KyGun::PullBackFromWalls(data, {0.0f, 0.0f}, c.to);
        EXPECT_NEAR(at.x, c.x, 0.01f) << c.mask << " " << c.to.x;
        EXPECT_FLOAT_EQ(at.y, 0.0f);
    }
}

TEST_F(CombatQueryTest, AShotsEndIsClippedJustBeforeWhatItsAttackRayMeets)
{
    AddTarget({2.0f, 0.0f}, 1, kTerrain, false);
    struct Case
    {
        uint16_t flags, mask;
        float x;
    };
    for (const Case& c : {Case{0, kTerrain, 1.75f - 1.0f / 64.0f}, Case{0, 0, 3.0f}, Case{kEnemyHit, 0, 3.0f}})
    {
        Math::KyVector2 end(3.0f, 0.0f);
        KyProjectileUtil::ClipShotEndToCollision(c.flags, c.mask, {0.0f, 0.0f}, end);
        EXPECT_NEAR(end.x, c.x, 0.01f) << c.flags << " " << c.mask;
    }
}

TEST_F(CombatQueryTest, AreaQueryFindsEachLiveTargetOnce)
{
    Target& three = AddTarget({1.0f, 0.0f}, 3);
    Target& dead = AddTarget({-1.0f, 0.0f});
    dead.health->SetHealth(0.0f);
    Target& disabled = AddTarget({0.0f, 1.0f});
    disabled.volumes[0]->SetEnabled(false);
    AddTarget({0.0f, 1.0f}, 1, kEnemyHit, false);  // no health: no target
    AddTarget({9.0f, 0.0f});                       // out of range

    KyAreaHitQuery all;
    ASSERT_TRUE(all.FindAllInRange({0.0f, 0.0f}, 2.0f, kEnemyHit, 0, KyEntityHandle()));
    ASSERT_EQ(all.GetCount(), 1);
    EXPECT_EQ(all.GetEntities()[0], three.entity->GetHandle());

    // Any volume lets the disabled one in; the excluded entity stays out.
    KyAreaHitQuery any;
    any.m_anyVolume = true;
    any.FindAllInRange({0.0f, 0.0f}, 2.0f, kEnemyHit, 0, three.entity->GetHandle());
    ASSERT_EQ(any.GetCount(), 1);
    EXPECT_EQ(any.GetEntities()[0], disabled.entity->GetHandle());

    KyAreaDamageQuery::tParams params;
    KyAreaDamageQuery damage(params);
    ASSERT_TRUE(damage.Run({0.0f, 0.0f}, 2.0f, kEnemyHit, 0));
    ASSERT_EQ(damage.GetHits().size(), 1u);
    EXPECT_EQ(damage.GetHits()[0].entity, three.entity->GetHandle());
    EXPECT_EQ(damage.GetHits()[0].category, kEnemyHit);
    EXPECT_NEAR(damage.GetHits()[0].hitPosition.x, 1.0f, 1e-4f);
}

// The queries read a started target's life as its health stands at each
// query: one killed by a hit between two queries of a frame is passed over by
// the next, and a target that passes its life questions on to a dead owner
// (a proxy receiver beside a full health of its own) is no target. Unstarted
// targets (whose healths answer by message) read the same.
TEST_F(CombatQueryTest, ATargetKilledBetweenQueriesIsPassedOverByTheNext)
{
    for (const bool started : {true, false})
    {
        SCOPED_TRACE(started ? "started" : "not started");
        m_targets.clear();
        Target& near = AddTarget({1.0f, 0.0f});
        Target& far = AddTarget({2.0f, 0.0f});
        near.health->SetMaxHealth(10.0f, true);
        if (started)
        {
            near.entity->InitializeComponents();
            far.entity->InitializeComponents();
        }
        const auto area = [] {
            KyAreaHitQuery query;
            query.FindAllInRange({0.0f, 0.0f}, 3.0f, kEnemyHit, 0, KyEntityHandle());
            return query.GetEntities();
        };
        const auto sweep = [] {
            KyHitSweepQuery query;
            query.m_extraHits = 4;
            query.Run({0.0f, 0.0f}, {4.0f, 0.0f}, 0.1f, 0, 0, KyEntityHandle());
            std::vector<KyEntityHandle> hit;
            for (const KyHitSweepQuery::tHit& h : query.GetHits())
                hit.push_back(h.entity);
            return hit;
        };
        const auto aimed = [] {
            KyAimAssistQuery query(0.0f, false, {0.0f, 0.0f}, 4.0f, 10.0f, 10.0f, 2.0f, 2.0f, false);
            query.Run(kEnemyHit);
            return query.GetBestTarget();
        };
        const auto damaged = [] {
            KyAreaDamageQuery::tParams params;
            KyAreaDamageQuery query(params);
            query.Run({0.0f, 0.0f}, 3.0f, kEnemyHit, 0);
            std::vector<KyEntityHandle> hit;
            for (const KyAreaDamageQuery::tHit& h : query.GetHits())
                hit.push_back(h.entity);
            return hit;
        };
        const KyEntityHandle nearHandle = near.entity->GetHandle();
        const KyEntityHandle farHandle = far.entity->GetHandle();
        EXPECT_EQ(area().size(), 2u);
        EXPECT_EQ(sweep(), (std::vector<KyEntityHandle>{nearHandle, farHandle}));
        EXPECT_EQ(aimed(), nearHandle);

        KyDamageMessage::tApplyDamageInfo kill;
        kill.victim = nearHandle;
        kill.sourceType = kDamageSourceBasicShot;
        kill.damage = 20.0f;
        KyDamageMessage::ApplyDamage(kill);
        ASSERT_EQ(near.health->GetHealth(), 0.0f);
        EXPECT_EQ(area(), (std::vector<KyEntityHandle>{farHandle}));
        EXPECT_EQ(damaged(), (std::vector<KyEntityHandle>{farHandle}));
        EXPECT_EQ(sweep(), (std::vector<KyEntityHandle>{farHandle}));
        EXPECT_EQ(aimed(), farHandle);

        // The far one is no aim target any more; healed, the near one is again.
        KyEntityMessage notAimed(KyHash::Compute("SetAimTarget"));
        notAimed.SetArgument(false);
        KyEntityMgr::GetInstance()->SendMsg(farHandle, notAimed);
        EXPECT_TRUE(area().empty());
        EXPECT_EQ(aimed(), KyEntityHandle());
        EXPECT_EQ(sweep(), (std::vector<KyEntityHandle>{farHandle})) << "a sweep asks only whether it lives";
        near.health->SetHealth(5.0f);
        EXPECT_EQ(area(), (std::vector<KyEntityHandle>{nearHandle}));
        EXPECT_EQ(aimed(), nearHandle);

        // A health that stops answers nothing; one taken off its entity neither.
        near.health->SetActive(false);
        EXPECT_TRUE(area().empty());
        EXPECT_EQ(aimed(), KyEntityHandle());
        near.health->SetActive(true);
        near.entity->RemoveComponent(near.health);
        near.health = nullptr;
        EXPECT_TRUE(area().empty());
        EXPECT_EQ(aimed(), KyEntityHandle());

        // A proxy in front of the far one, which is dead, on a target whose own
        // health is full.
        KyDamageMessage::tApplyDamageInfo killFar = kill;
        killFar.victim = farHandle;
        KyDamageMessage::ApplyDamage(killFar);
        ASSERT_EQ(far.health->GetHealth(), 0.0f);
        Target& front = AddTarget({1.5f, 0.0f});
        auto* proxy = new KyProxyDamageReceiverComponent();
        proxy->SetTarget(farHandle);
        front.entity->AddComponent(proxy);
        if (started)
            front.entity->InitializeComponents();
        EXPECT_TRUE(area().empty());
        EXPECT_EQ(aimed(), KyEntityHandle());
        EXPECT_EQ(sweep(), (std::vector<KyEntityHandle>{nearHandle})) << "the near one has no health left to ask";
        for (Target& target : m_targets)
            target.collision->ReleaseBody();
    }
}

// A lead the query already holds (offered before it runs) is beaten only by a
// higher score: a target a little farther off but better aligned still beats
// it, one a little farther on the same line does not, and of two that score
// the same the first stays.
TEST_F(CombatQueryTest, AimAssistTakesOnlyATargetThatScoresAboveTheLead)
{
    const Math::KyVector2 leadPoint(2.0f * std::cos(0.0872665f), 2.0f * std::sin(0.0872665f));  // 5 degrees
    const struct
    {
        Math::KyVector2 target;
        bool beats;
    } cases[] = {
        {{2.05f, 0.0f}, true},                                            // on the axis, farther: aligned better
        {{1.5f, 0.0f}, true},                                             // nearer on the axis
        {{2.2f * leadPoint.x / 2.0f, 2.2f * leadPoint.y / 2.0f}, false},  // the same line, farther
        {leadPoint, false},                                               // the same score: the lead stays
        {{9.0f, 0.0f}, false},                                            // far off
    };
    KyEntity* leader = nullptr;
    NewActor({-50.0f, 0.0f}, false, &leader);
    const KyEntityHandle lead = leader->GetHandle();
    for (const auto& c : cases)
    {
        Target& target = AddTarget(c.target);
        target.entity->InitializeComponents();
        KyAimAssistQuery query(0.0f, false, {0.0f, 0.0f}, 10.0f, 10.0f, 10.0f, 2.0f, 2.0f, false);
        query.Offer(lead, leadPoint);
        ASSERT_EQ(query.GetBestTarget(), lead);
        query.Run(kEnemyHit);
        EXPECT_EQ(query.GetBestTarget(), c.beats ? target.entity->GetHandle() : lead)
            << c.target.x << ", " << c.target.y;
        target.collision->ReleaseBody();
    }
}

// A search scores each point it finds as an offer of that point would, in
// groups of four as alone: one target among three that cannot score (at the
// muzzle) is taken with an offer's score and turn, or not at all, in the
// cone, the band beside it, out of both, behind, at the muzzle and at the
// edge of the range, aiming narrow and wide (where the alignment stretches).
TEST_F(CombatQueryTest, AimAssistSearchScoresEachPointAsAnOfferOfItDoes)
{
    const Math::KyVector2 points[] = {{2.0f, 0.0f},   {3.0f, -0.3f}, {3.0f, 0.3f},  {3.0f, -0.6f}, {3.0f, 0.6f},
                                      {3.0f, -1.5f},  {9.9f, 0.1f},  {10.2f, 0.0f}, {-3.0f, 0.5f}, {-0.5f, -3.0f},
                                      {0.01f, 0.0f}, {0.7f, 0.02f}};
    for (const bool wide : {false, true})
        for (const int atMuzzle : {0, 3})
            for (const Math::KyVector2& point : points)
            {
                std::vector<Target*> made;
                for (int i = 0; i < atMuzzle; ++i)
                    made.push_back(&AddTarget({0.0f, 0.0f}));
                Target& target = AddTarget(point);
                made.push_back(&target);
                for (Target* each : made)
                    each->entity->InitializeComponents();
                const auto make = [wide] {
                    return wide ? KyAimAssistQuery(0.0f, false, {0.0f, 0.0f}, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, true)
                                : KyAimAssistQuery(0.0f, false, {0.0f, 0.0f}, 10.0f, 10.0f, 10.0f, 2.0f, 2.0f, false);
                };
                KyAimAssistQuery offered = make();
                offered.Offer(target.entity->GetHandle(), point);
                KyAimAssistQuery searched = make();
                ASSERT_TRUE(searched.Run(kEnemyHit));
                const std::string where = std::to_string(point.x) + ", " + std::to_string(point.y) +
                                          (wide ? " wide" : " narrow") + (atMuzzle != 0 ? " among four" : " alone");
                EXPECT_EQ(searched.GetBestTarget(), offered.GetBestTarget()) << where;
                EXPECT_EQ(searched.GetBestScore(), offered.GetBestScore()) << where;
                EXPECT_EQ(searched.GetBestAngle(), offered.GetBestAngle()) << where;
                for (Target* each : made)
                    each->collision->ReleaseBody();
            }
}

// Of the targets a search finds, two that score the same (one as far above
// the aim as the other is below it) are taken in the order the physics world
// reports them: the first leads, whichever side it is on, and a nearer one on
// the axis beats both.
TEST_F(CombatQueryTest, AimAssistTakesTheFirstReportedOfTwoEqualScores)
{
    for (const bool withNearer : {false, true})
    {
        SCOPED_TRACE(withNearer ? "with a nearer target on the axis" : "two equal targets");
        for (const float x : {2.0f, 3.0f, 4.0f})
        {
            Target& above = AddTarget({x, -0.2f});
            Target& below = AddTarget({x, 0.2f});
            above.entity->InitializeComponents();
            below.entity->InitializeComponents();
            Target* nearer = nullptr;
            if (withNearer)
            {
                nearer = &AddTarget({1.0f, 0.0f});
                nearer->entity->InitializeComponents();
            }
            // The order the world reports them in.
            KyAreaHitQuery order;
            order.FindAllInRange({0.0f, 0.0f}, 10.0f, kEnemyHit, 0, KyEntityHandle());
            ASSERT_EQ(order.GetCount(), withNearer ? 3 : 2);
            KyEntityHandle first;
            for (const KyEntityHandle& found : order.GetEntities())
                if (first.IsNull() && (found == above.entity->GetHandle() || found == below.entity->GetHandle()))
                    first = found;
            KyAimAssistQuery query(0.0f, false, {0.0f, 0.0f}, 10.0f, 10.0f, 10.0f, 2.0f, 2.0f, false);
            ASSERT_TRUE(query.Run(kEnemyHit));
            EXPECT_EQ(query.GetBestTarget(), withNearer ? nearer->entity->GetHandle() : first) << x;
            above.collision->ReleaseBody();
            below.collision->ReleaseBody();
            if (nearer != nullptr)
                nearer->collision->ReleaseBody();
        }
    }
}

TEST_F(CombatQueryTest, FindFirstStopsAtOne)
{
    AddTarget({1.0f, 0.0f});
    AddTarget({-1.0f, 0.0f});
    KyAreaHitQuery first;
    EXPECT_TRUE(first.FindFirstInRange({0.0f, 0.0f}, 2.0f, kEnemyHit, 0, KyEntityHandle()));
    EXPECT_EQ(first.GetCount(), 1);
}

TEST_F(CombatQueryTest, AreaDamageLeavesOutSourceAndExcludedUnlessAsked)
{
    Target& source = AddTarget({1.0f, 0.0f});
    Target& other = AddTarget({-1.0f, 0.0f});
    KyAreaDamageQuery::tParams params;
    params.source = source.entity->GetHandle();
    params.excluded.push_back(other.entity->GetHandle());
    KyAreaDamageQuery query(params);
    EXPECT_FALSE(query.Run({0.0f, 0.0f}, 2.0f, kEnemyHit, 0));
    params.includeSource = true;
    KyAreaDamageQuery withSource(params);
    EXPECT_TRUE(withSource.Run({0.0f, 0.0f}, 2.0f, kEnemyHit, 0));
    EXPECT_EQ(withSource.GetHits().size(), 1u);
}

TEST_F(CombatQueryTest, OverlapCollectorKeepsOneHandlePerEntity)
{
    Target& two = AddTarget({1.0f, 0.0f}, 2);
    Target& far = AddTarget({5.0f, 0.0f});
    KyCollisionSweep sweep;
    sweep.m_start = Math::KyVector2(0.5f, 0.0f);
    sweep.m_end = Math::KyVector2(1.5f, 0.0f);
    sweep.m_radius = 0.25f;
    sweep.m_oneSided = false;
    KyShapeOverlapCollector collector;
    collector.m_requireEnabledVolume = true;
    int added = 0;
    for (Target* target : {&two, &far})
        for (b2Fixture* fixture = target->collision->GetBody()->GetFixtureList(); fixture != nullptr;
             fixture = fixture->GetNext())
            added += collector.AddIfOverlapping(sweep, fixture, 0, -1) ? 1 : 0;
    EXPECT_EQ(added, 1);
    ASSERT_EQ(collector.GetEntities().size(), 1u);
    EXPECT_EQ(collector.GetEntities()[0], two.entity->GetHandle());
    // A category mask that misses refuses it.
    KyShapeOverlapCollector masked;
    masked.m_categoryMask = kTerrain;
    EXPECT_FALSE(masked.AddIfOverlapping(sweep, two.collision->GetBody()->GetFixtureList(), 0, -1));
}

// A gun with an aiming cone ("aim" up and down) in the physics world: a shot
// turns toward the best live target of its attack's category in the cone.
class GunAimAssistTest : public CombatQueryTest
{
protected:
    static constexpr float kDegrees = 57.29578f;

    static KyGunData Gun(float up, float down, float gravityScale = 0.0f, float speed = 20.0f, float life = 0.5f)
    {
        KyGunData gun;
        gun.id = "aimer";
        gun.firerate = KyFromToRange<float>{0.25f, 0.25f};
        KyProjectileData& p = gun.basicProjectile;
        p.speedMin = KyProjectileSpeedData(speed);
        p.speedMax = p.speedMin;
        p.life = life;
        p.aimUp = up;
        p.aimDown = down;
        p.body.gravityscale = gravityScale;
        return gun;
    }
    // The point `distance` from the muzzle (the origin) along the aim angle
    // (degrees, positive down), mirrored for a shooter facing left.
    static Math::KyVector2 Along(float degrees, float distance, bool facingLeft = false)
    {
        const float a = degrees / kDegrees;
        return {(facingLeft ? -1.0f : 1.0f) * std::cos(a) * distance, std::sin(a) * distance};
    }
    // The aim of one basic shot; the shooter stands so that its muzzle (half
    // a unit above its origin) is at the world origin.
    float Aim(const KyGunData& data, bool facingLeft = false, float deltaAim = 0.0f,
              const Math::KyVector2& movement = {})
    {
        if (m_shooter == nullptr)
            NewActor({0.0f, 0.5f}, true, &m_shooter);
        KyGun gun;
        gun.SetGunData(data, false);
        gun.Modifiers().aim = deltaAim;
        KyGunFireContext request;
        request.shooter = m_shooter->GetHandle();
        request.origin = Math::KyVector2(0.0f, 0.5f);
        request.attackFlags = 64;  // a player's attack: enemies' hit volumes
        request.facingLeft = facingLeft;
        request.movement = movement;
        KyGunDefs::tShotSetup setup;
        gun.DescribeShot(request, data.basicProjectile, data.basicShot, false, setup);
        EXPECT_NEAR(setup.muzzle.x, 0.0f, 1e-6f);
        EXPECT_NEAR(setup.muzzle.y, 0.0f, 1e-6f);
        return setup.aim;
    }

    KyEntity* m_shooter = nullptr;
};

TEST_F(GunAimAssistTest, AShotTurnsTowardATargetInsideItsConeAndNotOneOutside)
{
    // Cone 10 degrees either side; the shot flies 20 x 0.5 = 10 units.
    const struct
    {
        float targetDegrees;
        float distance;
        uint16_t category;
        bool alive;
        bool facingLeft;
        float aim;
    } cases[] = {
        {-5.0f, 4.0f, kEnemyHit, true, false, -5.0f},   // above, inside the cone
        {5.0f, 4.0f, kEnemyHit, true, false, 5.0f},     // below, inside
        {-5.0f, 4.0f, kEnemyHit, true, true, -5.0f},    // the same facing left
        {-20.0f, 4.0f, kEnemyHit, true, false, 0.0f},   // outside the cone
        {-5.0f, 12.0f, kEnemyHit, true, false, 0.0f},   // beyond the shot's reach
        {-5.0f, 4.0f, 32, true, false, 0.0f},           // a player: not this attack's target
        {-5.0f, 4.0f, kEnemyHit, false, false, 0.0f},   // dead
    };
    for (const auto& c : cases)
    {
        Target& target = AddTarget(Along(c.targetDegrees, c.distance, c.facingLeft), 1, c.category);
        if (!c.alive)
            target.health->SetHealth(0.0f);
        EXPECT_NEAR(Aim(Gun(10.0f, 10.0f), c.facingLeft), c.aim, 0.01f)
            << c.targetDegrees << " at " << c.distance << " category " << c.category;
        target.collision->ReleaseBody();
    }
}

// The best scoring candidate is dead: the shot turns to the best live one,
// whatever order the world reports them in.
TEST_F(GunAimAssistTest, ADeadLeaderGivesWayToTheBestLiveTarget)
{
    Target& dead = AddTarget(Along(0.0f, 2.0f));
    dead.health->SetHealth(0.0f);
    AddTarget(Along(-5.0f, 6.0f));
    AddTarget(Along(7.0f, 8.0f));
    EXPECT_NEAR(Aim(Gun(10.0f, 10.0f)), -5.0f, 0.01f);
}

TEST_F(GunAimAssistTest, AShooterNeverAimsAtItsOwnHitVolumes)
{
    KyCollisionInterface* own = NewActor({0.0f, 0.5f}, true, &m_shooter);
    KyPhysicsShapeDefinition box = Circle(0.25f, Along(-5.0f, 2.0f) - Math::KyVector2(0.0f, 0.5f));
    box.m_categoryBits = kEnemyHit;
    ASSERT_FALSE(own->AddVolume(new KyCollisionVolume(kCollisionVolumeHit), 7, box).IsEmpty());
    m_shooter->AddComponent(new KyHealthComponent());
    EXPECT_NEAR(Aim(Gun(10.0f, 10.0f)), 0.0f, 0.01f);
    // The same volume on another body is a target.
    AddTarget(Along(-5.0f, 2.0f));
    EXPECT_NEAR(Aim(Gun(10.0f, 10.0f)), -5.0f, 0.01f);
}

TEST_F(GunAimAssistTest, TheConeIsOffWithoutAnAimAndWidensWithTheAimModifier)
{
    AddTarget(Along(-20.0f, 4.0f));
    EXPECT_NEAR(Aim(Gun(10.0f, 10.0f)), 0.0f, 0.01f);
    EXPECT_NEAR(Aim(Gun(10.0f, 10.0f), false, 15.0f), -20.0f, 0.01f);
    // One side set: the other side's cone is the modifier alone.
    EXPECT_NEAR(Aim(Gun(25.0f, -1.0f)), -20.0f, 0.01f);
    EXPECT_NEAR(Aim(Gun(-1.0f, 25.0f)), 0.0f, 0.01f);
    EXPECT_NEAR(Aim(Gun(-1.0f, -1.0f), false, 30.0f), 0.0f, 0.01f);
}

TEST_F(GunAimAssistTest, ABackwardShotIsOnlyTurnedBackFurther)
{
    // Moving backwards with no aim: the shot leaves upward, and the cone may
    // turn it further back (a negative correction) but not forward again.
    const Math::KyVector2 back(-1.0f, 0.0f);
    const float upward = Aim(Gun(-1.0f, -1.0f), false, 0.0f, back);
    ASSERT_LT(upward, -89.0f);
    Target& behind = AddTarget(Along(upward - 5.0f, 4.0f));
    EXPECT_NEAR(Aim(Gun(10.0f, 10.0f), false, 0.0f, back), upward - 5.0f, 0.01f);
    behind.collision->ReleaseBody();
    AddTarget(Along(upward + 5.0f, 4.0f));
    EXPECT_NEAR(Aim(Gun(10.0f, 10.0f), false, 0.0f, back), upward, 0.01f);
}

TEST_F(GunAimAssistTest, ALobbedShotTakesTheFlatterArcThatReachesItsTarget)
{
    // Speed 15 under the world's gravity 28: a target 6 units ahead on the
    // level is reached at 24.15 or 65.85 degrees; the cone of 30 takes the
    // flatter one. A target 20 units ahead is out of reach.
    Target& near = AddTarget({6.0f, 0.0f});
    EXPECT_NEAR(Aim(Gun(30.0f, 30.0f, 1.0f, 15.0f, -1.0f)), -24.15f, 0.05f);
    EXPECT_NEAR(Aim(Gun(30.0f, 30.0f, 1.0f, 15.0f, -1.0f), true), 0.0f, 0.01f) << "facing away";
    near.collision->ReleaseBody();
    AddTarget({20.0f, 0.0f});
    EXPECT_NEAR(Aim(Gun(30.0f, 30.0f, 1.0f, 15.0f, -1.0f)), 0.0f, 0.01f);
}

// Four targets in a row along +x at 1, 2, 3, 4.
class SweepQueryTest : public CombatQueryTest
{
protected:
    std::vector<KyEntityHandle> Entities(const KyHitSweepQuery& query)
    {
        std::vector<KyEntityHandle> out;
        for (const KyHitSweepQuery::tHit& hit : query.GetHits())
            out.push_back(hit.entity);
        return out;
    }
    // The row's four targets, from the nearest.
    std::vector<KyEntityHandle> Row(float y, int32_t deflectAt = -1, int32_t deflect = 0,
                                    const std::vector<int32_t>& pierce = {0, 0, 0, 0})
    {
        std::vector<KyEntityHandle> row;
        for (int i = 0; i < 4; ++i)
            row.push_back(AddTarget({float(i + 1), y}, 1, kEnemyHit, true, i == deflectAt ? deflect : 0,
                                    pierce[size_t(i)])
                              .entity->GetHandle());
        return row;
    }
    // What the world reports to a bare sweep of the same path, in its order.
    std::vector<std::pair<KyEntityHandle, float>> Reported(const Math::KyVector2& from, const Math::KyVector2& to)
    {
        struct Recorder
        {
            std::vector<std::pair<KyEntityHandle, float>> reported;
            bool On(b2Fixture* fixture, const Math::KyVector2&, const Math::KyVector2&, float fraction)
            {
                reported.emplace_back(KyCollisionInterface::FromFixture(fixture)->GetOwner(), fraction);
                return true;
            }
        } recorder;
        KyCollisionQuerySweepPath query(from, to, 0.1f);
        query.m_callback.Set<&Recorder::On>(&recorder);
        query.RunQuery();
        return recorder.reported;
    }
    std::vector<KyEntityHandle> Sweep(float y, int32_t extra, bool budget = false, KyHitSweepQuery* out = nullptr)
    {
        KyHitSweepQuery local;
        KyHitSweepQuery& query = out != nullptr ? *out : local;
        query.m_extraHits = extra;
        query.m_pierceBudget = budget;
        query.Run({0.0f, y}, {6.0f, y}, 0.1f, 0, 0, KyEntityHandle());
        return Entities(query);
    }
};

TEST_F(SweepQueryTest, KeepsTheNearestLPlusOneTargets)
{
    const std::vector<KyEntityHandle> row = Row(0.0f);
    KyHitSweepQuery query;
    EXPECT_EQ(Sweep(0.0f, 2, false, &query), (std::vector<KyEntityHandle>{row[0], row[1], row[2]}));
    Math::KyVector2 stop;
    ASSERT_TRUE(query.GetStopPoint(stop));
    EXPECT_NEAR(stop.x, 3.0f - 0.25f, 0.05f);
    EXPECT_EQ(Sweep(0.0f, 0), (std::vector<KyEntityHandle>{row[0]}));
}

TEST_F(SweepQueryTest, AWallOrADeflectorEndsTheList)
{
    float y = 0.0f;
    for (uint16_t wall : {uint16_t(1), uint16_t(2), uint16_t(4)})
    {
        const std::vector<KyEntityHandle> row = Row(y);
        const KyEntityHandle block = AddTarget({1.5f, y}, 1, wall, false).entity->GetHandle();
        EXPECT_EQ(Sweep(y, 2), (std::vector<KyEntityHandle>{row[0], block})) << wall;
        y += 2.0f;
    }
    for (int32_t deflect : {2, 3})
    {
        const std::vector<KyEntityHandle> row = Row(y, 1, deflect);
        KyHitSweepQuery query;
        EXPECT_EQ(Sweep(y, 3, false, &query), (std::vector<KyEntityHandle>{row[0], row[1]})) << deflect;
        EXPECT_EQ(query.GetHits().back().deflect, deflect);
        y += 2.0f;
    }
}

// Each of the game's components that answer the deflect question is asked
// it by a sweep once it has started on its target: a shield's deflect part,
// a deflector, a projectile (each turns the sweep aside), a reflector (it
// sends it back and ends the list), and a separate receiver's proxy, which
// passes the question on to its owner (here one with a reflector).
TEST_F(SweepQueryTest, EveryAnswererOfTheDeflectQuestionIsAskedOnceStarted)
{
    struct Case
    {
        const char* name;
        std::function<KyComponentBase*()> make;
        int32_t deflect;
    };
    KyEntity* reflecting = nullptr;
    NewActor({0.0f, 50.0f}, false, &reflecting);
    auto* owners = new KyProjectileReflectorComponent();
    reflecting->AddComponent(owners);
    owners->Initialize();
    const std::vector<Case> cases = {
        {"shield part", [] { return new KyDeflectComponent(); }, 1},
        {"deflector", [] { return new KyProjectileDeflectorComponent(); }, 1},
        {"projectile", [] { return new KyProjectileComponent(); }, 1},
        {"reflector", [] { return new KyProjectileReflectorComponent(); }, 3},
        {"proxy",
         [reflecting] {
             auto* proxy = new KyProxyDamageReceiverComponent();
             proxy->SetTarget(reflecting->GetHandle());
             return proxy;
         },
         3},
    };
    float y = 0.0f;
    for (const Case& c : cases)
    {
        const std::vector<KyEntityHandle> row = Row(y);
        KyComponentBase* answerer = c.make();
        row[1].Get()->AddComponent(answerer);
        answerer->Initialize();
        KyHitSweepQuery query;
        Sweep(y, 3, false, &query);
        ASSERT_EQ(query.GetHits().size(), c.deflect > 1 ? 2u : 4u) << c.name;
        EXPECT_EQ(query.GetHits()[0].deflect, 0) << c.name;
        EXPECT_EQ(query.GetHits()[1].deflect, c.deflect) << c.name;
        y += 2.0f;
    }
}

// A target's answer may run queries of its own while a sweep asks it (a
// deflector looking around): their lists are their own, and the sweep's and
// the nested queries' results are whole, every time the same.
TEST_F(SweepQueryTest, QueriesRunFromInsideASweepKeepTheirOwnLists)
{
    const std::vector<KyEntityHandle> row = Row(0.0f);
    std::vector<int32_t> nestedCounts;
    bool asking = false;  // the inner sweep asks this target too
    auto* nested = new KyEntityTest::RecordingComponent("nested", 10);
    nested->m_onMessage = [&](KyEntityMessage& m) {
        if (m.GetId() != KyHash::Compute("QueryDeflectProjectile") || asking)
            return int32_t(kMsgResultNotHandled);
        asking = true;
        KyAreaHitQuery around;
        around.FindAllInRange({2.5f, 0.0f}, 1.2f, kEnemyHit, 0, KyEntityHandle());
        KyHitSweepQuery inner;
        inner.m_extraHits = 5;
        inner.Run({0.0f, 0.0f}, {6.0f, 0.0f}, 0.1f, 0, 0, KyEntityHandle());
        nestedCounts.push_back(around.GetCount() * 10 + int32_t(inner.GetHits().size()));
        asking = false;
        return int32_t(kMsgResultNotHandled);
    };
    row[1].Get()->AddComponent(nested);
    m_deflectAnswerers.Enter(*row[1].Get());
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(Sweep(0.0f, 3), row) << round;
        // Targets at 2 and 3 around 2.5; the inner sweep reaches all four.
        ASSERT_EQ(nestedCounts.size(), size_t(round + 1));
        EXPECT_EQ(nestedCounts.back(), 2 * 10 + 4) << round;
    }
}

// An entity is hit where the sweep first reaches it: a blocking fixture of
// its own further on stops nothing, and a target behind that fixture is hit.
TEST_F(SweepQueryTest, OnlyAnEntitysNearestFixtureCountsWhenItBlocksFurtherOn)
{
    for (const float y : {0.0f, 2.0f, 4.0f})
    {
        Target& near = AddTarget({1.0f, y});
        KyPhysicsShapeDefinition wall = Circle(0.25f, {0.6f + y * 0.05f, 0.0f});
        wall.m_categoryBits = kTerrain;
        ASSERT_FALSE(near.collision->AddVolume(new KyCollisionVolume(kCollisionVolumeHit), 7, wall).IsEmpty());
        const KyEntityHandle behind = AddTarget({2.2f, y}).entity->GetHandle();
        EXPECT_EQ(Sweep(y, 3), (std::vector<KyEntityHandle>{near.entity->GetHandle(), behind})) << y;
    }
}

TEST_F(SweepQueryTest, PierceBudgetAndFreeTargets)
{
    // Budget 3 (L = 2): four targets costing 1 each leave three; one that
    // answers -1 costs nothing, so all four stay.
    const std::vector<KyEntityHandle> paying = Row(0.0f);
    EXPECT_EQ(Sweep(0.0f, 2, true), (std::vector<KyEntityHandle>{paying[0], paying[1], paying[2]}));
    const std::vector<KyEntityHandle> free = Row(2.0f, -1, 0, {0, -1, 0, 0});
    KyHitSweepQuery query;
    EXPECT_EQ(Sweep(2.0f, 2, true, &query), free);
    Math::KyVector2 stop;
    ASSERT_TRUE(query.GetStopPoint(stop));
    EXPECT_GT(stop.x, 3.5f);
}

// A single-hit sweep keeps the nearest hit whichever way the world reports
// the fixtures, and of hits at one distance the one reported first, as the
// whole ordered list has it.
TEST_F(SweepQueryTest, ASingleHitIsTheNearestAndOfHitsAtOneDistanceTheFirstReported)
{
    const auto run = [](KyHitSweepQuery& query, const Math::KyVector2& from, const Math::KyVector2& to,
                        int32_t extra) {
        query.m_extraHits = extra;
        query.Run(from, to, 0.1f, 0, 0, KyEntityHandle());
        return query.GetHits().empty() ? KyEntityHandle() : query.GetHits().front().entity;
    };
    const std::vector<KyEntityHandle> row = Row(0.0f);
    KyHitSweepQuery query;
    EXPECT_EQ(run(query, {0.0f, 0.0f}, {6.0f, 0.0f}, 0), row[0]);
    EXPECT_EQ(query.GetHits().size(), 1u);
    EXPECT_EQ(run(query, {6.0f, 0.0f}, {0.0f, 0.0f}, 0), row[3]);
    EXPECT_EQ(query.GetHits().size(), 1u);

    // Two targets level with each other on either side of the path.
    for (int i = 0; i < 2; ++i)
    {
        AddTarget({1.0f + float(i), 4.25f});
        AddTarget({1.0f + float(i), 3.75f});
    }
    for (const float x : {0.0f, 6.0f})
    {
        KyHitSweepQuery all;
        run(all, {x, 4.0f}, {6.0f - x, 4.0f}, 3);
        ASSERT_EQ(all.GetHits().size(), 4u) << x;
        EXPECT_EQ(all.GetHits()[0].distance, all.GetHits()[1].distance) << x;
        KyEntityHandle firstReported;
        for (const auto& [entity, fraction] : Reported({x, 4.0f}, {6.0f - x, 4.0f}))
            if (fraction == all.GetHits()[0].distance && firstReported.IsNull())
                firstReported = entity;
        EXPECT_EQ(all.GetHits()[0].entity, firstReported) << x;
        EXPECT_EQ(run(query, {x, 4.0f}, {6.0f - x, 4.0f}, 0), all.GetHits()[0].entity) << x;
    }
}

// The kept hits do not depend on the order the world reports the fixtures
// in: rows made left to right, right to left and out of order, swept either
// way, keep the nearest L + 1 entities, each at its nearest fixture.
TEST_F(SweepQueryTest, TheKeptHitsDoNotDependOnTheOrderTheWorldReportsThem)
{
    // How the world reported each row: nearest first, farthest first, neither.
    std::set<int> reportedOrders;
    float y = 0.0f;
    for (const bool secondFixture : {false, true})
        for (const std::vector<int>& made : {std::vector<int>{0, 1, 2, 3, 4}, std::vector<int>{4, 3, 2, 1, 0},
                                             std::vector<int>{2, 4, 0, 3, 1}})
        {
            // Five targets at x = 1 to 5; the second may have a second
            // fixture at 3.5, its nearest when swept from the right.
            KyEntityHandle row[5];
            for (const int i : made)
            {
                Target& target = AddTarget({float(i + 1), y});
                row[i] = target.entity->GetHandle();
                if (i == 1 && secondFixture)
                {
                    KyPhysicsShapeDefinition far = Circle(0.25f, {1.5f, 0.0f});
                    far.m_categoryBits = kEnemyHit;
                    ASSERT_FALSE(
                        target.collision->AddVolume(new KyCollisionVolume(kCollisionVolumeHit), 7, far).IsEmpty());
                }
            }
            for (const bool forward : {true, false})
            {
                const Math::KyVector2 from(forward ? 0.0f : 6.0f, y);
                const Math::KyVector2 to(forward ? 6.0f : 0.0f, y);
                const std::vector<std::pair<KyEntityHandle, float>> reported = Reported(from, to);
                bool ascending = true;
                bool descending = true;
                for (size_t i = 1; i < reported.size(); ++i)
                {
                    ascending = ascending && reported[i - 1].second <= reported[i].second;
                    descending = descending && reported[i - 1].second > reported[i].second;
                }
                reportedOrders.insert(ascending ? 0 : descending ? 1 : 2);

                KyHitSweepQuery query;
                query.m_extraHits = 3;
                query.Run(from, to, 0.1f, 0, 0, KyEntityHandle());
                const std::vector<KyEntityHandle> expected =
                    forward         ? std::vector<KyEntityHandle>{row[0], row[1], row[2], row[3]}
                    : secondFixture ? std::vector<KyEntityHandle>{row[4], row[3], row[1], row[2]}
                                    : std::vector<KyEntityHandle>{row[4], row[3], row[2], row[1]};
                EXPECT_EQ(Entities(query), expected) << y << (forward ? " forward" : " back");
                ASSERT_EQ(query.GetHits().size(), 4u);
                for (size_t i = 1; i < 4; ++i)
                    EXPECT_LT(query.GetHits()[i - 1].distance, query.GetHits()[i].distance) << y;
            }
            y += 2.0f;
        }
    EXPECT_EQ(reportedOrders, (std::set<int>{0, 1, 2}));
}

TEST(SweepInsertTest, NearestHitOfAnEntityStaysAndHitsBehindABlockNeverEnter)
{
    KyHitSweepQuery query;
    query.m_extraHits = 3;
    const auto hit = [](int32_t index, float distance, bool blocks = false) {
        KyHitSweepQuery::tHit h;
        h.entity = KyEntityHandle::FromIndex(index);
        h.distance = distance;
        h.blocks = blocks;
        return h;
    };
    query.Insert(hit(5, 5.0f));
    query.Insert(hit(5, 2.0f));
    ASSERT_EQ(query.GetHits().size(), 1u);
    EXPECT_FLOAT_EQ(query.GetHits()[0].distance, 2.0f);
    query.Insert(hit(6, 3.0f, true));
    query.Insert(hit(7, 4.0f));  // behind the block
    query.Insert(hit(8, 1.0f));
    ASSERT_EQ(query.GetHits().size(), 3u);
    EXPECT_EQ(query.GetHits()[0].entity.GetIndex(), 8);
    EXPECT_EQ(query.GetHits()[2].entity.GetIndex(), 6);
}
}  // namespace


namespace
{
class AimAssistTest : public KyEntityTest::EntityFixture
{
protected:
    KyEntityHandle NewEntity() { return (new KyEntity())->GetHandle(); }
};

TEST_F(AimAssistTest, TargetOnTheAxisScoresSixteenPlusFourTimesCloseness)
{
    KyAimAssistQuery query(0.0f, false, {0.0f, 0.0f}, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, false);
    const KyEntityHandle onAxis = NewEntity();
    query.Offer(onAxis, {5.0f, 0.0f});
    EXPECT_EQ(query.GetBestTarget(), onAxis);
    EXPECT_FLOAT_EQ(query.GetBestScore(), 16.0f + 4.0f * 0.5f);
    EXPECT_FLOAT_EQ(query.GetBestAngle(), 0.0f);

    // Just outside the cone on the up side (15 degrees): the band answers
    // -up limit with at most 2.5 and never beats the cone.
    KyAimAssistQuery band(0.0f, false, {0.0f, 0.0f}, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, false);
    const KyEntityHandle beside = NewEntity();
    const float a = 15.0f * 0.017453292f;
    band.Offer(beside, {5.0f * std::cos(a), -5.0f * std::sin(a)});
    EXPECT_EQ(band.GetBestTarget(), beside);
    EXPECT_LE(band.GetBestScore(), 2.5f);
    EXPECT_FLOAT_EQ(band.GetBestAngle(), -10.0f);
    band.Offer(onAxis, {9.0f, 0.0f});
    EXPECT_EQ(band.GetBestTarget(), onAxis);

    // Beyond 1.25 x range the closeness bottoms out at -0.25 and a well
    // aligned target still scores.
    KyAimAssistQuery far(0.0f, true, {0.0f, 0.0f}, 10.0f, 10.0f, 10.0f, 0.0f, 0.0f, false);
    far.Offer(onAxis, {-30.0f, 0.0f});
    EXPECT_FLOAT_EQ(far.GetBestScore(), 16.0f - 1.0f);
}

TEST_F(AimAssistTest, LobTargetOutOfReachIsNeverChosen)
{
    KyLobAimAssistQuery weak({0.0f, 0.0f}, {0.0f, 0.0f}, -45.0f, false, 20.0f, 30.0f, 30.0f, 60.0f, 60.0f, 1.0f,
                             1.0f);
    weak.SetGravity({0.0f, 28.0f});
    weak.Offer(NewEntity(), {10.0f, 0.0f});
    EXPECT_FALSE(weak.GetBestTarget().IsValid());

    KyLobAimAssistQuery strong({0.0f, 0.0f}, {0.0f, 0.0f}, -45.0f, false, 20.0f, 30.0f, 30.0f, 60.0f, 60.0f, 20.0f,
                               1.0f);
    strong.SetGravity({0.0f, 28.0f});
    const KyEntityHandle target = NewEntity();
    strong.Offer(target, {10.0f, 0.0f});
    EXPECT_EQ(strong.GetBestTarget(), target);
    // The flatter of the two launch angles, given as an aim angle (negated).
    EXPECT_LT(strong.GetBestAngle(), 0.0f);
    EXPECT_GT(strong.GetBestAngle(), -45.0f);
}

TEST_F(AimAssistTest, TypedMessagesCarryTheirRecords)
{
    auto* target = new KyEntity();
    auto* recorder = new KyEntityTest::RecordingComponent("character", 0);
    std::vector<std::string> received;
    recorder->m_onMessage = [&received](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("SetBackpackData"))
        {
            const auto* data = m.GetPointerArgument<KyPickMeUpMessage::tBackpackData>();
            received.push_back("backpack[" + std::string(data->name.CStr()) + "|" + data->trail.CStr() + "|" +
                               std::to_string(data->slow) + "]");
        }
        if (m.GetId() == KyHash::Compute("SpawnDroppedGun "))
            received.push_back("gun " + std::to_string(m.GetArgument<KySpawnDroppedGunMessage::tDroppedGunInfo>().layerOffset));
        if (m.GetId() == KyHash::Compute("SpawnDroppedGun"))
            received.push_back("wrong name");
        if (m.GetId() == KyHash::Compute("PickMeUp"))
            return int32_t(kMsgResultHandled);
        return int32_t(kMsgResultNotHandled);
    };
    target->AddComponent(recorder);
    KyPickMeUpMessage::SetBackpackData(target->GetHandle(), nullptr, nullptr, 0);
    KySpawnDroppedGunMessage::tDroppedGunInfo gun;
    gun.layerOffset = 1;
    KySpawnDroppedGunMessage::Send(target->GetHandle(), &gun);
    EXPECT_EQ(received, (std::vector<std::string>{"backpack[||0]", "gun 1"}));
    EXPECT_EQ(KyPickMeUpMessage::Send(target->GetHandle(), KyEntityHandle(), target->GetHandle(), "a", "b", 1, 0, 0),
              0);
    EXPECT_EQ(KyPickMeUpMessage::Send(target->GetHandle(), target->GetHandle(), target->GetHandle(), "a", nullptr, 1,
                                      0, 0),
              kMsgResultHandled);
}
}  // namespace
