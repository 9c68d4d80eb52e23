// The fly bot's body: its knock decay, the tumble push of status effects,
// the dashes and altitudes that every peer rolls alike from the spawn seed,
// the jet boost to a far destination, the lean of the body and the freeze.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/robots/KyFlyBotStateMachineComponent.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/data/KyStatusEffectTypes.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyResourceManager.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/components/KyGraphicComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/actors/KyClipTestSupport.h"

using FlyBot = KyFlyBotStateMachineComponent;

namespace
{
constexpr float kFlyDt = 1.0f / 60.0f;

class FlyBotTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }

    // A fly bot body with the machine's settings; a recorder answers that it
    // lives and counts the lightning-rod switches.
    FlyBot* MakeBot(const std::string& settings, const Math::KyVector2& at = {0.0f, -5.0f},
                    const std::string& extra = "")
    {
        KyEntity* bot = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                              "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                              "<type>circle</type><radius>0.5</radius></shape></shapes></collision>" +
                                  extra + "<flybotstatemachine>" + settings + "</flybotstatemachine>",
                              at);
        auto* recorder = new KyEntityTest::RecordingComponent("health", 10);
        recorder->m_onMessage = [this](KyEntityMessage& message) { return Answer(message); };
        bot->AddComponent(recorder);
        return bot->GetComponent<FlyBot>();
    }
    int32_t Answer(KyEntityMessage& message)
    {
        const uint32_t id = message.GetId();
        if (id == KyHash::Compute("ActivateLightningRod"))
            m_rodSwitches += message.GetArgument<bool>() ? "+" : "-";
        if (id == KyHash::Compute("DamageApplyDamage"))
            if (const auto* info = message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>())
                m_damage.push_back(*info);
        if (id == KyHash::Compute("QueryUseBombExplosionOnDeath"))
            return m_deathBomb ? kMsgResultHandled : 0;
        if (id == KyHash::Compute("GetDeathBombDelay"))
        {
            float* bounds = message.GetArgument<float*>();
            bounds[0] = m_bombDelay[0];
            bounds[1] = m_bombDelay[1];
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("RequestDespawnDueToDeath"))
            ++m_despawns;
        if (id == KyHash::Compute("ReturnToLife"))
            ++m_revivals;
        return int32_t(id == KyHash::Compute("HealthIsAlive") && m_alive ? kMsgResultHandled : kMsgResultNotHandled);
    }
    static void PostTick(FlyBot* bot, float dt, bool paused)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(dt);
        message.SetResult(paused);
        bot->HandleMessage(message);
    }
    static void Die(FlyBot* bot)
    {
        KyEntityMessage death(KyHash::Compute("InformDeath"));
        death.SetArgument(KyEntityHandle());
        bot->HandleMessage(death);
    }
    static void Spawn(FlyBot* bot, uint32_t seed)
    {
        KyEnemyCharacterSpawnInfo info;
        info.spawnSeed = seed;
        KyEntityMessage message(KyHash::Compute("SetSpawnInfo"));
        message.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
        bot->HandleMessage(message);
    }
    static int32_t RequestState(FlyBot* bot, const KyStatusEffectStateChange& change, bool on)
    {
        KyEntityMessage message(KyHash::Compute("StatusEffectRequestState"));
        message.SetArgument(on);
        message.SetResult<const KyStatusEffectStateChange*>(&change);
        return bot->HandleMessage(message);
    }
    static void Hurt(FlyBot* bot, const Math::KyVector2& direction)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.direction = direction;
        KyEntityMessage hurt(KyHash::Compute("Damage.InformHurt"));
        hurt.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&hit);
        bot->HandleMessage(hurt);
    }

    bool m_alive = true;
    bool m_deathBomb = false;
    float m_bombDelay[2] = {0.0f, 0.0f};
    int32_t m_despawns = 0;
    int32_t m_revivals = 0;
    std::vector<KyDamageMessage::tApplyDamageInfo> m_damage;
    std::string m_rodSwitches;
};

