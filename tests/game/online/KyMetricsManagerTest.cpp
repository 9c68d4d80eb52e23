#include "game/online/KyMetricsManager.h"

#include <gtest/gtest.h>

TEST(KyMetricsManagerTest, TablesAreEmptyOnlyWhenAllFourAre)
{
    KyMetricsManager metrics;
    EXPECT_TRUE(metrics.AreTablesEmpty());
    for (int32_t table = 0; table < KyMetricsManager::kTableCount; ++table)
    {
        metrics.m_tables[table].push_back(1);
        EXPECT_FALSE(metrics.AreTablesEmpty()) << table;
        metrics.m_tables[table].clear();
    }
    EXPECT_TRUE(metrics.AreTablesEmpty());
}
