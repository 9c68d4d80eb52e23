/*
 * Holds drop rates, their overrides and level start templates in vectors that are searched from
 * the front. Rates and overrides are checked for duplicates and re-sorted by event id on each add,
 * while templates keep the order they came in. An add can move the stored records, so a pointer
 * from a Find method should not be kept across one.
 */
#include "game/profile/KyDropRateDataManager.h"

#include <algorithm>

#include "engine/core/KyLog.h"

bool KyDropRateDataManager::AddDropRateData(const KyDropRateData& data)
{
    for (const KyDropRateData& held : m_rates)
    {
        if (held.eventId == data.eventId)
        {
            KyLog(kLogError, g_logChannelDefault, "KyDropRateDataManager::AddDropRateData",
                  "Trying to add multple drop rates with id '%s'.", data.eventName.CStr());
            return false;
        }
    }
    m_rates.push_back(data);
    std::stable_sort(m_rates.begin(), m_rates.end(),
                     [](const KyDropRateData& a, const KyDropRateData& b) { return a.eventId < b.eventId; });
    return true;
}

bool KyDropRateDataManager::AddDropRateOverrideData(const KyDropRateOverrideData& data)
{
    if (FindDropRateOverride(data.eventId, data.index) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyDropRateDataManager::AddDropRateOverrideData",
              "Trying to add multple drop rates with id '%s'.", data.eventName.CStr());
        return false;
    }
    m_overrides.push_back(data);
    // Several overrides may share an event id under different indexes; the stable sort keeps those
    // in the order they were added.
    std::stable_sort(m_overrides.begin(), m_overrides.end(),
                     [](const KyDropRateOverrideData& a, const KyDropRateOverrideData& b) {
                         return a.eventId < b.eventId;
                     });
    return true;
}

bool KyDropRateDataManager::AddLevelStartTemplate(const KyLevelStartTemplateData& data)
{
    // Names are not compared here, so of two templates with one nameId the lookup returns the
    // earlier.
    m_templates.push_back(data);
    return true;
}

const KyDropRateData* KyDropRateDataManager::FindDropRate(int32_t event) const
{
    // Matches event, whereas uniqueness is enforced on eventId; if several rates share an event,
    // the one with the lowest eventId is returned.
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
