#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/menus/guide/KyGuideMenuItemTabStandard.h"

// Kind 3: the enemy groups of the guide settings, fifteen to a page. A group
// is unlocked once the player met it: the profile's lifetime group kills list
// it, the running level's player statistics count it, or the level reports it
// present ("CollectEnemyGuideExistSet"). The details show its name, its count
// ("kills", or "seen" for groups that only show up), up to three
// description lines and the player's total kills.
class KyGuideMenuItemTabEnemies : public KyGuideMenuItemTabStandard
{
public:
    struct Entry
    {
        KyStringFixed<64> id;
        KyStringFixed<64> name;
        std::vector<uint32_t> descriptionKeys;
        int32_t count = 0;
        bool viewSeen = false;
    };

    explicit KyGuideMenuItemTabEnemies(const KyGuideSettings* settings);
    ~KyGuideMenuItemTabEnemies() override;
    void Destroy() override;

    const std::vector<Entry>& GetEntries() const { return m_entries; }
    uint64_t GetTotalKills() const { return m_totalKills; }
    const char* GetTotalKillsText() const;
    const char* GetCountText() const;

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;
    void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) override;
    void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) override;
    void ReleaseDetailTexts() override;

private:
    std::vector<Entry> m_entries;
    uint64_t m_totalKills = 0;
    KyGuideTextSlot m_label;
    KyGuideTextSlot m_count;
    KyGuideTextSlot m_totalKillsText;
    KyGuideTextSlot m_descriptions[3];
};
