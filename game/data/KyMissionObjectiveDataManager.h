#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// One statistic goal: the stat (by hash) and the targets to reach.
struct KyMissionObjectiveRequirement
{
    uint32_t statHash = 0xFFFFFFFFu;
    int32_t p1 = 0;
    int32_t p2 = 0;
    int32_t p3 = 0;
    int32_t p4 = 0;
    int32_t joinRowModifier = 0;
    int32_t minTarget = 0;
};

// A mission objective a profile can be given: its id and requirements.
struct KyMissionObjectiveTemplate
{
    uint32_t idHash = 0xFFFFFFFFu;
    KyStringFixed<64> id;
    std::vector<KyMissionObjectiveRequirement> requirements;
};

// The mission objective templates in the order added. Filled at start-up;
// read-only afterwards. No lock.
class KyMissionObjectiveDataManager
{
public:
    void Clear() { m_templates.clear(); }
    // Refuses (false, logged) a template whose id hash is not the hash of its
    // id, or whose id hash is already held.
    bool AddTemplate(const KyMissionObjectiveTemplate& objective);
    const KyMissionObjectiveTemplate* FindTemplate(uint32_t idHash) const;
    const std::vector<KyMissionObjectiveTemplate>& GetTemplates() const { return m_templates; }
    uint32_t GetTemplateCount() const { return uint32_t(m_templates.size()); }
    // Null when the index is not below the count.
    const KyMissionObjectiveTemplate* GetTemplate(uint32_t index) const
    {
        return index < m_templates.size() ? &m_templates[index] : nullptr;
    }
    void SetLoadPending() { __atomic_exchange_n(&m_loadPending, uint8_t(1), __ATOMIC_SEQ_CST); }
    void ClearLoadPending() { __atomic_exchange_n(&m_loadPending, uint8_t(0), __ATOMIC_SEQ_CST); }
    bool IsLoadPending() const { return __atomic_load_n(&m_loadPending, __ATOMIC_SEQ_CST) != 0; }

private:
    uint8_t m_loadPending = 0;
    std::vector<KyMissionObjectiveTemplate> m_templates;
};
