#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// A title the results screen can give a player, with its threshold and texts.
struct KyQuirkMetaData
{
    uint32_t idHash = 0xFFFFFFFFu;
    KyStringFixed<64> id;
    float threshold = 0.0f;
    KyStringFixed<64> label;
    KyStringFixed<64> line1;
    KyStringFixed<64> line2;
    KyStringFixed<64> line3;
};

// The quirks, sorted by the hash of their id. Filled at start-up; read-only
// afterwards. No lock.
class KyQuirksDataManager
{
public:
    // Refuses (false, logged) a second quirk with the same id hash.
    bool AddQuirkMetaData(const KyQuirkMetaData& quirk);
    // Binary search; null when unknown.
    const KyQuirkMetaData* FindQuirkMetaData(uint32_t idHash) const;
    const std::vector<KyQuirkMetaData>& GetQuirks() const { return m_quirks; }
    void Clear() { std::vector<KyQuirkMetaData>().swap(m_quirks); }

    void SetLoading(uint8_t loading) { m_loading = loading; }
    uint8_t IsLoading() const { return m_loading; }

private:
    std::vector<KyQuirkMetaData> m_quirks;
    uint8_t m_loading = 1;
};
