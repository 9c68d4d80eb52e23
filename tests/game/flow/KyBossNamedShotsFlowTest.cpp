// Every boss in its shipped level fires the guns its states name: each gun id
// that a boss's states or configuration fire by name ("EnemyControlShoot"
// with a gun id) is a listed gun of its armory, and a named shot of the real
// state creates a projectile of that gun, with no "Unable to fire gun".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/bosses/KyBustletronStateMachineComponent.h"
#include "game/actors/bosses/KyInstallBallStateMachineComponent.h"
#include "game/actors/bosses/KyJuicemanStateMachineComponent.h"
#include "game/actors/bosses/KyMegabotStateMachineComponent.h"
#include "game/actors/bosses/KyMothershipMainAiComponent.h"
#include "game/actors/bosses/KyMothershipMainStateMachineComponent.h"
#include "game/actors/bosses/KyWaspStateMachineComponent.h"
#include "game/flow/KyGameManager.h"
#include "tests/game/flow/KyBossLevelFlowTest.h"

namespace BossNamedShotTests
{
using GunList = std::vector<std::string>;

// N is deduced from the array, so a gun added to a boss's kFiredGuns is checked without a change
// here.
template <size_t N>
GunList Listed(const char* const (&guns)[N])
{
    return GunList(std::begin(guns), std::end(guns));
}

// Keeps the order of first mention: "a", "", "b", "a" gives "a", "b". Settings with no gun set can
// therefore be passed in without a check by the caller.
void AddGun(GunList& guns, const KyStringFixed<64>& gun)
{
    if (!gun.IsEmpty() && std::find(guns.begin(), guns.end(), gun.CStr()) == guns.end())
        guns.emplace_back(gun.CStr());
}

// One boss: its level, the guns its states fire by name (read from the live
// boss), how a test leads it to one named shot, and the gun of that shot.
struct BossCase
{
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    const char* level;
    const char* playlist;
    uint32_t seed;
    // Polled while the level runs, and returns null until the boss has appeared.
    std::function<KyEntity*()> find;
    std::function<GunList(const KyEntity&)> firedGuns;
    // Called every tick while the test waits for the shot.
    std::function<void(KyEntity& boss, const KyEntityHandle& player)> lead;
    // Must be one of the names firedGuns returns, which the test checks, and must be the gun fired
    // by the attack that lead brings about.
    const char* shotGun;
};

// The first entity of the level with a component of the class; null when none.
struct Find : KyBossLevelFlowTest
{
    // Deriving from the fixture lets the table below, which lies outside any test body, reach its
    // static helper. No Find object is created.
    template <class Component>
    static KyEntity* With()
    {
        return FindEntityWith<Component>();
    }
};

void Narrow(const char* attack, KyEntity& boss) { NarrowBossAttacksTo(&boss, attack); }

// The final phase of the saucer opens with its orbital slam, whose shock is
// its named shot: the hits bring it below its last threshold.
void HitMothershipDown(KyEntity& boss, const KyEntityHandle& player)
{
    // Both values start at zero, so if the query fills in nothing the maximum stays zero and the
    // test below skips the division and the hit.
    float health = 0.0f, maxHealth = 0.0f;
    KyHealthUtils::QueryOwnHealth(boss.GetHandle(), health, maxHealth);
    // Called every tick, this deals one hit of 50 at a time and stops once the share falls below
    // 0.3, leaving the boss alive to fire. With a maximum of 1000, health 350 gives 0.35 and
    // another hit; health 250 gives 0.25 and none.
    if (maxHealth > 0.0f && health / maxHealth >= 0.3f)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = boss.GetHandle();
        hit.attacker = player;
        hit.damage = 50.0f;
        hit.bypassDamageLimiter = true;
        KyDamageMessage::ApplyDamage(hit);
    }
}

// The table is built at program start, when no level is running, so anything that needs a live
// boss sits in a function the test calls later.
const BossCase kBosses[] = {
    {"Juiceman", "level_juiceman.xml", "juiceman.xml", 11u,
     [] { return Find::With<KyJuicemanStateMachineComponent>(); },
     [](const KyEntity& boss) {
         const auto& settings = boss.GetComponent<KyJuicemanStateMachineComponent>()->GetSettings();
         GunList guns;
         AddGun(guns, settings.diggerImpactWeapon);
         AddGun(guns, settings.laserWeapon);
         // Only the first punchCount punches are read. Punches that share a gun add it once.
         for (int32_t i = 0; i < settings.punchCount; ++i)
             AddGun(guns, settings.punches[i].gun);
         return guns;
     },
     [](KyEntity& boss, const KyEntityHandle&) { Narrow("knockoutfist", boss); }, "duvev_blaster"},
    {"InstallBall", "level_installball.xml", "installball.xml", 5u,
     [] { return Find::With<KyInstallBallStateMachineComponent>(); },
     [](const KyEntity&) { return Listed(KyInstallBallStateMachineComponent::kFiredGuns); },
     [](KyEntity& boss, const KyEntityHandle&) { Narrow("shootprojectile", boss); },
     KyInstallBallStateMachineComponent::kEyeGun},
    {"Megabot", "level_megabot.xml", "megabot.xml", 5u,
     [] { return Find::With<KyMegabotStateMachineComponent>(); },
     [](const KyEntity&) { return Listed(KyMegabotStateMachineComponent::kFiredGuns); },
     [](KyEntity& boss, const KyEntityHandle&) { Narrow("missiles", boss); },
     KyMegabotStateMachineComponent::kMissileGun},
    {"Bustletron", "level_bustletron.xml", "bustletron.xml", 7u,
     [] { return Find::With<KyBustletronStateMachineComponent>(); },
     [](const KyEntity& boss) {
         GunList guns;
         // The hash key is not needed here; an attack without a weapon adds nothing.
         for (const auto& [hash, attack] : boss.GetComponent<KyBustletronStateMachineComponent>()->GetSettings().attacks)
             AddGun(guns, attack.weapon);
         return guns;
     },
     [](KyEntity& boss, const KyEntityHandle&) { Narrow("gunattackalpha", boss); }, "megabot_machinegun"},
    {"Wasp", "level_wasp.xml", "wasp.xml", 5u,
     [] { return Find::With<KyWaspStateMachineComponent>(); },
     [](const KyEntity&) { return Listed(KyWaspStateMachineComponent::kFiredGuns); },
     [](KyEntity& boss, const KyEntityHandle&) { Narrow("lowgun", boss); }, KyWaspStateMachineComponent::kLowGun},
    {"Mothership", "level_mothershipboss.xml", "mothershipboss.xml", 5u,
     [] { return Find::With<KyBossMothershipMainAiComponent>(); },
     [](const KyEntity& boss) {
         using Machine = KyBossMothershipMainStateMachineComponent;
         const Machine::tTurretConfig& turrets = boss.GetComponent<Machine>()->GetSettings().turrets;
         // The slam gun is not read from the turret settings walked below, so it goes in first by
         // hand; it is also this row's shotGun and has to be in the list.
         GunList guns{Machine::kSlamGun};
         for (const auto* phase : {&turrets.phase1, &turrets.phase2, &turrets.phase3})
             for (const Machine::tTurretSequence& sequence : *phase)
                 for (const Machine::tTurretStep& step : sequence.steps)
                 {
                     // A step can name a single gun, a group of guns or both, so both places are
                     // read.
                     AddGun(guns, step.gunId);
                     for (const KyStringFixed<64>& gun : step.group)
                         AddGun(guns, gun);
                 }
         return guns;
     },
     HitMothershipDown, KyBossMothershipMainStateMachineComponent::kSlamGun},
};

