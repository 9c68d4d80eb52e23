/*
 * Holds the stat metadata and tunables in vectors sorted by hash and derives two stat lists and
 * the session ids from the metadata. BuildStatLists takes a snapshot, so it has to run after the
 * last AddStatModifierMetadata; a later add changes neither the lists nor the ids.
 */
#include "game/data/KyStatModifierDataManager.h"

#include "engine/core/KyLog.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KySortedRecords.h"

void KyStatModifierDataManager::ClearStatLists()
{
    m_notNewProfileStats.clear();
    m_ineffectiveDisadvantageStats.clear();
}

namespace
{
// The sort keys for KySortedRecords. Adding and finding must use the same one, or the binary
// search misses records.
uint32_t StatModifierTunableKey(const KyStatModifierTunableVar& var) { return var.nameHash; }
uint32_t StatModifierMetadataKey(const KyStatModifierMetadata& metadata) { return metadata.statHash; }
}  // namespace

bool KyStatModifierDataManager::AddStatModifierTunableVar(const KyStatModifierTunableVar& var)
{
    if (KySortedRecords::InsertUnique(m_tunables, var, &StatModifierTunableKey))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyStatModifierDataManager::AddStatModifierTunableVar",
          "Trying to add multple stat modifier tunable vars with name '%s'.", var.name.CStr());
    return false;
}

bool KyStatModifierDataManager::AddStatModifierMetadata(const KyStatModifierMetadata& metadata)
{
    if (KySortedRecords::InsertUnique(m_metadata, metadata, &StatModifierMetadataKey))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyStatModifierDataManager::AddStatModifierMetadata",
          "Trying to add multple stat modifier metadata with stat '%s'.", metadata.statName.CStr());
    return false;
}

// The pointer goes into the vector, so a later add can invalidate it by shifting or reallocating
// the records.
const KyStatModifierMetadata* KyStatModifierDataManager::FindStatModifierMetadata(uint32_t statHash) const
{
    return KySortedRecords::Find(m_metadata, statHash, &StatModifierMetadataKey);
}

const KyStatModifierTunableVar* KyStatModifierDataManager::FindStatModifierTunableVar(uint32_t nameHash) const
{
    return KySortedRecords::Find(m_tunables, nameHash, &StatModifierTunableKey);
}

void KyStatModifierDataManager::BuildStatLists()
{
    // Makes the build repeatable: without it a second call would append every stat twice.
    ClearStatLists();
    for (const KyStatModifierMetadata& metadata : m_metadata)
    {
        // The two tests are independent, so one stat can appear in both lists.
        if (!metadata.newProfile)
            m_notNewProfileStats.push_back(metadata.statHash);
        if (metadata.ineffectiveDisadvantage)
            m_ineffectiveDisadvantageStats.push_back(metadata.statHash);
    }
    if (m_idRegistry == nullptr)
        return;
    // Ids follow the metadata order alone, also when the file is read again.
    m_idRegistry->ClearCategory(kStatIdCategory);
    for (size_t i = 0; i < m_metadata.size(); ++i)
    {
        // Stops at the first refusal, so the stats that have ids are an unbroken run from the
        // start of the metadata.
        if (!m_idRegistry->RegisterSequentialId(kStatIdCategory, static_cast<uint32_t>(i), m_metadata[i].statName.CStr()))
            break;
    }
}
