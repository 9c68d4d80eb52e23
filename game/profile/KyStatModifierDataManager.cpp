/*
 * Stores stat modifier metadata sorted by stat hash and tunable variables in order of arrival,
 * refusing duplicates of either. Once the metadata is loaded, BuildStatLists derives two lists of
 * stat hashes from its flags and gives each stat a sequential id in the registry, if there is one.
 * Those results are a snapshot: metadata added later does not reach them until BuildStatLists runs
 * again.
 */
#include "game/profile/KyStatModifierDataManager.h"

#include <algorithm>

#include "engine/core/KyLog.h"
#include "game/data/KyGameSessionIdRegistry.h"

void KyStatModifierDataManager::ClearStatLists()
{
    m_notNewProfileStats.clear();
    m_ineffectiveDisadvantageStats.clear();
}

bool KyStatModifierDataManager::AddStatModifierTunableVar(const KyStatModifierTunableVar& var)
{
    // The tunables are not sorted, so this is a linear search, unlike the binary search used for
    // metadata.
    if (FindStatModifierTunableVar(var.nameHash) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStatModifierDataManager::AddStatModifierTunableVar",
              "Trying to add multple stat modifier tunable vars with name '%s'.", var.name.CStr());
        return false;
    }
    m_tunables.push_back(var);
    return true;
}

bool KyStatModifierDataManager::AddStatModifierMetadata(const KyStatModifierMetadata& metadata)
{
    // The hash order kept here also decides the ids given out by BuildStatLists. A new stat with a
    // low hash therefore moves the ids of all stats after it up by one at the next build.
    auto it = std::lower_bound(m_metadata.begin(), m_metadata.end(), metadata.statHash,
                               [](const KyStatModifierMetadata& entry, uint32_t hash) { return entry.statHash < hash; });
    if (it != m_metadata.end() && it->statHash == metadata.statHash)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStatModifierDataManager::AddStatModifierMetadata",
              "Trying to add multple stat modifier metadata with stat '%s'.", metadata.statName.CStr());
        return false;
    }
    m_metadata.insert(it, metadata);
    return true;
}

const KyStatModifierMetadata* KyStatModifierDataManager::FindStatModifierMetadata(uint32_t statHash) const
{
    auto it = std::lower_bound(m_metadata.begin(), m_metadata.end(), statHash,
                               [](const KyStatModifierMetadata& entry, uint32_t hash) { return entry.statHash < hash; });
    return it != m_metadata.end() && it->statHash == statHash ? &*it : nullptr;
}

const KyStatModifierTunableVar* KyStatModifierDataManager::FindStatModifierTunableVar(uint32_t nameHash) const
{
    for (const KyStatModifierTunableVar& var : m_tunables)
    {
        if (var.nameHash == nameHash)
            return &var;
    }
    return nullptr;
}

void KyStatModifierDataManager::BuildStatLists()
{
    // Without this, a second build would append every hash again.
    ClearStatLists();
    for (const KyStatModifierMetadata& metadata : m_metadata)
    {
        // The flag is inverted: this list takes the stats not marked for new profiles. The two
        // tests are independent, so a stat can land in both lists, in one or in neither.
        if (!metadata.newProfile)
            m_notNewProfileStats.push_back(metadata.statHash);
        if (metadata.ineffectiveDisadvantage)
            m_ineffectiveDisadvantageStats.push_back(metadata.statHash);
    }
    // The registry is optional; the two lists are already complete at this point and stay usable
    // without ids.
    if (m_idRegistry == nullptr)
        return;
    // Ids follow the metadata order alone, also when the file is read again.
    m_idRegistry->ClearCategory(kStatIdCategory);
    for (size_t i = 0; i < m_metadata.size(); ++i)
    {
        // The id is the index in the sorted metadata. Stopping at the first refusal leaves an
        // unbroken run from 0: if index 5 is refused, stats 0 to 4 stay registered and the later
        // ones are not tried.
        if (!m_idRegistry->RegisterSequentialId(kStatIdCategory, static_cast<uint32_t>(i), m_metadata[i].statName.CStr()))
            break;
    }
}
