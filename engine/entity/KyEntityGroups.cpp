/*
 * Hands each row of the constant range table to the entity manager in table order; a null manager
 * gets nothing.
 */
#include "engine/entity/KyEntityGroups.h"

#include "engine/entity/KyEntityMgr.h"

void KyEntityGroups::DeclareNetworkIdRanges(KyEntityMgr* manager)
{
    if (manager == nullptr)
        return;
    for (const NetworkIdRange& range : kNetworkIdRanges)
        manager->AddNetworkIdRange(range.m_name, range.m_first, range.m_last);
}