TEST_F(FlyBotTest, KnockShrinksByItsRetainedShareThenFallsLinearly)
{
    // Without the downward pull the decay is seen alone.
    FlyBot* bot = MakeBot("<tumblehit><gravitystep>0</gravitystep></tumblehit>");
    bot->SetKnock(Math::KyVector2(10.0f, 0.0f));
    float expected = 10.0f;
    Math::KyVector2 velocity;
    int32_t ticks = 0;
    while (expected > 2.5f)
    {
        Math::KyVector2 v;
        bot->ApplyKnock(false, kFlyDt, v);
        EXPECT_NEAR(v.x, expected, 1e-4f) << "the knock is added before it decays";
        expected *= 0.8125f;
        EXPECT_NEAR(bot->GetKnock().Length(), expected, 1e-4f) << "tick " << ticks;
        ++ticks;
    }
    EXPECT_EQ(ticks, 7);
    bot->ApplyKnock(false, kFlyDt, velocity);
    EXPECT_NEAR(bot->GetKnock().Length(), expected - 64.0f * kFlyDt, 1e-4f) << "at or below the limit: 64 per second";
    for (int32_t i = 0; i < 10; ++i)
        bot->ApplyKnock(false, kFlyDt, velocity);
    EXPECT_FLOAT_EQ(bot->GetKnock().Length(), 0.0f) << "never below zero";

    // With the default pull the knock bends downwards (y grows downwards).
    FlyBot* bent = MakeBot("", {10.0f, -5.0f});
    bent->SetKnock(Math::KyVector2(10.0f, 0.0f));
    bent->ApplyKnock(false, kFlyDt, velocity);
    EXPECT_GT(bent->GetKnock().y, 0.0f);
    EXPECT_NEAR(bent->GetKnock().Length(), 8.125f, 1e-4f);
}

TEST_F(FlyBotTest, TumbleAndKnockawayPushAlongTheLastHit)
{
    struct Case
    {
        const char* settings;
        const char* state;
        float force, minimum;
        int32_t answer;
        float knock;
    };
    const Case cases[] = {
        {"", "tumble", 3.0f, 4.0f, kMsgResultHandled, 7.5f},      // clamp(3 x 2.5, 4, 36)
        {"", "knockaway", 1.0f, 4.0f, kMsgResultHandled, 4.0f},   // the minimum holds
        {"", "tumble", 30.0f, 4.0f, kMsgResultHandled, 36.0f},    // the largest push
        {"", "tumble", 3.0f, 0.0f, kMsgResultHandled, 0.0f},      // no minimum: nothing
        {"<ignoretumblestatus>true</ignoretumblestatus>", "tumble", 3.0f, 4.0f, kMsgResultNotHandled, 0.0f},
    };
    float x = 0.0f;
    for (const Case& c : cases)
    {
        FlyBot* bot = MakeBot(c.settings, {x += 5.0f, -5.0f});
        Hurt(bot, Math::KyVector2(0.0f, -2.0f));
        KyStatusEffectStateChange change;
        change.stateName = c.state;
        change.tumbleForce = c.force;
        change.minMagnitude = c.minimum;
        EXPECT_EQ(RequestState(bot, change, true), c.answer) << c.state << " " << c.force;
        EXPECT_NEAR(bot->GetKnock().x, 0.0f, 1e-5f);
        EXPECT_NEAR(bot->GetKnock().y, -c.knock, 1e-4f) << c.state << " " << c.force;
    }
}

TEST_F(FlyBotTest, FreezeSwitchesToFrozenAndBackAndIsRefusedWhenDead)
{
    FlyBot* bot = MakeBot("");
    bot->Tick(kFlyDt);
    ASSERT_STREQ(bot->GetTopStateName(), "fly") << "spawn passes straight on";
    EXPECT_TRUE(bot->IsAiControlled());
    KyStatusEffectStateChange frozen;
    frozen.stateName = "frozen";
    EXPECT_EQ(RequestState(bot, frozen, true), kMsgResultHandled);
    EXPECT_STREQ(bot->GetTopStateName(), "frozen");
    EXPECT_FALSE(bot->IsAiControlled());
    EXPECT_EQ(RequestState(bot, frozen, true), kMsgResultHandled);
    EXPECT_EQ(RequestState(bot, frozen, false), kMsgResultHandled);
    EXPECT_STREQ(bot->GetTopStateName(), "fly");
    EXPECT_EQ(m_rodSwitches, "-+") << "one freeze, one thaw";

    m_alive = false;
    EXPECT_EQ(RequestState(bot, frozen, true), kMsgResultNotHandled);
    EXPECT_STREQ(bot->GetTopStateName(), "fly");
}

