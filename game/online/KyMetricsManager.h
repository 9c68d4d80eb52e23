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
    // A network session started; only counted until the session record comes.
    void BeginSession() { ++m_sessionsBegun; }
    uint32_t GetSessionsBegun() const { return m_sessionsBegun; }

    std::vector<uint32_t> m_tables[kTableCount];

private:
    uint32_t m_sessionsBegun = 0;
};
