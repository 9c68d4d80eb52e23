/*
 * Hands out network ids from a fixed interval by probing the shared reference map, which alone
 * decides whether an id is taken; the cursor only says where a search starts. Both next-free
 * methods go through one locked search, while a chosen id goes straight to the map and leaves the
 * cursor alone. The map's instance has to exist before ids are requested.
 */
#include "engine/entity/KyEntityNetworkIdRange.h"

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/core/KyAssert.h"

KyEntityNetworkIdRange::KyEntityNetworkIdRange(int32_t first, int32_t last)
    : m_first(first), m_last(last), m_next(first)
{
}

KyEntityNetworkIdRange::KyEntityNetworkIdRange(const KyEntityNetworkIdRange& other)
    : m_first(other.m_first), m_last(other.m_last), m_next(other.m_next)
{
}

bool KyEntityNetworkIdRange::FindFreeIdLocked(int32_t& id)
{
    KY_ASSERT(m_lock.IsHeldByCurrentThread());
    if (m_first > m_last)
        return false;
    const KyEntityNetworkReferenceMap* map = KyEntityNetworkReferenceMap::GetInstance();
    // Counted in 64 bits, since a range covering all of int32_t would overflow 32; 10 to 12 gives
    // 3 probes.
    const int64_t count = int64_t(m_last) - int64_t(m_first) + 1;
    int32_t candidate = (m_next < m_first || m_next > m_last) ? m_first : m_next;
    for (int64_t probe = 0; probe < count; ++probe)
    {
        if (map->Find(candidate) == nullptr)
        {
            id = candidate;
            // Compared before adding, so a last id of INT32_MAX cannot overflow. In 10 to 12,
            // taking 12 puts the cursor back at 10.
            m_next = (candidate >= m_last) ? m_first : candidate + 1;
            return true;
        }
        candidate = (candidate >= m_last) ? m_first : candidate + 1;
    }
    return false;
}

bool KyEntityNetworkIdRange::TakeNextFreeId(int32_t& id)
{
    KyScopedLock lock(m_lock);
    id = 0;
    return FindFreeIdLocked(id);
}

bool KyEntityNetworkIdRange::AssignNextFreeId(KyEntity* entity)
{
    if (entity == nullptr)
        return false;
    KyScopedLock lock(m_lock);
    int32_t id = 0;
    if (!FindFreeIdLocked(id))
        return false;
    entity->SetNetworkId(id);
    return KyEntityNetworkReferenceMap::GetInstance()->Add(id, entity);
}

bool KyEntityNetworkIdRange::AssignId(KyEntity* entity, int32_t id)
{
    if (entity == nullptr || id < m_first || id > m_last)
        return false;
    // Entered first, so that a refused id is never written to the entity.
    if (!KyEntityNetworkReferenceMap::GetInstance()->Add(id, entity))
        return false;
    entity->SetNetworkId(id);
    return true;
}

void KyEntityNetworkIdRange::Reset()
{
    KyScopedLock lock(m_lock);
    if (m_first <= m_last)
        m_next = m_first;
}