TEST_F(FlyBotTest, OneSeedRollsTheSameAltitudesHoverAndDashesOnEveryPeer)
{
    const std::string settings = "<dashtime><min>0.2</min><max>0.6</max></dashtime>"
                                 "<dashspeed><min>2</min><max>4</max></dashspeed>"
                                 "<dashcooldown><min>0.5</min><max>1.5</max></dashcooldown>"
                                 "<altitudeextrememin><min>2</min><max>6</max></altitudeextrememin>"
                                 "<altitudeextrememax><min>20</min><max>40</max></altitudeextrememax>";
    FlyBot* a = MakeBot(settings, {0.0f, -5.0f});
    FlyBot* b = MakeBot(settings, {5.0f, -5.0f});
    FlyBot* other = MakeBot(settings, {10.0f, -5.0f});
    Spawn(a, 1234);
    Spawn(b, 1234);
    Spawn(other, 99);
    EXPECT_TRUE(a->HasDash());
    EXPECT_EQ(a->GetAltitudeMin(), b->GetAltitudeMin());
    EXPECT_EQ(a->GetAltitudeMax(), b->GetAltitudeMax());
    EXPECT_EQ(a->GetHoverPhase(), b->GetHoverPhase());
    EXPECT_GE(a->GetAltitudeMin(), 2.0f);
    EXPECT_LE(a->GetAltitudeMin(), 6.0f);
    EXPECT_GE(a->GetAltitudeMax(), 20.0f);
    EXPECT_LE(a->GetAltitudeMax(), 40.0f);
    EXPECT_NE(a->GetAltitudeMax(), other->GetAltitudeMax()) << "another seed rolls otherwise";
    a->OnSpawnerDied();
    b->OnSpawnerDied();
    EXPECT_EQ(a->GetSpawnerDiedCountdown(), b->GetSpawnerDiedCountdown());
    EXPECT_GE(a->GetSpawnerDiedCountdown(), 1.0f);
    EXPECT_LE(a->GetSpawnerDiedCountdown(), 1.5f);

    int32_t dashes = 0;
    float last = 0.0f;
    for (int32_t i = 0; i < 600; ++i)
    {
        a->Tick(kFlyDt);
        b->Tick(kFlyDt);
        ASSERT_EQ(a->m_dashSpeed, b->m_dashSpeed) << "tick " << i;
        ASSERT_EQ(a->m_dashTimer, b->m_dashTimer) << "tick " << i;
        if (a->m_dashSpeed > 0.0f && last == 0.0f)
        {
            ++dashes;
            EXPECT_GE(a->m_dashSpeed, 2.0f);
            EXPECT_LE(a->m_dashSpeed, 4.0f);
        }
        last = a->m_dashSpeed;
    }
    EXPECT_GE(dashes, 3) << "dashes and pauses alternate";

    FlyBot* off = MakeBot("<dashtime>0.5</dashtime><dashspeed>3</dashspeed><dashcooldown>0</dashcooldown>",
                          {15.0f, -5.0f});
    Spawn(off, 1234);
    EXPECT_FALSE(off->HasDash());
    for (int32_t i = 0; i < 120; ++i)
    {
        off->Tick(kFlyDt);
        ASSERT_EQ(off->m_dashSpeed, 0.0f);
        ASSERT_EQ(off->m_dashTimer, 0.0f);
    }
}

