#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/menus/guide/KyGuideMenuItemTabStandard.h"

class KyGuideMannequin_Enemy;

// Kind 3: the enemy groups of the guide settings, fifteen to a page. A group
// is unlocked once the player met it: the profile's lifetime group kills list
// it, the running level's player statistics count it, or the level reports it
// present ("CollectEnemyGuideExistSet"). The details show its name, its count
// ("kills", or "seen" for groups that only show up), up to three
// description lines, the player's total kills and, in the "enemy" child, the
// group's soldier posed and coloured as the settings say.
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
        // The soldier of the preview: its clip, label, equipment, palette
        // {group, palette} hashes, scale and offset.
        KyStringFixed<64> asset;
        KyStringFixed<64> anim;
        std::vector<KyEquipmentDisplayData> parts;
        uint32_t paletteGroup = 0;
        uint32_t palette = 0;
        float scale = 1.0f;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
    };

    explicit KyGuideMenuItemTabEnemies(const KyGuideSettings* settings);
    ~KyGuideMenuItemTabEnemies() override;
    void Destroy() override;

    const std::vector<Entry>& GetEntries() const { return m_entries; }
    uint64_t GetTotalKills() const { return m_totalKills; }
    const char* GetTotalKillsText() const;
    const char* GetCountText() const;
    const KyGuideMannequin_Enemy* GetMannequin() const { return m_mannequin.Get(); }
    // The item hash of the group the preview shows; kNoGroup for none.
    static constexpr uint32_t kNoGroup = 0xFFFFFFFFu;
    uint32_t GetShownGroup() const { return m_shownGroup; }

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;
    void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) override;
    void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) override;
    void ReleaseDetailTexts() override;

private:
    void DrawMannequin(const Entry& entry, uint32_t group, float dt, KyMovieClipRef details);
    void HideMannequin();

    std::vector<Entry> m_entries;
    uint64_t m_totalKills = 0;
    KyGuideTextSlot m_label;
    KyGuideTextSlot m_count;
    KyGuideTextSlot m_totalKillsText;
    KyGuideTextSlot m_descriptions[3];
    KySmartPointer<KyGuideMannequin_Enemy> m_mannequin;
    uint32_t m_shownGroup = kNoGroup;
};
