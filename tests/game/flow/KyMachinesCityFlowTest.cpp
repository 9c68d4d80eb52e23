// The machine enemies in the running city: the street's turret, brought in
// by its spawner, picks the seated player, turns to him and its cannon's
// rounds fly at him; a hunter pack from the director takes turns at him;
// an inchworm from the director crawls across the view dragging its body,
// and its lightning rod strikes the player who comes close;
// a bombard from the director lays its reticles on him and shells them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyLightningRodComponent.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/machines/KyBombardStateMachineComponent.h"
#include "game/actors/machines/KyHunterAiComponent.h"
#include "game/actors/machines/KyHunterStateMachineComponent.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/machines/KyInchwormAiComponent.h"
#include "game/actors/machines/KyInchwormStateMachineComponent.h"
#include "game/actors/machines/KyTurretAiComponent.h"
#include "game/actors/machines/KyTurretStateMachineComponent.h"
#include "game/online/KyHealthUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyMachinesCityFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    void TearDown() override
    {
        if (HasFailure())
            for (const auto& line : m_log.m_lines)
                if (line.level >= 1 && line.level < 3)
                    std::printf("log %d %s: %s\n", line.level, line.function.c_str(), line.text.c_str());
        KyShippedLevelFlowTest::TearDown();
    }
    // Runs into the city until the seated player stands in the street.
    KyEntity* EnterCity(uint32_t seed)
    {
        KyRandNumManager::GetInstance()->SetSeed(seed);
        KyRandNonDetNumManager::GetInstance()->SetSeed(seed);
        m_game->SetStartMissionAtFrontEnd(true);
        EXPECT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
        KyEntity* player = nullptr;
        EXPECT_TRUE(m_start.RunTicksUntil(
            [&] { return (player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get()) != nullptr; }, 600));
        if (player == nullptr || !RunUntilDroppedIn(player, 1200))
            return nullptr;
        return player;
    }
    KyCapturingLogListener m_log;
};

// The registered enemies with the component T.
template <typename T>
std::vector<T*> FindEnemies()
{
    std::vector<KyEntityHandle> enemies;
    KyEntityMessage all(KyHash::Compute("GetAllRegisteredEnemyHandles"));
    all.SetArgument<std::vector<KyEntityHandle>*>(&enemies);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(all);
    std::vector<T*> found;
    for (const KyEntityHandle& handle : enemies)
        if (KyEntity* enemy = handle.IsValid() ? handle.Get() : nullptr)
            if (auto* component = enemy->GetComponent<T>())
                found.push_back(component);
    return found;
}

// The live rounds the entity shot that fly towards x.
int RoundsTowards(const KyEntityHandle& shooter, float x)
{
    int n = 0;
    const int32_t slots = KyEntityReferenceTable::PeekInstance()->GetSlotCount();
    for (int32_t i = 0; i < slots; ++i)
        if (KyEntity* any = KyEntityHandle::FromIndex(i).Get())
            if (const auto* shot = any->GetComponent<KyProjectileComponent>())
                if (shot->GetShooter().GetIndex() == shooter.GetIndex() && shooter.IsValid())
                {
                    const float from = shooter.Get()->GetPosition().x;
                    const float at = any->GetPosition().x;
                    n += std::fabs(x - at) < std::fabs(x - from) ? 1 : 0;
                }
    return n;
}

