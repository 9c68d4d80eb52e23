// The bombard: its count, offset and reticle rolls, the counts refused or
// capped from design data, the bombardment's time told to the objective,
// a strike's run from target choice to cool-down with its reticles and
// brackets, the shots' end reports and the snapshot read against the bytes
// that arrived.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/machines/KyBombardStateMachineComponent.h"
#include "game/actors/machines/KyMachines_local.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/online/KyGameServices.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

using Bombard = KyBombardStateMachineComponent;

namespace
{
constexpr float kDt = 1.0f / 60.0f;

// m_entity is the bombard built last. Spawn and the post-tick half of Step go to it, so a test
// with two bombards must finish spawning and stepping the first before it builds the second.
class BombardTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        // The types are registered before a test body runs, because MakeBombard builds the
        // component from its settings tag.
        KyGameComponentUtils::RegisterComponentTypes();
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        // The layer manager a test installs is a local of its body. Without this reset the service
        // pointer would lead the next test to an object that is gone.
        KyGameServices::Get().m_layerManager = nullptr;
        ComponentCollisionFixture::TearDown();
    }
    Bombard* MakeBombard(const std::string& settings, const Math::KyVector2& at = {0.0f, -2.0f})
    {
        // Each call overwrites m_entity. A test that still needs the earlier bombard has to keep
        // the returned component pointer.
        m_entity = Build("<bombardstatemachine serial='1'>" + settings + "</bombardstatemachine>", at);
        return m_entity->GetComponent<Bombard>();
    }
    void Spawn(uint32_t seed)
    {
        KyEnemyCharacterSpawnInfo info;
        info.spawnSeed = seed;
        KyEntityMessage message(KyHash::Compute("SetSpawnInfo"));
        // The message carries the address of a local record, which holds good just for the
        // HandleMessage call below. The seed in it fixes the rolls, so a test sees the same
        // bombardment on each run.
        message.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
        m_entity->HandleMessage(message);
    }
    // One game tick: the component's tick, then its post-tick.
    void Step(Bombard* bombard, float dt = kDt)
    {
        bombard->Tick(dt);
        KyEntityMessage post(KyHash::Compute("PostTick"));
        post.SetArgument(dt);
        // The result goes in as false for a running tick; the objective test sends true to stand
        // for a paused one.
        post.SetResult(false);
        // The tick above may have ended the bombardment and removed the entity, so the handle is
        // checked again before the post-tick goes out.
        if (m_entity != nullptr && m_entity->GetHandle().IsValid())
            m_entity->HandleMessage(post);
    }
    // A living player at the point.
    KyEntity* MakePlayer(const Math::KyVector2& at)
    {
        KyEntity* player = Build("", at);
        auto* health = new KyEntityTest::RecordingComponent("health", 10);
        health->m_onMessage = [](KyEntityMessage& message) {
            return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") ? kMsgResultHandled
                                                                                 : kMsgResultNotHandled);
        };
        player->AddComponent(health);
        // Target choice works from the registered player characters. A test that skips this, like
        // the one without players, gets a strike that finds no target.
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        return player;
    }
    // Returns the seconds left (the argument) and the whole duration (the result). Both start at
    // -1, so a message nobody answered would give (-1, -1) and can be told from a true answer of
    // (0, 0).
    static std::pair<float, float> AskTimer(KyEntity* entity)
    {
        KyEntityMessage timer(KyHash::Compute("OverrideObjectiveTimer"));
        timer.SetArgument(-1.0f);
        timer.SetResult(-1.0f);
        entity->HandleMessage(timer);
        return {timer.GetArgument<float>(), timer.GetResult<float>()};
    }
    KyEntity* m_entity = nullptr;
};

