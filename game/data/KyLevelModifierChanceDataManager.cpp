/*
 * Keeps the chance entries in one vector ordered by id hash, with adding and lookup sharing the
 * same key function. Entries are added first; Validate and RegisterSessionIds then walk the
 * finished data without changing it. Session ids are handed out in walk order, so the same data
 * and the same starting registry give the same ids.
 */
#include "game/data/KyLevelModifierChanceDataManager.h"

#include <cstring>

#include "engine/core/KyLog.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KySortedRecords.h"

namespace
{
uint32_t LevelModifierChanceKey(const KyLevelModifierGenerationData& data) { return data.idHash; }

// Registers a non-empty text not yet known in the category under the running
// id and advances it.
void LevelModifierChanceRegister(KyGameSessionIdRegistry& registry, int32_t category, const KyStringFixed<64>& text,
                                 uint8_t& next)
{
    // Repeated texts share one id and use up no number: with next at 1, the texts "a", "a", "b"
    // give 1 to "a" and 2 to "b", and leave next at 3.
    if (text.IsEmpty() || registry.IsStringRegistered(category, text.CStr()))
        return;
    registry.RegisterU8Id(category, next, text.CStr());
    // One byte gives the ids 1 to 255; the increment after 255 wraps to 0.
    ++next;
}
}  // namespace

bool KyLevelModifierChanceDataManager::AddLevelModifierGenerationData(const KyLevelModifierGenerationData& data)
{
    if (KySortedRecords::InsertUnique(m_data, data, &LevelModifierChanceKey))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyLevelModifierChanceDataManager::AddLevelModifierGenerationData",
          "Trying to add multple level modifier metadata with modifier '%s'.", data.referenceName.CStr());
    return false;
}

const KyLevelModifierGenerationData* KyLevelModifierChanceDataManager::FindGenerationData(uint32_t idHash) const
{
    // The result points into m_data, so it holds only until the next add, which may shift or
    // reallocate the elements.
    return KySortedRecords::Find(m_data, idHash, &LevelModifierChanceKey);
}

const KyLevelModifierChanceInstance* KyLevelModifierChanceDataManager::FindInstance(
    uint32_t idHash, const KyStringFixed<64>& name) const
{
    const KyLevelModifierGenerationData* data = FindGenerationData(idHash);
    if (data == nullptr)
        return nullptr;
    // The serializer fills typeText only for modifiers with a string type. For the others it stays
    // empty, so an empty name matches their first instance and no other name matches.
    for (const KyLevelModifierChanceList& list : data->lists)
        for (const KyLevelModifierChanceInstance& instance : list.instances)
            if (std::strcmp(instance.typeText.CStr(), name.CStr()) == 0)
                return &instance;
    return nullptr;
}

void KyLevelModifierChanceDataManager::Validate(const KyLevelModifierDataManager& levelModifiers) const
{
    // ParseInstanceData already drops entries without metadata, so a message here means the entry
    // was added another way or was loaded against a different metadata set.
    for (const KyLevelModifierGenerationData& data : m_data)
        if (levelModifiers.FindLevelModifierMetadata(data.idHash) == nullptr)
            KyLog(kLogError, g_logChannelDefault, "KyLevelModifierChanceDataManager::Validate",
                  "Failed to find level modifier metadata for generation data with id %s.",
                  data.referenceName.CStr());
}

KyLevelModifierChanceDataManager::RegisteredIds KyLevelModifierChanceDataManager::RegisterSessionIds(
    const KyLevelModifierDataManager* levelModifiers, KyGameSessionIdRegistry* registry) const
{
    RegisteredIds next;
    if (levelModifiers == nullptr || registry == nullptr)
        return next;
    for (const KyLevelModifierMetadata& metadata : levelModifiers->GetMetadata())
        LevelModifierChanceRegister(*registry, kIconIdCategory, metadata.icon, next.icons);
    // Type and amount texts draw on one counter, so a text used as both gets a single id.
    for (const KyLevelModifierGenerationData& data : m_data)
        for (const KyLevelModifierChanceList& list : data.lists)
            for (const KyLevelModifierChanceInstance& instance : list.instances)
            {
                LevelModifierChanceRegister(*registry, kIconIdCategory, instance.icon, next.icons);
                LevelModifierChanceRegister(*registry, kInstanceTextIdCategory, instance.typeText, next.texts);
                LevelModifierChanceRegister(*registry, kInstanceTextIdCategory, instance.amountText, next.texts);
            }
    return next;
}