TEST_F(FlyBotTest, BoostsBeyondTheBoostDistanceUntilOneStepAway)
{
    FlyBot* bot = MakeBot("<allowedtoboost>true</allowedtoboost>", {0.0f, -5.0f});
    bot->Tick(kFlyDt);
    ASSERT_STREQ(bot->GetTopStateName(), "fly");
    bot->SetDestination(Math::KyVector2(9.0f, -5.0f));
    bot->Tick(kFlyDt);
    EXPECT_STREQ(bot->GetTopStateName(), "fly") << "9 units is within the boost distance";
    bot->SetDestination(Math::KyVector2(12.0f, -5.0f));
    bot->Tick(kFlyDt);
    bot->Tick(kFlyDt);
    ASSERT_STREQ(bot->GetTopStateName(), "flyboost");
    KyEntity* entity = bot->GetEntity();
    // Just over one tick's travel left: still boosting; just under: it ends.
    const float step = 10.0f * kFlyDt;
    entity->SetPosition(12.0f - step * 1.01f, -5.0f);
    bot->Tick(kFlyDt);
    bot->Tick(kFlyDt);
    EXPECT_STREQ(bot->GetTopStateName(), "flyboost");
    entity->SetPosition(12.0f - step * 0.99f, -5.0f);
    bot->Tick(kFlyDt);
    bot->Tick(kFlyDt);
    EXPECT_STREQ(bot->GetTopStateName(), "fly");

    FlyBot* plain = MakeBot("", {20.0f, -5.0f});
    plain->Tick(kFlyDt);
    plain->SetDestination(Math::KyVector2(60.0f, -5.0f));
    plain->Tick(kFlyDt);
    plain->Tick(kFlyDt);
    EXPECT_STREQ(plain->GetTopStateName(), "fly") << "not allowed to boost";
}

TEST_F(FlyBotTest, BodyLeansByItsHorizontalSpeed)
{
    struct Case
    {
        const char* settings;
        float vx;
        float degrees;
    };
    const Case cases[] = {
        {"", 5.0f, 20.0f},
        {"<leanfactor>2</leanfactor>", 5.0f, 10.0f},
        {"<rotationlimit>15</rotationlimit>", 5.0f, 15.0f},
    };
    float x = 0.0f;
    for (const Case& c : cases)
    {
        // Without movement stats the velocity is held, not steered.
        FlyBot* bot = MakeBot(c.settings, {x += 5.0f, -5.0f});
        bot->Tick(kFlyDt);
        bot->SetVelocity(Math::KyVector2(c.vx, 0.0f));
        bot->Tick(kFlyDt);
        EXPECT_NEAR(bot->GetEntity()->GetRotation(), c.degrees, 1e-3f) << c.settings;
    }
}
TEST_F(FlyBotTest, CrashDealsRideDamageToTheBotAndCreditsTheCrasher)
{
    FlyBot* bot = MakeBot("");
    KyEntity* alien = Build("", {3.0f, -5.0f});
    bot->Crash(alien->GetHandle());
    EXPECT_TRUE(bot->HasCrashed());
    EXPECT_EQ(bot->GetCreditHandle(), alien->GetHandle());
    ASSERT_EQ(m_damage.size(), 1u);
    EXPECT_EQ(m_damage[0].attacker, alien->GetHandle());
    EXPECT_EQ(m_damage[0].victim, bot->GetEntityHandle());
    EXPECT_EQ(m_damage[0].attackName, KyHash("alienride"));
    EXPECT_EQ(int32_t(m_damage[0].sourceType), 7);
    EXPECT_FLOAT_EQ(m_damage[0].damage, 100.0f);

    // A ride that lands after its rider left: crashed, credited to nobody,
    // no damage.
    FlyBot* ridden = MakeBot("<rideboosttime>0.1</rideboosttime><ridefallaccel>20</ridefallaccel>"
                             "<ridefallmaxspeed>10</ridefallmaxspeed>",
                             {6.0f, -1.5f});
    BuildGround(-100.0f, 100.0f, 0.0f);
    ridden->Tick(kFlyDt);
    ridden->StartDuvevRide();
    ASSERT_TRUE(ridden->IsInDuvevRide());
    const KyCollisionInterface& volumes = ridden->GetCollision()->GetInterface();
    EXPECT_TRUE(volumes.VolumeHasCategoryBits(kCollisionVolumePhysical, 0x10)) << "ridden, it collides as a player's";
    EXPECT_FALSE(volumes.VolumeHasCategoryBits(kCollisionVolumePhysical, 0x80));
    for (int32_t i = 0; i < 120 && !ridden->HasCrashed(); ++i)
    {
        Step();
        ridden->Tick(kFlyDt);
        PostTick(ridden, kFlyDt, false);
    }
    EXPECT_TRUE(ridden->HasCrashed());
    EXPECT_TRUE(ridden->GetCreditHandle().IsNull());
    EXPECT_EQ(m_damage.size(), 1u);
    ridden->GetStateStack().ChangeState("fly", 0.0f, true);
    EXPECT_TRUE(volumes.VolumeHasCategoryBits(kCollisionVolumePhysical, 0x80)) << "an enemy's body again";
    EXPECT_FALSE(volumes.VolumeHasCategoryBits(kCollisionVolumePhysical, 0x10));
}

