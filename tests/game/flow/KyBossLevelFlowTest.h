#pragma once

// The bosses' levels played headless, with sound: a test goes into the
// shipped game's first level, then into a boss level as the node map hands a
// chosen level to the mission, and finds, keeps and hits what it needs.
#include <algorithm>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/media/KyAudioUtils.h"
#include "engine/media/KySoundTypes.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/bosses/KyBossAttackWeights.h"
#include "game/flow/KyGameManager.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KySoundMessage.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyAudibleLevelFlowTest.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

// Narrows the boss's attack tables (standard and desperation) to the one
// attack: a test that waits for an attack does not then wait on the game's
// shared generator, whose draws every spawn rule the director rolls moves on.
inline void NarrowBossAttacksTo(KyEntity* boss, const char* attack)
{
    KyBossAttackWeight only;
    only.name = attack;
    only.nameHash = KyHash(attack);
    only.weight = 1.0f;
    KyBossAttackWeights table;
    table.entries.push_back(only);
    table.totalWeight = 1.0f;
    KyEntityMessage tables(KyHash::Compute("BossCommon.SetOverrideAttackSets"));
    tables.SetArgument(table);
    tables.SetResult(table);
    boss->HandleMessage(tables);
}

// Whether one of the boss's sounds, asked of the boss as its states ask,
// starts and plays through the boss's own voice.
inline bool BossVoicePlays(const KyEntity* boss, const char* sound)
{
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, boss->GetHandle(), boss->GetHandle(), sound, true, false, false);
    return !handle.IsEmpty() && KyAudioUtils::IsSoundPlaying(handle);
}

// With the audio manager the bosses' sounds are played and can be heard.
class KyBossLevelFlowTest : public KyAudibleLevelFlowTest
{
protected:
    // Every entity of the level with a component of that class.
    template <class Component>
    static std::vector<KyEntity*> FindAll()
    {
        std::vector<KyEntity*> found;
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < int32_t(KyGameManager::kEntityTableSlots); ++index)
            if (KyEntity* entity = table->Resolve(index))
                if (entity->GetComponent<Component>() != nullptr)
                    found.push_back(entity);
        return found;
    }
    static void Hit(const KyEntityHandle& boss, const KyEntityHandle& player, float damage)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = boss;
        hit.attacker = player;
        hit.damage = damage;
        hit.bypassDamageLimiter = true;
        KyDamageMessage::ApplyDamage(hit);
    }

    // The player's hits bring the boss down; then its objective is won
    // within five seconds.
    bool KillAndWinObjective(const KyEntityHandle& boss, const KyEntityHandle& player, const char* objective)
    {
        for (int i = 0; i < 100 && boss.Get() != nullptr && KyHealthUtils::IsAlive(boss); ++i)
        {
            Hit(boss, player, 50.0f);
            m_start.RunTicksUntil([] { return false; }, 3);
        }
        KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
        if (KyHealthUtils::IsAlive(boss) || objectives == nullptr)
            return false;
        const uint32_t id = KyHash::Compute(objective);
        const std::vector<uint32_t>& completed = objectives->GetCompletedThisLevel();
        return m_start.RunTicksUntil(
            [&] {
                KeepAlive(player);
                return std::find(completed.begin(), completed.end(), id) != completed.end();
            },
            300);
    }

    KyCapturingLogListener m_log;
};
