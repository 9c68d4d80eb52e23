#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/physics/KyCollisionVolumeId.h"

// One reported contact of one own volume with one other volume.
struct KyCollisionContactRecord
{
    KyCollisionVolumeId m_own;
    KyCollisionVolumeId m_other;
    int32_t m_childIndex = 0;  // the other fixture's child index
    bool m_alive = true;       // false once either volume cannot be found
    bool m_touching = true;    // false after Box2D reported the end
    bool m_new = true;         // true until the record's first report
    bool m_disabled = false;   // the own volume's last pre-solve answer
};

// The contacts of one collision interface's volumes, in order of creation.
class KyCollisionContactList
{
public:
    void Append(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t childIndex)
    {
        KyCollisionContactRecord record;
        record.m_own = own;
        record.m_other = other;
        record.m_childIndex = childIndex;
        m_records.push_back(record);
    }
    void MarkNotTouching(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t childIndex)
    {
        for (KyCollisionContactRecord& record : m_records)
        {
            if (record.m_own == own && record.m_other == other && record.m_childIndex == childIndex)
                record.m_touching = false;
        }
    }
    void SetDisabled(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t childIndex,
                     bool disabled)
    {
        for (KyCollisionContactRecord& record : m_records)
        {
            if (record.m_own == own && record.m_other == other && record.m_childIndex == childIndex)
            {
                record.m_disabled = disabled;
                return;
            }
        }
    }
    // Drops every record that is not both alive and touching.
    void RemoveFinished()
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_records.size(); ++i)
        {
            if (m_records[i].m_alive && m_records[i].m_touching)
                m_records[kept++] = m_records[i];
        }
        m_records.resize(kept);
    }
    void Clear() { m_records.clear(); }

    size_t Count() const { return m_records.size(); }
    KyCollisionContactRecord& operator[](size_t index) { return m_records[index]; }
    const KyCollisionContactRecord& operator[](size_t index) const { return m_records[index]; }

private:
    std::vector<KyCollisionContactRecord> m_records;
};
