#pragma once

#include <cstdint>
#include <vector>

// The gameplay metrics' per-player tables. Placeholder: four tables of row
// ids that their owner fills; writing and uploading the tables come with the
// metrics issue.
class KyMetricsManager
{
public:
    static constexpr int32_t kTableCount = 4;

    // True when all four tables are empty.
    bool AreTablesEmpty() const;

    std::vector<uint32_t> m_tables[kTableCount];
};
