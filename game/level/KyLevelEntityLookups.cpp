/*
 * Answers small queries for level components: two forward to the level and entity utilities, the
 * others read the global settings. The settings are fetched anew on each call, and each query has
 * its own answer when they are missing: -1, null, an untouched output or an empty list.
 */
#include "game/level/KyLevelEntityLookups.h"

#include "game/data/KyGlobalSettings.h"
#include "game/data/KyReminderSettings.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyLevelUtils_lists.h"

namespace KyLevelEntityLookups
{
KyLevelChunkRecord* FindChunkOfEntity(const KyEntity* entity) { return KyLevelUtils::FindLevelChunkOfEntity(entity); }

void GetGraphicBounds(KyEntity* entity, KyBounds2D& out) { KyEntityUtils::GetGraphicBounds(entity, out); }
}  // namespace KyLevelEntityLookups

float KyLevelUtils::GetMotherTextReminderTime(int32_t index)
{
    const KyGlobalSettings* settings = GetGlobalSettings();
    if (settings == nullptr || settings->m_motherTextReminderTimes.empty())
        return -1.0f;
    const std::vector<float>& times = settings->m_motherTextReminderTimes;
    // Clamps the index into the list: with times 5, 10 and 20, index -3 gives 5 and index 7 gives
    // 20. A negative time becomes 0, so -1 can only mean that there are no times. The empty check
    // above keeps size() - 1 from wrapping.
    return std::max(times[std::min<size_t>(size_t(std::max(index, 0)), times.size() - 1)], 0.0f);
}

const KyGlobalSettingsDefs::CompassIndicator* KyLevelUtils::GetCompassIndicator(int32_t list)
{
    const KyGlobalSettings* global = KyLevelUtils::GetGlobalSettings();
    if (global == nullptr || list < 0 || list >= KyGlobalSettings::kCompassCount)
        return nullptr;
    // Points into the settings object, so it must not be kept beyond that object's life.
    return &global->m_compass[list];
}

const KyGlobalSettingsDefs::CheckpointLevel* KyLevelUtils::GetCheckpointLevelSettings()
{
    const KyGlobalSettings* global = KyLevelUtils::GetGlobalSettings();
    return global != nullptr ? &global->m_checkpointLevel : nullptr;
}

// Without settings the output keeps the caller's values, so fill in defaults before the call.
void KyLevelUtils::GetReminderSettings(KyReminderSettings& out)
{
    const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings();
    if (settings == nullptr)
        return;
    out.overallCooldown = settings->m_reminderOverallCooldown;
    out.perItemCooldown = settings->m_reminderPerItemCooldown;
    out.perItemCooldownCount = settings->m_reminderPerItemCooldownCount;
    out.numLevelsToTrigger = settings->m_reminderNumLevelsToTrigger;
    out.maxPerItem = settings->m_reminderMaxPerItem;
    out.triggerTime = settings->m_reminderTriggerTime;
}

void KyLevelUtils::CopyMothershipSpawnDelays(std::vector<float>& out)
{
    const KyGlobalSettings* global = KyLevelUtils::GetGlobalSettings();
    // Cleared before the null check so that old delays never survive a call.
    out.clear();
    if (global != nullptr)
        out = global->m_mothershipSpawnDelays;
}