TEST_F(FlyBotTest, AFlipSwingsForItsSpinAndAThrownBotCrashesOnceOnALastingContact)
{
    for (const auto& [spin, rate] : {std::pair<uint8_t, float>{4, 47.12389f}, {0, 47.12389f}, {8, 23.561945f}})
        EXPECT_NEAR(FlyBot::StateGetFlipped::SpinRate(spin), rate, 1e-4f) << int(spin);

    BuildGround(-100.0f, 100.0f, 0.0f);
    FlyBot* bot = MakeBot("", {0.0f, -0.6f});
    KyEntity* alien = Build("", {0.0f, -1.5f});
    bot->Tick(kFlyDt);
    bot->BeginGetFlipped(alien->GetHandle(), Math::KyVector2(0.0f, 5.0f), 4, 0, true);
    ASSERT_STREQ(bot->GetTopStateName(), "getflipped");
    auto* flip = static_cast<FlyBot::StateGetFlipped*>(bot->GetStateStack().GetTopState());
    int32_t ticks = 0;
    while (!flip->HasLanded() && ticks < 60)
    {
        bot->Tick(kFlyDt);
        PostTick(bot, kFlyDt, false);
        ++ticks;
    }
    EXPECT_LE(ticks, 6) << "4/60 s of swing";
    for (int32_t i = 0; i < 120 && !bot->HasCrashed(); ++i)
    {
        Step();
        bot->Tick(kFlyDt);
        PostTick(bot, kFlyDt, false);
    }
    ASSERT_TRUE(bot->HasCrashed()) << "thrown into the ground";
    EXPECT_EQ(bot->GetCreditHandle(), alien->GetHandle());
    for (int32_t i = 0; i < 10; ++i)
    {
        Step();
        bot->Tick(kFlyDt);
        PostTick(bot, kFlyDt, false);
    }
    ASSERT_EQ(m_damage.size(), 1u) << "one crash, however long the contact";
    EXPECT_FLOAT_EQ(m_damage[0].damage, 100.0f);
    EXPECT_EQ(m_damage[0].attacker, alien->GetHandle());
}

// While flipped (and, a fly bot, while dying) the bot is held to its own
// swing and fall: its body refuses forced moves from outside, and takes them
// again once the flip is over.
TEST_F(FlyBotTest, AFlippedOrDyingBotRefusesForcedMoves)
{
    BuildGround(-100.0f, 100.0f, 0.0f);
    FlyBot* bot = MakeBot("", {0.0f, -3.0f});
    KyEntity* alien = Build("", {0.0f, -4.0f});
    bot->Tick(kFlyDt);
    KyComponentCollision* collision = bot->GetCollision();
    ASSERT_NE(collision, nullptr);
    int32_t moves = 0;
    const auto takesForcedMove = [&]() {
        const tCharMotionForceMove move(float(++moves), 0.0f, 0.5f);
        KyEntityMessage message(KyHash::Compute("Collison.SetCharMotionForceMove"));
        message.SetArgument<const tCharMotionForceMove*>(&move);
        collision->HandleMessage(message);
        return collision->GetForcedMove().x == move.x;
    };
    EXPECT_TRUE(takesForcedMove());
    bot->BeginGetFlipped(alien->GetHandle(), Math::KyVector2(0.0f, 5.0f), 4, 0, true);
    ASSERT_STREQ(bot->GetTopStateName(), "getflipped");
    EXPECT_FALSE(takesForcedMove());
    bot->GetStateStack().ChangeState("fly", 0.0f, true);
    EXPECT_TRUE(takesForcedMove()) << "the hold ends with the flip";
    Die(bot);
    ASSERT_STREQ(bot->GetTopStateName(), "death");
    EXPECT_FALSE(takesForcedMove());
}