// A minimum below 1 counts as 1, and a maximum not above the minimum leaves no choice: {3, 1}
// gives 3 each time, {-4, 1} gives 1. With a choice both ends can come up, so {2, 4} gives 2, 3 or
// 4.
TEST(BombardRolls, CountsGiveAtLeastOneAndDrawOnlyWithAChoice)
{
    struct Case
    {
        int32_t min, max, lowest, highest;
        bool draws;
    } cases[] = {{0, 0, 1, 1, false}, {3, 1, 3, 3, false}, {-4, 1, 1, 1, false}, {2, 4, 2, 4, true}, {1, 2, 1, 2, true}};
    for (const Case& c : cases)
    {
        KyRandomStream stream(99u, 0);
        // The starting values lie outside the expected results, so the first roll replaces both.
        int32_t lo = 1 << 30, hi = -1;
        for (int32_t i = 0; i < 200; ++i)
        {
            // The stream's counter moves when a number is drawn. Comparing it around the call
            // shows whether the roll used up a number, which would shift the rolls that follow on
            // the same stream.
            const uint32_t before = stream.m_counter;
            const int32_t n = Bombard::RollCount(Bombard::tIntMinMax{c.min, c.max}, stream);
            EXPECT_EQ(stream.m_counter != before, c.draws) << c.min << "/" << c.max;
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        }
        EXPECT_EQ(lo, c.lowest) << c.min << "/" << c.max;
        EXPECT_EQ(hi, c.highest) << c.min << "/" << c.max;
    }
}

// The size is the minimum plus a share of the distance between the two settings, whichever is
// larger. {2, 5} spans 2 to 5, while the swapped {5, 2} spans 5 to 5 + 3 = 8, not 2 to 5.
TEST(BombardRolls, AttackOffsetsTakeEitherSignWithTheSpreadAddedToTheMinimum)
{
    struct Case
    {
        float min, max, lowest, highest;
    } cases[] = {{2.0f, 5.0f, 2.0f, 5.0f}, {5.0f, 2.0f, 5.0f, 8.0f}};
    for (const Case& c : cases)
    {
        KyRandomStream stream(7u, 0);
        float lo = 1e9f, hi = 0.0f;
        int32_t negative = 0;
        for (int32_t i = 0; i < 4000; ++i)
        {
            const float d = Bombard::RollAttackOffset(Bombard::tMinMax{c.min, c.max}, stream);
            negative += d < 0.0f ? 1 : 0;
            // The size is measured without its sign, and the signs are counted separately above.
            lo = std::min(lo, std::fabs(d));
            hi = std::max(hi, std::fabs(d));
        }
        EXPECT_GE(lo, c.lowest - 1e-4f);
        EXPECT_LE(hi, c.highest + 1e-4f);
        EXPECT_LT(lo, c.lowest + 0.05f) << "the whole range is reached";
        EXPECT_GT(hi, c.highest - 0.05f);
        // An even choice of sign gives about 2000 negatives in 4000 rolls. The wide bounds catch a
        // sign that is stuck or strongly lopsided without depending on the exact sequence.
        EXPECT_GT(negative, 1000);
        EXPECT_LT(negative, 3000);
    }
}

TEST_F(BombardTest, CountsFromDesignDataAreRefusedWhenNegativeAndCapped)
{
    // 2000000000 still fits a signed 32-bit integer, so it tests the cap and not a failed parse.
    // The reticle maximum of -1 is refused and stays at 0, below the minimum of 2.
    Bombard* bombard = MakeBombard("<numstrikes><min>-3</min><max>2000000000</max></numstrikes>"
                                   "<numreticles><min>2</min><max>-1</max></numreticles>"
                                   "<reticleclip>ring</reticleclip>");
    const Bombard::tSettings& s = bombard->GetSettings();
    EXPECT_EQ(s.numStrikes.min, 0) << "a negative count keeps the default";
    EXPECT_EQ(s.numStrikes.max, Bombard::kMaxStrikes);
    EXPECT_EQ(s.numReticles.min, 2);
    EXPECT_EQ(s.numReticles.max, 0);
    EXPECT_STREQ(s.auxReticleClip.CStr(), "ring") << "the further reticles default to the lead reticle's clip";
    EXPECT_FLOAT_EQ(s.attackHeight, 1024.0f);
    Spawn(5u);
    Step(bombard);
    // The roll over 0 to kMaxStrikes still gives at least one strike, because a count of 0 is
    // raised to 1.
    EXPECT_LE(bombard->GetStrikes().size(), size_t(Bombard::kMaxStrikes));
    EXPECT_GE(bombard->GetStrikes().size(), 1u);
}

