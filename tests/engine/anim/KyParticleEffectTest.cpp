#include "engine/anim/KyParticleEffect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/anim/KyParticle.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/render/KyMovieClipObject.h"
#include "tests/engine/anim/KyParticleTestSupport.h"

namespace
{
using KyParticleEffectTest = KyParticleTest;

// Counts the live particles whose asset clip came from the named template index.
int LiveParticles(const KyParticleManager& manager) { return manager.GetLiveParticleCount(); }

TEST_F(KyParticleEffectTest, SpawnScheduleAndLifetime)
{
    ASSERT_TRUE(Load(R"(
      <template name="late"><param type="spawndelay" value="2"/><particle><param type="asset" value="a"/></particle></template>
      <template name="bursts"><param type="spawninterval" value="0.1"/><param type="effecttime" value="1"/>
        <particle><param type="asset" value="a"/><param type="particletime" value="-1"/></particle></template>)"));
    // Endless effect time -1 with spawn delay 2: a time left of 1 s, so it ends before its first burst.
    KyParticleEffect* late = m_manager->SpawnEffect("late", 0, 0, 0);
    EXPECT_FLOAT_EQ(late->m_timeLeft, 1.0f);
    for (int i = 0; i < 70; ++i)
        m_manager->UpdateAll(nullptr, 1.0f / 60.0f, false);
    EXPECT_FALSE(late->IsAlive());
    EXPECT_EQ(LiveParticles(*m_manager), 0);

    // No delay: the first burst in the first update; a dt larger than the
    // interval still gives one burst per update.
    KyParticleEffect* bursts = m_manager->SpawnEffect("bursts", 0, 0, 0);
    m_manager->UpdateAll(nullptr, 0.0f, false);
    EXPECT_EQ(LiveParticles(*m_manager), 1);
    m_manager->UpdateAll(nullptr, 0.35f, false);
    EXPECT_EQ(LiveParticles(*m_manager), 2);
    m_manager->UpdateAll(nullptr, 0.0f, false);  // the carried overshoot is due now
    EXPECT_EQ(LiveParticles(*m_manager), 3);
    // Paused effects wait unless they update while paused.
    m_manager->UpdateAll(nullptr, 5.0f, true);
    EXPECT_TRUE(bursts->IsAlive());
    m_manager->UpdateAll(nullptr, 5.0f, false);
    EXPECT_FALSE(bursts->IsAlive());
}

TEST_F(KyParticleEffectTest, FixedCountsComeFirstAndTheRestFromLaterTemplates)
{
    ASSERT_TRUE(Load(R"(<template name="mix"><param type="numperspawn" value="5"/><param type="spawninterval" value="10"/>
        <particle><param type="asset" value="first"/><param type="particletime" value="-1"/></particle>
        <particle><param type="asset" value="second"/><param type="numperspawn" value="3"/><param type="particletime" value="-1"/></particle>
      </template>)"));
    const KyParticleEffectTemplate* t = Find("mix");
    ASSERT_NE(t, nullptr);
    m_manager->SpawnEffect("mix", 0, 0, 0);
    m_manager->UpdateAll(nullptr, 0.0f, false);
    EXPECT_EQ(LiveParticles(*m_manager), 5);
    // Every particle is of the second kind: no "first" clip was ever asked for.
    EXPECT_EQ(m_factory.m_assets, std::vector<std::string>(5, "second"));
}

TEST_F(KyParticleEffectTest, OffscreenEffectsEndButOneOnTheEdgeStays)
{
    ASSERT_TRUE(Load(R"(<template name="e"><param type="effectremovewhenoffscreen" value="true"/></template>)"));
    KyFixedCamera camera(0, 100, 0, 100);
    KyParticleEffect* edge = m_manager->SpawnEffect("e", 100, 50, 0);
    KyParticleEffect* outside = m_manager->SpawnEffect("e", 100.5f, 50, 0);
    m_manager->UpdateAll(&camera, 0.1f, false);
    EXPECT_TRUE(edge->IsAlive());
    EXPECT_FALSE(outside->IsAlive());
    // A relative override box reaches into the view.
    KyParticleEffect* boxed = m_manager->SpawnEffect("e", 110, 50, 0);
    boxed->SetOverrideBoundingBox(Math::KyAABB(-20, -1, 0, 1), kParticleBoxRelative);
    m_manager->UpdateAll(&camera, 0.1f, false);
    EXPECT_TRUE(boxed->IsAlive());
}

KyDisplayNodeObject* g_attachedNode = nullptr;

TEST_F(KyParticleEffectTest, AttachedEffectsFollowTheirEntityAndStayWhenItIsGone)
{
    ASSERT_TRUE(Load(R"(<template name="e"/>)"));
    KySmartPointer<KyDisplayNodeObject> entity(new KyDisplayNodeObject());
    entity->SetPosition(40, 50);
    entity->SetDepth(9);
    g_attachedNode = entity.Get();
    KyParticleUtil::SetEntityResolver([](uint32_t id) { return id == 7 ? g_attachedNode : nullptr; });
    KyParticleEffect* effect = m_manager->SpawnEffect("e", 0, 0, 0);
    effect->m_attachedEntity = 7;
    effect->m_attachmentOffset = Math::KyVector2(1, 2);
    m_manager->UpdateAll(nullptr, 0.1f, false);
    EXPECT_FLOAT_EQ(effect->m_position.x, 41.0f);
    EXPECT_FLOAT_EQ(effect->m_position.y, 52.0f);
    EXPECT_EQ(effect->m_depth, 9);
    // The entity is gone: the effect keeps its last position and keeps running.
    g_attachedNode = nullptr;
    m_manager->UpdateAll(nullptr, 0.1f, false);
    EXPECT_TRUE(effect->IsAlive());
    EXPECT_FLOAT_EQ(effect->m_position.x, 41.0f);
    KyParticleUtil::SetEntityResolver(nullptr);
}

// A particle set up by hand on layer 1.
class KyParticleMotionTest : public KyParticleTest
{
protected:
    KyParticle& Make(const KyParticleTemplate& t = KyParticleTemplate())
    {
        m_particle.InitWorldSpaceParticle(&m_layers, t, "", 0, kParticlePlayLoop, "", kParticlePlayNone, 1,
                                          Math::KyVector2(0, 0), true, 0);
        m_particle.m_life = -1.0f;
        return m_particle;
    }
    void TearDown() override
    {
        m_particle.Release();
        KyParticleTest::TearDown();
    }
    KyParticle m_particle;
};

TEST_F(KyParticleMotionTest, LifeSizeAndOrientation)
{
    KyParticle& p = Make();
    ASSERT_TRUE(p.IsAlive());
    ASSERT_NE(p.GetClip()->GetNode()->GetParent(), nullptr);
    p.m_life = 0.01f;
    p.Update(nullptr, 1.0f / 60.0f, false);
    EXPECT_FALSE(p.IsAlive());
    EXPECT_EQ(m_factory.m_released, 1);

    KyParticle& q = Make();
    q.SetSize(1.0f, 3.0f, 2.0f);
    q.Update(nullptr, 1.0f, false);
    EXPECT_FLOAT_EQ(q.GetSize(), 2.0f);
    q.Update(nullptr, 5.0f, false);
    EXPECT_FLOAT_EQ(q.GetSize(), 3.0f);
    EXPECT_FLOAT_EQ(q.GetClip()->GetNode()->GetScale().x, 3.0f);

    q.SetFlag(KyParticle::kFlagOrientToPath, true);
    q.m_rotation = 33.0f;
    q.m_velocity = Math::KyVector2(0, 0);
    q.Update(nullptr, 0.1f, false);
    EXPECT_FLOAT_EQ(q.m_rotation, 33.0f);
    q.m_velocity = Math::KyVector2(0, -10);
    q.Update(nullptr, 0.1f, false);
    EXPECT_FLOAT_EQ(q.m_rotation, 90.0f);
}

TEST_F(KyParticleMotionTest, OffscreenRemovalRespectsTheVelocity)
{
    KyFixedCamera camera(0, 100, 0, 100);
    struct Case
    {
        float x, y, vx, vy;
        bool excludeVelocity;
        bool removed;
    };
    // Clip bounds are 10 wide, centred on the particle.
    const Case cases[] = {
        {-20, 50, -1, 0, false, true},   // beyond xMin moving away
        {-20, 50, 1, 0, false, false},   // beyond xMin coming back
        {50, 120, 0, -1, false, false},  // beyond yMax coming back
        {50, 120, 0, -1, true, true},    // same, velocity excluded
        {50, 50, -1, 0, false, false},   // inside
    };
    for (const Case& c : cases)
    {
        KyParticle& p = Make();
        p.SetFlag(KyParticle::kFlagRemoveWhenOffscreen, true);
        p.SetFlag(KyParticle::kFlagExcludeVelocity, c.excludeVelocity);
        p.m_position = Math::KyVector2(c.x, c.y);
        p.m_velocity = Math::KyVector2(c.vx, c.vy);
        p.Update(&camera, 0.001f, false);
        EXPECT_EQ(!p.IsAlive(), c.removed) << c.x << "," << c.y;
    }
}

// A particle whose clip bounds were cached at its spawn is removed by its
// placed box, as one without: clips drawn away from their origin, turned and
// sized, reach beyond the view from a position inside it.
TEST_F(KyParticleMotionTest, OffscreenRemovalOfCachedBoundsFollowsThePlacedBox)
{
    KyFixedCamera camera(0, 100, 0, 100);
    struct Case
    {
        const char* name;
        Math::KyAABB bounds;
        float x, y, vx, vy, rotation, size;
        bool removed;
    };
    const Case cases[] = {
        {"small box in the middle", {-5, -5, 5, 5}, 50, 50, 1, 0, 0, 1, false},
        {"drawn far right of its origin, beyond the right edge", {30, -2, 40, 2}, 75, 50, 1, 0, 0, 1, true},
        {"the same coming back", {30, -2, 40, 2}, 75, 50, -1, 0, 0, 1, false},
        {"the same just inside", {30, -2, 40, 2}, 65, 50, 1, 0, 0, 1, false},
        {"turned half round, beyond the left edge", {30, -2, 40, 2}, 25, 50, -1, 0, 180, 1, true},
        {"turned a quarter, beyond the bottom edge", {30, -2, 40, 2}, 50, 75, 0, 1, 90, 1, true},
        {"tripled, beyond the right edge", {20, -1, 25, 1}, 45, 50, 1, 0, 0, 3, true},
        {"tripled, just inside", {20, -1, 25, 1}, 38, 50, 1, 0, 0, 3, false},
        {"a big box round the view", {-80, -80, 80, 80}, 50, 50, 1, 1, 0, 1, false},
        {"beyond the top, far from the origin's scale", {-5, -5, 5, 5}, 50, -6, 0, -1, 0, 1, true},
    };
    for (const Case& c : cases)
    {
        KyParticle& p = Make();
        p.SetFlag(KyParticle::kFlagRemoveWhenOffscreen, true);
        m_factory.m_last->m_bounds = c.bounds;
        p.CacheClipBounds();
        p.m_position = Math::KyVector2(c.x, c.y);
        p.m_velocity = Math::KyVector2(c.vx, c.vy);
        p.m_rotation = c.rotation;
        p.SetSize(c.size, c.size, 0.0f);
        // The box moves on after the spawn: the cached bounds are what counts.
        m_factory.m_last->m_bounds = Math::KyAABB(-1, -1, 1, 1);
        p.Update(&camera, 0.001f, false);
        EXPECT_EQ(!p.IsAlive(), c.removed) << c.name;
    }
}

// The box of cached bounds, sized and turned, is kept from one update to the
// next: a particle that turns, grows or flips after its first update leaves
// by its new box, one that keeps them by the same box moved.
TEST_F(KyParticleMotionTest, OffscreenRemovalFollowsATurnSizeOrFlipAfterTheFirstUpdate)
{
    KyFixedCamera camera(0, 100, 0, 100);
    struct Case
    {
        const char* name;
        float rotation, size;
        bool flipHorizontal;
        bool removed;
    };
    // Drawn right of its origin at x 30..40, the particle at x 25 moving left
    // is inside the view until its box lies left of it.
    const Case cases[] = {
        {"kept as it was", 0, 1, false, false},
        {"turned half round", 180, 1, false, true},
        {"flipped", 0, 1, true, true},
        {"grown to three times, flipped", 0, 3, true, true},
        {"shrunk to nothing", 0, 0, false, false},
    };
    for (const Case& c : cases)
    {
        KyParticle& p = Make();
        p.SetFlag(KyParticle::kFlagRemoveWhenOffscreen, true);
        m_factory.m_last->m_bounds = Math::KyAABB(30, -2, 40, 2);
        p.CacheClipBounds();
        p.m_position = Math::KyVector2(25, 50);
        p.m_velocity = Math::KyVector2(-1, 0);
        p.m_rotation = 0.0f;
        p.SetSize(1.0f, 1.0f, 0.0f);
        p.SetFlag(KyParticle::kFlagFlipHorizontal, false);
        p.Update(&camera, 0.001f, false);
        ASSERT_TRUE(p.IsAlive()) << c.name;
        p.m_rotation = c.rotation;
        p.SetSize(c.size, c.size, 0.0f);
        p.SetFlag(KyParticle::kFlagFlipHorizontal, c.flipHorizontal);
        p.Update(&camera, 0.001f, false);
        EXPECT_EQ(!p.IsAlive(), c.removed) << c.name;
    }
}

TEST_F(KyParticleMotionTest, FrameRateOverrideStepsTheClipEverySixthTick)
{
    KyParticle& p = Make();
    p.m_velocity = Math::KyVector2(1, 0);
    p.SetFrameRateOverride(0.0f, 10.0f, 10, true);
    const float dt = 1.0f / 60.0f;
    int moves = 0;
    for (int tick = 1; tick <= 12; ++tick)
    {
        // Clips advance on every second tick.
        if (tick % 2 == 0)
            KyMovieClipObject::SetClipStepAdvance();
        else
            KyMovieClipObject::SetClipStepNone();
        const float before = p.m_position.x;
        p.Update(nullptr, dt, false);
        if (p.m_position.x != before)
        {
            ++moves;
            EXPECT_EQ(tick % 6, 0) << tick;
            EXPECT_FLOAT_EQ(p.m_position.x - before, dt * 6.0f);
        }
    }
    KyMovieClipObject::SetClipStepNone();
    EXPECT_EQ(moves, 2);
    EXPECT_FALSE(p.GetClip()->GetNode()->IsActive());
    // After the window the clip ticks by itself again.
    p.m_age = 20.0f;
    p.Update(nullptr, dt, false);
    EXPECT_TRUE(p.GetClip()->GetNode()->IsActive());
}

TEST_F(KyParticleMotionTest, RadialAndTangentSpeedsMoveAlongAndAroundTheSpawnPoint)
{
    // One unit right of the spawn point, no velocity: a radial speed moves
    // it outwards, a tangent speed a quarter turn on (down the y axis), and
    // an acceleration from rest moves it from the second tick on.
    struct Case
    {
        const char* what;
        float radialSpeed, radialAccel, tangentSpeed, tangentAccel;
        Math::KyVector2 afterOne, afterTwo;
    };
    const Case cases[] = {
        {"radial speed", 10, 0, 0, 0, {2, 0}, {3, 0}},
        {"tangent speed", 0, 0, 10, 0, {1, 1}, {0.2928932f, 1.7071068f}},
        {"radial acceleration", 0, 10, 0, 0, {1, 0}, {1.1f, 0}},
        {"tangent acceleration", 0, 0, 0, 10, {1, 0}, {1, 0.1f}},
        {"neither", 0, 0, 0, 0, {1, 0}, {1, 0}},
    };
    for (const Case& c : cases)
    {
        KyParticle& p = Make();
        p.m_spawnOrigin = Math::KyVector2(0, 0);
        p.m_position = Math::KyVector2(1, 0);
        p.m_velocity = Math::KyVector2(0, 0);
        p.SetRadialMotion(c.radialSpeed, c.radialAccel);
        p.SetTangentMotion(c.tangentSpeed, c.tangentAccel);
        p.Update(nullptr, 0.1f, false);
        EXPECT_NEAR(p.m_position.x, c.afterOne.x, 1e-5f) << c.what;
        EXPECT_NEAR(p.m_position.y, c.afterOne.y, 1e-5f) << c.what;
        p.Update(nullptr, 0.1f, false);
        EXPECT_NEAR(p.m_position.x, c.afterTwo.x, 1e-5f) << c.what;
        EXPECT_NEAR(p.m_position.y, c.afterTwo.y, 1e-5f) << c.what;
    }
}

TEST_F(KyParticleMotionTest, TheNodeDrawsThePlaceTurnSizeAndFlipsOfEveryTick)
{
    // A node told the particle's place, turn and scale every tick, as the
    // particle's own node was told before it was told only what changed:
    // after each tick the two must agree to the bit, world transform too.
    KySmartPointer<KyDisplayNodeObject> told(new KyDisplayNodeObject());
    KyParticle& p = Make();
    p.m_velocity = Math::KyVector2(3, -1);
    struct Step
    {
        const char* what;
        void (*change)(KyParticle&);
    };
    const Step steps[] = {
        {"still", [](KyParticle&) {}},
        {"turning", [](KyParticle& q) { q.SetTurning(90.0f, 0.0f); }},
        {"turned no more", [](KyParticle& q) { q.SetTurning(0.0f, 0.0f); }},
        {"set upright", [](KyParticle& q) { q.m_rotation = 0.0f; }},
        {"set to minus zero", [](KyParticle& q) {
             q.m_rotation = -0.0f;
             q.SetTurning(-0.0f, 0.0f);  // so that the turn stays minus zero
         }},
        {"set to a turn", [](KyParticle& q) { q.m_rotation = 45.0f; }},
        {"flipped across", [](KyParticle& q) { q.SetFlag(KyParticle::kFlagFlipHorizontal, true); }},
        {"flipped upside down", [](KyParticle& q) { q.SetFlag(KyParticle::kFlagFlipVertical, true); }},
        {"growing", [](KyParticle& q) { q.SetSize(1.0f, 4.0f, 1.0f); }},
        {"unflipped", [](KyParticle& q) {
             q.SetFlag(KyParticle::kFlagFlipHorizontal, false);
             q.SetFlag(KyParticle::kFlagFlipVertical, false);
         }},
        {"set to its size", [](KyParticle& q) { q.SetSize(q.GetTargetSize(), q.GetTargetSize(), 0.0f); }},
    };
    auto bits = [](float value) {
        uint32_t out;
        std::memcpy(&out, &value, sizeof(out));
        return out;
    };
    for (const Step& step : steps)
    {
        for (int tick = 0; tick < 3; ++tick)
        {
            step.change(p);
            p.Update(nullptr, 1.0f / 60.0f, false);
            told->SetPosition(p.m_position.x, p.m_position.y);
            told->SetRotation(p.m_rotation);
            told->SetScale(p.HasFlag(KyParticle::kFlagFlipHorizontal) ? -p.GetSize() : p.GetSize(),
                           p.HasFlag(KyParticle::kFlagFlipVertical) ? -p.GetSize() : p.GetSize());
            KyDisplayNodeObject* node = p.GetClip()->GetNode();
            ASSERT_EQ(node, p.GetNode());
            EXPECT_EQ(bits(node->GetRotation()), bits(told->GetRotation())) << step.what;
            EXPECT_EQ(bits(node->GetScale().x), bits(told->GetScale().x)) << step.what;
            EXPECT_EQ(bits(node->GetScale().y), bits(told->GetScale().y)) << step.what;
            EXPECT_EQ(bits(node->GetPosition().x), bits(told->GetPosition().x)) << step.what;
            for (const Math::KyVector3& point : {Math::KyVector3(1, 0, 0), Math::KyVector3(0, 2, 0)})
            {
                const Math::KyVector3 drawn = node->LocalToWorld(point);
                const Math::KyVector3 meant = told->LocalToWorld(point);
                EXPECT_EQ(bits(drawn.x), bits(meant.x)) << step.what;
                EXPECT_EQ(bits(drawn.y), bits(meant.y)) << step.what;
            }
        }
    }
}

TEST_F(KyParticleMotionTest, AParticleSetUpAgainMovesItsNewClip)
{
    // Set up twice without an end between: the first clip goes back to the
    // factory (and is deleted by it), and the updates move the second.
    KyParticle& p = Make();
    Make();
    ASSERT_EQ(m_factory.m_released, 1);
    KyFakeParticleClip* clip = m_factory.m_last;
    ASSERT_EQ(p.GetClip(), clip);
    p.m_position = Math::KyVector2(5, 6);
    p.m_velocity = Math::KyVector2(0, 0);
    p.Update(nullptr, 0.1f, false);
    EXPECT_TRUE(p.IsAlive());
    EXPECT_FLOAT_EQ(clip->GetNode()->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(clip->GetNode()->GetPosition().y, 6.0f);
    p.Release();
    EXPECT_EQ(p.GetNode(), nullptr);
    EXPECT_EQ(m_factory.m_released, 2);
}

TEST_F(KyParticleMotionTest, AParticleDropsItsTrailEffectEveryStretchItMoves)
{
    ASSERT_TRUE(Load(R"(<template name="trail"><param type="effecttime" value="100"/>
        <param type="spawninterval" value="1000"/><param type="numperspawn" value="0"/></template>)"));
    // One unit a tick; a trail effect every two and a half units.
    struct Case
    {
        const char* what;
        const char* effect;
        float base, spread, speed;
        int dropped;
    };
    const Case cases[] = {
        {"a fixed stretch", "trail", 2.5f, 0.0f, 60.0f, 3},
        {"a stretch drawn from a spread", "trail", 0.0f, 2.5f, 60.0f, -1},
        {"standing still", "trail", 2.5f, 0.0f, 0.0f, 0},
        {"no stretch", "trail", 0.0f, 0.0f, 60.0f, 0},
        {"no effect", "", 2.5f, 0.0f, 60.0f, 0},
    };
    for (const Case& c : cases)
    {
        m_manager->KillAllEffects();
        KyParticle& p = Make();
        p.m_childEffect = c.effect;
        p.SetChildDistance(KyRandomRange{c.base, c.spread});
        p.m_childCountdown = 2.5f;
        p.m_velocity = Math::KyVector2(c.speed, 0);
        for (int tick = 0; tick < 9; ++tick)
            p.Update(nullptr, 1.0f / 60.0f, false);
        if (c.dropped < 0)
            EXPECT_GE(m_manager->GetLiveEffectCount(), 1) << c.what;
        else
            EXPECT_EQ(m_manager->GetLiveEffectCount(), c.dropped) << c.what;
    }
}

// A particle whose slow motion (from the spawn point, turning, growing, trail
// effects) is neutral skips it in its updates. Each case sets one slow field
// alone, at the start or after two updates, on a particle and on a twin that
// always reads the slow motion (given a field that is not neutral but moves
// it by nothing: a trail distance without a trail effect, or for the trail
// case a turn of minus zero by minus zero); the two must move, turn, grow,
// live and drop trail effects alike, to the bit, tick after tick.
TEST_F(KyParticleMotionTest, SkippingNeutralSlowMotionMovesAParticleAsReadingItDoes)
{
    ASSERT_TRUE(Load(R"(<template name="trail"><param type="effecttime" value="100"/>
        <param type="spawninterval" value="1000"/><param type="numperspawn" value="0"/></template>)"));
    struct Case
    {
        const char* what;
        void (*set)(KyParticle&);
        bool neutral;  // whether the particle is taken for neutral once set
        int setAtTick;
        bool trail = false;  // the case gives the particle a trail
    };
    const Case cases[] = {
        {"nothing set", [](KyParticle&) {}, true, 0},
        {"all set neutral", [](KyParticle& p) {
             p.SetRadialMotion(0.0f, 0.0f);
             p.SetTangentMotion(0.0f, 0.0f);
             p.SetTurning(0.0f, 0.0f);
             p.SetSize(2.0f, 2.0f, 0.0f);
             p.SetChildDistance(KyRandomRange{0.0f, 0.0f});
         }, true, 0},
        {"radial speed", [](KyParticle& p) { p.SetRadialMotion(3.0f, 0.0f); }, false, 0},
        {"radial acceleration", [](KyParticle& p) { p.SetRadialMotion(0.0f, 30.0f); }, false, 2},
        {"tangent speed", [](KyParticle& p) { p.SetTangentMotion(3.0f, 0.0f); }, false, 2},
        {"tangent acceleration", [](KyParticle& p) { p.SetTangentMotion(0.0f, 30.0f); }, false, 0},
        {"turning speed", [](KyParticle& p) { p.SetTurning(90.0f, 0.0f); }, false, 2},
        {"turning acceleration", [](KyParticle& p) { p.SetTurning(0.0f, 900.0f); }, false, 0},
        {"a turn of minus zero", [](KyParticle& p) {
             p.m_rotation = -0.0f;
             p.SetTurning(-0.0f, 0.0f);
         }, false, 0},
        {"growing", [](KyParticle& p) { p.SetSize(1.0f, 4.0f, 0.05f); }, false, 2},
        {"shrinking to its size", [](KyParticle& p) { p.SetSize(1.0f, 0.9f, 0.05f); }, false, 0},
        {"a trail", [](KyParticle& p) {
             p.m_childEffect = "trail";
             p.SetChildDistance(KyRandomRange{0.05f, 0.0f});
         }, false, 2, true},
        {"a trail from a spread", [](KyParticle& p) {
             p.m_childEffect = "trail";
             p.SetChildDistance(KyRandomRange{0.0f, 0.05f});
         }, false, 0, true},
    };
    auto bits = [](float value) {
        uint32_t out;
        std::memcpy(&out, &value, sizeof(out));
        return out;
    };
    constexpr int kTicks = 8;
    struct Seen
    {
        bool alive;
        uint32_t x, y, rotation, size, nodeRotation, nodeScale;
        int32_t effects;
    };
    for (const Case& c : cases)
    {
        Seen seen[2][kTicks];
        for (int twin = 0; twin < 2; ++twin)
        {
            m_manager->KillAllEffects();
            KyParticle& p = Make();
            p.m_childEffect = "";
            p.SetSize(1.0f, 1.0f, 0.0f);
            p.SetRadialMotion(0.0f, 0.0f);
            p.SetTangentMotion(0.0f, 0.0f);
            p.SetTurning(0.0f, 0.0f);
            p.SetChildDistance(KyRandomRange{0.0f, 0.0f});
            p.m_childCountdown = 0.1f;
            p.m_spawnOrigin = Math::KyVector2(0, 0);
            p.m_position = Math::KyVector2(1, 0.5f);
            p.m_velocity = Math::KyVector2(3, -1);
            p.m_gravity = Math::KyVector2(0, 9.8f);
            p.m_drag = 0.1f;
            p.m_rotation = 10.0f;
            p.m_life = 0.12f;
            ASSERT_TRUE(p.HasNeutralSlowMotion()) << c.what;
            const bool reading = twin == 1;
            const bool trail = c.trail;
            // The twin is given its field again after the case's, which may
            // set every slow field.
            auto readAlways = [reading, trail](KyParticle& q) {
                if (reading && trail)
                    q.SetTurning(-0.0f, -0.0f);
                else if (reading)
                    q.SetChildDistance(KyRandomRange{1.0f, 0.0f});
            };
            readAlways(p);
            for (int tick = 0; tick < kTicks; ++tick)
            {
                if (tick == c.setAtTick)
                {
                    c.set(p);
                    readAlways(p);
                    if (!reading)
                    {
                        EXPECT_EQ(p.HasNeutralSlowMotion(), c.neutral) << c.what;
                    }
                }
                if (reading)
                {
                    ASSERT_FALSE(p.HasNeutralSlowMotion()) << c.what << ": the twin skips the slow motion";
                }
                if (p.IsAlive())
                    p.Update(nullptr, 1.0f / 60.0f, false);
                Seen& s = seen[twin][tick];
                s.alive = p.IsAlive();
                s.x = bits(p.m_position.x);
                s.y = bits(p.m_position.y);
                s.rotation = bits(p.m_rotation);
                s.size = bits(p.GetSize());
                s.nodeRotation = p.GetNode() != nullptr ? bits(p.GetNode()->GetRotation()) : 0;
                s.nodeScale = p.GetNode() != nullptr ? bits(p.GetNode()->GetScale().x) : 0;
                s.effects = m_manager->GetLiveEffectCount();
            }
        }
        for (int tick = 0; tick < kTicks; ++tick)
        {
            const Seen& skipping = seen[0][tick];
            const Seen& reading = seen[1][tick];
            EXPECT_EQ(skipping.alive, reading.alive) << c.what << ", tick " << tick;
            EXPECT_EQ(skipping.x, reading.x) << c.what << ", tick " << tick;
            EXPECT_EQ(skipping.y, reading.y) << c.what << ", tick " << tick;
            EXPECT_EQ(skipping.rotation, reading.rotation) << c.what << ", tick " << tick;
            EXPECT_EQ(skipping.size, reading.size) << c.what << ", tick " << tick;
            EXPECT_EQ(skipping.nodeRotation, reading.nodeRotation) << c.what << ", tick " << tick;
            EXPECT_EQ(skipping.nodeScale, reading.nodeScale) << c.what << ", tick " << tick;
            EXPECT_EQ(skipping.effects, reading.effects) << c.what << ", tick " << tick;
        }
    }
}

TEST_F(KyParticleMotionTest, WithoutALayerOrAssetTheParticleGoesAtItsFirstUpdate)
{
    KyParticleTemplate t;
    t.asset = "missing";
    KyParticle& p = Make(t);
    EXPECT_TRUE(HasLog(kLogError, "failed to load assets 'missing'"));
    p.Update(nullptr, 0.1f, false);
    EXPECT_FALSE(p.IsAlive());

    KyParticleTemplate noLayer;
    noLayer.asset = "a";
    p.InitWorldSpaceParticle(&m_layers, noLayer, "", 0, kParticlePlayLoop, "", kParticlePlayNone, -1,
                             Math::KyVector2(0, 0), true, 0);
    ASSERT_TRUE(p.IsAlive());
    p.Update(nullptr, 0.1f, false);
    EXPECT_FALSE(p.IsAlive());
}

TEST_F(KyParticleEffectTest, EdgeAndGroundPlacement)
{
    ASSERT_TRUE(Load(R"(
      <template name="left"><param type="spawninterval" value="100"/><particle><param type="asset" value="a"/>
        <param type="spawn" value="leftedge" x="20"/><param type="particletime" value="-1"/>
        <param type="speed"><param type="x" value="-7"/></param></particle></template>
      <template name="top"><param type="spawninterval" value="100"/><particle><param type="asset" value="a"/>
        <param type="spawn" value="topedge" y="4" retainx="true"/><param type="particletime" value="-1"/>
        <param type="origin"><param type="x" value="3"/></param></particle></template>
      <template name="ground"><param type="spawninterval" value="100"/><particle><param type="asset" value="a"/>
        <param type="spawn" value="ground" y="300"/><param type="particletime" value="-1"/></particle></template>)"));
    KyFixedCamera camera(0, 100, 0, 200);
    m_manager->SpawnEffect("left", 50, 50, 0);
    m_manager->UpdateAll(&camera, 0.0f, false);
    KyParticle* p = m_manager->GetParticlePool().GetActiveHead();
    ASSERT_NE(p, nullptr);
    // Clip 10 wide centred on its origin: xMin - 20 - 5.
    EXPECT_FLOAT_EQ(p->m_position.x, -25.0f);
    EXPECT_FLOAT_EQ(p->m_velocity.x, 7.0f);
    m_manager->KillAllEffects();

    m_manager->SpawnEffect("top", 50, 50, 0);
    m_manager->UpdateAll(&camera, 0.0f, false);
    p = m_manager->GetParticlePool().GetActiveHead();
    EXPECT_FLOAT_EQ(p->m_position.x, 53.0f);
    EXPECT_FLOAT_EQ(p->m_position.y, 0.0f - 4.0f - 5.0f);
    m_manager->KillAllEffects();

    m_manager->SpawnEffect("ground", 50, 50, 0);
    m_manager->UpdateAll(&camera, 0.0f, false);
    p = m_manager->GetParticlePool().GetActiveHead();
    EXPECT_FLOAT_EQ(p->m_position.y, 300.0f);
    EXPECT_GE(p->m_position.x, -5.0f);
    EXPECT_LE(p->m_position.x, 105.0f);
}

// A particle that checks the view caches its clip's bounds as they stood at
// its spawn, whichever way it was placed (an edge spawn asks the clip for
// them to place the particle too); one that does not, or whose clip has none,
// caches none. They all come into the view.
TEST_F(KyParticleEffectTest, AViewCheckedParticleCachesItsClipsBoundsAtSpawnHoweverPlaced)
{
    ASSERT_TRUE(Load(R"(
      <template name="normal"><param type="spawninterval" value="100"/><particle><param type="asset" value="a"/>
        <param type="particletime" value="-1"/>
        <param type="speed"><param type="x" value="5"/><param type="y" value="5"/></param>
        <param type="removewhenoffscreen" value="true"/></particle></template>
      <template name="top"><param type="spawninterval" value="100"/><particle><param type="asset" value="a"/>
        <param type="spawn" value="topedge" y="4"/><param type="particletime" value="-1"/>
        <param type="speed"><param type="x" value="5"/><param type="y" value="5"/></param>
        <param type="removewhenoffscreen" value="true"/></particle></template>
      <template name="left"><param type="spawninterval" value="100"/><particle><param type="asset" value="a"/>
        <param type="spawn" value="leftedge" x="20"/><param type="particletime" value="-1"/>
        <param type="speed"><param type="x" value="5"/><param type="y" value="5"/></param>
        <param type="removewhenoffscreen" value="true"/></particle></template>
      <template name="left unchecked"><param type="spawninterval" value="100"/><particle><param type="asset" value="a"/>
        <param type="spawn" value="leftedge" x="20"/><param type="particletime" value="-1"/>
        <param type="speed"><param type="x" value="5"/><param type="y" value="5"/></param></particle></template>)"));
    struct Case
    {
        const char* effect;
        Math::KyAABB clipBounds;
        bool cached;
    };
    const Case cases[] = {
        {"normal", {-3, -6, 9, 2}, true},
        {"top", {-3, -6, 9, 2}, true},
        {"left", {-3, -6, 9, 2}, true},
        {"left", Math::KyAABB(), false},
        {"left unchecked", {-3, -6, 9, 2}, false},
    };
    KyFixedCamera camera(0, 100, 0, 200);
    for (const Case& c : cases)
    {
        m_manager->KillAllEffects();
        m_factory.m_bounds = c.clipBounds;
        m_manager->SpawnEffect(c.effect, 50, 50, 0);
        m_manager->UpdateAll(&camera, 0.0f, false);
        KyParticle* p = m_manager->GetParticlePool().GetActiveHead();
        ASSERT_NE(p, nullptr) << c.effect;
        const Math::KyAABB& box = p->m_cachedBounds;
        EXPECT_EQ(box.m_valid, c.cached) << c.effect;
        if (c.cached)
        {
            EXPECT_FLOAT_EQ(box.m_minX, c.clipBounds.m_minX) << c.effect;
            EXPECT_FLOAT_EQ(box.m_minY, c.clipBounds.m_minY) << c.effect;
            EXPECT_FLOAT_EQ(box.m_maxX, c.clipBounds.m_maxX) << c.effect;
            EXPECT_FLOAT_EQ(box.m_maxY, c.clipBounds.m_maxY) << c.effect;
        }
    }
}

// A particle names its trail effect and the effect of a collision after its
// own effect ended and its pool element took on another template, and after
// the templates were cleared and loaded again; a particle of a template the
// manager never took names them too.
TEST_F(KyParticleEffectTest, AParticleKeepsItsEffectNamesAfterItsEffectAndTheTemplatesAreGone)
{
    MakeManager(16, 1);
    const char* templates = R"(
      <template name="burst"><param type="effecttime" value="0.01"/><param type="spawninterval" value="1000"/>
        <particle><param type="asset" value="a"/><param type="particletime" value="-1"/>
          <param type="childeffect" value="trail"/><param type="childdistance" value="2.5"/>
          <param type="collisionparticle" value="hit"/><param type="collisionparticlechance" value="100"/>
          <param type="speed"><param type="x" value="60"/></param></particle></template>
      <template name="other"><param type="effecttime" value="50"/><param type="spawninterval" value="1000"/>
        <particle><param type="asset" value="b"/><param type="particletime" value="-1"/>
          <param type="childeffect" value="smoke"/><param type="childdistance" value="1"/>
          <param type="collisionparticle" value="spark"/><param type="collisionparticlechance" value="100"/>
        </particle></template>
      <template name="trail"><param type="effecttime" value="100"/><param type="spawninterval" value="1000"/>
        <param type="numperspawn" value="0"/></template>)";
    ASSERT_TRUE(Load(templates));
    m_manager->SpawnEffect("burst", 0, 0, 0);
    m_manager->UpdateAll(nullptr, 0.02f, false);
    KyParticle* p = m_manager->GetParticlePool().GetActiveHead();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(m_manager->GetLiveEffectCount(), 0);
    EXPECT_STREQ(p->m_childEffect.CStr(), "trail");
    EXPECT_STREQ(p->m_collisionParticle.CStr(), "hit");

    // The one pool element takes on the other template.
    ASSERT_NE(m_manager->SpawnEffect("other", 0, 0, 0), nullptr);
    EXPECT_STREQ(p->m_childEffect.CStr(), "trail");
    EXPECT_STREQ(p->m_collisionParticle.CStr(), "hit");

    m_manager->KillAllEffects();
    m_manager->SpawnEffect("burst", 0, 0, 0);
    m_manager->UpdateAll(nullptr, 0.02f, false);
    p = m_manager->GetParticlePool().GetActiveHead();
    ASSERT_NE(p, nullptr);
    m_manager->ClearTemplates();
    ASSERT_TRUE(Load(templates));
    EXPECT_STREQ(p->m_childEffect.CStr(), "trail");
    EXPECT_STREQ(p->m_collisionParticle.CStr(), "hit");
    // Moving three units drops the trail effect, of its template loaded again.
    for (int tick = 0; tick < 3; ++tick)
        m_manager->UpdateAll(nullptr, 1.0f / 60.0f, false);
    const KyParticleEffect* dropped = m_manager->GetEffectPool().GetActiveHead();
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->GetTemplate().numPerSpawn.m_base, 0u);

    // A template handed to the effect by its user, not through the manager.
    m_manager->KillAllEffects();
    KyParticleTemplate kind;
    kind.asset = "a";
    kind.layer = 1;
    kind.particleTime = KyRandomRange{-1.0f, 0.0f};
    kind.childEffect = "trail";
    kind.collisionParticle = "hit";
    KyParticleEffectTemplate own;
    own.spawnInterval = KyRandomRange{1000.0f, 0.0f};
    own.particles.push_back(kind);
    bool takenOver = false;
    KyParticleEffect* effect = m_manager->GetFreeParticleEffect(takenOver);
    ASSERT_NE(effect, nullptr);
    effect->Init(m_manager, &m_layers, own, 0, 0, 0);
    own.particles.front().childEffect = "changed";
    own.particles.front().collisionParticle = "changed";
    m_manager->UpdateAll(nullptr, 0.0f, false);
    p = m_manager->GetParticlePool().GetActiveHead();
    ASSERT_NE(p, nullptr);
    effect->Reset();
    EXPECT_STREQ(p->m_childEffect.CStr(), "trail");
    EXPECT_STREQ(p->m_collisionParticle.CStr(), "hit");
}

TEST_F(KyParticleEffectTest, EffectModifiersReachNewParticles)
{
    ASSERT_TRUE(Load(R"(<template name="e"><param type="spawninterval" value="100"/><particle><param type="asset" value="a"/>
        <param type="particletime" value="-1"/><param type="size"><param type="initsize" value="1"/>
        <param type="finalsize" value="2"/><param type="time" value="3"/></param>
        <param type="collisionparticle" value="hit"/><param type="collisionparticlechance" value="0"/></particle></template>)"));
    KyParticleEffect* effect = m_manager->SpawnEffect("e", 0, 0, 0);
    effect->m_scale = 2.0f;
    effect->m_stencilState = 4;
    effect->m_paletteGroupKey = 11;
    effect->m_paletteKey = 12;
    effect->m_forceFlipHorizontal = 1;
    m_manager->UpdateAll(nullptr, 0.0f, false);
    KyParticle* p = m_manager->GetParticlePool().GetActiveHead();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->GetSize(), 2.0f);
    EXPECT_FLOAT_EQ(p->GetTargetSize(), 4.0f);
    EXPECT_FLOAT_EQ(p->GetSizeRate(), 2.0f / 6.0f);
    EXPECT_TRUE(p->HasFlag(KyParticle::kFlagFlipHorizontal));
    EXPECT_TRUE(p->m_collisionParticle.IsEmpty());
    auto* clip = static_cast<KyFakeParticleClip*>(p->GetClip());
    EXPECT_EQ(clip->m_stencil, 4);
    EXPECT_EQ(clip->m_palette, std::make_pair(11u, 12u));
    EXPECT_FLOAT_EQ(clip->GetNode()->GetScale().x, -2.0f);
}

// A burst thrown along a hit: the impact factor turns each particle's
// horizontal speed along the direction (on top of its vertical speed), the
// boost is added after; an effect spawned afresh in the same pool element
// starts unshaped.
TEST_F(KyParticleEffectTest, AShapedEffectThrowsItsParticlesAlongTheDirectionPlusTheBoost)
{
    ASSERT_TRUE(Load(R"(<template name="e"><param type="spawninterval" value="100"/><particle><param type="asset" value="a"/>
        <param type="particletime" value="-1"/><param type="speed"><param type="x" value="4"/>
        <param type="y" value="-1"/></param></particle></template>)"));
    struct Case
    {
        float impact;
        Math::KyVector2 direction, boost, expected;
    };
    const Case cases[] = {
        {0.0f, {0.6f, -0.8f}, {0.0f, 0.0f}, {4.0f, -1.0f}},   // unshaped
        {0.5f, {0.6f, -0.8f}, {0.0f, 0.0f}, {1.2f, -2.6f}},   // 4 * 0.5 along (0.6, -0.8), then -1
        {0.5f, {0.6f, -0.8f}, {1.0f, 2.0f}, {2.2f, -0.6f}},   // and the boost
        {0.0f, {0.0f, 0.0f}, {-3.0f, 0.0f}, {1.0f, -1.0f}},   // the boost alone
    };
    for (const Case& c : cases)
    {
        KyParticleEffect* effect = m_manager->SpawnEffect("e", 0, 0, 0);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->m_impactFactor, 0.0f) << "a new effect starts unshaped";
        EXPECT_EQ(effect->m_velocityBoost.x, 0.0f);
        effect->m_impactFactor = c.impact;
        effect->m_impactDirection = c.direction;
        effect->m_velocityBoost = c.boost;
        m_manager->UpdateAll(nullptr, 0.0f, false);
        KyParticle* p = m_manager->GetParticlePool().GetActiveHead();
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->m_velocity.x, c.expected.x, 1e-5f) << c.impact;
        EXPECT_NEAR(p->m_velocity.y, c.expected.y, 1e-5f) << c.impact;
        m_manager->KillAllEffects();
    }
}
}  // namespace