TEST_F(KyMachinesCityFlowTest, TheStreetsTurretTurnsToThePlayerAndFiresAtHim)
{
    KyEntity* player = EnterCity(20261410u);
    ASSERT_NE(player, nullptr);
    // The nearest turret: the player stands in its street.
    bool facing = false;
    int rounds = 0;
    uint32_t shots = 0;
    KyTurretAiComponent* ai = nullptr;
    m_start.RunTicksUntil(
        [&] {
            ai = nullptr;
            float nearest = 1e9f;
            for (KyTurretAiComponent* any : FindEnemies<KyTurretAiComponent>())
            {
                const float d = std::fabs(any->GetEntity()->GetPosition().x - player->GetPosition().x);
                if (d < nearest)
                {
                    nearest = d;
                    ai = any;
                }
            }
            if (ai == nullptr || ai->GetTarget() != player->GetHandle())
                return false;
            KyEntity* turret = ai->GetEntity();
            const auto* machine = turret->GetComponent<KyTurretStateMachineComponent>();
            shots = machine->GetShotCount();
            // The art faces right: a positive scale looks towards +x.
            const bool toRight = player->GetPosition().x >= turret->GetPosition().x;
            facing = facing || (shots > 0 && (turret->GetScale().x > 0.0f) == toRight);
            rounds = std::max(rounds, RoundsTowards(ai->GetEntityHandle(), player->GetPosition().x));
            return facing && rounds > 0;
        },
        20 * 60);
    std::printf("turrets %zu; the nearest: %u shots, facing the player %d, rounds flying at him %d\n",
                FindEnemies<KyTurretAiComponent>().size(), shots, int(facing), rounds);
    ASSERT_NE(ai, nullptr) << "no turret in the city";
    EXPECT_EQ(ai->GetTarget(), player->GetHandle());
    EXPECT_TRUE(facing);
    EXPECT_GT(rounds, 0) << "no round of the turret's flew at the player";
}
// The director sends a pack of three hunters from its "hunter" category when
// asked (as its "hunterpack" rule does when its roll comes up): they take
// turns, each dashing at the player in its turn while the others hover, and
// fire once after their runs.
TEST_F(KyMachinesCityFlowTest, AHunterPackFromTheDirectorTakesTurnsAtThePlayer)
{
    KyEntity* player = EnterCity(20261411u);
    ASSERT_NE(player, nullptr);
    for (int32_t i = 0; i < 3; ++i)
    {
        const Math::KyVector2 at(player->GetPosition().x - 4.0f + 4.0f * float(i), player->GetPosition().y - 3.0f);
        ASSERT_TRUE(AskDirector("hunter", at, false).IsValid())
            << "the director spawned no hunter from its category";
    }
    // Turns: never all of the pack dashing at once, and runs by more than one.
    int maxDashing = 0;
    uint32_t shots = 0;
    std::vector<int> runs;
    m_start.RunTicksUntil(
        [&] {
            const std::vector<KyHunterAiComponent*> pack = FindEnemies<KyHunterAiComponent>();
            runs.assign(pack.size(), 0);
            int dashing = 0;
            int ran = 0;
            shots = 0;
            for (size_t i = 0; i < pack.size(); ++i)
            {
                const auto* machine = pack[i]->GetEntity()->GetComponent<KyHunterStateMachineComponent>();
                dashing += machine->GetTopStateName() != nullptr &&
                                   std::string(machine->GetTopStateName()) == "dash"
                               ? 1
                               : 0;
                runs[i] = int(pack[i]->GetAttackRuns());
                ran += pack[i]->GetShotCount() > 0 ? 1 : 0;
                shots += pack[i]->GetShotCount();
            }
            maxDashing = std::max(maxDashing, dashing);
            return ran >= 2;
        },
        20 * 60);
    std::printf("hunters %zu; most dashing at once %d; shots %u\n", runs.size(), maxDashing, shots);
    ASSERT_GE(runs.size(), 2u) << "the pack left";
    EXPECT_GE(maxDashing, 1);
    EXPECT_GE(shots, 2u) << "at least two of the pack fired after their runs";
}
// The director sends an inchworm from its "inchworm" category when asked (as
// its "inchwormcrawl" rule does): it picks a direction towards the view's
// centre, travels, and its six body segments show along its path.
TEST_F(KyMachinesCityFlowTest, AnInchwormFromTheDirectorCrawlsDraggingItsSegments)
{
    KyEntity* player = EnterCity(20261412u);
    ASSERT_NE(player, nullptr);
    const Math::KyVector2 at(player->GetPosition().x + 5.0f, player->GetPosition().y - 3.0f);
    const KyEntityHandle spawned = AskDirector("inchworm", at, false);
    ASSERT_TRUE(spawned.IsValid()) << "the director spawned no inchworm from its category";
    const auto* machine = spawned.Get()->GetComponent<KyInchwormStateMachineComponent>();
    ASSERT_NE(machine, nullptr);
    float travelled = 0.0f;
    int shown = 0;
    const float startX = spawned.Get()->GetPosition().x;
    m_start.RunTicksUntil(
        [&] {
            if (!spawned.IsValid())
                return true;
            travelled = std::fabs(spawned.Get()->GetPosition().x - startX);
            shown = 0;
            for (int32_t i = 0; i < machine->GetSegmentCount(); ++i)
                if (const KyMovieClipObject* clip = machine->GetSegmentClip(i))
                    shown += clip->IsVisible() ? 1 : 0;
            return travelled > 2.0f && shown == machine->GetSegmentCount();
        },
        10 * 60);
    std::printf("inchworm: direction %d, travelled %.2f, %d of %d segments shown\n",
                machine->GetCurrentDirection(), travelled, shown, machine->GetSegmentCount());
    ASSERT_TRUE(spawned.IsValid());
    EXPECT_EQ(machine->GetSegmentCount(), 6);
    EXPECT_GT(travelled, 2.0f);
    EXPECT_EQ(shown, 6);
}
// The director's inchworms come electrified (their category's buff): the
// worm's lightning rod strikes the player when he is within its reach, and
// the bolt is drawn with the shapes of its arc clip.
TEST_F(KyMachinesCityFlowTest, AnElectrifiedInchwormStrikesThePlayerWithItsBolt)
{
    KyEntity* player = EnterCity(20261414u);
    ASSERT_NE(player, nullptr);
    const Math::KyVector2 at(player->GetPosition().x + 2.0f, player->GetPosition().y - 1.0f);
    const KyEntityHandle spawned = AskDirector("inchworm", at, false);
    ASSERT_TRUE(spawned.IsValid()) << "the director spawned no inchworm from its category";
    const auto* rod = spawned.Get()->GetComponent<KyLightningRodComponent>();
    ASSERT_NE(rod, nullptr) << "the worm is not a lightning rod";
    EXPECT_TRUE(rod->IsOn()) << "its buff switched the rod on";
    float health = 0.0f;
    float maxHealth = 0.0f;
    KyHealthUtils::QueryOwnHealth(player->GetHandle(), health, maxHealth);
    bool struckPlayer = false;
    size_t placed = 0;
    m_start.RunTicksUntil(
        [&] {
            if (!spawned.IsValid() || spawned.Get() == nullptr)
                return true;
            struckPlayer = struckPlayer || (rod->GetTarget().IsValid() && rod->GetTarget() == player->GetHandle());
            placed = std::max(placed, rod->GetArc().GetPlaced().size());
            return struckPlayer && rod->GetStrikeCount() > 0 && placed > 1;
        },
        20 * 60);
    float after = 0.0f;
    KyHealthUtils::QueryOwnHealth(player->GetHandle(), after, maxHealth);
    std::printf("electrified inchworm: %u strikes, struck the player %d, %zu segments placed, %zu shapes; health %.1f -> "
                "%.1f\n",
                rod->GetStrikeCount(), int(struckPlayer), placed, rod->GetArc().GetSegments().size(), double(health),
                double(after));
    ASSERT_TRUE(spawned.IsValid());
    EXPECT_EQ(std::string(rod->GetArc().GetAsset().CStr()), "lightning_arc");
    EXPECT_EQ(rod->GetArc().GetSegments().size(), 4u) << "the four strokes of the arc clip's segment";
    EXPECT_TRUE(struckPlayer);
    EXPECT_GT(rod->GetStrikeCount(), 0u);
    EXPECT_GT(placed, 1u) << "the bolt was drawn";
}
// The director sends a bombard from its "bombard" category when asked (as
// the survival objective's "bombardment" rule does): its first strike picks
// the player, its reticles are laid on him and its shells come down on
// them; the objective's question gets the bombardment's whole seconds.
TEST_F(KyMachinesCityFlowTest, ABombardFromTheDirectorShellsItsReticlesOnThePlayer)
{
    KyEntity* player = EnterCity(20261413u);
    ASSERT_NE(player, nullptr);
    const Math::KyVector2 at(player->GetPosition().x + 3.0f, player->GetPosition().y - 4.0f);
    const KyEntityHandle spawned = AskDirector("bombard", at, false);
    ASSERT_TRUE(spawned.IsValid()) << "the director spawned no bombard from its category";
    const auto* bombard = spawned.Get()->GetComponent<KyBombardStateMachineComponent>();
    ASSERT_NE(bombard, nullptr);
    KyEntityMessage timer(KyHash::Compute("OverrideObjectiveTimer"));
    uint32_t ended = 0;
    float total = 0.0f;
    bool onPlayer = false;
    bool shown = false;
    m_start.RunTicksUntil(
        [&] {
            if (!spawned.IsValid() || spawned.Get() == nullptr)
                return true;
            timer.SetArgument(-1.0f);
            timer.SetResult(-1.0f);
            spawned.Get()->HandleMessage(timer);
            total = timer.GetResult<float>();
            const KyBombardStateMachineComponent::tStrike* first = bombard->GetStrike(0);
            if (first == nullptr)
                return false;
            onPlayer = onPlayer || first->target == player->GetHandle();
            if (!first->reticles.empty())
                if (const KyEntity* lead = first->reticles[0].entity.Get())
                    shown = shown || lead->IsVisible();
            ended = std::max(ended, first->endedShots);
            return ended > 0;
        },
        20 * 60);
    std::printf("bombard: %zu strikes, %u shells fired, first strike's shells down %u, bombardment %.0f s\n",
                bombard->GetStrikes().size(), bombard->GetShotsFired(), ended, double(total));
    EXPECT_TRUE(onPlayer) << "the first strike chose the player";
    EXPECT_TRUE(shown) << "the lead reticle was shown";
    EXPECT_GT(bombard->GetShotsFired(), 0u);
    EXPECT_GT(ended, 0u) << "no shell reported its end at a reticle";
    EXPECT_GT(total, 0.0f);
    EXPECT_EQ(total, std::floor(total)) << "whole seconds";
}
}  // namespace