// The lead reticle takes no sector, so r reticles share the circle in r - 1 parts. With 5 each
// part is a quarter turn, and reticle 3 lies between 180 and 270 degrees.
TEST_F(BombardTest, FurtherReticlesLieOnePerSectorAtTheirDistance)
{
    for (int32_t r : {1, 2, 5})
    {
        const std::string n = std::to_string(r);
        Bombard* bombard = MakeBombard("<numstrikes><min>1</min><max>1</max></numstrikes><numreticles><min>" + n +
                                       "</min><max>" + n + "</max></numreticles>"
                                       "<reticledist><min>1.5</min><max>2.5</max></reticledist>");
        Spawn(11u + uint32_t(r));
        Step(bombard);
        ASSERT_EQ(bombard->GetStrikes().size(), 1u);
        const auto& reticles = bombard->GetStrikes()[0]->reticles;
        ASSERT_EQ(reticles.size(), size_t(r));
        EXPECT_FLOAT_EQ(reticles[0].offset.x, 0.0f);
        EXPECT_FLOAT_EQ(reticles[0].attackTime, 0.0f);
        // With a single reticle there are no sectors. The floor of 1 avoids a division by zero,
        // and the loop below does not run.
        const float sector = 6.2831855f / float(std::max(r - 1, 1));
        for (int32_t k = 1; k < r; ++k)
        {
            const Math::KyVector2 offset = reticles[size_t(k)].offset;
            const float distance = offset.Length();
            EXPECT_GE(distance, 1.5f - 1e-4f);
            EXPECT_LE(distance, 2.5f + 1e-4f);
            float angle = std::atan2(offset.y, offset.x);
            // atan2 answers from -pi to pi, while the sectors are counted from 0 to 2 pi, so the
            // lower half is shifted up by a full turn.
            if (angle < 0.0f)
                angle += 6.2831855f;
            EXPECT_GE(angle, float(k - 1) * sector - 1e-3f) << "reticle " << k << " of " << r;
            EXPECT_LE(angle, float(k) * sector + 1e-3f) << "reticle " << k << " of " << r;
        }
    }
}

TEST_F(BombardTest, TheObjectiveHearsTheBombardmentsWholeSecondsCountingDown)
{
    // One strike: seek 2, delay 1, shots after 0 and 0.5, and 3 s of flight
    // without a gun: ceil(0.125 + 2 + 1 + 0.5 + 3) = 7.
    Bombard* bombard = MakeBombard("<seektime><min>2</min><max>2</max></seektime>"
                                   "<delaytime><min>1</min><max>1</max></delaytime>"
                                   "<attacktime><min>0.5</min><max>0.5</max></attacktime>"
                                   "<cooldowntime><min>4</min><max>4</max></cooldowntime>"
                                   "<numreticles><min>2</min><max>2</max></numreticles>");
    EXPECT_EQ(AskTimer(m_entity), std::make_pair(0.0f, 0.0f)) << "nothing is built before the spawn record";
    Spawn(3u);
    Step(bombard);
    EXPECT_FLOAT_EQ(bombard->GetShotFlightTime(), 3.0f);
    // The 4 s cool-down is not part of the sum: 6.625 rounds up to 7, where counting it would give
    // 11.
    EXPECT_EQ(AskTimer(m_entity), std::make_pair(7.0f, 7.0f));
    bombard->Tick(1.5f);
    // The first value falls with the time ticked, 7 - 1.5 = 5.5, while the second keeps the whole
    // duration.
    EXPECT_EQ(AskTimer(m_entity), std::make_pair(5.5f, 7.0f));
    bombard->Tick(10.0f);
    EXPECT_EQ(AskTimer(m_entity).first, 0.0f) << "never below 0";

    KyEntityMessage paused(KyHash::Compute("PostTick"));
    paused.SetArgument(kDt);
    paused.SetResult(true);
    EXPECT_EQ(bombard->HandleMessage(paused), kMsgResultNotHandled);
}

