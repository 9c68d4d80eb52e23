#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/KyBenchReferencePaths.h"
#include "engine/anim/KyParticleAngle.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/core/KyRandNumManager.h"
#include "tests/engine/anim/KyParticleTestSupport.h"

namespace
{
using KyParticleManagerTest = KyParticleTest;

// One particle per burst, endless effect, long-lived particles.
const char* kSteady = R"(<template name="steady"><param type="spawninterval" value="100"/>
    <particle><param type="asset" value="a"/><param type="particletime" value="-1"/></particle></template>)";

TEST_F(KyParticleManagerTest, PoolsHoldTheirSizesAndTheOldestEffectIsTakenOver)
{
    EXPECT_EQ(m_manager->GetParticlePool().GetCapacity(), 2048u);
    EXPECT_EQ(m_manager->GetEffectPool().GetCapacity(), 1024u);
    ASSERT_TRUE(Load(R"(<template name="e"/>)"));

    KyParticleEffect* first = m_manager->SpawnEffect("e", 0, 0, 0);
    KyParticleEffect* second = m_manager->SpawnEffect("e", 0, 0, 0);
    first->m_keep = 1;
    KyParticleEffect* fourth = nullptr;  // the third oldest
    for (uint32_t i = 2; i < 1024; ++i)
    {
        KyParticleEffect* spawned = m_manager->SpawnEffect("e", float(i), 0, 0);
        ASSERT_NE(spawned, nullptr);
        if (i == 2)
            fourth = spawned;
    }
    EXPECT_EQ(m_log.Count("Ran out of particle effects."), 0);
    EXPECT_EQ(m_manager->GetLiveEffectCount(), 1024);

    // The 1,025th takes over the oldest effect that is not kept, and warns once.
    KyParticleEffect* third = m_manager->SpawnEffect("e", 5, 6, 7);
    EXPECT_EQ(third, second);
    EXPECT_EQ(third->m_position.x, 5.0f);
    EXPECT_EQ(third->m_depth, 7);
    EXPECT_EQ(m_log.Count("Ran out of particle effects."), 1);
    EXPECT_EQ(m_manager->GetLiveEffectCount(), 1024);
    // The taken-over effect counts as the newest: the next one goes to the next oldest.
    EXPECT_EQ(m_manager->SpawnEffect("e", 8, 0, 0), fourth);
    EXPECT_EQ(second->m_position.x, 5.0f);
    EXPECT_EQ(m_log.Count("Ran out of particle effects."), 2);

    for (KyParticleEffect* e = m_manager->GetEffectPool().GetActiveHead(); e != nullptr; e = e->m_next)
        e->m_keep = 1;
    EXPECT_EQ(m_manager->SpawnEffect("e", 0, 0, 0), nullptr);
    EXPECT_EQ(m_log.Count("Ran out of particle effects."), 3);

    // Kill all leaves kept effects running.
    second->m_keep = 0;
    m_manager->KillAllEffects();
    EXPECT_EQ(m_manager->GetLiveEffectCount(), 1023);
    EXPECT_TRUE(first->IsAlive());
    EXPECT_FALSE(second->IsAlive());
}

TEST_F(KyParticleManagerTest, TheOldestParticleIsTakenOverThroughTheDeferredRelease)
{
    MakeManager(4, 8);
    ASSERT_TRUE(Load(kSteady));
    for (int i = 0; i < 4; ++i)
        m_manager->SpawnEffect("steady", float(i), 0, 0);
    m_manager->UpdateAll(nullptr, 1.0f / 60.0f, false);
    ASSERT_EQ(m_manager->GetLiveParticleCount(), 4);
    KyParticle* oldest = m_manager->GetParticlePool().GetActiveHead();
    EXPECT_EQ(oldest->m_spawnOrigin.x, 0.0f);

    m_manager->SpawnEffect("steady", 9, 0, 0);
    m_manager->UpdateAll(nullptr, 1.0f / 60.0f, false);
    EXPECT_EQ(m_log.Count("Ran out of particles."), 1);
    EXPECT_EQ(m_factory.m_deferred, 1);
    EXPECT_EQ(m_manager->GetLiveParticleCount(), 4);
    // The taken-over element now carries the newest particle at the active tail.
    EXPECT_TRUE(oldest->IsAlive());
    EXPECT_EQ(oldest->m_spawnOrigin.x, 9.0f);
    EXPECT_EQ(oldest->m_next, nullptr);

    m_manager->KillAllEffects();
    EXPECT_EQ(m_manager->GetLiveParticleCount(), 0);
    EXPECT_EQ(m_manager->GetParticlePool().GetFreeCount(), 4u);
    EXPECT_EQ(m_factory.m_created, m_factory.m_released + m_factory.m_deferred);
}

