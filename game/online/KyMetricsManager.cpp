#include "game/online/KyMetricsManager.h"

bool KyMetricsManager::AreTablesEmpty() const
{
    for (const std::vector<uint32_t>& table : m_tables)
        if (!table.empty())
            return false;
    return true;
}
