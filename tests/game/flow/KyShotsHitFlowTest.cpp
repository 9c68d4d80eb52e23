// Weapons in the running city: shots and the thrown grenade hit the other
// side's characters (the shipped templates carry the hit volumes that shots
// look for), and the player's relic container knows the gun in its hands.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyArmoryUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyRelicContainerComponent.h"
#include "game/data/KyGrenadeData.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/profile/KyInventory.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
using KyShotsHitFlowTest = KyCityAgentFlowTest;

TEST_F(KyShotsHitFlowTest, ThePlayersShotsHurtTheAgentInTheirWay)
{
    StartCity(20261216u);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    LandAndClear();
    // A shipped agent in front of the player, beyond the punch's reach (1.5),
    // so a press shoots rather than punches.
    std::vector<KyEntityHandle> agents{AgentInFront(player, 2.0f)};
    ASSERT_TRUE(agents.front().IsValid());
    auto hurt = [&] {
        for (const KyEntityHandle& handle : agents)
        {
            const KyEntity* agent = handle.IsValid() ? handle.Get() : nullptr;
            const auto* health = agent != nullptr ? agent->GetComponent<KyHealthComponent>() : nullptr;
            if (agent == nullptr || (health != nullptr && health->GetHealth() < health->GetMaxHealth()))
                return true;
        }
        return false;
    };
    m_start.RunTicksUntil([] { return false; }, 10);
    ASSERT_FALSE(hurt());
    for (int tap = 0; tap < 6 && !hurt(); ++tap)
    {
        m_machine.keyboard.m_state.SetKey(0x44, true);
        m_start.RunTicksUntil([] { return false; }, 3);
        m_machine.keyboard.m_state.SetKey(0x44, false);
        m_start.RunTicksUntil(hurt, 30);
    }
    EXPECT_TRUE(hurt()) << "no shot of the player reached an agent";
}

// With a charge of juice the grenade key throws the shipped player's frag
// grenade: it lands near an agent in front of the player and its blast hurts it.
TEST_F(KyShotsHitFlowTest, ThePlayersFragGrenadeHurtsTheAgentInFront)
{
    StartCity(20261217u);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    LandAndClear();
    const KyEntityHandle agent = AgentInFront(player, 2.5f);
    ASSERT_TRUE(agent.IsValid());
    m_start.RunTicksUntil([] { return false; }, 10);
    const float before = HealthOf(agent);
    ASSERT_GT(before, 0.0f);
    // The agent is held where it stands (it would walk off while the grenade flies).
    KyEntity* agentEntity = agent.Get();
    const Math::KyVector2 spot(agentEntity->GetPosition().x, agentEntity->GetPosition().y);
    bool hurt = false;
    auto watch = [&] {
        if (agent.IsValid() && agent.Get() != nullptr)
            agent.Get()->Teleport(spot, false);
        hurt = !agent.IsValid() || agent.Get() == nullptr || HealthOf(agent) < before;
        return hurt;
    };
    // A throw takes a charge of juice; the player starts with none.
    ASSERT_NE(player->GetComponent<KyRelicContainerComponent>(), nullptr);
    ThrowGrenadeUntil(player, watch);
    EXPECT_TRUE(hurt) << "the thrown grenade did not hurt the agent";
    // The grenade and its burst show shipped clips.
    KyGrenadeData frag;
    ASSERT_TRUE(KyArmoryUtils::GetGrenadeData(KyHash("frag"), frag));
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(frag.projectile.asset.CStr())) << frag.projectile.asset.CStr();
    ASSERT_FALSE(frag.projectile.impactassets.empty());
    for (const KyStringFixed<64>& clip : frag.projectile.impactassets)
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(clip.CStr())) << clip.CStr();
}

// The relic container of the seated player knows the gun in its hands: the
// profile's equipped gun, which the shop compares its offer against.
TEST_F(KyShotsHitFlowTest, TheSeatedPlayersGunInHandIsItsProfilesEquippedGun)
{
    StartCity(20261218u);
    m_start.RunTicksUntil([] { return false; }, 30);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    KyGameUserBase* user = KyGameServices::Get().m_userManager->GetActiveGameUser(0);
    ASSERT_NE(user, nullptr);
    KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(user);
    ASSERT_NE(profile, nullptr);
    const int32_t equipped = profile->GetEquippedItems().GetGunId();
    ASSERT_NE(profile->GetInventory().FindGun(equipped), nullptr) << "the seated player's profile equips no gun";
    KyEntityMessage query(KyHash::Compute("QueryCurrentWeaponInventoryUniqueId"));
    ASSERT_EQ(player->HandleMessage(query), kMsgResultHandled);
    EXPECT_EQ(query.GetResult<uint32_t>(), uint32_t(equipped));
}

TEST_F(KyShotsHitFlowTest, TheFauxAliensShotsHurtThePlayer)
{
    StartCity(20261215u);
    float lowest = 1.0f;
    const bool hit = m_start.RunTicksUntil(
        [&] {
            const KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
            const auto* health = player != nullptr ? player->GetComponent<KyHealthComponent>() : nullptr;
            if (health != nullptr && health->GetMaxHealth() > 0.0f)
                lowest = std::min(lowest, health->GetHealth() / health->GetMaxHealth());
            return lowest < 1.0f;
        },
        3600);
    EXPECT_TRUE(hit) << "no faux alien shot hurt the player in 60 s";
}
}  // namespace