TEST_F(FlyBotTest, DeathBombWaitsForItsDelayAndGoesOffOnceUnpaused)
{
    m_deathBomb = true;
    FlyBot* bot = MakeBot("");
    bot->Tick(kFlyDt);
    Die(bot);
    ASSERT_STREQ(bot->GetTopStateName(), "bombexplode");
    PostTick(bot, kFlyDt, true);
    EXPECT_TRUE(bot->GetEntity()->IsVisible()) << "paused: nothing";
    PostTick(bot, kFlyDt, false);
    EXPECT_FALSE(bot->GetEntity()->IsVisible()) << "delay 0: the first unpaused post-tick";
    EXPECT_EQ(m_despawns, 0);
    // The hidden bot stays half a second, for the peers that play the blast
    // a few frames later; then it asks to go.
    for (int32_t i = 0; i < 29; ++i)
        PostTick(bot, kFlyDt, false);
    EXPECT_EQ(m_despawns, 0) << "before half a second";
    PostTick(bot, kFlyDt, false);
    PostTick(bot, kFlyDt, false);
    EXPECT_GE(m_despawns, 1) << "a grenade bomb does not wait for an animation";

    // The delay between the AI's bounds is the same for one seed everywhere.
    m_bombDelay[0] = 1.0f;
    m_bombDelay[1] = 3.0f;
    FlyBot* a = MakeBot("", {5.0f, -5.0f});
    FlyBot* b = MakeBot("", {10.0f, -5.0f});
    Spawn(a, 77);
    Spawn(b, 77);
    const float delay = a->RollDeathBombDelay();
    EXPECT_EQ(delay, b->RollDeathBombDelay());
    EXPECT_GE(delay, 1.0f);
    EXPECT_LE(delay, 3.0f);

    m_deathBomb = false;
    FlyBot* plain = MakeBot("", {15.0f, -5.0f});
    plain->Tick(kFlyDt);
    Die(plain);
    EXPECT_TRUE(plain->IsDead()) << "without a bomb the bot dies";
}