// gtest finds this by argument-dependent lookup and shows the boss's name in its output instead of
// the raw bytes of the struct.
void PrintTo(const BossCase& boss, std::ostream* out) { *out << boss.name; }

class KyBossNamedShotsFlowTest : public KyBossLevelFlowTest, public ::testing::WithParamInterface<BossCase>
{
protected:
    // Whether a projectile of that gun, shot by the boss, is in the level.
    static bool ProjectileOf(const KyEntityHandle& boss, const char* gun)
    {
        // Projectiles carry their gun as a hash, so the name is hashed once before the table is
        // walked.
        const uint32_t weapon = KyHash::Compute(gun);
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        // Slots count from 1. Without a reference table the loop does not run and the answer is
        // false.
        for (int32_t index = 1; table != nullptr && index < int32_t(KyGameManager::kEntityTableSlots); ++index)
            if (const KyEntity* entity = table->Resolve(index))
                if (const auto* projectile = entity->GetComponent<KyProjectileComponent>())
                    if (projectile->GetShooter() == boss && projectile->GetWeaponTag() == weapon)
                        return true;
        return false;
    }
};

// Runs once per row of kBosses. It first compares the guns named by the live boss with its armory,
// then leads the boss on each tick until a projectile of shotGun turns up.
TEST_P(KyBossNamedShotsFlowTest, EveryGunItsStatesNameIsListedAndANamedShotFires)
{
    const BossCase& boss = GetParam();
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInLevel(boss.level, boss.playlist, boss.seed, player));
    // Handles are kept for the long waits because an entity may be destroyed during them; the raw
    // boss pointer is used only before the next ticks run.
    const KyEntityHandle playerHandle = player->GetHandle();
    KeepAlive(playerHandle);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return boss.find() != nullptr; }, 1800));
    KyEntity* live = boss.find();
    const KyEntityHandle bossHandle = live->GetHandle();
    const KyArmoryComponent* armory = live->GetComponent<KyArmoryComponent>();
    ASSERT_NE(armory, nullptr);
    EXPECT_NE(armory->GetAttackFlag(), 0) << "its shots hit nobody without the attack category";

    const GunList fired = boss.firedGuns(*live);
    // An empty list would let the loop over the guns pass with nothing checked.
    ASSERT_FALSE(fired.empty());
    EXPECT_NE(std::find(fired.begin(), fired.end(), boss.shotGun), fired.end());
    const auto& listed = armory->GetListedGunIds();
    // EXPECT rather than ASSERT, so one run names all the missing guns of a boss.
    for (const std::string& gun : fired)
        EXPECT_TRUE(std::find(listed.begin(), listed.end(), KyStringFixed<64>(gun.c_str())) != listed.end())
            << "its states fire " << gun << ", which its armory does not list";

    // The search runs on every tick because a projectile may be gone again soon after it is fired.
    const bool shot = m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            KyEntity* now = bossHandle.Get();
            // Ends the wait at once when the boss is gone, instead of using up all 5400 ticks. The
            // check after the wait asks for a live boss too, so this case fails.
            if (now == nullptr)
                return true;
            boss.lead(*now, playerHandle);
            return ProjectileOf(bossHandle, boss.shotGun);
        },
        5400);
    EXPECT_TRUE(shot && bossHandle.Get() != nullptr) << "no shot of " << boss.shotGun;
    // Covers the whole run and not just shotGun: a failed shot by another gun along the way counts
    // as well.
    EXPECT_EQ(m_log.Count("Unable to fire gun"), 0);
}

INSTANTIATE_TEST_SUITE_P(ShippedBosses, KyBossNamedShotsFlowTest, ::testing::ValuesIn(kBosses),
                         [](const ::testing::TestParamInfo<BossCase>& info) { return std::string(info.param.name); });
}  // namespace BossNamedShotTests