// A strike on the one player: the lead reticle homes in, the others spread
// around it, the brackets are laid from the level's top down each shot's
// line, the next strike is launched after the cool-down time, and the
// bombard goes once every strike has cooled down.
TEST_F(BombardTest, StrikesHomeSpreadAttackAndCoolDownThenTheBombardGoes)
{
    KyPickupTest::Layers layers;
    KyGameServices::Get().m_layerManager = &layers;
    KyEntity* player = MakePlayer({6.0f, 1.0f});
    // Equal minimum and maximum pin each time, count and distance, so the seed is left with the
    // reticles' angles and the signs of the attack offsets.
    Bombard* bombard = MakeBombard("<seektime><min>1</min><max>1</max></seektime>"
                                   "<delaytime><min>0.25</min><max>0.25</max></delaytime>"
                                   "<attacktime><min>0.1</min><max>0.1</max></attacktime>"
                                   "<cooldowntime><min>0.5</min><max>0.5</max></cooldowntime>"
                                   "<seekvisdelaytime><min>0.5</min><max>0.5</max></seekvisdelaytime>"
                                   "<numstrikes><min>2</min><max>2</max></numstrikes>"
                                   "<numreticles><min>3</min><max>3</max></numreticles>"
                                   "<reticledist><min>2</min><max>2</max></reticledist>"
                                   "<attackoffset><min>1</min><max>1</max></attackoffset>"
                                   "<aimbracketwidth>0.25</aimbracketwidth>"
                                   "<reticleclip>bombard_reticle</reticleclip>"
                                   "<aimbracketclip>bombard_bracket</aimbracketclip>");
    // The handle is kept because the bombard removes itself below, after which m_entity can no
    // longer be asked.
    const KyEntityHandle self = m_entity->GetHandle();
    Spawn(21u);
    Step(bombard);
    ASSERT_EQ(bombard->GetStrikes().size(), 2u);
    // The strikes are held through pointers, so this reference survives a change of the list, but
    // not the end of the strike itself. It is last used before the loop that runs the bombard out.
    Bombard::tStrike& first = *bombard->GetStrikes()[0];
    // The first step builds the strikes from the spawn record; this second one has the first
    // strike choose its target.
    Step(bombard);
    ASSERT_STREQ(first.GetTopStateName(), "choosetarget");
    EXPECT_EQ(first.target, player->GetHandle());
    EXPECT_EQ(bombard->GetTargetA(), player->GetHandle());
    EXPECT_TRUE(bombard->GetTargetB().IsNull()) << "a second target only with four players";
    ASSERT_EQ(first.reticles.size(), 3u);
    KyEntity* lead = first.reticles[0].entity.Get();
    ASSERT_NE(lead, nullptr);
    // The reticle exists from the choice of target but stays hidden until the 0.5 s visibility
    // delay has run, about 30 ticks into homing.
    EXPECT_FALSE(lead->IsVisible());
    EXPECT_FLOAT_EQ(lead->GetPosition().x, 6.0f) << "laid where the player stands";

    // Homing: the lead reticle shows after its delay, the player walks off.
    Step(bombard);
    Step(bombard);
    ASSERT_STREQ(first.GetTopStateName(), "seek");
    EXPECT_FALSE(lead->IsVisible());
    player->SetPosition(8.0f, 1.0f);
    // This count runs on through the later loops, so their limits of 200, 400 and 2000 bound the
    // sum. A strike stuck in a state then fails a check instead of hanging the test.
    int32_t ticks = 0;
    bool shown = false;
    // The std::string makes this a comparison of text; two plain character pointers would be
    // compared by address.
    while (first.GetTopStateName() == std::string("seek") && ticks++ < 200)
    {
        Step(bombard);
        shown = shown || lead->IsVisible();
    }
    EXPECT_TRUE(shown);
    EXPECT_NEAR(first.aimPoint.x, 8.0f, 0.05f) << "the aim point follows the player";
    EXPECT_GT(lead->GetPosition().x, 6.5f) << "the lead reticle moves after it";
    // The launch count does not include the opening strike, so with two strikes 1 means that both
    // are out. The 0.5 s cool-down ends while the first strike is still homing for its 1 s.
    EXPECT_EQ(bombard->GetLaunched(), 1u) << "the second strike launched 0.5 s after the first began homing";

    // Spread and attack: the further reticles sit at their offsets, shown.
    while (first.GetTopStateName() != std::string("attack") && ticks++ < 400)
        Step(bombard);
    for (size_t k = 1; k < 3; ++k)
    {
        const KyEntity* reticle = first.reticles[k].entity.Get();
        ASSERT_NE(reticle, nullptr);
        EXPECT_TRUE(reticle->IsVisible());
        EXPECT_NEAR(Math::KyVector2::Distance({reticle->GetPosition().x, reticle->GetPosition().y},
                                              {lead->GetPosition().x, lead->GetPosition().y}),
                    2.0f, 0.2f);
    }
    // One tick into the attack is enough for the brackets of all three shots, including the
    // further ones, whose 0.1 s attack time has not yet come.
    Step(bombard);
    for (const Bombard::tReticle& reticle : first.reticles)
    {
        const KyEntity* left = reticle.leftBracket.Get();
        const KyEntity* right = reticle.rightBracket.Get();
        ASSERT_TRUE(left != nullptr && right != nullptr);
        EXPECT_TRUE(left->IsVisible() && right->IsVisible());
        // A shot comes down beside its reticle by the attack offset, here 1 to either side. For a
        // reticle at x = 8 with an offset of -1, the brackets stand at 6.75 and 7.25.
        const float origin = reticle.entity.Get()->GetPosition().x + reticle.attackOffset;
        EXPECT_NEAR(left->GetPosition().x, origin - 0.25f, 1e-4f);
        EXPECT_NEAR(right->GetPosition().x, origin + 0.25f, 1e-4f);
    }

    // The shots' ends hide the reticles in firing order; a number of 0, past
    // the strikes or past the shots counts nothing.
    for (int32_t n : {0, 3, 1, 1, 1, 1})
    {
        KyEntityMessage end(KyHash::Compute("ReportProjectileEnd"));
        end.SetArgument(int32_t(0));
        // The result names the strike, counted from 1. Of the six reports 0 and 3 match neither of
        // the two strikes, the next three each end a shot of the first, and the last finds no shot
        // left, which leaves 3 ended.
        end.SetResult(n);
        m_entity->HandleMessage(end);
    }
    EXPECT_EQ(first.endedShots, 3u);
    EXPECT_FALSE(first.reticles[0].entity.Get()->IsVisible());

    while (self.IsValid() && self.Get() != nullptr && ticks++ < 2000)
    {
        Step(bombard);
        // The removal takes effect here, and it has to follow Step, which still reads m_entity
        // after the tick. The loop's test of the handle then sees that the entity is gone.
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
    EXPECT_LT(ticks, 2000) << "the bombard removes itself after its strikes";
    EXPECT_EQ(self.Get(), nullptr);
    // The entity has been released, so the pointer is dropped before anything can use it again.
    m_entity = nullptr;
}

// On a copy of a bombard another peer owns, the reticles lie around the
// owner's aim point (its snapshots bring it), also when that comes after the
// copy's own lead was placed: where the owner's shots come down.
TEST_F(BombardTest, ACopysReticlesLieAroundTheOwnersAimPoint)
{
    KyPickupTest::Layers layers;
    KyGameServices::Get().m_layerManager = &layers;
    MakePlayer({6.0f, 1.0f});
    Bombard* bombard = MakeBombard("<seektime><min>0.5</min><max>0.5</max></seektime>"
                                   "<delaytime><min>0.5</min><max>0.5</max></delaytime>"
                                   "<numstrikes><min>1</min><max>1</max></numstrikes>"
                                   "<numreticles><min>3</min><max>3</max></numreticles>"
                                   "<reticledist><min>2</min><max>2</max></reticledist>"
                                   "<reticleclip>bombard_reticle</reticleclip>");
    Spawn(21u);
    // From here the bombard counts as another peer's. Its strikes still come from the seed given
    // above, so the copy rolls its own reticle offsets without being sent them.
    m_entity->SetAuthorityState(kEntityAuthorityRemote);
    Step(bombard);
    ASSERT_EQ(bombard->GetStrikes().size(), 1u);
    Bombard::tStrike& strike = *bombard->GetStrikes()[0];
    for (int32_t ticks = 0; strike.GetTopStateName() != std::string("delay") && ticks < 400; ++ticks)
        Step(bombard);
    // The loop above also ends when its tick limit runs out, so the state is checked before the
    // rest relies on it.
    ASSERT_STREQ(strike.GetTopStateName(), "delay");
    // The point lies well away from the player at (6, 1), so a lead that kept to the copy's own
    // target could not pass the checks below.
    const Math::KyVector2 owners(3.0f, -2.0f);
    strike.aimPoint = owners;
    // One tick has to bring the lead exactly onto the new point, with no gradual homing as in the
    // seek state.
    Step(bombard);
    const KyEntity* lead = strike.reticles[0].entity.Get();
    ASSERT_NE(lead, nullptr);
    EXPECT_NEAR(lead->GetPosition().x, owners.x, 1e-4f);
    EXPECT_NEAR(lead->GetPosition().y, owners.y, 1e-4f);
    for (size_t k = 1; k < strike.reticles.size(); ++k)
    {
        const KyEntity* reticle = strike.reticles[k].entity.Get();
        ASSERT_NE(reticle, nullptr);
        EXPECT_NEAR(reticle->GetPosition().x, owners.x + strike.reticles[k].offset.x, 1e-4f) << k;
        EXPECT_NEAR(reticle->GetPosition().y, owners.y + strike.reticles[k].offset.y, 1e-4f) << k;
    }
}

// No player is registered, so choosing a target fails on the second step and the strike goes
// straight to its cool-down. The 0.25 s setting then gives the 15 ticks expected before the next
// launch.
TEST_F(BombardTest, WithNoPlayerAStrikeCoolsDownAndStillLaunchesTheNext)
{
    Bombard* bombard = MakeBombard("<numstrikes><min>2</min><max>2</max></numstrikes>"
                                   "<cooldowntime><min>0.25</min><max>0.25</max></cooldowntime>");
    Spawn(9u);
    Step(bombard);
    Step(bombard);
    EXPECT_STREQ(bombard->GetStrikes()[0]->GetTopStateName(), "cooldown");
    uint32_t launched = 0, finished = 0;
    int32_t ticks = 0, launchTick = -1;
    // Two cool-downs take about 30 ticks, so 120 leaves ample room. Pending entities are not
    // released in this loop, which is why the bombard can still be read after it has removed
    // itself.
    while (!bombard->GetStrikes().empty() && ticks < 120)
    {
        Step(bombard);
        ++ticks;
        if (bombard->GetLaunched() == 1 && launchTick < 0)
            launchTick = ticks;
        // The highest values seen are kept, so the checks do not depend on what the counters hold
        // once the bombard is done.
        launched = std::max(launched, bombard->GetLaunched());
        finished = std::max(finished, bombard->GetFinished());
    }
    EXPECT_EQ(launched, 1u);
    EXPECT_EQ(finished, 1u) << "the first strike finished; the second's end removed the bombard";
    EXPECT_NEAR(launchTick, 15, 1) << "the next strike a cool-down (15 ticks) after the failed choice";
    EXPECT_TRUE(bombard->GetStrikes().empty()) << "all done: the bombard removed itself";
}

TEST_F(BombardTest, SnapshotsCarryTargetsAndAimPointsAndAreReadOnlyAsFarAsTheirBytes)
{
    KyEntity* player = MakePlayer({3.0f, 1.0f});
    player->SetNetworkId(6);
    // A target travels as a network id, and the reading side looks it up in this map. Without the
    // entry the client could not turn 6 back into the player.
    KyEntityNetworkReferenceMap::GetInstance()->Add(6, player);
    Bombard* host = MakeBombard("<numstrikes><min>2</min><max>2</max></numstrikes>");
    Spawn(4u);
    Step(host);
    // Target and aim point are set by hand, so the values to look for on the other side are known
    // without running a strike.
    host->GetStrikes()[0]->target = player->GetHandle();
    host->GetStrikes()[0]->aimPoint = Math::KyVector2(3.0f, 0.5f);
    KyMemoryOutputStream out;
    ASSERT_TRUE(host->ToSnapshot(out, 0));
    const std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
    // One leading byte, the time left, the number of strikes, then 12 bytes for each strike:
    // target id, aim x and aim y. Two strikes make 33 bytes.
    ASSERT_EQ(bytes.size(), 1u + 4u + 4u + 2u * 12u);

    // The client has one strike against the host's two, so the second entry has no place to go. It
    // must still be read, or the stream would be left in the middle of the snapshot.
    Bombard* client = MakeBombard("<numstrikes><min>1</min><max>1</max></numstrikes>");
    Spawn(4u);
    Step(client);
    {
        // The leading byte is skipped, as FromSnapshot starts at the time left.
        KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
        EXPECT_TRUE(client->FromSnapshot(in));
        EXPECT_TRUE(in.IsEndOfStream()) << "the entry beyond the local strikes is read and dropped";
    }
    EXPECT_EQ(client->GetStrikes()[0]->target.Get(), player);
    EXPECT_FLOAT_EQ(client->GetStrikes()[0]->aimPoint.x, 3.0f);
    EXPECT_FLOAT_EQ(client->GetObjectiveTimeLeft(), host->GetObjectiveTimeLeft());

    // A peer's count of 2^32 - 1 with one entry present, a NaN aim point and
    // a negative time: the loop ends with the bytes, nothing unreadable is taken.
    std::vector<uint8_t> bad;
    // Appends a value low byte first, the order the snapshot is read in: 1.0f, which is
    // 0x3F800000, goes in as 00 00 80 3F.
    auto put = [&bad](uint32_t v) {
        for (int32_t i = 0; i < 4; ++i)
            bad.push_back(uint8_t(v >> (8 * i)));
    };
    put(std::bit_cast<uint32_t>(-5.0f));
    put(0xFFFFFFFFu);
    // This is the target id of the one entry, the same bits as -1 in a signed integer.
    put(0xFFFFFFFFu);
    put(std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    put(std::bit_cast<uint32_t>(1.0f));
    KyMemoryInputStream in(bad.data(), uint32_t(bad.size()));
    EXPECT_TRUE(client->FromSnapshot(in));
    // The 3 comes from the good snapshot read before: the NaN did not replace it.
    EXPECT_FLOAT_EQ(client->GetStrikes()[0]->aimPoint.x, 3.0f);
    EXPECT_EQ(client->GetStrikes()[0]->target.Get(), player) << "-1 leaves the target";
    EXPECT_GE(client->GetObjectiveTimeLeft(), 0.0f);
    // The map is shared by the whole process, so the id is taken out again, or a later test could
    // find this player under 6.
    KyEntityNetworkReferenceMap::GetInstance()->Remove(6);
}
}  // namespace