TEST_F(FlyBotTest, CirclingBuddiesStartOppositeAndMalfunctionInsteadOfDying)
{
    auto* megabotHealth = new KyEntityTest::RecordingComponent("megabot", 10);
    megabotHealth->m_onMessage = [](KyEntityMessage& message) {
        return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") ? kMsgResultHandled : kMsgResultNotHandled);
    };
    KyEntity* megabot = Build("", {0.0f, -10.0f});
    megabot->AddComponent(megabotHealth);
    FlyBot* first = MakeBot("", {2.0f, -10.0f});
    FlyBot* second = MakeBot("", {-2.0f, -10.0f});
    first->Tick(kFlyDt);
    second->Tick(kFlyDt);
    auto circle = [&](FlyBot* bot, const KyEntityHandle& partner) {
        KyEntityMessage message(KyHash::Compute("RequestCircleMegabot"));
        message.SetArgument(megabot->GetHandle());
        message.SetResult(partner);
        EXPECT_EQ(bot->HandleMessage(message), kMsgResultHandled);
        bot->Tick(kFlyDt);
        return static_cast<FlyBot::StateCircleMegabot*>(bot->GetStateStack().GetTopState());
    };
    FlyBot::StateCircleMegabot* one = circle(first, KyEntityHandle());
    FlyBot::StateCircleMegabot* two = circle(second, first->GetEntityHandle());
    ASSERT_TRUE(first->IsInCircleMegabot());
    ASSERT_TRUE(second->IsInCircleMegabot());
    EXPECT_FLOAT_EQ(one->GetOrbitAngle(), 0.0f);
    EXPECT_FLOAT_EQ(two->GetOrbitAngle(), 180.0f);
    for (uint16_t bit : {uint16_t(0x1), uint16_t(0x2), uint16_t(0x10)})
        EXPECT_FALSE(first->GetCollision()->GetInterface().VolumeHasMaskBits(kCollisionVolumePhysical, bit))
            << "circling passes through the level and the players: " << bit;

    // A paused tick moves nothing and puts no NaN into the body.
    first->Tick(0.0f);
    const Math::KyVector2 v = first->GetCollision()->GetLinearVelocity();
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));

    Die(first);
    EXPECT_TRUE(first->IsInCircleMegabot()) << "the buddy does not die";
    EXPECT_FLOAT_EQ(one->GetMalfunctionTimer(), 8.0f);
    EXPECT_FALSE(first->IsAiControlled());
    Die(first);
    EXPECT_FLOAT_EQ(one->GetMalfunctionTimer(), 8.0f) << "a second death changes nothing";
    m_alive = false;
    for (int32_t i = 0; i < 6 * 60; ++i)
        PostTick(first, kFlyDt, false);
    EXPECT_EQ(m_revivals, 0) << "no return to life before the last second";
    for (int32_t i = 0; i < 2 * 60 + 2 && one->GetMalfunctionTimer() > 0.0f; ++i)
        PostTick(first, kFlyDt, false);
    EXPECT_GT(m_revivals, 0) << "brought back in the last second";
    EXPECT_LE(one->GetMalfunctionTimer(), 0.0f);
    EXPECT_TRUE(first->IsAiControlled());
}
// The shipped drawing: the clip "flybot" of anim/fbi with every pose a state
// plays and the children the states drive.
class FlyBotDrawingTest : public FlyBotTest
{
protected:
    void SetUp() override
    {
        FlyBotTest::SetUp();
        m_clips.Init();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::AddFile("anim/fbi", "fbi");
    }
    void TearDown() override
    {
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
        KyResourceManager::GetInstance()->ClearResources();
        KyVxaReferenceTable::DestroyInstance();
    }
    KyClipTestBuilder m_clips;
};

TEST_F(FlyBotDrawingTest, TheShippedDrawingHasEveryPoseAndTheChildrenTheStatesDrive)
{
    FlyBot* bot = MakeBot("<allowedtoboost>true</allowedtoboost>", {0.0f, -5.0f},
                          "<graphic><asset>flybot</asset></graphic>");
    const KyGraphicComponent* graphic = bot->GetEntity()->GetComponent<KyGraphicComponent>();
    ASSERT_NE(graphic, nullptr);
    KyMovieClipObject* clip = graphic->GetClip();
    ASSERT_NE(clip, nullptr) << "anim/fbi holds \"flybot\"";
    for (const char* label : {"idle", "turn", "landing1", "die"})
        EXPECT_TRUE(graphic->HasLabel(label)) << label;
    EXPECT_TRUE(clip->GetChildByName("body").GetTotalFrames() >= 2u);
    EXPECT_TRUE(clip->GetChildByName("body").GotoLabel("boost", false)) << "the jet flame";
    EXPECT_EQ(clip->FindDescendantByName("eyes").GetTotalFrames(), 2u);

    KyMovieClipRef warning = bot->GetWarningClip();
    ASSERT_GT(warning.GetTotalFrames(), 1u);
    bot->Tick(kFlyDt);
    EXPECT_FALSE(warning.IsVisible()) << "hidden until the fuse burns";
    bot->SetFuseLit(true);
    EXPECT_TRUE(warning.IsVisible());
    EXPECT_TRUE(warning.IsPlaying());
    bot->SetFuseLit(false);
    EXPECT_FALSE(warning.IsVisible());

    // Facing the other way steps through "turn" by hand.
    bot->SetFacing(1);
    bot->Tick(kFlyDt);
    KyStringFixed<64> label;
    KyGameEntityUtils::GetEntityCurrentFrameLabel(label, bot->GetEntityHandle());
    EXPECT_STREQ(label.CStr(), "turn");
    for (int32_t i = 0; i < 30; ++i)
        bot->Tick(kFlyDt);
    EXPECT_LT(bot->GetEntity()->GetScale().x, 0.0f) << "the turn is over: faces -x";
}
}  // namespace
