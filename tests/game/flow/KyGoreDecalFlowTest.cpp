// Gore decals in the running city: an agent hit with blood gore asks the
// level's decal utility for a blood decal around it, and the utility lays it
// on the street's decal receiver with the shipped clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGoreDamageRequestType.h"
#include "game/level/KyDecalUtilityComponent.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
using KyGoreDecalFlowTest = KyShippedLevelFlowTest<KyLocalSessionNet>;

TEST_F(KyGoreDecalFlowTest, AnAgentHitWithBloodLeavesABloodDecalOnTheStreet)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    KyLevelManager* level = mission->GetLevelManager();
    ASSERT_NE(level, nullptr);
    KyEntity* utility = level->GetDecalUtilEntity();
    ASSERT_NE(utility, nullptr);
    auto* decals = utility->GetComponent<KyDecalUtilityComponent>();
    ASSERT_NE(decals, nullptr);
    EXPECT_EQ(decals->GetDecalCount(), 0);

    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    // The shipped agent, standing on the street beside the player.
    const float at[2] = {player->GetPosition().x + 2.0f, 6.5f};
    KyEntity* agent = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, 100, "agent_grunt", 1, false, true, {});
    ASSERT_NE(agent, nullptr);
    const auto* health = agent->GetComponent<KyHealthComponent>();
    ASSERT_NE(health, nullptr);
    EXPECT_STREQ(health->GetLifeform().CStr(), "human");
    m_start.RunTicksUntil([] { return false; }, 5);

    // Each hit of blood gore chooses the decal with a chance of one half;
    // hits a quarter of a second apart pass the template's cooldown.
    // The agent walks and is knocked back between hits: the decal lies around
    // where it stood when the last hit's gore was played (from the message to
    // the end of the next tick), within the offsets' unit and the half-unit
    // splash's fit inside its street piece.
    const uint8_t blood = uint8_t(KyGoreDamageRequestType::ParseFlag(KyStringFixed<64>("blood")));
    ASSERT_NE(blood, 0);
    const KyEntityHandle agentHandle = agent->GetHandle();
    float hitFrom = at[0];
    float hitTo = at[0];
    for (int hit = 0; hit < 24 && decals->GetDecalCount() == 0; ++hit)
    {
        ASSERT_NE(agentHandle.Get(), nullptr) << "the agent still stands at hit " << hit;
        hitFrom = agent->GetPosition().x;
        KyDamageMessage::tApplyDamageInfo info;
        info.victim = agent->GetHandle();
        info.attacker = player->GetHandle();
        info.sourceType = kDamageSourceBasicShot;
        info.damage = 0.5f;
        info.goreTypes = blood;
        KyEntityMessage message(KyHash::Compute("DamageApplyDamage"));
        message.SetArgument(&info);
        KyEntityMgr::GetInstance()->SendMsg(agent->GetHandle(), message);
        m_start.RunTicksUntil([] { return false; }, 1);
        ASSERT_NE(agentHandle.Get(), nullptr);
        hitTo = agent->GetPosition().x;
        m_start.RunTicksUntil([] { return false; }, 14);
    }
    ASSERT_GT(decals->GetDecalCount(), 0) << "a blood decal lies on the street";
    KyDisplayNodeObject* decal = decals->GetDecal(0);
    ASSERT_NE(decal, nullptr);
    EXPECT_GE(decal->GetPosition().x, std::min(hitFrom, hitTo) - 1.5f) << "around the agent";
    EXPECT_LE(decal->GetPosition().x, std::max(hitFrom, hitTo) + 1.5f) << "around the agent";
}
}  // namespace