// A full pool is asked once for each particle of each effect: the warning
// comes once a tick however many particles the tick takes over.
TEST_F(KyParticleManagerTest, AFullPoolWarnsOnceATick)
{
    MakeManager(4, 16);
    ASSERT_TRUE(Load(kSteady));
    for (int i = 0; i < 10; ++i)
        m_manager->SpawnEffect("steady", float(i), 0, 0);
    m_manager->UpdateAll(nullptr, 1.0f / 60.0f, false);
    EXPECT_EQ(m_factory.m_deferred, 6);
    EXPECT_EQ(m_log.Count("Ran out of particles."), 1);

    for (int i = 0; i < 3; ++i)
        m_manager->SpawnEffect("steady", float(i), 0, 0);
    m_manager->UpdateAll(nullptr, 1.0f / 60.0f, false);
    EXPECT_EQ(m_factory.m_deferred, 9);
    EXPECT_EQ(m_log.Count("Ran out of particles."), 2);
    EXPECT_EQ(m_manager->GetLiveParticleCount(), 4);
}

TEST_F(KyParticleManagerTest, GoreOffSpawnsTheGorelessAlternative)
{
    ASSERT_TRUE(Load(R"(<template name="blood"><param type="gorelesseffect" value="dust"/></template>
                        <template name="dust"><param type="effecttime" value="3"/></template>
                        <template name="gone"><param type="gorelesseffect" value="nothing"/></template>
                        <template name="loopA"><param type="gorelesseffect" value="loopB"/></template>
                        <template name="loopB"><param type="gorelesseffect" value="loopA"/></template>)"));
    m_manager->SetGoreEnabled(false);
    KyParticleEffect* effect = m_manager->SpawnEffect("blood", 0, 0, 0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetTemplate().effectTime.m_base, 3.0f);
    EXPECT_EQ(m_manager->SpawnEffect("gone", 0, 0, 0), nullptr);
    EXPECT_TRUE(HasLog(kLogError, "Particle effect template \"nothing\" does not exist."));
    // Alternatives that name each other end with an error instead of recursing forever.
    EXPECT_EQ(m_manager->SpawnEffect("loopA", 0, 0, 0), nullptr);
    m_manager->SetGoreEnabled(true);
    EXPECT_EQ(m_manager->SpawnEffect("blood", 0, 0, 0)->GetTemplate().effectTime.m_base, -1.0f);
}

TEST_F(KyParticleManagerTest, ChildEffectsSpawnAtOnceAndDieWithTheirParent)
{
    ASSERT_TRUE(Load(R"(<template name="parent"><param type="childeffect" value="kid"/><param type="childeffect" value="kid"/>
                          <param type="killallchildrenondeath" value="true"/><param type="effecttime" value="0.05"/></template>
                        <template name="kid"/>)"));
    KyParticleEffect* parent = m_manager->SpawnEffect("parent", 1, 2, 3);
    ASSERT_EQ(parent->GetChildEffects().size(), 2u);
    KyParticleEffect* kid = parent->GetChildEffects()[0].m_effect;
    EXPECT_EQ(kid->m_position.y, 2.0f);
    EXPECT_EQ(m_manager->GetLiveEffectCount(), 3);
    m_manager->UpdateAll(nullptr, 0.1f, false);
    EXPECT_FALSE(kid->IsAlive());
    EXPECT_EQ(m_manager->GetLiveEffectCount(), 0);
}

// A child that ended before its parent gives its pool element back; the
// element may carry another effect by the time the parent ends, and that one
// is not the parent's to end.
TEST_F(KyParticleManagerTest, AParentEndsOnlyTheChildrenItSpawned)
{
    // Room for the parent and its two children only.
    MakeManager(16, 3);
    ASSERT_TRUE(Load(R"(<template name="parent"><param type="childeffect" value="kid"/><param type="childeffect" value="long"/>
                          <param type="killallchildrenondeath" value="true"/><param type="effecttime" value="1"/></template>
                        <template name="kid"><param type="effecttime" value="0.05"/></template>
                        <template name="long"/>
                        <template name="other"/>)"));
    KyParticleEffect* parent = m_manager->SpawnEffect("parent", 0, 0, 0);
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->GetChildEffects().size(), 2u);
    KyParticleEffect* kid = parent->GetChildEffects()[0].m_effect;
    KyParticleEffect* longChild = parent->GetChildEffects()[1].m_effect;

    // The short child ends; its element goes back to the pool and an
    // unrelated effect takes it.
    m_manager->UpdateAll(nullptr, 0.1f, false);
    ASSERT_FALSE(kid->IsAlive());
    KyParticleEffect* unrelated = m_manager->SpawnEffect("other", 7, 0, 0);
    ASSERT_EQ(unrelated, kid) << "the pool hands out the element the child left";
    EXPECT_FALSE(parent->GetChildEffects()[0].IsCurrent());
    EXPECT_TRUE(parent->GetChildEffects()[1].IsCurrent());

    // The parent ends: its living child goes with it, the unrelated effect stays.
    m_manager->UpdateAll(nullptr, 1.0f, false);
    EXPECT_FALSE(parent->IsAlive());
    EXPECT_FALSE(longChild->IsAlive());
    EXPECT_TRUE(unrelated->IsAlive());
    EXPECT_EQ(unrelated->m_position.x, 7.0f);
    EXPECT_EQ(m_manager->GetLiveEffectCount(), 1);
}

// An effect that ends keeps the storage of its template's lists and of its
// children's list: the pool element takes on the next effect, of the same
// template or another, without allocating, and with that template's content.
TEST_F(KyParticleManagerTest, AnEndedEffectKeepsItsListsStorageForTheNextEffect)
{
    MakeManager(16, 3);
    ASSERT_TRUE(Load(R"(<template name="two"><param type="effecttime" value="0.05"/><param type="spawninterval" value="100"/>
                          <param type="childeffect" value="kid"/><param type="childeffect" value="kid"/>
                          <param type="killallchildrenondeath" value="true"/>
                          <particle><param type="asset" value="a"/></particle>
                          <particle><param type="asset" value="b"/></particle></template>
                        <template name="kid"/>
                        <template name="one"><param type="spawninterval" value="100"/>
                          <particle><param type="asset" value="c"/></particle></template>)"));
    KyParticleEffect* effect = m_manager->SpawnEffect("two", 0, 0, 0);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->GetTemplate().particles.size(), 2u);
    ASSERT_EQ(effect->GetChildEffects().size(), 2u);
    const KyParticleTemplate* particles = effect->GetTemplate().particles.data();

    m_manager->UpdateAll(nullptr, 0.1f, false);
    ASSERT_FALSE(effect->IsAlive());
    EXPECT_TRUE(effect->GetTemplate().particles.empty());
    EXPECT_TRUE(effect->GetTemplate().childEffects.empty());
    EXPECT_TRUE(effect->GetChildEffects().empty());
    EXPECT_GE(effect->GetTemplate().particles.capacity(), 2u);
    EXPECT_GE(effect->GetTemplate().childEffects.capacity(), 2u);
    EXPECT_GE(effect->GetChildEffects().capacity(), 2u);

    // Each element takes on a template as it stands in the manager, in the storage it kept.
    struct Case
    {
        const char* name;
        std::vector<const char*> assets;
    };
    for (const Case& c : {Case{"one", {"c"}}, Case{"two", {"a", "b"}}})
    {
        m_manager->KillAllEffects();
        KyParticleEffect* next = m_manager->SpawnEffect(c.name, 0, 0, 0);
        ASSERT_NE(next, nullptr) << c.name;
        const std::vector<KyParticleTemplate>& got = next->GetTemplate().particles;
        ASSERT_EQ(got.size(), c.assets.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].asset, KyParticleString(c.assets[i])) << c.name;
        if (next == effect)
        {
            EXPECT_EQ(got.data(), particles) << c.name;
        }
    }
}

// A small pool kept full by bursts whose particles end at different ages and
// drop trail effects as they move, so that every tick frees particles in the
// middle of the walk, spawns new ones during it and takes the oldest over
// (some already updated this tick, some not yet, the one updating among
// them). After each tick every particle stands once on the active list and
// was updated once: one that lived through the tick (its stamp still on it)
// is one tick older, and one new in the tick (spawned, or a taken-over
// element spawned again) is one tick old.
TEST_F(KyParticleManagerTest, EachTickUpdatesEveryLiveParticleOnceThroughSpawnsEndsAndTakeovers)
{
    constexpr float kDt = 1.0f / 64.0f;
    constexpr uint32_t kPool = 24;
    MakeManager(kPool, 64);
    ASSERT_TRUE(Load(R"(<template name="burst"><param type="numperspawn" min="1" max="4"/>
          <param type="spawninterval" value="0.03"/><param type="effecttime" value="0.4"/>
          <particle><param type="asset" value="a"/><param type="particletime" min="0.02" max="0.5"/>
            <param type="speed"><param type="x" min="20" max="60"/></param>
            <param type="childeffect" value="spark"/><param type="childdistance" min="0.2" max="1.5"/></particle></template>
        <template name="spark"><param type="numperspawn" value="1"/><param type="effecttime" value="0.001"/>
          <particle><param type="asset" value="b"/><param type="particletime" min="0.05" max="0.2"/></particle></template>)"));
    struct Seen
    {
        const KyParticle* particle;
        int32_t stamp;
        float age;
    };
    int32_t nextStamp = 1000;
    int lived = 0, fresh = 0;
    for (int tick = 0; tick < 300; ++tick)
    {
        if (tick % 3 == 0)
            m_manager->SpawnEffect("burst", float(tick % 17), 0, 0);
        std::vector<Seen> before;
        for (KyParticle* p = m_manager->GetParticlePool().GetActiveHead(); p != nullptr; p = p->m_next)
        {
            p->m_depth = nextStamp++;
            before.push_back({p, p->m_depth, p->m_age});
        }
        m_manager->UpdateAll(nullptr, kDt, false);

        uint32_t active = 0;
        for (KyParticle* p = m_manager->GetParticlePool().GetActiveHead(); p != nullptr; p = p->m_next)
        {
            ++active;
            ASSERT_TRUE(p->IsAlive()) << "tick " << tick;
            auto it = std::find_if(before.begin(), before.end(), [p](const Seen& s) { return s.particle == p; });
            if (it != before.end() && it->stamp == p->m_depth)
            {
                ++lived;
                ASSERT_EQ(p->m_age, it->age + kDt) << "tick " << tick << ", a particle that lived through it";
            }
            else
            {
                ++fresh;
                ASSERT_EQ(p->m_age, kDt) << "tick " << tick << ", a particle new in it";
            }
        }
        ASSERT_EQ(int32_t(active), m_manager->GetLiveParticleCount()) << "tick " << tick;
        ASSERT_EQ(active + m_manager->GetParticlePool().GetFreeCount(), kPool) << "tick " << tick;
    }
    // The pool ran full and over, and particles both lived on and were new.
    EXPECT_GT(m_log.Count("Ran out of particles."), 10);
    EXPECT_GT(lived, 1000);
    EXPECT_GT(fresh, 300);

    // All ended at once, the walk starts again from nothing.
    m_manager->KillAllEffects();
    EXPECT_EQ(m_manager->GetLiveParticleCount(), 0);
    m_manager->SpawnEffect("burst", 0, 0, 0);
    m_manager->UpdateAll(nullptr, kDt, false);
    EXPECT_GT(m_manager->GetLiveParticleCount(), 0);
    for (KyParticle* p = m_manager->GetParticlePool().GetActiveHead(); p != nullptr; p = p->m_next)
        EXPECT_EQ(p->m_age, kDt);
}

// A tick turns the particles that turn toward their paths a few at a time.
// In a scattered pool of such particles whose count is rarely a multiple of
// a few, mixed with particles that turn by their own speed, some moving by a
// time of their own inside a window of their life (their clips stepped at a
// rate of their own), ending at different ages and spawned again, with
// paused ticks between that move only the particles that update while
// paused: after every tick every particle that turns toward its path stands
// at its velocity's angle to the bit, and its node with it, whether the
// turns are worked out together or one by one.
TEST_F(KyParticleManagerTest, EveryTickLeavesEachParticleAndItsNodeTurnedAtItsVelocitysAngle)
{
    constexpr float kDt = 1.0f / 60.0f;
    const char* kThrown = R"(<template name="thrown"><param type="numperspawn" min="3" max="11"/>
          <param type="spawninterval" value="0.05"/><param type="effecttime" value="1"/>
          <particle><param type="asset" value="a"/><param type="particletime" min="0.05" max="0.6"/>
            <param type="speed"><param type="x" min="-150" max="150"/><param type="y" min="-400" max="-50"/></param>
            <param type="gravity"><param type="y" value="900"/></param><param type="drag" min="0" max="2"/>
            <param type="orientToPath" value="true"/></particle>
          <particle><param type="asset" value="b"/><param type="particletime" min="0.1" max="0.4"/>
            <param type="speed"><param type="x" min="-50" max="50"/><param type="y" min="-90" max="90"/></param>
            <param type="gravity"><param type="y" value="300"/></param>
            <param type="orientToPath" value="true"/>
            <param type="framerateoverriderange" min="3" max="12"/><param type="framerateoverride" value="10"/>
          </particle>
          <particle><param type="asset" value="c"/><param type="particletime" min="0.1" max="0.3"/>
            <param type="speed"><param type="x" min="-50" max="50"/></param>
            <param type="rotationspeed" value="90"/></particle></template>)";
    KyMovieClipObject::SetClipStepAdvance();
    for (const bool together : {true, false})
    {
        MakeManager<KyBenchReferencePaths::KyParticleManagerWithTurnsSwitch>(48, 32)->SetPathTurnsTogether(together);
        ASSERT_TRUE(Load(kThrown));
        int checked = 0;
        for (int tick = 0; tick < 240; ++tick)
        {
            if (tick % 7 == 0)
                if (KyParticleEffect* effect = m_manager->SpawnEffect("thrown", float(tick % 13), 0, 0))
                    effect->m_updateWhilePaused = (tick / 7) % 3 == 0;
            m_manager->UpdateAll(nullptr, kDt, tick % 5 == 4);
            for (const KyParticle* p = m_manager->GetParticlePool().GetActiveHead(); p != nullptr; p = p->m_next)
            {
                if (!p->HasFlag(KyParticle::kFlagOrientToPath) || p->m_velocity.LengthSquared() <= 0.001f)
                    continue;
                const float degrees = KyParticleAngle::PathDegrees(p->m_velocity);
                const float node = p->GetNode()->GetRotation();
                ASSERT_EQ(std::memcmp(&degrees, &p->m_rotation, sizeof(degrees)), 0)
                    << "tick " << tick << (together ? ", turned together" : "");
                ASSERT_EQ(std::memcmp(&degrees, &node, sizeof(degrees)), 0)
                    << "tick " << tick << (together ? ", turned together" : "");
                ++checked;
            }
        }
        EXPECT_GT(checked, 1000);
    }
    KyMovieClipObject::SetClipStepNone();
}

TEST_F(KyParticleManagerTest, ParticlesDrawOnlyFromTheNonReproducibleGenerator)
{
    ASSERT_TRUE(Load(R"(<template name="busy"><param type="numperspawn" min="2" max="9"/>
        <particle><param type="asset" value="a"/><param type="particletime" min="1" max="2"/>
          <param type="speed"><param type="x" min="-5" max="5"/></param>
          <param type="canfliphorz" value="true"/><param type="spawn" value="viewspace"/></particle></template>)"));
    KyRandNumManager* game = KyRandNumManager::GetInstance();
    KyRandNonDetNumManager* visual = KyRandNonDetNumManager::GetInstance();
    const uint32_t gameDraws = game->GetDrawCount();
    const uint32_t visualDraws = visual->GetDrawCount();
    KyFixedCamera camera(0, 100, 0, 100);
    m_manager->SpawnEffect("busy", 0, 0, 0);
    for (int i = 0; i < 10; ++i)
        m_manager->UpdateAll(&camera, 1.0f / 60.0f, false);
    EXPECT_GT(m_manager->GetLiveParticleCount(), 0);
    EXPECT_EQ(game->GetDrawCount(), gameDraws);
    EXPECT_GT(visual->GetDrawCount(), visualDraws);
}
}  // namespace
