#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/menus/guide/KyGuideMenuItemTabStandard.h"

class KyArmoryLibrary;
class KyRelicLibrary;
struct KyPerformanceScoreData;

// Kind 0: the guns (the alien's starting "duvev_blaster", then every gun the
// performance-score reward sets award, in table order) and the mutations
// (every relic of the relic library), fifteen to a page. A gun is unlocked by
// the profile's gun unlocks, a mutation by a relic item of it in the
// inventory. The details show the weapon's name and up to three lines.
class KyGuideMenuItemTabWeapons : public KyGuideMenuItemTabStandard
{
public:
    static constexpr const char* kStartingGun = "duvev_blaster";

    struct Entry
    {
        uint32_t labelKey = 0;
        std::vector<uint32_t> descriptionKeys;
        bool isMutation = false;
        int32_t displayFrame = 0;
        KyStringFixed<64> icon;
    };

    KyGuideMenuItemTabWeapons(const KyArmoryLibrary* armory, const KyPerformanceScoreData* rewards,
                              const KyRelicLibrary* relics);
    ~KyGuideMenuItemTabWeapons() override;
    void Destroy() override;

    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // The gun ids of the reward sets' gun rewards, set by set, in table order.
    static std::vector<KyStringFixed<64>> GetRewardGunNames(const KyPerformanceScoreData* rewards);

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;
    void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) override;
    void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) override;
    void ReleaseDetailTexts() override;

private:
    void AddGun(const KyArmoryLibrary& armory, const char* id);
    void UnlockFirstLocked(uint32_t hash);

    std::vector<Entry> m_entries;
    KyGuideTextSlot m_label;
    KyGuideTextSlot m_descriptions[3];
};
