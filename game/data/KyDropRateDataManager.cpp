/*
 * Holds drop rates, their overrides and level-start templates in three vectors and answers lookups
 * by scanning them from the front. The first two are inserted by event id, and an entry whose key
 * is already held is refused. Lookups return pointers into the vectors, so a later addition to the
 * same vector, or Clear, can leave them dangling.
 */
#include "game/data/KyDropRateDataManager.h"

#include "engine/core/KyLog.h"
#include "game/data/KySortedRecords.h"

namespace
{
template <typename T>
uint32_t DropRateEventKey(const T& record)
{
    return record.eventId;
}
}  // namespace

bool KyDropRateDataManager::AddDropRateData(const KyDropRateData& data)
{
    if (KySortedRecords::InsertUnique(m_rates, data, &DropRateEventKey<KyDropRateData>))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyDropRateDataManager::AddDropRateData",
          "Trying to add multple drop rates with id '%s'.", data.eventName.CStr());
    return false;
}

bool KyDropRateDataManager::AddDropRateOverrideData(const KyDropRateOverrideData& data)
{
    // Several overrides may share an event id, so the pair of id and index is checked here before
    // the plain Insert: indexes 1 and 2 of one event are both kept, a second index 2 is refused.
    if (FindDropRateOverride(data.eventId, data.index) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyDropRateDataManager::AddDropRateOverrideData",
              "Trying to add multple drop rates with id '%s'.", data.eventName.CStr());
        return false;
    }
    KySortedRecords::Insert(m_overrides, data, &DropRateEventKey<KyDropRateOverrideData>);
    return true;
}

bool KyDropRateDataManager::AddLevelStartTemplate(const KyLevelStartTemplateData& data)
{
    m_templates.push_back(data);
    return true;
}

void KyDropRateDataManager::Clear()
{
    // Swapping with an empty temporary also frees the storage, which clear() would keep.
    std::vector<KyDropRateData>().swap(m_rates);
    std::vector<KyDropRateOverrideData>().swap(m_overrides);
    std::vector<KyLevelStartTemplateData>().swap(m_templates);
}

const KyDropRateData* KyDropRateDataManager::FindDropRateData(int32_t event) const
{
    // The vector is ordered by eventId, not by this number, so the scan cannot stop early.
    for (const KyDropRateData& data : m_rates)
        if (data.event == event)
            return &data;
    return nullptr;
}

const KyDropRateOverrideData* KyDropRateDataManager::FindDropRateOverride(uint32_t eventId, int32_t index) const
{
    for (const KyDropRateOverrideData& data : m_overrides)
        if (data.eventId == eventId && data.index == index)
            return &data;
    return nullptr;
}

const KyLevelStartTemplateData* KyDropRateDataManager::FindLevelStartTemplate(uint32_t nameId) const
{
    for (const KyLevelStartTemplateData& data : m_templates)
        if (data.nameId == nameId)
            return &data;
    return nullptr;
}
